// The track generator: turns TrackData into everything a race scene is made of, as plain
// data that does not need the engine — render meshes by material, collision meshes,
// the terrain's heights, tree placements, and the placements of the race furniture
// (checkpoints "1".."N", start trigger, midway gate, finish line, grid places, the two
// waypoint chains, tunnel shadow switches and the out-of-bounds volumes).
//
// The result is a pure function of the TrackData: the same data gives the same bytes
// (HashGeneratedTrack). The scene set-up (content/scenes) turns it into objects.
// Depends on track_data.h, centre_line.h, track_mesh.h and glm.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "content/track/centre_line.h"
#include "content/track/track_data.h"
#include "content/track/track_mesh.h"

namespace content {

// An oriented box. `forward` is horizontal and points in race direction; the box's local
// x runs across (to the right of) it, y up, z along it.
struct TrackBox {
    std::string name;
    glm::vec3 centre{0.0f};
    glm::vec3 forward{0, 0, 1};
    glm::vec3 halfExtents{1.0f};
    float s = 0;  // distance along the centre-line from the finish line

    float yawDeg() const;
    glm::vec3 right() const { return {forward.z, 0.0f, -forward.x}; }
    // Whether a world point lies inside the box.
    bool Contains(const glm::vec3& p) const;
};

struct GridSlot {
    int place = 1;             // 1 is the front of the grid; the last place is the player's
    glm::vec3 position{0.0f};  // on the road surface
    glm::vec3 forward{0, 0, 1};
    float yawDeg = 0;
    float s = 0;
    float lateral = 0;
};

struct WaypointNode {
    std::string name;          // "WayPoint_<k>", k from 1
    glm::vec3 position{0.0f};  // on the road surface
    glm::vec3 forward{0, 0, 1};
    float yawDeg = 0;
    float s = 0;
    float lateral = 0;
    bool isStart = false;
    TrackBox trigger;  // reaches across the whole road, so either chain's car enters it
};

struct WaypointChain {
    float lateral = 0;                // offset from the centre-line, positive right
    std::vector<WaypointNode> nodes;  // node k's `next` is node k+1; the last's is the first
};

struct TreeInstance {
    glm::vec3 position{0.0f};  // foot of the trunk
    float height = 10;
    float radius = 2.5f;  // of the crown at its widest
    float yawDeg = 0;
    float trunkRadius = 0.25f;
};

// The terrain's height on a regular grid, for placing things and answering "how high is
// the ground here" without the physics.
struct HeightGrid {
    glm::vec2 origin{0.0f};  // world x, z of sample (0, 0)
    float cell = 4;
    int nx = 0, nz = 0;
    std::vector<float> heights;  // row-major, x fastest
    // Per cell ((nx - 1) x (nz - 1)): 1 when its two triangles meet along the diagonal from
    // its (0, 0) corner to its (1, 1) corner, 0 for the other diagonal, as in the mesh.
    std::vector<uint8_t> split;
    // The height of the terrain mesh's surface at (x, z); clamps outside the grid.
    float At(float x, float z) const;
};

struct TrackEnvironment {
    glm::vec3 sunDirection{0, -1, 0};
    glm::vec3 sunColour{1.0f};
    glm::vec3 ambientSky{0.5f};
    glm::vec3 ambientGround{0.3f};
    glm::vec3 skyZenith{0.2f, 0.4f, 0.8f};
    glm::vec3 skyHorizon{0.7f, 0.8f, 0.9f};
    glm::vec3 fogColour{0.7f, 0.8f, 0.9f};
    float fogStart = 150, fogEnd = 1000;
    float shadowDistance = 150;
    // A dome round the track that carries the sky texture (clouds).
    MeshData skyDome;
};

// A named viewpoint (screenshots, camera placeholders).
struct TrackView {
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 target{0.0f};
};

struct GeneratedTrack {
    std::string name;
    CentreLine centre;

    // Render meshes, split into cells so that the renderer can cull them.
    std::vector<MeshData> meshes;
    // Collision: the road (asphalt and kerbs), the terrain, and solid things (barriers,
    // tunnel walls, the gantry's legs).
    std::vector<CollisionMesh> colliders;
    HeightGrid ground;
    std::vector<TreeInstance> trees;

    std::vector<TrackBox> checkpoints;  // index i is named i + 1, in race order
    TrackBox startTrigger;
    TrackBox midwayGate;
    TrackBox finishLine;
    std::vector<GridSlot> grid;              // front first; back() is the player's place
    std::array<WaypointChain, 2> waypoints;  // [0] for `WayPoint`, [1] for `WayPoint2`
    std::vector<TrackBox> shadowSwitches;    // "Entrance_1", "Exit_1", "Entrance_2", "Exit_2"
    std::vector<TrackBox> outOfBounds;       // the volumes of "TerrainAndTrees"
    std::vector<TrackBox> tunnels;           // the inside of each tunnel, for lighting and tests

    TrackEnvironment environment;
    std::vector<TrackView> views;  // "Grid", "Bend", ...

    size_t triangleCount() const;
};

GeneratedTrack GenerateTrack(const TrackData& data);

// FNV-1a over every array of the result: equal hashes mean byte-identical output.
uint64_t HashGeneratedTrack(const GeneratedTrack& track);

}  // namespace content
