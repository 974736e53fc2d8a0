// The physics world: Bullet's discrete dynamics world plus our own records of the scene's
// bodies and colliders, kept in step with the objects' transforms.
//
// One fixed step: pick up transforms moved by code, integrate forces, gravity and drag
// ourselves (Bullet's damping is a different law and its gravity would be applied twice),
// run the vehicles, let Bullet resolve contacts and integrate, write the poses back, then
// gather trigger and contact events and call the behaviours.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/trace.h"
#include "world_impl.h"

namespace eng {

using namespace physics_detail;

namespace {

// A body is a vehicle when it has wheels; vehicles never sleep (the wheels are not Bullet
// contacts, so Bullet cannot tell when they would wake it).
bool IsVehicle(const BodyRec& b) { return !b.wheels.empty(); }

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] StepWorld: Bullet's step without the parts that do nothing here
// ---------------------------------------------------------------------------
// Bullet's addRigidBody comes here too; its removeRigidBody does not.
void StepWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
    btRigidBody* body = btRigidBody::upcast(o);
    if (body) rigidBodies_.push_back(body);
    else if (!o->isStaticObject() || o->getActivationState() != ISLAND_SLEEPING) others_.push_back(o);
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    if (body) SortRigidBodies();
}

void StepWorld::removeCollisionObject(btCollisionObject* o) {
    auto it = std::find(others_.begin(), others_.end(), o);
    if (it != others_.end()) others_.erase(it);
    btDiscreteDynamicsWorld::removeCollisionObject(o);  // a rigid body goes on to removeRigidBody
    SortRigidBodies();                                  // the last object took the place of the one removed
}

void StepWorld::removeRigidBody(btRigidBody* body) {
    auto it = std::find(rigidBodies_.begin(), rigidBodies_.end(), body);
    if (it != rigidBodies_.end()) rigidBodies_.erase(it);
    btDiscreteDynamicsWorld::removeRigidBody(body);
    SortRigidBodies();
}

void StepWorld::SortRigidBodies() {
    std::sort(rigidBodies_.begin(), rigidBodies_.end(), [](const btRigidBody* a, const btRigidBody* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
}

void StepWorld::updateAabbs() {
    // Bullet updates the bounds of every awake object, in the order of its array (the order
    // the broadphase then finds new pairs in). A static object that is not a body and came in
    // asleep (Impl::Attach sees to it) stays asleep: only a forced activation could wake it,
    // and nothing here forces one. So the awake ones are among the rigid bodies, kept in the
    // array's order. Objects of other kinds, or forcing every update, go Bullet's way.
    if (m_forceUpdateAllAabbs || !others_.empty()) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    for (btRigidBody* body : rigidBodies_)
        if (body->isActive()) updateSingleAabb(body);
}

void StepWorld::saveKinematicState(btScalar dt) {
    // Bullet's loop over every collision object (the mesh's tiles among them) for the few
    // kinematic bodies, over the rigid bodies alone. A kinematic body with no mass counts as
    // static too, so the list of moving bodies would not do.
    for (btRigidBody* body : rigidBodies_)
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) body->saveKinematicState(dt);
}

void StepWorld::predictUnconstraintMotion(btScalar dt) {
    // Bullet's own loop, without applyDamping where it would scale the velocities by
    // pow(1 - 0, dt), exactly 1. (Its extra "additional damping" is only ever switched on
    // through the construction info, which BuildBody leaves at its default, off.)
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;
        if (body->getLinearDamping() != btScalar(0) || body->getAngularDamping() != btScalar(0)) body->applyDamping(dt);
        body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
    }
}

void StepWorld::createPredictiveContacts(btScalar dt) {
    // Bullet predicts every active body's motion here, yet only sweeps a body with a convex
    // shape that moves further than its threshold (a compound, as all our solid bodies are,
    // is never swept). When no body could be, the predictions are only thrown away.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        const btRigidBody* body = m_nonStaticRigidBodies[i];
        if (getDispatchInfo().m_useContinuous && body->getCcdSquareMotionThreshold() != btScalar(0) &&
            body->getCollisionShape() && body->getCollisionShape()->isConvex() && body->isActive() &&
            !body->isStaticOrKinematicObject()) {
            btDiscreteDynamicsWorld::createPredictiveContacts(dt);
            return;
        }
    }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
}

// Nothing for the islands and the solver to do: no contact manifolds, joints or predicted
// contacts, the sequential impulse solver, and every moving body awake for good or for now
// (then no island falls asleep or wakes up, and each body is solved on its own). Bodies that
// may fall asleep, or the gyroscopic terms that are off by default, go the whole way.
bool StepWorld::NothingToSolve() const {
    if (!others_.empty() || m_constraints.size() != 0 || m_predictiveManifolds.size() != 0 ||
        m_dispatcher1->getNumManifolds() != 0 || !m_constraintSolver ||
        m_constraintSolver->getSolverType() != BT_SEQUENTIAL_IMPULSE_SOLVER)
        return false;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        const btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;  // never in an island
        const int state = body->getActivationState();
        if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION) return false;
        if (body->getInvMass() == btScalar(0)) return false;
        if (body->getFlags() & (BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD))
            return false;
    }
    return true;
}

