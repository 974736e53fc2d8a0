// The race scenes' track: BuildTrackScene turns a generated track into scene objects —
// the terrain, road, barriers, trees, gantry and tunnels with their renderers and static
// colliders, the trigger volumes the race rules rely on, the grid places, the waypoint
// node objects, the cameras and the scene's sun, sky and fog.
//
// Objects the race code finds by name (all active, the triggers with box trigger colliders
// whose forward axis points in race direction):
//   "1" .. "124"            checkpoints, under "Checkpoints", in race order
//   "StartTrigger", "MidwayGate", "FinishLine"
//   "WayPoint_1" ..         node objects of the two chains, under "WayPoints" (for the
//                           `WayPoint` class) and "WayPoints2" (for `WayPoint2`)
//   "GridSlot_1" .. "GridSlot_5"  grid places under "Grid", front first; the last is the
//                           player's
//   "TerrainAndTrees"       out-of-bounds trigger volumes (many objects of that name,
//                           under "OutOfBounds")
//   "Entrance_1", "Exit_1", "Entrance_2", "Exit_2"  tunnel shadow-switch volumes
//   "Main Camera", "MiniMap Camera"  the chase camera and the minimap camera
// The behaviours on these objects and the cars are added by the game's own set-up.
//
// Generated assets are cached per track data, so reloading a race scene (REPLAY) costs
// only the object creation. Depends on the engine (scene, physics, render) and
// content/track.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/scene.h"

namespace eng {
class Camera;
}
#include "content/track/track_data.h"
#include "content/track/track_generator.h"

namespace content {

// Layers the track uses.
constexpr int kMiniMapLayer = 9;        // the minimap's simplified track, seen by its camera only
constexpr float kSkyDomeRadius = 2200;  // the most the sky dome is scaled to
// The sky dome's radius for a camera: as large as its far plane lets it be drawn whole.
float SkyDomeRadiusFor(const eng::Camera& camera);

struct TrackSceneDef {
    bool renderers = true;  // meshes and materials (off for physics-only tests)
    bool colliders = true;  // static colliders and trigger volumes
    bool cameras = true;
    bool environment = true;  // sun, sky and fog into the renderer, when there is one
};

// What BuildTrackScene made, for the set-up code that adds cars and behaviours.
struct TrackScene {
    std::shared_ptr<const GeneratedTrack> track;
    eng::ObjectRef root;                      // "Track"
    std::vector<eng::ObjectRef> checkpoints;  // index i is named i + 1
    eng::ObjectRef startTrigger, midwayGate, finishLine;
    std::array<std::vector<eng::ObjectRef>, 2> waypoints;  // [0] "WayPoints", [1] "WayPoints2"
    std::vector<eng::ObjectRef> gridSlots;                 // front first; back() is the player's
    std::vector<eng::ObjectRef> outOfBounds;               // the "TerrainAndTrees" volumes
    std::vector<eng::ObjectRef> shadowSwitches;
    eng::ObjectRef mainCamera, miniMapCamera;
    eng::ObjectRef skyDome;
};

// Generates (or takes from the cache) the track of `data` and builds its objects in the
// engine's current scene.
TrackScene BuildTrackScene(eng::Engine& engine, const TrackData& data, const TrackSceneDef& def = {});

// Drops every cached track and its assets (tests that measure generation).
void ClearTrackCache();

}  // namespace content
