// Settings store figures: the cost of a get (served from memory) and of a durable set
// (one SQLite transaction into a real file). Each figure is the median of several rounds,
// so one slow round (a WAL checkpoint, a busy disk) does not move it.
//
//   store_get_ns   one GetInt of a key the game uses (one key in 32 absent), in nanoseconds
//   store_set_ms   one durable SetInt into a temporary file, in milliseconds

#include "engine/store.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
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
            if (key == "fxSoundVolume" || key == "backGroundVolume")
                store.SetFloat(key, 0.25f);
            else if (key != "Selected Level")
                store.SetInt(key, 1);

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
    fs::remove_all(dir);
    if (logLines != 0) {  // a figure from a store that fell back to memory means nothing
        std::fprintf(stderr, "bench_store: the store at %s was not durable\n", path.c_str());
        return 1;
    }

    std::printf("store_get_ns %.1f ns\n", getNs);
    std::printf("store_set_ms %.4f ms\n", setMs);
    return 0;
}