void StepWorld::calculateSimulationIslands() {
    // The islands only group what the solver solves together and decide who sleeps; the
    // next step that needs them works them out afresh from nothing.
    nothingToSolve_ = NothingToSolve();
    if (!nothingToSolve_) btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void StepWorld::solveConstraints(btContactSolverInfo& info) {
    if (!nothingToSolve_) {
        btDiscreteDynamicsWorld::solveConstraints(info);
        return;
    }
    nothingToSolve_ = false;
    ++solvesSkipped_;
    // What the sequential impulse solver leaves of a body with nothing to solve: its
    // velocities (plus deltas of zero) plus the impulses of the force and torque applied
    // through Bullet, and the implicit gyroscopic impulse when the body asks for it. The same
    // operations in the same order, so the same bits.
    const btScalar dt = info.m_timeStep;
    const btVector3 zero(0, 0, 0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;
        const btVector3 forceImpulse = body->getTotalForce() * body->getInvMass() * dt;
        btVector3 torqueImpulse = body->getTotalTorque() * body->getInvInertiaTensorWorld() * dt;
        if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY)
            torqueImpulse += body->computeGyroscopicImpulseImplicit_Body(dt);
        btVector3 v = body->getLinearVelocity();
        btVector3 w = body->getAngularVelocity();
        v += zero;
        w += zero;
        body->setLinearVelocity(v + forceImpulse);
        body->setAngularVelocity(w + torqueImpulse);
        if (info.m_splitImpulse) body->setWorldTransform(btTransform(body->getWorldTransform()));
        body->setCompanionId(-1);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Impl: set-up and filtering
// ---------------------------------------------------------------------------
PhysicsWorld::Impl::Impl(PhysicsWorld& owner) : self(owner) {
    for (auto& row : layerMatrix) row = 0xffffffffu;
    filter.impl = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    dispatcher.setNearCallback(&NearCallback);
    world.setForceUpdateAllAabbs(false);
    // A moving body's leaf in the broadphase tree is stretched ahead of it by its own half
    // size, so a car at speed re-files its leaf (and looks for new pairs) every few steps
    // rather than every step. The pairs only choose what the narrow phase looks at; every
    // test after them uses the true bounds.
    broadphase.setVelocityPrediction(1.0f);
    world.getSolverInfo().m_numIterations = std::max(1, owner.def_.solverIterations);
    // Deterministic: no randomised constraint order, one thread.
    world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    world.setGravity(ToBt(owner.def_.gravity));
}

PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies)
        if (b->bt && b->bt->isInWorld()) world.removeRigidBody(b->bt.get());
    for (auto& c : colliders) {
        for (auto& o : c->staticObjects) world.removeCollisionObject(o.get());
        if (c->triggerLeaf) triggerTree.remove(c->triggerLeaf);
        c->triggerLeaf = nullptr;
    }
}

uint32_t PhysicsWorld::Impl::LayerBitsOf(const btCollisionObject* o) const {
    if (o->getUserIndex() == kBodyObject) return static_cast<const BodyRec*>(o->getUserPointer())->layerBits;
    if (o->getUserIndex() == kStaticObject) return 1u << static_cast<const ColliderRec*>(o->getUserPointer())->layer;
    return 0;
}

bool PhysicsWorld::Impl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    auto dynamicBody = [](const btCollisionObject* o) {
        return o->getUserIndex() == kBodyObject && !o->isStaticOrKinematicObject();
    };
    // Static and kinematic things do not push each other; nothing to resolve or report.
    if (!dynamicBody(oa) && !dynamicBody(ob)) return false;
    return impl->LayersTouch(impl->LayerBitsOf(oa), impl->LayerBitsOf(ob));
}

namespace {
// Bullet asks this for every pair of compound children; our shapes carry their records.
bool ChildShapesTouch(const btCollisionShape* a, const btCollisionShape* b) {
    const auto* ra = static_cast<const ColliderRec*>(a->getUserPointer());
    const auto* rb = static_cast<const ColliderRec*>(b->getUserPointer());
    if (!ra || !rb || !ra->layerMatrix) return true;
    return (ra->layerMatrix[ra->layer] >> rb->layer) & 1u;
}
}  // namespace

