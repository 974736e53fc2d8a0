// Every named scene of the game, registered in build order, and the game's own
// command-line flags.
#pragma once

#include <set>
#include <string>

#include "engine/app.h"
#include "engine/scene.h"

namespace content {

void RegisterScenes(eng::Engine& engine);
void ConfigureEngine(eng::Engine& engine, const eng::AppOptions& options);
std::set<std::string> GameFlags();
std::string GameUsage();

}  // namespace content
