// The headless driver as the outside world sees it: the real executable, its exit
// status, its trace, and runs that must repeat byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/store.h"
#include "support/test_files.h"
#include "support/trace_reader.h"

namespace fs = std::filesystem;

namespace {

// A status of -1 means the pipe could not be opened or the shell did not exit normally, so it
// matches neither the 0 nor the 2 the tests expect.
struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

RunResult RunGame(const std::string& args, const std::string& prefix = "") {
    const std::string cmd = prefix + std::string(TORQUELINE_BINARY) + " " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

using test_files::Slurp;

class HeadlessTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // One directory per test name keeps tests that run side by side apart; clearing it first
        // removes stores and traces left by an earlier run.
        dir = fs::path(TORQUELINE_TEST_TMP) /
              (std::string("headless_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // game starts.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
};

TEST_F(HeadlessTest, BadArgumentsAndScriptsExitWithStatusTwo) {
    Write("bad.txt", "# fine\nat 1 tap 10 10\nframe x key down Up\n");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--headless --frames", "--frames needs a value"},
        {"--headless --frames ten", "--frames: bad number 'ten'"},
        {"--headless --size 12by7", "--size: expected WxH"},
        {"--headless --bogus", "unknown option '--bogus'"},
        {"--headless --scene Nowhere --frames 1", "no scene named 'Nowhere'"},
        {"--headless --frames 1 --input " + P("bad.txt"), "line 3: bad frame number 'x'"},
        {"--headless --frames 1 --input " + P("missing.txt"), "cannot read input script"},
        {"--headless --frames 1e19", "--frames: bad number '1e19'"},
        {"--headless --frames 1 --size 4294968576x720", "--size: expected WxH"},
        {"--headless --frame-dt 1e-12 --seconds 1", "--frame-dt: '1e-12' is out of range"},
        {"--headless --frames 1 --input " + dir.string(), "is not a regular file"},
        {"--headless --frames 1 --trace " + P("missing/t.jsonl"), "cannot write the trace: " + P("missing/t.jsonl")},
        {"--headless --frames 1 --audio-out " + P("missing/a.wav"), "cannot write the sound: " + P("missing/a.wav")},
    };
    for (const auto& c : cases) {
        RunResult r = RunGame("--store " + P("s.db") + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

// Bad arguments above come after a store of our own; an empty store name must not fall
// back to the player's own store.
TEST_F(HeadlessTest, AnEmptyStoreNameIsRefused) {
    RunResult r = RunGame("--headless --frames 1 --store ''");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("--store needs a file name"), std::string::npos) << r.output;
}

// A store named like an SQLite URI is a file of that name, not a database in memory.
TEST_F(HeadlessTest, AStorePathIsAFileEvenWhenItLooksLikeAURI) {
    const std::string cmd = "cd '" + dir.string() + "' && " + TORQUELINE_BINARY +
                            " --headless --frames 1 --store 'file:run.db?mode=memory' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "file:run.db?mode=memory"));
    EXPECT_FALSE(fs::exists(dir / "file:"));
}

// Every output that cannot be written in full makes the run fail and say which one; an
// output path holding a link gets a new file, not the link's target.
TEST_F(HeadlessTest, OutputsThatCannotBeWrittenFailTheRun) {
    for (const char* option : {"--trace", "--screenshot", "--audio-out"}) {
        SCOPED_TRACE(option);
        RunResult r = RunGame(std::string("--headless --frames 2 --store ") + P("s.db") + " " + option + " /dev/full");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("could not write /dev/full: write failed: No space left on device"), std::string::npos)
            << r.output;
    }
    Write("victim.txt", "precious");
    for (const char* name : {"t.jsonl", "shot.png", "sound.wav"}) fs::create_symlink(dir / "victim.txt", dir / name);
    RunResult r = RunGame("--headless --frames 2 --store " + P("s.db") + " --trace " + P("t.jsonl") + " --screenshot " +
                          P("shot.png") + " --audio-out " + P("sound.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Slurp(P("victim.txt")), "precious");
    for (const char* name : {"t.jsonl", "shot.png", "sound.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
        EXPECT_GT(fs::file_size(dir / name), 40u);
    }
    EXPECT_EQ(Slurp(P("sound.wav")).substr(0, 4), "RIFF");
    EXPECT_EQ(Slurp(P("shot.png")).substr(1, 3), "PNG");
}

// A screenshot promised for a moment the run never reaches is a missing output too.
TEST_F(HeadlessTest, AScreenshotTheRunNeverReachedFailsTheRun) {
    Write("quit.txt", "frame 3 quit\n");
    RunResult r = RunGame("--headless --store " + P("s.db") + " --input " + P("quit.txt") +
                          " --screenshot-at 1 --screenshot " + P("late.png"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("could not write " + P("late.png") + ": not taken, the run ended before frame 59"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(P("late.png")));
}

// Ctrl-C ends a run like a quit: the trace is finished and in place, not left behind
// as a temporary file, and the status tells the signal.
TEST_F(HeadlessTest, AnInterruptedRunStillFinishesItsOutputs) {
    RunResult r = RunGame("--headless --seconds 10000000 --store " + P("s.db") + " --trace " + P("t.jsonl"),
                          "timeout --preserve-status -s INT 1 ");
    EXPECT_EQ(r.status, 130) << r.output;
    std::ifstream in(P("t.jsonl"));
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_NE(last.find(R"("type":"end")"), std::string::npos) << last;
    EXPECT_NE(last.find(R"("reason":"interrupted")"), std::string::npos) << last;
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
}

// Without a display and without --headless the game stops at once instead of running
// unseen on SDL's offscreen driver; it touches no store on the way.
TEST_F(HeadlessTest, NoDisplayWithoutHeadlessExitsAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunGame("--store " + P("s.db"), "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no display found"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("use --headless"), std::string::npos) << r.output;
    EXPECT_LT(seconds, 20.0);
    EXPECT_FALSE(fs::exists(P("s.db")));
}

// The script's own text comes back escaped in its error, never as raw terminal bytes.
TEST_F(HeadlessTest, AScriptErrorShowsItsTextEscaped) {
    Write("esc.txt", "at 0.1 \x1b]0;pwned\x07\x1b[2J\xff\n");
    RunResult r = RunGame("--headless --frames 1 --store " + P("s.db") + " --input " + P("esc.txt"));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("unknown event '\\x1B]0;pwned\\x07\\x1B[2J\\xFF'"), std::string::npos) << r.output;
    for (unsigned char c : r.output) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST_F(HeadlessTest, TraceStartsWithTheFirstSceneAndEndsWithTheRun) {
    RunResult r = RunGame("--headless --frames 3 --store " + P("s.db") + " --trace " + P("t.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = trace_test::Lines(P("t.jsonl"));
    ASSERT_FALSE(lines.empty());
    const std::string& first = lines.front();
    const std::string& last = lines.back();
    EXPECT_NE(first.find(R"("type":"scene","name":"StartUp","index":0)"), std::string::npos) << first;
    EXPECT_NE(last.find(R"("type":"end","frames":3,"reason":"frames")"), std::string::npos) << last;
}

TEST_F(HeadlessTest, ScriptQuitEndsTheRun) {
    Write("quit.txt", "frame 5 quit\n");
    RunResult r = RunGame("--headless --seconds 100 --store " + P("s.db") + " --input " + P("quit.txt") + " --trace " +
                          P("t.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::string t = Slurp(P("t.jsonl"));
    EXPECT_NE(t.find(R"("type":"end","frames":5,"reason":"quit")"), std::string::npos) << t;
}

// Ctrl+Q quits from any screen, and the run ends as a closed window does: the store is
// closed cleanly, so a value set just before is in the database file itself (its -wal
// merged and gone), not only in a log a crash would leave behind.
TEST_F(HeadlessTest, CtrlQQuitsAndTheStoreFileHoldsTheLastChange) {
    const struct {
        const char* keys;  // the chord's lines at frame 12
        bool quits;
    } cases[] = {
        {"frame 12 key down LeftControl\nframe 12 key down Q\n", true},
        {"frame 11 key down RightControl\nframe 12 key down Q\n", true},
        {"frame 12 key down Q\n", false},
        {"frame 12 key down Q\nframe 13 key down LeftControl\n", false},  // Q must come last
    };
    for (const auto& c : cases) {
        fs::remove(P("s.db"));
        // "Manual" on the settings screen stores the throttle mode at frame 6.
        Write("in.txt", std::string("frame 5 tap 499 289\n") + c.keys);
        RunResult r = RunGame("--headless --scene Settings --size 1024x768 --frames 40 --store " + P("s.db") +
                              " --input " + P("in.txt") + " --trace " + P("t.jsonl"));
        ASSERT_EQ(r.status, 0) << c.keys << r.output;
        const std::string t = Slurp(P("t.jsonl"));
        const std::string end =
            c.quits ? R"("type":"end","frames":12,"reason":"quit")" : R"("type":"end","frames":40,"reason":"frames")";
        EXPECT_NE(t.find(end), std::string::npos) << c.keys << t.substr(t.size() > 300 ? t.size() - 300 : 0);
        EXPECT_FALSE(fs::exists(P("s.db") + "-wal")) << c.keys;
        EXPECT_EQ(eng::SettingsStore(P("s.db")).GetInt("set_Manual_Texture"), 1) << c.keys;
    }
}

// A window on SDL's offscreen driver; SDL turns SIGTERM into the same quit event as the
// window's close button, so the run takes the close path and keeps the store.
class WindowedRunTest : public HeadlessTest {};

TEST_F(WindowedRunTest, ClosingTheWindowEndsTheRunWithTheStoreClosed) {
    const std::string store = P("s.db");
    eng::SettingsStore(store).SetInt("Toatal Coins", 10);  // laid out, closed, no -wal left
    ASSERT_FALSE(fs::exists(store + "-wal"));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        execl(TORQUELINE_BINARY, TORQUELINE_BINARY, "--scene", "MainMenu", "--size", "320x240", "--store",
              store.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The main menu stores the lap count (none yet) as it starts: its log grows.
    auto written = [&] {
        std::error_code ec;
        return fs::exists(store + "-wal") && fs::file_size(store + "-wal", ec) > 0 && !ec;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!written() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool started = written();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames of the menu
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(started) << "the game never wrote its store";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, not by the quit event";
    if (WEXITSTATUS(status) == 1) GTEST_SKIP() << "no window on this machine (SDL offscreen with OpenGL 3.3)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(store + "-wal"));
    EXPECT_EQ(eng::SettingsStore(store).GetInt("NumberofLap"), 3);
}

TEST_F(HeadlessTest, SameInputGivesTheSameTraceByteForByte) {
    Write("in.txt", "at 0.2 tap 640 360\nat 0.5 key down Right\nat 0.9 key up Right\n");
    for (const char* run : {"a", "b"}) {
        fs::remove(P("s.db"));
        RunResult r = RunGame(std::string("--headless --seconds 2 --trace-gui --store ") + P("s.db") + " --input " +
                              P("in.txt") + " --trace " + P(std::string(run) + ".jsonl"));
        ASSERT_EQ(r.status, 0) << r.output;
    }
    std::string a = Slurp(P("a.jsonl")), b = Slurp(P("b.jsonl"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

// Every car settles onto its grid slot at the start of a race; that is no crash. Four
// seconds of each race scene (the intro ended by a tap, so the countdown runs too) with
// the autopilot holding the car: no crash sound in the trace.
TEST_F(HeadlessTest, NoRaceStartsWithACrashSound) {
    Write("tap.txt", "at 0.3 tap 640 360\n");
    for (const char* scene : {"CarScene", "desrt", "Map3"}) {
        SCOPED_TRACE(scene);
        fs::remove(P("s.db"));
        const std::string trace = P(std::string(scene) + ".jsonl");
        RunResult r = RunGame(std::string("--headless --scene ") + scene + " --seconds 4 --autopilot --store " +
                              P("s.db") + " --input " + P("tap.txt") + " --trace " + trace);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string t = Slurp(trace);
        ASSERT_NE(t.find(R"("source":"DAudio")"), std::string::npos) << "the car's sound runs";
        EXPECT_EQ(t.find(R"("clip":"crashLow")"), std::string::npos);
        EXPECT_EQ(t.find(R"("clip":"crashHigh")"), std::string::npos);
    }
}

// The developer's way into a race, --scene, races on that scene's track for the run and
// says so, while the store file keeps the track the player chose in the menus.
TEST_F(HeadlessTest, ARaceOpenedByNameKeepsThePlayersStoredTrack) {
    {
        eng::SettingsStore store(P("s.db"));
        store.SetInt("SelectedTrack", 0);
    }
    RunResult r = RunGame("--headless --scene desrt --frames 3 --store " + P("s.db") + " --trace " + P("t.jsonl"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string t = Slurp(P("t.jsonl"));
    EXPECT_NE(t.find("race scene desrt opened by name: SelectedTrack 1 for this run"), std::string::npos) << t;
    EXPECT_EQ(t.find(R"("type":"store","key":"SelectedTrack")"), std::string::npos);
    EXPECT_EQ(eng::SettingsStore(P("s.db")).GetInt("SelectedTrack"), 0);
}

}  // namespace
