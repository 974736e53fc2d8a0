/*
 * Holds the behaviours that react to events on the track: shadow switches that toggle the
 * renderer's shadow distance, crash sounds scaled by impact, and a timer that removes its own
 * object. The crash handler takes its strength from CrashFactor and hands the sound to the
 * SoundController found at Awake.
 */
#include "race/TrackTriggers.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundController.h"
#include "engine/render.h"
#include "player/MyCar.h"

namespace track_triggers {

float SwitchedShadowDistance(float current, float stored) {
    if (current == stored) return kTunnelShadowDistance;
    if (current == kTunnelShadowDistance) return stored;
    return current;
}

float CrashFactor(const eng::Vec3& relativeVelocity, const eng::Vec3& normal) {
    const float speed = glm::length(relativeVelocity);
    const float speedFactor = std::clamp(speed * 0.08f, 0.0f, 1.0f);
    // Avoids dividing by zero; at zero speed the result is 0.5 whatever the angle.
    const eng::Vec3 dir = speed > 0 ? relativeVelocity / speed : eng::Vec3(0.0f);
    // The absolute value makes the normal's sign irrelevant.
    const float angleFactor = std::clamp(std::fabs(glm::dot(dir, normal)) + 0.3f, 0.0f, 1.0f);
    return speedFactor * angleFactor * 0.5f + 0.5f;
}

}  // namespace track_triggers

template <class Self>
float ShadowSwitch<Self>::ShadowDistance() const {
    const eng::Renderer* r = this->engine().template system<eng::Renderer>();
    return r ? r->settings.shadowDistance : 0.0f;
}

template <class Self>
void ShadowSwitch<Self>::SetShadowDistance(float d) const {
    if (eng::Renderer* r = this->engine().template system<eng::Renderer>()) r->settings.shadowDistance = d;
}

// A new switch type needs its own line here, or its distance accessors will not link.
template class ShadowSwitch<Entrance_1>;
template class ShadowSwitch<Entrance_2>;
template class ShadowSwitch<Exit_1>;
template class ShadowSwitch<Exit_2>;

bool AddShadowSwitch(eng::Object& volume) {
    const std::string& n = volume.name;
    if (n == "Entrance_1") volume.Add<Entrance_1>();
    else if (n == "Entrance_2") volume.Add<Entrance_2>();
    else if (n == "Exit_1") volume.Add<Exit_1>();
    else if (n == "Exit_2") volume.Add<Exit_2>();
    else return false;
    return true;
}

void CrashController::Awake() {
    sound = object().GetOnRoot<SoundController>();
    car = object().Get<MyCar>();
}

void CrashController::OnCollisionEnter(const eng::Collision& c) {
    if (!enabled || c.contacts.empty()) return;
    SoundController* s = sound.get();
    if (!s) return;
    // A tyre meeting the road (each wheel as the car settles on the grid, or lands after a
    // jump) is the suspension's work, not a crash: only the car's body hitting something
    // sounds.
    const auto hit = std::find_if(c.contacts.begin(), c.contacts.end(), [](const eng::ContactPoint& p) {
        return dynamic_cast<const eng::WheelCollider*>(p.thisCollider) == nullptr;
    });
    if (hit == c.contacts.end()) return;
    // The routine is started on the SoundController, not on this behaviour.
    s->StartRoutine(s->Crash(track_triggers::CrashFactor(c.relativeVelocity, hit->normal)));
}

void DestroyTimerScript::Update() {
    timer += engine().time().deltaTime;
    // Fires on the first frame whose running total reaches the limit, so a limit of zero removes
    // the object at the first Update.
    if (timer >= destroyAfter) engine().Destroy(&object());
}
