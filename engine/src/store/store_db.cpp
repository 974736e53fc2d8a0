// The settings file: one SQLite table in WAL mode, checked at open, written one
// transaction per change.
//
// Recovery rule: a file we cannot read as our own store (not a database, corrupt, another
// layout) is never repaired in place and never deleted, whatever its size. It is closed
// without a checkpoint (so its bytes, -wal included, stay as they were), renamed with its
// companions to "<path>.corrupt-YYYYMMDD-HHMMSS", and a fresh store is started holding
// every row that could still be read and checked from it. A single row that cannot be
// used (a type or value we do not know) is not damage: it is skipped and logged. Errors
// that say nothing about the file's content (permissions, a read-only folder or file
// system, I/O) leave the file alone: what it holds is still read and the store runs
// without saving.
//
// Several launches may open one file at once; an advisory lock on "<path>.lock" makes the
// check, the move and the fresh start one step, so exactly one launch moves a bad file
// and the others open the store it made.

#include "store_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

namespace eng::store {
namespace {

namespace fs = std::filesystem;

// Opening may wait for another instance that is creating the file; a second is far
// beyond that and still short enough that a stuck instance costs one pause at start.
constexpr int kOpenBusyTimeoutMs = 1000;
// A change made during a frame waits at most this long for the write lock. Another
// instance holds it for a few microseconds per change, so this is enough to ride out the
// ordinary overlap; a lock held longer makes the caller queue the change for later.
constexpr int kWriteBusyTimeoutMs = 2;
// How long an open waits for another launch's open (check, move aside, fresh start).
constexpr int kOpenLockWaitMs = 3000;

// Marks the file as ours in the SQLite header ("TQLS"), so another program's database
// is recognised as such instead of being adopted.
constexpr int32_t kApplicationId = 0x54514C53;
constexpr int kLayoutVersion = 1;

// Column "value" has no declared type, so SQLite keeps what we bind: INTEGER for ints,
// REAL for floats (a float widened to double converts back exactly). SQLite stores a NaN
// double as NULL, so NULL is the spelling of a NaN float. The checks only guard against
// other writers; the loader validates every row anyway.
constexpr const char* kCreateTable = R"sql(
CREATE TABLE IF NOT EXISTS settings(
  key TEXT NOT NULL PRIMARY KEY,
  type TEXT NOT NULL,
  value,
  CHECK ((type = 'int' AND typeof(value) = 'integer'
            AND value BETWEEN -2147483648 AND 2147483647)
      OR (type = 'float' AND typeof(value) IN ('real', 'null')))
) WITHOUT ROWID;
)sql";

constexpr const char* kUpsert =
    "INSERT INTO settings(key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

enum class Verdict {
    Good,      // open and loaded
    Bad,       // the content is not a store of ours: move it aside
    Unusable,  // the location or the moment is the problem: run in memory
};

struct Outcome {
    Verdict verdict = Verdict::Good;
    std::string reason;
};

Outcome Failure(sqlite3* db, int rc, std::string_view during) {
    std::string reason = std::string(during) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return {Verdict::Bad, std::move(reason)};
    return {Verdict::Unusable, std::move(reason)};
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

std::string ColumnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

Outcome QueryInt(sqlite3* db, const char* sql, int64_t& out) {
    Statement s(db, sql);
    if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return Failure(db, rc, "reading it");
    out = sqlite3_column_int64(s.get(), 0);
    return {};
}

// Damage that the layout check and the row scan did not walk over (other pages, the
// free list, the key index). A row that breaks the table's CHECK constraints is not damage
// to the file: the row scan has already set it aside, so only other findings count.
Outcome CheckIntegrity(sqlite3* db) {
    Statement s(db, "PRAGMA quick_check");
    if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::string line = ColumnText(s.get(), 0);
        if (line == "ok") return {};
        // Its first row may start with a header line naming the schema; the detail follows.
        constexpr std::string_view kHeader = "*** in database main ***\n";
        if (line.starts_with(kHeader)) line.erase(0, kHeader.size());
        if (line.starts_with("CHECK constraint failed in settings") || line.starts_with("NULL value in settings."))
            continue;
        return {Verdict::Bad, "integrity check failed: " + line};
    }
    if (rc != SQLITE_DONE) return Failure(db, rc, "reading it");
    return {};
}

// fresh is set when the file holds no database yet (new or empty).
Outcome CheckLayout(sqlite3* db, bool& fresh) {
    int64_t applicationId = 0;
    int64_t version = 0;
    if (Outcome o = QueryInt(db, "PRAGMA application_id", applicationId); o.verdict != Verdict::Good) return o;
    if (Outcome o = QueryInt(db, "PRAGMA user_version", version); o.verdict != Verdict::Good) return o;

    std::vector<std::pair<std::string, std::string>> objects;  // (type, name)
    {
        Statement s(db, "SELECT type, name FROM sqlite_schema");
        if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            objects.emplace_back(ColumnText(s.get(), 0), ColumnText(s.get(), 1));
        if (rc != SQLITE_DONE) return Failure(db, rc, "reading it");
    }

    if (objects.empty() && applicationId == 0 && version == 0) {
        fresh = true;
        return {};
    }
    if (applicationId != kApplicationId) return {Verdict::Bad, "it is another kind of SQLite database"};
    if (version != kLayoutVersion) return {Verdict::Bad, "unknown store version " + std::to_string(version)};

    const bool onlyOurTable = objects.size() == 1 && objects[0].first == "table" && objects[0].second == "settings";
    if (!onlyOurTable) return {Verdict::Bad, "unknown layout"};
    std::vector<std::string> columns;
    {
        Statement s(db, "PRAGMA table_info(settings)");
        if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) columns.push_back(ColumnText(s.get(), 1));
        if (rc != SQLITE_DONE) return Failure(db, rc, "reading it");
    }
    if (columns != std::vector<std::string>{"key", "type", "value"}) return {Verdict::Bad, "unknown layout"};
    return {};
}

