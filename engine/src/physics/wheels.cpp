// The vehicle step: cast every wheel of a body, push the chassis with the suspension, then
// solve the tyre impulses against the wheels' own spin. Runs before Bullet's step so the
// chassis enters the contact solver with the velocity the wheels gave it.
//
// Why not btRaycastVehicle: it shakes at rest, applies rolling friction oddly, measures
// travel in centimetres and casts a thin ray that falls into gaps and takes triggers for
// ground. Here each wheel is a sphere of its radius swept along the suspension, against
// meshes in closed form (sweep.cpp) and against other shapes with Bullet's convex cast.
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "world_impl.h"

namespace eng {

using namespace physics_detail;

namespace {

// Steeper contacts than this (cosine to the suspension axis, and to the world's up) are
// walls, not ground: the chassis collider deals with walls. Both: a car leaning away from a
// wall would otherwise take the wall for ground under its wheels, be pushed off it, lean
// further, and roll over onto it.
constexpr float kMinGroundNormalUp = 0.3f;
// The cast starts this many radii above the fully compressed wheel, so a wheel pushed past
// its bump stop still finds the ground it is sunk into.
constexpr float kCastHeadroom = 1.0f;

glm::mat3 ToGlmMat(const btMatrix3x3& m) {
    glm::mat3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) r[col][row] = float(m[row][col]);
    return r;
}

struct Collector : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    const btCollisionObject* self = nullptr;
    bool staticOnly = false;
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o != self && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) &&
            (!staticOnly || o->getUserIndex() == PhysicsWorld::Impl::kStaticObject))
            out->push_back(o);
        return true;
    }
};

struct SphereCast : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* object = nullptr;
    btVector3 normal{0, 1, 0}, point{0, 0, 0};
    int child = -1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

// An object's world pose and scale, worked out from the root down in one pass with the very
// operations Transform uses (so the same numbers): Transform's own getters walk to the root
// again for every level, and a wheel asks for its rotation and a point.
struct WorldPose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
};

// The pose of an object whose parent has the world pose `parent`.
WorldPose WorldPoseUnder(const WorldPose& parent, const Transform& t) {
    WorldPose p;
    p.position = parent.position + parent.rotation * (parent.scale * t.localPosition());
    p.rotation = glm::normalize(parent.rotation * t.localRotation());
    p.scale = parent.scale * t.localScale();
    return p;
}

WorldPose WorldPoseOf(const Object& o) {
    const Object* chain[32];
    int n = 0;
    for (const Object* a = &o; a; a = a->parent()) {
        if (n == 32) {
            const Transform& t = o.transform();
            return WorldPose{t.position(), t.rotation(), t.lossyScale()};
        }
        chain[n++] = a;
    }
    const Transform& root = chain[n - 1]->transform();
    WorldPose p{root.localPosition(), root.localRotation(), root.localScale()};
    for (int i = n - 2; i >= 0; --i) p = WorldPoseUnder(p, chain[i]->transform());
    return p;
}

bool BoxesOverlap(const Vec3& amn, const Vec3& amx, const Vec3& bmn, const Vec3& bmx) {
    return amn.x <= bmx.x && amx.x >= bmn.x && amn.y <= bmx.y && amx.y >= bmn.y && amn.z <= bmx.z && amx.z >= bmn.z;
}

}  // namespace

// The rig's static load shares and anti-roll partners, from the wheels' places.
void SolveRigShares(std::vector<BodyRec::RigWheel>& rig, float invMass) {
    constexpr size_t kMaxShared = 16;
    glm::vec2 pos[kMaxShared];
    float share[kMaxShared];
    const size_t n = std::min(rig.size(), kMaxShared);
    for (size_t i = 0; i < n; ++i) pos[i] = glm::vec2(rig[i].placed.x, rig[i].placed.z);
    SolveSprungMasses({pos, n}, invMass > 0.0f ? float(1.0 / double(invMass)) : 0.0f, {share, n});
    for (size_t i = 0; i < rig.size(); ++i) rig[i].share = i < n ? share[i] : 0.0f;
    // An axle's partner: the nearest wheel across the car's centre line.
    for (size_t i = 0; i < rig.size(); ++i) {
        const Vec3 di = rig[i].placed;
        size_t partner = rig.size();
        float bestScore = std::numeric_limits<float>::max();
        for (size_t j = 0; j < rig.size(); ++j) {
            if (j == i) continue;
            const Vec3 dj = rig[j].placed;
            if ((di.x < 0) == (dj.x < 0)) continue;
            const float score = std::fabs(di.z - dj.z) + std::fabs(di.x + dj.x);
            if (score < bestScore) bestScore = score, partner = j;
        }
        rig[i].partner = partner;
    }
}

