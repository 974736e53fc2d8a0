// View and projection matrices, bounds transforms and frustum tests (module-private).
//
// The scene's frame is y up, x right, z forward with cameras looking along +z. GL's eye
// space looks along -z, so a view matrix is the inverse pose followed by a z flip; the
// flip is a reflection, which is why front faces wind clockwise on screen.
#pragma once

#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.h"

namespace eng::detail {

inline Mat4 ViewFromPose(const Vec3& position, const Quat& rotation) {
    const Mat4 world = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
    return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(world);
}

inline Mat4 Projection(const Camera& c, float aspect) {
    if (c.orthographic) {
        const float h = c.orthographicSize, w = h * aspect;
        return glm::ortho(-w, w, -h, h, c.nearClipPlane, c.farClipPlane);
    }
    return glm::perspective(glm::radians(c.fieldOfView), aspect, c.nearClipPlane, c.farClipPlane);
}

inline Mesh::Bounds TransformBounds(const Mesh::Bounds& b, const Mat4& m) {
    const Vec3 c = Vec3(m * Vec4(b.center(), 1.0f));
    const Vec3 e = b.extents();
    const Vec3 we(std::abs(m[0][0]) * e.x + std::abs(m[1][0]) * e.y + std::abs(m[2][0]) * e.z,
                  std::abs(m[0][1]) * e.x + std::abs(m[1][1]) * e.y + std::abs(m[2][1]) * e.z,
                  std::abs(m[0][2]) * e.x + std::abs(m[1][2]) * e.y + std::abs(m[2][2]) * e.z);
    return {c - we, c + we};
}

// Six planes (xyz normal pointing inwards, w offset) of a view-projection matrix.
struct Frustum {
    std::array<Vec4, 6> planes;

    explicit Frustum(const Mat4& vp) {
        const Mat4 t = glm::transpose(vp);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }

    bool Intersects(const Mesh::Bounds& b) const {
        const Vec3 c = b.center(), e = b.extents();
        for (const Vec4& p : planes) {
            const float r = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
            if (glm::dot(Vec3(p), c) + p.w + r < 0) return false;
        }
        return true;
    }
};

// Distance from a point to a box (0 inside).
inline float DistanceToBounds(const Vec3& p, const Mesh::Bounds& b) {
    const Vec3 d = glm::max(glm::max(b.min - p, p - b.max), Vec3(0.0f));
    return glm::length(d);
}

}  // namespace eng::detail
