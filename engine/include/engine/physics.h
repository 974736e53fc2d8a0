// Rigid-body physics on Bullet 3: bodies, colliders, wheel colliders, trigger volumes,
// contacts, ray casts, layers and interpolated poses.
//
// The world is a System: add it before loading scenes,
//     engine.AddSystem<PhysicsWorld>(PhysicsDef{.gravity = {0, -9.81f, 0}});
// then give objects components:
//     car.Add<RigidBody>(RigidBodyDef{.mass = 1200, .interpolate = true});
//     body.Add<Collider>(ColliderDef{.shape = BoxShape{{1.8f, 0.6f, 4.2f}}});
//     wheel.Add<WheelCollider>(WheelColliderDef{.radius = 0.34f});
// A collider belongs to the nearest RigidBody on its object or an ancestor; without one it
// is static. Each fixed step the world runs after the behaviours' FixedUpdate: it steps the
// simulation once, writes the bodies' poses to their objects, then calls the trigger and
// contact moments of the behaviours involved, in a fixed order.
//
// Units are SI: metres, kilograms, seconds, newtons; angles in degrees unless a name says
// otherwise. Depends on the scene core (scene.h) and Bullet (private to the module).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/scene.h"

namespace eng {

class RigidBody;
class WheelCollider;
class PhysicsWorld;

constexpr uint32_t kAllLayers = 0xffffffffu;

// ---------------------------------------------------------------------------
// [SECTION] Definitions
// ---------------------------------------------------------------------------
struct PhysicsDef {
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    int solverIterations = 10;
    // Points of a contact manifold closer than this count as touching (m).
    float contactOffset = 0.01f;
    // Gauss-Seidel passes over a vehicle's wheels per step while it creeps or stands (what
    // holds it still on a slope: two leave a car carrying its weight evenly on both axles
    // creeping a millimetre a second); a moving vehicle needs one.
    int wheelIterations = 4;
};

enum class ForceMode {
    Force,           // newtons, scaled by mass and the step
    Acceleration,    // m/s², independent of mass
    Impulse,         // N·s, scaled by mass
    VelocityChange,  // m/s, applied as is
};

struct PhysicsMaterial {
    float friction = 0.6f;
    float bounciness = 0.0f;
};

// Collider shapes, in the collider object's local frame before its scale.
struct BoxShape {
    Vec3 size{1.0f, 1.0f, 1.0f};  // full edge lengths
};
struct SphereShape {
    float radius = 0.5f;
};
struct CapsuleShape {
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis: 0 x, 1 y, 2 z
};
struct ConvexHullShape {
    std::vector<Vec3> points;
};
struct TriangleMesh {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};
// A static triangle mesh (road, terrain, buildings). On a body it is ignored with a log line.
struct MeshShape {
    std::shared_ptr<const TriangleMesh> mesh;
};
using ColliderShape = std::variant<BoxShape, SphereShape, CapsuleShape, ConvexHullShape, MeshShape>;

struct ColliderDef {
    ColliderShape shape = BoxShape{};
    Vec3 center{0.0f};
    bool isTrigger = false;
    PhysicsMaterial material{};
};

struct RigidBodyDef {
    float mass = 1.0f;
    float drag = 0.0f;          // each step v *= 1 / (1 + drag × step)
    float angularDrag = 0.05f;  // the same for the angular velocity
    bool useGravity = true;
    bool isKinematic = false;  // moved only by its transform; pushes dynamic bodies
    bool interpolate = false;  // show poses interpolated between the last two steps
    // Tunnelling guard for fast bodies (swept-sphere test when a step moves far).
    bool continuousCollision = true;
    // Local centre of mass and principal inertia; computed from the colliders when absent.
    std::optional<Vec3> centerOfMass = std::nullopt;
    std::optional<Vec3> inertiaTensor = std::nullopt;
    Quat inertiaTensorRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// ---------------------------------------------------------------------------
// [SECTION] Contacts, triggers and ray hits
// ---------------------------------------------------------------------------
struct ContactPoint {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  // from the other collider towards this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0.0f;  // negative when penetrating (m)
};

// What a behaviour's contact moments receive. Transient: do not store it or its pointers.
struct Collision {
    Collider* collider = nullptr;        // the other collider
    RigidBody* rigidbody = nullptr;      // the other collider's body, null when static
    Object* object = nullptr;            // the other collider's object
    Vec3 relativeVelocity{0.0f};         // this body's velocity minus the other's, before the step
    std::vector<ContactPoint> contacts;  // empty when the contact ends
};

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;
    Object* object() const;
};

// ---------------------------------------------------------------------------
// [SECTION] Components
// ---------------------------------------------------------------------------
namespace physics_detail {
struct ColliderRec;
struct BodyRec;
}  // namespace physics_detail

// A collision shape on an object. Static unless an ancestor (or the object) has a RigidBody.
class Collider : public Cloneable<Collider> {
public:
    explicit Collider(ColliderDef def = {});
    Collider(const Collider& other);
    Collider& operator=(const Collider&) = delete;
    ~Collider() override;