// One vehicle's step: what its stages share.
struct PhysicsWorld::Impl::VehicleStep {
    BodyRec& body;
    btRigidBody* bt;
    float dt;
    float gravity;  // its size
    Vec3 worldUp;
    ChassisState ch;     // the chassis as the wheels' impulses leave it
    ChassisState start;  // the damper reads the velocity before this step's forces
    float invMass;
    Vec3 bodyScale;
    bool rigSame = false;  // the rig is as it was last step (see BodyRec::rig)

    VehicleStep(BodyRec& b, float step, const Vec3& g)
        : body(b),
          bt(b.bt.get()),
          dt(step),
          gravity(glm::length(g)),
          worldUp(gravity > 0.0f ? -g / gravity : Vec3(0, 1, 0)) {
        ch.v = ToGlm(bt->getLinearVelocity());
        ch.w = ToGlm(bt->getAngularVelocity());
        ch.com = ToGlm(bt->getCenterOfMassPosition());
        ch.invMass = float(bt->getInvMass());
        ch.invInertia = ToGlmMat(bt->getInvInertiaTensorWorld());
        start = ch;
        start.v = body.stepStartVelocity;
        start.w = body.stepStartAngular;
        invMass = float(bt->getInvMass());
        bodyScale = body.object->transform().localScale();
    }
    bool IsGround(const Vec3& n, const Vec3& wheelUp) const {
        return glm::dot(n, wheelUp) >= kMinGroundNormalUp && glm::dot(n, worldUp) >= kMinGroundNormalUp;
    }
};

namespace {

// The velocity of the ground under a wheel at its contact (zero for static ground).
Vec3 GroundVelocity(const WheelWork& w) {
    if (!w.ground || !w.ground->body || !w.ground->body->built) return Vec3(0.0f);
    btRigidBody* g = w.ground->body->bt.get();
    return ToGlm(g->getVelocityInLocalPoint(ToBt(w.point) - g->getCenterOfMassPosition()));
}

// The wheel's spin over the step, from its torques and load.
SpinModel SpinOf(const WheelWork& w, float dt) {
    const WheelColliderDef& s = w.wheel->settings;
    SpinModel m;
    m.omega0 = w.omega0;
    m.radius = std::max(s.radius, 0.01f);
    m.inertia = std::max(0.5f * s.mass * m.radius * m.radius, 1e-3f);
    m.motorTorque = w.wheel->motorTorque;
    m.holdTorque =
        std::fabs(w.wheel->brakeTorque) + (w.grounded ? std::max(s.rollingResistance, 0.0f) * w.load * m.radius : 0.0f);
    m.damping = std::max(s.wheelDampingRate, 0.0f);
    m.dt = dt;
    return m;
}

}  // namespace

// Cast every wheel, push the chassis with the suspension, solve the tyres against the wheels'
// spin, and hand the results to the wheels and the chassis.
void PhysicsWorld::Impl::StepVehicle(BodyRec& body, float dt) {
    VehicleStep v(body, dt, self.def_.gravity);
    if (!GatherWheels(v)) return;
    PlaceWheels(v);
    KeepRig(v);
    CastWheels(v);
    Suspension(v);
    TyreForces(v);
    WriteWheelResults(v);
}

// The body's wheels that take part, into wheelWork; whether the rig is as it was.
bool PhysicsWorld::Impl::GatherWheels(VehicleStep& v) {
    BodyRec& body = v.body;
    auto& work = wheelWork;
    work.clear();
    for (ColliderRec* rec : body.wheels) {
        if (rec->inert) continue;
        WheelWork& w = work.emplace_back();
        w.wheel = static_cast<WheelCollider*>(rec->comp);
        w.rec = rec;
        w.omega0 = w.wheel->omega_;
    }
    if (work.empty()) return false;
    bool rigSame = body.rigKept && body.rig.size() == work.size() && body.rigInvMass == v.invMass &&
                   body.rigBodyScale == v.bodyScale && body.rigCom.p == body.comFrame.p &&
                   body.rigCom.q == body.comFrame.q;
    for (size_t i = 0; rigSame && i < work.size(); ++i) {
        const BodyRec::RigWheel& r = body.rig[i];
        const Transform& t = work[i].rec->object->transform();
        rigSame = r.rec == work[i].rec && r.localPosition == t.localPosition() &&
                  r.localRotation == t.localRotation() && r.localScale == t.localScale() &&
                  r.center == work[i].wheel->settings.center;
    }
    v.rigSame = rigSame;
    return true;
}

