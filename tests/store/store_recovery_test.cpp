// Settings store: bad files are moved aside untouched and the store starts fresh; a
// location that cannot be written runs in memory; a write that cannot get the lock keeps
// the value in memory. Each case logs exactly one line.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "store_fixture.h"

namespace store_test {
namespace {

using eng::SettingsStore;

// A real store with a few values, closed (so everything is in the main file).
void MakeStore(const fs::path& path) {
    // A line sent to this logger fails the running test, so the helper also proves that creating
    // and filling a new store is silent. Callers rely on the destructor having closed the store by
    // the time the helper returns.
    SettingsStore store(path.string(), [](std::string_view line) { ADD_FAILURE() << line; });
    store.SetInt("CarNumber", 3);
    store.SetInt("Toatal Coins", 5000);
    store.SetFloat("fxSoundVolume", 0.5f);
}

// A store spanning many pages, so that damage to one page leaves the header readable.
void MakeBigStore(const fs::path& path) {
    SettingsStore store(path.string(), [](std::string_view line) { ADD_FAILURE() << line; });
    // The keys are 34 to 36 characters long, so the key text alone comes to 14,290 bytes, more
    // than three pages of 4096. The cases that cut or overwrite the second page need at least that
    // much.
    for (int i = 0; i < 400; ++i) store.SetInt("CarNumber padded to a longer key " + std::to_string(i), i);
}

struct BadFileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // a piece of the log line's explanation
    // A piece of the log line's account of what came over to the fresh store.
    const char* kept = "nothing in it could be carried over";
    bool carries = false;  // MakeStore's rows are still readable and come over to the fresh store
};

const BadFileCase kBadFiles[] = {
    {"TextFile", [](const fs::path& p) { WriteBytes(p, "CarNumber=3\nToatal Coins=5000\n"); }, "not a database"},
    // SQLite alone would take a file this short for an empty database and write over it.
    {"OneByte", [](const fs::path& p) { WriteBytes(p, "x"); }, "not a database (1 byte)"},
    {"FiveBytes", [](const fs::path& p) { WriteBytes(p, "12345"); }, "not a database"},
    // A database header with nothing after it is no store either.
    {"HeaderOnly", [](const fs::path& p) { WriteBytes(p, std::string("SQLite format 3\0", 16)); }, "not a database"},
    {"RandomBytes",
     [](const fs::path& p) {
         std::mt19937 random(7);
         std::string bytes(10000, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteBytes(p, bytes);
     },
     "not a database"},
    {"SqliteHeaderThenJunk",
     [](const fs::path& p) { WriteBytes(p, std::string("SQLite format 3\0", 16) + std::string(4080, 'Z')); },
     "not a database"},
    {"TruncatedStore",
     [](const fs::path& p) {
         MakeBigStore(p);
         fs::resize_file(p, 4096 + 1000);
     },
     "malformed"},
    {"OverwrittenPage",
     [](const fs::path& p) {
         MakeBigStore(p);
         std::string bytes = ReadBytes(p);
         ASSERT_GT(bytes.size(), 3u * 4096);
         std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\xA5');
         WriteBytes(p, bytes);
     },
     "malformed"},
    {"AnotherProgramsDatabase",
     [](const fs::path& p) {
         ExecRaw(p, "CREATE TABLE players(name TEXT, score INT); INSERT INTO players VALUES('a', 1);");
     },
     "another kind of SQLite database"},
    {"ForeignTableNamedSettings",
     [](const fs::path& p) {
         ExecRaw(p, "CREATE TABLE settings(key TEXT, value TEXT); INSERT INTO settings VALUES('CarNumber', '3');");
     },
     "another kind of SQLite database"},
    // A newer game's rows may mean something else: none is carried back.
    {"NewerStoreVersion",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "PRAGMA user_version = 2;");
     },
     "unknown store version 2"},
    {"ExtraTable",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "CREATE TABLE extra(x);");
     },
     "unknown layout", "carried over 3 settings (\"CarNumber\", \"Toatal Coins\", \"fxSoundVolume\")",
     /*carries=*/true},
};

