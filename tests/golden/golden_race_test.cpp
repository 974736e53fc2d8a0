// Golden races: each race scene driven headless by the autopilot for 90 s, the simulation's
// lines of the trace (the player's car and the opponents each physics step, trigger
// entries and exits, named messages) hashed and held to the constant kept here.
//
// A change that moves the simulation, on purpose, updates the constants in the same commit
// and says in its message why the races moved (the failure prints the new hashes). A
// change that was meant to keep the simulation and moves a hash has changed the game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Golden {
    const char* scene;
    uint64_t hash;       // FNV-1a 64 of the simulation lines, each with its newline
    size_t minCarLines;  // a sanity floor: the race really ran
};

// Updated by commits that move the simulation on purpose; see the file's header.
constexpr Golden kGolden[] = {
    {"CarScene", 0x8ce6a54d737a6b5eull, 4000},
    {"desrt", 0xb8fbb87d24a3afacull, 4000},
    {"Map3", 0x341241bef59f1cecull, 4000},
};

// Named by its scene in test listings (instead of the bytes of the struct).
void PrintTo(const Golden& g, std::ostream* os) { *os << g.scene; }

constexpr const char* kSimulationTypes[] = {"\"type\":\"car\"", "\"type\":\"opponent\"", "\"type\":\"trigger\"",
                                            "\"type\":\"message\""};

uint64_t Fnv1a(uint64_t h, const std::string& s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

struct Hashed {
    uint64_t hash = 0xcbf29ce484222325ull;
    size_t carLines = 0, lines = 0;
};

Hashed HashSimulationLines(const fs::path& trace) {
    Hashed out;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        bool sim = false;
        for (const char* t : kSimulationTypes)
            if (line.find(t) != std::string::npos) sim = true;
        if (!sim) continue;
        ++out.lines;
        if (line.find(kSimulationTypes[0]) != std::string::npos) ++out.carLines;
        out.hash = Fnv1a(out.hash, line + "\n");
    }
    return out;
}

int RunGame(const std::string& args, std::string& output) {
    const std::string cmd = std::string(TORQUELINE_BINARY) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class GoldenRace : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenRace, NinetySecondsOfAutopilotRaceHashAsKept) {
    const Golden& g = GetParam();
    const fs::path dir = fs::path(TORQUELINE_TEST_TMP) / (std::string("golden_") + g.scene);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path trace = dir / "trace.jsonl";
    std::string output;
    const int status =
        RunGame(std::string("--headless --scene ") + g.scene + " --autopilot --seconds 90 --trace-cars --trace " +
                    trace.string() + " --store " + (dir / "fresh.db").string(),
                output);
    ASSERT_EQ(status, 0) << output;
    const Hashed h = HashSimulationLines(trace);
    ASSERT_GE(h.carLines, g.minCarLines) << "the race did not run";
    char got[32];
    std::snprintf(got, sizeof got, "0x%016llxull", static_cast<unsigned long long>(h.hash));
    EXPECT_EQ(h.hash, g.hash) << g.scene << ": the simulation moved; its hash is now " << got << " (" << h.lines
                              << " lines). If that was meant, put it in kGolden and say why in the commit.";
}

INSTANTIATE_TEST_SUITE_P(RaceScenes, GoldenRace, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.scene); });

}  // namespace
