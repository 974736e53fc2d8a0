// Small behaviours that complete a race scene:
// - shadow switches at the tunnel's ends (Entrance_1, Entrance_2, Exit_1, Exit_2): when the
//   player's car leaves one, the shadow distance flips between the scene's own value and 250;
// - CrashController on the player's car: every contact of the car's body that begins (not a
//   tyre touching down) plays a crash sound of a strength from the impact's speed and angle;
// - DestroyTimerScript: removes its object a fixed time after its creation (skid marks).
//
// Depends on the scene core, physics (trigger and contact moments), the renderer's shadow
// distance, and SoundController.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class SoundController;
class MyCar;

namespace track_triggers {
inline constexpr float kTunnelShadowDistance = 250.0f;
// The shadow distance after a pass through a switch that stored `stored`.
float SwitchedShadowDistance(float current, float stored);
// The crash sound's factor (0.5..1) for a contact's relative velocity and first normal.
float CrashFactor(const eng::Vec3& relativeVelocity, const eng::Vec3& normal);
}  // namespace track_triggers

template <class Self>
class ShadowSwitch : public eng::Cloneable<Self, eng::Behaviour> {
public:
    void Start() override { stored() = ShadowDistance(); }
    void OnTriggerExit(eng::Collider& other) override {
        if (other.object().tag == "Player Car") MakeShadowChange();
    }
    void MakeShadowChange() {
        SetShadowDistance(track_triggers::SwitchedShadowDistance(ShadowDistance(), stored()));
    }

private:
    float& stored() { return static_cast<Self*>(this)->storedDistance(); }
    float ShadowDistance() const;
    void SetShadowDistance(float d) const;
};

class Entrance_1 : public ShadowSwitch<Entrance_1> {
public:
    float entrance1 = 0;
    float& storedDistance() { return entrance1; }
};
class Entrance_2 : public ShadowSwitch<Entrance_2> {
public:
    float entrance1 = 0;
    float& storedDistance() { return entrance1; }
};
class Exit_1 : public ShadowSwitch<Exit_1> {
public:
    float exit1 = 0;
    float& storedDistance() { return exit1; }
};
class Exit_2 : public ShadowSwitch<Exit_2> {
public:
    float exit1 = 0;
    float& storedDistance() { return exit1; }
};

class CrashController : public eng::Cloneable<CrashController, eng::Behaviour> {
public:
    eng::Ref<SoundController> sound;
    eng::Ref<MyCar> car;

    void Awake() override;
    void OnCollisionEnter(const eng::Collision& c) override;
};

class DestroyTimerScript : public eng::Cloneable<DestroyTimerScript, eng::Behaviour> {
public:
    float destroyAfter = 5;
    float timer = 0;

    void Update() override;
};

// Adds the shadow switch named like the object ("Entrance_1" ...); false for another name.
bool AddShadowSwitch(eng::Object& volume);
