// The shadow switches at the tunnel's ends (Entrance_1, Entrance_2, Exit_1, Exit_2), four
// behaviours of one kind: when the player's car leaves one, the shadow distance flips
// between the scene's own value and kTunnelShadowDistance.
//
// Depends on the scene core, physics (trigger moments) and the renderer's shadow distance.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

namespace track_triggers {
inline constexpr float kTunnelShadowDistance = 250.0f;
// The shadow distance after a pass through a switch that stored `stored`.
float SwitchedShadowDistance(float current, float stored);
}  // namespace track_triggers

template <class Self>
class ShadowSwitch : public eng::Cloneable<Self, eng::Behaviour> {
public:
    void Start() override { stored() = ShadowDistance(); }
    void OnTriggerExit(eng::Collider& other) override {
        if (other.object().tag == "Player Car") MakeShadowChange();
    }
    void MakeShadowChange() { SetShadowDistance(track_triggers::SwitchedShadowDistance(ShadowDistance(), stored())); }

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

// Adds the shadow switch named like the object ("Entrance_1" ...); false for another name.
bool AddShadowSwitch(eng::Object& volume);