// A single row the store cannot use: it is skipped and the rest of the file is used as is.
struct BadRowCase {
    const char* name;
    const char* sql;     // run on a MakeStore file
    const char* badKey;  // the key whose row is bad (nullptr: a key that is not text)
    const char* reason;  // a piece of the log line's explanation
};

const BadRowCase kBadRows[] = {
    {"UnknownTypeName", "UPDATE settings SET type = 'bool' WHERE key = 'CarNumber';", "CarNumber",
     "key \"CarNumber\" has unknown type \"bool\""},
    {"TypeNotText", "UPDATE settings SET type = x'01' WHERE key = 'CarNumber';", "CarNumber",
     "key \"CarNumber\" has no type name"},
    {"IntHoldingText", "UPDATE settings SET value = 'three' WHERE key = 'CarNumber';", "CarNumber",
     "key \"CarNumber\" is declared int but holds another type"},
    {"IntHoldingReal", "UPDATE settings SET value = 2.5 WHERE key = 'Toatal Coins';", "Toatal Coins",
     "key \"Toatal Coins\" is declared int but holds another type"},
    {"IntBeyond32Bits", "UPDATE settings SET value = 4294967296 WHERE key = 'Toatal Coins';", "Toatal Coins",
     "beyond 32 bits"},
    {"FloatHoldingText", "UPDATE settings SET value = 'loud' WHERE key = 'fxSoundVolume';", "fxSoundVolume",
     "key \"fxSoundVolume\" is declared float but holds another type"},
    {"FloatHoldingInteger", "UPDATE settings SET value = 1 WHERE key = 'fxSoundVolume';", "fxSoundVolume",
     "key \"fxSoundVolume\" is declared float but holds another type"},
    {"FloatNotA32BitFloat", "UPDATE settings SET value = 0.1 WHERE key = 'fxSoundVolume';", "fxSoundVolume",
     "not a 32-bit float"},
    {"FloatBeyondFloatRange", "UPDATE settings SET value = 1e300 WHERE key = 'fxSoundVolume';", "fxSoundVolume",
     "not a 32-bit float"},
    {"KeyNotText", "INSERT INTO settings VALUES (x'00ff', 'int', 1);", nullptr, "a key that is not text"},
    // Another program's row under a key the game never reads.
    {"BlobUnderUnknownKey", "INSERT INTO settings VALUES ('Thumbnail', 'int', x'89504e470d0a1a0a');", "Thumbnail",
     "key \"Thumbnail\" is declared int but holds another type"},
};

class BadRowTest : public StoreTest, public ::testing::WithParamInterface<BadRowCase> {};

TEST_P(BadRowTest, IsIgnoredAndTheRestIsKept) {
    MakeStore(DbPath());
    ExecRaw(DbPath(), GetParam().sql);
    ASSERT_FALSE(HasFailure());
    const std::string bad = GetParam().badKey ? GetParam().badKey : "";
    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        // Every good row is there; the bad one reads as absent.
        if (bad != "CarNumber") {
            EXPECT_EQ(store.GetInt("CarNumber"), 3);
        }
        if (bad != "Toatal Coins") {
            EXPECT_EQ(store.GetInt("Toatal Coins"), 5000);
        }
        if (bad != "fxSoundVolume") {
            EXPECT_EQ(store.GetFloat("fxSoundVolume"), 0.5f);
        }
        if (!bad.empty()) {
            EXPECT_FALSE(store.HasKey(bad));
        }
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find(DbPath()), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find(GetParam().reason), std::string::npos) << logs_[0];
        EXPECT_NE(logs_[0].find("ignored"), std::string::npos) << logs_[0];
        // The key can be stored again; the new row replaces the bad one.
        if (!bad.empty()) store.SetInt(bad, 9);
    }
    EXPECT_TRUE(AsideFiles().empty());
    SettingsStore reopened(DbPath(), Logger());
    if (!bad.empty()) {
        EXPECT_EQ(reopened.GetInt(bad), 9);
        EXPECT_EQ(logs_.size(), 1u) << logs_.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Store, BadRowTest, ::testing::ValuesIn(kBadRows),
                         [](const auto& info) { return std::string(info.param.name); });

