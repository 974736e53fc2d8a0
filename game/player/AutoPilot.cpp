#include "game/player/AutoPilot.h"

#include <algorithm>
#include <cmath>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "game/player/DrivingRules.h"
#include "game/player/MyCar.h"

namespace {

float Cross(eng::Vec2 a, eng::Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

float AutoPilot::CornerSpeed(float curvature, float lateralGrip, float topSpeed) {
    const float k = std::fabs(curvature);
    if (k < 1e-5f) return topSpeed;
    return std::min(topSpeed, std::sqrt(lateralGrip / k));
}

void AutoPilot::Start() {
    car_ = object().Get<MyCar>();
    BuildPath();
    if (car_ && car_->FrontLeftWheel && car_->RareLeftWheel) {
        const eng::Transform& t = transform();
        const eng::Vec3 f = t.InverseTransformPoint(car_->FrontLeftWheel->transform().position());
        const eng::Vec3 r = t.InverseTransformPoint(car_->RareLeftWheel->transform().position());
        const float wb = std::fabs(f.z - r.z);
        if (wb > 0.5f) wheelbase_ = wb;
    }
    // The reset button answers to our key as well as to the player's.
    if (eng::Gui* gui = engine().system<eng::Gui>()) {
        std::vector<std::string> keys;
        if (const auto* bound = gui->BoundKeys(MyCar::kResetAction)) keys = *bound;
        if (std::find(keys.begin(), keys.end(), resetKey) == keys.end()) {
            keys.push_back(resetKey);
            gui->BindKeys(MyCar::kResetAction, std::move(keys));
        }
    }
}

void AutoPilot::BuildPath() {
    path_.clear();
    if (!car_) return;
    for (const eng::ObjectRef& ref : car_->checkPointArray)
        if (const eng::Object* cp = ref.get()) {
            const eng::Vec3 p = cp->transform().position();
            path_.push_back({{p.x, p.z}});
        }
    const size_t n = path_.size();
    if (n < 3) {
        path_.clear();
        return;
    }
    length_ = 0;
    for (size_t i = 0; i < n; ++i) {
        path_[i].s = length_;
        length_ += glm::length(path_[(i + 1) % n].p - path_[i].p);
    }
    // Curvature at each point from the turn between its two segments.
    for (size_t i = 0; i < n; ++i) {
        const eng::Vec2 a = path_[(i + n - 1) % n].p, b = path_[i].p, c = path_[(i + 1) % n].p;
        const eng::Vec2 u = b - a, v = c - b;
        const float lu = glm::length(u), lv = glm::length(v);
        if (lu < 1e-3f || lv < 1e-3f) continue;
        const float turn = std::atan2(Cross(u, v), glm::dot(u, v));
        path_[i].curvature = turn / (0.5f * (lu + lv));
    }
}

int AutoPilot::NearestSegment(eng::Vec2 pos) const {
    const int n = int(path_.size());
    auto distTo = [&](int i) {
        const eng::Vec2 a = path_[size_t(i)].p, b = path_[size_t((i + 1) % n)].p;
        const eng::Vec2 ab = b - a;
        const float t = std::clamp(glm::dot(pos - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
        return glm::length(pos - (a + ab * t));
    };
    int best = -1;
    float bestD = 1e30f;
    // Near the last segment when we have one; the whole loop when lost.
    const bool local = segment_ >= 0;
    const int from = local ? segment_ - 4 : 0, to = local ? segment_ + 12 : n - 1;
    for (int k = from; k <= to; ++k) {
        const int i = ((k % n) + n) % n;
        const float d = distTo(i);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (local && bestD > 30.0f) {
        int far = -1;
        float farD = 1e30f;
        for (int i = 0; i < n; ++i)
            if (float d = distTo(i); d < farD) {
                farD = d;
                far = i;
            }
        return far;
    }
    return best;
}

eng::Vec2 AutoPilot::PointAt(float s) const {
    const size_t n = path_.size();
    s = std::fmod(s, length_);
    if (s < 0) s += length_;
    size_t i =
        size_t(std::upper_bound(path_.begin(), path_.end(), s, [](float v, const PathPoint& p) { return v < p.s; }) -
               path_.begin());
    i = i == 0 ? 0 : i - 1;
    const PathPoint& a = path_[i];
    const PathPoint& b = path_[(i + 1) % n];
    const float segLen = (i + 1 == n ? length_ : b.s) - a.s;
    const float t = segLen > 1e-4f ? (s - a.s) / segLen : 0.0f;
    return a.p + (b.p - a.p) * t;
}

float AutoPilot::AllowedSpeed(float sNow) const {
    float allowed = topSpeed;
    for (const PathPoint& p : path_) {
        float d = p.s - sNow;
        if (d < 0) d += length_;
        if (d > previewDistance) continue;
        const float v = CornerSpeed(p.curvature, lateralGrip, topSpeed);
        allowed = std::min(allowed, std::sqrt(v * v + 2.0f * braking * d));
    }
    return allowed;
}

AutoPilot::CarAhead AutoPilot::LookForCarAhead(float speed) const {
    CarAhead out;
    if (!carLayers) return out;
    eng::PhysicsWorld* world = engine().system<eng::PhysicsWorld>();
    if (!world) return out;
    const eng::Transform& t = transform();
    const eng::RigidBody* own = object().Get<eng::RigidBody>();
    const float reach = followGap + speed;
    // Straight ahead and a car's width to either side.
    for (float side : {0.0f, -1.0f, 1.0f}) {
        const eng::Vec3 from = t.position() + t.up() * 0.7f + t.right() * side;
        eng::RaycastHit hit;
        if (!world->Raycast(from, t.forward(), reach, hit, carLayers)) continue;
        if (!hit.rigidbody || hit.rigidbody == own || (out.found && hit.distance >= out.distance)) continue;
        out = {true, glm::dot(hit.rigidbody->velocity(), t.forward()), hit.distance, side};
    }
    return out;
}

void AutoPilot::Hold(const std::string& key, bool down) {
    if (eng::Input* input = engine().system<eng::Input>()) input->SetKey(key, down);
}

void AutoPilot::Update() {
    eng::Input* input = engine().system<eng::Input>();
    if (!input || !car_ || path_.empty()) return;
    // The reset button fires when its key comes up: one frame down, then up again.
    if (resetHeld_) {
        Hold(resetKey, false);
        resetHeld_ = false;
    }
    if (!MyCar::Go) {
        input->SetAxisOverride("Horizontal", 0);
        Hold(accelerateKey, false);
        Hold(brakeKey, false);
        return;
    }
    const eng::Transform& t = transform();
    const eng::Vec3 pos3 = t.position();
    const eng::Vec2 pos{pos3.x, pos3.z};
    segment_ = NearestSegment(pos);

    // Where along the line the car is.
    const size_t n = path_.size();
    const PathPoint& a = path_[size_t(segment_)];
    const PathPoint& b = path_[(size_t(segment_) + 1) % n];
    const eng::Vec2 ab = b.p - a.p;
    const float along = std::clamp(glm::dot(pos - a.p, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    const float sNow = a.s + along * glm::length(ab);

    const float speed = car_->speed();
    const float dt = engine().time().deltaTime;

    // A car ahead: follow it, or pass it on the side its rays leave free.
    const CarAhead ahead = LookForCarAhead(speed);
    // The side is chosen once, away from the ray that saw the car (the right by default),
    // and kept until the road ahead has been clear for a second.
    if (ahead.found && ahead.speed < slowCar) {
        if (passSide_ == 0) passSide_ = ahead.side > 0 ? -1.0f : 1.0f;
        clearFor_ = 0;
    } else if (passSide_ != 0 && (clearFor_ += dt) > 1.0f) {
        passSide_ = 0;
    }
    const float offset = passSide_ * passOffset;

    // Pure pursuit towards a point ahead on the line (beside it while passing).
    // Passing aims closer, so the car gets beside the other one in time.
    const float lookAhead = (lookAheadMin + lookAheadPerSpeed * speed) * (passSide_ != 0 ? 0.6f : 1.0f);
    eng::Vec2 goal = PointAt(sNow + lookAhead);
    if (offset != 0) {
        const eng::Vec2 dir = PointAt(sNow + lookAhead + 1.0f) - goal;
        if (glm::length(dir) > 1e-4f) goal += eng::Vec2(dir.y, -dir.x) / glm::length(dir) * offset;
    }
    const eng::Vec3 local = t.InverseTransformPoint({goal.x, pos3.y, goal.y});
    const float alpha = std::atan2(local.x, local.z);
    const float ld = std::max(std::sqrt(local.x * local.x + local.z * local.z), 1.0f);
    const float steerDeg = glm::degrees(std::atan(2.0f * wheelbase_ * std::sin(alpha) / ld));
    // Yaw-rate damping against the weave a fast pursuit builds up: the turn rate the chased
    // arc asks for is speed x its curvature; what the car turns beyond that is taken off.
    float yawRate = 0;
    if (const eng::RigidBody* rb = object().Get<eng::RigidBody>())
        yawRate = rb->angularVelocity().y;  // turning right is positive about +y
    const float wantedRate = speed * 2.0f * std::sin(alpha) / ld;
    const float damped = steerDeg - glm::degrees(yawDamping * (yawRate - wantedRate));
    // The axis turns the wheels by the car's lock at this speed (MyCar's steering rule).
    steer_ = std::clamp(damped / std::min(maxSteerDeg, driving::SteerLock(speed)), -1.0f, 1.0f);

    targetSpeed_ = AllowedSpeed(sNow);
    // Knocked off the line (a shove from another car, a slide), the arc back to it can be
    // tighter than any bend of the line: no faster than that arc allows either, with the
    // grip the car has to spare beyond what it plans bends with.
    const float arcCurvature = 2.0f * std::fabs(std::sin(alpha)) / ld;
    targetSpeed_ = std::min(targetSpeed_, CornerSpeed(arcCurvature, lateralGrip * arcGripMargin, topSpeed));
    if (ahead.found) {
        const float close = ahead.distance - followGap;
        const float follow = ahead.speed >= slowCar ? ahead.speed + 0.5f * close : slowCar + 2.0f;
        targetSpeed_ = std::min(targetSpeed_, std::max(follow, 0.0f));
    }

    // Stuck against something: back away with the wheels turned the other way.
    if (reverseFor_ > 0) {
        reverseFor_ -= dt;
        input->SetAxisOverride("Horizontal", -steer_);
        Hold(accelerateKey, false);
        Hold(brakeKey, true);
        return;
    }
    // Over on its side or roof, even sliding or rocking: reset once it has lain so a while.
    overFor_ = t.up().y < 0.3f ? overFor_ + dt : 0.0f;
    if (overFor_ > overBeforeReset) {
        overFor_ = 0;
        stuckFor_ = 0;
        backAways_ = 0;
        Hold(resetKey, true);
        resetHeld_ = true;
        return;
    }
    stuckFor_ = speed < 0.8f ? stuckFor_ + dt : 0.0f;
    if (speed > 5.0f) backAways_ = 0;
    if (stuckFor_ > 2.5f) {
        stuckFor_ = 0;
        // On its roof, or backing away has failed: put it back on its wheels, facing
        // along the track, as a player would with the reset button.
        if (t.up().y < 0.3f || backAways_ >= backAwaysBeforeReset) {
            backAways_ = 0;
            Hold(resetKey, true);
            resetHeld_ = true;
        } else {
            ++backAways_;
            reverseFor_ = 1.5f;
        }
    }

    input->SetAxisOverride("Horizontal", steer_);
    Hold(accelerateKey, speed < targetSpeed_);
    Hold(brakeKey, speed > targetSpeed_ + 1.5f);
}

void AutoPilot::OnDestroy() {
    if (eng::Input* input = engine().system<eng::Input>()) {
        input->ClearAxisOverride("Horizontal");
        input->SetKey(accelerateKey, false);
        input->SetKey(brakeKey, false);
        input->SetKey(resetKey, false);
    }
}
