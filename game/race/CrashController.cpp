#include "game/race/CrashController.h"

#include <algorithm>
#include <cmath>

#include "game/audio/SoundController.h"
#include "game/player/MyCar.h"

namespace track_triggers {

float CrashFactor(const eng::Vec3& relativeVelocity, const eng::Vec3& normal) {
    const float speed = glm::length(relativeVelocity);
    const float speedFactor = std::clamp(speed * 0.08f, 0.0f, 1.0f);
    const eng::Vec3 dir = speed > 0 ? relativeVelocity / speed : eng::Vec3(0.0f);
    const float angleFactor = std::clamp(std::fabs(glm::dot(dir, normal)) + 0.3f, 0.0f, 1.0f);
    return speedFactor * angleFactor * 0.5f + 0.5f;
}

}  // namespace track_triggers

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
    s->StartRoutine(s->Crash(track_triggers::CrashFactor(c.relativeVelocity, hit->normal)));
}