// "progress.db.corrupt-YYYYMMDD-HHMMSS"
bool IsTimestampedName(const std::string& name) {
    // The prefix has 20 characters and the stamp 15: eight digits, a dash and six digits. A match
    // is therefore 35 characters long with the dash at index 28. Just the shape is checked, so a
    // month of 99 would pass, while a name with anything after the stamp does not.
    const std::string prefix = "progress.db.corrupt-";
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 15) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const bool dash = i == prefix.size() + 8;
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold.
        if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

class BadFileTest : public StoreTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, IsMovedAsideUntouchedAndStoreStartsFresh) {
    GetParam().make(DbPath());
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(fs::exists(DbPath() + "-wal"));
    const std::string original = ReadBytes(DbPath());
    ASSERT_FALSE(original.empty());

    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        if (GetParam().carries) {
            EXPECT_EQ(store.GetInt("CarNumber"), 3);
            EXPECT_EQ(store.GetInt("Toatal Coins"), 5000);
            EXPECT_EQ(store.GetFloat("fxSoundVolume"), 0.5f);
        } else {
            EXPECT_FALSE(store.HasKey("CarNumber"));  // nothing readable to adopt from the bad file
        }
        store.SetInt("CarNumber", 4);
    }
    ASSERT_EQ(logs_.size(), 1u);
    const std::vector<fs::path> aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(IsTimestampedName(aside[0].filename().string())) << aside[0];
    EXPECT_EQ(ReadBytes(aside[0]), original);
    EXPECT_NE(logs_[0].find(DbPath()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("moved it to " + aside[0].string()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find(GetParam().reason), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find(GetParam().kept), std::string::npos) << logs_[0];

    // The fresh store is a healthy one: it reopens without complaint and keeps its value.
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_EQ(reopened.GetInt("CarNumber"), 4);
    EXPECT_EQ(logs_.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), original);
}

INSTANTIATE_TEST_SUITE_P(Store, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, BadFileIsMovedWithItsWal) {
    MakeStore(DbPath());
    // The damage sits only in the -wal, as after a crash of another writer, next to a row
    // that exists nowhere else.
    ExecRaw(DbPath(), "CREATE TABLE extra(x); INSERT INTO settings VALUES ('Race Wins', 'int', 7);",
            /*keepWal=*/true);
    ASSERT_TRUE(fs::exists(DbPath() + "-wal"));
    const std::string mainBytes = ReadBytes(DbPath());
    const std::string walBytes = ReadBytes(DbPath() + "-wal");

    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        // What the pair held comes over, the -wal's row included.
        EXPECT_EQ(store.GetInt("Toatal Coins"), 5000);
        EXPECT_EQ(store.GetInt("Race Wins"), 7);
    }
    ASSERT_EQ(logs_.size(), 1u) << logs_.front();
    const std::vector<fs::path> aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), mainBytes);
    EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), walBytes);

    // The fresh file has our layout only: the -wal was not replayed into it.
    sqlite3* fresh = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &fresh), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(fresh, "SELECT * FROM extra", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(fresh);

    // Nothing was lost: a copy of the pair still opens with the extra table in it.
    const fs::path copy = dir_ / "copy-of-aside.db";
    fs::copy_file(aside[0], copy);
    fs::copy_file(aside[0].string() + "-wal", copy.string() + "-wal");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM extra", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Damage in the middle of a big store: the rows on both sides of it come over with their
// values, and the log says the damaged part could not be.
TEST_F(StoreTest, DamagedStoreCarriesEveryReadableRow) {
    MakeBigStore(DbPath());
    std::string bytes = ReadBytes(DbPath());
    ASSERT_GE(bytes.size(), 6u * 4096);
    const size_t page = bytes.size() / 4096 / 2;  // a leaf in the middle of the key order
    std::fill(bytes.begin() + page * 4096, bytes.begin() + (page + 1) * 4096, '\xA5');
    WriteBytes(DbPath(), bytes);

    int carried = 0, wrong = 0;
    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        for (int i = 0; i < 400; ++i) {
            const std::string key = "CarNumber padded to a longer key " + std::to_string(i);
            if (!store.HasKey(key)) continue;
            ++carried;
            if (store.GetInt(key) != i) ++wrong;
        }
    }
    EXPECT_GT(carried, 300);  // one damaged page holds a few dozen of the 400 rows
    EXPECT_LT(carried, 400);
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("carried over " + std::to_string(carried) + " settings"), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("the damaged part of it could not be read"), std::string::npos) << logs_[0];
    EXPECT_EQ(AsideFiles().size(), 1u);

    // What came over is in the file, not only in that launch's memory.
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_EQ(reopened.GetInt("CarNumber padded to a longer key 0"), 0);
    EXPECT_EQ(reopened.GetInt("CarNumber padded to a longer key 399"), 399);
    EXPECT_EQ(logs_.size(), 1u);
}

