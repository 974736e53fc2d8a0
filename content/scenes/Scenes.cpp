// Scene registry: the build order of the game's scenes. The first one is the start-up
// scene, which hands over to the main menu.
#include "scenes/Scenes.h"

#include "scenes/RaceScene.h"
#include "shell/StartController.h"

namespace content {

namespace {

void BuildStartup(eng::Engine& engine) {
    eng::Object& root = engine.CreateObject("StartUp");
    root.Add<StartController>();
}

}  // namespace

void RegisterScenes(eng::Engine& engine) {
    engine.RegisterScene("StartUp", BuildStartup);
    engine.RegisterScene("CarScene", BuildCarScene);
}

void ConfigureEngine(eng::Engine& /*engine*/, const eng::AppOptions& options) {
    SetRaceSceneOptions(RaceSceneOptions{.autopilot = options.gameFlags.count("--autopilot") > 0,
                                         .traceCars = options.gameFlags.count("--trace-cars") > 0});
}

std::set<std::string> GameFlags() { return {"--autopilot", "--trace-cars"}; }

std::string GameUsage() {
    return "  --autopilot             the driving aid steers the player's car around the track\n"
           "  --trace-cars            add a car line per physics step to the trace\n";
}

}  // namespace content
