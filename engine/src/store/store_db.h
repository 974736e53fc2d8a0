// The SQLite side of the settings store: opening and checking the file, moving a bad one
// aside, and the one-transaction-per-set write. The in-memory cache lives in
// settings_store.cpp; this file knows nothing of it beyond the rows it hands over.
#pragma once

#include <cstdint>
#include <memory>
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

class StoreDb {
public:
    // Opens the store at path (its directory must exist), moving a bad file aside and
    // starting fresh. Fills rows with what the file holds. Returns null when the file
    // cannot be used; every failure and every recovery has been logged as one line.
    static std::unique_ptr<StoreDb> Open(const std::string& path, const SettingsStore::LogFn& log,
                                         std::vector<Row>& rows);
    ~StoreDb();
    StoreDb(const StoreDb&) = delete;
    StoreDb& operator=(const StoreDb&) = delete;

    // Upserts one key in its own transaction. On failure returns false with SQLite's
    // message in error; the file is left as it was before the call.
    bool Write(std::string_view key, const StoredValue& value, std::string& error);

private:
    StoreDb() = default;
    int PrepareWrites();  // SQLite's result code

    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace eng::store
