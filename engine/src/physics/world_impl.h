// Private to the physics module: the world's state behind PhysicsWorld. Shared by the world
// (world.cpp), the vehicle step (wheels.cpp), the events (events.cpp) and the components.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "internal.h"
#include "tyre.h"

namespace eng {

namespace physics_detail {
// Validating builds (CMake TORQUELINE_VALIDATE=ON) check every cache of the world after
// each step (validate.cpp) and stop at the first that no longer matches what it is made of.
#if defined(TORQUELINE_VALIDATE)
inline constexpr bool kValidateCaches = true;
#else
inline constexpr bool kValidateCaches = false;
#endif
// Says what did not match, and aborts.
[[noreturn]] void FailCacheCheck(const std::string& what);

// A ball holding a solid (overlap.cpp), in its own frame or at pose t: for the shapes whose
// trigger tests read no more of them than the ball holds (boxes, spheres, hulls); false for
// the others.
bool LocalBall(const btCollisionShape* s, btVector3& centre, btScalar& radius);
bool BoundingBall(const btCollisionShape* s, const btTransform& t, btVector3& centre, btScalar& radius);
// Whether a ball lies beyond one face of a box (pose, half extents with margin) by more than
// rounding could ever blur. Each of the exact tests against a box starts by asking the box's
// own axes of the same points (the box test of two boxes, the corners of a hull's bounds, a
// sphere's closest point), so whatever is beyond a face here is apart there too: the
// volume's ConvexOverlap with the solid answers false. Inline: the trigger events ask it of
// every volume near a body's collider.
inline bool BallBeyondBox(const btVector3& centre, btScalar radius, const btTransform& box, const btVector3& half) {
    const btVector3 d = centre - box.getOrigin();
    const btMatrix3x3& r = box.getBasis();
    const btScalar room = radius * btScalar(1.001) + btScalar(1e-3);
    for (int k = 0; k < 3; ++k) {
        const btScalar along = std::fabs(r[0][k] * d.x() + r[1][k] * d.y() + r[2][k] * d.z());
        if (along > half[k] + room + along * btScalar(1e-5)) return true;
    }
    return false;
}
}  // namespace physics_detail

// Bullet's discrete dynamics world with the parts of a step that cannot do anything for the
// bodies of the moment left out, each only where leaving it out provably changes no result
// (world.cpp): the motion predicted for continuous collision when no body could be swept,
// damping of zero, and the islands and the constraint solver when there is nothing to solve.
// Its overrides follow Bullet 3.24's own code (and its solver's order of operations); the
// configure step stops on another Bullet (TORQUELINE_BULLET_VERSION in CMakeLists.txt).
class StepWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void addCollisionObject(btCollisionObject* o, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* o) override;
    void removeRigidBody(btRigidBody* body) override;
    void updateAabbs() override;
    uint64_t solvesSkipped() const { return solvesSkipped_; }  // steps that left out the solver
    // Whether the lists below still say what Bullet's world holds: empty when they do, else
    // what does not (validate.cpp).
    std::string CheckCaches() const;

protected:
    void saveKinematicState(btScalar dt) override;
    void predictUnconstraintMotion(btScalar dt) override;
    void createPredictiveContacts(btScalar dt) override;
    void calculateSimulationIslands() override;
    void solveConstraints(btContactSolverInfo& info) override;

private:
    bool NothingToSolve() const;
    bool nothingToSolve_ = false;  // this step's islands were skipped, and so is the solver
    // Objects added that are not rigid bodies and not static and asleep (ghosts and the like).
    std::vector<const btCollisionObject*> others_;
    // Every rigid body in the world, static ones too, in the order of the world's array.
    std::vector<btRigidBody*> rigidBodies_;
    void SortRigidBodies();
    uint64_t solvesSkipped_ = 0;
};

using physics_detail::BodyRec;
using physics_detail::ColliderRec;
using physics_detail::Pose;

// A static mesh's triangles in the world (at its pose `world`), tile by tile in the order
// Bullet gives them; only those of one tile when given.
std::vector<physics_detail::MeshGrid::Tri> WorldTriangles(const ColliderRec& mesh,
                                                          const ColliderRec::MeshTile* onlyTile = nullptr);