// Each wheel's centre and axes in the world, from the stepped body pose and the rig's local
// transforms. Wheels mostly share their parent (the body's object): its pose is worked out
// once; with the rig as it was and the parent evenly scaled, the wheel's own part comes from
// its kept local frame.
void PhysicsWorld::Impl::PlaceWheels(VehicleStep& v) {
    const BodyRec& body = v.body;
    const bool rigSame = v.rigSame;
    auto& work = wheelWork;
    const Object* lastParent = nullptr;
    WorldPose parentPose;
    for (size_t i = 0; i < work.size(); ++i) {
        WheelWork& w = work[i];
        const WheelCollider* wc = w.wheel;
        // Unsteered, the turn about the axle is the identity, which leaves the axis as it is.
        const Vec3 steered = wc->steerAngle == 0.0f
                                 ? Vec3(0, 0, 1)
                                 : glm::angleAxis(glm::radians(wc->steerAngle), Vec3(0, 1, 0)) * Vec3(0, 0, 1);
        const Object* parent = w.rec->object->parent();
        if (parent && parent != lastParent) {
            parentPose = WorldPoseOf(*parent);
            lastParent = parent;
        }
        if (rigSame && parent == body.object && parentPose.scale.x == parentPose.scale.y &&
            parentPose.scale.x == parentPose.scale.z) {
            const BodyRec::RigWheel& r = body.rig[i];
            const Quat& q = parentPose.rotation;
            w.center = parentPose.position + q * (parentPose.scale.x * r.localCenter);
            w.up = q * r.localUp;
            w.forward = q * (r.localRight * steered.x + r.localUp * steered.y + r.localForward * steered.z);
            continue;
        }
        const WorldPose pose =
            parent ? WorldPoseUnder(parentPose, w.rec->object->transform()) : WorldPoseOf(*w.rec->object);
        const Quat q = pose.rotation;
        w.up = q * Vec3(0, 1, 0);
        w.forward = q * steered;
        w.center = pose.position + pose.rotation * (pose.scale * wc->settings.center);
    }
}

// The rig: places, static load shares, anti-roll partners. Worked out from the wheels'
// places about the centre of mass in the body's frame, which only change when the rig does:
// kept between steps while nothing they come from changed.
void PhysicsWorld::Impl::KeepRig(VehicleStep& v) {
    BodyRec& body = v.body;
    const bool rigSame = v.rigSame;
    const float invMass = v.invMass;
    const Vec3 bodyScale = v.bodyScale;
    const ChassisState& ch = v.ch;
    auto& work = wheelWork;
    if (!rigSame) {
        body.rig.resize(work.size());
        body.rigKept = true;
        body.rigInvMass = invMass;
        body.rigBodyScale = bodyScale;
        body.rigCom = body.comFrame;
        const Quat toBody = glm::conjugate(body.cur.q);
        for (size_t i = 0; i < work.size(); ++i) {
            BodyRec::RigWheel& r = body.rig[i];
            const Transform& t = work[i].rec->object->transform();
            r.rec = work[i].rec;
            r.localPosition = t.localPosition();
            r.localRotation = t.localRotation();
            r.localScale = t.localScale();
            r.center = work[i].wheel->settings.center;
            r.placed = toBody * (work[i].center - ch.com);
            r.localCenter = t.localPosition() + t.localRotation() * (t.localScale() * r.center);
            r.localRight = t.localRotation() * Vec3(1, 0, 0);
            r.localUp = t.localRotation() * Vec3(0, 1, 0);
            r.localForward = t.localRotation() * Vec3(0, 0, 1);
            // Only a wheel right under the body's object is known by its local pose alone.
            body.rigKept = body.rigKept && work[i].rec->object->parent() == body.object;
        }
        SolveRigShares(body.rig, invMass);
    }
    for (size_t i = 0; i < work.size(); ++i) work[i].wheel->sprungMass_ = body.rig[i].share;
}

