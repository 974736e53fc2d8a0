// Settings store shared by several launches: changes that depend on a stored value (coins,
// wins, purchases) are made on the file's value, never on a launch's stale copy; a
// purchase queued behind a lock is judged again when saved; launches starting together on
// a damaged store agree on one recovery.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace store_test {
namespace {

using eng::SettingsStore;

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// A car: bought once, from 0 to 1.
std::optional<int32_t> Once(int32_t held) { return held == 0 ? std::optional<int32_t>(1) : std::nullopt; }

// Two launches, each with its copy read at start, take turns at the garage and the race.
TEST_F(StoreTest, TwoLaunchesNeitherLoseNorMintCoins) {
    {
        SettingsStore garage(DbPath(), Logger());
        garage.SetInt("Toatal Coins", 5000);
        SettingsStore race(DbPath(), Logger());
        ASSERT_TRUE(garage.durable() && race.durable());

        EXPECT_EQ(race.AddInt("Toatal Coins", 200), 5200);  // a race paid while the garage is open
        EXPECT_EQ(garage.GetInt("Toatal Coins"), 5000);     // the garage's copy is old...
        EXPECT_TRUE(garage.Buy("Toatal Coins", 2000, "AvailableCar2", Once));
        EXPECT_EQ(garage.GetInt("Toatal Coins"), 3200);  // ...but the purchase is made on the file: 200 kept

        EXPECT_EQ(race.AddInt("Toatal Coins", 700), 3900);  // and the car was not free
        EXPECT_FALSE(race.Buy("Toatal Coins", 2000, "AvailableCar2", Once)) << "bought once, paid once";
        EXPECT_EQ(race.GetInt("AvailableCar2"), 1);  // the copy has learnt of the purchase
        EXPECT_EQ(race.GetInt("Toatal Coins"), 3900);

        // A purchase the stale copy would allow but the file does not, and the other way.
        EXPECT_TRUE(garage.Buy("Toatal Coins", 3500, "AvailableCar5", Once));  // copy 3200, file 3900
        EXPECT_FALSE(race.Buy("Toatal Coins", 3000, "AvailableCar4", Once));   // copy 3900, file 400
        EXPECT_EQ(race.GetInt("Toatal Coins"), 400);
        EXPECT_EQ(race.AddInt("Race Wins", 1), 1);
        EXPECT_EQ(garage.AddInt("Race Wins", 1), 2);
    }
    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("Toatal Coins"), 400);
    EXPECT_EQ(later.GetInt("AvailableCar2"), 1);
    EXPECT_EQ(later.GetInt("AvailableCar5"), 1);
    EXPECT_EQ(later.GetInt("AvailableCar4"), 0);
    EXPECT_EQ(later.GetInt("Race Wins"), 2);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// The same sums on a file and in memory: they saturate at the int limits, an absent key
// counts as 0 and a float under the key is replaced.
TEST_F(StoreTest, AddIntSaturatesAtTheIntLimits) {
    struct Case {
        const char* name;
        std::optional<int32_t> held;  // absent: the key is not stored
        int32_t delta, want;
    };
    const Case cases[] = {
        {"reward below the limit", 1000, 1500, 2500}, {"reward past the limit", 2147483600, 200, kIntMax},
        {"at the limit", kIntMax, 1, kIntMax},        {"price past the bottom", kIntMin + 5, -10, kIntMin},
        {"absent", std::nullopt, 700, 700},           {"negative delta", 50, -80, -30},
    };
    for (const bool durable : {true, false}) {
        SettingsStore store(durable ? DbPath() : "", Logger());
        ASSERT_EQ(store.durable(), durable);
        for (const Case& c : cases) {
            if (c.held) store.SetInt(c.name, *c.held);
            EXPECT_EQ(store.AddInt(c.name, c.delta), c.want) << c.name;
            EXPECT_EQ(store.GetInt(c.name), c.want) << c.name;
        }
        store.SetFloat("volume", 0.5f);
        EXPECT_EQ(store.AddInt("volume", 3), 3);
        EXPECT_EQ(store.GetFloat("volume"), 0.0f);  // now an int
    }
    SettingsStore later(DbPath(), Logger());
    for (const Case& c : cases) EXPECT_EQ(later.GetInt(c.name), c.want) << c.name;
    EXPECT_EQ(later.GetInt("volume"), 3);
    EXPECT_TRUE(logs_.empty()) << logs_.front();
}

// Two processes adding to the same counters at once: every addition lands.
TEST_F(StoreTest, TwoProcessesAddingAtOnceLoseNothing) {
    constexpr int kAdds = 300;
    { SettingsStore(DbPath(), Logger()).SetInt("Toatal Coins", 0); }
    auto add = [&](SettingsStore& store) {
        for (int i = 0; i < kAdds; ++i) {
            store.AddInt("Toatal Coins", 1);
            if (i % 10 == 0) store.AddInt("Race Wins", 1);
        }
    };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        bool durable = false;
        {
            SettingsStore store(DbPath(), [](std::string_view line) {
                std::fprintf(stderr, "child: %.*s\n", static_cast<int>(line.size()), line.data());
            });
            add(store);
            durable = store.durable();
        }
        _exit(durable ? 0 : 1);
    }
    {
        SettingsStore store(DbPath(), Logger());
        add(store);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("Toatal Coins"), 2 * kAdds);
    EXPECT_EQ(later.GetInt("Race Wins"), 2 * kAdds / 10);
}

