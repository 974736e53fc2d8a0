// Settings store: bad files are moved aside untouched and the store starts fresh; a
// location that cannot be written runs in memory; a write that cannot get the lock keeps
// the value in memory. Each case logs exactly one line.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <random>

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

// One way of producing a bad file. The maker gets a path in an empty directory and must leave a
// closed, non-empty file there with no -wal beside it, because the test compares just the main
// file byte for byte.
struct BadFileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // a piece of the log line's explanation
};

// The cases run from files SQLite cannot read, through damaged pages and databases with a foreign
// or newer layout, to well-formed stores with a single row that breaks the rules. For the last
// group the reason usually names the key, so the log line has to point at the row.
const BadFileCase kBadFiles[] = {
    {"TextFile", [](const fs::path& p) { WriteBytes(p, "CarNumber=3\nToatal Coins=5000\n"); },
     "not a database"},
    {"RandomBytes",
     [](const fs::path& p) {
         // The seed is fixed and mt19937's sequence is set by the standard, so every run plants
         // the same bytes and a failure can be repeated.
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
         // Leaves 5096 bytes: the whole first page and the first 1000 bytes of the second. The
         // header still reads as SQLite, so the damage shows up as a malformed database and not as
         // a file of another kind.
         fs::resize_file(p, 4096 + 1000);
     },
     "malformed"},
    {"OverwrittenPage",
     [](const fs::path& p) {
         MakeBigStore(p);
         std::string bytes = ReadBytes(p);
         // An ASSERT leaves just this lambda, not the test. The test body checks HasFailure right
         // after the maker runs, which is what stops it there.
         ASSERT_GT(bytes.size(), 3u * 4096);
         // Bytes 4096 to 8191 are the second page. The first page, with the file header, stays as
         // it was, so the file opens and the damage has to be found further in.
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
         // The table name matches the store's own but there is no type column, so recognising the
         // name alone is not enough to adopt the file.
         ExecRaw(
             p,
             "CREATE TABLE settings(key TEXT, value TEXT); INSERT INTO settings VALUES('CarNumber', '3');");
     },
     "another kind of SQLite database"},
    {"NewerStoreVersion",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "PRAGMA user_version = 2;");
     },
     "unknown store version 2"},
    {"ExtraTable",
     [](const fs::path& p) {
         MakeStore(p);
         // The settings rows are untouched and valid here; one additional table is enough for the
         // file to be refused.
         ExecRaw(p, "CREATE TABLE extra(x);");
     },
     "unknown layout"},
    {"UnknownTypeName",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "UPDATE settings SET type = 'bool' WHERE key = 'CarNumber';");
     },
     "key \"CarNumber\" has unknown type \"bool\""},
    {"TypeNotText",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "UPDATE settings SET type = x'01' WHERE key = 'CarNumber';");
     },
     "key \"CarNumber\" has no type name"},
    {"IntHoldingText",
     [](const fs::path& p) {
         MakeStore(p);
         // 'three' cannot be turned into a number, so SQLite keeps it as text whatever the
         // column's affinity.
         ExecRaw(p, "UPDATE settings SET value = 'three' WHERE key = 'CarNumber';");
     },
     "key \"CarNumber\" is declared int but holds another type"},
    {"IntHoldingReal",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "UPDATE settings SET value = 2.5 WHERE key = 'Toatal Coins';");
     },
     "key \"Toatal Coins\" is declared int but holds another type"},
    {"IntBeyond32Bits",
     [](const fs::path& p) {
         MakeStore(p);
         // 4294967296 is 2^32, whose low 32 bits are zero. Without a range check it would be read
         // as 0 coins, which looks like a valid value.
         ExecRaw(p, "UPDATE settings SET value = 4294967296 WHERE key = 'Toatal Coins';");
     },
     "beyond 32 bits"},
    {"FloatHoldingText",
     [](const fs::path& p) {
         MakeStore(p);
         ExecRaw(p, "UPDATE settings SET value = 'loud' WHERE key = 'fxSoundVolume';");
     },
     "key \"fxSoundVolume\" is declared float but holds another type"},
    {"FloatHoldingInteger",
     [](const fs::path& p) {
         MakeStore(p);
         // A stored integer is refused for a float key even though 1 would convert exactly: the
         // storage class has to match, not just the value.
         ExecRaw(p, "UPDATE settings SET value = 1 WHERE key = 'fxSoundVolume';");
     },
     "key \"fxSoundVolume\" is declared float but holds another type"},
    {"FloatNotA32BitFloat",
     [](const fs::path& p) {
         MakeStore(p);
         // The double 0.1 differs from 0.1f widened to double, which is about 0.1000000015. A
         // value that changes on the way through float cannot have come from SetFloat, so it
         // counts as damage.
         ExecRaw(p, "UPDATE settings SET value = 0.1 WHERE key = 'fxSoundVolume';");
     },
     "not a 32-bit float"},
    {"FloatBeyondFloatRange",
     [](const fs::path& p) {
         MakeStore(p);
         // 1e300 is a valid double but far above FLT_MAX, about 3.4e38.
         ExecRaw(p, "UPDATE settings SET value = 1e300 WHERE key = 'fxSoundVolume';");
     },
     "not a 32-bit float"},
    {"KeyNotText",
     [](const fs::path& p) {
         MakeStore(p);
         // The type and the value are both acceptable, so the blob key is the one thing left to
         // object to.
         ExecRaw(p, "INSERT INTO settings VALUES (x'00ff', 'int', 1);");
     },
     "a key that is not text"},
};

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

