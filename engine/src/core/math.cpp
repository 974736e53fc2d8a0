// Math helpers shared by engine and game: angle interpolation, Euler conversion in the
// game's convention (roll about z, then pitch about x, then yaw about y), look rotations.
#define GLM_ENABLE_EXPERIMENTAL
#include <cmath>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/scene.h"

namespace eng {

namespace {
float Repeat(float t, float length) {
    float r = t - std::floor(t / length) * length;
    if (r >= length) r -= length;  // rounding can land exactly on length
    return r;
}
}  // namespace

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

float DeltaAngle(float from, float to) {
    float d = Repeat(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

Vec3 LerpVec(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }

Quat QuatFromEuler(const Vec3& deg) {
    const Vec3 r = glm::radians(deg);
    // Applied z first, then x, then y, each about the world axes: R = Ry * Rx * Rz.
    return glm::normalize(glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z)));
}

Vec3 EulerFromQuat(const Quat& q) {
    float y, x, z;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(q)), y, x, z);
    Vec3 deg = glm::degrees(Vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        deg[i] = Repeat(deg[i], 360.0f);
        if (std::fabs(deg[i] - 360.0f) < 1e-4f || std::fabs(deg[i]) < 1e-4f) deg[i] = 0.0f;
    }
    return deg;
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }

Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 z = forward / len;
    Vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {
        // Looking straight along `up`: any perpendicular will do, keep it stable.
        x = glm::cross(std::fabs(z.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), z);
        x = glm::cross(Vec3(0, 0, 1), z);
        if (glm::length(x) < 1e-6f) x = Vec3(1, 0, 0);
    }
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    glm::mat3 m(x, y, z);
    return glm::normalize(glm::quat_cast(m));
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
    if (glm::length(from) < 1e-6f || glm::length(to) < 1e-6f) return Quat(1, 0, 0, 0);
    return glm::rotation(glm::normalize(from), glm::normalize(to));
}

}  // namespace eng