// Keys go into a log line: a runaway one is cut short.
std::string Quoted(std::string_view key) {
    constexpr size_t kMaxShown = 80;
    std::string out;
    out.reserve(std::min(key.size(), kMaxShown) + 5);
    out += '"';
    out.append(key.substr(0, kMaxShown));
    if (key.size() > kMaxShown) out += "...";
    out += '"';
    return out;
}

// Empty when the row is a valid entry (then out is filled), else why it is not.
std::string ReadRow(sqlite3_stmt* s, Row& out) {
    if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return "a key that is not text";
    out.first = ColumnText(s, 0);
    const std::string& key = out.first;
    if (sqlite3_column_type(s, 1) != SQLITE_TEXT) return "key " + Quoted(key) + " has no type name";
    const std::string type = ColumnText(s, 1);
    const int storage = sqlite3_column_type(s, 2);

    if (type == "int") {
        if (storage != SQLITE_INTEGER) return "key " + Quoted(key) + " is declared int but holds another type";
        const int64_t v = sqlite3_column_int64(s, 2);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return "key " + Quoted(key) + " holds " + std::to_string(v) + ", beyond 32 bits";
        out.second = {.isFloat = false, .i = static_cast<int32_t>(v)};
        return {};
    }
    if (type == "float") {
        if (storage == SQLITE_NULL) {
            out.second = {.isFloat = true, .f = std::numeric_limits<float>::quiet_NaN()};
            return {};
        }
        if (storage != SQLITE_FLOAT) return "key " + Quoted(key) + " is declared float but holds another type";
        const double d = sqlite3_column_double(s, 2);
        // Range first: converting an out-of-range double to float is undefined.
        const bool fits = std::isinf(d) || (std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d);
        if (!fits) return "key " + Quoted(key) + " holds a value that is not a 32-bit float";
        out.second = {.isFloat = true, .f = static_cast<float>(d)};
        return {};
    }
    return "key " + Quoted(key) + " has unknown type " + Quoted(type);
}