// A purchase made while another launch holds the lock is judged on this launch's copy;
// when it is saved the file's values decide again, and a purchase they no longer allow
// is undone in the copy and logged.
TEST_F(StoreTest, QueuedPurchaseIsJudgedAgainWhenSaved) {
    SettingsStore store(DbPath(), Logger());
    store.SetInt("Toatal Coins", 5000);
    store.SetInt("AvailableCar3", 0);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE settings SET value = 1000 WHERE key = 'Toatal Coins';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(store.Buy("Toatal Coins", 2000, "AvailableCar3", Once));  // the copy still says 5000
    EXPECT_EQ(store.GetInt("Toatal Coins"), 3000);
    EXPECT_EQ(store.GetInt("AvailableCar3"), 1);
    EXPECT_TRUE(store.Buy("Toatal Coins", 500, "AvailableCar1", Once));  // queued behind it
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ASSERT_TRUE(store.Flush(5000));
    // The first purchase finds 1000 coins and is undone; the second still fits.
    EXPECT_EQ(store.GetInt("Toatal Coins"), 500);
    EXPECT_EQ(store.GetInt("AvailableCar3"), 0);
    EXPECT_EQ(store.GetInt("AvailableCar1"), 1);
    // One line for the undone purchase (a slow machine may add the lock's own report).
    std::vector<std::string> purchases;
    for (const std::string& line : logs_)
        if (line.find("purchase") != std::string::npos) purchases.push_back(line);
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_NE(purchases[0].find("purchase of \"AvailableCar3\""), std::string::npos) << purchases[0];
    EXPECT_NE(purchases[0].find("undone"), std::string::npos) << purchases[0];

    SettingsStore later(DbPath(), Logger());
    EXPECT_EQ(later.GetInt("Toatal Coins"), 500);
    EXPECT_EQ(later.GetInt("AvailableCar3"), 0);
    EXPECT_EQ(later.GetInt("AvailableCar1"), 1);
}

// Several launches at once on a damaged store: one moves it aside and starts the fresh
// store with what it held, the others open that store. None runs without saving and none
// moves aside the store another has just made.
TEST_F(StoreTest, LaunchesStartingTogetherOnADamagedStoreShareOneRecovery) {
    constexpr int kRounds = 6;
    constexpr int kLaunches = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        {
            SettingsStore store(DbPath(), [](std::string_view line) { ADD_FAILURE() << line; });
            store.SetInt("Toatal Coins", 5000);
        }
        ExecRaw(DbPath(), "CREATE TABLE extra(x);");  // damage to the layout; the rows still read

        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < kLaunches; ++k) {
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                close(gate[1]);
                char c;
                while (read(gate[0], &c, 1) > 0) {
                }  // all start when the gate closes
                bool unsaved = false;
                bool durable = false;
                {
                    SettingsStore store(DbPath(), [&](std::string_view line) {
                        if (line.find("kept in memory") != std::string_view::npos) unsaved = true;
                        std::fprintf(stderr, "launch: %.*s\n", static_cast<int>(line.size()), line.data());
                    });
                    store.AddInt("Race Wins", 1);
                    durable = store.durable();
                }
                _exit(durable && !unsaved ? 0 : 1);
            }
            children.push_back(child);
        }
        close(gate[0]);
        close(gate[1]);
        int failed = 0;
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        EXPECT_EQ(failed, 0) << "launches ran without saving";
        EXPECT_EQ(AsideFiles().size(), 1u) << "only the damaged file is moved aside";
        SettingsStore later(DbPath(), Logger());
        EXPECT_EQ(later.GetInt("Race Wins"), kLaunches);
        EXPECT_EQ(later.GetInt("Toatal Coins"), 5000);
        EXPECT_TRUE(logs_.empty()) << logs_.front();
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace store_test
