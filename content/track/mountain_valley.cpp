// Track 0, "Mountain Valley": the data of the first race track.
//
// The lap starts on the valley floor, swings right round a medium bend, climbs a hillside
// on a long left sweeper, goes through a ridge in a tunnel, winds down the far side to the
// first hairpin, descends through an avalanche gallery and returns along the valley to the
// second hairpin just before the finish straight. The two hairpins sit where the car's
// checkpoint drag rule expects them (checkpoints 76 and 123); the waypoint nodes the
// opponents brake for (9, 36, 38, 59) sit at the bends that need it.
#include "content/track/track_data.h"
#include "content/track/track_layout.h"

namespace content {

TrackData MountainValleyTrack() {
    TrackData t;
    t.name = "Mountain Valley";
    t.seed = 0x4D56414C4C4559ull;  // "MVALLEY"
    t.lapLength = 2050.0f;

    TrackLayoutBuilder b(0.0f, 8.0f);
    b.Width(12.0f).Ground(0.12f, 0.08f);
    // Start of the lap along the valley floor.
    b.Straight(250.0f, true).Height(4.0f);
    // First bend: opponents brake for it (WayPoint_9 at its apex).
    b.Ground(0.25f, 0.05f).Turn(48.0f, 37.0f, 0.35f);
    const int bendA = b.Mark();
    b.Turn(48.0f, 38.0f, 0.35f).Height(8.0f);
    // Up the hillside; the valley falls away on the right.
    b.Ground(0.5f, -0.35f).Straight(55.0f, true).Height(14.0f);
    b.Turn(200.0f, -16.0f, 0.3f).Height(22.0f);
    // Through the ridge.
    const int tunnelIn = b.Mark();
    b.Ground(0.7f, 0.7f).Straight(150.0f).Height(28.0f);
    const int tunnelOut = b.Mark();
    // Over the shoulder of the mountain and down the far side.
    b.Ground(0.55f, -0.5f).Turn(90.0f, 88.0f, 0.3f).Height(34.0f);
    b.Straight(50.0f);
    b.Turn(150.0f, -10.0f, 0.3f);
    b.Turn(110.0f, 10.0f, 0.3f).Height(30.0f);
    b.Ground(0.45f, -0.45f).Turn(70.0f, 70.0f, 0.3f).Height(24.0f);
    b.Straight(148.0f, true).Height(16.0f);
    // First hairpin, a right-hander; checkpoint 76 at its entry.
    b.Ground(0.15f, -0.05f).Turn(16.0f, 90.0f, 0.3f);
    const int hairpin1 = b.Mark();
    b.Turn(16.0f, 90.0f, 0.3f).Height(14.0f);
    b.Ground(-0.35f, 0.4f).Straight(40.0f).Height(12.0f);
    // A long left-hander round the foot of the spur, then the gallery.
    b.Turn(50.0f, -167.0f, 0.3f).Height(7.0f);
    const int galleryIn = b.Mark();
    b.Ground(-0.3f, 0.6f).Straight(70.0f).Height(5.0f);
    const int galleryOut = b.Mark();
    // Back along the valley floor.
    b.Ground(0.12f, 0.15f).Straight(350.0f, true).Height(1.0f);
    // Second hairpin onto the finish straight; checkpoint 123 lies in it.
    const int hairpin2In = b.Mark();
    b.Turn(17.0f, 65.0f, 0.3f);
    const int hairpin2 = b.Mark();
    b.Turn(17.0f, 65.0f, 0.3f);
    b.Ground(0.12f, 0.08f).Straight(36.0f).Height(0.0f);
    t.points = b.Close();

    t.tunnels.push_back(
        {.span = {b.PointOfMark(tunnelIn) + 2, b.PointOfMark(tunnelOut) - 2}, .clearance = 6.8f, .cover = 16.0f});
    t.tunnels.push_back(
        {.span = {b.PointOfMark(galleryIn) + 1, b.PointOfMark(galleryOut) - 1}, .clearance = 6.5f, .cover = 8.0f});

    RaceLayout& r = t.race;
    // Opponents brake while they head for 9, 36, 38 and 59: 36 and 38 sit a quarter of the
    // way into the first hairpin and out of it, with 37 at its apex.
    r.waypointAnchors = {
        {.node = 1, .controlPoint = 2},
        {.node = 9, .controlPoint = b.PointOfMark(bendA)},
        {.node = 36, .controlPoint = b.PointOfMark(hairpin1), .offset = -18.0f},
        {.node = 38, .controlPoint = b.PointOfMark(hairpin1), .offset = 18.0f},
        {.node = 59, .controlPoint = b.PointOfMark(hairpin2In)},
    };
    r.hairpinPoints = {b.PointOfMark(hairpin1), b.PointOfMark(hairpin2)};

    SceneryChoice& sc = t.scenery;
    sc.terrain = TerrainStyle::Alpine;
    sc.trees = TreeStyle::Pine;
    return t;
}

}  // namespace content
