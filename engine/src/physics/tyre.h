// Private to the physics module: the wheel model's arithmetic, free of Bullet and of the
// scene so it can be checked on its own. A vehicle step (wheels.cpp) casts each wheel, then
// uses these pieces: suspension force, the spin/tyre impulse solves and the sprung masses.
//
// The tyre forces are impulses solved per step at the velocity level. For each wheel and
// direction we look for the impulse J with J = law(slip at the end of the step), where the
// slip depends on J through the chassis' effective mass and the wheel's spin inertia. That
// implicit solve is what keeps a light wheel on a heavy car stable at 50 Hz (an explicit
// force from the previous step's slip oscillates below ~10 m/s), and the set-valued law at
// zero slip (static grip at low speed) is what keeps a parked car where it is.
#pragma once

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <span>

#include "engine/physics.h"

namespace eng::physics_detail {

// Slip denominators never drop below this speed (m/s): slip ratio and slip angle are
// meaningless at a standstill.
constexpr float kMinSlipSpeed = 1.0f;
// Below this contact-patch speed (m/s) the tyre sticks (static grip fades in linearly).
constexpr float kStickSpeed = 1.0f;

// Velocities and inverse mass properties of a chassis, updated as impulses are applied.
struct ChassisState {
    glm::vec3 v{0.0f}, w{0.0f};
    glm::vec3 com{0.0f};
    float invMass = 0.0f;
    glm::mat3 invInertia{0.0f};  // world frame

    glm::vec3 PointVelocity(const glm::vec3& p) const { return v + glm::cross(w, p - com); }
    void ApplyImpulse(const glm::vec3& j, const glm::vec3& at) {
        v += j * invMass;
        w += invInertia * glm::cross(at - com, j);
    }
    // Mass seen by an impulse along `dir` applied at `apply` and measured at `measure`.
    float EffectiveMass(const glm::vec3& dir, const glm::vec3& measure, const glm::vec3& apply) const {
        const glm::vec3 ra = glm::cross(apply - com, dir);
        const glm::vec3 rm = glm::cross(measure - com, dir);
        const float k = invMass + glm::dot(rm, invInertia * ra);
        return k > 1e-9f ? 1.0f / k : 0.0f;
    }
};

// The wheel's spin over one step as a function of the tyre impulse J (N·s, positive pushes
// the car forward and so brakes the spin): motor torque and spin damping (implicit), then
// brake and rolling resistance, which stop the wheel but never reverse it.
struct SpinModel {
    float omega0 = 0.0f;   // rad/s at the start of the step
    float inertia = 1.0f;  // kg·m²
    float radius = 0.5f;
    float motorTorque = 0.0f;
    float holdTorque = 0.0f;  // brake + rolling resistance, N·m, >= 0
    float damping = 0.0f;     // N·m·s
    float dt = 0.02f;

    float OmegaEnd(float j) const {
        const float ieff = inertia + damping * dt;
        const float w = (omega0 * inertia + motorTorque * dt - j * radius) / ieff;
        const float stop = holdTorque * dt / ieff;
        if (w > stop) return w - stop;
        if (w < -stop) return w + stop;
        return 0.0f;
    }
};

// Longitudinal tyre impulse. vForward: chassis patch speed along the wheel's forward axis now,
// already including `accumulated` (this wheel's impulse applied in earlier passes).
// Answers the total impulse for this step and the wheel spin that goes with it.
struct LongitudinalResult {
    float impulse = 0.0f;
    float omega = 0.0f;
    float slipSpeed = 0.0f;  // omega·r − ground speed at the end (m/s)
};
LongitudinalResult SolveLongitudinal(const SpinModel& spin, const WheelFrictionCurve& curve, float loadImpulse,
                                     float vForward, float accumulated, float mass, float refSpeed, float staticGrip);

// Lateral tyre impulse (along the wheel's right axis). vSide: patch speed along it now.
float SolveLateral(const WheelFrictionCurve& curve, float loadImpulse, float vSide, float accumulated, float mass,
                   float refSpeed, float staticGrip);

// Scales the pair so it stays inside the friction ellipse of the two curves' peaks.
inline void ClampToFrictionEllipse(float& longImpulse, float& latImpulse, float longCap, float latCap) {
    if (longCap <= 0.0f || latCap <= 0.0f) {
        longImpulse = latImpulse = 0.0f;
        return;
    }
    const float a = longImpulse / longCap, b = latImpulse / latCap;
    const float e = a * a + b * b;
    if (e > 1.0f) {
        const float s = 1.0f / std::sqrt(e);
        longImpulse *= s;
        latImpulse *= s;
    }
}

// Highest value of a curve (stiffness included).
inline float CurvePeak(const WheelFrictionCurve& c) {
    return std::max(c.extremumValue, c.asymptoteValue) * c.stiffness;
}

// Suspension force along the wheel's up axis (N), clamped to [0, maxForce]. compression and
// compressionSpeed are in m and m/s (positive compresses); effectiveMass is the chassis mass
// seen at the wheel, which bounds the spring and damper so a light corner cannot oscillate.
inline float SuspensionForce(const WheelColliderDef& w, float sprungMass, float gravity, float compression,
                             float compressionSpeed, float effectiveMass, float dt) {
    const float travel = std::max(w.suspensionDistance, 0.0f);
    const float target = std::clamp(w.suspensionSpring.targetPosition, 0.0f, 1.0f) * travel;
    float k = std::max(w.suspensionSpring.spring, 0.0f);
    float c = std::max(w.suspensionSpring.damper, 0.0f);
    if (effectiveMass > 0.0f && dt > 0.0f) {
        // Symplectic Euler on m x'' = -k x - c x' is stable for k dt²/m < 4 - 2 c dt/m;
        // stay well inside that whatever the designer typed.
        k = std::min(k, 1.5f * effectiveMass / (dt * dt));
        c = std::min(c, 0.8f * effectiveMass / dt);
    }
    const float f = sprungMass * gravity + k * (compression - target) + c * compressionSpeed;
    return std::clamp(f, 0.0f, std::max(w.maxSuspensionForce, 0.0f));
}

// Shares of `mass` carried by wheels at the given positions (horizontal plane of the body,
// relative to the centre of mass) at rest: as even as possible while balancing the moments.
void SolveSprungMasses(std::span<const glm::vec2> positions, float mass, std::span<float> out);

}  // namespace eng::physics_detail
