// Ray casts against the scene's solid colliders: nearest hit, layer mask per collider
// (compound children included), triggers never hit.
//
// Most casts are short rays from the wheels down to the road, every frame. Bullet's world
// ray test walks its broadphase, then each mesh tile's tree with a callback per triangle,
// and that cost more than the rest of the frame's behaviours together. So static meshes are
// crossed through their grids (ray_grid.h), and everything else is first held against its
// bounding box (hulls and boxes also against their faces): only a ray that may touch the
// shape reaches Bullet's exact test of that one object.
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ray_grid.h"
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

// The nearest hit found so far, as a fraction of the ray's reach.
struct Nearest {
    float fraction = 1.0f;
    Vec3 normal{0.0f};
    ColliderRec* collider = nullptr;
};

// Boxes are widened by a millimetre before a ray is held against them: a flat mesh's box has
// no thickness, and a ray meeting it there must not be lost to rounding.
constexpr float kBoxPad = 1e-3f;

bool RayCrossesBox(const RaySegment& ray, const btVector3& mn, const btVector3& mx, float best, float& t0, float& t1) {
    return ray.Box(ToGlm(mn) - Vec3(kBoxPad), ToGlm(mx) + Vec3(kBoxPad), best, t0, t1);
}

// Bullet's exact test of a convex shape runs GJK, microseconds a shape, and most rays that
// reach it miss or start inside it (a car's rays start in its own body, where a convex shape
// does not stop them). So hulls and boxes are first held against their faces in their own
// frame, pushed out by the margin and a few centimetres: a ray that misses those, or
// starts deeper inside than that, cannot hit. The rest go to Bullet.
struct ConvexFaces {
    std::vector<btVector3> unscaled;  // the hull's own points and scaling, what it is known by
    btVector3 scaling{1, 1, 1};
    std::vector<btVector3> points;  // the scaled points the planes were made from
    float margin = 0.0f;
    std::vector<btVector4> planes;  // outward unit normal, and the support distance along it
};

// Faces of a hull, made once for its points and kept: looked up by the points themselves,
// so a hull built again elsewhere never meets planes that are not its own.
const ConvexFaces& FacesOf(const btConvexHullShape& hull) {
    thread_local std::vector<std::unique_ptr<ConvexFaces>> known;
    const int n = hull.getNumPoints();
    const float margin = float(hull.getMargin());
    const btVector3* own = hull.getUnscaledPoints();
    for (const auto& f : known) {
        if (int(f->unscaled.size()) != n || f->margin != margin || !(f->scaling == hull.getLocalScaling())) continue;
        if (n == 0 || std::memcmp(f->unscaled.data(), own, sizeof(btVector3) * size_t(n)) == 0) return *f;
    }
    if (known.size() >= 64) known.clear();  // hulls of scenes long gone
    auto f = std::make_unique<ConvexFaces>();
    f->margin = margin;
    f->unscaled.assign(own, own + n);
    f->scaling = hull.getLocalScaling();
    for (int i = 0; i < n; ++i) f->points.push_back(hull.getScaledPoint(i));
    btConvexHullComputer computer;
    if (n > 0) computer.compute(&f->points[0].x(), int(sizeof(btVector3)), n, 0, 0);
    btVector3 centre(0, 0, 0);
    for (const btVector3& p : f->points) centre += p;
    centre /= btScalar(std::max(n, 1));
    for (int i = 0; i < computer.faces.size(); ++i) {
        // The face's normal from its outline (Newell's sum), turned away from the centre.
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[i]];
        const btConvexHullComputer::Edge* e = first;
        btVector3 normal(0, 0, 0);
        btVector3 onFace = computer.vertices[e->getSourceVertex()];
        do {
            const btVector3& a = computer.vertices[e->getSourceVertex()];
            const btVector3& b = computer.vertices[e->getTargetVertex()];
            normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                                (a.x() - b.x()) * (a.y() + b.y()));
            e = e->getNextEdgeOfFace();
        } while (e != first);
        if (normal.length2() < 1e-20f) continue;
        normal.normalize();
        if (normal.dot(onFace - centre) < 0) normal = -normal;
        // Every point lies behind the plane, whatever rounding the hull was built with.
        btScalar support = -BT_LARGE_FLOAT;
        for (const btVector3& p : f->points) support = std::max(support, normal.dot(p));
        f->planes.emplace_back(normal.x(), normal.y(), normal.z(), support);
    }
    known.push_back(std::move(f));
    return *known.back();
}

