// App benchmark: the game's own binary, started the way a player or a script starts it,
// each run a fresh process with a fresh store, so start-up costs and the peak resident
// set (the kernel's ru_maxrss of the child, libraries and driver included) are the real
// ones.
//
// Prints:
//   launch_to_menu_ms             windowed (on an X server: $DISPLAY, else an Xvfb the
//                                 benchmark starts), from fork/exec to the first frame of
//                                 the main menu done: the trace's first line of the frame
//                                 after it, read from a pipe (the trace is buffered, so
//                                 this can only be late, never early); median of 5
//   launch_to_menu_headless_ms    the same without a window (exec to the exit after the
//                                 menu's first frame; no GL context); median of 5
//   menu_peak_rss_mb              headless, 10 s in the main menu
//   menu_windowed_peak_rss_mb     windowed, 5 s in the main menu (drawn by Mesa's
//                                 llvmpipe when there is no GPU)
//   headless_race_peak_rss_mb     headless, CarScene driven by the autopilot for 200 s
//   headless_race_peak_rss_mb_<scene>  the same for desrt and Map3
//
// The windowed figures are left out (with a note on stderr) when no X server can be had.
// BENCH_APP_BINARY=path measures another build of the game instead (a before/after).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Child {
    pid_t pid = -1;
    Clock::time_point started{};
};

// Starts the game with these arguments (stdout and stderr to /dev/null); the
// environment keeps Mesa to LP_NUM_THREADS and audio on the null drivers.
Child Spawn(const std::vector<std::string>& args) {
    Child c;
    c.started = Clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        const char* other = std::getenv("BENCH_APP_BINARY");  // another build, for a before/after
        std::string bin = other && *other ? other : TORQUELINE_BINARY;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    return c;
}

struct Ended {
    bool ok = false;
    double peakMb = 0;
    double wallMs = 0;
};

Ended Wait(const Child& c, bool killed = false) {
    Ended e;
    int status = 0;
    rusage ru{};
    if (wait4(c.pid, &status, 0, &ru) != c.pid) return e;
    e.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
    e.peakMb = double(ru.ru_maxrss) / 1024.0;
    e.ok = killed ? WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                  : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return e;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

fs::path Scratch() {
    const fs::path dir = fs::temp_directory_path() / ("bench_app_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string FreshStore(const fs::path& dir) {
    const fs::path p = dir / "store.db";
    std::error_code ec;
    fs::remove(p, ec);
    return p.string();
}

// An X server for the windowed runs: $DISPLAY if set, else an Xvfb started here (and
// stopped by the destructor).
struct XServer {
    pid_t xvfb = -1;
    bool ok = false;
    XServer() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            ok = true;
            return;
        }
        for (int n = 91; n < 99 && !ok; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (fs::exists(lock)) continue;
            const std::string display = ":" + std::to_string(n);
            xvfb = fork();
            if (xvfb == 0) {
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) {
                    dup2(null, 1);
                    dup2(null, 2);
                }
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                       (char*)nullptr);
                _exit(127);
            }
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
                int status = 0;
                if (waitpid(xvfb, &status, WNOHANG) == xvfb) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (fs::exists(socket)) {
                setenv("DISPLAY", display.c_str(), 1);
                ok = true;
            } else {
                kill(xvfb, SIGKILL);
                waitpid(xvfb, nullptr, 0);
                xvfb = -1;
            }
        }
    }
    ~XServer() {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
    }
};

// The frame number of a trace line ({"frame":N,...}); -1 when it is not one.
long long FrameOf(const std::string& line) {
    constexpr const char* kKey = "{\"frame\":";
    if (line.compare(0, std::strlen(kKey), kKey) != 0) return -1;
    return std::atoll(line.c_str() + std::strlen(kKey));
}

// Windowed: exec to the first trace line of the frame after the main menu's first frame.
// Negative when the menu never came (within 20 s).
double WindowedLaunchMs(const fs::path& dir) {
    const fs::path fifo = dir / "trace.fifo";
    std::error_code ec;
    fs::remove(fifo, ec);
    if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
    const Child c = Spawn({"--store", FreshStore(dir), "--trace", fifo.string(), "--trace-gui"});
    FILE* in = std::fopen(fifo.c_str(), "r");  // blocks until the game opens its end
    double ms = -1;
    if (in) {
        long long menuFrame = -1;
        char buf[8192];
        const auto deadline = c.started + std::chrono::seconds(20);
        while (Clock::now() < deadline && std::fgets(buf, sizeof buf, in)) {
            const std::string line = buf;
            const long long frame = FrameOf(line);
            if (menuFrame < 0 && line.find("\"type\":\"scene\"") != std::string::npos &&
                line.find("\"name\":\"MainMenu\"") != std::string::npos)
                menuFrame = frame;
            if (menuFrame >= 0 && frame > menuFrame) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - c.started).count();
                break;
            }
        }
    }
    kill(c.pid, SIGKILL);
    if (in) std::fclose(in);
    Wait(c, true);
    fs::remove(fifo, ec);
    return ms;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path dir = Scratch();
    int status = 0;

    // Headless launch: frame 0 is the start-up scene, which loads the menu at its end;
    // frame 1 is the menu's first.
    {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            const Ended e = Wait(Spawn({"--headless", "--frames", "2", "--store", FreshStore(dir)}));
            if (!e.ok) status = 1;
            ms.push_back(e.wallMs);
        }
        std::printf("launch_to_menu_headless_ms %.0f ms\n", Median(ms));
    }
    {
        const Ended e = Wait(Spawn({"--headless", "--seconds", "10", "--store", FreshStore(dir)}));
        if (!e.ok) status = 1;
        std::printf("menu_peak_rss_mb %.1f MB\n", e.peakMb);
    }
    for (const char* scene : {"CarScene", "desrt", "Map3"}) {
        const Ended e = Wait(
            Spawn({"--headless", "--scene", scene, "--autopilot", "--seconds", "200", "--store", FreshStore(dir)}));
        if (!e.ok) status = 1;
        if (std::strcmp(scene, "CarScene") == 0) std::printf("headless_race_peak_rss_mb %.1f MB\n", e.peakMb);
        else std::printf("headless_race_peak_rss_mb_%s %.1f MB\n", scene, e.peakMb);
    }

    XServer x;
    if (!x.ok) {
        std::fprintf(stderr, "bench_app: no X server (no DISPLAY and no Xvfb); windowed figures left out\n");
    } else {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            const double m = WindowedLaunchMs(dir);
            if (m < 0) {
                std::fprintf(stderr, "bench_app: the windowed game never showed its main menu\n");
                status = 1;
                break;
            }
            ms.push_back(m);
        }
        if (!ms.empty()) std::printf("launch_to_menu_ms %.0f ms\n", Median(ms));
        const Child c = Spawn({"--store", FreshStore(dir)});
        std::this_thread::sleep_for(std::chrono::seconds(5));
        kill(c.pid, SIGKILL);
        const Ended e = Wait(c, true);
        std::printf("menu_windowed_peak_rss_mb %.1f MB\n", e.peakMb);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