namespace {

// What BodyClearOfMesh reads of child i of a body at pose bodyT with the given slack.
void FillClearChild(BodyRec::ClearChild& c, const btTransform& bodyT, const btCompoundShape& compound, int i,
                    float slack) {
    const btCollisionShape* child = compound.getChildShape(i);
    c.known = true;
    c.slack = slack;
    c.t = bodyT * compound.getChildTransform(i);
    const btTransform& t = c.t;
    btVector3 lmn, lmx, wmn, wmx;
    child->getAabb(btTransform::getIdentity(), lmn, lmx);
    child->getAabb(t, wmn, wmx);
    c.boxMin = ToGlm(lmn) - Vec3(slack);
    c.boxMax = ToGlm(lmx) + Vec3(slack);
    c.origin = ToGlm(t.getOrigin());
    const btMatrix3x3& basis = t.getBasis();
    // Rows of the basis (world to local: the transpose) and its columns (the box's axes).
    c.r0 = ToGlm(basis.getRow(0));
    c.r1 = ToGlm(basis.getRow(1));
    c.r2 = ToGlm(basis.getRow(2));
    c.u0 = Vec3(c.r0.x, c.r1.x, c.r2.x);
    c.u1 = Vec3(c.r0.y, c.r1.y, c.r2.y);
    c.u2 = Vec3(c.r0.z, c.r1.z, c.r2.z);
    // The box as centre, axes and half extents (slack included), for the triangle's normal
    // as the separating axis: the road under a tilted car.
    c.half = 0.5f * (c.boxMax - c.boxMin);
    const Vec3 localCentre = 0.5f * (c.boxMin + c.boxMax);
    c.worldCentre = c.origin + c.u0 * localCentre.x + c.u1 * localCentre.y + c.u2 * localCentre.z;
    // The walk's box. Anything wholly below the box's lowest corner is clear of it (the
    // world's up axis separates them): the ground under a car, which the grid passes over a
    // cell at a time.
    c.qmn = ToGlm(wmn) - Vec3(slack);
    c.qmx = ToGlm(wmx) + Vec3(slack);
    c.hull =
        child->getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE ? static_cast<const btConvexHullShape*>(child) : nullptr;
    c.hullPoints.clear();
}

// The same, worked out when first wanted for the body's pose and kept while the pose holds:
// a step asks it for every mesh near the car (road, terrain, kerbs), and it is the same for
// each. Validating builds work it out again and stop on a difference.
BodyRec::ClearChild& ClearChildOf(const BodyRec& body, const btCollisionObject& bodyObject,
                                  const btCompoundShape& compound, int i, float slack) {
    BodyRec::ClearFrame& frame = body.clearFrame;
    const btTransform& bodyT = bodyObject.getWorldTransform();
    const size_t n = size_t(compound.getNumChildShapes());
    if (frame.compound != &compound || frame.changes != body.compoundChanges || frame.children.size() != n ||
        std::memcmp(&frame.at, &bodyT, sizeof bodyT) != 0) {
        frame.compound = &compound;
        frame.changes = body.compoundChanges;
        frame.at = bodyT;
        frame.children.resize(n);
        for (BodyRec::ClearChild& c : frame.children) c.known = false;
    }
    BodyRec::ClearChild& c = frame.children[size_t(i)];
    if (!c.known || c.slack != slack) {
        FillClearChild(c, bodyT, compound, i, slack);
    } else if constexpr (kValidateCaches) {
        BodyRec::ClearChild fresh;
        FillClearChild(fresh, bodyT, compound, i, slack);
        const bool same = std::memcmp(&fresh.t, &c.t, sizeof c.t) == 0 && fresh.boxMin == c.boxMin &&
                          fresh.boxMax == c.boxMax && fresh.qmn == c.qmn && fresh.qmx == c.qmx &&
                          fresh.worldCentre == c.worldCentre && fresh.hull == c.hull;
        if (!same)
            FailCacheCheck("clearance: body " + std::to_string(body.id) + " on '" + body.object->name + "' child " +
                           std::to_string(i) + " keeps a pose or box it no longer has");
    }
    return c;
}

// A body's colliders all lie clear of a static mesh: every triangle near a collider has its
// three corners beyond one face of the collider's box (its local bounds, a little enlarged).
// Only proves separation, never contact; false whenever unsure.
bool BodyClearOfMesh(const BodyRec& body, const btCollisionObject& bodyObject, const ColliderRec& mesh) {
    if (!mesh.grid || mesh.gridVersion != mesh.seenVersion || !body.compound) return false;
    const btCompoundShape& compound = *body.compound;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound.getChildShape(i);
        if (!child->isConvex() || mesh.staticObjects.empty()) return false;
        // Bullet keeps points closer than the manifold's breaking threshold (the smaller of
        // the two shapes' thresholds, so the child's bounds it); the mesh has no margin.
        if (body.childSlack.size() != size_t(compound.getNumChildShapes()))
            body.childSlack.assign(size_t(compound.getNumChildShapes()), BodyRec::ChildSlack{});
        BodyRec::ChildSlack& known = body.childSlack[size_t(i)];
        if (known.shape != child || known.breaking != gContactBreakingThreshold ||
            known.scaling != child->getLocalScaling()) {
            known.shape = child;
            known.breaking = gContactBreakingThreshold;
            known.scaling = child->getLocalScaling();
            known.slack = float(std::max(child->getContactBreakingThreshold(gContactBreakingThreshold),
                                         gContactBreakingThreshold)) +
                          0.005f;
        }
        const float slack = known.slack;
        BodyRec::ClearChild& cc = ClearChildOf(body, bodyObject, compound, i, slack);
        const btTransform& t = cc.t;
        const Vec3 &boxMin = cc.boxMin, &boxMax = cc.boxMax, &origin = cc.origin;
        const Vec3 &r0 = cc.r0, &r1 = cc.r1, &r2 = cc.r2;
        auto toLocal = [&](const Vec3& p) {
            const Vec3 d = p - origin;
            return r0 * d.x + r1 * d.y + r2 * d.z;
        };
        const Vec3 &half = cc.half, &u0 = cc.u0, &u1 = cc.u1, &u2 = cc.u2, &worldCentre = cc.worldCentre;
        const btConvexHullShape* hull = cc.hull;
        std::vector<Vec3>& hullPoints = cc.hullPoints;  // its corners in the world, when first wanted
        // The first triangle that may touch settles it.
        const bool clear = !mesh.grid->FindAny(cc.qmn, cc.qmx, [&](const MeshGrid::Tri& tri) {
            const float d = glm::dot(tri.n, worldCentre - tri.a);
            const float reach = half.x * std::fabs(glm::dot(tri.n, u0)) + half.y * std::fabs(glm::dot(tri.n, u1)) +
                                half.z * std::fabs(glm::dot(tri.n, u2));
            if (std::fabs(d) > reach) return false;
            const Vec3 a = toLocal(tri.a), b = toLocal(tri.b), c = toLocal(tri.c);
            const Vec3 mn = glm::min(a, glm::min(b, c)), mx = glm::max(a, glm::max(b, c));
            if (glm::any(glm::lessThan(boxMax, mn)) || glm::any(glm::lessThan(mx, boxMin))) return false;
            // A hull fills its box loosely (a car's rounded nose and sills): its own extent
            // along the triangle's normal decides for the road just under it.
            if (hull) {
                if (hullPoints.empty())
                    for (int k = 0; k < hull->getNumPoints(); ++k)
                        hullPoints.push_back(ToGlm(t * (hull->getUnscaledPoints()[k] * hull->getLocalScaling())));
                float lo = std::numeric_limits<float>::max(), hi = -lo;
                for (const Vec3& p : hullPoints) {
                    const float e = glm::dot(tri.n, p);
                    lo = std::min(lo, e);
                    hi = std::max(hi, e);
                }
                const float plane = glm::dot(tri.n, tri.a);
                const float pad = float(hull->getMargin()) + slack;
                if (plane > hi + pad || plane < lo - pad) return false;
            }
            return true;
        });
        if (!clear) return false;
    }
    return true;
}

// BodyClearOfMesh, worked out once a step for a body and a mesh and kept on the body.
bool ClearanceOf(BodyRec& body, const btCollisionObject& bodyObject, const ColliderRec& mesh) {
    auto& known = body.clearance;
    for (const BodyRec::Clearance& c : known)
        if (c.mesh == &mesh) {
            // Asked again within the step: nothing moved the body since.
            if (kValidateCaches && BodyClearOfMesh(body, bodyObject, mesh) != c.clear)
                FailCacheCheck("clearance: body " + std::to_string(body.id) + " on '" + body.object->name +
                               "' is kept clear of a mesh it no longer is clear of, or the other way round");
            return c.clear;
        }
    known.push_back(BodyRec::Clearance{&mesh, BodyClearOfMesh(body, bodyObject, mesh)});
    return known.back().clear;
}

