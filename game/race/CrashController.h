// CrashController on the player's car: every contact of the car's body that begins (not a
// tyre touching down) plays a crash sound of a strength from the impact's speed and angle.
//
// Depends on the scene core, physics (contact moments), SoundController and the player's car.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class SoundController;
class MyCar;

namespace track_triggers {
// The crash sound's factor (0.5..1) for a contact's relative velocity and first normal.
float CrashFactor(const eng::Vec3& relativeVelocity, const eng::Vec3& normal);
}  // namespace track_triggers

class CrashController : public eng::Cloneable<CrashController, eng::Behaviour> {
public:
    eng::Ref<SoundController> sound;
    eng::Ref<MyCar> car;

    void Awake() override;
    void OnCollisionEnter(const eng::Collision& c) override;
};
