// The SQLite side of the settings store: opening and checking the file, moving a bad one
// aside, and the one-transaction-per-change write. The in-memory cache lives in
// settings_store.cpp; this file knows nothing of it beyond the rows it hands over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng::store {

struct StoredValue {
    bool isFloat = false;
    int32_t i = 0;
    float f = 0.0f;
};

using Row = std::pair<std::string, StoredValue>;

class StoreDb;

// One write transaction as a change sees it: reads come from the file as it is now, under
// the write lock, so no other instance can change them before the commit.
class Transaction {
public:
    // Absent when the file has no valid row for key.
    std::optional<StoredValue> Read(std::string_view key);
    void Write(std::string_view key, const StoredValue& value);

private:
    friend class StoreDb;
    explicit Transaction(StoreDb& db) : db_(db) {}
    void Remember(std::string_view key, const StoredValue& value);

    StoreDb& db_;
    bool failed_ = false;
    int rc_ = 0;
    std::string error_;
    std::vector<Row> seen_;  // the file's value of every key read or written, last one wins
};

enum class WriteResult {
    Done,     // committed
    Refused,  // the change looked at the file and chose not to write (rolled back)
    Busy,     // another instance holds the write lock: nothing written, try again later
    Failed,   // any other error: nothing written
};

class StoreDb {
public:
    // Opens the store at path (its directory must exist), moving a bad file aside and
    // starting fresh with what could still be read from it. Fills rows with what the file
    // holds. Returns null when the file cannot be written (rows then hold what it could be
    // read for); every failure and every recovery has been logged as one line.
    static std::unique_ptr<StoreDb> Open(const std::string& path, const SettingsStore::LogFn& log,
                                         std::vector<Row>& rows);
    ~StoreDb();
    StoreDb(const StoreDb&) = delete;
    StoreDb& operator=(const StoreDb&) = delete;

    // Upserts one key in its own transaction.
    WriteResult Write(std::string_view key, const StoredValue& value, std::string& error);

    // Runs change inside BEGIN IMMEDIATE ... COMMIT; change returns false to write nothing.
    // seen gets the file's value of every key the change read or wrote (after the change),
    // also when it refused. Waits for the lock at most the short busy timeout.
    WriteResult Run(const std::function<bool(Transaction&)>& change, std::vector<Row>& seen, std::string& error);

private:
    friend class Transaction;
    StoreDb() = default;
    int PrepareWrites();  // SQLite's result code
    WriteResult Fail(std::string_view during, int rc, std::string& error);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace eng::store
