// Skid marks: on a wheel collider's object. While the wheel is on the ground and slides
// sideways at least as fast as the class-wide threshold `skidAt` (and at least kMinSlip, so
// a threshold of 0 does not turn a parked wheel into a skidding one), each frame lays one more segment of a dark strip
// on the road under it (a small object of its own that removes itself 5 seconds later), asks the sound object for a
// skid voice, and at most 15 times a second drops a copy of the skid effect object (a puff of tyre smoke) at the
// contact patch. Where nobody sees the frames (FramesSeen, Viewers.h) the strip's objects are
// not made; the sound and the smoke (which carries the skid sound) go on.
//
// Depends on the scene core, physics (wheel collider ground hit), the renderer (dynamic
// meshes, FramesSeen), Music and DestroyTimerScript.
#pragma once

#include <array>
#include <memory>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"

class SkiddingScript : public eng::Cloneable<SkiddingScript, eng::Behaviour> {
public:
    // Sideways slip (m/s) from which every wheel skids; the player's car sets it at creation.
    static float skidAt;

    float currentfrictionValue = 0;
    eng::ObjectRef skidSound;  // template of the skid effect; copied, never shown itself
    float markWidth = 0.2f;    // half the strip's width (m)
    std::shared_ptr<eng::Material> skidMaterial;

    void Start() override;
    void Update() override;
    void SkidMesh();

    bool isSkidding() const { return skidding != 0; }
    // Sideways slip (m/s) below which a wheel on the ground only rolls, whatever skidAt says.
    static constexpr float kMinSlip = 0.5f;
    // Seconds a segment stays on the road.
    static constexpr float kMarkLifetime = 5.0f;

private:
    eng::Ref<eng::Camera> viewer_;        // the smoke faces it
    eng::Ref<eng::WheelCollider> wheel_;  // on this object, found at start
    float soundEmition = 15;
    float soundWait = 0;
    int skidding = 0;
    std::array<eng::Vec3, 2> lastPos{};
    eng::Ref<eng::Behaviour> myMusic;
    bool seen_ = true;  // FramesSeen at the start: false lays no strip objects
};