// Every valid row into rows; a row that is not one is skipped, its reason in skipped.
Outcome LoadRows(sqlite3* db, std::vector<Row>& rows, std::vector<std::string>& skipped) {
    Statement s(db, "SELECT key, type, value FROM settings");
    if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        if (std::string why = ReadRow(s.get(), row); !why.empty()) skipped.push_back(std::move(why));
        else rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return Failure(db, rc, "reading it");
    return {};
}

// What can still be read from a file judged bad, to carry into the fresh store: only from
// a file that is ours (our id and layout version) with a readable settings table. The key
// order is walked from both ends, so damage in the middle of the table costs only the rows
// on the damaged pages. complete is false when some part could not be read.
void Salvage(sqlite3* db, std::vector<Row>& rows, size_t& skipped, bool& complete) {
    rows.clear();
    skipped = 0;
    complete = true;
    int64_t applicationId = 0, version = 0;
    if (QueryInt(db, "PRAGMA application_id", applicationId).verdict != Verdict::Good ||
        QueryInt(db, "PRAGMA user_version", version).verdict != Verdict::Good || applicationId != kApplicationId ||
        version != kLayoutVersion) {
        complete = false;
        return;
    }
    std::vector<Row> found;
    for (const char* sql : {"SELECT key, type, value FROM settings ORDER BY key",
                            "SELECT key, type, value FROM settings ORDER BY key DESC"}) {
        Statement s(db, sql);
        if (s.prepared() != SQLITE_OK) {
            complete = false;
            return;
        }
        int rc;
        size_t bad = 0;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            Row row;
            if (ReadRow(s.get(), row).empty()) found.push_back(std::move(row));
            else ++bad;
        }
        skipped = std::max(skipped, bad);
        if (rc == SQLITE_DONE) break;  // the whole table in one direction: nothing more to find
        complete = false;
    }
    std::sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.first < b.first; });
    for (Row& row : found)
        if (rows.empty() || rows.back().first != row.first) rows.push_back(std::move(row));
}

// ---------------------------------------------------------------------------------------
// Moving a bad file aside

struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

FileId Identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {.exists = true, .device = st.st_dev, .inode = st.st_ino};
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool Present(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames path and its companions to a name no other file has; false with a reason
// when the main file could not be moved. A companion left behind would be replayed into
// the fresh store (a stale -wal) or is harmless (-shm), so only the -wal counts too.
bool MoveAside(const std::string& path, std::string& target, std::string& error) {
    const std::string base = path + ".corrupt-" + LocalTimestamp();
    auto taken = [](const std::string& name) {
        if (Present(name)) return true;
        for (const char* suffix : kCompanions)
            if (Present(name + suffix)) return true;
        return false;
    };
    target = base;
    for (int n = 2; taken(target); ++n) target = base + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        error = "renaming it: " + ec.message();
        return false;
    }
    for (const char* suffix : kCompanions) {
        const std::string companion = path + suffix;
        if (!Present(companion)) continue;
        fs::rename(companion, target + suffix, ec);
        if (ec && std::string_view(suffix) == "-wal") {
            error = "renaming its -wal file: " + ec.message();
            return false;
        }
    }
    return true;
}

// SQLite takes a file too short to hold its header (one byte, say) for an empty database
// and would write a fresh one over it: only a file with no bytes, or with a real header and
// no content, is a new store.
Outcome CheckFreshFile(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0) return {};
    char header[16] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        const size_t got = std::fread(header, 1, sizeof header, f);
        std::fclose(f);
        if (got == sizeof header && size >= 512 && std::memcmp(header, "SQLite format 3", 16) == 0) return {};
    }
    return {Verdict::Bad, "file is not a database (" + std::to_string(size) + (size == 1 ? " byte)" : " bytes)")};
}

