// torqueline: the game's executable. Everything else lives in the engine (runtime),
// game (behaviours) and content (assets and scene set-ups).
#include "content/audio/GameSounds.h"
#include "content/scenes/Scenes.h"
#include "engine/app.h"

int main(int argc, char** argv) {
    // The sound set is synthesised on a worker while the window, the GL context and the
    // first scene are made (and the menu song on another, StartLaunch); the main menu
    // then finds them ready.
    sounds::StartBuildingGameSounds();
    eng::AppHooks hooks;
    hooks.starting = content::StartLaunch;
    hooks.registerScenes = content::RegisterScenes;
    hooks.configure = content::ConfigureEngine;
    hooks.gameFlags = content::GameFlags();
    hooks.usage = content::GameUsage();
    const int status = eng::RunApp(argc, argv, hooks);
    // A run refused at its options (or without a display) ends before the sounds and the
    // art are made: let the workers finish before the exit takes down the tables they read.
    content::FinishLaunch();
    return status;
}
