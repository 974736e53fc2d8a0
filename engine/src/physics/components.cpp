// The physics components: they join the world when their object becomes active and leave
// it when it stops being so; everything they do goes through their world record.
#include <cmath>

#include "world_impl.h"

namespace eng {

using namespace physics_detail;

// ---------------------------------------------------------------------------
// [SECTION] Collider
// ---------------------------------------------------------------------------
Collider::Collider(ColliderDef def) : def_(std::move(def)) {}

// Only the definition and the wheel mark are taken over. The copy joins a world by its own
// activation, with a record of its own.
Collider::Collider(const Collider& other) : Cloneable<Collider>(other), def_(other.def_), wheel_(other.wheel_) {}

Collider::Collider(WheelTag) : wheel_(true) {}

// The world's record holds a raw pointer to this component, so it has to go before the component
// does. A collider that never joined a world has nothing to undo.
Collider::~Collider() {
    if (world_) world_->Unregister(*this);
}

void Collider::OnActivate() {
    if (auto* w = engine().system<PhysicsWorld>()) w->Register(*this);
}

void Collider::OnDeactivate() {
    if (world_) world_->Unregister(*this);
}

void Collider::OnRemove() {
    if (world_) world_->Unregister(*this);
}

// Null for a static collider as well as for one outside a world. Structure changes are applied
// lazily, so they are brought up to date first; the record is tested again because that work comes
// between the two reads.
RigidBody* Collider::attachedRigidbody() const {
    if (!world_ || !rec_) return nullptr;
    world_->impl_->SyncStructure();
    return rec_ && rec_->body ? rec_->body->comp : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] RigidBody
// ---------------------------------------------------------------------------
RigidBody::RigidBody(RigidBodyDef def) : def_(def) {}

// The velocities are read through the getters, so a copy of a moving body starts with Bullet's
// current values, not the last ones set. Forces still waiting in the record are not copied.
RigidBody::RigidBody(const RigidBody& other)
    : Cloneable<RigidBody>(other),
      def_(other.def_),
      velocity_(other.velocity()),
      angularVelocity_(other.angularVelocity()) {}

RigidBody::~RigidBody() {
    if (world_) world_->Unregister(*this);
}

void RigidBody::OnActivate() {
    if (auto* w = engine().system<PhysicsWorld>()) w->Register(*this);
}

void RigidBody::OnDeactivate() {
    if (world_) world_->Unregister(*this);
}

void RigidBody::OnRemove() {
    if (world_) world_->Unregister(*this);
}

namespace {
// The Bullet body once it exists (structure changes are applied lazily).
btRigidBody* Built(PhysicsWorld* world, BodyRec* rec) {
    // Null means there is no Bullet body to ask yet, and callers then fall back on the values the
    // component keeps itself.
    if (!world || !rec) return nullptr;
    return rec->built ? rec->bt.get() : nullptr;
}
}  // namespace

void RigidBody::setMass(float kg) {
    // The floor keeps the division in AddForce finite: setMass(0) stores 0.0001, and an impulse of
    // 1 then adds a velocity of 10000.
    def_.mass = std::max(kg, 1e-4f);
    // Both marks go together: one says which body is out of date, the other tells the world that
    // there is something to rebuild.
    if (rec_) rec_->shapeDirty = true, world_->impl_->structureDirty = true;
}

Vec3 RigidBody::velocity() const {
    if (btRigidBody* b = Built(world_, rec_)) return ToGlm(b->getLinearVelocity());
    return velocity_;
}

void RigidBody::setVelocity(const Vec3& v) {
    // Kept even without a Bullet body, so a velocity set early is still there for the getter and
    // for copies.
    velocity_ = v;
    if (btRigidBody* b = Built(world_, rec_)) {
        b->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so a new velocity must wake it. Setting zero
        // leaves a resting body asleep.
        if (v != Vec3(0.0f)) b->activate(true);
    }
}

Vec3 RigidBody::angularVelocity() const {
    if (btRigidBody* b = Built(world_, rec_)) return ToGlm(b->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::setAngularVelocity(const Vec3& w) {
    angularVelocity_ = w;
    if (btRigidBody* b = Built(world_, rec_)) {
        b->setAngularVelocity(ToBt(w));
        if (w != Vec3(0.0f)) b->activate(true);
    }
}

void RigidBody::setUseGravity(bool on) {
    def_.useGravity = on;
    if (btRigidBody* b = Built(world_, rec_)) b->activate(true);
}

void RigidBody::setKinematic(bool on) {
    // Setting the same value again must not cost a rebuild.
    if (def_.isKinematic == on) return;
    def_.isKinematic = on;
    if (rec_) rec_->shapeDirty = true, world_->impl_->structureDirty = true;
}

Vec3 RigidBody::centerOfMass() const {
    // The record's value is the one in use, but it is stale once the body is marked dirty. Until
    // the rebuild the definition answers, with zero when it names no centre.
    if (rec_ && rec_->built && !rec_->shapeDirty) return rec_->com;
    return def_.centerOfMass.value_or(Vec3(0.0f));
}

void RigidBody::setCenterOfMass(const Vec3& local) {
    def_.centerOfMass = local;
    if (rec_) rec_->shapeDirty = true, world_->impl_->structureDirty = true;
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (btRigidBody* b = Built(world_, rec_)) return ToGlm(b->getCenterOfMassPosition());
    return transform().TransformPoint(centerOfMass());
}

Vec3 RigidBody::inertiaTensor() const {
    if (rec_ && rec_->built && !rec_->shapeDirty) return rec_->inertia;
    return def_.inertiaTensor.value_or(Vec3(0.0f));
}

void RigidBody::setInertiaTensor(const Vec3& principal) {
    def_.inertiaTensor = principal;
    if (rec_) rec_->shapeDirty = true, world_->impl_->structureDirty = true;
}

void RigidBody::setInertiaTensorRotation(const Quat& q) {
    def_.inertiaTensorRotation = q;
    if (rec_) rec_->shapeDirty = true, world_->impl_->structureDirty = true;
}

// Nothing is applied here: forces add up in the record for the next step, and impulses add up as
// velocity. With a mass of 2, an acceleration of 3 adds a force of 6, and an impulse of 10 adds a
// velocity of 5. Without a record the call does nothing.
void RigidBody::AddForce(const Vec3& force, ForceMode mode) {
    if (!rec_) return;
    switch (mode) {
        case ForceMode::Force: rec_->force += force; break;
        case ForceMode::Acceleration: rec_->force += force * def_.mass; break;
        case ForceMode::Impulse: rec_->deltaV += force / def_.mass; break;
        case ForceMode::VelocityChange: rec_->deltaV += force; break;
    }
}

void RigidBody::AddRelativeForce(const Vec3& localForce, ForceMode mode) { AddForce(rotation() * localForce, mode); }

// Acceleration and Impulse need the inertia, so they add zero until the Bullet body is built;
// Force and VelocityChange accumulate as soon as there is a record.
void RigidBody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (!rec_) return;
    btRigidBody* b = Built(world_, rec_);
    auto angular = [&](const Vec3& impulse) {
        // An angular impulse becomes a spin change through the current world inertia.
        return b ? ToGlm(b->getInvInertiaTensorWorld() * ToBt(impulse)) : Vec3(0.0f);
    };
    auto accel = [&](const Vec3& a) {
        // Acceleration modes ignore the inertia: torque = I·a in the body's principal frame.
        return b ? ToGlm(b->getInvInertiaTensorWorld().inverse() * ToBt(a)) : Vec3(0.0f);
    };
    switch (mode) {
        case ForceMode::Force: rec_->torque += torque; break;
        case ForceMode::Acceleration: rec_->torque += accel(torque); break;
        case ForceMode::Impulse: rec_->deltaW += angular(torque); break;
        case ForceMode::VelocityChange: rec_->deltaW += torque; break;
    }
}

void RigidBody::AddRelativeTorque(const Vec3& localTorque, ForceMode mode) {
    AddTorque(rotation() * localTorque, mode);
}

void RigidBody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
    AddForce(force, mode);
    // The lever arm runs from the centre of mass: a force of (0, 0, 10) applied 2 units along +x
    // from it gives a torque of (0, -20, 0).
    AddTorque(glm::cross(worldPoint - worldCenterOfMass(), force), mode);
}

// With a record the rotation only waits there, and a later call before it is used replaces it.
// Position has its own flag, so either can be moved alone.
void RigidBody::MoveRotation(const Quat& q) {
    if (!rec_) {
        transform().setRotation(q);
        return;
    }
    rec_->pendingRotation = q;
    rec_->hasPendingRotation = true;
}

void RigidBody::MovePosition(const Vec3& p) {
    if (!rec_) {
        transform().setPosition(p);
        return;
    }
    rec_->pendingPosition = p;
    rec_->hasPendingPosition = true;
}

Vec3 RigidBody::position() const {
    // The simulated pose of the last step, not whatever the transform holds now.
    if (rec_ && rec_->built) return rec_->cur.p;
    return transform().position();
}

Quat RigidBody::rotation() const {
    if (rec_ && rec_->built) return rec_->cur.q;
    return transform().rotation();
}

Vec3 RigidBody::GetPointVelocity(const Vec3& worldPoint) const {
    // Bullet expects the offset from the centre of mass, along world axes, not the point itself.
    if (btRigidBody* b = Built(world_, rec_))
        return ToGlm(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
    return velocity_ + glm::cross(angularVelocity_, worldPoint - worldCenterOfMass());
}

// A body that is not built yet counts as awake.
bool RigidBody::IsSleeping() const {
    btRigidBody* b = Built(world_, rec_);
    return b && !b->isActive();
}

void RigidBody::WakeUp() {
    if (btRigidBody* b = Built(world_, rec_)) b->activate(true);
}

// ---------------------------------------------------------------------------
// [SECTION] WheelCollider
// ---------------------------------------------------------------------------
WheelCollider::WheelCollider(WheelColliderDef def)
    : Cloneable<WheelCollider, Collider>(Collider::WheelTag{}), settings(def) {}

// The settings and the driver's inputs are copied; the spin and the ground contact belong to the
// original's own simulation.
WheelCollider::WheelCollider(const WheelCollider& other)
    : Cloneable<WheelCollider, Collider>(other),
      settings(other.settings),
      motorTorque(other.motorTorque),
      brakeTorque(other.brakeTorque),
      steerAngle(other.steerAngle) {}

// From radians per second to turns per minute: 10 rad/s is about 95.5 rpm.
float WheelCollider::rpm() const { return omega_ * 60.0f / (2.0f * 3.14159265f); }

const WheelHit& WheelCollider::Hit() const {
    if (hitToCarry_) {
        // Cleared before the carry so that it happens once per stored hit. With a carry position
        // of (5, 0, 0) and no rotation, the point (0, -1, 0) becomes (5, -1, 0); a second pass
        // would move it to (10, -1, 0). Since this const method changes hit_, read the hit through
        // it, not directly.
        hitToCarry_ = false;
        hit_.point = carryPosition_ + carryRotation_ * hit_.point;
        // Directions are only rotated; adding the position would spoil them.
        hit_.forwardDir = carryRotation_ * hit_.forwardDir;
        hit_.sidewaysDir = carryRotation_ * hit_.sidewaysDir;
    }
    return hit_;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_ || !groundObject_) {
        // The caller's struct is reset, so a reused one cannot keep the ground of an earlier call.
        hit = WheelHit{};
        return false;
    }
    hit = Hit();
    return true;
}

}  // namespace eng
