// A driving aid of our own (the game's --autopilot): it drives the player's car round the
// track for demos, benchmarks and headless runs, through the same controls a player uses.
// It steers by holding the "Horizontal" axis (Input::SetAxisOverride) and works the HUD's
// accelerator and brake by holding keys bound to them, so MyCar runs exactly as it does for
// a person.
//
// The line to follow is the track's checkpoints in order (the car's checkPointArray). It
// chases a point some way ahead on that line (pure pursuit, farther ahead at speed), and
// keeps a speed that lets it take the tightest bend in sight: the allowed speed at each
// checkpoint ahead comes from its curvature and a grip budget, and the car brakes early
// enough to reach it. It does not run into a car ahead: it follows a moving one at its
// speed and passes one that has stopped or crawls.
//
// Depends on the scene core, input, physics (the car's velocity) and MyCar.
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"

class MyCar;

class AutoPilot : public eng::Cloneable<AutoPilot, eng::Behaviour> {
public:
    // Keys the aid holds; the set-up binds them to the HUD's accelerator and brake.
    std::string accelerateKey = "Autopilot Accelerate";
    std::string brakeKey = "Autopilot Brake";
    // Added to the HUD's reset button at start: pressed when backing away has not freed
    // the car (wedged against a rail or a car) or when it lies on its roof.
    std::string resetKey = "Autopilot Reset";
    int backAwaysBeforeReset = 2;
    float lateralGrip = 5.5f;        // m/s² of cornering it plans with
    float braking = 5.0f;            // m/s² of slowing it plans with: early, before the bend
    float arcGripMargin = 1.5f;      // the arc back to the line may use this much more grip
    float topSpeed = 60.0f;          // never asks for more than this (m/s)
    float lookAheadMin = 9.0f;       // pursuit distance at standstill (m)
    float lookAheadPerSpeed = 0.9f;  // extra pursuit distance per m/s
    float yawDamping = 0.25f;        // steer taken off per rad/s of yaw rate beyond the line's
    float previewDistance = 140.0f;  // how far ahead bends are looked for (m)
    float overBeforeReset = 2.0f;    // s on its side or roof before the reset button
    float maxSteerDeg = 15.0f;       // what the "Horizontal" axis gives at full deflection (less at
                                     // speed: driving::SteerLock)
    // Other cars: bodies on these layers ahead of the car are followed, not run into (a
    // computer car that touches the front wheel shoves the player's car off its line).
    uint32_t carLayers = 0;   // none: no other cars are looked for
    float followGap = 7.0f;   // metres kept behind a car ahead, plus a second of speed
    float passOffset = 3.0f;  // metres to the side of the line to pass a slow car
    float slowCar = 3.0f;     // a car ahead slower than this (m/s) is passed, not followed

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // For tests and tools: the state of the last update.
    float targetSpeed() const { return targetSpeed_; }
    int segment() const { return segment_; }
    float steer() const { return steer_; }

    // The speed a car may carry through a bend of this curvature (1/m) with this grip.
    static float CornerSpeed(float curvature, float lateralGrip, float topSpeed);

private:
    struct PathPoint {
        eng::Vec2 p;  // x, z
        float s = 0;  // distance from point 0 along the loop
        float curvature = 0;
    };
    void BuildPath();
    int NearestSegment(eng::Vec2 pos) const;
    eng::Vec2 PointAt(float s) const;
    float AllowedSpeed(float sNow) const;
    struct CarAhead {
        bool found = false;
        float speed = 0;  // along our heading
        float distance = 0;
        float side = 0;  // which of the three rays saw it: -1 left, 0 middle, 1 right
    };
    // The nearest car ahead within the following distance.
    CarAhead LookForCarAhead(float speed) const;
    void Hold(const std::string& key, bool down);

    MyCar* car_ = nullptr;
    std::vector<PathPoint> path_;
    float length_ = 0;
    int segment_ = -1;
    float targetSpeed_ = 0;
    float steer_ = 0;
    float wheelbase_ = 2.6f;
    float stuckFor_ = 0;
    float overFor_ = 0;   // seconds on its side or roof, moving or not
    float passSide_ = 0;  // passing a slow car: +1 on its right, -1 on its left
    float clearFor_ = 0;
    float reverseFor_ = 0;
    int backAways_ = 0;       // since the car last got going
    bool resetHeld_ = false;  // the reset key is down for this one frame
};
