// Every named scene of the game, registered in build order, and the game's own
// command-line flags.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/scene.h"

namespace content {

void RegisterScenes(eng::Engine& engine);
// The launch, before the window is made: a window that opens on the main menu shows its
// art and plays its song at once, so their painting and synthesis start now, on workers
// beside the window and GL context.
void StartLaunch(const eng::AppOptions& options);
// The end of the run: waits for the workers still making sounds or painting art (what
// StartLaunch started for a window that never opened, pictures painted ahead for a
// screen the run left at once), before the exit takes down what they read.
void FinishLaunch();
// The app's options for the game: the race flags, and for a race scene opened by name the
// scene's own track as "SelectedTrack" for the run (the stored selection is not changed).
void ConfigureEngine(eng::Engine& engine, const eng::AppOptions& options);
// The track number ("SelectedTrack") of a race scene's name, or -1 for any other scene.
int TrackOfRaceScene(std::string_view scene);
std::set<std::string> GameFlags();
std::string GameUsage();

}  // namespace content