// Plants a bad file, opens a store on it, and checks the three results of a recovery: the old
// bytes under a new name, one log line that explains the move, and a working empty store at the
// original path.
TEST_P(BadFileTest, IsMovedAsideUntouchedAndStoreStartsFresh) {
    GetParam().make(DbPath());
    ASSERT_FALSE(HasFailure());
    // With no -wal, the main file holds the whole planted state, so comparing that one file is
    // enough.
    ASSERT_FALSE(fs::exists(DbPath() + "-wal"));
    const std::string original = ReadBytes(DbPath());
    // ReadBytes gives an empty string for a file that is missing, so this also catches a maker
    // that wrote nothing.
    ASSERT_FALSE(original.empty());

    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        EXPECT_FALSE(store.HasKey("CarNumber"));  // fresh, nothing adopted from the bad file
        // MakeStore writes 3 under this key, so reading 4 after the reopen can come from the fresh
        // store and not from the old file. The block closes the store before the files are
        // inspected.
        store.SetInt("CarNumber", 4);
    }
    // ASSERT and not EXPECT, because the checks below index logs_[0]; the same goes for aside[0].
    ASSERT_EQ(logs_.size(), 1u);
    const std::vector<fs::path> aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(IsTimestampedName(aside[0].filename().string())) << aside[0];
    EXPECT_EQ(ReadBytes(aside[0]), original);
    EXPECT_NE(logs_[0].find(DbPath()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("moved it to " + aside[0].string()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find(GetParam().reason), std::string::npos) << logs_[0];

    // The fresh store is a healthy one: it reopens without complaint and keeps its value.
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_EQ(reopened.GetInt("CarNumber"), 4);
    EXPECT_EQ(logs_.size(), 1u);
    // Compared a second time, since the reopen must leave the file that was set aside alone as
    // well.
    EXPECT_EQ(ReadBytes(aside[0]), original);
}

INSTANTIATE_TEST_SUITE_P(Store, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers damage that the main file does not show. The pair has to be judged together and moved
// together: a -wal left behind would sit next to the fresh database under the name SQLite looks
// for.
TEST_F(StoreTest, BadFileIsMovedWithItsWal) {
    MakeStore(DbPath());
    // The damage sits only in the -wal, as after a crash of another writer.
    ExecRaw(DbPath(), "UPDATE settings SET type = 'bool' WHERE key = 'CarNumber';", /*keepWal=*/true);
    ASSERT_TRUE(fs::exists(DbPath() + "-wal"));
    // The main file on its own is still a valid store with CarNumber typed int; the 'bool' is in
    // the -wal.
    const std::string mainBytes = ReadBytes(DbPath());
    const std::string walBytes = ReadBytes(DbPath() + "-wal");

    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        EXPECT_FALSE(store.HasKey("Toatal Coins"));  // the stale -wal was not replayed into the fresh file
    }
    ASSERT_EQ(logs_.size(), 1u) << logs_.front();
    const std::vector<fs::path> aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadBytes(aside[0]), mainBytes);
    // SQLite finds a -wal by the database name plus the suffix, so it must take the new name of
    // its main file to stay usable.
    EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), walBytes);

    // Nothing was lost: a copy of the pair still opens with the damaged row in it.
    const fs::path copy = dir_ / "copy-of-aside.db";
    // A copy is opened because SQLite may checkpoint the -wal into the main file and delete it on
    // close, which would change the pair that was set aside.
    fs::copy_file(aside[0], copy);
    fs::copy_file(aside[0].string() + "-wal", copy.string() + "-wal");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type FROM settings WHERE key = 'CarNumber'", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is compared
    // first. Reading 'bool' shows that the -wal was applied, as the main file says 'int'.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "bool");
    sqlite3_finalize(s);
    sqlite3_close(db);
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