// Each wheel's sphere cast down its suspension, against what is near: the nearest ground
// each meets (castBest, castPoint, castNormal, castGround).
void PhysicsWorld::Impl::CastWheels(VehicleStep& v) {
    BodyRec& body = v.body;
    auto& work = wheelWork;
    Vec3 unionMin(std::numeric_limits<float>::max()), unionMax(-std::numeric_limits<float>::max());
    for (size_t i = 0; i < work.size(); ++i) {
        WheelWork& c = work[i];
        const WheelColliderDef& s = c.wheel->settings;
        c.castRadius = std::max(s.radius, 0.01f);
        const float headroom = kCastHeadroom * c.castRadius;
        c.castFrom = c.center + c.up * headroom;
        c.castDir = -c.up;
        c.castLength = headroom + std::max(s.suspensionDistance, 0.0f);
        c.castBest = std::numeric_limits<float>::max();
        const Vec3 to = c.castFrom + c.castDir * c.castLength;
        c.castMin = glm::min(c.castFrom, to) - Vec3(c.castRadius);
        c.castMax = glm::max(c.castFrom, to) + Vec3(c.castRadius);
        unionMin = glm::min(unionMin, c.castMin);
        unionMax = glm::max(unionMax, c.castMax);
    }
    FindCastCandidates(v, unionMin, unionMax);
    // A mesh is several tiles in the broadphase but one grid: the first tile met casts
    // against all of it, the others have nothing to add.
    const ColliderRec* meshesCast[8];
    size_t meshesCastCount = 0;
    for (const btCollisionObject* o : candidates) {
        const uint32_t bits = LayerBitsOf(o);
        const int type = o->getCollisionShape()->getShapeType();
        if (type == TRIANGLE_MESH_SHAPE_PROXYTYPE || type == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            ColliderRec* ground = ColliderOf(o, -1);
            if (!ground) continue;
            const ColliderRec** castEnd = meshesCast + meshesCastCount;
            if (std::find(meshesCast, castEnd, ground) != castEnd) continue;
            if (meshesCastCount < std::size(meshesCast)) meshesCast[meshesCastCount++] = ground;
            const MeshGrid& grid = GridOf(*ground);
            for (size_t i = 0; i < work.size(); ++i) {
                if (!LayersTouch(1u << work[i].rec->layer, bits)) continue;
                CastWheelOnMesh(v, work[i], grid, ground);
            }
            continue;
        }
        CastWheelsOnShape(v, o, bits);
    }

    // The body's clearance of the meshes under it, which Bullet's narrow phase asks for later
    // in the step: found now, while the mesh's cells around the car are fresh from the casts.
    // Nothing moves the body in between, so the answer is the one found then.
    for (size_t k = 0; k < meshesCastCount; ++k) NoteClearance(body, *meshesCast[k]);
}