// Bullet's narrow phase for a pair, skipped for a body over a static mesh while the pair has
// no contact points and the body is provably clear of the mesh: a car on its wheels rides
// above the road, and walking the mesh's tree every step to find nothing cost a microsecond
// a car. With points (or any doubt) Bullet runs as usual, so contacts begin, stay and end
// exactly as before.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const btCollisionObject* bodyObject = nullptr;
    const btCollisionObject* meshObject = nullptr;
    using Impl = PhysicsWorld::Impl;
    if (o0->getUserIndex() == Impl::kBodyObject && o1->getUserIndex() == Impl::kStaticObject)
        bodyObject = o0, meshObject = o1;
    if (o1->getUserIndex() == Impl::kBodyObject && o0->getUserIndex() == Impl::kStaticObject)
        bodyObject = o1, meshObject = o0;
    if (bodyObject) {
        const auto* mesh = static_cast<const ColliderRec*>(meshObject->getUserPointer());
        auto* body = static_cast<BodyRec*>(bodyObject->getUserPointer());
        if (mesh->isMesh) {
            bool touching = false;
            if (pair.m_algorithm) {
                btManifoldArray manifolds;
                pair.m_algorithm->getAllContactManifolds(manifolds);
                for (int i = 0; i < manifolds.size(); ++i) touching |= manifolds[i]->getNumContacts() > 0;
            }
            if (!touching) {
                // A mesh is several tiles, each its own pair with the body; the answer is the
                // mesh's, so it is found once a step (the body does not move within Bullet's
                // collision detection).
                if (ClearanceOf(*body, *bodyObject, *mesh)) return;
            }
        }
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

void PhysicsWorld::Impl::NoteClearance(BodyRec& body, const ColliderRec& mesh) {
    if (body.bt) ClearanceOf(body, *body.bt, mesh);
}

void PhysicsWorld::Impl::LogOnce(ColliderRec* rec, const std::string& text) {
    if (rec->inert) return;
    rec->inert = true;
    if (Engine* e = self.engine()) e->Log("physics: " + rec->object->name + ": " + text);
}

// ---------------------------------------------------------------------------
// [SECTION] Impl: structure (which collider belongs to which body)
// ---------------------------------------------------------------------------
ColliderRec* PhysicsWorld::Impl::FindCollider(uint32_t id) const {
    // The events of a step ask for the same few pairs' colliders step after step: those found
    // are remembered by id until a collider is removed (ids are never reused, so one found
    // stays what it was while nothing is removed; one not found is never remembered).
    if (foundCollidersRemoved != collidersRemoved) {
        foundColliders.fill({0, nullptr});
        foundCollidersRemoved = collidersRemoved;
    }
    auto& slot = foundColliders[id % foundColliders.size()];
    if (slot.first == id && slot.second) return slot.second;
    auto it = std::lower_bound(colliders.begin(), colliders.end(), id,
                               [](const std::unique_ptr<ColliderRec>& c, uint32_t v) { return c->id < v; });
    ColliderRec* found = it != colliders.end() && (*it)->id == id ? it->get() : nullptr;
    if (found) slot = {id, found};
    return found;
}

ColliderRec* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* o, int childIndex) const {
    if (o->getUserIndex() == kStaticObject) return static_cast<ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    const auto* body = static_cast<const BodyRec*>(o->getUserPointer());
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape && shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        if (childIndex >= 0 && childIndex < compound->getNumChildShapes())
            return static_cast<ColliderRec*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return body->solids.empty() ? nullptr : body->solids.front();
}

BodyRec* PhysicsWorld::Impl::FindBodyFor(Object* o) const {
    for (Object* a = o; a; a = a->parent())
        if (RigidBody* rb = a->Get<RigidBody>()) return rb->world_ == &self ? rb->rec_ : nullptr;
    return nullptr;
}

void PhysicsWorld::Impl::SyncStructure() {
    if (!structureDirty) return;
    structureDirty = false;
    nearVolumes.clear();  // shapes, layers and volumes may all have changed
    for (auto& b : bodies)
        if (!b->built) BuildBody(b.get());
    bool triggersChanged = false;
    for (auto& c : colliders) {
        BodyRec* want = FindBodyFor(c->object);
        if (c->resolved && c->body == want && c->layer == c->object->layer) continue;
        Detach(c.get());
        Attach(c.get(), want);
        triggersChanged |= c->isTrigger;
    }
    // Leaves inserted one by one make a lopsided tree; a scene's worth of volumes at once
    // deserves a proper build.
    if (triggersChanged) triggerTree.optimizeTopDown();
    for (auto& b : bodies)
        if (b->shapeDirty) RebuildCompound(b.get());
    statics.clear();
    staticSolids.clear();
    ++staticsVersion;
    staticsSeenChanges = ~uint64_t(0);  // the next step looks at every one
    for (auto& c : colliders) {
        if (c->body || c->inert || !c->resolved || c->isWheel) continue;
        c->object->transform().Watch();
        statics.push_back(StaticWatch{&c->object->transform(), c->seenVersion, c.get()});
        if (!c->isTrigger && !c->staticObjects.empty()) staticSolids.push_back(c.get());
    }
}

PhysicsWorld::Impl::Relative PhysicsWorld::Impl::RelativeToBody(const BodyRec& body, const Object& o) {
    // The chain from the body's object down to `o`, composed the way Transform does.
    const Object* chain[16];
    int n = 0;
    for (const Object* a = &o; a && a != body.object; a = a->parent()) {
        if (n == 16) {
            // Deeper than any rig we build: take the world poses after all.
            const Transform& t = o.transform();
            const Pose world = Pose::Of(t);
            return Relative{body.cur.Inverse() * world, t.lossyScale()};
        }
        chain[n++] = a;
    }
    Relative r;
    r.scale = body.object->transform().lossyScale();
    for (int i = n - 1; i >= 0; --i) {
        const Transform& t = chain[i]->transform();
        r.pose.p += r.pose.q * (r.scale * t.localPosition());
        r.pose.q = glm::normalize(r.pose.q * t.localRotation());
        r.scale *= t.localScale();
    }
    return r;
}

