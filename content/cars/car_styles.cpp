// The ten cars of the game as data: the six of the garage, by car number, and the four
// opponents in their liveries. Real cars' proportions (length, width, height, wheelbase,
// wheel size, overhangs) set the numbers; the curves are the side and plan views, the
// decals the faces (lights, grilles, windows) that make each one recognisable.
//
// Outlines: Right/Left views are (z, y), Front/Rear views (x, y) with x the car's own x,
// Top view (x, z). A mirrored decal appears on both sides.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/cars/car_geometry.h"
#include "content/cars/car_style.h"

namespace content {

namespace {

using glm::vec2;
using glm::vec3;

using cargeo::Ellipse;
using cargeo::Rectangle;

// ---------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------
CarDecal Glass(CarView view, std::vector<vec2> outline, bool mirrored = true, float rounding = 0.25f) {
    // Side panes get a larger minFacing, 0.42, than the windscreen and rear window, 0.2. Both side
    // views take the same value, so a pane drawn for the left would match one drawn for the right.
    const bool side = view == CarView::Right || view == CarView::Left;
    // The lift of 0.01 must stay above the 0.006 of WindowFrame. The pane then lies over the
    // middle of its frame and leaves just the grown rim showing as a black border.
    return {.part = CarPart::Glass,
            .view = view,
            .outline = std::move(outline),
            .mirrored = mirrored,
            .target = CarDecalTarget::Cabin,
            .lift = 0.01f,
            .cell = 0.12f,
            .rounding = rounding,
            .minFacing = side ? 0.42f : 0.2f};
}

// The black frame round the side windows: the same outline grown a little.
CarDecal WindowFrame(std::vector<vec2> outline, float grow = 0.025f) {
    // The mean of the corner points serves as the middle of the window. It is not the centre of
    // area, so a side with many points pulls it that way. No corner may coincide with this mean,
    // because normalising a zero vector gives no direction.
    vec2 c(0.0f);
    for (const vec2& p : outline) c += p;
    c /= float(outline.size());
    // Each corner moves a fixed distance away from the mean instead of being scaled, so the border
    // stays about equally thick on large and small windows. The Hummer's middle window has its
    // mean at (-0.94, 1.675) and its corners 0.44 along and 0.205 up from it. A grow of 0.025
    // moves each corner by about 0.023 along the car and 0.011 in height.
    for (vec2& p : outline) p += glm::normalize(p - c) * grow;
    // The frame is built for the right view and mirrored, so it pairs with side glass that is also
    // given for CarView::Right. The outline was taken by value, so growing it leaves the caller's
    // window untouched.
    return {.part = CarPart::Trim,
            .view = CarView::Right,
            .outline = std::move(outline),
            .mirrored = true,
            .target = CarDecalTarget::Cabin,
            .lift = 0.006f,
            .cell = 0.2f,
            .rounding = 0.2f,
            .minFacing = 0.4f};
}

// General builder for a painted-on detail. It sets no minFacing or depthWindow, so these keep the
// defaults of CarDecal; a detail that needs them has to be written out as a full CarDecal. Pass
// mirrored as false for an outline that already spans both sides of the centre line, and
// CarDecalTarget::Any for one that runs from the body up onto the cabin.
CarDecal Patch(CarPart part, CarView view, std::vector<vec2> outline, bool mirrored = true, float rounding = 0.2f,
               CarDecalTarget target = CarDecalTarget::Body, float cell = 0.09f) {
    return {.part = part,
            .view = view,
            .outline = std::move(outline),
            .mirrored = mirrored,
            .target = target,
            .lift = 0.008f,
            .cell = cell,
            .rounding = rounding};
}

// Adds the frames of all windows first and the panes after them, both from the same outlines. It
// appends to s.decals, so the car builders call it first and then insert their other decals at the
// end. Assigning a new list to s.decals after this call would drop the windows.
void AddWindows(CarStyle& s, const std::vector<std::vector<vec2>>& sideWindows) {
    for (const auto& w : sideWindows) s.decals.push_back(WindowFrame(w));
    // The rounding of 0.18 is close to the 0.2 of the frame, so pane and border have corners of
    // similar shape.
    for (const auto& w : sideWindows) s.decals.push_back(Glass(CarView::Right, w, true, 0.18f));
}

// Builds a wing mirror, not a mirrored copy of something. The position is given for the +x side,
// and the mirrored flag supplies the other one. With the default part the housing follows the body
// colour, so a livery recolours it too; pass Accent or Trim to keep it apart from the body paint.
CarBox Mirror(vec3 at, vec3 size, CarPart part = CarPart::Paint) {
    return {.part = part, .centre = at, .size = size, .rotationDeg = {0, -8, 0}, .mirrored = true};
}

// Dark flares round both wheel arches on each side: a ring of small panels following the
// arch from the sill line over the top of the wheel.
void AddArchFlares(CarStyle& s, float width, float sill) {
    // The inner edge of the ring follows the wheel arch: tyre radius plus archGap. Both must
    // already be set in the style when this is called. For the Pathfinder this is 0.37 + 0.06 =
    // 0.43.
    const float r = s.wheels.radius + s.body.archGap;
    constexpr int kPanels = 7;
    for (float axle : {s.wheels.frontAxle, s.wheels.rearAxle}) {
        for (int k = 0; k < kPanels; ++k) {
            // Splits the half circle over the wheel into seven equal steps of about 25.7 degrees.
            // Angle 0 points to the nose, a quarter turn points straight up and a half turn points
            // to the tail.
            const float a0 = 3.14159265f * float(k) / kPanels, a1 = 3.14159265f * float(k + 1) / kPanels;
            // Turns an angle and a radius into a (z, y) point around the wheel centre, which sits
            // one tyre radius above the ground at y = 0. Points below the sill are raised to it.
            // On the Pathfinder, with sill 0.5, the first panel runs from y 0.5 to 0.557. That is
            // under the limit of 0.6, so it is skipped, and so is the last one, which leaves five
            // panels on each arch.
            auto at = [&](float a, float rr) {
                return vec2(axle + rr * std::cos(a), std::max(sill, s.wheels.radius + rr * std::sin(a)));
            };
            // Panels low beside the wheel lie on the sill cladding already.
            if (std::max(at(a0, r).y, at(a1, r).y) < sill + 0.1f) continue;
            // Neighbouring panels share an edge, so the rounding is 0: rounded corners would leave
            // notches in the ring. The corners go along the inner edge and back along the outer
            // one, which keeps the outline from crossing itself. The inner edge starts 0.01
            // outside the arch, and the cell is half of Patch's default because the panels are
            // small.
            s.decals.push_back(Patch(CarPart::Trim, CarView::Right,
                                     {at(a0, r + 0.01f), at(a1, r + 0.01f), at(a1, r + width), at(a0, r + width)}, true,
                                     0, CarDecalTarget::Body, 0.045f));
        }
    }
}

// Livery stripes seen from above: a pair either side of the centre line over [z0, z1].
void AddStripes(CarStyle& s, float z0, float z1, float inner, float outer, CarDecalTarget target) {
    // inner and outer are distances in x from the centre line, and the mirrored flag makes the
    // second stripe. When they are equal and opposite, such as -0.12 and 0.12, the two copies
    // coincide and give a single centre stripe. The lift of 0.012 puts stripes above the details
    // made by Patch, which use 0.008.
    s.decals.push_back({.part = CarPart::Accent,
                        .view = CarView::Top,
                        .outline = Rectangle({inner, z0}, {outer, z1}),
                        .mirrored = true,
                        .target = target,
                        .lift = 0.012f,
                        .cell = 0.14f});
}

// A race number on each door: a white disc with the digit in seven segments, drawn the
// right way round on both sides.
void AddRaceNumber(CarStyle& s, int digit, vec2 centre, float height) {
    // Indexed by digit; each letter names a lit segment. a, g and d are the top, middle and bottom
    // bars, b and c the upper and lower right strokes, f and e the upper and lower left ones.
    static const char* const kSegments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                              "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    // The disc has to hold the corners of the digit. These lie 0.5 of the height up and 0.28
    // across, about 0.57 of the height from the centre, so a radius of 0.78 leaves a clear white
    // margin.
    const float r = height * 0.78f;
    // Each side gets its own unmirrored decals. A mirrored digit would read back to front on one
    // of the two doors.
    for (CarView side : {CarView::Right, CarView::Left}) {
        // The disc takes its white from the Headlight part, so it does not change with the body or
        // accent colour of the livery. Its lift of 0.012 must stay below the 0.016 of the digit
        // strokes that lie on it.
        s.decals.push_back({.part = CarPart::Headlight,
                            .view = side,
                            .outline = Ellipse(centre, {r, r}, 20),
                            .mirrored = false,
                            .target = CarDecalTarget::Body,
                            .lift = 0.012f,
                            .cell = 0.07f});
        // h and w are half the height and half the width of the digit, while t is the full
        // thickness of a stroke. A height of 0.2 gives 0.1, 0.056 and 0.018.
        const float h = height * 0.5f, w = height * 0.28f, t = height * 0.09f;
        // Segment rectangles in a frame where +u points to the viewer's right.
        auto seg = [&](char c) -> std::pair<vec2, vec2> {
            // Gives the lower left and upper right corner of a segment, measured from the middle
            // of the digit. Upright strokes meet at half height and run the full way to the top or
            // bottom, overlapping the ends of the bars so that the corners close. The default case
            // is g, the middle bar, centred on zero.
            switch (c) {
                case 'a': return {{-w, h - t}, {w, h}};
                case 'b': return {{w - t, 0}, {w, h}};
                case 'c': return {{w - t, -h}, {w, 0}};
                case 'd': return {{-w, -h}, {w, -h + t}};
                case 'e': return {{-w, -h}, {-w + t, 0}};
                case 'f': return {{-w, 0}, {-w + t, h}};
                default: return {{-w, -t * 0.5f}, {w, t * 0.5f}};
            }
        };
        // Seen from the right the viewer's right is +z (the car's nose), from the left -z.
        const float dir = side == CarView::Right ? 1.0f : -1.0f;
        // Walks the letters up to the terminating zero of the string. The remainder keeps numbers
        // from 10 upwards inside the table, so 12 would draw a 2. The digit must not be negative,
        // since its remainder would be negative too.
        for (const char* c = kSegments[digit % 10]; *c; ++c) {
            auto [mn, mx] = seg(*c);
            // Outlines for both side views are in car coordinates, so on the left the digit has to
            // be flipped here. Take segment c of a 0.2 high digit centred at z = -0.75, which
            // spans 0.038 to 0.056 to the viewer's right. On the right side it lands at z -0.712
            // to -0.694, on the left at -0.788 to -0.806.
            const float z0 = centre.x + dir * mn.x, z1 = centre.x + dir * mx.x;
            // On the left side the flip leaves z0 greater than z1, so the two are sorted before
            // they become the lower and upper corner of the rectangle.
            s.decals.push_back(
                {.part = CarPart::Trim,
                 .view = side,
                 .outline = Rectangle({std::min(z0, z1), centre.y + mn.y}, {std::max(z0, z1), centre.y + mx.y}),
                 .mirrored = false,
                 .target = CarDecalTarget::Body,
                 .lift = 0.016f,
                 .cell = 0.06f});
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] 0: Peugeot 207
// ---------------------------------------------------------------------------
// A small five-door hatchback: short sloping bonnet, a long raked windscreen, tall cabin
// with a near-upright hatch, big swept headlights and the wide lower mouth.
CarStyle Peugeot207() {
    // The car builders share one pattern: start from a default CarStyle, set the body, cabin and
    // wheels, then add windows, other decals, boxes and cylinders. The wheels and body come before
    // any helper that reads them, such as AddArchFlares.
    CarStyle s;
    s.name = "Peugeot 207";
    // The body curves are lists of (z, value) points running from tail to nose, and the first and
    // last z of each list equal rearEnd and frontEnd. Changing the length therefore means moving
    // the end points of all four lists as well. Here the body is 2.08 + 1.95 = 4.03 long and 2 x
    // 0.86 = 1.72 wide.
    s.body = {
        .frontEnd = 2.08f,
        .rearEnd = -1.95f,
        .top = {{-1.95f, 0.86f},
                {-1.88f, 0.95f},
                {-1.6f, 0.99f},
                {-0.5f, 0.97f},
                {0.7f, 0.93f},
                {1.2f, 0.88f},
                {1.7f, 0.8f},
                {1.95f, 0.71f},
                {2.08f, 0.6f}},
        .sill = {{-1.95f, 0.36f}, {-1.75f, 0.26f}, {-1.4f, 0.2f}, {1.5f, 0.2f}, {1.85f, 0.25f}, {2.08f, 0.33f}},
        .crease = {{-1.95f, 0.72f}, {-1.0f, 0.76f}, {1.0f, 0.72f}, {2.08f, 0.54f}},
        .halfWidth = {{-1.95f, 0.74f},
                      {-1.85f, 0.83f},
                      {-1.5f, 0.86f},
                      {1.2f, 0.86f},
                      {1.75f, 0.82f},
                      {2.0f, 0.72f},
                      {2.08f, 0.6f}},
        .topSquareness = 4.0f,
        .bottomSquareness = 3.5f,
        .fenderBulge = 0.02f,
    };
    // The cabin curves run the other way, from the windscreen base at start back to end, and their
    // outer points match those two values. The roof begins at 0.9, just under the bonnet line of
    // about 0.915 at that z, so the base of the windscreen is sunk into the body and no gap opens.
    // At the tail the roof still stands at 1.02, which makes the steep hatch.
    s.cabin = {
        .start = 0.85f,
        .end = -1.93f,
        .roof = {{0.85f, 0.9f},
                 {0.5f, 1.08f},
                 {0.1f, 1.3f},
                 {-0.25f, 1.43f},
                 {-0.55f, 1.47f},
                 {-1.3f, 1.46f},
                 {-1.6f, 1.43f},
                 {-1.76f, 1.36f},
                 {-1.93f, 1.02f}},
        .halfWidth = {{0.85f, 0.76f}, {0.0f, 0.8f}, {-1.6f, 0.8f}, {-1.93f, 0.74f}},
        .tumblehome = 0.2f,
        .squareness = 3.4f,
    };
    // The axles lie equally far from z = 0, so the wheelbase is twice 1.27, or 2.54. With the
    // tyre's half width of 0.1 added to trackHalf, the outer face is at 0.84, just inside the
    // widest body point of 0.86.
    s.wheels = {.radius = 0.31f,
                .width = 0.2f,
                .trackHalf = 0.74f,
                .frontAxle = 1.27f,
                .rearAxle = -1.27f,
                .rimShare = 0.63f,
                .spokes = 5,
                .spokeWidth = 0.34f,
                .rimColour = {0.72f, 0.73f, 0.75f}};
    // The accent colour is used here by the wing mirrors. A livery that replaces the accent
    // therefore recolours them as well.
    s.paint = {.body = {0.07f, 0.27f, 0.7f}, .accent = {0.07f, 0.07f, 0.08f}, .metallic = 0.6f};
    // The front window ends at z = -0.6 and the rear one starts at -0.7. The pillar of 0.1 between
    // them is wide enough for both frames, each growing by at most 0.025, with body paint left in
    // between.
    AddWindows(s, {{{0.68f, 0.98f}, {-0.1f, 1.37f}, {-0.6f, 1.4f}, {-0.6f, 0.99f}},
                   {{-0.7f, 0.99f}, {-0.7f, 1.4f}, {-1.3f, 1.39f}, {-1.58f, 1.3f}, {-1.58f, 1.0f}}});
    // Inserted at the end to keep the windows already in the list. The dark surround of each
    // headlight comes before the slightly smaller lamp, so a thin dark edge remains round it. The
    // tail lights reach from y 0.88 to 1.2, across the joint between body and cabin, and so need
    // the target Any.
    s.decals.insert(
        s.decals.end(),
        {
            Glass(CarView::Front, {{-0.73f, 0.96f}, {0.73f, 0.96f}, {0.6f, 1.38f}, {-0.6f, 1.38f}}, false, 0.15f),
            Glass(CarView::Rear, {{-0.62f, 1.06f}, {0.62f, 1.06f}, {0.54f, 1.33f}, {-0.54f, 1.33f}}, false, 0.25f),
            // Headlights sweep back up the wings from the corners of the nose.
            Patch(CarPart::Trim, CarView::Top,
                  {{0.4f, 2.03f}, {0.74f, 1.95f}, {0.85f, 1.56f}, {0.72f, 1.48f}, {0.47f, 1.9f}}),
            Patch(CarPart::Headlight, CarView::Top,
                  {{0.44f, 2.01f}, {0.72f, 1.94f}, {0.82f, 1.58f}, {0.73f, 1.53f}, {0.5f, 1.89f}}),
            Patch(CarPart::Grille, CarView::Front, {{-0.56f, 0.28f}, {0.56f, 0.28f}, {0.47f, 0.5f}, {-0.47f, 0.5f}},
                  false, 0.3f),
            Patch(CarPart::Grille, CarView::Front, {{-0.3f, 0.62f}, {0.3f, 0.62f}, {0.24f, 0.68f}, {-0.24f, 0.68f}},
                  false, 0.4f),
            Patch(CarPart::Chrome, CarView::Front, Ellipse({0, 0.655f}, {0.05f, 0.045f}, 12), false, 0),
            Patch(CarPart::Headlight, CarView::Front, Ellipse({0.62f, 0.36f}, {0.06f, 0.05f}, 12), true, 0),
            // Tail lights climb the rear pillars.
            Patch(CarPart::BrakeLight, CarView::Rear, {{0.56f, 0.9f}, {0.79f, 0.88f}, {0.74f, 1.2f}, {0.63f, 1.18f}},
                  true, 0.25f, CarDecalTarget::Any),
            Patch(CarPart::Trim, CarView::Right, Rectangle({-1.55f, 0.5f}, {1.55f, 0.56f}), true, 0.5f),
        });
    // This assignment starts the box list, so boxes added by a loop or helper must come after it.
    // The rear trim box reaches z = -1.97, which is 0.02 behind the end of the body, so it stands
    // out instead of being buried.
    s.boxes = {
        Mirror({0.84f, 1.0f, 0.55f}, {0.12f, 0.1f, 0.13f}, CarPart::Accent),
        {.part = CarPart::Trim, .centre = {0, 0.3f, -1.9f}, .size = {1.3f, 0.1f, 0.14f}},
    };
    s.cylinders = {{.part = CarPart::Chrome, .centre = {0.45f, 0.25f, -1.9f}, .radius = 0.035f, .length = 0.14f}};
    s.mass = 1200;
    s.suspensionDistance = 0.2f;
    // Spring rate follows mass: 30000 for 1200 is 25 per unit of mass. Over the six garage cars
    // the ratio goes from about 22 for the Hummer to about 30 for the Aventador, while
    // suspensionDistance falls from 0.28 to 0.14. Change mass, travel, spring and damper together
    // to keep a car's character.
    s.springRate = 30000;
    s.damperRate = 3800;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] 1: Hummer H2
// ---------------------------------------------------------------------------
// A tall box on big tyres: flat bonnet and roof, upright windscreen, small windows, the
// seven-slot grille between round lamps, black bumpers, side steps, roof rack and the
// spare wheel on the rear door.
CarStyle HummerH2() {
    CarStyle s;
    s.name = "Hummer H2";
    // Nearly level curves and a squareness of 7, against 3.5 to 4 on the Peugeot, turn the same
    // kind of body into a box. The small drop in the last 0.1 or so at each end softens the edges.
    s.body = {
        .frontEnd = 2.25f,
        .rearEnd = -2.22f,
        .top = {{-2.22f, 1.3f}, {-2.16f, 1.37f}, {1.0f, 1.38f}, {2.14f, 1.33f}, {2.25f, 1.28f}},
        .sill = {{-2.22f, 0.64f}, {-2.05f, 0.56f}, {2.05f, 0.56f}, {2.25f, 0.64f}},
        .crease = {{-2.22f, 1.02f}, {2.25f, 1.0f}},
        .halfWidth = {{-2.22f, 0.95f}, {-2.14f, 1.0f}, {2.17f, 1.0f}, {2.25f, 0.96f}},
        .topSquareness = 7.0f,
        .bottomSquareness = 7.0f,
        .archGap = 0.07f,
    };
    // The first two roof points rise 0.61 over a length of 0.34, a windscreen at about 61 degrees.
    // The roof then stays at 2.0 almost to the tail, a height that the roof rack and marker lights
    // below depend on.
    s.cabin = {
        .start = 1.0f,
        .end = -2.2f,
        .roof = {{1.0f, 1.34f}, {0.66f, 1.95f}, {0.56f, 2.0f}, {-2.13f, 2.0f}, {-2.2f, 1.96f}},
        .halfWidth = {{1.0f, 0.93f}, {-2.2f, 0.93f}},
        .tumblehome = 0.06f,
        .squareness = 8.0f,
    };
    // trackHalf plus half the tyre width is 1.03, so these tyres stand 0.03 outside the body's
    // half width of 1.0.
    s.wheels = {.radius = 0.43f,
                .width = 0.32f,
                .trackHalf = 0.87f,
                .frontAxle = 1.56f,
                .rearAxle = -1.56f,
                .rimShare = 0.52f,
                .spokes = 6,
                .spokeWidth = 0.42f,
                .rimColour = {0.82f, 0.83f, 0.85f}};
    s.paint = {.body = {0.93f, 0.7f, 0.05f}, .accent = {0.06f, 0.06f, 0.065f}, .metallic = 0.2f};
    // Three windows on each side, with pillars of 0.15 between them. They share the same lower and
    // upper edges, 1.47 and 1.88, which keeps the window line straight.
    AddWindows(s, {{{0.8f, 1.47f}, {0.62f, 1.88f}, {-0.35f, 1.88f}, {-0.35f, 1.47f}},
                   {{-0.5f, 1.47f}, {-0.5f, 1.88f}, {-1.38f, 1.88f}, {-1.38f, 1.47f}},
                   {{-1.53f, 1.47f}, {-1.53f, 1.88f}, {-2.08f, 1.88f}, {-2.08f, 1.47f}}});
    // The dark lamp fields start at x = 0.6, just outside the grille field that ends at 0.56, so a
    // narrow strip of paint separates them. The long side strip uses a cell of 0.2 instead of the
    // default 0.09, as a plain band of 4.2 length needs less detail.
    s.decals.insert(s.decals.end(),
                    {
                        Glass(CarView::Front, Rectangle({-0.84f, 1.44f}, {0.84f, 1.9f}), false, 0.1f),
                        Glass(CarView::Rear, Rectangle({-0.78f, 1.5f}, {0.78f, 1.88f}), false, 0.1f),
                        // The grille's black field; the bars between its slots are boxes below.
                        Patch(CarPart::Grille, CarView::Front, Rectangle({-0.56f, 0.95f}, {0.56f, 1.3f}), false, 0.05f),
                        Patch(CarPart::Trim, CarView::Front, Rectangle({0.6f, 0.97f}, {0.94f, 1.29f}), true, 0.15f),
                        Patch(CarPart::Headlight, CarView::Front, Ellipse({0.77f, 1.13f}, {0.12f, 0.12f}, 16), true, 0),
                        Patch(CarPart::BrakeLight, CarView::Rear, Rectangle({0.8f, 1.0f}, {0.97f, 1.34f}), true, 0.1f),
                        Patch(CarPart::Trim, CarView::Right, Rectangle({-2.1f, 0.62f}, {2.1f, 0.7f}), true, 0.1f,
                              CarDecalTarget::Body, 0.2f),
                    });
    // Six bars make seven slots. Their centres run from -0.4 to 0.4 in steps of 0.16, and each bar
    // is 0.05 wide, so five inner gaps of 0.11 and two outer ones of 0.135 remain in the field
    // from -0.56 to 0.56. At z 2.24 to 2.28 the bars straddle the nose at 2.25 and stand proud of
    // the grille.
    for (int k = 0; k < 6; ++k)
        s.boxes.push_back({.part = CarPart::Chrome,
                           .centre = {-0.4f + 0.16f * float(k), 1.12f, 2.26f},
                           .size = {0.05f, 0.35f, 0.04f}});
    // Appended, because the grille bars are already in the list. The rack rails start at 2.015,
    // just clear of the roof at 2.0. The cross bars reach x = 0.75 on each side, which puts their
    // ends inside the rails, whose width covers 0.71 to 0.77.
    s.boxes.insert(
        s.boxes.end(),
        {
            {.part = CarPart::Trim, .centre = {0, 0.74f, 2.27f}, .size = {2.02f, 0.28f, 0.24f}},
            {.part = CarPart::Trim, .centre = {0, 0.72f, -2.27f}, .size = {1.98f, 0.26f, 0.2f}},
            {.part = CarPart::Trim, .centre = {1.01f, 0.52f, 0}, .size = {0.2f, 0.06f, 2.0f}, .mirrored = true},
            // Roof rack: two rails with three cross bars.
            {.part = CarPart::Trim, .centre = {0.74f, 2.05f, -0.8f}, .size = {0.06f, 0.07f, 2.5f}, .mirrored = true},
            {.part = CarPart::Trim, .centre = {0, 2.08f, -0.1f}, .size = {1.5f, 0.04f, 0.06f}},
            {.part = CarPart::Trim, .centre = {0, 2.08f, -1.05f}, .size = {1.5f, 0.04f, 0.06f}},
            {.part = CarPart::Trim, .centre = {0, 2.08f, -1.95f}, .size = {1.5f, 0.04f, 0.06f}},
            Mirror({1.07f, 1.58f, 0.72f}, {0.08f, 0.26f, 0.18f}, CarPart::Trim),
        });
    // Amber marker lights along the front of the roof.
    for (int k = 0; k < 5; ++k)
        s.boxes.push_back({.part = CarPart::Headlight,
                           .centre = {-0.36f + 0.18f * float(k), 2.01f, 0.52f},
                           .size = {0.1f, 0.04f, 0.06f}});
    // Axis 2 lays the tyre along z so that its round face looks backwards. It spans z -2.44 to
    // -2.16 and so is partly sunk into the tail at -2.22, which leaves it looking attached. With
    // centre 1.1 and radius 0.4 its top ends at 1.5, the lower edge of the rear window; a larger
    // tyre would cover the glass.
    s.cylinders = {
        {.part = CarPart::Tyre,
         .centre = {0.22f, 1.1f, -2.3f},
         .radius = 0.4f,
         .length = 0.28f,
         .axis = 2,
         .segments = 16,
         .tyre = true},
    };
    s.mass = 2400;
    s.suspensionDistance = 0.28f;
    s.springRate = 52000;
    s.damperRate = 7000;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] 2: Nissan Pathfinder
// ---------------------------------------------------------------------------
// A seven-seat SUV, softer than the Hummer: raked windscreen, long roof with rails, the
// tall tail lamps up the rear pillars and a chrome grille with horizontal bars.
CarStyle NissanPathfinder() {
    CarStyle s;
    s.name = "Nissan Pathfinder";
    // Squareness 5 lies between the Hummer's 7 and the rounder road cars. The side curve narrows
    // from 0.92 to 0.8 towards the nose, which rounds the front corners in plan view.
    s.body = {
        .frontEnd = 2.32f,
        .rearEnd = -2.42f,
        .top = {{-2.42f, 1.1f},
                {-2.36f, 1.17f},
                {-1.0f, 1.19f},
                {0.9f, 1.17f},
                {1.6f, 1.14f},
                {2.15f, 1.08f},
                {2.32f, 1.0f}},
        .sill = {{-2.42f, 0.56f}, {-2.2f, 0.46f}, {2.0f, 0.46f}, {2.32f, 0.5f}},
        .crease = {{-2.42f, 0.9f}, {2.32f, 0.84f}},
        .halfWidth = {{-2.42f, 0.86f}, {-2.32f, 0.91f}, {1.8f, 0.92f}, {2.22f, 0.88f}, {2.32f, 0.8f}},
        .topSquareness = 5.0f,
        .bottomSquareness = 5.0f,
        .fenderBulge = 0.03f,
        .archGap = 0.06f,
    };
    // The last two roof points drop from 1.7 to 1.5 within 0.05 of length, which gives the
    // near-vertical tailgate. The tall tail lamps reach up to 1.6 and rely on this steep face.
    s.cabin = {
        .start = 0.95f,
        .end = -2.41f,
        .roof = {{0.95f, 1.12f}, {0.3f, 1.68f}, {0.05f, 1.76f}, {-2.22f, 1.76f}, {-2.36f, 1.7f}, {-2.41f, 1.5f}},
        .halfWidth = {{0.95f, 0.84f}, {-2.41f, 0.83f}},
        .tumblehome = 0.14f,
        .squareness = 5.0f,
    };
    s.wheels = {.radius = 0.37f,
                .width = 0.255f,
                .trackHalf = 0.79f,
                .frontAxle = 1.425f,
                .rearAxle = -1.425f,
                .rimShare = 0.6f,
                .spokes = 6,
                .spokeWidth = 0.38f,
                .rimColour = {0.74f, 0.75f, 0.77f}};
    s.paint = {.body = {0.1f, 0.25f, 0.17f}, .accent = {0.06f, 0.06f, 0.065f}, .metallic = 0.7f};
    // The rearmost window starts at 1.32 instead of 1.22, so the lower window line steps up there.
    // The middle window's rear edge bulges to z = -1.4 at y 1.3.
    AddWindows(s, {{{0.8f, 1.22f}, {0.22f, 1.64f}, {-0.45f, 1.66f}, {-0.45f, 1.22f}},
                   {{-0.57f, 1.22f}, {-0.57f, 1.66f}, {-1.35f, 1.66f}, {-1.4f, 1.3f}, {-1.35f, 1.22f}},
                   {{-1.52f, 1.32f}, {-1.52f, 1.66f}, {-2.2f, 1.66f}, {-2.24f, 1.32f}}});
    // The chrome shape is listed before the grille, which is 0.03 smaller at top and bottom and
    // 0.06 to 0.07 smaller at the sides, so the chrome shows as a frame. Lamps and their dark
    // surrounds are layered in the same way. The tail lamps cross from body to cabin between y
    // 1.05 and 1.6, hence the target Any.
    s.decals.insert(
        s.decals.end(),
        {
            Glass(CarView::Front, {{-0.77f, 1.2f}, {0.77f, 1.2f}, {0.67f, 1.64f}, {-0.67f, 1.64f}}, false, 0.12f),
            Glass(CarView::Rear, {{-0.64f, 1.26f}, {0.64f, 1.26f}, {0.6f, 1.62f}, {-0.6f, 1.62f}}, false, 0.15f),
            Patch(CarPart::Chrome, CarView::Front, {{-0.52f, 0.8f}, {0.52f, 0.8f}, {0.58f, 1.06f}, {-0.58f, 1.06f}},
                  false, 0.2f),
            Patch(CarPart::Grille, CarView::Front, {{-0.46f, 0.83f}, {0.46f, 0.83f}, {0.51f, 1.03f}, {-0.51f, 1.03f}},
                  false, 0.2f),
            Patch(CarPart::Trim, CarView::Front, {{0.58f, 0.86f}, {0.88f, 0.83f}, {0.88f, 1.06f}, {0.62f, 1.08f}}, true,
                  0.25f),
            Patch(CarPart::Headlight, CarView::Front, {{0.61f, 0.88f}, {0.86f, 0.86f}, {0.86f, 1.04f}, {0.64f, 1.06f}},
                  true, 0.25f),
            Patch(CarPart::Grille, CarView::Front, Rectangle({-0.6f, 0.5f}, {0.6f, 0.62f}), false, 0.3f),
            Patch(CarPart::BrakeLight, CarView::Rear, {{0.67f, 1.05f}, {0.85f, 1.05f}, {0.8f, 1.6f}, {0.71f, 1.6f}},
                  true, 0.2f, CarDecalTarget::Any),
            // Dark cladding along the sills.
            Patch(CarPart::Trim, CarView::Right, Rectangle({-2.3f, 0.48f}, {2.2f, 0.64f}), true, 0.1f,
                  CarDecalTarget::Body, 0.15f),
        });
    // Comes after the wheels and body are filled in, because the ring is computed from them. The
    // panels skipped beside the wheel end below 0.6, and the sill cladding above reaches up to
    // 0.64, so the dark band has no break where they are left out.
    AddArchFlares(s, 0.09f, 0.5f);
    // The two chrome bars match the tapering grille at their own height: at y = 0.89 the grille is
    // 0.95 wide, at 0.96 about 0.99. The rails have their underside at 1.79, above the roof at
    // 1.76, and the small blocks from 1.74 to 1.8 bridge that gap near both ends. Raising the roof
    // means moving rails and blocks with it.
    s.boxes = {
        {.part = CarPart::Chrome, .centre = {0, 0.89f, 2.31f}, .size = {0.95f, 0.03f, 0.04f}},
        {.part = CarPart::Chrome, .centre = {0, 0.96f, 2.3f}, .size = {0.99f, 0.03f, 0.04f}},
        {.part = CarPart::Trim, .centre = {0, 0.6f, 2.26f}, .size = {1.6f, 0.16f, 0.14f}},
        {.part = CarPart::Trim, .centre = {0, 0.6f, -2.36f}, .size = {1.6f, 0.16f, 0.14f}},
        {.part = CarPart::Trim, .centre = {0.93f, 0.45f, 0}, .size = {0.16f, 0.05f, 1.9f}, .mirrored = true},
        {.part = CarPart::Trim, .centre = {0.6f, 1.81f, -1.0f}, .size = {0.05f, 0.04f, 2.5f}, .mirrored = true},
        {.part = CarPart::Trim, .centre = {0.6f, 1.77f, 0.2f}, .size = {0.06f, 0.06f, 0.1f}, .mirrored = true},
        {.part = CarPart::Trim, .centre = {0.6f, 1.77f, -2.2f}, .size = {0.06f, 0.06f, 0.1f}, .mirrored = true},
        Mirror({0.9f, 1.28f, 0.72f}, {0.1f, 0.16f, 0.15f}),
    };
    s.mass = 2000;
    s.suspensionDistance = 0.26f;
    s.springRate = 45000;
    s.damperRate = 6000;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] 3: Ferrari California
// ---------------------------------------------------------------------------
// Long bonnet over a front-mid V8, cabin set well back, short high tail with the round
// lamps and stacked twin exhausts, the wide oval mouth and the vent behind the front wheel.
CarStyle FerrariCalifornia() {
    CarStyle s;
    s.name = "Ferrari California";
    // The half width swells to about 0.95 at z = 1.335 and -1.335, the positions of the axles, and
    // narrows to 0.91 between them. If an axle is moved, the matching point of this curve has to
    // move with it, or the wings will bulge beside the wheel instead of over it.
    s.body = {
        .frontEnd = 2.32f,
        .rearEnd = -2.24f,
        .top = {{-2.24f, 0.86f},
                {-2.18f, 0.94f},
                {-2.0f, 0.98f},
                {-1.55f, 0.99f},
                {-0.6f, 0.94f},
                {0.45f, 0.9f},
                {1.3f, 0.8f},
                {1.9f, 0.71f},
                {2.2f, 0.61f},
                {2.32f, 0.5f}},
        .sill = {{-2.24f, 0.36f}, {-2.0f, 0.22f}, {-1.6f, 0.17f}, {1.7f, 0.17f}, {2.1f, 0.2f}, {2.32f, 0.3f}},
        .crease = {{-2.24f, 0.66f}, {-1.5f, 0.7f}, {0.0f, 0.66f}, {1.5f, 0.6f}, {2.32f, 0.42f}},
        .halfWidth = {{-2.24f, 0.78f},
                      {-2.14f, 0.9f},
                      {-1.9f, 0.935f},
                      {-1.335f, 0.95f},
                      {-0.4f, 0.91f},
                      {0.6f, 0.92f},
                      {1.335f, 0.945f},
                      {1.9f, 0.9f},
                      {2.2f, 0.78f},
                      {2.32f, 0.6f}},
        .topSquareness = 3.6f,
        .bottomSquareness = 3.2f,
        .fenderBulge = 0.06f,
    };
    // The roof starts at 0.88, slightly below the body line of 0.9, and comes down to 1.0 at the
    // back, where the tail is at about 0.98. The rear window therefore flows into the boot with
    // hardly a step.
    s.cabin = {
        .start = 0.45f,
        .end = -1.85f,
        .roof = {{0.45f, 0.88f},
                 {0.2f, 1.02f},
                 {-0.15f, 1.18f},
                 {-0.45f, 1.27f},
                 {-0.85f, 1.3f},
                 {-1.15f, 1.27f},
                 {-1.5f, 1.13f},
                 {-1.85f, 1.0f}},
        .halfWidth = {{0.45f, 0.8f}, {-0.5f, 0.82f}, {-1.2f, 0.84f}, {-1.85f, 0.84f}},
        .tumblehome = 0.3f,
        .squareness = 3.0f,
    };
    // The outer tyre face is at 0.82 + 0.125 = 0.945, level with the body's half width over the
    // axles, so the wheels fill the arches.
    s.wheels = {.radius = 0.34f,
                .width = 0.25f,
                .trackHalf = 0.82f,
                .frontAxle = 1.335f,
                .rearAxle = -1.335f,
                .rimShare = 0.68f,
                .spokes = 10,
                .spokeWidth = 0.45f,
                .rimColour = {0.75f, 0.76f, 0.78f}};
    s.paint = {.body = {0.8f, 0.04f, 0.035f}, .accent = {0.1f, 0.1f, 0.11f}, .metallic = 0.3f};
    AddWindows(s, {{{0.25f, 0.93f}, {-0.42f, 1.22f}, {-1.0f, 1.22f}, {-1.42f, 0.99f}, {-1.3f, 0.93f}}});
    // The mouth is two ellipses with the same centre. The chrome one is larger by 0.04 across and
    // 0.025 in height, which leaves a bright ring round the dark opening. The side vent spans z
    // 0.7 to 0.95, just behind the rear edge of the front tyre at 1.335 - 0.34 = 0.995.
    s.decals.insert(
        s.decals.end(),
        {
            Glass(CarView::Front, {{-0.74f, 0.93f}, {0.74f, 0.93f}, {0.56f, 1.24f}, {-0.56f, 1.24f}}, false, 0.15f),
            Glass(CarView::Rear, {{-0.6f, 1.02f}, {0.6f, 1.02f}, {0.45f, 1.2f}, {-0.45f, 1.2f}}, false, 0.2f),
            Patch(CarPart::Headlight, CarView::Top,
                  {{0.55f, 2.2f}, {0.78f, 2.12f}, {0.88f, 1.85f}, {0.8f, 1.72f}, {0.62f, 1.95f}}),
            Patch(CarPart::Chrome, CarView::Front, Ellipse({0, 0.36f}, {0.52f, 0.14f}, 20), false, 0),
            Patch(CarPart::Grille, CarView::Front, Ellipse({0, 0.36f}, {0.48f, 0.115f}, 20), false, 0),
            Patch(CarPart::BrakeLight, CarView::Rear, Ellipse({0.7f, 0.86f}, {0.075f, 0.065f}, 14), true, 0),
            Patch(CarPart::BrakeLight, CarView::Rear, Ellipse({0.52f, 0.9f}, {0.07f, 0.06f}, 14), true, 0),
            Patch(CarPart::Grille, CarView::Right, {{0.7f, 0.48f}, {0.95f, 0.52f}, {0.92f, 0.72f}, {0.7f, 0.62f}}),
            Patch(CarPart::Trim, CarView::Rear, Rectangle({-0.8f, 0.24f}, {0.8f, 0.42f}), false, 0.3f),
        });
    s.boxes = {
        Mirror({0.86f, 0.97f, 0.15f}, {0.14f, 0.08f, 0.12f}),
    };
    // The two loops place four pipes in a two by two block, and the mirrored flag repeats the
    // block on the other side. Rows are 0.1 apart and pipes 0.08 thick, so 0.02 stays free between
    // upper and lower ones.
    for (float x : {0.42f, 0.58f})
        for (float y : {0.3f, 0.4f})
            s.cylinders.push_back({.part = CarPart::Chrome,
                                   .centre = {x, y, -2.16f},
                                   .radius = 0.04f,
                                   .length = 0.14f,
                                   .axis = 2,
                                   .mirrored = true});
    s.mass = 1735;
    s.suspensionDistance = 0.16f;
    s.springRate = 42000;
    s.damperRate = 4800;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] 4: Mercedes-Benz SLR McLaren
// ---------------------------------------------------------------------------
// The arrow: a very long bonnet ending in a pointed nose with the big star, the cabin far
// back, gills behind the front wheels with the side exhausts below them, a short tail.
CarStyle MercedesSlr() {
    CarStyle s;
    s.name = "Mercedes Benz Mclaren";
    // The pointed nose comes from the half width: 0.955 over the front axle, 0.66 at z = 2.15 and
    // just 0.32 at the tip. Decals near the nose must stay within this narrowing shape.
    s.body = {
        .frontEnd = 2.36f,
        .rearEnd = -2.3f,
        .top = {{-2.3f, 0.82f},
                {-2.24f, 0.95f},
                {-2.05f, 1.0f},
                {-1.6f, 1.0f},
                {-0.6f, 0.93f},
                {0.0f, 0.9f},
                {1.35f, 0.79f},
                {1.95f, 0.69f},
                {2.25f, 0.57f},
                {2.36f, 0.45f}},
        .sill = {{-2.3f, 0.35f}, {-2.1f, 0.2f}, {1.9f, 0.18f}, {2.36f, 0.28f}},
        .crease = {{-2.3f, 0.65f}, {-1.4f, 0.67f}, {0.5f, 0.6f}, {1.5f, 0.58f}, {2.36f, 0.38f}},
        .halfWidth = {{-2.3f, 0.7f},
                      {-2.15f, 0.9f},
                      {-1.35f, 0.955f},
                      {-0.5f, 0.92f},
                      {1.35f, 0.955f},
                      {1.85f, 0.88f},
                      {2.15f, 0.66f},
                      {2.36f, 0.32f}},
        .topSquareness = 3.2f,
        .bottomSquareness = 3.2f,
        .fenderBulge = 0.08f,
    };
    // The windscreen starts behind the middle of the car, at z = -0.05, so the bonnet takes up
    // 2.41 of the total length of 4.66. The low squareness of 2.8 and the strong tumblehome give a
    // rounded canopy instead of a box.
    s.cabin = {
        .start = -0.05f,
        .end = -2.0f,
        .roof = {{-0.05f, 0.88f},
                 {-0.35f, 1.05f},
                 {-0.65f, 1.2f},
                 {-0.9f, 1.26f},
                 {-1.2f, 1.25f},
                 {-1.55f, 1.12f},
                 {-2.0f, 1.0f}},
        .halfWidth = {{-0.05f, 0.76f}, {-0.9f, 0.8f}, {-2.0f, 0.8f}},
        .tumblehome = 0.32f,
        .squareness = 2.8f,
    };
    s.wheels = {.radius = 0.345f,
                .width = 0.255f,
                .trackHalf = 0.82f,
                .frontAxle = 1.35f,
                .rearAxle = -1.35f,
                .rimShare = 0.7f,
                .spokes = 10,
                .spokeWidth = 0.42f,
                .spokeTwist = 28,
                .rimColour = {0.78f, 0.79f, 0.81f}};
    s.paint = {.body = {0.56f, 0.58f, 0.61f}, .accent = {0.08f, 0.08f, 0.09f}, .metallic = 0.9f};
    AddWindows(s, {{{-0.18f, 0.96f}, {-0.8f, 1.2f}, {-1.2f, 1.19f}, {-1.5f, 1.04f}, {-1.4f, 0.96f}}});
    // Order matters to the look here: the dark lamp surround precedes the smaller headlight, and
    // the nose grille precedes the round chrome badge placed in it. The badge has radius 0.075
    // around y = 0.42, so it fits inside the grille's height of 0.3 to 0.5.
    s.decals.insert(
        s.decals.end(),
        {
            Glass(CarView::Front, {{-0.7f, 0.94f}, {0.7f, 0.94f}, {0.55f, 1.2f}, {-0.55f, 1.2f}}, false, 0.15f),
            Glass(CarView::Rear, {{-0.55f, 1.04f}, {0.55f, 1.04f}, {0.42f, 1.18f}, {-0.42f, 1.18f}}, false, 0.2f),
            Patch(CarPart::Trim, CarView::Front, {{0.27f, 0.54f}, {0.74f, 0.58f}, {0.85f, 0.69f}, {0.4f, 0.69f}}, true,
                  0.35f),
            Patch(CarPart::Headlight, CarView::Front,
                  {{0.31f, 0.565f}, {0.72f, 0.6f}, {0.81f, 0.675f}, {0.43f, 0.675f}}, true, 0.35f),
            Patch(CarPart::Grille, CarView::Front, {{-0.26f, 0.3f}, {0.26f, 0.3f}, {0.2f, 0.5f}, {-0.2f, 0.5f}}, false,
                  0.3f),
            Patch(CarPart::Chrome, CarView::Front, Ellipse({0, 0.42f}, {0.075f, 0.075f}, 14), false, 0),
            Patch(CarPart::Grille, CarView::Front, {{0.35f, 0.25f}, {0.7f, 0.28f}, {0.72f, 0.42f}, {0.4f, 0.42f}}, true,
                  0.3f),
            Patch(CarPart::BrakeLight, CarView::Rear, {{0.45f, 0.86f}, {0.85f, 0.83f}, {0.86f, 0.92f}, {0.5f, 0.95f}},
                  true, 0.3f),
            Patch(CarPart::Trim, CarView::Rear, Rectangle({-0.7f, 0.24f}, {0.7f, 0.42f}), false, 0.3f),
        });
    // The gills: slanted slots behind the front wheel.
    for (int k = 0; k < 4; ++k) {
        // z is the lower front corner of a slot: 0.86, 0.77, 0.68 and 0.59. Each slot is 0.04 wide
        // and its top is shifted 0.08 towards the tail, so all four lean back alike with 0.05 of
        // paint between them. The fine cell of 0.05 suits such narrow shapes.
        const float z = 0.86f - 0.09f * float(k);
        s.decals.push_back(Patch(CarPart::Grille, CarView::Right,
                                 {{z, 0.4f}, {z - 0.04f, 0.4f}, {z - 0.12f, 0.72f}, {z - 0.08f, 0.72f}}, true, 0.2f,
                                 CarDecalTarget::Body, 0.05f));
    }
    s.boxes = {
        Mirror({0.86f, 0.99f, -0.3f}, {0.14f, 0.08f, 0.12f}),
    };
    // The pipe lies along z from 0.29 to 0.71 at a height of 0.24, below the lower ends of the
    // gills at 0.4.
    s.cylinders = {
        {.part = CarPart::Chrome,
         .centre = {0.9f, 0.24f, 0.5f},
         .radius = 0.05f,
         .length = 0.42f,
         .axis = 2,
         .mirrored = true},
    };
    s.mass = 1770;
    s.suspensionDistance = 0.15f;
    s.springRate = 45000;
    s.damperRate = 5000;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] 5: Lamborghini Aventador
// ---------------------------------------------------------------------------
// A low wedge: a sharp nose rising in one line over the windscreen, hard creases, big
// black intakes in the nose and the flanks, the long engine cover and a black tail with
// thin lamps and the centre exhaust.
CarStyle LamborghiniAventador() {
    CarStyle s;
    s.name = "Lamborghini Aventador";
    // This is the one garage car that sets faceted, and its topSquareness of 1.8 is the lowest of
    // the six. Together with the largest fenderBulge, 0.12, this gives the creased look; raising
    // the squareness would bring back a boxy section.
    s.body = {
        .frontEnd = 2.45f,
        .rearEnd = -2.33f,
        .top = {{-2.33f, 0.86f},
                {-2.28f, 0.93f},
                {-2.0f, 0.97f},
                {-1.4f, 0.98f},
                {-0.5f, 0.9f},
                {0.6f, 0.8f},
                {1.35f, 0.74f},
                {2.0f, 0.63f},
                {2.3f, 0.54f},
                {2.45f, 0.45f}},
        .sill = {{-2.33f, 0.32f}, {-2.1f, 0.17f}, {2.1f, 0.14f}, {2.45f, 0.15f}},
        .crease = {{-2.33f, 0.6f}, {-1.2f, 0.62f}, {0.3f, 0.52f}, {1.5f, 0.45f}, {2.45f, 0.36f}},
        .halfWidth = {{-2.33f, 0.86f},
                      {-2.2f, 0.98f},
                      {-1.35f, 1.015f},
                      {-0.4f, 0.98f},
                      {0.5f, 0.95f},
                      {1.35f, 0.99f},
                      {2.0f, 0.95f},
                      {2.3f, 0.88f},
                      {2.45f, 0.74f}},
        .topSquareness = 1.8f,
        .bottomSquareness = 2.4f,
        .fenderBulge = 0.12f,
        .faceted = true,
    };
    // The cabin meets the body almost level at both ends: 0.78 against about 0.77 at the
    // windscreen base, and 0.97 against about 0.96 at the tail. That keeps the wedge in one line,
    // so a change to the body's top curve near z = 0.95 or -2.1 needs the same change here.
    s.cabin = {
        .start = 0.95f,
        .end = -2.1f,
        .roof = {{0.95f, 0.78f},
                 {0.5f, 0.94f},
                 {0.0f, 1.09f},
                 {-0.3f, 1.135f},
                 {-0.6f, 1.13f},
                 {-1.0f, 1.07f},
                 {-1.6f, 1.0f},
                 {-2.1f, 0.97f}},
        .halfWidth = {{0.95f, 0.8f}, {-0.3f, 0.86f}, {-1.2f, 0.9f}, {-2.1f, 0.88f}},
        .tumblehome = 0.42f,
        .squareness = 2.2f,
    };
    s.wheels = {.radius = 0.35f,
                .width = 0.3f,
                .trackHalf = 0.86f,
                .frontAxle = 1.35f,
                .rearAxle = -1.35f,
                .rimShare = 0.7f,
                .spokes = 5,
                .spokeWidth = 0.3f,
                .spokeTwist = 10,
                .rimColour = {0.22f, 0.22f, 0.24f},
                .rimShine = 0.7f};
    s.paint = {.body = {1.0f, 0.42f, 0.04f}, .accent = {0.06f, 0.06f, 0.065f}, .metallic = 0.5f};
    AddWindows(s, {{{0.55f, 0.9f}, {-0.15f, 1.1f}, {-0.6f, 1.08f}, {-0.78f, 0.92f}, {-0.7f, 0.89f}}});
    // The louvres lie over the part where both cabin and body face upwards, so they use the target
    // Any. The front intake is written out in full because Patch has no parameter for depthWindow;
    // the fields it leaves out, lift among them, take the defaults of CarDecal instead of Patch's
    // values.
    s.decals.insert(
        s.decals.end(),
        {
            Glass(CarView::Front, {{-0.68f, 0.82f}, {0.68f, 0.82f}, {0.5f, 1.1f}, {-0.5f, 1.1f}}, false, 0.12f),
            // Engine cover louvres.
            Patch(CarPart::Grille, CarView::Top, Rectangle({-0.5f, -1.9f}, {0.5f, -1.0f}), false, 0.1f,
                  CarDecalTarget::Any, 0.12f),
            Patch(CarPart::Grille, CarView::Right, {{-0.35f, 0.5f}, {-1.12f, 0.86f}, {-1.22f, 0.8f}, {-1.2f, 0.42f}},
                  true, 0.1f),
            Patch(CarPart::Grille, CarView::Top, {{0.8f, -0.85f}, {0.96f, -0.9f}, {0.96f, -1.3f}, {0.82f, -1.3f}}, true,
                  0.1f),
            {.part = CarPart::Grille,
             .view = CarView::Front,
             .outline = {{0.3f, 0.17f}, {0.9f, 0.18f}, {0.9f, 0.42f}, {0.45f, 0.4f}},
             .target = CarDecalTarget::Body,
             .cell = 0.07f,
             .rounding = 0.1f,
             .depthWindow = 0.3f},
            Patch(CarPart::Grille, CarView::Front, Rectangle({-0.25f, 0.16f}, {0.25f, 0.26f}), false, 0.1f),
            Patch(CarPart::Headlight, CarView::Front, {{0.42f, 0.47f}, {0.88f, 0.5f}, {0.86f, 0.56f}, {0.48f, 0.53f}},
                  true, 0.1f),
            Patch(CarPart::Grille, CarView::Rear, {{-0.88f, 0.3f}, {0.88f, 0.3f}, {0.84f, 0.66f}, {-0.84f, 0.66f}},
                  false, 0.08f, CarDecalTarget::Body, 0.15f),
            Patch(CarPart::BrakeLight, CarView::Rear, {{0.52f, 0.72f}, {0.88f, 0.79f}, {0.86f, 0.84f}, {0.5f, 0.77f}},
                  true, 0.1f),
        });
    s.boxes = {
        Mirror({0.9f, 0.92f, 0.35f}, {0.14f, 0.07f, 0.12f}, CarPart::Accent),
        {.part = CarPart::Trim, .centre = {0, 0.19f, 2.3f}, .size = {1.6f, 0.04f, 0.25f}},
    };
    // Three pipes side by side around the centre line, listed one by one instead of mirrored. With
    // radius 0.05 and a spacing of 0.12 they stay 0.02 apart, and six segments make them
    // hexagonal.
    for (float x : {-0.12f, 0.0f, 0.12f})
        s.cylinders.push_back({.part = CarPart::Chrome,
                               .centre = {x, 0.46f, -2.28f},
                               .radius = 0.05f,
                               .length = 0.14f,
                               .axis = 2,
                               .segments = 6});
    s.mass = 1575;
    s.suspensionDistance = 0.14f;
    // The highest spring rate for its mass among the garage cars goes with the shortest travel,
    // 0.14, so the low body moves little on its wheels.
    s.springRate = 48000;
    s.damperRate = 5200;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] Opponents
// ---------------------------------------------------------------------------
// Four racers on the shapes of the garage cars, each in a livery a player tells apart at a
// glance: the stripes, colours and race numbers differ.
CarStyle Opponent(int n) {
    // Each case copies a complete garage style and then overrides parts of it. Shape, mass and
    // suspension stay those of the garage car, so tuning that car also changes the opponent. The
    // copy must come first, since it replaces the whole of s, and added decals go on top of those
    // already there.
    CarStyle s;
    switch (n) {
        case 0:  // white GT with blue twin stripes, number 2
            s = FerrariCalifornia();
            s.name = "Opponent 0";
            s.paint = {.body = {0.9f, 0.9f, 0.92f}, .accent = {0.05f, 0.2f, 0.65f}, .metallic = 0.3f};
            // The stripe is laid in three pieces, because bonnet and tail belong to the body and
            // the roof to the cabin. The gaps at z 0.5 to -0.5 and -1.05 to -1.85 leave the
            // windscreen and rear window clear. The outer ends, 2.35 and -2.3, run slightly past
            // the body at 2.32 and -2.24 so that no bare strip is left at the edges.
            AddStripes(s, 0.5f, 2.35f, 0.08f, 0.22f, CarDecalTarget::Body);
            AddStripes(s, -1.05f, -0.5f, 0.08f, 0.22f, CarDecalTarget::Cabin);
            AddStripes(s, -2.3f, -1.85f, 0.08f, 0.22f, CarDecalTarget::Body);
            AddRaceNumber(s, 2, {0.05f, 0.62f}, 0.22f);
            break;
        case 1:  // lime wedge with black roof and stripe, number 7
            s = LamborghiniAventador();
            s.name = "Opponent 1";
            s.paint = {.body = {0.45f, 0.82f, 0.08f}, .accent = {0.05f, 0.05f, 0.055f}, .metallic = 0.5f};
            // Switches the cabin shell from its usual part to the accent colour, which gives the
            // contrasting roof without any extra decals.
            s.cabin.part = CarPart::Accent;
            // Equal and opposite limits make a single stripe 0.24 wide. It starts at z = 1.0, just
            // ahead of the cabin at 0.95, and ends beyond the nose at 2.45.
            AddStripes(s, 1.0f, 2.5f, -0.12f, 0.12f, CarDecalTarget::Body);
            AddRaceNumber(s, 7, {0.15f, 0.62f}, 0.2f);
            break;
        case 2:  // black arrow with red flanks, number 5
            s = MercedesSlr();
            s.name = "Opponent 2";
            s.paint = {.body = {0.07f, 0.07f, 0.08f}, .accent = {0.8f, 0.08f, 0.06f}, .metallic = 0.8f};
            // The lift of 0.01 places the red band above the Patch details at 0.008 and below the
            // number disc at 0.012. The disc reaches down to about y = 0.54 and overlaps the band,
            // so this order keeps the number readable. The band tapers from 0.11 high at the tail
            // to 0.07 at the nose.
            s.decals.push_back({.part = CarPart::Accent,
                                .view = CarView::Right,
                                .outline = {{-2.1f, 0.55f}, {2.1f, 0.5f}, {2.1f, 0.57f}, {-2.1f, 0.66f}},
                                .mirrored = true,
                                .target = CarDecalTarget::Body,
                                .lift = 0.01f,
                                .cell = 0.15f});
            AddRaceNumber(s, 5, {-0.75f, 0.7f}, 0.2f);
            break;
        // Takes opponent 3 and also any number not listed above, so the function returns a
        // finished car for every input.
        default:  // red and white rally hatch, number 4
            s = Peugeot207();
            s.name = "Opponent 3";
            // The light accent replaces the hatchback's dark one, so the wing mirrors, which use
            // Accent, turn white together with the roof and the bonnet stripe.
            s.paint = {.body = {0.86f, 0.1f, 0.1f}, .accent = {0.93f, 0.93f, 0.95f}, .metallic = 0.3f};
            s.cabin.part = CarPart::Accent;
            AddStripes(s, 0.9f, 2.1f, -0.3f, 0.3f, CarDecalTarget::Body);
            AddRaceNumber(s, 4, {-0.15f, 0.72f}, 0.22f);
            // Changes one field of the wheels and leaves their size and position as copied.
            // Replacing the whole wheels block would lose the Peugeot's values.
            s.wheels.rimColour = {0.93f, 0.93f, 0.95f};
            break;
    }
    return s;
}

// Holds the finished styles by value, so a reference into either array stays valid as long as the
// table does. The index is the car number or opponent number that callers pass in.
struct StyleTable {
    std::array<CarStyle, kPlayerCarCount> players;
    std::array<CarStyle, kOpponentCount> opponents;
};

// Builds all styles on the first call and returns the same constant table afterwards. The language
// guarantees that a local static is initialised once, even when several threads arrive together.
// Nothing changes the table later, so readers can share it without a lock.
const StyleTable& Styles() {
    static const StyleTable table = [] {
        StyleTable t;
        // The position in this list is the car number, so reordering it changes which car each
        // number selects. The list must also agree with kPlayerCarCount: a smaller count does not
        // compile, and a larger one leaves default styles at the end.
        t.players = {Peugeot207(),        HummerH2(),    NissanPathfinder(),
                     FerrariCalifornia(), MercedesSlr(), LamborghiniAventador()};
        // Opponent builds its base car afresh instead of reading t.players, so the two arrays do
        // not depend on each other's order of filling.
        for (int i = 0; i < kOpponentCount; ++i) t.opponents[size_t(i)] = Opponent(i);
        return t;
    }();
    return table;
}

}  // namespace

// A number outside the table falls back to car 0, so -1 gives the Peugeot 207. The range test is
// done on the int before the cast, because a negative value turned into size_t would become a huge
// index. The reference points into the shared table; copy the style to alter it.
const CarStyle& PlayerCarStyle(int carNumber) {
    return Styles().players[size_t(carNumber >= 0 && carNumber < kPlayerCarCount ? carNumber : 0)];
}

// Same fallback as for the garage cars: an unknown opponent number gives opponent 0, the white car
// with the blue stripes. The default case in Opponent is thus not reached from here by an
// out-of-range number.
const CarStyle& OpponentCarStyle(int opponent) {
    return Styles().opponents[size_t(opponent >= 0 && opponent < kOpponentCount ? opponent : 0)];
}

}  // namespace content