// What the casts may meet, into `candidates`: the other bodies, asked each step, then the
// static objects near the wheels, from a list kept for a box larger than the casts' (a few
// steps of a fast car) and asked of the broadphase again when the casts leave it or a static
// changes.
void PhysicsWorld::Impl::FindCastCandidates(VehicleStep& v, const Vec3& unionMin, const Vec3& unionMax) {
    BodyRec& body = v.body;
    btRigidBody* bt = v.bt;
    candidates.clear();
    for (const auto& other : bodies) {
        const btRigidBody* o = other->bt.get();
        if (other.get() == &body || !other->built || !o || !o->isInWorld() ||
            (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
            continue;
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (proxy && BoxesOverlap(unionMin, unionMax, ToGlm(proxy->m_aabbMin), ToGlm(proxy->m_aabbMax)))
            candidates.push_back(o);
    }
    if (body.nearStaticsVersion != staticsVersion || glm::any(glm::lessThan(unionMin, body.nearStaticsMin)) ||
        glm::any(glm::greaterThan(unionMax, body.nearStaticsMax))) {
        const Vec3 room(4.0f);
        body.nearStaticsMin = unionMin - room;
        body.nearStaticsMax = unionMax + room;
        body.nearStaticsVersion = staticsVersion;
        body.nearStatics.clear();
        Collector collector;
        collector.out = &body.nearStatics;
        collector.self = bt;
        collector.staticOnly = true;
        broadphase.aabbTest(ToBt(body.nearStaticsMin), ToBt(body.nearStaticsMax), collector);
    }
    for (const btCollisionObject* o : body.nearStatics) {
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (proxy && BoxesOverlap(unionMin, unionMax, ToGlm(proxy->m_aabbMin), ToGlm(proxy->m_aabbMax)))
            candidates.push_back(o);
    }
}

// One wheel's cast against a static mesh, through its grid.
void PhysicsWorld::Impl::CastWheelOnMesh(VehicleStep& v, WheelWork& c, const MeshGrid& grid, ColliderRec* ground) {
    // The box swept by the sphere up to the best hit so far (a millimetre more):
    // a triangle outside it cannot be met sooner, so it is not cast against. The
    // grid walks the part of it within the cast's box, shrinking with each hit.
    Vec3 liveMin, liveMax, walkMin, walkMax;
    auto shrink = [&] {
        const Vec3 to = c.castFrom + c.castDir * std::min(c.castLength, c.castBest);
        liveMin = glm::min(c.castFrom, to) - Vec3(c.castRadius + 1e-3f);
        liveMax = glm::max(c.castFrom, to) + Vec3(c.castRadius + 1e-3f);
        walkMin = glm::max(c.castMin, liveMin);
        walkMax = glm::min(c.castMax, liveMax);
    };
    shrink();
    auto outside = [&](const MeshGrid::Bounds& b) {
        return b.mn.x > liveMax.x || b.mx.x < liveMin.x || b.mn.y > liveMax.y || b.mx.y < liveMin.y ||
               b.mn.z > liveMax.z || b.mx.z < liveMin.z;
    };
    auto take = [&](const SweepHit& h) {
        if (h.t >= c.castBest || !v.IsGround(h.normal, c.up)) return false;
        c.castBest = h.t;
        c.castPoint = h.point;
        c.castNormal = h.normal;
        c.castTangent = true;
        c.castGround = ground;
        shrink();
        return true;
    };
    // Faces first: the wheel usually sits on one, and it then rules out most edges.
    edgeCandidates.clear();
    grid.QueryShrinking(walkMin, walkMax, [&](const MeshGrid::Tri& tri, const MeshGrid::Bounds& bounds) {
        SweepHit h;
        float planeT = 0.0f;
        const float reach = std::min(c.castLength, c.castBest);
        const SweepFace f = SweepSphereTriangleFace(c.castFrom, c.castDir, reach, c.castRadius, tri.a, tri.b, tri.c,
                                                    tri.n, h, planeT, &bounds);
        if (f == SweepFace::Hit) return take(h);
        if (f == SweepFace::Edges) edgeCandidates.push_back(EdgeCandidate{planeT, &tri, bounds});
        return false;
    });
    // The edges a wheel's cast is offered are mostly those its own triangle shares
    // with its neighbours: they lie in the plane of the hit, which the sphere cannot
    // meet before the hit, so only edges and corners above that plane are cast.
    // A point within a millionth of its coordinates above the plane counts as on it.
    auto toleranceAt = [](const Vec3& p) { return 1e-6f * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + 1.0f); };
    float tolerance = toleranceAt(c.castPoint);
    for (const auto& [planeT, tri, bounds] : edgeCandidates) {
        if (planeT >= c.castBest || outside(bounds)) continue;
        // A wall's triangle holds up no wheel by its edges either: a sphere cast
        // that starts in the wall meets the seam between its two triangles with
        // a normal tilted up, which would stand the wheel on the wall. Edges a
        // wheel can rest on (a kerb's top) also belong to a flatter triangle.
        if (std::fabs(glm::dot(tri->n, v.worldUp)) < kMinGroundNormalUp) continue;
        unsigned features = kAllEdgeFeatures;
        if (c.castTangent) {
            features = FeaturesAbovePlane(c.castPoint, c.castNormal, tolerance, tri->a, tri->b, tri->c);
            if (!features) continue;
        }
        SweepHit h;
        const float reach = std::min(c.castLength, c.castBest);
        if (SweepSphereTriangleEdges(c.castFrom, c.castDir, reach, c.castRadius, tri->a, tri->b, tri->c, h, features) &&
            take(h))
            tolerance = toleranceAt(c.castPoint);
    }
}

// The wheels' casts against a box, hull or other body: rare under a wheel, so Bullet's
// general cast.
void PhysicsWorld::Impl::CastWheelsOnShape(VehicleStep& v, const btCollisionObject* o, uint32_t bits) {
    auto& work = wheelWork;
    const btCollisionShape* shape = o->getCollisionShape();
    btVector3 omn, omx;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), omn, omx);
    for (size_t i = 0; i < work.size(); ++i) {
        if (!LayersTouch(1u << work[i].rec->layer, bits)) continue;
        WheelWork& c = work[i];
        if (!BoxesOverlap(c.castMin, c.castMax, ToGlm(omn), ToGlm(omx))) continue;
        btSphereShape sphere(c.castRadius);
        SphereCast cb;
        const btTransform fromT(btQuaternion::getIdentity(), ToBt(c.castFrom));
        const btTransform toT(btQuaternion::getIdentity(), ToBt(c.castFrom + c.castDir * c.castLength));
        btCollisionWorld::objectQuerySingle(&sphere, fromT, toT, const_cast<btCollisionObject*>(o), shape,
                                            o->getWorldTransform(), cb, 0);
        if (!cb.hasHit()) continue;
        const float t = float(cb.m_closestHitFraction) * c.castLength;
        // A sphere touches along the line from its centre to the contact: that is the
        // normal, whatever Bullet reports for a cast that starts against a box's side.
        Vec3 n = c.castFrom + c.castDir * t - ToGlm(cb.point);
        n = glm::length(n) > 1e-4f ? glm::normalize(n) : glm::normalize(ToGlm(cb.normal));
        if (glm::dot(n, c.up) < 0.0f) n = -n;
        if (t >= c.castBest || !v.IsGround(n, c.up)) continue;
        ColliderRec* g = ColliderOf(o, cb.child);
        if (!g || g->isTrigger) continue;
        c.castBest = t;
        c.castPoint = ToGlm(cb.point);
        c.castNormal = n;
        c.castTangent = false;  // Bullet's point and normal are near the contact, not exact
        c.castGround = g;
    }
}

