// The ground and walls round the tunnel mouths, as the physics sees them: a car running on
// the ground beside the road towards an entrance glances off a wall that turns it into the
// mouth instead of meeting the portal face head on, and a car anywhere on that ground beside
// a mouth has a floor under it.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "content/track/track_data.h"
#include "content/track/track_generator.h"
#include "track_fixture.h"

namespace content {
namespace {

struct Tri {
    glm::vec3 a, b, c;
};

std::vector<Tri> Triangles(const GeneratedTrack& t) {
    std::vector<Tri> out;
    for (const CollisionMesh& m : t.colliders)
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
            out.push_back({m.positions[m.indices[i]], m.positions[m.indices[i + 1]], m.positions[m.indices[i + 2]]});
    return out;
}

struct Hit {
    float distance;
    glm::vec3 normal;
};

// The nearest triangle a segment from `from` along unit `dir` meets within `length`.
std::optional<Hit> Cast(const std::vector<Tri>& tris, glm::vec3 from, glm::vec3 dir, float length) {
    std::optional<Hit> best;
    for (const Tri& t : tris) {
        const glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a;
        const glm::vec3 p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-9f) continue;
        const glm::vec3 s = from - t.a;
        const float u = glm::dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(dir, q) / det;
        if (v < 0 || u + v > 1) continue;
        const float d = glm::dot(e2, q) / det;
        if (d < 0 || d > length || (best && d >= best->distance)) continue;
        best = Hit{d, glm::normalize(glm::cross(e1, e2))};
    }
    return best;
}

struct Mouth {
    std::string track;
    float s;  // the entrance's distance along the lap
};

struct TunnelTrack {
    const char* name;
    const GeneratedTrack* track;
    TrackData data;
};

std::vector<TunnelTrack> Tracks() {
    static const GeneratedTrack city = GenerateTrack(CityTrack());
    return {{"Mountain Valley", &test::MountainValley(), MountainValleyTrack()}, {"City", &city, CityTrack()}};
}

TEST(TunnelMouths, AnEntranceTurnsACarOnTheGroundBesideTheRoadIntoTheMouth) {
    int probes = 0;
    for (const TunnelTrack& k : Tracks()) {
        const std::vector<Tri> tris = Triangles(*k.track);
        const CentreLine& line = k.track->centre;
        for (const TunnelDef& td : k.data.tunnels) {
            const float s0 = line.PointDistance(td.span.fromPoint);
            for (int side = -1; side <= 1; side += 2)
                for (float off : {4.5f, 7.0f, 10.0f}) {
                    SCOPED_TRACE(std::string(k.name) + " s=" + std::to_string(s0) + " side " + std::to_string(side) +
                                 " " + std::to_string(off) + " m off the road");
                    // Straight along the road, at bumper height, on the ground off its edge.
                    const CentreSample c = line.At(s0 - 25.0f);
                    const glm::vec3 fwd = glm::normalize(glm::vec3(c.forward.x, 0, c.forward.z));
                    const glm::vec3 right(fwd.z, 0, -fwd.x);
                    const glm::vec3 from =
                        c.position + right * (float(side) * (c.width * 0.5f + off)) + glm::vec3(0, 0.5f, 0);
                    const std::optional<Hit> hit = Cast(tris, from, fwd, 30.0f);
                    if (!hit) continue;  // the ground beside the mouth rises above bumper height first
                    ++probes;
                    // What it meets there stands up and faces it at a slant, not square on.
                    if (std::fabs(hit->normal.y) > 0.7f) continue;  // the ground itself
                    EXPECT_LT(std::fabs(glm::dot(hit->normal, fwd)), 0.6f) << "a face square across the way";
                }
        }
    }
    EXPECT_GT(probes, 6);
}

TEST(TunnelMouths, TheGroundBesideEveryMouthHasAFloor) {
    for (const TunnelTrack& k : Tracks()) {
        const std::vector<Tri> tris = Triangles(*k.track);
        const CentreLine& line = k.track->centre;
        for (const TunnelDef& td : k.data.tunnels) {
            const float s0 = line.PointDistance(td.span.fromPoint);
            const float s1 = s0 + std::fmod(line.PointDistance(td.span.toPoint) - s0 + line.length(), line.length());
            // Before the entrance and after the exit, from the road's edge out past the portal's
            // opening, every half metre.
            for (float d = 0.25f; d < 6.0f; d += 0.5f)
                for (float sAt : {s0 - d, s1 + d})
                    for (int side = -1; side <= 1; side += 2)
                        for (float lat = 0.5f; lat < 8.0f; lat += 0.5f) {
                            const CentreSample c = line.At(sAt);
                            const glm::vec3 right = glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x));
                            const glm::vec3 top =
                                c.position + right * (float(side) * (c.width * 0.5f + lat)) + glm::vec3(0, 3.0f, 0);
                            const std::optional<Hit> hit = Cast(tris, top, {0, -1, 0}, 12.0f);
                            ASSERT_TRUE(hit.has_value()) << k.name << ": no floor at s=" << sAt << " side " << side
                                                         << " " << lat << " m off the road";
                        }
        }
    }
}

}  // namespace
}  // namespace content