    const ColliderDef& def() const { return def_; }
    bool isTrigger() const { return def_.isTrigger; }
    // The body this collider moves with, or null for a static collider.
    RigidBody* attachedRigidbody() const;
    bool isWheel() const { return wheel_; }

    void OnActivate() override;
    void OnDeactivate() override;
    void OnRemove() override;

protected:
    struct WheelTag {};
    explicit Collider(WheelTag);

private:
    friend class PhysicsWorld;
    ColliderDef def_;
    bool wheel_ = false;
    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderRec* rec_ = nullptr;
};

class RigidBody : public Cloneable<RigidBody> {
public:
    explicit RigidBody(RigidBodyDef def = {});
    RigidBody(const RigidBody& other);
    RigidBody& operator=(const RigidBody&) = delete;
    ~RigidBody() override;

    float mass() const { return def_.mass; }
    void setMass(float kg);
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const Vec3& w);
    float drag() const { return def_.drag; }
    void setDrag(float d) { def_.drag = d; }
    float angularDrag() const { return def_.angularDrag; }
    void setAngularDrag(float d) { def_.angularDrag = d; }
    bool useGravity() const { return def_.useGravity; }
    void setUseGravity(bool on);
    bool isKinematic() const { return def_.isKinematic; }
    void setKinematic(bool on);
    bool interpolate() const { return def_.interpolate; }
    void setInterpolate(bool on) { def_.interpolate = on; }

    // Centre of mass in the object's local frame.
    Vec3 centerOfMass() const;
    void setCenterOfMass(const Vec3& local);
    Vec3 worldCenterOfMass() const;
    Vec3 inertiaTensor() const;
    void setInertiaTensor(const Vec3& principal);
    Quat inertiaTensorRotation() const { return def_.inertiaTensorRotation; }
    void setInertiaTensorRotation(const Quat& q);

    // Forces act during the next step; several calls add up.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);

    // Turns (moves) the body at the start of the next step, keeping its velocity.
    void MoveRotation(const Quat& rotation);
    void MovePosition(const Vec3& position);

    // The pose of the last step (what FixedUpdate code sees), not the interpolated one.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 GetPointVelocity(const Vec3& worldPoint) const;
    bool IsSleeping() const;
    void WakeUp();

    void OnActivate() override;
    void OnDeactivate() override;
    void OnRemove() override;

private:
    friend class PhysicsWorld;
    RigidBodyDef def_;
    Vec3 velocity_{0.0f};  // until the body is in a world
    Vec3 angularVelocity_{0.0f};
    PhysicsWorld* world_ = nullptr;
    physics_detail::BodyRec* rec_ = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] Wheel collider
// ---------------------------------------------------------------------------

// Suspension spring: the spring carries the wheel's share of the body's weight when it is
// compressed to targetPosition (0 full extension .. 1 full compression).
struct JointSpring {
    float spring = 35000.0f;  // N/m
    float damper = 4500.0f;   // N·s/m
    float targetPosition = 0.5f;
};

// Grip as a function of slip: rises to an extremum, falls to an asymptote, then stays there.
// Values are multiples of the wheel load; stiffness scales the whole curve.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
    // Grip factor at a slip (its sign is ignored), stiffness included.
    float Evaluate(float slip) const;
};