// The suspension: each grounded wheel's spring and damper force, the anti-roll bars, the
// force limit and the bump stops, applied to the chassis; the wheels' loads.
void PhysicsWorld::Impl::Suspension(VehicleStep& v) {
    const BodyRec& body = v.body;
    ChassisState& ch = v.ch;
    const ChassisState& start = v.start;
    const float dt = v.dt, gravity = v.gravity;
    auto& work = wheelWork;
    for (size_t i = 0; i < work.size(); ++i) {
        WheelWork& w = work[i];
        const WheelColliderDef& s = w.wheel->settings;
        w.grounded = w.castGround != nullptr;
        if (!w.grounded) continue;
        w.point = w.castPoint;
        w.normal = w.castNormal;
        w.ground = w.castGround;
        if (w.ground->body && w.ground->body->dynamic()) w.groundBody = w.ground->body->bt.get();
        w.compression =
            std::max(0.0f, std::max(s.suspensionDistance, 0.0f) + kCastHeadroom * w.castRadius - w.castBest);
        w.apply = w.point + w.up * s.forceAppPointDistance;
        const float mUp = ch.EffectiveMass(w.normal, w.point, w.apply);
        const float closing = -glm::dot(start.PointVelocity(w.point) - GroundVelocity(w), w.up);
        w.force = SuspensionForce(s, w.wheel->sprungMass_, gravity, w.compression, closing, mUp, dt);
    }
    // Anti-roll: the more compressed wheel of an axle pushes harder, its partner less.
    for (size_t i = 0; i < work.size(); ++i) {
        const float ki = work[i].wheel->settings.antiRollStiffness;
        if (ki <= 0.0f) continue;
        const size_t partner = body.rig[i].partner;
        if (partner == work.size() || partner < i) continue;  // each axle once, from its first wheel
        const float k = 0.5f * (ki + std::max(0.0f, work[partner].wheel->settings.antiRollStiffness));
        const float xi =
            work[i].grounded ? std::min(work[i].compression, work[i].wheel->settings.suspensionDistance) : 0.0f;
        const float xj = work[partner].grounded
                             ? std::min(work[partner].compression, work[partner].wheel->settings.suspensionDistance)
                             : 0.0f;
        const float delta = k * (xi - xj);
        if (work[i].grounded) work[i].force = std::max(0.0f, work[i].force + delta);
        if (work[partner].grounded) work[partner].force = std::max(0.0f, work[partner].force - delta);
    }
    for (size_t i = 0; i < work.size(); ++i) {
        WheelWork& w = work[i];
        if (!w.grounded) continue;
        const WheelColliderDef& s = w.wheel->settings;
        work[i].force = std::min(work[i].force, std::max(s.maxSuspensionForce, 0.0f));
        // The ground pushes along its normal; the strut's sideways share is internal to the car.
        const Vec3 j = w.normal * (work[i].force * dt);
        ch.ApplyImpulse(j, w.apply);
        w.groundImpulse -= j;
        // Bump stop: past full compression the wheel is a rigid contact that may push the
        // chassis back out, gently, never launch it.
        const float over = w.compression - std::max(s.suspensionDistance, 0.0f);
        if (over > 0.0f) {
            const float mN = ch.EffectiveMass(w.normal, w.point, w.point);
            const float vRel = glm::dot(ch.PointVelocity(w.point) - GroundVelocity(w), w.normal);
            const float target = std::min(over * 0.2f / dt, 1.0f);
            if (vRel < target) {
                const float extra = (target - vRel) * mN;
                ch.ApplyImpulse(w.normal * extra, w.point);
                w.groundImpulse -= w.normal * extra;
                work[i].force += extra / dt;
            }
        }
        w.load = work[i].force;
    }
}

