// Output files (traces, screenshots, recorded sound) that are written whole or not at all.
//
// A file is written to a new temporary file next to it (created exclusively, so a link
// planted at that name is never followed) and renamed into place when it is committed:
// a reader never sees half a file, a link planted at the final name is replaced rather
// than written through, and a failed write leaves the old file alone. Every failure is
// kept (the first one, with the system's reason): a short write, a full disk at flush,
// sync or close, a rename that fails.
//
// A path that already names a device, a pipe or a socket (/dev/null, /dev/stdout, a FIFO)
// is written in place, as there is nothing to rename; its errors count the same.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace eng {

class OutputFile {
public:
    // Replace: an existing file at the path is replaced at Commit. Keep: Commit fails
    // (errorCode() EEXIST) when the name is taken by then, and nothing is overwritten.
    enum class Existing { Replace, Keep };

    OutputFile() = default;
    ~OutputFile();  // an output that was not committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing `path`. False (and error()) when it cannot be created.
    bool Open(const std::string& path, Existing existing = Existing::Replace);
    bool isOpen() const { return file_ != nullptr; }

    // Buffered writes; false once anything has failed (later writes are dropped).
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Moves the write position (a header patched at the end). Not for devices or pipes.
    bool Seek(long offset);

    // Flushes, syncs and closes the file and moves it into place. False (and error()) when
    // any step, or any earlier write, failed; the temporary file is removed then.
    bool Commit();
    // Drops the output: the temporary file is removed, the path is left as it was.
    void Discard();

    bool failed() const { return !error_.empty(); }
    // "PATH: reason" for the first failure; empty while all is well.
    const std::string& error() const { return error_; }
    int errorCode() const { return errorCode_; }
    const std::string& path() const { return path_; }

private:
    void Fail(const char* what, int code);
    void CloseQuietly();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temp_;  // empty when writing in place
    Existing existing_ = Existing::Replace;
    std::string error_;
    int errorCode_ = 0;
};

// Writes `data` to `path` through an OutputFile. False and *error on failure.
bool WriteOutputFile(const std::string& path, std::string_view data, std::string* error = nullptr,
                     OutputFile::Existing existing = OutputFile::Existing::Replace, int* errorCode = nullptr);

}  // namespace eng
