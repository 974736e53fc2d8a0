// Scene registry: the build order of the game's scenes. The first one is the start-up
// scene, which hands over to the main menu.
#include "content/scenes/Scenes.h"

#include <memory>
#include <string>

#include "content/audio/GameSounds.h"
#include "content/menus/menu_art.h"
#include "content/scenes/MenuScenes.h"
#include "content/scenes/RaceScene.h"
#include "engine/gui.h"
#include "engine/store.h"
#include "game/menus/MenuScript.h"
#include "game/shell/CameraStartUp.h"
#include "game/shell/StartController.h"

namespace content {

namespace {

// The splash: the game's colours over the whole screen for the frame before the menu.
eng::SkinRef MakeSplashSkin() {
    auto skin = std::make_shared<eng::GuiSkin>(eng::GuiSkin::Default("splash"));
    skin->box.normal.background = {0.07f, 0.09f, 0.13f, 1.0f};
    skin->box.normal.texture = nullptr;
    skin->box.border = {};
    return skin;
}

// The scene the game opens with: the main menu once it is part of the build; until then
// the start-up goes straight to the first race so that the game is playable.
std::string FirstScene(const eng::Engine& engine) {
    return engine.SceneIndexOf("MainMenu") >= 0 ? "MainMenu" : "CarScene";
}

void BuildStartup(eng::Engine& engine) {
    eng::Object& camera = engine.CreateObject("Main Camera");
    auto& startUp = camera.Add<CameraStartUp>();
    startUp.splashSkin = MakeSplashSkin();
    startUp.nextScene = FirstScene(engine);
    eng::Object& controller = engine.CreateObject("StartController");
    // Both ask for the same scene; the first request of the frame is the one that loads.
    controller.Add<StartController>().nextScene = FirstScene(engine);
}

}  // namespace

void RegisterScenes(eng::Engine& engine) {
    engine.RegisterScene("StartUp", BuildStartup);
    engine.RegisterScene("CarScene", BuildCarScene);
    engine.RegisterScene("desrt", BuildDesertScene);
    engine.RegisterScene("Map3", BuildCityScene);
    RegisterMenuScenes(engine);
}

int TrackOfRaceScene(std::string_view scene) {
    for (int track = 0; track < 3; ++track)
        if (scene == MenuScript::RaceSceneFor(track)) return track;
    return -1;
}

void StartLaunch(const eng::AppOptions& options) {
    // Headless runs hear no song unless they record one, and draw nothing.
    const bool toMainMenu = options.scene.empty() || options.scene == "StartUp" || options.scene == "MainMenu";
    if (options.headless || !toMainMenu) return;
    sounds::StartMenuSong();
    PaintMainMenuEarly();
}

void FinishLaunch() {
    sounds::FinishBuildingGameSounds();
    paint::FinishPainting();
}

void ConfigureEngine(eng::Engine& engine, const eng::AppOptions& options) {
    if (auto* gui = engine.system<eng::Gui>()) gui->noteStyle = MenuNoteStyle();
    SetRaceSceneOptions(RaceSceneOptions{.autopilot = options.gameFlags.count("--autopilot") > 0,
                                         .traceCars = options.gameFlags.count("--trace-cars") > 0});
    // A race opened by name (--scene desrt) races on that scene's track: every race rule
    // (the car's torque and finishing-time base, the opponents' track rules, the unlock, the
    // pause menu's restart) reads "SelectedTrack". From the menus the scene is always the one
    // of the stored selection, so only this path can disagree. The track holds for this run
    // only: the player's stored selection is left as the menus set it.
    const int track = TrackOfRaceScene(options.scene);
    if (track >= 0 && engine.hasStore() && engine.store().GetInt("SelectedTrack") != track) {
        engine.store().SetIntForRun("SelectedTrack", track);
        engine.Log("race scene " + options.scene + " opened by name: SelectedTrack " + std::to_string(track) +
                   " for this run");
    }
}

std::set<std::string> GameFlags() { return {"--autopilot", "--trace-cars"}; }

std::string GameUsage() {
    return "  --autopilot             the driving aid steers the player's car around the track\n"
           "  --trace-cars            add a car line per physics step to the trace\n";
}

}  // namespace content