void PhysicsWorld::Impl::Detach(ColliderRec* rec) {
    if (BodyRec* b = rec->body) {
        auto drop = [rec](std::vector<ColliderRec*>& v) { v.erase(std::remove(v.begin(), v.end(), rec), v.end()); };
        drop(b->solids);
        drop(b->triggers);
        drop(b->wheels);
        b->shapeDirty = true;
    }
    for (auto& o : rec->staticObjects) world.removeCollisionObject(o.get());
    rec->staticObjects.clear();
    if (rec->triggerLeaf) {
        triggerTree.remove(rec->triggerLeaf);
        ++triggerTreeVersion;
        rec->triggerLeaf = nullptr;
    }
    rec->body = nullptr;
    rec->childIndex = -1;
    rec->resolved = false;
}

namespace {
void InsertSorted(std::vector<ColliderRec*>& v, ColliderRec* rec) {
    v.insert(std::upper_bound(v.begin(), v.end(), rec, [](auto* a, auto* b) { return a->id < b->id; }), rec);
}
}  // namespace

void PhysicsWorld::Impl::Attach(ColliderRec* rec, BodyRec* body) {
    rec->resolved = true;
    rec->body = body;
    rec->layer = std::clamp(rec->object->layer, 0, 31);
    Transform& t = rec->object->transform();
    if (rec->isWheel) {
        if (!body) {
            LogOnce(rec, "a wheel collider needs a RigidBody on its object or above it");
            return;
        }
        InsertSorted(body->wheels, rec);
        body->shapeDirty = true;  // a vehicle stops sleeping
        return;
    }
    if (!rec->shapeBuilt) {
        std::string why;
        if (!BuildShape(rec->comp->def(), t.lossyScale(), *rec, why)) {
            LogOnce(rec, why);
            return;
        }
        rec->shapeBuilt = true;
        if (rec->shape) rec->shape->setUserPointer(rec);
        for (auto& tile : rec->tiles) tile.shape()->setUserPointer(rec);
    }
    const Pose centre{rec->comp->def().center * t.lossyScale(), Quat(1, 0, 0, 0)};
    rec->seenVersion = t.version();
    if (rec->isTrigger) {
        if (rec->isMesh || !rec->shape->isConvex()) {
            LogOnce(rec, "a trigger volume must be a box, sphere, capsule or convex hull");
            return;
        }
        if (body) {
            rec->local = Pose::Of(body->object->transform()).Inverse() * Pose::Of(t) * centre;
            rec->world = Pose::Of(body->object->transform()) * rec->local;
            InsertSorted(body->triggers, rec);
        } else {
            rec->world = Pose::Of(t) * centre;
        }
        rec->shape->getAabb(rec->world.ToBt(), rec->aabbMin, rec->aabbMax);
        rec->triggerLeaf = triggerTree.insert(btDbvtVolume::FromMM(rec->aabbMin, rec->aabbMax), rec);
        ++triggerTreeVersion;
        return;
    }
    if (body) {
        if (rec->isMesh) {
            LogOnce(rec, "a triangle mesh collider can only be static; it is ignored on a body");
            return;
        }
        InsertSorted(body->solids, rec);
        body->shapeDirty = true;
        return;
    }
    rec->world = Pose::Of(t) * centre;
    std::vector<btCollisionShape*> shapes;
    if (rec->shape) shapes.push_back(rec->shape.get());
    for (auto& tile : rec->tiles) shapes.push_back(tile.shape());
    for (btCollisionShape* shape : shapes) {
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(shape);
        obj->setWorldTransform(rec->world.ToBt());
        obj->setUserPointer(rec);
        obj->setUserIndex(kStaticObject);
        obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        obj->setFriction(rec->comp->def().material.friction);
        obj->setRestitution(rec->comp->def().material.bounciness);
        // Asleep, static things are skipped by Bullet's per-step bounding box update (and by
        // ours altogether, when they are asleep as they come in: see StepWorld::updateAabbs).
        obj->forceActivationState(ISLAND_SLEEPING);
        world.addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        rec->staticObjects.push_back(std::move(obj));
    }
}

