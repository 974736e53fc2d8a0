// What a race track is, as data: a closed centre-line of control points (each with road
// width, banking, height and the lie of the land beside it), the stretches that run
// through tunnels, the scenery to dress it with, where the race furniture goes
// (checkpoints, gates, grid, waypoint chains) and the seed for everything random.
//
// One generator (track_generator.h) turns any TrackData into meshes and placements; the
// three tracks of the game differ only in their data (MountainValleyTrack() and friends).
// Depends on glm only.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace content {

// One control point of the closed centre-line. The centre-line passes through every
// point; point 0 lies on the finish line and the race runs towards increasing indices.
struct TrackControlPoint {
    glm::vec3 position{0.0f};  // x, road height (y), z in metres
    float width = 12.0f;       // asphalt width, edge to edge
    float bankDeg = 0.0f;      // roll of the road: positive lowers the right-hand edge
    // Lie of the land beside the road, as rise per metre away from it (negative: the ground
    // falls away, which is where barriers go). Left and right as seen in race direction.
    float groundLeft = 0.0f;
    float groundRight = 0.0f;
};

// A stretch of the centre-line between two control points (indices, fromPoint first in
// race direction).
struct TrackSpan {
    int fromPoint = 0;
    int toPoint = 0;
};

struct TunnelDef {
    TrackSpan span;
    float clearance = 6.5f;  // road surface to ceiling, metres
    float cover = 14.0f;     // rock over the tunnel roof at its middle, metres
};

// Pins waypoint node `node` (1-based, as in "WayPoint_<node>") `offset` metres along the
// lap from control point `controlPoint`. Nodes between two anchors are spread by
// curvature, denser in bends.
struct WaypointAnchor {
    int node = 1;
    int controlPoint = 0;
    float offset = 0.0f;
};

enum class TerrainStyle { Alpine, Desert, City };
enum class TreeStyle { None, Pine, Palm, Cactus };

struct SceneryChoice {
    TerrainStyle terrain = TerrainStyle::Alpine;
    TreeStyle trees = TreeStyle::Pine;
    float treeDensity = 0.55f;       // 0..1, share of suitable ground that gets a tree
    float treeLine = 95.0f;          // no trees higher than this above the lowest road point
    float hillAmplitude = 9.0f;      // rolling ground near the road, metres
    float mountainHeight = 330.0f;   // the ranges round the valley, metres
    float snowLine = 135.0f;         // snow above this height over the lowest road point
    float rockSlopeDeg = 34.0f;      // bare rock on slopes steeper than this
    float terrainMargin = 520.0f;    // how far the land reaches beyond the track, metres
    float mesaHeight = 0.0f;         // flat-topped rock tables away from the road (desert), metres
    bool kerbs = true;               // red and white kerbs on bends
    bool buildings = false;          // blocks of buildings beside the road (City)
    bool grandstand = true;          // a covered stand beside the start straight
    bool barriersAlongRoad = false;  // crash barriers on both sides all round (streets)
    int buildingRows = 1;            // rows of blocks behind one another on each side
    bool streetLamps = false;        // lamp posts behind the barriers (streets)

    // Sun, sky and fog.
    glm::vec3 sunDirection{-0.45f, -0.62f, 0.64f};  // where sunlight travels
    glm::vec3 sunColour{1.0f, 0.95f, 0.85f};
    glm::vec3 skyZenith{0.17f, 0.38f, 0.76f};
    glm::vec3 skyHorizon{0.70f, 0.80f, 0.92f};
    glm::vec3 fogColour{0.70f, 0.79f, 0.90f};
    float fogStart = 160.0f;
    float fogEnd = 1100.0f;
    float shadowDistance = 150.0f;  // the scene's starting shadow distance
};

// Where the race furniture goes. Distances are along the centre-line from the finish line
// in race direction, metres.
struct RaceLayout {
    int checkpointCount = 124;
    float firstCheckpoint = 8.0f;     // checkpoint "1"
    float checkpointSpacing = 16.2f;  // between consecutive checkpoints
    // The midway gate stands halfway between this checkpoint and the next one.
    int midwayAfterCheckpoint = 105;
    float startTrigger = 4.0f;  // just after the finish line
    // The starting grid: staggered places before the finish line; the last is the player's.
    int gridPlaces = 5;
    float gridFirst = 7.0f;    // first place behind the line
    float gridSpacing = 6.0f;  // each further place this much further back
    float gridStagger = 2.6f;  // alternately left and right of the centre
    // Two waypoint chains, one each side of the centre-line.
    int waypointCount = 64;
    float waypointLane = 2.3f;
    std::vector<WaypointAnchor> waypointAnchors;  // must include node 1
    // Bends where a car must brake, for tests and tooling: control points at their middle.
    std::vector<int> hairpinPoints;
};

struct TrackData {
    std::string name;
    uint64_t seed = 1;
    std::vector<TrackControlPoint> points;
    // When positive, the plan view is scaled so that one lap measures exactly this.
    float lapLength = 0.0f;
    std::vector<TunnelDef> tunnels;
    SceneryChoice scenery;
    RaceLayout race;
};

// Track 0: a lap of 2.05 km through a green alpine valley, with a climb, a tunnel through a
// ridge, a gallery, fast sweepers and two hairpins.
TrackData MountainValleyTrack();

// Track 1: a fast lap of 3.7 km across the desert, long straights between sand dunes and
// rock mesas, with a sharp bend after the finish straight.
TrackData DesertTrack();

// Track 2: a lap of 5.1 km through city streets between blocks of buildings, with crash
// barriers along the road and an underpass.
TrackData CityTrack();

}  // namespace content
