// Race-scene set-up for the player's side: puts the driving behaviours on the player car
// objects and the camera objects of a race scene and fills their designer fields, the way
// a scene editor would. The race scene itself (track, cars, checkpoints) is assembled from
// the track and car content; these functions wire the player's car, its HUD and cameras
// into it.
//
//   RaceHud hud = CreateRaceHud(engine);
//   for each car number n: SetUpPlayerCar(engine, parts[n], hud, {.carNumber = n, ...});
//   SetUpCarActivation(controllerObject, cars);
//   SetUpRaceCameras(engine, {.chaseCamera = ..., .minimapCamera = ..., .playerCars = cars});
//
// Depends on the engine, the player and visuals behaviours, and car_tuning / hud_art.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "content/race/hud_art.h"
#include "content/race/panel_art.h"
#include "engine/gui.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"

class MyCar;
class CarCamera;
class Controller;
class ScreenText;

namespace content {

// The pieces of one player car model that the behaviours are wired to. The car object
// carries the RigidBody; every collider, wheel and mesh of the model sits on a child.
struct PlayerCarParts {
    eng::Object* car = nullptr;                           // gets MyCar (and AutoPilot)
    eng::Object* body = nullptr;                          // its forward axis is the car's heading (MyCar.myCar)
    std::array<eng::WheelCollider*, 4> wheelColliders{};  // front left, front right, rear left, rear right
    std::array<eng::Object*, 4> visibleWheels{};          // same order; get CarWheel
    std::shared_ptr<eng::Material> brakeLights;
};

// Finds the parts by the names the car models use: "Body", "FL_Collider", "FR_Collider",
// "RL_Collider", "RR_Collider" (wheel colliders) and "FL_Wheel", "FR_Wheel", "RL_Wheel",
// "RR_Wheel" (visible wheels), and the brake-light material: the first material with the
// float "_Intensity" on the car's meshes. Missing parts stay empty.
PlayerCarParts FindPlayerCarParts(eng::Object& car);

// The HUD's text holders (one set per scene, shared by the six cars) and its skins; the
// holders' object also carries the scene's Speedo.
struct RaceHud {
    eng::Ref<ScreenText> timeCounter, LapCount, Alert, speedKm, CarPositionText;
    RaceHudSkins skins;
    ResultsSkins results;
};
RaceHud CreateRaceHud(eng::Engine& engine);

struct PlayerCarOptions {
    int carNumber = 0;                        // which of the six cars this object is
    std::vector<eng::ObjectRef> checkPoints;  // the track's checkpoints in race order
    bool autopilot = false;                   // the game's --autopilot
    bool traceCars = false;                   // the game's --trace-cars
    // Skid marks on the four wheel colliders (none without a material).
    std::shared_ptr<eng::Material> skidMaterial{};
    eng::ObjectRef skidSmoke{};
};

// Adds MyCar (and with `autopilot` the AutoPilot) to the car, CarWheel to its visible
// wheels and a countdown text in front of it; applies the car's tuning (mass, suspension,
// tyres) to its body and wheel colliders; binds the HUD keys. The model is moved inside the
// car object so that the centre of mass MyCar sets at creation lies on the car's centre
// line, where a car can carry it through corners without tipping, and at the tuning's share
// of the wheelbase (PlayerCarTuning::frontWeightShare), so both axles grip.
MyCar& SetUpPlayerCar(eng::Engine& engine, const PlayerCarParts& parts, const RaceHud& hud,
                      const PlayerCarOptions& options);

// The keyboard's steering axis (eng::Input's "Horizontal") while a race car is set up:
// units per second towards a held key's side, and back to the middle once released. The
// wheels turn in over a twelfth of a second and are straight again a frame after the key
// comes up, so a tap is a short, clean correction that the car does not run on after.
constexpr float kSteerKeySensitivity = 12.0f;
constexpr float kSteerKeyGravity = 60.0f;

// Puts Controller on `host`, listing the six cars by car number.
Controller& SetUpCarActivation(eng::Object& host, const std::vector<eng::ObjectRef>& playerCars);

// Keys and pad buttons on the HUD's buttons: accelerator Up, W, right trigger; brake Down,
// S, Space, left trigger; reset R, pad Y; pause Escape, P, pad Start. With the autopilot its
// two keys join the accelerator and the brake.
void BindDrivingKeys(eng::Gui& gui, bool autopilot);

struct RaceCameraParts {
    eng::Object* chaseCamera = nullptr;      // gets a Camera (when it has none) and CarCamera
    eng::Object* minimapCamera = nullptr;    // gets a top-down Camera and MiniCameraScript
    std::vector<eng::ObjectRef> playerCars;  // by car number (CarCamera.GOList)
    eng::Vec3 minimapCentre{0.0f};           // the middle of the area the minimap shows
    float minimapHalfSize = 600;             // half its height, metres
};
CarCamera& SetUpRaceCameras(eng::Engine& engine, const RaceCameraParts& parts);

}  // namespace content