void PhysicsWorld::Impl::BuildBody(BodyRec* body) {
    body->built = true;
    body->shapeDirty = true;
    btRigidBody::btRigidBodyConstructionInfo ci(body->comp->def_.mass, nullptr, nullptr, btVector3(1, 1, 1));
    body->bt = std::make_unique<btRigidBody>(ci);
    body->bt->setUserPointer(body);
    body->bt->setUserIndex(kBodyObject);
    body->bt->setFlags(body->bt->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->bt->setGravity(btVector3(0, 0, 0));
    body->bt->setDamping(0, 0);
    body->bt->setLinearVelocity(ToBt(body->comp->velocity_));
    body->bt->setAngularVelocity(ToBt(body->comp->angularVelocity_));
    body->cur = body->prev = Pose::Of(body->object->transform());
}

void PhysicsWorld::Impl::RebuildCompound(BodyRec* body) {
    body->shapeDirty = false;
    body->childSlack.clear();  // the shapes may be new ones at the old addresses
    btRigidBody* bt = body->bt.get();
    if (bt->isInWorld()) world.removeRigidBody(bt);
    const RigidBodyDef& def = body->comp->def_;
    const Pose objectPose = Pose::Of(body->object->transform());
    const Pose toObject = objectPose.Inverse();

    // Child poses and the default centre of mass (volume-weighted).
    float totalVolume = 0.0f;
    Vec3 centroid(0.0f);
    body->layerBits = 0;
    for (ColliderRec* c : body->solids) {
        Transform& t = c->object->transform();
        c->local = toObject * Pose::Of(t) * Pose{c->comp->def().center * t.lossyScale(), Quat(1, 0, 0, 0)};
        c->seenVersion = t.version();
        c->placedBy = ChildPlacement{};  // taken from the world poses here: the next step looks again
        const float v = ShapeVolume(c->shape.get());
        totalVolume += v;
        centroid += c->local.p * v;
        body->layerBits |= 1u << c->layer;
    }
    body->com = def.centerOfMass ? *def.centerOfMass : (totalVolume > 0 ? centroid / totalVolume : Vec3(0.0f));
    body->comFrame = Pose{body->com, glm::normalize(def.inertiaTensorRotation)};
    const Pose fromBody = body->comFrame.Inverse();

    std::unique_ptr<btCompoundShape> compound;
    if (!body->solids.empty()) {
        compound = std::make_unique<btCompoundShape>(true, int(body->solids.size()));
        for (size_t i = 0; i < body->solids.size(); ++i) {
            ColliderRec* c = body->solids[i];
            compound->addChildShape((fromBody * c->local).ToBt(), c->shape.get());
            c->childIndex = int(i);
        }
    }

    // Default inertia: the colliders as solid pieces sharing the mass by volume, about the
    // centre of mass, in the body frame (the off-diagonal terms are dropped).
    Vec3 inertia(0.0f);
    const float mass = std::max(def.mass, 1e-4f);
    if (def.inertiaTensor) {
        inertia = *def.inertiaTensor;
    } else if (compound && totalVolume > 0) {
        glm::mat3 sum(0.0f);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* s = compound->getChildShape(i);
            const float m = mass * ShapeVolume(s) / totalVolume;
            btVector3 li;
            s->calculateLocalInertia(m, li);
            const btTransform& ct = compound->getChildTransform(i);
            glm::mat3 r;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) r[b][a] = float(ct.getBasis()[a][b]);
            const glm::mat3 local =
                r * glm::mat3(glm::vec3(li.x(), 0, 0), glm::vec3(0, li.y(), 0), glm::vec3(0, 0, li.z())) *
                glm::transpose(r);
            const Vec3 d = ToGlm(ct.getOrigin());
            const glm::mat3 shift = m * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
            sum += local + shift;
        }
        inertia = Vec3(sum[0][0], sum[1][1], sum[2][2]);
    } else {
        inertia = Vec3(0.1f * mass);
    }
    body->inertia = glm::max(inertia, Vec3(1e-6f));

    if (compound) {
        bt->setCollisionShape(compound.get());
    } else {
        // Nothing to collide with (a wheels-only vehicle): an empty shape keeps Bullet happy.
        static btEmptyShape empty;
        bt->setCollisionShape(&empty);
    }
    body->compound = std::move(compound);  // the old one goes only now that Bullet let it go
    ++body->compoundChanges;

    const bool kinematic = def.isKinematic;
    int flags = bt->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (!body->compound) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    bt->setCollisionFlags(flags);
    bt->setMassProps(kinematic ? 0 : mass, kinematic ? btVector3(0, 0, 0) : ToBt(body->inertia));
    // A body already simulated keeps its stepped pose (the transform may be interpolated).
    const Pose pose = body->everAdded ? body->cur : objectPose;
    bt->setCenterOfMassTransform((pose * body->comFrame).ToBt());
    bt->updateInertiaTensor();
    if (!body->solids.empty()) {
        const PhysicsMaterial& m = body->solids.front()->comp->def().material;
        bt->setFriction(m.friction);
        bt->setRestitution(m.bounciness);
    }
    if (def.continuousCollision && body->compound) {
        btVector3 mn, mx;
        body->compound->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 e = mx - mn;
        const float thin = float(std::min({e.x(), e.y(), e.z()}));
        bt->setCcdMotionThreshold(std::max(0.05f, 0.5f * thin));
        bt->setCcdSweptSphereRadius(std::max(0.02f, 0.25f * thin));
    } else {
        bt->setCcdMotionThreshold(0);
    }
    if (kinematic || IsVehicle(*body)) bt->forceActivationState(DISABLE_DEACTIVATION);
    else if (bt->getActivationState() == DISABLE_DEACTIVATION) bt->forceActivationState(ACTIVE_TAG);
    world.addRigidBody(bt);
    bt->activate(true);
    if (!body->everAdded) {
        body->cur = body->prev = objectPose;
        body->writtenVersion = body->object->transform().version();
    }
    body->everAdded = true;
}

void PhysicsWorld::Impl::DropPairs(uint32_t id) {
    auto involves = [id](uint64_t key) { return uint32_t(key >> 32) == id || uint32_t(key) == id; };
    triggerPairs.erase(std::remove_if(triggerPairs.begin(), triggerPairs.end(), involves), triggerPairs.end());
    contactPairs.erase(std::remove_if(contactPairs.begin(), contactPairs.end(), involves), contactPairs.end());
}