// False when the segment from + delta·f, f in [0, best), can be told not to hit the convex
// shape at `where`; true when Bullet has to answer.
bool MayHitConvex(const btCollisionShape* shape, const btTransform& where, const btVector3& from,
                  const btVector3& delta, float best) {
    // Bullet's cast stops once within about a centimetre of the shape, so a ray passing that
    // close counts as a hit: the faces are pushed out further than that.
    constexpr btScalar kPad = 3e-2f;
    const btVector3 o = where.invXform(from);
    const btVector3 d = delta * where.getBasis();  // into the shape's frame
    auto clip = [&](const btVector3& n, btScalar support, btScalar core, btScalar& lo, btScalar& hi, bool& deep) {
        const btScalar at = n.dot(o);
        deep = deep && at < core;
        const btScalar room = support - at, rate = n.dot(d);
        if (rate > 1e-12f) hi = std::min(hi, room / rate);
        else if (rate < -1e-12f) lo = std::max(lo, room / rate);
        else if (room < 0) hi = -1;  // parallel to the face, and outside it
    };
    btScalar lo = 0, hi = best;
    bool deep = true;
    const int type = shape->getShapeType();
    if (type == CONVEX_HULL_SHAPE_PROXYTYPE) {
        // Its box in its own frame first (margin included): six faces instead of dozens.
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        btScalar boxLo = 0, boxHi = best;
        bool unused = false;
        for (int axis = 0; axis < 3 && boxLo <= boxHi; ++axis) {
            btVector3 n(0, 0, 0);
            n[axis] = 1;
            clip(n, mx[axis] + kPad, 0, boxLo, boxHi, unused);
            n[axis] = -1;
            clip(n, -mn[axis] + kPad, 0, boxLo, boxHi, unused);
        }
        if (boxLo > boxHi) return false;
        const ConvexFaces& f = FacesOf(*static_cast<const btConvexHullShape*>(shape));
        if (f.planes.empty()) return true;
        for (const btVector4& p : f.planes) {
            const btVector3 n(p.x(), p.y(), p.z());
            clip(n, p.w() + f.margin + kPad, p.w() - f.margin - kPad, lo, hi, deep);
            if (!deep && lo > hi) return false;  // outside, and missing it already
        }
    } else if (type == BOX_SHAPE_PROXYTYPE) {
        // A box's margin lies inside its extents, rounding its edges.
        const auto* box = static_cast<const btBoxShape*>(shape);
        const btVector3 half = box->getHalfExtentsWithMargin();
        const btScalar margin = box->getMargin();
        for (int axis = 0; axis < 3; ++axis)
            for (btScalar sign : {btScalar(1), btScalar(-1)}) {
                btVector3 n(0, 0, 0);
                n[axis] = sign;
                clip(n, half[axis] + kPad, half[axis] - margin - kPad, lo, hi, deep);
            }
    } else {
        return true;
    }
    return !deep && lo <= hi;
}

// Bullet's exact test of one object, taking only a hit nearer than the best so far.
void TestObject(const btCollisionObject* o, const btTransform& from, const btTransform& to, RayCallback& cb,
                Nearest& best) {
    cb.m_closestHitFraction = best.fraction;
    cb.hitCollider = nullptr;
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                    o->getWorldTransform(), cb);
    if (!cb.hitCollider || !(cb.m_closestHitFraction < best.fraction)) return;
    best.fraction = float(cb.m_closestHitFraction);
    best.normal = ToGlm(cb.m_hitNormalWorld);
    best.collider = cb.hitCollider;
}