// The tyres: each grounded wheel's contact frame and slip speeds, then the impulses along
// and across it, solved against the wheel's spin and clamped to the friction ellipse.
void PhysicsWorld::Impl::TyreForces(VehicleStep& v) {
    ChassisState& ch = v.ch;
    const float dt = v.dt;
    auto& work = wheelWork;
    for (WheelWork& w : work) {
        if (!w.grounded) continue;
        Vec3 f = w.forward - w.normal * glm::dot(w.forward, w.normal);
        const float fl = glm::length(f);
        f = fl > 1e-6f ? f / fl : glm::normalize(glm::cross(w.up, w.normal) + Vec3(0, 0, 1e-3f));
        w.forward = f;
        w.side = glm::normalize(glm::cross(w.normal, f));
        const Vec3 vp = ch.PointVelocity(w.point) - GroundVelocity(w);
        w.refSpeed = std::max(std::fabs(glm::dot(vp, f)), kMinSlipSpeed);
        const float planar = glm::length(vp - w.normal * glm::dot(vp, w.normal));
        w.staticGrip = std::clamp(1.0f - planar / kStickSpeed, 0.0f, 1.0f);
    }
    // Sticking tyres push against each other through the chassis: holding a car still on a
    // slope takes more than one pass. Rolling or sliding ones settle over the steps anyway.
    bool sticking = false;
    for (const WheelWork& w : work) sticking |= w.grounded && w.staticGrip > 0.0f;
    const int passes = sticking ? std::max(1, self.def_.wheelIterations) : 1;
    // Each wheel's impulse is solved against the chassis as the wheels before it left it, so
    // the first wheel of an axle always pushed first: with a strong drive that bias turned
    // the car a degree a second off a straight line. The order flips every step.
    const bool reversed = (steps & 1) != 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < work.size(); ++k) {
            const size_t i = reversed ? work.size() - 1 - k : k;
            WheelWork& w = work[i];
            if (!w.grounded || w.load <= 0.0f) continue;
            const WheelColliderDef& s = w.wheel->settings;
            const Vec3 gv = GroundVelocity(w);
            const float loadImpulse = w.load * dt;
            const float mF = ch.EffectiveMass(w.forward, w.point, w.apply);
            const Vec3 patch = ch.PointVelocity(w.point) - gv;  // both directions read it before any impulse
            const float vF = glm::dot(patch, w.forward);
            const LongitudinalResult lr = SolveLongitudinal(SpinOf(w, dt), s.forwardFriction, loadImpulse, vF,
                                                            w.longImpulse, mF, w.refSpeed, w.staticGrip);
            const float mS = ch.EffectiveMass(w.side, w.point, w.apply);
            const float vS = glm::dot(patch, w.side);
            float lat = SolveLateral(s.sidewaysFriction, loadImpulse, vS, w.latImpulse, mS, w.refSpeed, w.staticGrip);
            float lon = lr.impulse;
            ClampToFrictionEllipse(lon, lat, loadImpulse * CurvePeak(s.forwardFriction),
                                   loadImpulse * CurvePeak(s.sidewaysFriction));
            const Vec3 j = w.forward * (lon - w.longImpulse) + w.side * (lat - w.latImpulse);
            ch.ApplyImpulse(j, w.apply);
            w.groundImpulse -= j;
            w.longImpulse = lon;
            w.latImpulse = lat;
        }
    }
}

