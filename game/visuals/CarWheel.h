// A visible wheel that follows its wheel collider: each frame it sits where the suspension
// holds it (on the ground under the collider, or hanging at full travel in the air), turns
// by the collider's steer angle and spins by the collider's rpm. Where nobody sees the
// frames (FramesSeen, Viewers.h) it is left as it is.
//
// Depends on the scene core, physics (wheel collider, ray cast) and render (FramesSeen).
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class CarWheel : public eng::Cloneable<CarWheel, eng::Behaviour> {
public:
    eng::Ref<eng::WheelCollider> CorrespondingCollider;
    float RotationValue = 0;  // spin about the axle, degrees; grows without bound
    // Layers the wheel can rest on. The race leaves out the cars' bodies: a wheel stands
    // on the road, and its ray, which starts inside its own car, then has no car hull to
    // test.
    uint32_t groundLayers = eng::kAllLayers;

    void Start() override;
    void Update() override;

private:
    bool seen_ = true;  // FramesSeen at the start
};
