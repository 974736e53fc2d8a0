// Bullet shapes from collider definitions. The object's scale is baked into the shape when
// the collider joins the world (a later change of scale is not followed).
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "internal.h"

namespace eng::physics_detail {

namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Hull margins inflate the hull; keep them small so triggers and contacts sit on the surface.
constexpr float kHullMargin = 0.01f;

// The corners of the hull of `points` (scaled), in the order given. Every contact test and
// overlap asks the hull for its farthest point along some direction, point by point; points
// inside the hull or on its faces never answer, and a car's body sections put half of theirs
// there. The hull computer's corners are matched back to the given points, so the shape
// stays the one the points describe.
std::vector<Vec3> HullCorners(const std::vector<Vec3>& points, const Vec3& scale) {
    std::vector<Vec3> scaled;
    scaled.reserve(points.size());
    for (const Vec3& p : points) scaled.push_back(p * scale);
    btConvexHullComputer hc;
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    const btScalar built = hc.compute(&scaled[0].x, int(sizeof(Vec3)), int(scaled.size()), 0, 0);
    if (built < 0 || hc.vertices.size() < 4) return scaled;  // flat or degenerate: keep all
    std::vector<char> keep(scaled.size(), 0);
    for (int v = 0; v < hc.vertices.size(); ++v) {
        const Vec3 c = ToGlm(hc.vertices[v]);
        size_t best = 0;
        float bestD = std::numeric_limits<float>::max();
        for (size_t i = 0; i < scaled.size(); ++i) {
            const Vec3 d = scaled[i] - c;
            const float dd = glm::dot(d, d);
            if (dd < bestD) bestD = dd, best = i;
        }
        keep[best] = 1;
    }
    std::vector<Vec3> out;
    for (size_t i = 0; i < scaled.size(); ++i)
        if (keep[i]) out.push_back(scaled[i]);
    return out.size() >= 4 ? out : scaled;
}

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
        for (const Vec3& p : HullCorners(hull->points, scale)) shape->addPoint(ToBt(p), false);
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
        // Bullet reads the game's vertices in place (the collider keeps the mesh alive); each
        // tile holds the indices of the triangles whose centre falls in it.
        const size_t count = m.indices.size() / 3;
        constexpr size_t kTileTriangles = 2048;
        Vec3 mn(m.vertices[0]), mx(m.vertices[0]);
        for (const Vec3& v : m.vertices) {
            mn = glm::min(mn, v);
            mx = glm::max(mx, v);
        }
        const int side = std::max(1, int(std::ceil(std::sqrt(double(count) / kTileTriangles))));
        const float sx = std::max(mx.x - mn.x, 1e-3f) / float(side), sz = std::max(mx.z - mn.z, 1e-3f) / float(side);
        // Each triangle's tile, then the tiles' sizes, so that each tile's indices are
        // allocated once at their size.
        std::vector<uint32_t> tileOf(count);
        std::vector<size_t> tileCount(size_t(side) * size_t(side), 0);
        for (size_t t = 0; t < count; ++t) {
            const uint32_t* i = &m.indices[3 * t];
            const Vec3 c = (m.vertices[i[0]] + m.vertices[i[1]] + m.vertices[i[2]]) / 3.0f;
            const int tx = std::clamp(int((c.x - mn.x) / sx), 0, side - 1);
            const int tz = std::clamp(int((c.z - mn.z) / sz), 0, side - 1);
            tileOf[t] = uint32_t(size_t(tz) * size_t(side) + size_t(tx));
            ++tileCount[tileOf[t]];
        }
        std::vector<std::vector<uint32_t>> buckets(tileCount.size());
        for (size_t k = 0; k < buckets.size(); ++k) buckets[k].reserve(3 * tileCount[k]);
        for (size_t t = 0; t < count; ++t) {
            const uint32_t* i = &m.indices[3 * t];
            buckets[tileOf[t]].insert(buckets[tileOf[t]].end(), i, i + 3);
        }
        std::vector<uint32_t>().swap(tileOf);
        const bool unscaled = glm::all(glm::equal(scale, Vec3(1.0f)));
        for (auto& bucket : buckets) {
            if (bucket.empty()) continue;
            ColliderRec::MeshTile tile;
            tile.triangles = bucket.size() / 3;
            // A tile's corners mostly lie close together in the vertex array: then its
            // indices are kept as 16-bit offsets from the first, and Bullet reads them so.
            const auto [lo, hi] = std::minmax_element(bucket.begin(), bucket.end());
            const uint32_t first = *lo;
            btIndexedMesh part;
            part.m_numTriangles = int(tile.triangles);
            part.m_vertexStride = sizeof(Vec3);
            part.m_vertexType = PHY_FLOAT;
            PHY_ScalarType indexType = PHY_INTEGER;
            if (*hi - first <= 0xFFFFu) {
                tile.shortIndices.reserve(bucket.size());
                for (uint32_t i : bucket) tile.shortIndices.push_back(uint16_t(i - first));
                std::vector<uint32_t>().swap(bucket);
                part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(tile.shortIndices.data());
                part.m_triangleIndexStride = 3 * sizeof(uint16_t);
                part.m_numVertices = int(*std::max_element(tile.shortIndices.begin(), tile.shortIndices.end())) + 1;
                part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.vertices.data() + first);
                indexType = PHY_SHORT;
            } else {
                tile.indices = std::move(bucket);
                part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(tile.indices.data());
                part.m_triangleIndexStride = 3 * sizeof(uint32_t);
                part.m_numVertices = int(m.vertices.size());
                part.m_vertexBase = reinterpret_cast<const unsigned char*>(m.vertices.data());
            }
            part.m_indexType = indexType;
            auto array = std::make_unique<btTriangleIndexVertexArray>();
            array->addIndexedMesh(part, indexType);
            auto bvh = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
            if (!unscaled) tile.scaled = std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), ToBt(scale));
            tile.bvh = std::move(bvh);
            tile.data = std::move(array);
            rec.tiles.push_back(std::move(tile));
        }
        rec.isMesh = true;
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
