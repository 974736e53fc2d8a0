// Output files written to a temporary file and renamed into place (see output_file.h).
#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace eng {

namespace {

// The mode a file created with open(0666) would get: mkstemp makes its files 0600.
mode_t NewFileMode() {
#ifdef __EMSCRIPTEN__
    // The browser's file system has no users, and its umask() answers a mask that would
    // leave new files unreadable.
    return 0644;
#endif
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

bool IsStream(mode_t m) { return S_ISCHR(m) || S_ISFIFO(m) || S_ISSOCK(m); }

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Fail(const char* what, int code) {
    if (!error_.empty()) return;  // the first failure tells the story
    errorCode_ = code;
    error_ = path_ + ": " + what + (code ? std::string(": ") + std::strerror(code) : std::string());
}

void OutputFile::CloseQuietly() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool OutputFile::Open(const std::string& path, Existing existing) {
    Discard();
    path_ = path;
    existing_ = existing;
    error_.clear();
    errorCode_ = 0;
    if (path.empty()) {
        Fail("no file name", EINVAL);
        return false;
    }
    struct stat st {};
    bool inPlace = false, follow = false;
    if (::lstat(path.c_str(), &st) == 0) {
        if (existing == Existing::Keep) {
            Fail("cannot create", EEXIST);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Fail("cannot create", EISDIR);
            return false;
        }
        if (IsStream(st.st_mode)) {
            inPlace = true;
        } else if (S_ISLNK(st.st_mode)) {
            // /dev/stdout and friends: a link to a stream is written through. A link to
            // anything else is replaced by the new file, its target left untouched.
            struct stat target {};
            if (::stat(path.c_str(), &target) == 0 && IsStream(target.st_mode)) inPlace = follow = true;
        }
    }
    int fd = -1;
    if (inPlace) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            Fail("cannot open", errno);
            return false;
        }
    } else {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") {
            Fail("cannot create", EISDIR);
            return false;
        }
        std::string name = dir + "." + base + ".XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);  // O_EXCL: never through a planted link
        if (fd < 0) {
            Fail("cannot create", errno);
            return false;
        }
        temp_ = name;
        if (::fchmod(fd, NewFileMode()) != 0) {
            Fail("cannot create", errno);
            ::close(fd);
            ::unlink(temp_.c_str());
            temp_.clear();
            return false;
        }
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        Fail("cannot open", errno);
        ::close(fd);
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (!file_ || failed()) return false;
    if (size && std::fwrite(data, 1, size, file_) != size) {
        Fail("write failed", errno);
        return false;
    }
    return true;
}

bool OutputFile::Seek(long offset) {
    if (!file_ || failed()) return false;
    if (std::fseek(file_, offset, SEEK_SET) != 0) {
        Fail("seek failed", errno);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (!file_) {
        if (!failed()) Fail("not open", EBADF);
        return false;
    }
    if (std::fflush(file_) != 0) Fail("write failed", errno);
    if (!failed() && std::ferror(file_)) Fail("write failed", EIO);
    if (!failed() && !temp_.empty() && ::fsync(::fileno(file_)) != 0) Fail("sync failed", errno);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) Fail("close failed", errno);
    if (temp_.empty()) return !failed();
    if (!failed()) {
        int r = 0;
        if (existing_ == Existing::Replace) {
            r = std::rename(temp_.c_str(), path_.c_str());
        } else {
#ifdef __EMSCRIPTEN__
            // The browser's file system has no renameat2, and one thread touches it: look first.
            if (::access(path_.c_str(), F_OK) == 0) {
                r = -1;
                errno = EEXIST;
            } else if ((r = std::rename(temp_.c_str(), path_.c_str())) == 0) {
                temp_.clear();
            }
#else
            r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
            if (r != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
                // A file system without the flag: a hard link fails on a taken name too.
                r = ::link(temp_.c_str(), path_.c_str());
            } else if (r == 0) {
                temp_.clear();
            }
#endif
        }
        if (r != 0) Fail("cannot move into place", errno);
        else if (existing_ == Existing::Replace) temp_.clear();
    }
    if (!temp_.empty()) ::unlink(temp_.c_str());  // failed, or linked rather than renamed
    temp_.clear();
    return !failed();
}

void OutputFile::Discard() { CloseQuietly(); }

bool WriteOutputFile(const std::string& path, std::string_view data, std::string* error, OutputFile::Existing existing,
                     int* errorCode) {
    OutputFile out;
    const bool ok = out.Open(path, existing) && out.Write(data) && out.Commit();
    if (!ok && error) *error = out.error();
    if (errorCode) *errorCode = ok ? 0 : out.errorCode();
    return ok;
}

}  // namespace eng