// Two recoveries in a row can fall within the same second, when a name built from the time alone
// would be the same for both. Both files must survive even then.
TEST_F(StoreTest, SecondBadFileDoesNotOverwriteTheFirst) {
    const std::string firstBytes = "first bad file, not a database at all";
    const std::string secondBytes = "second bad file, not a database either";
    WriteBytes(DbPath(), firstBytes);
    // The temporary is closed at the end of the statement, so the next WriteBytes replaces a fresh
    // database that nobody holds open.
    SettingsStore(DbPath(), Logger());
    WriteBytes(DbPath(), secondBytes);
    SettingsStore(DbPath(), Logger());

    EXPECT_EQ(logs_.size(), 2u);
    std::vector<std::string> contents;
    for (const fs::path& p : AsideFiles()) contents.push_back(ReadBytes(p));
    // Sorted by content, so the check does not depend on how the second file was named or on the
    // order of the names.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{firstBytes, secondBytes}));
}

// ---------------------------------------------------------------------------------------
// Locations that cannot be written

struct UnwritableCase {
    const char* name;
    // Prepares the directory and returns the store path to use.
    std::function<fs::path(const fs::path& dir)> make;
};

const UnwritableCase kUnwritable[] = {
    // Root ignores permission bits, so a regular file in the way stands in for a
    // directory that cannot be created.
    {"ParentIsARegularFile",
     [](const fs::path& dir) {
         WriteBytes(dir / "file", "in the way");
         return dir / "file" / "torqueline" / "progress.db";
     }},
    {"PathIsADirectory",
     [](const fs::path& dir) {
         // The inner directory makes the one at the store path non-empty, so a plain remove could
         // not clear it out of the way either.
         fs::create_directories(dir / "progress.db" / "inside");
         return dir / "progress.db";
     }},
};

class UnwritableTest : public StoreTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableTest, RunsInMemoryAndLogsOnce) {
    const fs::path path = GetParam().make(dir_);
    SettingsStore store(path.string(), Logger());
    EXPECT_FALSE(store.durable());
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find(path.string()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("kept in memory"), std::string::npos) << logs_[0];
    for (int i = 0; i < 5; ++i) store.SetInt("Toatal Coins", 100 * i);
    store.SetFloat("fxSoundVolume", 0.8f);
    EXPECT_EQ(store.GetInt("Toatal Coins"), 400);
    EXPECT_EQ(store.GetFloat("fxSoundVolume"), 0.8f);
    EXPECT_EQ(logs_.size(), 1u);
    EXPECT_TRUE(AsideFiles().empty());  // a location problem never moves anything
}

