// The settings file: one SQLite table in WAL mode, checked at open, written one
// transaction per set.
//
// Recovery rule: a file we cannot read as our own store (not a database, corrupt, another
// layout, a value that does not match its declared type) is never repaired in place and
// never deleted. It is closed without a checkpoint (so its bytes, -wal included, stay as
// they were), renamed with its companions to "<path>.corrupt-YYYYMMDD-HHMMSS", and a fresh
// store is started. Errors that say nothing about the file's content (permissions, I/O, a
// lock held too long) leave the file alone and the store runs in memory.

#include "store_db.h"

#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

namespace eng::store {
namespace {

namespace fs = std::filesystem;

// A second game instance holds the write lock for a few microseconds per set; a second
// is far beyond that and still short enough that a stuck instance costs one hitch, not a
// hang.
constexpr int kBusyTimeoutMs = 1000;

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
// free list, the key index).
Outcome CheckIntegrity(sqlite3* db) {
    Statement s(db, "PRAGMA quick_check");
    if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return Failure(db, rc, "reading it");
    std::string first = ColumnText(s.get(), 0);
    if (first == "ok") return {};
    // Its first row may start with a header line naming the schema; the detail follows.
    constexpr std::string_view kHeader = "*** in database main ***\n";
    if (first.starts_with(kHeader)) first.erase(0, kHeader.size());
    return {Verdict::Bad, "integrity check failed: " + first};
}

// fresh is set when the file holds no database yet (new or empty).
Outcome CheckLayout(sqlite3* db, bool& fresh) {
    int64_t applicationId = 0;
    int64_t version = 0;
    if (Outcome o = QueryInt(db, "PRAGMA application_id", applicationId); o.verdict != Verdict::Good)
        return o;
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

    const bool onlyOurTable =
        objects.size() == 1 && objects[0].first == "table" && objects[0].second == "settings";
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

Outcome CreateLayout(sqlite3* db) {
    // Two instances may both find the file fresh; BEGIN IMMEDIATE serialises them and
    // IF NOT EXISTS makes the second one a no-op. The pragma values are our constants.
    const std::string sql = std::string("BEGIN IMMEDIATE;") + kCreateTable +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
                            "PRAGMA user_version = " + std::to_string(kLayoutVersion) + ";" + "COMMIT;";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Outcome failed = Failure(db, rc, "creating it");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    }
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
        if (storage != SQLITE_INTEGER)
            return "key " + Quoted(key) + " is declared int but holds another type";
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
        if (storage != SQLITE_FLOAT)
            return "key " + Quoted(key) + " is declared float but holds another type";
        const double d = sqlite3_column_double(s, 2);
        // Range first: converting an out-of-range double to float is undefined.
        const bool fits =
            std::isinf(d) || (std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d);
        if (!fits) return "key " + Quoted(key) + " holds a value that is not a 32-bit float";
        out.second = {.isFloat = true, .f = static_cast<float>(d)};
        return {};
    }
    return "key " + Quoted(key) + " has unknown type " + Quoted(type);
}

Outcome LoadRows(sqlite3* db, std::vector<Row>& rows) {
    Statement s(db, "SELECT key, type, value FROM settings");
    if (s.prepared() != SQLITE_OK) return Failure(db, s.prepared(), "reading it");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        if (std::string why = ReadRow(s.get(), row); !why.empty()) return {Verdict::Bad, std::move(why)};
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return Failure(db, rc, "reading it");
    return {};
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

// Everything the store needs to know about the file, read in one read transaction so
// all checks see the same state even while another instance is creating or writing it.
// Nothing is written here: a foreign or damaged file must be moved aside byte for byte as
// it was. The rows are read before the integrity check because their checks name the
// offending key, where quick_check would only report a failed CHECK constraint.
Outcome ReadFile(sqlite3* db, bool& fresh, std::vector<Row>& rows) {
    const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Outcome outcome = rc == SQLITE_OK ? CheckLayout(db, fresh) : Failure(db, rc, "reading it");
    if (outcome.verdict == Verdict::Good && !fresh) outcome = LoadRows(db, rows);
    if (outcome.verdict == Verdict::Good) outcome = CheckIntegrity(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);  // ends the read; nothing to write
    if (outcome.verdict == Verdict::Good && sqlite3_db_readonly(db, "main") == 1)
        outcome = {Verdict::Unusable, "the file is read-only"};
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
        for (int waited = 0; (rc & 0xff) == SQLITE_BUSY && waited < kBusyTimeoutMs; ++waited) {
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

}  // namespace

// ---------------------------------------------------------------------------------------
// StoreDb

StoreDb::~StoreDb() {
    sqlite3_finalize(begin_);
    sqlite3_finalize(upsert_);
    sqlite3_finalize(commit_);
    sqlite3_finalize(rollback_);
    sqlite3_close_v2(db_);  // the last connection checkpoints and removes the -wal
}

int StoreDb::PrepareWrites() {
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&upsert_, kUpsert},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const auto& [stmt, sql] : statements)
        if (const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
            rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

std::unique_ptr<StoreDb> StoreDb::Open(const std::string& path, const SettingsStore::LogFn& log,
                                       std::vector<Row>& rows) {
    // Two attempts: the file as found, then the fresh one after moving it aside (or after
    // another instance did so under our feet).
    for (int attempt = 0; attempt < 2; ++attempt) {
        rows.clear();
        const FileId before = Identify(path);
        std::unique_ptr<StoreDb> store(new StoreDb);
        Outcome outcome;
        bool fresh = false;

        const int rc =
            sqlite3_open_v2(path.c_str(), &store->db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
        sqlite3* db = store->db_;
        if (rc != SQLITE_OK) {
            outcome = {Verdict::Unusable,
                       "opening it: " + std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            outcome = ReadFile(db, fresh, rows);
        }
        if (outcome.verdict == Verdict::Good) outcome = Configure(db);
        if (outcome.verdict == Verdict::Good && fresh) {
            outcome = CreateLayout(db);
            // Another instance may have created and filled it since we looked.
            if (outcome.verdict == Verdict::Good) outcome = LoadRows(db, rows);
        }
        if (outcome.verdict == Verdict::Good)
            if (const int prepRc = store->PrepareWrites(); prepRc != SQLITE_OK)
                outcome = Failure(db, prepRc, "preparing writes");

        if (outcome.verdict == Verdict::Good) return store;
        if (outcome.verdict == Verdict::Unusable) {
            log("store: cannot use " + path + " (" + outcome.reason + "); settings are kept in memory only");
            return nullptr;
        }

        // Bad: close without checkpointing, so the -wal is neither merged nor removed.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        store.reset();
        if (Identify(path) != before) continue;  // another instance has already replaced it
        std::string target, error;
        if (!MoveAside(path, target, error)) {
            log("store: " + path + " is not a usable settings store (" + outcome.reason +
                ") and could not be moved aside (" + error + "); settings are kept in memory only");
            return nullptr;
        }
        log("store: " + path + " is not a usable settings store (" + outcome.reason + "); moved it to " +
            target + " and started fresh");
    }
    log("store: cannot start a fresh store at " + path + "; settings are kept in memory only");
    return nullptr;
}

bool StoreDb::Write(std::string_view key, const StoredValue& value, std::string& error) {
    if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = "key too long";
        return false;
    }
    auto fail = [&](std::string_view during) {
        error = std::string(during) + ": " + sqlite3_errmsg(db_);
        sqlite3_clear_bindings(upsert_);  // the key was bound without a copy
        if (!sqlite3_get_autocommit(db_)) StepOnce(rollback_);
        return false;
    };

    if (StepOnce(begin_) != SQLITE_DONE) return fail("starting a transaction");
    // A null data pointer would bind NULL, not the empty key.
    const char* keyText = key.empty() ? "" : key.data();
    sqlite3_bind_text(upsert_, 1, keyText, static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, value.isFloat ? "float" : "int", -1, SQLITE_STATIC);
    if (!value.isFloat)
        sqlite3_bind_int(upsert_, 3, value.i);
    else if (std::isnan(value.f))
        sqlite3_bind_null(upsert_, 3);
    else
        sqlite3_bind_double(upsert_, 3, static_cast<double>(value.f));
    const int rc = sqlite3_step(upsert_);
    if (rc != SQLITE_DONE) {
        sqlite3_reset(upsert_);
        return fail("writing");
    }
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (StepOnce(commit_) != SQLITE_DONE) return fail("committing");
    return true;
}

}  // namespace eng::store
