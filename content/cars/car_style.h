// What a car looks like and weighs, as data: the lofted shape of its lower body and cabin,
// its wheels, its paint and livery, the lights, grille and windows laid onto the body,
// the extra solids (bumpers, mirrors, spoilers, racks) and the numbers the physics needs.
//
// The ten cars of the game (six the player can drive, four opponents) are CarStyle values
// built in car_styles.cpp; car_model.h turns one into meshes and materials and
// car_builder.h into a scene object. Depends on glm only.
//
// Car frame: y up from the ground the car stands on, x to the car's right, z forward; the
// origin lies on the ground midway between the axles. Lengths are metres.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <initializer_list>
#include <string>
#include <vector>

namespace content {

// A smooth function of one variable through key points (x, value), monotone between keys
// (no overshoot, so a flat roof stays flat); constant beyond the first and last key.
class CarCurve {
public:
    CarCurve() = default;
    CarCurve(std::initializer_list<glm::vec2> keys);
    explicit CarCurve(std::vector<glm::vec2> keys);
    float operator()(float x) const;
    bool empty() const { return keys_.empty(); }
    const std::vector<glm::vec2>& keys() const { return keys_; }

private:
    void Fit();
    std::vector<glm::vec2> keys_;
    std::vector<float> slopes_;
};

// Which material a surface of the car gets; also the submesh order of the car's meshes.
enum class CarPart : int {
    Paint,   // body colour
    Accent,  // second livery colour (stripes, roof, mirrors)
    Glass,
    Trim,  // black plastic: pillars, bumpers, cladding
    Chrome,
    Headlight,
    BrakeLight,  // the car's brake-light material: glows while its "_Intensity" is 1
    Grille,      // the near-black of openings and intakes
    Tyre,
    Rim,
    Underbody,  // wheel wells and the floor
    Count,
};
constexpr int kCarPartCount = int(CarPart::Count);

// The lower body: a loft of rounded cross-sections from rearEnd to frontEnd. At each z a
// section spans bottom (sill) to top (centre-line height of bonnet, belt or deck), is
// widest (halfWidth) at the crease line, and is a superellipse above and below it; the
// wheel arches are cut out of it round the wheels.
struct CarBodyShape {
    float frontEnd = 2.0f;
    float rearEnd = -2.0f;
    CarCurve top;
    CarCurve sill;
    CarCurve crease;
    CarCurve halfWidth;
    float topSquareness = 3.0f;  // 2 = elliptic, larger = boxier, below 2 = a sharp crease
    float bottomSquareness = 3.0f;
    float fenderBulge = 0.0f;  // how far the fenders rise above the bonnet's middle
    float archGap = 0.05f;     // wheel arch radius = wheel radius + this
    bool faceted = false;      // flat-shaded panels instead of smooth ones
};

// The cabin (greenhouse): a loft of rounded sections from start (windscreen base) back to
// end, whose top line (roof) includes the windscreen and rear window slopes. Its base sits
// just inside the lower body, so only the part above the belt shows.
struct CarCabinShape {
    float start = 0.8f;       // z of the windscreen base (the front of the cabin)
    float end = -1.5f;        // z of the rear of the cabin
    CarCurve roof;            // roof height over z
    CarCurve halfWidth;       // half-width where the cabin meets the body
    float tumblehome = 0.2f;  // share of the width the sides lean in towards the roof
    float squareness = 3.0f;
    CarPart part = CarPart::Paint;  // roof and pillars (Accent or Trim for a contrasting roof)
};

struct CarWheelShape {
    float radius = 0.32f;
    float width = 0.22f;
    float trackHalf = 0.75f;  // x of the wheel centres
    float frontAxle = 1.3f;   // z of the axles
    float rearAxle = -1.3f;
    float rimShare = 0.64f;  // rim radius as a share of the wheel radius
    int spokes = 5;
    float spokeWidth = 0.32f;  // at the rim, as a share of the gap between two spokes
    float spokeTwist = 0.0f;   // degrees the spokes turn from hub to rim (turbine look)
    glm::vec3 rimColour{0.72f, 0.73f, 0.75f};
    float rimShine = 1.0f;  // 0 satin paint .. 1 polished
};

// How a decal is laid onto the body: a flat outline seen from one side of the car and
// projected onto the nearest body surface along that view.
enum class CarView {
    Front,  // seen from ahead, outline in (x, y)
    Rear,   // seen from behind, outline in (x, y)
    Right,  // seen from the right, outline in (z, y)
    Left,   // seen from the left, outline in (z, y)
    Top,    // seen from above, outline in (x, z)
};
enum class CarDecalTarget { Any, Body, Cabin };

// A coloured patch laid onto the body surface (window, light, grille, stripe). The outline
// must be convex; its corners are rounded by `rounding` (a share of the shorter edge).
struct CarDecal {
    CarPart part = CarPart::Trim;
    CarView view = CarView::Right;
    std::vector<glm::vec2> outline;
    bool mirrored = true;  // also on the other side of the car (x -> -x)
    CarDecalTarget target = CarDecalTarget::Any;
    float lift = 0.008f;  // stands this far off the surface
    float cell = 0.12f;   // grid spacing over the outline
    // At least this many cells each way, so a coarse grid keeps some inside the outline
    // (its edge rows often find no surface facing the view).
    int minCells = 1;
    float rounding = 0.0f;
    // Surfaces turned further from the view than this (cosine) are left bare, so a side
    // window does not creep over the curve of the roof.
    float minFacing = 0.12f;
    // With a limit, only the surface nearest the viewer takes the decal: hits deeper than
    // this behind the nearest one (past the edge of a nose, say) are left out.
    float depthWindow = 1e9f;
};

// Extra solids: flat-shaded boxes and cylinders in the car frame.
struct CarBox {
    CarPart part = CarPart::Trim;
    glm::vec3 centre{0.0f};
    glm::vec3 size{0.1f};
    glm::vec3 rotationDeg{0.0f};  // Euler angles, z then x then y
    bool mirrored = false;        // a second one at x -> -x
};
struct CarCylinder {
    CarPart part = CarPart::Chrome;
    glm::vec3 centre{0.0f};
    float radius = 0.05f;
    float length = 0.1f;
    int axis = 2;  // 0 x, 1 y, 2 z
    int segments = 8;
    bool mirrored = false;
    bool tyre = false;  // a rounded tyre shape instead of a plain cylinder (spare wheel)
};

struct CarPaint {
    glm::vec3 body{0.8f, 0.1f, 0.1f};
    glm::vec3 accent{0.95f, 0.95f, 0.95f};
    float metallic = 0.4f;  // how much sky the paint mirrors
};

struct CarStyle {
    std::string name;  // the garage name, e.g. "Peugeot 207"
    CarBodyShape body;
    CarCabinShape cabin;
    CarWheelShape wheels;
    CarPaint paint;
    std::vector<CarDecal> decals;  // drawn in order; later ones lie above earlier ones
    std::vector<CarBox> boxes;
    std::vector<CarCylinder> cylinders;

    // Physics.
    float mass = 1400.0f;             // kg
    float suspensionDistance = 0.2f;  // wheel travel, m
    float springRate = 35000.0f;      // N/m per wheel
    float damperRate = 4500.0f;       // N s/m per wheel

    // Overall height and length, bumpers, racks and spare wheels included.
    float Height() const;
    float Length() const;
};

// The six cars of the garage, by car number 0..5 ("Peugeot 207" .. "Lamborghini Aventador").
const CarStyle& PlayerCarStyle(int carNumber);
// The four opponents 0..3 (driven by AI_Script .. AI_Script3), each in its own livery.
const CarStyle& OpponentCarStyle(int opponent);
constexpr int kPlayerCarCount = 6;
constexpr int kOpponentCount = 4;

// Scene names and tags the behaviours look the cars up by.
// Car number -> object name of the player's car ("Player Car", "Player Car 4", ...).
const char* PlayerCarObjectName(int carNumber);
constexpr const char* kPlayerCarTag = "Player Car";
// Opponent 0..3 -> "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3".
const char* OpponentCarTag(int opponent);

}  // namespace content
