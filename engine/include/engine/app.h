// The application shell: command-line options, the main loop in a window or headless,
// and the headless input script. The game's executable supplies its scenes.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/input.h"

namespace eng {

class Engine;
class Input;
class PlatformCalls;

// The desktop's platform calls (engine/scene.h): the log on stderr, processes started with
// posix_spawnp. RunApp installs them in its engine.
PlatformCalls& DesktopPlatform();

struct AppOptions {
    bool headless = false;
    std::string scene;            // empty: the first registered scene
    long long frames = -1;        // headless: stop after this many frames
    double seconds = -1;          // headless: stop after this much run time
    double frameDt = 1.0 / 60.0;  // headless frame time
    int width = 1280, height = 720;
    bool fullscreen = false;
    std::string storePath;  // empty: the default location
    std::string inputPath;
    std::string tracePath;
    bool traceGui = false;
    std::string screenshotPath;
    double screenshotAt = -1;  // run time; < 0: at the end of the run
    std::string audioOut;
    std::set<std::string> gameFlags;  // flags the game declared (e.g. "--autopilot")
};

// The limits ParseOptions holds the options to.
inline constexpr long long kMaxFrames = 1'000'000'000;        // --frames
inline constexpr double kMaxSeconds = 1e7;                    // --seconds, --screenshot-at
inline constexpr double kMinFrameDt = 1e-4, kMaxFrameDt = 1;  // --frame-dt
inline constexpr long long kMaxSize = 16384;                  // each side of --size

// Parses the command line. `gameFlags` lists extra boolean flags the game accepts.
// Returns false and fills `error` on a bad argument, naming the option: a count or number
// out of its range, a size outside 1..kMaxSize, an empty file name, an --input that is
// not a regular file. A --store path is always a file (one starting "file:" gets "./").
bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& gameFlags, AppOptions& out,
                  std::string& error);

struct Image;

// The name of a screenshot taken at `when`: torqueline-YYYYmmdd-HHMMSS-mmm.png in local
// time, with "-2", "-3" ... before ".png" for the second, third ... attempt.
std::string ScreenshotFileName(std::chrono::system_clock::time_point when, int attempt = 1);

// Saves `image` as a new PNG in `dir` (which must exist) named after `when`. A name that
// is taken, by a file or a link, is never written over or through: the next attempt's
// name is tried. Answers the new file's path, or empty (and *error) when it could not be
// written.
std::string SaveNewScreenshot(const Image& image, const std::string& dir, std::chrono::system_clock::time_point when,
                              std::string* error = nullptr);

struct AppHooks {
    // Registers every scene in build order.
    std::function<void(Engine&)> registerScenes;
    // Called once the options are read, before anything else is made: the window and its
    // GL context take a good part of the launch, and work the first screen needs (off the
    // main thread) can run beside them.
    std::function<void(const AppOptions&)> starting;
    // Called once the engine and its systems exist, before the first scene loads.
    std::function<void(Engine&, const AppOptions&)> configure;
    std::set<std::string> gameFlags;
    std::string usage;  // extra usage lines for the game's flags
};

// Runs the game; returns the process exit status (0 clean, 2 bad arguments or script).
int RunApp(int argc, char** argv, const AppHooks& hooks);

}  // namespace eng