INSTANTIATE_TEST_SUITE_P(Store, UnwritableTest, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks of a launch run as an ordinary user, each failing one with its own exit code
// and a line on stderr.
#define CHILD_CHECK(cond, code)                                                 \
    do {                                                                        \
        if (!(cond)) {                                                          \
            std::fprintf(stderr, "child check %d failed: %s\n", (code), #cond); \
            return (code);                                                      \
        }                                                                       \
    } while (false)

struct ChildLog {
    std::vector<std::string> lines;
    SettingsStore::LogFn fn() {
        return [this](std::string_view line) {
            lines.emplace_back(line);
            std::fprintf(stderr, "child: %.*s\n", static_cast<int>(line.size()), line.data());
        };
    }
    bool Has(std::string_view piece) const {
        for (const std::string& line : lines)
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

// A read-only store shows the progress it holds, runs without saving and says so once;
// it leaves no side file behind, so the launch after it, once the file is writable
// again, saves as usual.
TEST_F(StoreTest, ReadOnlyFileShowsItsProgressAndLeavesNothingBehind) {
    const std::string path = DbPath();
    const int failed = RunAsUser(dir_, [&] {
        MakeStore(path);
        CHILD_CHECK(chmod(path.c_str(), 0444) == 0, 2);
        ChildLog log;
        {
            SettingsStore store(path, log.fn());
            CHILD_CHECK(!store.durable(), 3);
            CHILD_CHECK(store.GetInt("Toatal Coins") == 5000, 4);
            CHILD_CHECK(store.GetInt("CarNumber") == 3, 5);
            store.SetInt("Toatal Coins", 6000);  // for this run only
            CHILD_CHECK(store.AddInt("Toatal Coins", 200) == 6200, 6);
        }
        CHILD_CHECK(log.lines.size() == 1, 7);
        CHILD_CHECK(log.Has("the file is read-only") && log.Has("progress is shown"), 8);
        CHILD_CHECK(!fs::exists(path + "-shm") && !fs::exists(path + "-wal"), 9);

        CHILD_CHECK(chmod(path.c_str(), 0644) == 0, 10);
        log.lines.clear();
        {
            SettingsStore store(path, log.fn());
            CHILD_CHECK(store.durable(), 11);
            CHILD_CHECK(store.GetInt("Toatal Coins") == 5000, 12);
            store.AddInt("Toatal Coins", 200);
        }
        SettingsStore later(path, log.fn());
        CHILD_CHECK(later.GetInt("Toatal Coins") == 5200, 13);
        CHILD_CHECK(log.lines.empty(), 14);
        return 0;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(AsideFiles().empty());
}

// A -shm and -wal left read-only by a reader of the read-only file (SQLite makes them with
// the file's permissions) do not make every later save fail.
TEST_F(StoreTest, StaleReadOnlySideFilesDoNotBreakALaterLaunch) {
    const std::string path = DbPath();
    const int failed = RunAsUser(dir_, [&] {
        MakeStore(path);
        CHILD_CHECK(chmod(path.c_str(), 0444) == 0, 2);
        sqlite3* reader = nullptr;
        CHILD_CHECK(sqlite3_open(path.c_str(), &reader) == SQLITE_OK, 3);
        sqlite3_exec(reader, "SELECT * FROM settings", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        CHILD_CHECK(fs::exists(path + "-shm"), 4);  // the stale side file
        CHILD_CHECK(chmod(path.c_str(), 0644) == 0, 5);

        ChildLog log;
        {
            SettingsStore store(path, log.fn());
            CHILD_CHECK(store.durable(), 6);
            store.SetInt("CarNumber", 5);
            CHILD_CHECK(store.AddInt("Toatal Coins", 1) == 5001, 7);
        }
        SettingsStore later(path, log.fn());
        CHILD_CHECK(later.GetInt("CarNumber") == 5, 8);
        CHILD_CHECK(later.GetInt("Toatal Coins") == 5001, 9);
        CHILD_CHECK(log.lines.empty(), 10);
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

// A store in a folder that cannot be written (as on a read-only file system) is read for
// what it holds: the menu shows the coins, not 0.
TEST_F(StoreTest, ReadOnlyFolderShowsTheStoredProgress) {
    const std::string path = DbPath();
    const int failed = RunAsUser(dir_, [&] {
        MakeStore(path);
        CHILD_CHECK(chmod(dir_.c_str(), 0555) == 0, 2);
        ChildLog log;
        {
            SettingsStore store(path, log.fn());
            CHILD_CHECK(!store.durable(), 3);
            CHILD_CHECK(store.GetInt("Toatal Coins") == 5000, 4);
            CHILD_CHECK(store.GetFloat("fxSoundVolume") == 0.5f, 5);
            store.SetInt("CarNumber", 1);
            CHILD_CHECK(store.GetInt("CarNumber") == 1, 6);
        }
        const bool quiet = log.lines.size() == 1 && log.Has("folder is read-only");
        CHILD_CHECK(chmod(dir_.c_str(), 0755) == 0, 7);
        CHILD_CHECK(quiet, 8);
        SettingsStore later(path, log.fn());
        CHILD_CHECK(later.GetInt("CarNumber") == 3, 9);  // the run's change was not saved
        return 0;
    });
    EXPECT_EQ(failed, 0);
}

// ---------------------------------------------------------------------------------------
// Another launch holding the write lock

// Holds the file's write lock from another connection, as a second launch in the middle
// of a long write would.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~LockHolder() { Release(); }
    void Release() {
        if (!db_) return;
        EXPECT_EQ(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// Changes made while the lock is held are seen at once and reach the file once it is
// free, in order, without a word in the log for so short a wait.
TEST_F(StoreTest, ChangesBehindALockAreSavedWhenItIsFree) {
    SettingsStore store(DbPath(), Logger());
    ASSERT_TRUE(store.durable());
    store.SetInt("CarNumber", 1);
    store.SetInt("Toatal Coins", 100);

    LockHolder other(DbPath());
    store.SetInt("CarNumber", 2);
    store.SetInt("CarNumber", 3);  // the later set of a key wins in the file too
    EXPECT_EQ(store.AddInt("Toatal Coins", 200), 300);
    store.SetFloat("fxSoundVolume", 0.25f);
    EXPECT_EQ(store.GetInt("CarNumber"), 3);
    EXPECT_FALSE(store.Flush(20));  // still held: nothing could be saved
    other.Release();
    EXPECT_TRUE(store.Flush(5000));

    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("CarNumber"), 3);
    EXPECT_EQ(later.GetInt("Toatal Coins"), 300);
    EXPECT_EQ(later.GetFloat("fxSoundVolume"), 0.25f);
    // Nothing failed; only a machine slow enough to stretch the lock past the report's
    // delay says it waited.
    for (const std::string& line : logs_)
        EXPECT_TRUE(line.find("yet") != std::string::npos || line.find("delayed") != std::string::npos) << line;
}

// A lock held for a while is reported once, naming what waits, and once more when it
// has been saved; a clean exit waits for the save.
TEST_F(StoreTest, LongLockIsReportedOnceAndSavedBeforeExit) {
    {
        SettingsStore store(DbPath(), Logger());
        ASSERT_TRUE(store.durable());
        auto other = std::make_unique<LockHolder>(DbPath());
        for (int i = 0; i < 20; ++i) store.SetInt("CarNumber", i % 6);
        store.AddInt("Race Wins", 1);
        // Each get takes in what the saver has to say.
        for (int i = 0; i < 300 && logs_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(store.GetInt("Race Wins"), 1);
        }
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("could not save \"CarNumber\", \"Race Wins\" to " + DbPath()), std::string::npos)
            << logs_[0];
        EXPECT_NE(logs_[0].find("locked"), std::string::npos) << logs_[0];
        other->Release();
    }  // the store waits for its queue here
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_NE(logs_[1].find("saved the delayed changes"), std::string::npos) << logs_[1];
    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("CarNumber"), 19 % 6);
    EXPECT_EQ(later.GetInt("Race Wins"), 1);
}

// A lock that outlasts the exit: the store gives up after a bounded wait and says what
// was not saved.
TEST_F(StoreTest, LockHeldPastExitIsGivenUpAndReported) {
    LockHolder* holder = nullptr;
    {
        SettingsStore store(DbPath(), Logger());
        ASSERT_TRUE(store.durable());
        store.SetInt("Toatal Coins", 50);
        holder = new LockHolder(DbPath());
        store.SetInt("AvailableCar1", 1);
    }
    delete holder;
    ASSERT_EQ(logs_.size(), 2u);
    EXPECT_NE(logs_[1].find("gave up saving \"AvailableCar1\""), std::string::npos) << logs_[1];
    EXPECT_NE(logs_[1].find("lost"), std::string::npos) << logs_[1];
    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("Toatal Coins"), 50);
    EXPECT_FALSE(later.HasKey("AvailableCar1"));
}

}  // namespace
}  // namespace store_test