// Everything the store needs to know about the file, read in one read transaction so
// all checks see the same state even while another instance is creating or writing it.
// Nothing is written here: a foreign or damaged file must be moved aside byte for byte as
// it was. The rows are read before the integrity check because their checks name the
// offending key, where quick_check would only report a failed CHECK constraint.
Outcome ReadFile(sqlite3* db, const std::string& path, bool& fresh, std::vector<Row>& rows,
                 std::vector<std::string>& skipped) {
    rows.clear();
    skipped.clear();
    const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Outcome outcome = rc == SQLITE_OK ? CheckLayout(db, fresh) : Failure(db, rc, "reading it");
    if (outcome.verdict == Verdict::Good && fresh) outcome = CheckFreshFile(path);
    if (outcome.verdict == Verdict::Good && !fresh) outcome = LoadRows(db, rows, skipped);
    if (outcome.verdict == Verdict::Good) outcome = CheckIntegrity(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);  // ends the read; nothing to write
    return outcome;
}

// WAL, so a set appends to the log instead of rewriting pages and a reader in a second
// instance never blocks a writer.
//
// synchronous=NORMAL: in WAL mode a commit is then safe against the game crashing or
// being killed (its bytes are with the OS), and only a power loss or an OS crash can take
// back the last few sets, never corrupt the file. FULL adds an fsync to every set:
// bench_store measured 0.24-0.37 ms a set with FULL against 0.02-0.03 ms with NORMAL on
// our machines, over the 0.1 ms budget, for protection a settings file does not need.
Outcome Configure(sqlite3* db) {
    // The switch needs an exclusive lock and SQLite does not call the busy handler for
    // it, so a second instance creating the same new file at this moment makes it fail
    // at once: wait by hand, as long as the busy timeout.
    Statement wal(db, "PRAGMA journal_mode = WAL");
    int rc = wal.prepared();
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(wal.get());
        for (int waited = 0; (rc & 0xff) == SQLITE_BUSY && waited < kOpenBusyTimeoutMs; ++waited) {
            sqlite3_reset(wal.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rc = sqlite3_step(wal.get());
        }
    }
    if (rc != SQLITE_ROW) return Failure(db, rc, "switching it to WAL");
    if (ColumnText(wal.get(), 0) != "wal") return {Verdict::Unusable, "it cannot be switched to WAL mode"};

    rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Failure(db, rc, "configuring it");
    return {};
}

int StepOnce(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
}

bool IsBusy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Binds key, type name and value as parameters 1 to 3. The key is bound without a copy.
void BindRow(sqlite3_stmt* s, std::string_view key, const StoredValue& value) {
    // A null data pointer would bind NULL, not the empty key.
    const char* keyText = key.empty() ? "" : key.data();
    sqlite3_bind_text(s, 1, keyText, static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, value.isFloat ? "float" : "int", -1, SQLITE_STATIC);
    if (!value.isFloat) sqlite3_bind_int(s, 3, value.i);
    else if (std::isnan(value.f)) sqlite3_bind_null(s, 3);
    else sqlite3_bind_double(s, 3, static_cast<double>(value.f));
}

// A new file gets our layout and, after a recovery, the rows carried over from the file
// that was moved aside, all in one transaction. Two instances may both find the file
// fresh; BEGIN IMMEDIATE serialises them, IF NOT EXISTS makes the second one's table a
// no-op and INSERT OR IGNORE keeps whatever the first has written since. The pragma values
// are our constants.
Outcome CreateLayout(sqlite3* db, const std::vector<Row>& carried) {
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kCreateTable +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
                            "PRAGMA user_version = " + std::to_string(kLayoutVersion) + ";";
    auto fail = [db](int rc) {
        Outcome failed = Failure(db, rc, "creating it");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    };
    if (const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) return fail(rc);
    if (!carried.empty()) {
        Statement insert(db, "INSERT OR IGNORE INTO settings(key, type, value) VALUES (?1, ?2, ?3)");
        if (insert.prepared() != SQLITE_OK) return fail(insert.prepared());
        for (const auto& [key, value] : carried) {
            BindRow(insert.get(), key, value);
            if (const int rc = StepOnce(insert.get()); rc != SQLITE_DONE) return fail(rc);
        }
    }
    if (const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) return fail(rc);
    return {};
}