// ---------------------------------------------------------------------------
// [SECTION] Impl: a step
// ---------------------------------------------------------------------------
void PhysicsWorld::Impl::SyncFromTransforms() {
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.built) continue;
        btRigidBody* bt = b.bt.get();
        Transform& t = b.object->transform();
        const bool fromTransform = t.version() != b.writtenVersion;
        const bool pending = b.hasPendingPosition || b.hasPendingRotation;
        if (fromTransform || pending) {
            Pose pose = fromTransform ? Pose::Of(t) : b.cur;
            if (b.hasPendingPosition) pose.p = b.pendingPosition;
            if (b.hasPendingRotation) pose.q = glm::normalize(b.pendingRotation);
            b.hasPendingPosition = b.hasPendingRotation = false;
            if (b.comp->isKinematic()) {
                // Bullet derives the kinematic velocity from this move during the step.
                bt->setWorldTransform((pose * b.comFrame).ToBt());
            } else {
                bt->setCenterOfMassTransform((pose * b.comFrame).ToBt());
                bt->updateInertiaTensor();
                b.prev = pose;  // a teleport is not interpolated
            }
            b.cur = pose;
            if (pending) {
                t.setPosition(pose.p);
                t.setRotation(pose.q);
            }
            b.writtenVersion = t.version();
            bt->activate(true);
        }
        // Colliders on child objects may have been moved relative to the body.
        const Pose fromBody = b.comFrame.Inverse();
        for (ColliderRec* c : b.solids) {
            if (c->object == b.object || !b.compound) continue;
            Transform& ct = c->object->transform();
            if (ct.version() == c->seenVersion) continue;
            c->seenVersion = ct.version();
            // A child's version changes with every move of the body; when what its pose in
            // the body is made of has not, neither has that pose.
            if (c->placedBy.Same(b, *c->object, c->comp->def().center)) continue;
            const Relative rel = RelativeToBody(b, *c->object);
            const Pose local = rel.pose * Pose{c->comp->def().center * rel.scale, Quat(1, 0, 0, 0)};
            if (glm::all(glm::lessThan(glm::abs(local.p - c->local.p), Vec3(1e-5f))) &&
                std::fabs(glm::dot(local.q, c->local.q)) > 0.9999999f)
                continue;
            c->local = local;
            b.compound->updateChildTransform(c->childIndex, (fromBody * local).ToBt(), true);
            ++b.compoundChanges;
        }
        for (ColliderRec* c : b.triggers) {
            Transform& ct = c->object->transform();
            if (c->object == b.object || ct.version() == c->seenVersion) continue;
            c->seenVersion = ct.version();
            const Relative rel = RelativeToBody(b, *c->object);
            c->local = rel.pose * Pose{c->comp->def().center * rel.scale, Quat(1, 0, 0, 0)};
        }
    }
    auto resync = [&](StaticWatch& watch) {
        const uint64_t version = watch.transform->version();
        if (version == watch.seen) return;
        watch.seen = version;
        ++staticsVersion;
        ColliderRec& c = *watch.rec;
        const Transform& t = *watch.transform;
        c.seenVersion = version;
        c.world = Pose::Of(t) * Pose{c.comp->def().center * t.lossyScale(), Quat(1, 0, 0, 0)};
        for (auto& o : c.staticObjects) {
            o->setWorldTransform(c.world.ToBt());
            world.updateSingleAabb(o.get());
        }
        if (c.triggerLeaf) {
            c.shape->getAabb(c.world.ToBt(), c.aabbMin, c.aabbMax);
            btDbvtVolume v = btDbvtVolume::FromMM(c.aabbMin, c.aabbMax);
            triggerTree.update(c.triggerLeaf, v);
            ++triggerTreeVersion;
        }
    };
    // Their transforms are watched: when none of the watched changed since the last look,
    // none of them moved. Otherwise hundreds of them, and nearly always none moved: four at
    // a time, one branch for four.
    const uint64_t watchedChanges = Transform::WatchedChanges();
    if (watchedChanges == staticsSeenChanges) return;
    staticsSeenChanges = watchedChanges;
    const size_t n = statics.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        StaticWatch* w = statics.data() + i;
        if (((w[0].transform->version() ^ w[0].seen) | (w[1].transform->version() ^ w[1].seen) |
             (w[2].transform->version() ^ w[2].seen) | (w[3].transform->version() ^ w[3].seen)) == 0)
            continue;
        for (int k = 0; k < 4; ++k) resync(w[k]);
    }
    for (; i < n; ++i) resync(statics[i]);
}

void PhysicsWorld::Impl::IntegrateForces(float dt) {
    const Vec3 g = self.def_.gravity;
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.built) continue;
        btRigidBody* bt = b.bt.get();
        b.stepStartVelocity = ToGlm(bt->getLinearVelocity());
        b.stepStartAngular = ToGlm(bt->getAngularVelocity());
        if (b.comp->isKinematic()) {
            b.force = b.torque = b.deltaV = b.deltaW = Vec3(0.0f);
            continue;
        }
        const bool pushed =
            b.force != Vec3(0.0f) || b.torque != Vec3(0.0f) || b.deltaV != Vec3(0.0f) || b.deltaW != Vec3(0.0f);
        if (pushed) bt->activate(true);
        if (!bt->isActive()) continue;  // asleep: Bullet keeps it still
        const float invMass = float(bt->getInvMass());
        Vec3 v = ToGlm(bt->getLinearVelocity());
        Vec3 w = ToGlm(bt->getAngularVelocity());
        v += (b.force * invMass + (b.comp->useGravity() ? g : Vec3(0.0f))) * dt + b.deltaV;
        const btVector3 dw = bt->getInvInertiaTensorWorld() * ToBt(b.torque * dt);
        w += ToGlm(dw) + b.deltaW;
        v *= 1.0f / (1.0f + std::max(0.0f, b.comp->drag()) * dt);
        w *= 1.0f / (1.0f + std::max(0.0f, b.comp->angularDrag()) * dt);
        bt->setLinearVelocity(ToBt(v));
        bt->setAngularVelocity(ToBt(w));
        b.force = b.torque = b.deltaV = b.deltaW = Vec3(0.0f);
    }
}

void PhysicsWorld::Impl::WritePoses() {
    bool triggersMoved = false;
    for (auto& bp : bodies) {
        BodyRec& b = *bp;
        if (!b.built) continue;
        triggersMoved |= !b.triggers.empty();
        Transform& t = b.object->transform();
        if (b.comp->isKinematic()) {
            b.prev = b.cur;
        } else {
            const Pose before = b.cur;
            const Pose p = b.BodyPose();
            b.prev = b.cur;
            b.cur = p;
            if (p.p != before.p || p.q != before.q || t.version() != b.writtenVersion) {
                t.setPositionAndRotation(p.p, p.q);
            }
            if (!b.wheels.empty()) CarryWheelContacts(b, before, p);
        }
        b.writtenVersion = t.version();
        for (ColliderRec* c : b.triggers) {
            c->world = b.cur * c->local;
            c->shape->getAabb(c->world.ToBt(), c->aabbMin, c->aabbMax);
            btDbvtVolume v = btDbvtVolume::FromMM(c->aabbMin, c->aabbMax);
            triggerTree.update(c->triggerLeaf, v);
            ++triggerTreeVersion;
        }
    }
    if (triggersMoved) triggerTree.optimizeIncremental(1);
}

// ---------------------------------------------------------------------------
// [SECTION] PhysicsWorld
// ---------------------------------------------------------------------------
PhysicsWorld::PhysicsWorld(PhysicsDef def) : def_(def), impl_(std::make_unique<Impl>(*this)) {
    gCompoundChildShapePairCallback = nullptr;
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world forget it.
    for (auto& c : impl_->colliders) {
        c->comp->world_ = nullptr;
        c->comp->rec_ = nullptr;
    }
    for (auto& b : impl_->bodies) {
        b->comp->world_ = nullptr;
        b->comp->rec_ = nullptr;
    }
    if (gCompoundChildShapePairCallback == &ChildShapesTouch) gCompoundChildShapePairCallback = nullptr;
    if (gCompoundCompoundChildShapePairCallback == &ChildShapesTouch) gCompoundCompoundChildShapePairCallback = nullptr;
}

