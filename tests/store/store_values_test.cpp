// Settings store: values, types and keys survive a reopen exactly; absent keys read as
// the defaults; two instances on one file keep each other's keys; onSet reports sets.

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>

#include "store_fixture.h"

namespace store_test {
namespace {

using eng::SettingsStore;

// Round-trips values through a SettingsStore and checks what comes back, mostly by closing one
// instance and opening another on the same path. The two tables below feed the exact-value test,
// while the other tests set a few keys of their own. Most tests finish by requiring an empty log,
// so a store that recovers from a problem but reports it still fails. The later tests cover the
// default path taken from the environment, then two open instances, and last two processes writing
// to one file.
struct IntCase {
    const char* key;
    int32_t value;
};
struct FloatCase {
    const char* key;
    float value;
};

// Keys as the game writes them (spaces, odd spelling, case), plus keys that would break a
// store that pasted them into SQL.
const IntCase kInts[] = {
    {"CarNumber", 5},
    {"carnumber", 2},  // keys are case-sensitive: a second, distinct key
    {"Toatal Coins", 123456},
    {"Race Wins", 0},
    {"Car1 Acceleration", 426},
    {"negative", -1500},
    {"int min", std::numeric_limits<int32_t>::min()},
    {"int max", std::numeric_limits<int32_t>::max()},
    {"", 7},
    {" padded key ", 12},
    {"it's \"quoted\"'); DROP TABLE settings; --", 9},
    {"?1 :name @x $y", 10},
    {"Ünïcode ключ 鍵", 11},
};
// No key here may also appear in kInts: a set replaces both value and type, so a shared key would
// lose its int before the checks run.
const FloatCase kFloats[] = {
    {"fxSoundVolume", 0.1f},
    {"backGroundVolume", 0.225f},
    {"negative float", -3.75f},
    {"third", 1.0f / 3.0f},
    {"negative zero", -0.0f},
    {"smallest normal", FLT_MIN},
    {"smallest subnormal", std::numeric_limits<float>::denorm_min()},
    {"largest", FLT_MAX},
    {"lowest", -FLT_MAX},
    {"infinity", std::numeric_limits<float>::infinity()},
    {"minus infinity", -std::numeric_limits<float>::infinity()},
};

// Runs on the instance that did the writing and again on a reopened one, which separates a fault
// in setting from a fault in saving or loading.
void ExpectHoldsEveryValue(const SettingsStore& store) {
    for (const IntCase& c : kInts) {
        // HasKey is needed beside the value check because an absent key reads as 0, the very value
        // stored for "Race Wins".
        EXPECT_TRUE(store.HasKey(c.key)) << c.key;
        EXPECT_EQ(store.GetInt(c.key), c.value) << c.key;
    }
    for (const FloatCase& c : kFloats) {
        EXPECT_TRUE(store.HasKey(c.key)) << c.key;
        // Bit for bit: -0 and 0 must differ, and no rounding through text or double.
        EXPECT_EQ(std::bit_cast<uint32_t>(store.GetFloat(c.key)), std::bit_cast<uint32_t>(c.value)) << c.key;
    }
}

TEST_F(StoreTest, ReopenKeepsEveryValueExactly) {
    {
        SettingsStore store(DbPath(), Logger());
        // An assertion rather than an expectation: a store running in memory could not pass the
        // reopen below, so going on would only add noise.
        ASSERT_TRUE(store.durable());
        for (const IntCase& c : kInts) store.SetInt(c.key, c.value);
        for (const FloatCase& c : kFloats) store.SetFloat(c.key, c.value);
        ExpectHoldsEveryValue(store);
    }
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_TRUE(reopened.durable());
    EXPECT_EQ(reopened.path(), DbPath());
    ExpectHoldsEveryValue(reopened);
    // This spelling was never set, while "CarNumber" and "carnumber" were, so a lookup that folds
    // case would find it.
    EXPECT_FALSE(reopened.HasKey("CARNUMBER"));
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

TEST_F(StoreTest, NanSurvivesAsNan) {
    // The temporary store is destroyed at the end of this statement, before the next line opens
    // the file again.
    SettingsStore(DbPath(), Logger()).SetFloat("odd", std::numeric_limits<float>::quiet_NaN());
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_TRUE(reopened.HasKey("odd"));
    // NaN compares unequal to itself, so the test asks for the kind of value instead of comparing
    // with the one stored.
    EXPECT_TRUE(std::isnan(reopened.GetFloat("odd")));
    EXPECT_TRUE(logs_.empty());
}

TEST_F(StoreTest, AbsentKeysReadAsDefaults) {
    SettingsStore store(DbPath(), Logger());
    for (const char* key : {"Selected Level", "fxSoundVolume", "CarNumber", ""}) {
        EXPECT_FALSE(store.HasKey(key)) << key;
        EXPECT_EQ(store.GetInt(key), 0) << key;
        EXPECT_EQ(store.GetFloat(key), 0.0f) << key;
    }
    // A key of the other type reads as absent for that type, but exists.
    store.SetFloat("fxSoundVolume", 0.5f);
    store.SetInt("NumberofLap", 3);
    EXPECT_EQ(store.GetInt("fxSoundVolume"), 0);
    // A store that converted between types would give 3.0f here.
    EXPECT_EQ(store.GetFloat("NumberofLap"), 0.0f);
    EXPECT_TRUE(store.HasKey("fxSoundVolume"));
    EXPECT_TRUE(store.HasKey("NumberofLap"));
    EXPECT_FALSE(store.HasKey("Selected Level"));
}

TEST_F(StoreTest, OverwriteReplacesValueAndType) {
    {
        SettingsStore store(DbPath(), Logger());
        store.SetInt("Toatal Coins", 1500);
        store.SetInt("Toatal Coins", 2200);
        EXPECT_EQ(store.GetInt("Toatal Coins"), 2200);
        store.SetInt("Level", 4);
        store.SetFloat("Level", 2.5f);
        EXPECT_EQ(store.GetFloat("Level"), 2.5f);
        // Neither the old int 4 nor 2.5 cut down to 2 may show: the float set leaves no int behind
        // under this key.
        EXPECT_EQ(store.GetInt("Level"), 0);
    }
    SettingsStore reopened(DbPath(), Logger());
    EXPECT_EQ(reopened.GetInt("Toatal Coins"), 2200);
    EXPECT_EQ(reopened.GetFloat("Level"), 2.5f);
    EXPECT_EQ(reopened.GetInt("Level"), 0);
    EXPECT_TRUE(logs_.empty());
}

TEST_F(StoreTest, AValueForTheRunIsSeenButNotSaved) {
    {
        SettingsStore store(DbPath(), Logger());
        // Saved before onSet is installed, so this set is not counted below.
        store.SetInt("SelectedTrack", 0);
        int reported = 0;
        store.onSet = [&](std::string_view, bool, double) { ++reported; };
        store.SetIntForRun("SelectedTrack", 2);
        store.SetIntForRun("NewKey", 7);
        EXPECT_EQ(store.GetInt("SelectedTrack"), 2);
        EXPECT_EQ(store.GetInt("NewKey"), 7);
        // Must stay ahead of the SetInt that follows, since an ordinary set does call onSet and
        // would raise the count.
        EXPECT_EQ(reported, 0);
        // Another key saved meanwhile does not carry the run's values to the file.
        store.SetInt("CarNumber", 3);
    }
    {
        SettingsStore reopened(DbPath(), Logger());
        EXPECT_EQ(reopened.GetInt("SelectedTrack"), 0);
        EXPECT_FALSE(reopened.HasKey("NewKey"));
        EXPECT_EQ(reopened.GetInt("CarNumber"), 3);
        // The value for the run is put in first, so the saved set has to get past it: the file
        // must end up with 2, not 1 or the earlier 0.
        reopened.SetIntForRun("SelectedTrack", 1);
        reopened.SetInt("SelectedTrack", 2);  // a real choice is saved as usual
    }
    EXPECT_EQ(SettingsStore(DbPath(), Logger()).GetInt("SelectedTrack"), 2);
    EXPECT_TRUE(logs_.empty());
}

// An empty path is a request for memory only, not a failure to open, so durable() is false and yet
// nothing is logged.
TEST_F(StoreTest, EmptyPathRunsInMemorySilently) {
    SettingsStore store("", Logger());
    EXPECT_FALSE(store.durable());
    EXPECT_TRUE(store.path().empty());
    store.SetInt("CarNumber", 3);
    store.SetFloat("fxSoundVolume", 0.7f);
    EXPECT_EQ(store.GetInt("CarNumber"), 3);
    EXPECT_EQ(store.GetFloat("fxSoundVolume"), 0.7f);
    EXPECT_TRUE(logs_.empty());
}

TEST_F(StoreTest, CreatesMissingDirectories) {
    const fs::path nested = dir_ / "a" / "b" / "torqueline" / "progress.db";
    {
        SettingsStore store(nested.string(), Logger());
        EXPECT_TRUE(store.durable());
        store.SetInt("Race Wins", 2);
    }
    // Checked once the store above is closed; the path must be a plain file, with its parent
    // directories made by the store.
    EXPECT_TRUE(fs::is_regular_file(nested));
    EXPECT_EQ(SettingsStore(nested.string(), Logger()).GetInt("Race Wins"), 2);
    EXPECT_TRUE(logs_.empty());
}

TEST_F(StoreTest, OnSetReportsEverySetAfterItIsVisible) {
    for (const bool durable : {true, false}) {
        SCOPED_TRACE(durable ? "durable" : "memory");
        SettingsStore store(durable ? DbPath() : "", Logger());
        using Call = std::tuple<std::string, bool, double, bool>;  // key, isFloat, value, visible
        std::vector<Call> calls;
        store.onSet = [&](std::string_view key, bool isFloat, double value) {
            // Reads the key back from inside the callback, so the flag is true only if the store
            // took the new value before calling onSet. Narrowing the double restores the original
            // float or int32_t exactly, as double holds both without loss.
            const bool visible = isFloat ? store.GetFloat(key) == static_cast<float>(value)
                                         : store.GetInt(key) == static_cast<int32_t>(value);
            calls.emplace_back(std::string(key), isFloat, value, visible);
        };
        store.SetInt("CarNumber", 3);
        store.SetFloat("fxSoundVolume", 0.3f);
        store.SetInt("Toatal Coins", -200);
        store.SetInt("CarNumber", 4);
        // The order counts, and "CarNumber" appears twice because repeated sets are not merged.
        // The float is widened from 0.3f, about 0.3000000119, which is not equal to the double
        // 0.3.
        const std::vector<Call> expected = {
            {"CarNumber", false, 3.0, true},
            {"fxSoundVolume", true, static_cast<double>(0.3f), true},
            {"Toatal Coins", false, -200.0, true},
            {"CarNumber", false, 4.0, true},
        };
        EXPECT_EQ(calls, expected);
    }
}

// ---------------------------------------------------------------------------------------
// Default location

class DefaultPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // The text is copied because the pointer from getenv may stop being valid once the
            // variable is changed. nullopt records an unset variable, which differs from an empty
            // one.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        // Puts the environment back for later tests in the same process, removing variables that
        // were unset at the start.
        for (const auto& [name, value] : saved_) Put(name.c_str(), value ? value->c_str() : nullptr);
    }
    static void Put(const char* name, const char* value) {
        // The final 1 makes setenv replace an existing value; with 0 the old one would stay.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DefaultPathTest, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/x", "/home/u", "/data/x/torqueline/progress.db"},
        {nullptr, "/home/u", "/home/u/.local/share/torqueline/progress.db"},
        {"", "/home/u", "/home/u/.local/share/torqueline/progress.db"},
        {"relative/dir", "/home/u", "/home/u/.local/share/torqueline/progress.db"},  // invalid per XDG
    };
    for (const Case& c : cases) {
        // Both variables are written for each case, so nothing carries over from the case before.
        Put("XDG_DATA_HOME", c.xdg);
        Put("HOME", c.home);
        EXPECT_EQ(SettingsStore::DefaultPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

// ---------------------------------------------------------------------------------------
// Two game instances on one file

TEST_F(StoreTest, TwoInstancesKeepEachOthersKeys) {
    {
        SettingsStore first(DbPath(), Logger());
        // Opened before either instance sets anything, so neither has loaded the other's keys.
        // Writing back a full copy of its own view would wipe them.
        SettingsStore second(DbPath(), Logger());
        ASSERT_TRUE(first.durable());
        ASSERT_TRUE(second.durable());
        first.SetInt("CarNumber", 2);
        second.SetInt("Toatal Coins", 700);
        first.SetFloat("fxSoundVolume", 0.4f);
        second.SetInt("Race Wins", 1);
        second.SetInt("SelectedTrack", 1);
        first.SetInt("SelectedTrack", 2);  // the later set of a shared key wins
    }
    SettingsStore third(DbPath(), Logger());
    EXPECT_EQ(third.GetInt("CarNumber"), 2);
    EXPECT_EQ(third.GetInt("Toatal Coins"), 700);
    EXPECT_EQ(third.GetFloat("fxSoundVolume"), 0.4f);
    EXPECT_EQ(third.GetInt("Race Wins"), 1);
    EXPECT_EQ(third.GetInt("SelectedTrack"), 2);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Two processes create the same new file at once and write concurrently: every set of
// both must land, without a log line (no lock timeout, nothing judged corrupt).
TEST_F(StoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kKeysEach = 300;
    auto writeKeys = [&](const char* prefix, SettingsStore& store) {
        for (int i = 0; i < kKeysEach; ++i) store.SetInt(std::string(prefix) + " " + std::to_string(i), i);
    };
    // The test forks before opening a store, so each process opens its own and no database handle
    // is shared across the fork.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child's memory is its own copy, so lines added to logs_ there would never reach the
        // parent. It counts them itself and reports through its exit status.
        int lines = 0;
        bool durable = false;
        {
            SettingsStore store(DbPath(), [&](std::string_view line) {
                ++lines;
                std::fprintf(stderr, "child: %.*s\n", static_cast<int>(line.size()), line.data());
            });
            writeKeys("child", store);
            durable = store.durable();
        }  // a clean exit: a set still waiting for the parent's lock is saved here
        // Leaves without returning into the test runner, which would otherwise carry on in both
        // processes. _exit runs no destructors, so the store has to be closed by the block above.
        _exit(durable && lines == 0 ? 0 : 1);
    }
    {
        SettingsStore store(DbPath(), Logger());
        EXPECT_TRUE(store.durable());
        writeKeys("parent", store);
    }
    int status = 0;
    // Waits for the child to end, so its sets are finished before the third store reads the file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit; a child killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child logged or ran in memory";

    SettingsStore third(DbPath(), Logger());
    int missing = 0;
    for (const char* prefix : {"parent", "child"})
        for (int i = 0; i < kKeysEach; ++i) {
            const std::string key = std::string(prefix) + " " + std::to_string(i);
            // For i = 0 the value alone proves nothing, as a lost key also reads as 0. Counting
            // gives one failure instead of up to 600.
            if (!third.HasKey(key) || third.GetInt(key) != i) ++missing;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

}  // namespace
}  // namespace store_test
