// The race scenes: the generated track, the six player car models (the one chosen by
// "CarNumber" is switched on by Controller), the four opponents on the grid, the HUD, the
// cameras and the sound, wired the way a scene editor would wire them.
#pragma once

#include "content/track/track_data.h"
#include "engine/scene.h"

namespace content {

struct RaceSceneOptions {
    bool autopilot = false;  // --autopilot: the driving aid steers the player's car
    bool traceCars = false;  // --trace-cars: a car line per physics step
};

// Options for every race scene built from now on (the app sets them from its flags).
void SetRaceSceneOptions(const RaceSceneOptions& options);
const RaceSceneOptions& raceSceneOptions();

// A race scene on the track of `data`; `trackNumber` ("SelectedTrack": 0 Mountain Valley,
// 1 Desert, 2 City) picks the opponents' pace, another value the default one.
void BuildRaceScene(eng::Engine& engine, const TrackData& data, int trackNumber = -1);

// Scene "CarScene": a race on Mountain Valley.
void BuildCarScene(eng::Engine& engine);
// Scene "desrt": a race on the Desert track.
void BuildDesertScene(eng::Engine& engine);
// Scene "Map3": a race on the City track.
void BuildCityScene(eng::Engine& engine);

}  // namespace content