// Contrasts with a bad file: when the location is the problem, the store reports it once at
// opening and then works from memory without moving anything.
TEST_P(UnwritableTest, RunsInMemoryAndLogsOnce) {
    const fs::path path = GetParam().make(dir_);
    SettingsStore store(path.string(), Logger());
    EXPECT_FALSE(store.durable());
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find(path.string()), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("memory"), std::string::npos) << logs_[0];
    // Repeated sets must not repeat the complaint. The last of the five writes 100 * 4, hence the
    // 400 below.
    for (int i = 0; i < 5; ++i) store.SetInt("Toatal Coins", 100 * i);
    store.SetFloat("fxSoundVolume", 0.8f);
    EXPECT_EQ(store.GetInt("Toatal Coins"), 400);
    EXPECT_EQ(store.GetFloat("fxSoundVolume"), 0.8f);
    EXPECT_EQ(logs_.size(), 1u);
    EXPECT_TRUE(AsideFiles().empty());  // a location problem never moves anything
}

INSTANTIATE_TEST_SUITE_P(Store, UnwritableTest, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ReadOnlyFileRunsInMemoryAndIsKept) {
    if (geteuid() == 0) GTEST_SKIP() << "root can write a read-only file";
    MakeStore(DbPath());
    const std::string original = ReadBytes(DbPath());
    // Reading stays allowed, so the file is intact and just the writing fails. That must not be
    // taken for corruption, and the bytes must match after the store closes.
    fs::permissions(DbPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_FALSE(store.durable());
        store.SetInt("CarNumber", 1);
        EXPECT_EQ(store.GetInt("CarNumber"), 1);
    }
    EXPECT_EQ(logs_.size(), 1u);
    EXPECT_EQ(ReadBytes(DbPath()), original);
    EXPECT_TRUE(AsideFiles().empty());
}

// Another instance holds the write lock past the busy timeout: the set stays in memory,
// the failure is logged once, and the next set after the lock is gone is durable again.
TEST_F(StoreTest, WriteBlockedByAnotherInstanceKeepsValueInMemory) {
    SettingsStore store(DbPath(), Logger());
    ASSERT_TRUE(store.durable());
    store.SetInt("CarNumber", 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // leave the store's set unblocked.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("CarNumber", 2);
    EXPECT_EQ(store.GetInt("CarNumber"), 2);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_NE(logs_[0].find("\"CarNumber\""), std::string::npos) << logs_[0];
    EXPECT_NE(logs_[0].find("locked"), std::string::npos) << logs_[0];
    // Nothing was changed in this transaction, so the commit merely releases the lock.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // A different key on purpose: it shows that writing works again, while CarNumber in the file
    // shows whether the blocked value was sent along with it.
    store.SetInt("Race Wins", 5);
    EXPECT_EQ(logs_.size(), 1u);
    // Opened while the first store still runs, so the values come from the file and not from the
    // first store's memory. CarNumber is 2 there and 1 here.
    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("Race Wins"), 5);
    EXPECT_EQ(later.GetInt("CarNumber"), 1);  // the blocked set never reached the file
    EXPECT_EQ(logs_.size(), 1u);
}

}  // namespace
}  // namespace store_test
