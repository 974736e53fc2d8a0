// Private parts of the track generator shared by its builder files: a spatial index of
// the centre-line, the per-sample road features (kerbs, barriers, tunnels) and the
// terrain height function. Not for use outside content/track.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "content/track/centre_line.h"
#include "content/track/track_data.h"
#include "content/track/track_generator.h"
#include "content/track/track_mesh.h"

namespace content::detail {

// Road cross-section, shared by the road mesh and the terrain that meets it.
constexpr float kKerbWidth = 1.0f;      // beyond the asphalt edge
constexpr float kFlatShoulder = 6.0f;   // level ground beyond the edge before the land takes over
constexpr float kBlendWidth = 16.0f;    // from level shoulder to natural ground
constexpr float kTunnelWallGap = 2.6f;  // asphalt edge to tunnel wall
constexpr float kBarrierGap = 2.2f;     // asphalt edge to guard rail

// Where a point lies relative to the nearest stretch of road.
struct RoadHit {
    bool found = false;
    int sample = 0;          // nearest sample
    float s = 0;             // projected distance along the line
    float lateral = 0;       // signed offset, positive right
    float distance = 1e9f;   // horizontal distance to the centre-line
    glm::vec3 centre{0.0f};  // centre-line point at s
};

class RoadIndex {
public:
    void Build(const CentreLine& line, float cellSize, int stride = 1);
    // Only the samples for which keep(i) holds.
    void Build(const CentreLine& line, float cellSize, int stride, const std::vector<bool>& keep);
    // Nearest point of the centre-line within maxDistance (horizontal).
    RoadHit Nearest(const glm::vec2& p, float maxDistance) const;
    // The nearest point and, when the line passes by a second time (a hairpin's other leg,
    // a parallel straight), the nearest point of that other pass. Answers how many found.
    int NearestTwo(const glm::vec2& p, float maxDistance, RoadHit out[2]) const;
    // Calls f(sampleIndex) for every indexed sample within `radius` (unordered).
    template <class F>
    void ForEachNear(const glm::vec2& p, float radius, F&& f) const;

private:
    RoadHit Project(const glm::vec2& p, int sample) const;
    const CentreLine* line_ = nullptr;
    float cell_ = 16;
    int stride_ = 1;
    glm::vec2 origin_{0.0f};
    int nx_ = 0, nz_ = 0;
    std::vector<uint32_t> cellStart_;  // CSR layout: samples of cell c are
    std::vector<uint32_t> entries_;    // entries_[cellStart_[c] .. cellStart_[c+1])
};

template <class F>
void RoadIndex::ForEachNear(const glm::vec2& p, float radius, F&& f) const {
    int x0 = int(std::floor((p.x - radius - origin_.x) / cell_));
    int x1 = int(std::floor((p.x + radius - origin_.x) / cell_));
    int z0 = int(std::floor((p.y - radius - origin_.y) / cell_));
    int z1 = int(std::floor((p.y + radius - origin_.y) / cell_));
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, nx_ - 1);
    z1 = std::min(z1, nz_ - 1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            size_t c = size_t(z * nx_ + x);
            for (uint32_t e = cellStart_[c]; e < cellStart_[c + 1]; ++e) f(int(entries_[e]));
        }
}

// What the generator knows about each centre-line sample besides its geometry.
struct SampleFeatures {
    int8_t tunnel = -1;  // index into TrackData::tunnels, -1 outside
    bool kerb = false;
    bool barrierLeft = false;
    bool barrierRight = false;
    bool nearPortal = false;  // within a few metres outside a tunnel's end
};

enum class GroundKind : uint8_t { Open, TunnelTop, PortalApron };

// The land: natural ground shaped by the designer's side slopes, hills, the ranges
// round the valley and the ridges over tunnels, levelled to meet the road.
class TerrainField {
public:
    void Build(const TrackData& data, const CentreLine& line, const RoadIndex& fine,
               const std::vector<SampleFeatures>& features);
    // Final ground height at (x, z); `kind` tells tunnel roofs and portal aprons apart.
    float Height(float x, float z, GroundKind* kind = nullptr) const;
    glm::vec2 regionMin() const { return regionMin_; }
    glm::vec2 regionMax() const { return regionMax_; }
    float lowestRoad() const { return lowestRoad_; }
    // Distance to the nearest road, coarse (a 16 m lattice) and capped at a few hundred
    // metres: for deciding whether exact queries are worth making.
    float RoughRoadDistance(float x, float z) const { return FarDistanceAt(x, z); }

private:
    float Natural(float x, float z, float roadDistance) const;
    float TunnelRidge(float x, float z) const;
    float BaseAt(float x, float z) const;
    float FarDistanceAt(float x, float z) const;

    const TrackData* data_ = nullptr;
    const CentreLine* line_ = nullptr;
    const RoadIndex* fine_ = nullptr;
    const std::vector<SampleFeatures>* features_ = nullptr;
    glm::vec2 regionMin_{0.0f}, regionMax_{0.0f};
    float lowestRoad_ = 0;
    // Coarse lattice of the smooth base height and the distance to the road.
    float baseCell_ = 16;
    int baseNx_ = 0, baseNz_ = 0;
    std::vector<float> base_;
    std::vector<float> farDistance_;
    // Tunnel samples with their tunnel index, for the ridges.
    RoadIndex tunnelIndex_;
    std::vector<int> tunnelSamples_;
    uint64_t seed_ = 0;
};

// Everything the builders share while one track is generated.
struct TrackContext {
    const TrackData& data;
    const CentreLine& line;
    RoadIndex fine;  // every sample
    std::vector<SampleFeatures> features;
    TerrainField terrain;
    // Places where nothing may grow (x, z, radius): the grandstand's plot.
    std::vector<glm::vec3> keepClear;
    // Height of the road surface across the road at a sample (lateral offset, m).
    float RoadSurfaceHeight(const CentreSample& c, float lateral) const;
};

// Large, soft patches of lighter and darker ground, as a colour multiplier; the terrain
// and the road's verges share it so that they meet without a seam.
glm::vec3 GroundTint(uint64_t trackSeed, float x, float z);

// Builders, one per file.
void MarkRoadFeatures(TrackContext& ctx);  // tunnels and kerbs
void MarkBarriers(TrackContext& ctx);      // needs the terrain
void BuildTerrain(TrackContext& ctx, GeneratedTrack& out);
void BuildRoad(TrackContext& ctx, GeneratedTrack& out);
void BuildRoadside(TrackContext& ctx, GeneratedTrack& out);  // barriers, gantry, tunnels
void BuildScenery(TrackContext& ctx, GeneratedTrack& out);   // trees, buildings
void BuildRaceLayout(TrackContext& ctx, GeneratedTrack& out);
void BuildEnvironment(TrackContext& ctx, GeneratedTrack& out);

}  // namespace content::detail
