// Car objects for the scenes: the hierarchy the game's behaviours rely on, with the model's
// meshes, the rigid body, the body's collider and the four wheel colliders.
//
//   <name> (tag)        RigidBody; MyCar or an AI_Script goes here
//     Body              the body mesh and its convex collider; layer `bodyLayer`
//     FL_Collider       WheelCollider (front left); FR_Collider, RL_Collider, RR_Collider
//     FL_Wheel          the visible wheel (CarWheel goes here); FR_Wheel, RL_Wheel, RR_Wheel
//     Focus Point       where the chase camera looks, above the middle of the car
//
// Every object of a car carries its tag, so whichever collider enters a trigger volume,
// the volume sees the car's tag. The exception is a player's FL_Collider when it carries
// the shove box (see CarBuildDef::shoveBox), which stays "Untagged" so the box's own
// trigger entries are not taken for the car's.
//
// Depends on the scene core, physics and renderer public headers and car_model.h.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "content/cars/car_model.h"
#include "content/cars/car_style.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace content {

// Wheel order of every array below, and of the collider and wheel names.
enum class WheelSlot : int { FrontLeft, FrontRight, RearLeft, RearRight };
constexpr const char* kCarWheelColliderNames[4] = {"FL_Collider", "FR_Collider", "RL_Collider", "RR_Collider"};
// An opponent's wheel colliders have names of their own: an opponent shoves the player's
// car when it meets an object named "FL_Collider", and an opponent's wheel running onto
// another car must not count as that.
constexpr const char* kOpponentWheelColliderNames[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
constexpr const char* kCarWheelVisualNames[4] = {"FL_Wheel", "FR_Wheel", "RL_Wheel", "RR_Wheel"};
constexpr const char* kCarBodyName = "Body";
constexpr const char* kCarFocusPointName = "Focus Point";
// The layer of the opponents' look-ahead rays (their layerMask 256).
constexpr int kCarBodyLayer = 8;
// Friction of a car body's collider (the physics multiplies the two sides' values).
constexpr float kBodyFriction = 0.1f;

struct CarBuildDef {
    std::string name = "Car";
    std::string tag = "Untagged";
    eng::Object* parent = nullptr;
    eng::Vec3 position{0.0f};  // of the car's ground point, in the parent's frame
    eng::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Layer of the Body object. On layer 8 the opponents' look-ahead rays see this car and
    // overtake it; that holds for the player's car as much as for another opponent.
    int bodyLayer = kCarBodyLayer;
    bool physics = true;  // RigidBody, the body collider and the wheel colliders
    // A solid box round the upper half of the front-left wheel on FL_Collider: an opponent
    // whose body touches it shoves the player's car aside. For player cars only: on an
    // opponent it would make another opponent shove the player.
    bool shoveBox = false;
    float mass = 0;                                                  // kg; 0 takes the style's
    const char* const* wheelColliderNames = kCarWheelColliderNames;  // four, in WheelSlot order
};

// What BuildCarObject made. The pointers are valid while the objects live; behaviours keep
// ObjectRef / Ref handles to them, never these raw pointers.
struct CarObjects {
    eng::Object* root = nullptr;
    eng::Object* body = nullptr;
    eng::Object* focusPoint = nullptr;
    std::array<eng::Object*, 4> wheelColliderObjects{};   // FL_Collider .. RR_Collider
    std::array<eng::Object*, 4> wheelVisuals{};           // FL_Wheel .. RR_Wheel
    std::array<eng::WheelCollider*, 4> wheelColliders{};  // null without physics
    eng::RigidBody* rigidBody = nullptr;                  // null without physics
    eng::Collider* bodyCollider = nullptr;
    eng::Collider* shoveCollider = nullptr;
    std::shared_ptr<eng::Material> brakeLights;  // float "_Intensity": 0 off, 1 lit
    CarModel model;

    eng::Object* wheelCollider(WheelSlot s) const { return wheelColliderObjects[size_t(s)]; }
    eng::Object* wheelVisual(WheelSlot s) const { return wheelVisuals[size_t(s)]; }
};

// Builds a car from its style. The car's ground point (between the axles, on the ground it
// stands on when the springs carry it at rest) goes to def.position.
CarObjects BuildCarObject(eng::Engine& engine, const CarStyle& style, const CarBuildDef& def = {});

// The player's car number 0..5: named by car number ("Player Car", "Player Car 4", ...),
// tagged "Player Car", with the shove box.
CarObjects BuildPlayerCar(eng::Engine& engine, int carNumber, const eng::Vec3& position,
                          const eng::Quat& rotation = {1, 0, 0, 0}, eng::Object* parent = nullptr);
// Opponent 0..3: named and tagged "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3".
CarObjects BuildOpponentCar(eng::Engine& engine, int opponent, const eng::Vec3& position,
                            const eng::Quat& rotation = {1, 0, 0, 0}, eng::Object* parent = nullptr);

// Where the wheel collider objects sit in the car frame: over the wheel's rest centre by
// the part of the travel the spring is compressed at rest.
eng::Vec3 WheelColliderPosition(const CarStyle& style, WheelSlot slot);
eng::Vec3 WheelRestCentre(const CarStyle& style, WheelSlot slot);

}  // namespace content