// A vehicle rig's static load shares and anti-roll partners, worked out from the wheels'
// places about the centre of mass (RigWheel::placed).
void SolveRigShares(std::vector<BodyRec::RigWheel>& rig, float invMass);

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    // What a btCollisionObject's user index says its user pointer is.
    enum ObjectTag : int { kBodyObject = 1, kStaticObject = 2 };

    struct PairFilter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    };

    PhysicsWorld& self;
    // Bullet's pools of contact manifolds and pair algorithms, sized for the few dozen pairs
    // a race keeps touching (its defaults, 4096 of each, hold 4.4 MB that every page of is
    // written at start). A pool that runs out hands over to the heap, nothing else changes.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    uint32_t layerMatrix[32];  // bit b of [a]: layers a and b collide
    bool anyLayerIgnored = false;

    std::vector<std::unique_ptr<ColliderRec>> colliders;  // ascending id
    // The static colliders and volumes, with the transform version each was last seen at:
    // what a step checks for code that moved them, without visiting every record.
    struct StaticWatch {
        const Transform* transform;
        uint64_t seen;
        ColliderRec* rec;
    };
    std::vector<StaticWatch> statics;  // rebuilt with the structure
    // The static solids (meshes and shapes not on a body), ascending id: what ray casts
    // hold against a ray one by one while there are few of them.
    std::vector<ColliderRec*> staticSolids;        // rebuilt with the structure
    uint64_t staticsVersion = 1;                   // changes whenever a static collider is added, removed or moved
    uint64_t staticsSeenChanges = ~uint64_t(0);    // Transform::WatchedChanges() when `statics` were last looked at
    std::vector<std::unique_ptr<BodyRec>> bodies;  // ascending id
    uint32_t nextId = 1;
    bool structureDirty = false;
    btDbvt triggerTree;
    uint64_t triggerTreeVersion = 1;  // changes whenever a volume is added, removed or moved
    uint64_t steps = 0;
    uint64_t collidersRemoved = 0;  // counts Unregister(Collider&), for the events' dispatch

    // Pairs touching after the last step, ascending keys (lower id in the high half for
    // contacts; the trigger's id in the high half for triggers).
    std::vector<uint64_t> triggerPairs;
    std::vector<uint64_t> contactPairs;

    // --- structure -----------------------------------------------------------------
    void SyncStructure();
    BodyRec* FindBodyFor(Object* o) const;
    void Attach(ColliderRec* rec, BodyRec* body);
    void Detach(ColliderRec* rec);
    void BuildBody(BodyRec* body);
    void RebuildCompound(BodyRec* body);
    void DropPairs(uint32_t colliderId);
    ColliderRec* FindCollider(uint32_t id) const;
    mutable std::array<std::pair<uint32_t, ColliderRec*>, 256> foundColliders{};  // FindCollider's, by id
    mutable uint64_t foundCollidersRemoved = 0;  // collidersRemoved when they were found
    ColliderRec* ColliderOf(const btCollisionObject* o, int childIndex) const;
    uint32_t LayerBitsOf(const btCollisionObject* o) const;
    // Inline: the events and the wheel casts ask it for every candidate.
    bool LayersTouch(uint32_t a, uint32_t b) const {
        if (!anyLayerIgnored) return a && b;
        for (uint32_t bits = a; bits; bits &= bits - 1) {
            const int layer = __builtin_ctz(bits);
            if (layerMatrix[layer] & b) return true;
        }
        return false;
    }
    void LogOnce(ColliderRec* rec, const std::string& text);

    // --- stepping ------------------------------------------------------------------
    void SyncFromTransforms();
    void IntegrateForces(float dt);
    void WritePoses();
    void StepVehicle(BodyRec& body, float dt);
    // Its stages (wheels.cpp), in order, over the wheels in wheelWork.
    struct VehicleStep;
    bool GatherWheels(VehicleStep& v);
    void PlaceWheels(VehicleStep& v);
    void KeepRig(VehicleStep& v);
    void CastWheels(VehicleStep& v);
    void FindCastCandidates(VehicleStep& v, const Vec3& unionMin, const Vec3& unionMax);
    void CastWheelOnMesh(VehicleStep& v, physics_detail::WheelWork& c, const physics_detail::MeshGrid& grid,
                         ColliderRec* ground);
    void CastWheelsOnShape(VehicleStep& v, const btCollisionObject* o, uint32_t bits);
    void Suspension(VehicleStep& v);
    void TyreForces(VehicleStep& v);
    void WriteWheelResults(VehicleStep& v);
    void CarryWheelContacts(BodyRec& body, const Pose& before, const Pose& after);
    // Finds, if not yet known this step, whether the body lies clear of the static mesh, for
    // Bullet's narrow phase later in the step (see NearCallback in world.cpp).
    void NoteClearance(BodyRec& body, const ColliderRec& mesh);

    // --- cache checks (validate.cpp) ----------------------------------------------
    // Every cache below worked out again from what it is made of and compared with what is
    // kept: empty when all hold, else the first mismatch. Valid between GatherEvents and
    // DispatchEvents (nothing has moved since the step).
    std::string CheckCaches() const;

    // --- events (events.cpp) -------------------------------------------------------
    // After Bullet's step: what touches now and the step's events (`events`), then the calls
    // to the behaviours.
    void GatherEvents();
    void DispatchEvents();

    const physics_detail::MeshGrid& GridOf(ColliderRec& mesh);
    // Pose of a descendant object of a body relative to the body's object, and its lossy
    // scale, from the local transforms (no world pose walks up the hierarchy).
    struct Relative {
        Pose pose;
        Vec3 scale{1.0f};
    };
    static Relative RelativeToBody(const BodyRec& body, const Object& o);

    // Scratch kept between steps to avoid allocations.
    std::vector<physics_detail::WheelWork> wheelWork;
    std::vector<const btCollisionObject*> candidates;
    struct EdgeCandidate {
        float planeT;
        const physics_detail::MeshGrid::Tri* tri;
        physics_detail::MeshGrid::Bounds bounds;  // the grid keeps none to point at
    };
    std::vector<EdgeCandidate> edgeCandidates;
    // The events' working lists (events.cpp), kept so a step allocates nothing.
    struct PairPoint {  // one touching point of a contact pair, oriented from b to a
        uint64_t key;
        Vec3 point;
        Vec3 normal;
        float separation;
    };
    enum class EventKind { TriggerExit, TriggerEnter, ContactExit, ContactEnter, ContactStay };
    struct Event {
        EventKind kind;
        uint64_t key;
        size_t first = 0, count = 0;  // points, for contacts
    };
    std::vector<uint64_t> nowTriggers, nowContacts, pairDiff;
    // The trigger volumes near one solid collider of a body, found for a box larger than the
    // solid's and kept while it stays inside that box and no volume is added, removed or
    // moved (triggerTreeVersion). With each volume, what the overlap test wants of it, so a
    // step neither asks the tree again nor rebuilds the volume's pose.
    struct NearVolume {
        ColliderRec* rec;
        btDbvtVolume bounds;  // its leaf in the trigger tree
        btTransform world;    // its pose
        btVector3 half;       // box volumes: half extents, margin included
        bool box;
    };
    struct NearVolumes {
        uint32_t solidId;                         // ids are never reused, so a stale list cannot be mistaken
        const btCollisionShape* shape = nullptr;  // the solid's, when its ball was found
        bool ball = false;                        // the solid has a ball (see BallBeyondBox)
        btVector3 ballCentre{0, 0, 0};            // in the solid's frame
        btScalar ballRadius = 0;
        uint64_t version = 0;  // triggerTreeVersion when found
        btVector3 min{0, 0, 0}, max{0, 0, 0};
        std::vector<NearVolume> volumes;
    };
    std::vector<NearVolumes> nearVolumes;  // dropped whenever the structure changes
    NearVolumes& NearVolumesOf(const ColliderRec& solid);
    size_t nearCursor = 0;  // where NearVolumesOf looks first
    std::vector<ColliderRec*> foundTriggers;
    btAlignedObjectArray<const btDbvtNode*> treeStack;
    std::vector<PairPoint> pairPoints;
    std::vector<std::pair<size_t, size_t>> pointRanges;
    std::vector<Event> events, stays;
    void GatherVolumesOnSolids();
    void GatherBodyTriggers();
    void GatherContactPoints();
    void ListEvents();
    void DispatchTriggerEvent(const Event& e, ColliderRec* a, ColliderRec* b);
    void DispatchContactEvent(const Event& e, ColliderRec* a, ColliderRec* b);
    Collision collisionA, collisionB;  // what the two colliders of a contact event are told
};

}  // namespace eng