void PhysicsWorld::Register(Collider& c) {
    if (c.rec_) return;
    auto rec = std::make_unique<ColliderRec>();
    rec->comp = &c;
    rec->object = &c.object();
    rec->id = impl_->nextId++;
    rec->isTrigger = c.isTrigger() && !c.isWheel();
    rec->isWheel = c.isWheel();
    rec->layer = std::clamp(c.object().layer, 0, 31);
    rec->layerMatrix = impl_->layerMatrix;
    c.rec_ = rec.get();
    c.world_ = this;
    impl_->colliders.push_back(std::move(rec));
    impl_->structureDirty = true;
}

void PhysicsWorld::Unregister(Collider& c) {
    ColliderRec* rec = c.rec_;
    c.rec_ = nullptr;
    c.world_ = nullptr;
    if (!rec) return;
    ++impl_->collidersRemoved;
    impl_->Detach(rec);
    impl_->DropPairs(rec->id);
    auto& v = impl_->colliders;
    v.erase(std::find_if(v.begin(), v.end(), [rec](auto& p) { return p.get() == rec; }));
    impl_->structureDirty = true;
}

void PhysicsWorld::Register(RigidBody& b) {
    if (b.rec_) return;
    auto rec = std::make_unique<BodyRec>();
    rec->comp = &b;
    rec->object = &b.object();
    rec->id = impl_->nextId++;
    b.rec_ = rec.get();
    b.world_ = this;
    impl_->bodies.push_back(std::move(rec));
    impl_->structureDirty = true;
}

void PhysicsWorld::Unregister(RigidBody& b) {
    BodyRec* rec = b.rec_;
    b.rec_ = nullptr;
    b.world_ = nullptr;
    if (!rec) return;
    if (rec->bt) {
        b.velocity_ = ToGlm(rec->bt->getLinearVelocity());
        b.angularVelocity_ = ToGlm(rec->bt->getAngularVelocity());
    }
    for (auto* list : {&rec->solids, &rec->triggers, &rec->wheels})
        for (ColliderRec* c : std::vector<ColliderRec*>(*list)) impl_->Detach(c);
    if (rec->bt && rec->bt->isInWorld()) impl_->world.removeRigidBody(rec->bt.get());
    auto& v = impl_->bodies;
    v.erase(std::find_if(v.begin(), v.end(), [rec](auto& p) { return p.get() == rec; }));
    impl_->structureDirty = true;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return;
    auto set = [&](int x, int y) {
        if (ignore) impl_->layerMatrix[x] &= ~(1u << y);
        else impl_->layerMatrix[x] |= 1u << y;
    };
    set(a, b);
    set(b, a);
    impl_->anyLayerIgnored = false;
    for (uint32_t row : impl_->layerMatrix) impl_->anyLayerIgnored |= row != 0xffffffffu;
    gCompoundChildShapePairCallback = impl_->anyLayerIgnored ? &ChildShapesTouch : nullptr;
    gCompoundCompoundChildShapePairCallback = impl_->anyLayerIgnored ? &ChildShapesTouch : nullptr;
    // Pairs already found keep their algorithms; make the broadphase look again.
    for (auto& body : impl_->bodies)
        if (body->bt && body->bt->getBroadphaseHandle())
            impl_->world.getPairCache()->cleanProxyFromPairs(body->bt->getBroadphaseHandle(), &impl_->dispatcher);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !((impl_->layerMatrix[a] >> b) & 1u);
}

void PhysicsWorld::BeginFrame() { RestoreSteppedPoses(); }

void PhysicsWorld::PreRender(float alpha) { ApplyInterpolation(alpha); }

void PhysicsWorld::FixedStep(float dt) {
    if (dt <= 0.0f) return;
    RestoreSteppedPoses();
    Impl& w = *impl_;
    w.SyncStructure();
    w.SyncFromTransforms();
    w.IntegrateForces(dt);
    for (auto& b : w.bodies)
        if (b->built && !b->wheels.empty() && !b->comp->isKinematic()) w.StepVehicle(*b, dt);
    w.world.stepSimulation(dt, 0, dt);
    for (auto& b : w.bodies) b->clearance.clear();
    w.WritePoses();
    ++w.steps;
    w.GatherEvents();
    if constexpr (kValidateCaches) {
        if (std::string why = w.CheckCaches(); !why.empty())
            FailCacheCheck("after step " + std::to_string(w.steps) + ": " + why);
    }
    w.DispatchEvents();
}

void PhysicsWorld::ApplyInterpolation(float alpha) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    for (auto& bp : impl_->bodies) {
        BodyRec& b = *bp;
        if (!b.built || !b.comp->interpolate() || b.comp->isKinematic()) continue;
        Transform& t = b.object->transform();
        if (b.interpolated ? t.version() != b.interpVersion : t.version() != b.writtenVersion)
            continue;  // moved by code since: that pose wins
        t.setPositionAndRotation(glm::mix(b.prev.p, b.cur.p, alpha), glm::slerp(b.prev.q, b.cur.q, alpha));
        b.interpVersion = t.version();
        b.interpolated = true;
    }
}

void PhysicsWorld::RestoreSteppedPoses() {
    for (auto& bp : impl_->bodies) {
        BodyRec& b = *bp;
        if (!b.interpolated) continue;
        b.interpolated = false;
        Transform& t = b.object->transform();
        if (t.version() != b.interpVersion) continue;  // moved by code: the next step takes it
        t.setPositionAndRotation(b.cur.p, b.cur.q);
        b.writtenVersion = t.version();
    }
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.steps = impl_->steps;
    for (auto& b : impl_->bodies) s.bodies += b->built ? 1 : 0;
    for (auto& c : impl_->colliders) {
        if (!c->resolved || c->inert) continue;
        if (c->isWheel) ++s.wheels;
        else if (c->isTrigger) ++s.triggers;
        else if (!c->body) ++s.staticColliders;
    }
    return s;
}

Object* RaycastHit::object() const { return collider ? &collider->object() : nullptr; }

}  // namespace eng