// One ray's walk over the scene: the static solids (meshes through their grids), then the
// bodies child by child, keeping the nearest hit.
struct RayQuery {
    PhysicsWorld::Impl& impl;
    uint32_t layerMask;
    Vec3 origin, end, delta;  // delta: end - origin
    RaySegment ray;
    btVector3 from, to;
    btTransform fromT, toT;
    RayCallback& cb;
    Nearest best;
    float t0 = 0.0f, t1 = 0.0f;  // the stretch of the ray in the box last crossed

    // A mesh's stretch of the ray, walked through its grid. In the broadphase's tree a mesh
    // is several tiles but one grid: its tiles' stretches are gathered first, then the grid
    // walks their union once.
    struct MeshStretch {
        ColliderRec* rec;
        float t0, t1;
    };
    MeshStretch meshes[8];
    size_t meshCount = 0;

    RayQuery(PhysicsWorld::Impl& i, uint32_t mask, const Vec3& o, const Vec3& e, RayCallback& callback)
        : impl(i),
          layerMask(mask),
          origin(o),
          end(e),
          delta(e - o),
          ray(o, delta),
          from(ToBt(o)),
          to(ToBt(e)),
          fromT(btQuaternion::getIdentity(), from),
          toT(btQuaternion::getIdentity(), to),
          cb(callback) {}

    void WalkMesh(const MeshStretch& m) {
        Vec3 n;
        if (RayMeshGrid(impl.GridOf(*m.rec), origin, delta, m.t0, m.t1, best.fraction, n)) {
            best.normal = n;
            best.collider = m.rec;
        }
    }
    void VisitLeaf(const btDbvtNode* leaf);
    void StaticsFromList();
    void StaticsThroughTree(float reach);
    void Bodies();
};

void RayQuery::VisitLeaf(const btDbvtNode* leaf) {
    const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() != PhysicsWorld::Impl::kStaticObject) return;  // bodies below
    auto* c = static_cast<ColliderRec*>(o->getUserPointer());
    if (c->isTrigger || !((layerMask >> c->layer) & 1u)) return;
    if (!RayCrossesBox(ray, proxy->m_aabbMin, proxy->m_aabbMax, best.fraction, t0, t1)) return;
    if (!c->isMesh) {
        TestObject(o, fromT, toT, cb, best);
        return;
    }
    for (size_t i = 0; i < meshCount; ++i) {
        if (meshes[i].rec != c) continue;
        meshes[i].t0 = std::min(meshes[i].t0, t0);
        meshes[i].t1 = std::max(meshes[i].t1, t1);
        return;
    }
    if (meshCount == std::size(meshes)) {
        WalkMesh(meshes[0]);
        std::copy(meshes + 1, meshes + meshCount, meshes);
        --meshCount;
    }
    meshes[meshCount++] = MeshStretch{c, t0, t1};
}

// A scene has a handful of static solids (the track's meshes, a few props): each is held
// against the ray from the world's list, a mesh by its grid's box and then through its grid,
// which spares the walk down the broadphase's tree of mesh tiles that every wheel's ray used
// to make.
void RayQuery::StaticsFromList() {
    for (ColliderRec* c : impl.staticSolids) {
        if (!((layerMask >> c->layer) & 1u)) continue;
        if (c->isMesh) {
            const MeshGrid& grid = impl.GridOf(*c);
            if (grid.empty()) continue;
            const MeshGrid::Bounds& b = grid.box();
            if (ray.Box(b.mn - Vec3(kBoxPad), b.mx + Vec3(kBoxPad), best.fraction, t0, t1))
                WalkMesh(MeshStretch{c, t0, t1});
            continue;
        }
        for (const auto& o : c->staticObjects) {
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            if (proxy && RayCrossesBox(ray, proxy->m_aabbMin, proxy->m_aabbMax, best.fraction, t0, t1))
                TestObject(o.get(), fromT, toT, cb, best);
        }
    }
}

