// The application shell: command-line options, the main loop in a window or headless,
// and the headless input script. The game's executable supplies its scenes.
#pragma once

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
    std::string scene;           // empty: the first registered scene
    long long frames = -1;       // headless: stop after this many frames
    double seconds = -1;         // headless: stop after this much run time
    double frameDt = 1.0 / 60.0; // headless frame time
    int width = 1280, height = 720;
    bool fullscreen = false;
    std::string storePath;       // empty: the default location
    std::string inputPath;
    std::string tracePath;
    bool traceGui = false;
    std::string screenshotPath;
    double screenshotAt = -1;    // run time; < 0: at the end of the run
    std::string audioOut;
    std::set<std::string> gameFlags;  // flags the game declared (e.g. "--autopilot")
};

// Parses the command line. `gameFlags` lists extra boolean flags the game accepts.
// Returns false and fills `error` on a bad argument.
bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& gameFlags,
                  AppOptions& out, std::string& error);

struct AppHooks {
    // Registers every scene in build order.
    std::function<void(Engine&)> registerScenes;
    // Called once the engine and its systems exist, before the first scene loads.
    std::function<void(Engine&, const AppOptions&)> configure;
    std::set<std::string> gameFlags;
    std::string usage;  // extra usage lines for the game's flags
};

// Runs the game; returns the process exit status (0 clean, 2 bad arguments or script).
int RunApp(int argc, char** argv, const AppHooks& hooks);

}  // namespace eng
