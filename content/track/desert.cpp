// Track 1, "Desert": the data of the second race track.
//
// A fast lap of 3.7 km across open sand between rock mesas. The finish straight ends in
// the sharpest bend of the lap (the opponents brake for "WayPoint_2" on its way in); a long
// straight east leads to the corner of the big mesa ("WayPoint_9" at its apex), then come
// a wide left sweeper and a long right-hander over the dunes, the run west, esses between
// two outcrops, the long run north and a kink round the last dune onto the finish
// straight. No tunnels, so no shadow switches.
#include <glm/glm.hpp>

#include "content/track/track_data.h"
#include "content/track/track_layout.h"

namespace content {
namespace {

// Distance from the start of an eased bend to its apex, before the lap is scaled.
float HalfTurn(float radius, float degrees, float ease) {
    return 0.5f * glm::radians(degrees) * radius / (1.0f - ease);
}

}  // namespace

TrackData DesertTrack() {
    TrackData t;
    t.name = "Desert";
    t.seed = 0x444553455254ull;  // "DESERT"
    t.lapLength = 3720.0f;

    TrackLayoutBuilder b(2.0f, 8.0f);
    b.Width(14.0f).Ground(0.06f, 0.05f);
    // The finish straight.
    b.Straight(230.0f).Height(2.0f);
    // The first bend: the sharpest of the lap; WayPoint_2 on the way to its apex.
    const int bendA = b.Mark();
    b.Width(16.0f).Ground(0.1f, 0.04f).Turn(80.0f, 90.0f, 0.3f);
    // East along the foot of the mesas.
    b.Width(14.0f).Ground(0.3f, 0.06f).Straight(337.0f, true).Height(6.0f);
    // Round the corner of the big mesa; WayPoint_9 at its apex.
    const int bendB = b.Mark();
    b.Ground(0.35f, 0.04f).Turn(70.0f, 90.0f, 0.3f).Height(8.0f);
    b.Straight(27.0f);
    // A wide left sweeper out over the dunes and a long right-hander round them.
    b.Ground(0.08f, 0.08f).Turn(260.0f, -40.0f, 0.3f).Height(10.0f);
    b.Straight(216.0f, true).Height(7.0f);
    b.Turn(150.0f, 130.0f, 0.3f).Height(5.0f);
    // West, then esses between two outcrops.
    b.Ground(0.06f, 0.1f).Straight(327.0f, true).Height(4.0f);
    b.Ground(0.2f, 0.2f).Turn(110.0f, -60.0f, 0.3f).Height(6.0f);
    b.Straight(100.0f);
    b.Turn(95.0f, 60.0f, 0.3f).Height(5.0f);
    b.Straight(120.0f);
    const int lastBend = b.Mark();
    b.Ground(0.1f, 0.06f).Turn(55.0f, 90.0f, 0.3f).Height(3.0f);
    // The long run north, then a kink round the last dune onto the finish straight.
    b.Ground(0.05f, 0.12f).Straight(404.0f, true).Height(4.0f);
    b.Ground(0.15f, 0.1f).Turn(60.0f, 90.0f, 0.3f);
    b.Straight(80.0f).Height(3.0f);
    b.Turn(60.0f, -90.0f, 0.3f);
    b.Ground(0.06f, 0.05f).Straight(154.0f, true).Height(2.0f);
    t.points = b.Close(120.0f, 5.0f);

    RaceLayout& r = t.race;
    r.checkpointCount = 225;
    r.checkpointSpacing = 16.3f;
    r.waypointCount = 96;
    // Nodes 1 and 2 close together in the first bend, 2 before its apex: a line straight
    // from a node well before the bend to the apex ran across the inside of it, off the
    // road, and the car came back up onto the asphalt's edge hard enough to be thrown over.
    r.waypointAnchors = {
        {.node = 1, .controlPoint = b.PointOfMark(bendA), .offset = 24.0f},
        {.node = 2, .controlPoint = b.PointOfMark(bendA), .offset = 0.75f * HalfTurn(80.0f, 90.0f, 0.3f)},
        {.node = 9, .controlPoint = b.PointOfMark(bendB), .offset = HalfTurn(70.0f, 120.0f, 0.3f)},
    };
    r.hairpinPoints = {b.PointOfMark(bendA), b.PointOfMark(bendB), b.PointOfMark(lastBend)};

    SceneryChoice& sc = t.scenery;
    sc.terrain = TerrainStyle::Desert;
    sc.trees = TreeStyle::Palm;
    sc.treeDensity = 0.035f;
    sc.treeLine = 40.0f;
    sc.hillAmplitude = 7.0f;
    sc.mountainHeight = 45.0f;
    sc.snowLine = 10000.0f;
    sc.rockSlopeDeg = 28.0f;
    sc.terrainMargin = 560.0f;
    sc.mesaHeight = 85.0f;
    // High sun through a warm haze.
    sc.sunDirection = {-0.30f, -0.85f, 0.42f};
    sc.sunColour = {1.0f, 0.93f, 0.78f};
    sc.skyZenith = {0.30f, 0.50f, 0.78f};
    sc.skyHorizon = {0.90f, 0.84f, 0.70f};
    sc.fogColour = {0.88f, 0.80f, 0.66f};
    sc.fogStart = 220.0f;
    sc.fogEnd = 1500.0f;
    return t;
}

}  // namespace content
