/*
 * Turns a track and an opponent number into driving numbers and applies them to a car object.
 * OpponentOptionsFor picks the pace but leaves playerCar and traceCars for the caller;
 * SetUpOpponent then attaches one of four drivers through Fill and tunes the body and wheels.
 * Mass, wheel radius and rolling resistance are read once here, so they must be final before the
 * call.
 */
#include "content/race/opponent_setup.h"

#include "content/cars/car_builder.h"
#include "engine/physics.h"
#include "game/opponents/AI_Script.h"
#include "game/visuals/CarWheel.h"

namespace content {

namespace {

template <class Driver>
Driver& Fill(eng::Object& car, const OpponentOptions& o) {
    Driver& d = car.Add<Driver>();
    auto wheel = [&](int i) { return eng::ObjectRef(car.FindChild(kOpponentWheelColliderNames[i])); };
    d.frontLeftWheel = wheel(0);
    d.frontRightWheel = wheel(1);
    d.backLeftWheel = wheel(2);
    d.backRightWheel = wheel(3);
    d.PlayerCar = eng::ObjectRef(o.playerCar);
    d.traceCars = o.traceCars;
    d.catchUpShare = o.catchUpShare;
    d.catchUpCheckpoints = o.catchUpCheckpoints;
    // Taken once from the mass: 1000 kg at 4.2 m/s² gives 4200. Without a rigid body the driver
    // keeps its own wheelForce.
    if (const eng::RigidBody* rb = car.Get<eng::RigidBody>()) d.wheelForce = rb->mass() * o.acceleration;
    return d;
}

}  // namespace

OpponentOptions OpponentOptionsFor(int track, int number) {
    OpponentOptions o;
    o.number = number;
    // Any other track leaves topSpeed at 0, which later keeps the wheels' own damping.
    if (track >= 0 && track < 3) {
        const OpponentPace& pace = kOpponentPace[track];
        o.acceleration = pace.acceleration;
        o.topSpeed = pace.topSpeed;
        o.tyreGrip = pace.tyreGrip;
        o.catchUpShare = pace.catchUpShare;
        o.catchUpCheckpoints = pace.catchUpCheckpoints;
        o.angularDrag = pace.angularDrag;
    }
    return o;
}

float OpponentWheelDamping(float mass, float acceleration, float wheelRadius, float topSpeed, float rollingResistance) {
    // At a steady speed v a free-rolling wheel spins at v / r, and its damping's torque
    // d v / r holds the car back by d v / r² at the ground: four of those and the rolling
    // resistance take up the push at the top speed.
    constexpr float kG = 9.81f;
    const float spare = mass * (acceleration - rollingResistance * kG);
    // Avoids a division by zero, and a negative damping when rolling resistance eats the whole
    // push. Worked case: 1000 kg, 5 m/s², no rolling resistance, radius 0.4 m and 40 m/s give 5000
    // × 0.16 / 160 = 5.
    if (topSpeed <= 0 || spare <= 0) return 0.0f;
    return spare * wheelRadius * wheelRadius / (4.0f * topSpeed);
}

eng::Behaviour* SetUpOpponent(eng::Object& car, const OpponentOptions& options) {
    eng::Behaviour* driver = nullptr;
    switch (options.number) {
        case 0: driver = &Fill<AI_Script>(car, options); break;
        case 1: driver = &Fill<AI_Script1>(car, options); break;
        case 2: driver = &Fill<AI_Script2>(car, options); break;
        case 3: driver = &Fill<AI_Script3>(car, options); break;
        // Leaves before the body or wheels are touched, so a wrong number changes nothing on the
        // car.
        default: return nullptr;
    }
    if (eng::RigidBody* rb = car.Get<eng::RigidBody>()) rb->setAngularDrag(options.angularDrag);
    // Index i must mean the same corner in both name tables, since it pairs a visible wheel with
    // its collider.
    for (int i = 0; i < 4; ++i) {
        eng::Object* visual = car.FindChild(kCarWheelVisualNames[i]);
        eng::Object* collider = car.FindChild(kOpponentWheelColliderNames[i]);
        eng::WheelCollider* wc = collider ? collider->Get<eng::WheelCollider>() : nullptr;
        if (wc) {
            wc->settings.forwardFriction.stiffness = options.tyreGrip;
            wc->settings.sidewaysFriction.stiffness = options.tyreGrip;
            const eng::RigidBody* rb = car.Get<eng::RigidBody>();
            if (rb && options.topSpeed > 0)
                wc->settings.wheelDampingRate =
                    OpponentWheelDamping(rb->mass(), options.acceleration, wc->settings.radius, options.topSpeed,
                                         wc->settings.rollingResistance);
        }
        // Comes after the tuning, so a collider without a visible wheel still gets its grip and
        // damping.
        if (!visual || !wc) continue;
        CarWheel& cw = visual->Add<CarWheel>();
        cw.CorrespondingCollider = wc;
        cw.groundLayers = eng::kAllLayers & ~(1u << kCarBodyLayer);
    }
    return driver;
}

}  // namespace content