// An advisory lock on "<path>.lock", held while a launch checks the file, moves it aside
// and starts it fresh, so no two launches do that at once. It goes with the process, so a
// crashed launch leaves only an empty file behind, never a lock. Without it (the lock file
// cannot be made, or another launch holds it far too long) the open goes ahead unlocked.
class OpenLock {
public:
    explicit OpenLock(const std::string& path) {
        const std::string name = path + ".lock";
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int waited = 0; waited < kOpenLockWaitMs; ++waited) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~OpenLock() {
        if (fd_ >= 0) ::close(fd_);  // and with it the lock
    }
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;

private:
    int fd_ = -1;
};

bool CanWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Why the store at path cannot be written (its folder or file system, or the file itself),
// empty when it can. Checked before SQLite sees the file: SQLite would quietly open a
// read-only file read-only and make side files for it that outlive the launch.
std::string WhyReadOnly(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (!CanWrite(folder)) return errno == EROFS ? "the file system is read-only" : "its folder is read-only";
    if (Present(path) && !CanWrite(path)) {
        // Gone between the two looks: another launch moved a damaged store aside just now,
        // and the fresh one is made in the writable folder.
        if (errno == ENOENT) return {};
        return errno == EROFS ? "the file system is read-only" : "the file is read-only";
    }
    return {};
}

// A launch on a read-only file can leave a -shm (or -wal) behind made with the file's
// read-only permissions; once the file is writable again SQLite would open that -shm
// read-only and every save would fail. Such a companion of ours gets the main file's
// permissions back.
void RepairCompanions(const std::string& path) {
    struct stat main {};
    if (::stat(path.c_str(), &main) != 0) return;
    for (const char* suffix : {"-shm", "-wal"}) {
        const std::string companion = path + suffix;
        struct stat st {};
        if (::stat(companion.c_str(), &st) != 0 || CanWrite(companion)) continue;
        if (st.st_uid == ::geteuid()) ::chmod(companion.c_str(), main.st_mode & 0666);
    }
}

