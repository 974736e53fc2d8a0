// Settings store figures: the cost of a get (served from memory) and of a durable set
// (one SQLite transaction into a real file). Each figure is the median of several rounds,
// so one slow round (a WAL checkpoint, a busy disk) does not move it.
//
//   store_get_ns   one GetInt of a key the game uses (one key in 32 absent), in nanoseconds
//   store_set_ms   one durable SetInt into a temporary file, in milliseconds
//   store_concurrent_lost_updates
//                  two processes each add 1 to the coins 1,000 times on one store: how far
//                  the stored total is from 2,000 (coins lost or minted); goal 0
//   store_locked_frame_ms_max
//                  the longest frame's store work (reads, a set every frame, a reward and a
//                  purchase now and then) while another process holds the write lock for
//                  5 s, in milliseconds; goal under 20 ms. Fails when a change made during
//                  the lock is not in the file afterwards.

#include "engine/store.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The keys of the game's table: reads come with literal keys like these.
constexpr std::string_view kKeys[] = {
    "CarNumber",          "SelectedTrack",
    "NumberofLap",        "tranmission",
    "Toatal Coins",       "Race Wins",
    "2ndTrack",           "3rdTrack",
    "AvailableCar1",      "AvailableCar2",
    "AvailableCar3",      "AvailableCar4",
    "AvailableCar5",      "Car1 Acceleration",
    "Car1 Speed",         "Car1 Brakes",
    "Car2 Acceleration",  "Car2 Speed",
    "Car2 Brakes",        "Car3 Acceleration",
    "Car3 Speed",         "Car3 Brakes",
    "Quality Settings",   "fxSoundVolume",
    "backGroundVolume",   "FX_pref",
    "Music_pref",         "set_Auto_Texture",
    "set_Manual_Texture", "xForProgressBar_Music",
    "xForProgressBar_FX", "Selected Level",
};

void Quiet(std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }

// Two processes adding 1 to the coins kAdds times each, at the same moment.
int LostUpdates(const std::string& path) {
    constexpr int kAdds = 1000;
    { eng::SettingsStore(path, Quiet).SetInt("Toatal Coins", 0); }
    int gate[2];
    if (pipe(gate) != 0) return -1;
    auto adder = [&] {
        eng::SettingsStore store(path, Quiet);
        for (int i = 0; i < kAdds; ++i) store.AddInt("Toatal Coins", 1);
    };
    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k) {
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) > 0) {
            }
            adder();
            _exit(0);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    }
    return std::abs(eng::SettingsStore(path, Quiet).GetInt("Toatal Coins") - 2 * kAdds);
}

// The longest frame's store work while another process holds the write lock for 5 s;
// nullopt when a change made meanwhile did not reach the file.
std::optional<double> LockedFrameMax(const std::string& path) {
    constexpr int kHoldMs = 5000;
    eng::SettingsStore store(path, Quiet);
    store.SetInt("Toatal Coins", 100000);
    int held[2];
    if (pipe(held) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(held[0]);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        if (write(held[1], "x", 1) != 1) _exit(1);
        usleep(kHoldMs * 1000);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    close(held[1]);
    char c;
    if (read(held[0], &c, 1) != 1) return std::nullopt;
    close(held[0]);

    // Frames at 60 a second for as long as the lock is held and a little more.
    double worst = 0;
    int32_t expectedCoins = 100000, frame = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(kHoldMs + 500);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        int64_t sum = 0;
        for (std::string_view key : kKeys) sum += store.GetInt(key);
        store.SetInt("xForProgressBar_Music", frame % 200);  // a slider being dragged
        if (frame % 30 == 0) expectedCoins = store.AddInt("Toatal Coins", 200);
        if (frame % 90 == 45 &&
            store.Buy("Toatal Coins", 100, "Car1 Speed", [](int32_t held) { return std::optional<int32_t>(held + 1); }))
            expectedCoins -= 100;
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (sum == -1) std::fprintf(stderr, " ");  // keeps the reads
        ++frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (!store.Flush(5000)) return std::nullopt;
    const int32_t lastSlider = (frame - 1) % 200;
    eng::SettingsStore later(path, Quiet);
    if (later.GetInt("Toatal Coins") != expectedCoins || later.GetInt("xForProgressBar_Music") != lastSlider) {
        std::fprintf(stderr, "bench_store: changes made during the lock were lost\n");
        return std::nullopt;
    }
    return worst;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // The temp directory's disk: a set's figure includes handing the bytes to the OS.
    const fs::path dir = fs::temp_directory_path() / ("torqueline-bench-store-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "progress.db").string();
    int logLines = 0;
    auto log = [&](std::string_view line) {
        ++logLines;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };

    double getNs = 0, setMs = 0;
    {
        eng::SettingsStore store(path, log);
        if (!store.durable()) logLines = std::max(logLines, 1);
        // Fill every key; "Selected Level" stays absent, as in a fresh game, so a miss is
        // part of the mix.
        for (std::string_view key : kKeys)
            if (key == "fxSoundVolume" || key == "backGroundVolume") store.SetFloat(key, 0.25f);
            else if (key != "Selected Level") store.SetInt(key, 1);

        // Gets: the game's pattern is a handful of reads of different keys per frame.
        constexpr int kGetRounds = 7;
        constexpr int kGetPasses = 100000;  // x 32 keys
        volatile int64_t sink = 0;
        std::vector<double> gets;
        for (int round = 0; round < kGetRounds; ++round) {
            int64_t sum = 0;
            const auto start = Clock::now();
            for (int pass = 0; pass < kGetPasses; ++pass)
                for (std::string_view key : kKeys) sum += store.GetInt(key);
            const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            sink = sink + sum;
            gets.push_back(elapsed / (double(kGetPasses) * std::size(kKeys)));
        }
        getNs = Median(gets);

        // Sets: each one a full BEGIN IMMEDIATE / upsert / COMMIT on disk.
        constexpr int kSetRounds = 7;
        constexpr int kSetsPerRound = 500;
        std::vector<double> sets;
        for (int round = 0; round < kSetRounds; ++round) {
            const auto start = Clock::now();
            for (int i = 0; i < kSetsPerRound; ++i)
                store.SetInt(kKeys[i % std::size(kKeys)], round * kSetsPerRound + i);
            const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            sets.push_back(elapsed / kSetsPerRound);
        }
        setMs = Median(sets);
    }
    const int lost = LostUpdates((dir / "shared.db").string());
    const std::optional<double> lockedMax = LockedFrameMax((dir / "locked.db").string());
    fs::remove_all(dir);
    if (lost < 0 || !lockedMax) {
        std::fprintf(stderr, "bench_store: a store process failed\n");
        return 1;
    }
    if (logLines != 0) {  // a figure from a store that fell back to memory means nothing
        std::fprintf(stderr, "bench_store: the store at %s was not durable\n", path.c_str());
        return 1;
    }

    std::printf("store_get_ns %.1f ns\n", getNs);
    std::printf("store_set_ms %.4f ms\n", setMs);
    std::printf("store_concurrent_lost_updates %d updates\n", lost);
    std::printf("store_locked_frame_ms_max %.2f ms\n", *lockedMax);
    return 0;
}
