// Track 2, "City": the data of the third race track.
//
// A street circuit of 5.1 km laid over a city grid: long avenues between blocks of
// buildings, square corners at the junctions, an underpass below the central plaza and a
// fast kink through the park. Flat streets, asphalt everywhere, crash barriers on both
// sides of the road. The opponents have no braking rules here, so every corner is a wide
// junction they take on their steering alone.
#include "content/track/track_data.h"
#include "content/track/track_layout.h"

namespace content {

TrackData CityTrack() {
    TrackData t;
    t.name = "City";
    t.seed = 0x43495459ull;  // "CITY"
    t.lapLength = 5100.0f;

    TrackLayoutBuilder b(1.0f, 8.0f);
    b.Width(15.0f).Ground(0.0f, 0.0f);
    // The main avenue: start and finish.
    b.Straight(230.0f).Height(1.0f);
    b.Turn(110.0f, 90.0f, 0.3f);
    b.Straight(108.0f, true);
    b.Turn(110.0f, -90.0f, 0.3f);
    b.Straight(300.0f);
    b.Turn(110.0f, 90.0f, 0.3f);
    // Down under the plaza and up again, well clear of the corners either side.
    b.Straight(170.0f).Height(1.0f);
    const int underIn = b.Mark();
    b.Straight(150.0f).Height(-4.0f);
    const int underOut = b.Mark();
    b.Straight(180.0f).Height(1.0f);
    // The fast kink through the park.
    b.Turn(120.0f, 45.0f, 0.3f);
    const int kink = b.Mark();
    b.Straight(220.0f);
    b.Turn(120.0f, 45.0f, 0.3f);
    // South along the river front, then round the old town.
    b.Straight(364.0f, true);
    b.Turn(110.0f, 90.0f, 0.3f);
    b.Straight(239.0f, true);
    b.Turn(110.0f, -90.0f, 0.3f);
    b.Straight(300.0f);
    b.Turn(110.0f, 90.0f, 0.3f);
    // The long boulevard west and the last corner onto the main avenue.
    b.Straight(539.0f, true);
    const int lastCorner = b.Mark();
    b.Turn(110.0f, 90.0f, 0.3f);
    b.Straight(303.0f, true).Height(1.0f);
    t.points = b.Close(120.0f, 4.0f);

    t.tunnels.push_back({.span = {b.PointOfMark(underIn), b.PointOfMark(underOut)}, .clearance = 6.5f, .cover = 3.0f});

    RaceLayout& r = t.race;
    r.checkpointCount = 310;
    r.checkpointSpacing = 16.3f;
    r.waypointCount = 140;
    r.waypointAnchors = {{.node = 1, .controlPoint = 2}};
    r.hairpinPoints = {b.PointOfMark(lastCorner), b.PointOfMark(kink)};

    SceneryChoice& sc = t.scenery;
    sc.terrain = TerrainStyle::City;
    sc.trees = TreeStyle::None;
    sc.buildings = true;
    sc.barriersAlongRoad = true;
    sc.buildingRows = 3;
    sc.streetLamps = true;
    sc.kerbs = false;
    sc.hillAmplitude = 0.6f;
    sc.mountainHeight = 0.0f;
    sc.snowLine = 10000.0f;
    sc.rockSlopeDeg = 45.0f;
    sc.terrainMargin = 420.0f;
    sc.sunDirection = {-0.50f, -0.70f, 0.50f};
    sc.skyZenith = {0.22f, 0.40f, 0.72f};
    sc.skyHorizon = {0.72f, 0.76f, 0.80f};
    sc.fogColour = {0.68f, 0.71f, 0.75f};
    sc.fogStart = 180.0f;
    sc.fogEnd = 1300.0f;
    return t;
}

}  // namespace content