// A path as the path part of a file: URI.
std::string UriPath(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// What a store that cannot be written holds, read without writing anything, side files
// included. Without a -wal the main file is the whole store and is read as immutable,
// which needs no lock and no -shm; with one, SQLite must read through it.
Outcome ReadOnlySnapshot(const std::string& path, std::vector<Row>& rows, std::vector<std::string>& skipped) {
    rows.clear();
    skipped.clear();
    if (!Present(path)) return {};  // nothing stored yet
    const bool wal = Present(path + "-wal");
    Outcome outcome;
    for (const char* mode : {wal ? "?mode=ro" : "?immutable=1", "?immutable=1"}) {
        sqlite3* db = nullptr;
        const std::string uri = "file:" + UriPath(path) + mode;
        const int rc =
            sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE, nullptr);
        bool fresh = false;
        if (rc != SQLITE_OK) {
            outcome = {Verdict::Unusable, "opening it: " + std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
        } else {
            sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
            outcome = ReadFile(db, path, fresh, rows, skipped);
            if (outcome.verdict == Verdict::Bad) {
                size_t unused = 0;
                bool complete = false;
                Salvage(db, rows, unused, complete);
            }
        }
        sqlite3_close_v2(db);
        if (outcome.verdict != Verdict::Unusable) break;
    }
    return outcome;
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "2 rows it cannot use (key "a" has ...; key "b" ...)", for a log line.
std::string DescribeSkipped(const std::vector<std::string>& skipped) {
    constexpr size_t kMaxShown = 3;
    std::string out = Plural(skipped.size(), "row", "rows") + " it cannot use (";
    for (size_t i = 0; i < skipped.size() && i < kMaxShown; ++i) out += (i ? "; " : "") + skipped[i];
    if (skipped.size() > kMaxShown) out += "; ...";
    return out + ")";
}

// What a recovery carried over from the file it moved aside, and what it could not.
std::string DescribeCarried(const std::vector<Row>& carried, size_t unusable, bool complete) {
    constexpr size_t kMaxShown = 12;
    std::string out;
    if (carried.empty()) {
        out = "; nothing in it could be carried over";
    } else {
        out = "; carried over " + Plural(carried.size(), "setting", "settings") + " (";
        for (size_t i = 0; i < carried.size() && i < kMaxShown; ++i) out += (i ? ", " : "") + Quoted(carried[i].first);
        if (carried.size() > kMaxShown) out += ", ...";
        out += ")";
        if (!complete) out += "; the damaged part of it could not be read";
    }
    if (unusable > 0) out += "; " + Plural(unusable, "row", "rows") + " in it could not be used";
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Transaction

std::optional<StoredValue> Transaction::Read(std::string_view key) {
    if (failed_) return std::nullopt;
    sqlite3_stmt* s = db_.select_;
    const char* keyText = key.empty() ? "" : key.data();
    sqlite3_bind_text(s, 1, keyText, static_cast<int>(key.size()), SQLITE_STATIC);
    std::optional<StoredValue> found;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        Row row;
        if (ReadRow(s, row).empty()) found = row.second;  // a row we cannot use reads as absent
    } else if (rc != SQLITE_DONE) {
        failed_ = true;
        rc_ = rc;
        error_ = std::string("reading: ") + sqlite3_errmsg(db_.db_);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (found) Remember(key, *found);
    return found;
}

void Transaction::Write(std::string_view key, const StoredValue& value) {
    if (failed_) return;
    if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        failed_ = true;
        rc_ = SQLITE_TOOBIG;
        error_ = "key too long";
        return;
    }
    sqlite3_stmt* s = db_.upsert_;
    BindRow(s, key, value);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
        failed_ = true;
        rc_ = rc;
        error_ = std::string("writing: ") + sqlite3_errmsg(db_.db_);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);  // the key was bound without a copy
    if (!failed_) Remember(key, value);
}

void Transaction::Remember(std::string_view key, const StoredValue& value) {
    for (Row& row : seen_)
        if (row.first == key) {
            row.second = value;
            return;
        }
    seen_.emplace_back(std::string(key), value);
}

// ---------------------------------------------------------------------------------------
// StoreDb

StoreDb::~StoreDb() {
    sqlite3_finalize(begin_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(select_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_close_v2(db_);  // the last connection checkpoints and removes the -wal
}

int StoreDb::PrepareWrites() {
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&upsert_, kUpsert},
        {&select_, "SELECT key, type, value FROM settings WHERE key = ?1"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const auto& [stmt, sql] : statements)
        if (const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr); rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

std::unique_ptr<StoreDb> StoreDb::Open(const std::string& path, const SettingsStore::LogFn& log,
                                       std::vector<Row>& rows) {
    std::vector<std::string> skipped;
    auto logSkipped = [&] {
        if (!skipped.empty())
            log("store: " + path + " has " + DescribeSkipped(skipped) +
                (skipped.size() == 1 ? "; it is ignored" : "; they are ignored"));
    };

    // A store we may not write is read for what it holds and never touched.
    if (const std::string why = WhyReadOnly(path); !why.empty()) {
        const Outcome read = ReadOnlySnapshot(path, rows, skipped);
        if (read.verdict == Verdict::Unusable)
            log("store: cannot use " + path + " (" + why + "; " + read.reason + "); settings are kept in memory only");
        else if (read.verdict == Verdict::Bad)
            log("store: " + path + " is not a usable settings store (" + read.reason + ") and cannot be moved aside (" +
                why + "); what could be read from it is shown, changes are kept in memory only");
        else
            log("store: " + path + " cannot be written (" + why +
                "); its progress is shown, changes are kept in memory only");
        logSkipped();
        return nullptr;
    }
    RepairCompanions(path);
    const OpenLock lock(path);

    // Up to three looks: the file as found, the fresh one after moving it aside, and once
    // more if a launch without the lock replaced it under our feet.
    std::vector<Row> carried;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FileId before = Identify(path);
        std::unique_ptr<StoreDb> store(new StoreDb);
        Outcome outcome;
        bool fresh = false;

        const int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
        sqlite3* db = store->db_;
        if (rc != SQLITE_OK) {
            outcome = {Verdict::Unusable, "opening it: " + std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
        } else {
            sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
            outcome = ReadFile(db, path, fresh, rows, skipped);
        }
        if (outcome.verdict == Verdict::Good && sqlite3_db_readonly(db, "main") == 1)
            outcome = {Verdict::Unusable, "the file is read-only"};
        if (outcome.verdict == Verdict::Good) outcome = Configure(db);
        if (outcome.verdict == Verdict::Good && fresh) {
            outcome = CreateLayout(db, carried);
            // Another instance may have created and filled it since we looked.
            rows.clear();
            skipped.clear();
            if (outcome.verdict == Verdict::Good) outcome = LoadRows(db, rows, skipped);
        }
        if (outcome.verdict == Verdict::Good)
            if (const int prepRc = store->PrepareWrites(); prepRc != SQLITE_OK)
                outcome = Failure(db, prepRc, "preparing writes");

        if (outcome.verdict == Verdict::Good) {
            sqlite3_busy_timeout(db, kWriteBusyTimeoutMs);
            logSkipped();
            return store;
        }
        if (outcome.verdict == Verdict::Unusable) {
            store.reset();
            if (rows.empty()) ReadOnlySnapshot(path, rows, skipped);
            log("store: cannot use " + path + " (" + outcome.reason + "); settings are kept in memory only");
            return nullptr;
        }

        // Bad: keep what can still be read, then close without checkpointing, so the -wal is
        // neither merged nor removed.
        size_t unusable = 0;
        bool complete = false;
        carried.clear();
        if (db) {
            Salvage(db, carried, unusable, complete);
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        store.reset();
        if (Identify(path) != before) continue;  // another instance has already replaced it
        std::string target, error;
        if (!MoveAside(path, target, error)) {
            rows = carried;
            log("store: " + path + " is not a usable settings store (" + outcome.reason +
                ") and could not be moved aside (" + error + "); settings are kept in memory only");
            return nullptr;
        }
        log("store: " + path + " is not a usable settings store (" + outcome.reason + "); moved it to " + target +
            " and started fresh" + DescribeCarried(carried, unusable, complete));
    }
    rows = carried;
    log("store: cannot start a fresh store at " + path + "; settings are kept in memory only");
    return nullptr;
}

WriteResult StoreDb::Fail(std::string_view during, int rc, std::string& error) {
    error = std::string(during) + ": " + sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) StepOnce(rollback_);
    return IsBusy(rc) ? WriteResult::Busy : WriteResult::Failed;
}

WriteResult StoreDb::Run(const std::function<bool(Transaction&)>& change, std::vector<Row>& seen, std::string& error) {
    seen.clear();
    if (const int rc = StepOnce(begin_); rc != SQLITE_DONE) return Fail("starting a transaction", rc, error);
    Transaction txn(*this);
    const bool write = change(txn);
    if (txn.failed_) {
        error = txn.error_;
        if (!sqlite3_get_autocommit(db_)) StepOnce(rollback_);
        return IsBusy(txn.rc_) ? WriteResult::Busy : WriteResult::Failed;
    }
    if (!write) {
        StepOnce(rollback_);
        seen = std::move(txn.seen_);
        return WriteResult::Refused;
    }
    if (const int rc = StepOnce(commit_); rc != SQLITE_DONE) return Fail("committing", rc, error);
    seen = std::move(txn.seen_);
    return WriteResult::Done;
}

WriteResult StoreDb::Write(std::string_view key, const StoredValue& value, std::string& error) {
    std::vector<Row> seen;
    return Run(
        [&](Transaction& txn) {
            txn.Write(key, value);
            return true;
        },
        seen, error);
}

}  // namespace eng::store