// A scene with many static solids goes through the broadphase's tree, descending only into
// boxes the ray passes through. Boxes are first held against the ray's own box, which for a
// short ray is nearly as sharp as the ray and far cheaper; a long ray's box takes in much it
// does not cross.
void RayQuery::StaticsThroughTree(float reach) {
    const Vec3 rayMin = glm::min(origin, end) - Vec3(kBoxPad), rayMax = glm::max(origin, end) + Vec3(kBoxPad);
    const bool longRay = reach > 4.0f;
    for (const btDbvt& tree : impl.broadphase.m_sets) {
        if (!tree.m_root) continue;
        const btDbvtNode* stack[64];
        int depth = 0;
        stack[depth++] = tree.m_root;
        while (depth > 0) {
            const btDbvtNode* node = stack[--depth];
            const btVector3& nmn = node->volume.Mins();
            const btVector3& nmx = node->volume.Maxs();
            if (nmn.x() > rayMax.x || nmn.y() > rayMax.y || nmn.z() > rayMax.z || nmx.x() < rayMin.x ||
                nmx.y() < rayMin.y || nmx.z() < rayMin.z)
                continue;
            if (longRay && !RayCrossesBox(ray, nmn, nmx, best.fraction, t0, t1)) continue;
            if (node->isleaf()) {
                VisitLeaf(node);
            } else if (depth + 2 <= int(std::size(stack))) {
                stack[depth++] = node->childs[1];
                stack[depth++] = node->childs[0];
            } else {
                // Deeper than a scene's tree grows: Bullet's own walk of this one tree.
                struct Leaves : btDbvt::ICollide {
                    RayQuery* query;
                    void Process(const btDbvtNode* n) override { query->VisitLeaf(n); }
                } leaves;
                leaves.query = this;
                btDbvt::enumLeaves(node, leaves);
            }
        }
    }
}

// The boxes of a body for the ray casts, worked out again only when the body moved or its
// compound changed: the very values getAabb gives for the pose (validating builds check).
const BodyRec::RayBoxes& RayBoxesOf(BodyRec& b, const btCollisionShape* shape, const btTransform& bodyT) {
    BodyRec::RayBoxes& r = b.rayBoxes;
    if (r.shape != shape || r.changes != b.compoundChanges || std::memcmp(&r.at, &bodyT, sizeof bodyT) != 0) {
        r.shape = shape;
        r.changes = b.compoundChanges;
        r.at = bodyT;
        shape->getAabb(bodyT, r.min, r.max);
        const int n = shape->isCompound() ? static_cast<const btCompoundShape*>(shape)->getNumChildShapes() : 0;
        r.children.assign(size_t(n), BodyRec::RayBoxes::Child{});
    } else if constexpr (kValidateCaches) {
        btVector3 mn, mx;
        shape->getAabb(bodyT, mn, mx);
        if (!(mn == r.min) || !(mx == r.max))
            FailCacheCheck("ray boxes: body " + std::to_string(b.id) + " on '" + b.object->name +
                           "' keeps a box its shape no longer has");
    }
    return r;
}

const BodyRec::RayBoxes::Child& ChildBoxOf(BodyRec& b, const btCompoundShape& compound, int i) {
    auto& children = b.rayBoxes.children;
    if (size_t(i) >= children.size()) children.resize(size_t(i) + 1);  // a compound's children are known up front
    BodyRec::RayBoxes::Child& c = children[size_t(i)];
    const btCollisionShape* child = compound.getChildShape(i);
    if (!c.known) {
        c.known = true;
        c.world = b.rayBoxes.at * compound.getChildTransform(i);
        child->getAabb(c.world, c.min, c.max);
    } else if constexpr (kValidateCaches) {
        const btTransform world = b.rayBoxes.at * compound.getChildTransform(i);
        btVector3 mn, mx;
        child->getAabb(world, mn, mx);
        if (std::memcmp(&world, &c.world, sizeof world) != 0 || !(mn == c.min) || !(mx == c.max))
            FailCacheCheck("ray boxes: body " + std::to_string(b.id) + " on '" + b.object->name + "' child " +
                           std::to_string(i) + " keeps a pose or box it no longer has");
    }
    return c;
}

