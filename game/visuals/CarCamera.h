// The chase camera. Before the race it circles the player's car (the intro) until the first
// tap or for 40 seconds, then sets the class-wide `gameRunning` that the car's countdown
// waits for, and from then on hangs behind and above the car, following its heading and
// height with damping and widening the field of view with speed. "Pause" and "Resume"
// freeze and release it. In both it keeps clear of the world: when terrain, a wall or
// another car stands between what it looks at and where it would be, it comes in in front
// of it, and it stays at least kMinGroundClearance above whatever is under it; where nobody
// sees the frames (FramesSeen, Viewers.h) it leaves those rays out and stands where it would.
//
// Depends on the scene core, physics (the car's rigid body, ray casts), render (the camera's
// field of view, FramesSeen), input (the tap) and the settings store ("CarNumber").
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"

class CarCamera : public eng::Cloneable<CarCamera, eng::Behaviour> {
public:
    eng::ObjectRef car;          // the followed player car
    eng::ObjectRef centerPoint;  // what the chase looks at: the car's "Focus Point"
    float distance = 6.4f;       // metres behind the car (per car at start)
    float height = 1.4f;         // metres above the car's origin (per car at start)
    float rotationDamping = 3;
    float heightDamping = 2;
    float zoomRacio = 0.5f;  // degrees of field of view per m/s
    float defaultFov = 60;
    eng::Vec3 rotationVector{0.0f};      // y: the yaw the camera turns towards
    static bool gameRunning;             // the intro is over and the race may begin
    std::vector<eng::ObjectRef> GOList;  // the six player cars by car number
    // Keys that end the intro on a desktop, as a tap does on a phone.
    std::vector<std::string> startKeys{"Return", "Space", "Pad A", "Pad Start"};

    static constexpr float kIntroSeconds = 40;
    // The camera's room (m): how far it keeps from anything in its way, and the least height
    // over the ground under it.
    static constexpr float kClearRadius = 0.35f;
    static constexpr float kMinGroundClearance = 0.8f;

    // Where the camera may stand when it would be at `wanted`, looking at `from`: pulled in
    // towards `from` in front of the first solid thing in between (the followed car's own
    // colliders aside), then lifted to kMinGroundClearance over the ground. `wanted` itself
    // when nothing is near.
    eng::Vec3 KeepClear(const eng::Vec3& from, const eng::Vec3& wanted) const;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    void setCarCamera();
    eng::Routine makeTrue();
    void Pause();
    void Resume();

    const eng::MessageTable& Messages() const override;

    bool chaseStarted() const { return startGame; }
    bool paused() const { return pauseGame; }

private:
    void EndIntro();

    bool pauseGame = false;
    bool startGame = false;
    // The yaw the chase stands at round the car, damped towards rotationVector.y; taken from
    // the camera's own yaw when the chase begins.
    float chaseYaw_ = 0;
    bool chaseYawSet_ = false;
    eng::RoutineHandle introWait_;
    eng::Vec3 introPos_{0.0f};  // where the intro's circle is, whether or not the camera is
    bool introStarted_ = false;
    bool seen_ = true;  // FramesSeen at the start: false leaves KeepClear out
};
