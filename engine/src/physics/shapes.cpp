// Bullet shapes from collider definitions. The object's scale is baked into the shape when
// the collider joins the world (a later change of scale is not followed).
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>

#include "internal.h"

namespace eng::physics_detail {

namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Hull margins inflate the hull; keep them small so triggers and contacts sit on the surface.
constexpr float kHullMargin = 0.01f;

}  // namespace

bool BuildShape(const ColliderDef& def, const Vec3& scale, ColliderRec& rec, std::string& why) {
    const Vec3 s = glm::abs(scale);
    if (auto* box = std::get_if<BoxShape>(&def.shape)) {
        const Vec3 half = glm::max(box->size * s * 0.5f, Vec3(1e-4f));
        auto shape = std::make_unique<btBoxShape>(ToBt(half));
        // The default margin would round small boxes; cap it by the thinnest side.
        shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        rec.shape = std::move(shape);
        return true;
    }
    if (auto* sphere = std::get_if<SphereShape>(&def.shape)) {
        const float r = std::max(sphere->radius * std::max({s.x, s.y, s.z}), 1e-4f);
        rec.shape = std::make_unique<btSphereShape>(r);
        return true;
    }
    if (auto* cap = std::get_if<CapsuleShape>(&def.shape)) {
        const int axis = std::clamp(cap->direction, 0, 2);
        const float radial = axis == 0 ? MaxAbs(s.y, s.z) : axis == 1 ? MaxAbs(s.x, s.z) : MaxAbs(s.x, s.y);
        const float r = std::max(cap->radius * radial, 1e-4f);
        const float h = std::max(cap->height * s[axis] - 2.0f * r, 0.0f);
        if (axis == 0) rec.shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (axis == 1) rec.shape = std::make_unique<btCapsuleShape>(r, h);
        else rec.shape = std::make_unique<btCapsuleShapeZ>(r, h);
        return true;
    }
    if (auto* hull = std::get_if<ConvexHullShape>(&def.shape)) {
        if (hull->points.size() < 4) {
            why = "a convex hull needs at least 4 points";
            return false;
        }
        auto shape = std::make_unique<btConvexHullShape>();
        for (const Vec3& p : hull->points) shape->addPoint(ToBt(p * scale), false);
        shape->recalcLocalAabb();
        shape->setMargin(kHullMargin);
        rec.shape = std::move(shape);
        return true;
    }
    if (auto* mesh = std::get_if<MeshShape>(&def.shape)) {
        if (!mesh->mesh || mesh->mesh->indices.size() < 3 || mesh->mesh->vertices.empty()) {
            why = "a mesh collider without triangles";
            return false;
        }
        const TriangleMesh& m = *mesh->mesh;
        for (uint32_t i : m.indices)
            if (i >= m.vertices.size()) {
                why = "a mesh collider with an index past its vertices";
                return false;
            }
        // Bullet reads the game's arrays in place; the collider keeps the mesh alive.
        btIndexedMesh part;
        part.m_numTriangles = int(m.indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m.indices.data());
        part.m_triangleIndexStride = 3 * sizeof(uint32_t);
        part.m_numVertices = int(m.vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.vertices.data());
        part.m_vertexStride = sizeof(Vec3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        auto array = std::make_unique<btTriangleIndexVertexArray>();
        array->addIndexedMesh(part, PHY_INTEGER);
        auto bvh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
        rec.meshData = std::move(array);
        rec.isMesh = true;
        if (glm::all(glm::equal(scale, Vec3(1.0f)))) {
            rec.shape = std::move(bvh);
        } else {
            rec.shape = std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), ToBt(scale));
            rec.innerShape = std::move(bvh);
        }
        return true;
    }
    why = "an unknown collider shape";
    return false;
}

float ShapeVolume(const btCollisionShape* s) {
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 e = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
            return float(8.0 * e.x() * e.y() * e.z());
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = float(static_cast<const btSphereShape*>(s)->getRadius());
            return 4.18879f * r * r * r;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* c = static_cast<const btCapsuleShape*>(s);
            const float r = float(c->getRadius()), h = float(2.0 * c->getHalfHeight());
            return 3.14159f * r * r * h + 4.18879f * r * r * r;
        }
        default: {
            btVector3 mn, mx;
            s->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 e = mx - mn;
            return float(std::max(btScalar(1e-9), e.x() * e.y() * e.z()));
        }
    }
}

}  // namespace eng::physics_detail