// Bodies from our own list, each held against its box where it is now (the broadphase's may
// lag a step behind), then child by child: only the children on a masked layer whose own box
// the ray crosses reach the exact test.
void RayQuery::Bodies() {
    btCollisionWorld::ClosestRayResultCallback childCb(from, to);
    for (const auto& bp : impl.bodies) {
        BodyRec& b = *bp;
        if (!b.built || !b.bt || !b.bt->isInWorld() || !(b.layerBits & layerMask)) continue;
        const btCollisionObject* o = b.bt.get();
        const btCollisionShape* shape = o->getCollisionShape();
        if (!shape) continue;
        const btTransform& bodyT = o->getWorldTransform();
        const BodyRec::RayBoxes& boxes = RayBoxesOf(b, shape, bodyT);
        if (!RayCrossesBox(ray, boxes.min, boxes.max, best.fraction, t0, t1)) continue;
        if (!shape->isCompound()) {
            TestObject(o, fromT, toT, cb, best);
            continue;
        }
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* child = compound->getChildShape(i);
            auto* c = static_cast<ColliderRec*>(child->getUserPointer());
            if (!c || c->isTrigger || !((layerMask >> c->layer) & 1u)) continue;
            const BodyRec::RayBoxes::Child& box = ChildBoxOf(b, *compound, i);
            if (!RayCrossesBox(ray, box.min, box.max, best.fraction, t0, t1)) continue;
            const btTransform& childT = box.world;
            if (!MayHitConvex(child, childT, from, to - from, best.fraction)) continue;
            childCb.m_closestHitFraction = best.fraction;
            childCb.m_collisionObject = nullptr;
            btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), child, childT, childCb);
            if (!childCb.m_collisionObject || !(childCb.m_closestHitFraction < best.fraction)) continue;
            best.fraction = float(childCb.m_closestHitFraction);
            best.normal = ToGlm(childCb.m_hitNormalWorld);
            best.collider = c;
        }
    }
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           uint32_t layerMask) {
    hit = RaycastHit{};
    const float len = glm::length(direction);
    if (len < 1e-9f || !(maxDistance > 0.0f)) return false;
    // A ray from nowhere or towards nowhere meets nothing (the box tests would let it by).
    if (!std::isfinite(len) || !std::isfinite(origin.x + origin.y + origin.z)) return false;
    impl_->SyncStructure();
    const Vec3 dir = direction / len;
    const float reach = std::min(maxDistance, 1e6f);
    const Vec3 end = origin + dir * reach;
    const Vec3 delta = end - origin;
    const btVector3 from = ToBt(origin), to = ToBt(end);
    RayCallback cb(from, to, impl_.get(), layerMask);

    if (UsingBulletRaycasts()) {
        impl_->world.rayTest(from, to, cb);
        if (!cb.hasHit() || !cb.hitCollider) return false;
        hit.point = ToGlm(cb.m_hitPointWorld);
        hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
        hit.distance = float(cb.m_closestHitFraction) * reach;
        hit.collider = cb.hitCollider->comp;
        hit.rigidbody = cb.hitCollider->body ? cb.hitCollider->body->comp : nullptr;
        return true;
    }

    RayQuery q(*impl_, layerMask, origin, end, cb);
    constexpr size_t kListedStatics = 64;
    if (impl_->staticSolids.size() <= kListedStatics) q.StaticsFromList();
    else q.StaticsThroughTree(reach);
    for (size_t i = 0; i < q.meshCount; ++i) q.WalkMesh(q.meshes[i]);
    q.Bodies();
    const Nearest& best = q.best;
    if (!best.collider) return false;
    hit.point = origin + delta * best.fraction;
    hit.normal = glm::normalize(best.normal);
    hit.distance = best.fraction * reach;
    hit.collider = best.collider->comp;
    hit.rigidbody = best.collider->body ? best.collider->body->comp : nullptr;
    return true;
}

}  // namespace eng
