// Ray casts against the scene's solid colliders: nearest hit, layer mask per collider
// (compound children included), triggers never hit.
#include "world_impl.h"

namespace eng {

using namespace physics_detail;

namespace {

// Closest solid hit along a ray, honouring the layer mask per collider (compound children
// included) and skipping triggers, which never enter Bullet anyway.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    const PhysicsWorld::Impl* impl;
    uint32_t mask;
    ColliderRec* hitCollider = nullptr;
    RayCallback(const btVector3& from, const btVector3& to, const PhysicsWorld::Impl* i, uint32_t m)
        : ClosestRayResultCallback(from, to), impl(i), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return (impl->LayerBitsOf(o) & mask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* c = impl->ColliderOf(r.m_collisionObject, child);
        if (!c || c->isTrigger || !((mask >> c->layer) & 1u)) return m_closestHitFraction;
        hitCollider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           uint32_t layerMask) {
    hit = RaycastHit{};
    const float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0.0f)) return false;
    impl_->SyncStructure();
    const Vec3 dir = direction / len;
    const float reach = std::min(maxDistance, 1e6f);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    RayCallback cb(from, to, impl_.get(), layerMask);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.hitCollider) return false;
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    hit.distance = float(cb.m_closestHitFraction) * reach;
    hit.collider = cb.hitCollider->comp;
    hit.rigidbody = cb.hitCollider->body ? cb.hitCollider->body->comp : nullptr;
    return true;
}

}  // namespace eng