struct WheelColliderDef {
    Vec3 center{0.0f};  // wheel centre at full compression, object local
    float radius = 0.5f;
    float mass = 20.0f;               // of the wheel: its spin inertia is mass × radius² / 2
    float suspensionDistance = 0.3f;  // travel (m)
    JointSpring suspensionSpring{};
    // Forward slip for the curve is the slip ratio (patch sliding speed / ground speed),
    // sideways slip the tangent of the slip angle.
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float wheelDampingRate = 0.25f;       // spin damping, N·m per rad/s
    float forceAppPointDistance = 0.0f;   // forces act this far above the contact (m)
    float antiRollStiffness = 0.0f;       // N per m of travel difference to the opposite wheel
    float maxSuspensionForce = 60000.0f;  // N
    float rollingResistance = 0.015f;     // rolling resistance coefficient (force / load)
    // Report the ground contact to the behaviours as a contact (enter, stay, exit).
    bool reportContacts = false;
};

// The ground under a wheel, as of the last step.
struct WheelHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    Vec3 forwardDir{0.0f};
    Vec3 sidewaysDir{0.0f};
    float force = 0.0f;         // suspension force (N)
    float forwardSlip = 0.0f;   // sliding speed of the patch along forwardDir (m/s)
    float sidewaysSlip = 0.0f;  // sliding speed of the patch along sidewaysDir (m/s)
    Collider* collider = nullptr;
};

class WheelCollider : public Cloneable<WheelCollider, Collider> {
public:
    explicit WheelCollider(WheelColliderDef def = {});
    WheelCollider(const WheelCollider& other);

    WheelColliderDef settings;  // read every step; change freely
    float motorTorque = 0.0f;   // N·m, positive drives forward
    float brakeTorque = 0.0f;   // N·m, magnitude
    float steerAngle = 0.0f;    // degrees about the object's up axis, positive turns right

    Vec3 center() const { return settings.center; }
    float radius() const { return settings.radius; }
    float suspensionDistance() const { return settings.suspensionDistance; }

    // Revolutions per minute of the wheel's own spin.
    float rpm() const;
    bool isGrounded() const { return grounded_; }
    // False and a zeroed hit when the wheel touches nothing.
    bool GetGroundHit(WheelHit& hit) const;
    // Current compression from full extension (m); may exceed the travel when bottomed out.
    float compression() const { return compression_; }
    // The share of the body's mass this wheel carries at rest (kg).
    float sprungMass() const { return sprungMass_; }

private:
    friend class PhysicsWorld;
    friend struct physics_detail::BodyRec;
    float omega_ = 0.0f;  // rad/s
    bool grounded_ = false;
    float compression_ = 0.0f;
    float sprungMass_ = 0.0f;
    // The contact as found at the start of the last step, and the body's move over that step,
    // which is applied when the contact is first read: most steps nobody reads it.
    mutable WheelHit hit_{};
    mutable bool hitToCarry_ = false;
    Vec3 carryPosition_{0.0f};
    Quat carryRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    const WheelHit& Hit() const;
    ObjectRef groundObject_;
};

// ---------------------------------------------------------------------------
// [SECTION] World
// ---------------------------------------------------------------------------
class PhysicsWorld : public System {
public:
    explicit PhysicsWorld(PhysicsDef def = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void BeginFrame() override;            // back to the stepped poses before the fixed steps
    void FixedStep(float dt) override;     // one simulation step, then the callbacks
    void PreRender(float alpha) override;  // interpolated poses for drawing

    // Nearest solid collider along the ray on a layer in layerMask; triggers are ignored.
    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                 uint32_t layerMask = kAllLayers);

    // The collision matrix: which layers (0..31) touch each other. All do by default.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    Vec3 gravity() const { return def_.gravity; }
    void setGravity(const Vec3& g) { def_.gravity = g; }
    const PhysicsDef& def() const { return def_; }

    // Interpolated poses: the stepped poses go back into the transforms before the next
    // fixed steps. Exposed so the main loop can apply them right after the fixed steps.
    void ApplyInterpolation(float alpha);
    void RestoreSteppedPoses();

    // Counters for tests and benchmarks.
    struct Stats {
        int bodies = 0;
        int staticColliders = 0;
        int triggers = 0;
        int wheels = 0;
        uint64_t steps = 0;
    };
    Stats stats() const;

    // Internal: registration from the components.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(RigidBody& b);
    void Unregister(RigidBody& b);

    struct Impl;
#if defined(TORQUELINE_VALIDATE)
    // Validating builds only: the world's insides, for the tests of its cache checks.
    Impl& internals() { return *impl_; }
#endif

private:
    friend class RigidBody;
    friend class Collider;
    PhysicsDef def_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
