#include "game/visuals/CarWheel.h"

#include "game/visuals/Viewers.h"

namespace {

// The nearest ground along the ray that is not part of the wheel's own car: a ray starting
// inside the car's body would otherwise find the body first.
bool CastPastOwnCar(eng::PhysicsWorld& world, eng::Vec3 origin, const eng::Vec3& dir, float length,
                    const eng::RigidBody* own, uint32_t layers, eng::RaycastHit& hit) {
    for (int i = 0; i < 4 && length > 0; ++i) {
        if (!world.Raycast(origin, dir, length, hit, layers)) return false;
        if (!own || hit.rigidbody != own) return true;
        const float step = hit.distance + 0.001f;
        origin += dir * step;
        length -= step;
    }
    return false;
}

}  // namespace

void CarWheel::Start() { seen_ = FramesSeen(engine()); }

void CarWheel::Update() {
    // Each wheel's ray to the ground is most of what a headless race's behaviours cost.
    if (!seen_) return;
    eng::WheelCollider* wc = CorrespondingCollider.get();
    if (!wc) return;
    const eng::Transform& ct = wc->transform();
    const eng::Vec3 centre = ct.TransformPoint(wc->center());
    // The collider's world rotation walks up the car each time it is asked for: once here.
    const eng::Quat rotation = ct.rotation();
    const eng::Vec3 up = rotation * eng::Vec3(0, 1, 0);
    const float travel = wc->suspensionDistance();
    const float radius = wc->radius();

    eng::RaycastHit hit;
    eng::PhysicsWorld* world = engine().system<eng::PhysicsWorld>();
    const bool grounded =
        world && CastPastOwnCar(*world, centre, -up, travel + radius, wc->attachedRigidbody(), groundLayers, hit);
    transform().setPositionAndRotation(grounded ? hit.point + up * radius : centre - up * travel,
                                       rotation * eng::QuatFromEuler({RotationValue, wc->steerAngle, 0}));
    RotationValue += wc->rpm() * 6.0f * engine().time().deltaTime;
}
