// Private to the physics module: the world's state behind PhysicsWorld. Shared by the world
// (world.cpp), the vehicle step (wheels.cpp), the events (events.cpp) and the components.
#pragma once

#include <string>
#include <vector>

#include "internal.h"
#include "tyre.h"

namespace eng {

using physics_detail::BodyRec;
using physics_detail::ColliderRec;
using physics_detail::Pose;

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
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    uint32_t layerMatrix[32];  // bit b of [a]: layers a and b collide
    bool anyLayerIgnored = false;

    std::vector<std::unique_ptr<ColliderRec>> colliders;  // ascending id
    std::vector<std::unique_ptr<BodyRec>> bodies;         // ascending id
    uint32_t nextId = 1;
    bool structureDirty = false;
    btDbvt triggerTree;
    uint64_t steps = 0;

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
    ColliderRec* ColliderOf(const btCollisionObject* o, int childIndex) const;
    uint32_t LayerBitsOf(const btCollisionObject* o) const;
    bool LayersTouch(uint32_t a, uint32_t b) const;
    void LogOnce(ColliderRec* rec, const std::string& text);

    // --- stepping ------------------------------------------------------------------
    void SyncFromTransforms();
    void IntegrateForces(float dt);
    void WritePoses();
    void StepVehicle(BodyRec& body, float dt);
    void CarryWheelContacts(BodyRec& body, const Pose& before, const Pose& after);

    // --- events (events.cpp) -------------------------------------------------------
    void GatherAndDispatchEvents();

    const physics_detail::MeshGrid& GridOf(ColliderRec& mesh);

    // Scratch kept between steps to avoid allocations.
    std::vector<physics_detail::WheelWork> wheelWork;
    std::vector<const btCollisionObject*> candidates;
    std::vector<std::pair<float, const physics_detail::MeshGrid::Tri*>> edgeCandidates;
};

}  // namespace eng
