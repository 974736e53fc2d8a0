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
// The app's options for the game: the race flags, and for a race scene opened by name the
// scene's own track as "SelectedTrack" for the run (the stored selection is not changed).
void ConfigureEngine(eng::Engine& engine, const eng::AppOptions& options);
// The track number ("SelectedTrack") of a race scene's name, or -1 for any other scene.
int TrackOfRaceScene(std::string_view scene);
std::set<std::string> GameFlags();
std::string GameUsage();

}  // namespace content