// The chassis's new velocities, each wheel's spin, contact and ground, and the reactions on
// a dynamic ground.
void PhysicsWorld::Impl::WriteWheelResults(VehicleStep& v) {
    btRigidBody* bt = v.bt;
    const ChassisState& ch = v.ch;
    const float dt = v.dt;
    auto& work = wheelWork;
    bt->setLinearVelocity(ToBt(ch.v));
    bt->setAngularVelocity(ToBt(ch.w));
    for (size_t i = 0; i < work.size(); ++i) {
        WheelWork& w = work[i];
        WheelCollider& wc = *w.wheel;
        const SpinModel spin = SpinOf(w, dt);
        wc.omega_ = spin.OmegaEnd(w.grounded ? w.longImpulse : 0.0f);
        wc.hitToCarry_ = false;  // a new contact replaces the carried one
        wc.grounded_ = w.grounded;
        wc.compression_ = w.grounded ? w.compression : 0.0f;
        if (!w.grounded) {
            wc.hit_ = WheelHit{};
            wc.groundObject_ = ObjectRef();
            continue;
        }
        if (w.groundBody && w.groundImpulse != Vec3(0.0f)) {
            w.groundBody->activate(true);
            w.groundBody->applyImpulse(ToBt(w.groundImpulse), ToBt(w.point) - w.groundBody->getCenterOfMassPosition());
        }
        const Vec3 vp = ch.PointVelocity(w.point) - GroundVelocity(w);
        wc.hit_.point = w.point;
        wc.hit_.normal = w.normal;
        wc.hit_.forwardDir = w.forward;
        wc.hit_.sidewaysDir = w.side;
        wc.hit_.force = w.load;
        wc.hit_.forwardSlip = wc.omega_ * spin.radius - glm::dot(vp, w.forward);
        wc.hit_.sidewaysSlip = glm::dot(vp, w.side);
        wc.hit_.collider = w.ground->comp;
        // The same object keeps its reference (and the reference its looked-up object).
        if (wc.groundObject_.id() != w.ground->object->id()) wc.groundObject_ = ObjectRef(w.ground->object);
    }
}

namespace {
struct GridFill : btTriangleCallback {
    std::vector<MeshGrid::Tri>* out = nullptr;
    btTransform toWorld;
    void processTriangle(btVector3* t, int, int) override {
        MeshGrid::Tri tri;
        tri.a = ToGlm(toWorld * t[0]);
        tri.b = ToGlm(toWorld * t[1]);
        tri.c = ToGlm(toWorld * t[2]);
        out->push_back(tri);
    }
};
}  // namespace

std::vector<MeshGrid::Tri> WorldTriangles(const ColliderRec& mesh, const ColliderRec::MeshTile* onlyTile) {
    std::vector<MeshGrid::Tri> all;
    // Sized at once: the grid keeps this vector, and growing it would leave it up to twice
    // as large (and peak at one and a half copies on the way).
    size_t count = 0;
    for (auto& tile : mesh.tiles)
        if (!onlyTile || &tile == onlyTile) count += tile.triangles;
    all.reserve(count);
    GridFill fill;
    fill.out = &all;
    fill.toWorld = mesh.world.ToBt();
    const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    for (auto& tile : mesh.tiles)
        if (!onlyTile || &tile == onlyTile)
            static_cast<const btConcaveShape*>(tile.shape())->processAllTriangles(&fill, -big, big);
    return all;
}

const MeshGrid& PhysicsWorld::Impl::GridOf(ColliderRec& mesh) {
    if (!mesh.grid || mesh.gridVersion != mesh.seenVersion) {
        // Built when a wheel first comes near the mesh, and again if the mesh was moved.
        if (!mesh.grid) mesh.grid = std::make_unique<MeshGrid>();
        mesh.grid->Build(WorldTriangles(mesh));
        mesh.gridVersion = mesh.seenVersion;
    }
    return *mesh.grid;
}

void PhysicsWorld::Impl::CarryWheelContacts(BodyRec& body, const Pose& before, const Pose& after) {
    // The contact was found at the start of the step; it moves with the car so that skid
    // marks and effects land where the wheel now is, when it is read (WheelCollider::Hit).
    const Pose moved = after * before.Inverse();
    for (ColliderRec* rec : body.wheels) {
        auto* wc = static_cast<WheelCollider*>(rec->comp);
        if (!wc->grounded_) continue;
        if (wc->hitToCarry_) wc->Hit();  // a move not yet applied goes first (no new cast since)
        wc->carryPosition_ = moved.p;
        wc->carryRotation_ = moved.q;
        wc->hitToCarry_ = true;
    }
}

}  // namespace eng
