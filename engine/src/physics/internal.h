// Private to the physics module: the world's records of bodies and colliders, and the
// conversions between glm and Bullet. Components hold a pointer to their record; the world
// owns the records and every Bullet object.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physics.h"
#include "mesh_grid.h"
#include "simd_ops.h"

namespace eng::physics_detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 ToGlm(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat ToGlm(const btQuaternion& q) { return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }

// A rigid pose without scale.
struct Pose {
    Vec3 p{0.0f};
    Quat q{1.0f, 0.0f, 0.0f, 0.0f};

    Vec3 operator*(const Vec3& v) const { return p + q * v; }
    Pose operator*(const Pose& o) const { return Pose{p + q * o.p, q * o.q}; }
    Pose Inverse() const {
        Quat qi = glm::conjugate(q);
        return Pose{qi * -p, qi};
    }
    btTransform ToBt() const { return btTransform(physics_detail::ToBt(q), physics_detail::ToBt(p)); }
    static Pose FromBt(const btTransform& t) {
        return Pose{ToGlm(t.getOrigin()), glm::normalize(ToGlm(t.getRotation()))};
    }
    static Pose Of(const Transform& t) { return Pose{t.position(), t.rotation()}; }
};

struct BodyRec;

// Per-wheel state the solver keeps between steps lives on the WheelCollider itself; this
// is what one step needs.
struct WheelWork {
    WheelCollider* wheel = nullptr;
    struct ColliderRec* rec = nullptr;
    bool grounded = false;
    Vec3 up{0.0f}, forward{0.0f}, side{0.0f};
    Vec3 center{0.0f};  // wheel centre at full compression, world
    Vec3 point{0.0f}, normal{0.0f}, apply{0.0f};
    float compression = 0.0f;
    struct ColliderRec* ground = nullptr;
    btRigidBody* groundBody = nullptr;  // dynamic ground, receives the reactions
    float load = 0.0f;                  // N
    float longImpulse = 0.0f, latImpulse = 0.0f;
    float omega0 = 0.0f;
    float refSpeed = 1.0f;     // slip denominator
    float staticGrip = 0.0f;   // low-speed sticking share of the peak grip (0..1)
    float force = 0.0f;        // suspension force being built (N)
    Vec3 groundImpulse{0.0f};  // reaction for a dynamic ground
    // The cast: a sphere swept down the suspension.
    Vec3 castFrom{0.0f}, castDir{0.0f}, castMin{0.0f}, castMax{0.0f};
    float castLength = 0.0f, castRadius = 0.0f;
    float castBest = 0.0f;
    Vec3 castPoint{0.0f}, castNormal{0.0f};
    bool castTangent = false;  // castPoint and castNormal are the best hit's exact tangent plane
    struct ColliderRec* castGround = nullptr;
};

// What the pose of a collider on a child object of a body was last worked out from: the
// child's local transform, its parent (the body's object), the body's scale and the
// collider's centre. Only kept for a child right under the body's object.
struct ChildPlacement {
    const Object* parent = nullptr;  // null: nothing kept
    Vec3 position{0.0f}, scale{0.0f}, bodyScale{0.0f}, center{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    // Whether o's placement in body is made of the same values as last time, keeping the
    // values for the next time when not.
    bool Same(const BodyRec& body, const Object& o, const Vec3& colliderCenter);
};

struct ColliderRec {
    Collider* comp = nullptr;
    Object* object = nullptr;
    uint32_t id = 0;  // registration order: the tie-breaker of every event order
    int layer = 0;
    bool isTrigger = false;
    bool isWheel = false;
    bool isMesh = false;
    bool resolved = false;
    bool inert = false;                     // cannot take part (mesh on a body, wheel without body)
    BodyRec* body = nullptr;                // null: static
    const uint32_t* layerMatrix = nullptr;  // the world's, for the per-child layer test

    // Bullet side. A mesh is cut into tiles of a few thousand triangles, each its own static
    // object: a query near a car then walks a small tree, not one spanning the whole track.
    struct MeshTile {
        size_t triangles = 0;
        std::vector<uint32_t> indices;       // into the mesh's vertices, or
        std::vector<uint16_t> shortIndices;  // from the tile's first corner in them
        std::unique_ptr<btStridingMeshInterface> data;
        std::unique_ptr<btCollisionShape> bvh;     // the unscaled tree
        std::unique_ptr<btCollisionShape> scaled;  // its scaled wrapper, when scaled
        btCollisionShape* shape() const { return scaled ? scaled.get() : bvh.get(); }
    };
    bool shapeBuilt = false;
    std::unique_ptr<btCollisionShape> shape;  // convex shapes (null for meshes)
    std::vector<MeshTile> tiles;              // meshes
    std::vector<std::unique_ptr<btCollisionObject>> staticObjects;
    int childIndex = -1;       // in the body's compound
    Pose local;                // shape pose relative to the body's object (body colliders)
    ChildPlacement placedBy;   // what `local` was last worked out from (colliders on a child)
    Pose world;                // shape pose in the world (static colliders and triggers)
    uint64_t seenVersion = 0;  // transform version when `world`/`local` was taken
    btDbvtNode* triggerLeaf = nullptr;
    btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
    std::unique_ptr<MeshGrid> grid;  // static meshes: triangles by cell for the wheels
    uint64_t gridVersion = 0;        // `seenVersion` when the grid was built
};

struct BodyRec {
    RigidBody* comp = nullptr;
    Object* object = nullptr;
    uint32_t id = 0;
    bool built = false;
    bool shapeDirty = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> bt;
    std::vector<ColliderRec*> solids;
    std::vector<ColliderRec*> triggers;
    std::vector<ColliderRec*> wheels;
    uint32_t layerBits = 0;  // layers of its solid colliders
    Pose comFrame;           // object frame -> Bullet body frame (centre of mass)
    Vec3 com{0.0f};          // in use, object local
    Vec3 inertia{1.0f};

    Pose prev, cur;               // object poses of the last two steps
    uint64_t writtenVersion = 0;  // transform version after we wrote `cur`
    uint64_t interpVersion = 0;
    bool interpolated = false;

    Vec3 force{0.0f}, torque{0.0f};   // accumulated for the next step
    Vec3 deltaV{0.0f}, deltaW{0.0f};  // impulses and velocity changes, as velocity
    bool hasPendingRotation = false, hasPendingPosition = false;
    Quat pendingRotation{1, 0, 0, 0};
    Vec3 pendingPosition{0.0f};
    Vec3 stepStartVelocity{0.0f};  // before this step's forces: contacts, dampers
    Vec3 stepStartAngular{0.0f};
    bool everAdded = false;  // has been in Bullet's world: its pose is `cur`

    // Within Bullet's step: whether the body lies clear of a static mesh (see NearCallback).
    struct Clearance {
        const ColliderRec* mesh;
        bool clear;
    };
    std::vector<Clearance> clearance;
    // The clearance's slack for each child shape (Bullet works a shape's breaking threshold
    // out from its bounding sphere on every call): kept with what it came from.
    struct ChildSlack {
        const btCollisionShape* shape = nullptr;
        btScalar breaking = 0;  // gContactBreakingThreshold then
        btVector3 scaling{0, 0, 0};
        float slack = 0.0f;
    };
    mutable std::vector<ChildSlack> childSlack;
    // What the clearance test reads of each child for the body's pose (world.cpp): its pose,
    // its box with the slack, the walk's box, and the hull's corners in the world once wanted.
    // Kept while the pose (bit for bit) and the compound (compoundChanges) stay.
    struct ClearChild {
        bool known = false;
        float slack = 0.0f;
        btTransform t = btTransform::getIdentity();
        Vec3 boxMin{0.0f}, boxMax{0.0f}, qmn{0.0f}, qmx{0.0f};
        Vec3 origin{0.0f}, r0{0.0f}, r1{0.0f}, r2{0.0f}, u0{0.0f}, u1{0.0f}, u2{0.0f};
        Vec3 half{0.0f}, worldCentre{0.0f};
        const btConvexHullShape* hull = nullptr;
        std::vector<Vec3> hullPoints;
    };
    struct ClearFrame {
        const btCompoundShape* compound = nullptr;
        uint64_t changes = 0;
        btTransform at = btTransform::getIdentity();
        std::vector<ClearChild> children;
    };
    mutable ClearFrame clearFrame;

    // Counts the changes of the compound: a new one, or a child moved within it.
    uint64_t compoundChanges = 0;
    // The boxes ray casts hold against the body and its children (raycast.cpp), with what
    // they were worked out from: the compound as of compoundChanges and the body's world
    // transform, bit for bit. A frame's rays mostly meet bodies that have not moved since
    // the one before.
    struct RayBoxes {
        const btCollisionShape* shape = nullptr;  // null: nothing kept
        uint64_t changes = 0;
        btTransform at = btTransform::getIdentity();
        btVector3 min{0, 0, 0}, max{0, 0, 0};
        struct Child {
            bool known = false;
            btTransform world = btTransform::getIdentity();
            btVector3 min{0, 0, 0}, max{0, 0, 0};
        };
        std::vector<Child> children;
    };
    RayBoxes rayBoxes;

    // Vehicles: each wheel's place about the centre of mass in the body's frame, its share of
    // the load at rest and its anti-roll partner (an index into `rig`, or rig.size()), worked
    // out when the rig last changed and kept while it stays as it was: the same wheels, each
    // right under the body's object with the same local pose and centre, the same body scale,
    // mass and centre of mass.
    struct RigWheel {
        const ColliderRec* rec = nullptr;
        Vec3 localPosition{0.0f}, localScale{0.0f}, center{0.0f};
        Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        Vec3 placed{0.0f};
        float share = 0.0f;
        size_t partner = 0;
        // The wheel's centre and axes in its parent's frame (before the parent's scale).
        Vec3 localCenter{0.0f}, localRight{0.0f}, localUp{0.0f}, localForward{0.0f};
    };
    std::vector<RigWheel> rig;
    bool rigKept = false;  // false: worked out afresh every step (a wheel deeper in the rig)
    Vec3 rigBodyScale{0.0f};
    float rigInvMass = -1.0f;
    Pose rigCom;

    // Vehicles: the static collision objects whose boxes meet a box around the wheels'
    // casts with room to spare, kept while the casts stay inside it and no static changes.
    std::vector<const btCollisionObject*> nearStatics;
    Vec3 nearStaticsMin{0.0f}, nearStaticsMax{0.0f};
    uint64_t nearStaticsVersion = 0;  // the world's staticsVersion when found

    bool dynamic() const { return built && !comp->isKinematic(); }
    Pose BodyPose() const { return Pose::FromBt(bt->getCenterOfMassTransform()) * comFrame.Inverse(); }
};

inline bool ChildPlacement::Same(const BodyRec& body, const Object& o, const Vec3& colliderCenter) {
    const Transform& t = o.transform();
    if (o.parent() != body.object) {
        parent = nullptr;
        return false;
    }
    const Vec3 bs = body.object->transform().lossyScale();
    if (parent == body.object && position == t.localPosition() && rotation == t.localRotation() &&
        scale == t.localScale() && bodyScale == bs && center == colliderCenter)
        return true;
    parent = body.object;
    position = t.localPosition();
    rotation = t.localRotation();
    scale = t.localScale();
    bodyScale = bs;
    center = colliderCenter;
    return false;
}

// Sphere swept along a segment against one triangle (pure geometry, world space).
struct SweepHit {
    float t = 0.0f;  // distance along the unit direction
    Vec3 normal{0.0f};
    Vec3 point{0.0f};
};
// The earliest contact of a sphere of radius r whose centre moves from `from` along unit `dir`
// for `length` (an overlap at the start answers t = 0; both faces of the triangle count) is
// found in two halves, so a caller with many triangles can take every face contact first and
// test edges only where they could still come earlier: the face half answers a hit, a miss,
// or that the edges decide (then planeT bounds their contact time from below).
enum class SweepFace { Hit, Miss, Edges };
// Whether q, on the triangle's plane, lies inside its edges (n: the unit normal of the
// winding a, b, c).
inline bool InsideTriangle(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
    return simd::ops::InsideEdges(q, a, b, c, n, -1e-6f);
}
// The face half, with the triangle's unit normal (of the winding a, b, c) already known.
// Inline: a wheel's cast runs it on every triangle near the wheel.
// `box`, when given, is the triangle's bounding box (min, max): a touch point more than a
// millimetre outside it is outside the triangle, which the box tells sooner than the edges.
inline SweepFace SweepSphereTriangleFace(const Vec3& from, const Vec3& dir, float length, float r, const Vec3& a,
                                         const Vec3& b, const Vec3& c, const Vec3& winding, SweepHit& hit,
                                         float& planeT, const MeshGrid::Bounds* box = nullptr) {
    auto inside = [&](const Vec3& q) {
        constexpr float kBoxMargin = 1e-3f;
        if (box && simd::ops::OutsideBox(q, *box, kBoxMargin)) return false;
        return InsideTriangle(q, a, b, c, winding);
    };
    Vec3 n = winding;  // the inside test needs the normal of the vertex order
    float d0 = glm::dot(n, from - a);
    if (d0 < 0.0f) {
        n = -n;
        d0 = -d0;
    }
    if (d0 <= r) {
        const Vec3 q = from - n * d0;
        if (inside(q)) {
            hit = SweepHit{0.0f, n, q};
            return SweepFace::Hit;
        }
        planeT = 0.0f;
        return SweepFace::Edges;
    }
    // Every point of the triangle lies on its plane: if the sphere never comes within r of
    // the plane, it touches nothing.
    const float dn = glm::dot(n, dir);
    if (dn >= 0.0f) return SweepFace::Miss;
    const float t = (d0 - r) / -dn;
    if (t > length) return SweepFace::Miss;
    const Vec3 q = from + dir * t - n * r;
    if (inside(q)) {
        hit = SweepHit{t, n, q};
        return SweepFace::Hit;
    }
    planeT = t;
    return SweepFace::Edges;
}
// The edges and corners alone. `features` picks which are cast against: bit i the edge from
// corner i to the next (a-b, b-c, c-a), bit 3 + i corner i; the others are taken as missed.
constexpr unsigned kAllEdgeFeatures = 0x3Fu;
bool SweepSphereTriangleEdges(const Vec3& from, const Vec3& dir, float length, float r, const Vec3& a, const Vec3& b,
                              const Vec3& c, SweepHit& hit, unsigned features = kAllEdgeFeatures);
// The edges and corners of a, b, c that can still be met before a hit already found: the hit's
// tangent plane (point, normal towards the sphere) keeps the sphere's whole path up to the hit
// more than r away from everything on or below it, so only what rises above it matters.
// `tolerance` is how far above the plane a point still counts as on it (rounding).
inline unsigned FeaturesAbovePlane(const Vec3& point, const Vec3& normal, float tolerance, const Vec3& a, const Vec3& b,
                                   const Vec3& c) {
    const unsigned above = (glm::dot(normal, a - point) > tolerance ? 1u : 0u) |
                           (glm::dot(normal, b - point) > tolerance ? 2u : 0u) |
                           (glm::dot(normal, c - point) > tolerance ? 4u : 0u);
    // An edge rises above the plane where either of its ends does.
    const unsigned edges = (above | (above >> 1) | ((above & 1u) << 2)) & 7u;
    return edges | (above << 3);
}

// Exact overlap of two convex shapes at world poses (triggers).
bool ConvexOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb);
// Overlap of a convex shape with any collision shape (compound children, meshes).
bool ShapeOverlap(const btCollisionShape* convex, const btTransform& tc, const btCollisionShape* other,
                  const btTransform& to);

// Builds the Bullet shape of a collider from its definition at the given scale.
// Answers false (and a reason) when the definition cannot make a shape.
bool BuildShape(const ColliderDef& def, const Vec3& scale, ColliderRec& rec, std::string& why);
// Volume of a built convex shape (for the default centre of mass).
float ShapeVolume(const btCollisionShape* s);

}  // namespace eng::physics_detail
