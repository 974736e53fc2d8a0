#include "content/race/car_tuning.h"

namespace content {

namespace {

// The driving model pushes each front wheel with EngineTorque / ratio (car 0-2 400 N·m,
// car 3 550, car 4 900 (800 on the Desert), car 5 650) and slows the car with a drag of
// speed² / 250 per second, so the top speed on the flat is where
//   2 × EngineTorque / (ratio × wheel radius × mass) = v² / 250 + 0.15 (rolling).
// Both gears share a ratio: in this model a gear only scales the push, and one push from
// standstill to the top speed is what ranks the cars. The ratios below put the flat top
// speeds at 138, 157, 174, 192, 207 and 223 km/h (0-100 km/h in 5.9, 4.4, 3.5, 2.7, 2.3 and
// 2.0 s). The garage's labels for the last three (310, 338, 370 km/h) would need a push of
// 3-4 g at the top against that drag, more than any tyre holds.
//
// The forward grip multiplier is what carries that push on the two front wheels, which bear
// 55 % of the weight: the push stays under 60 % of their grip, so a launch does not spin
// them up and, on full throttle, the friction ellipse leaves them 80 % of their side grip.
// The side grip rises with the car number too (1.0 to 1.4): a later car corners faster,
// and the autopilot takes its bends with the grip the car has.
const PlayerCarTuning kTunings[6] = {
    // 0 "Peugeot 207": light and nimble, soft and forgiving; the slowest.
    {.gearRatio = {0.44f, 0.44f},
     .mass = 900,
     .suspensionDistance = 0.22f,
     .springHz = 1.7f,
     .dampingRatio = 0.42f,
     .antiRoll = 5000,
     .forwardStiffness = 2.0f,
     .sidewaysStiffness = 1.0f,
     .yawRadius = 0.95f,
     .expectedTopSpeed = 38.4f},
    // 1 "Hummer H2": heavy, tall and soft, long travel; leans and pushes wide.
    {.gearRatio = {0.156f, 0.156f},
     .mass = 1500,
     .angularDrag = 0.08f,
     .wheelMass = 25,
     .suspensionDistance = 0.30f,
     .springHz = 1.4f,
     .dampingRatio = 0.38f,
     .antiRoll = 12000,
     .forwardStiffness = 2.45f,
     .sidewaysStiffness = 1.05f,
     .rollRadius = 0.95f,
     .expectedTopSpeed = 43.7f},
    // 2 "Nissan Pathfinder": an SUV that is firmer and quicker than the Hummer.
    {.gearRatio = {0.164f, 0.164f},
     .mass = 1350,
     .angularDrag = 0.07f,
     .wheelMass = 22,
     .suspensionDistance = 0.27f,
     .springHz = 1.55f,
     .dampingRatio = 0.4f,
     .antiRoll = 11000,
     .forwardStiffness = 3.0f,
     .sidewaysStiffness = 1.1f,
     .rollRadius = 0.9f,
     .expectedTopSpeed = 48.4f},
    // 3 "Ferrari California": a grand tourer, firm and grippy.
    {.gearRatio = {0.237f, 0.237f},
     .mass = 1150,
     .suspensionDistance = 0.18f,
     .springHz = 2.0f,
     .dampingRatio = 0.45f,
     .antiRoll = 9000,
     .forwardStiffness = 3.7f,
     .sidewaysStiffness = 1.2f,
     .expectedTopSpeed = 53.4f},
    // 4 "Mercedes Benz Mclaren": the most torque; stiff, lots of grip.
    {.gearRatio = {0.316f, 0.316f},
     .mass = 1200,
     .suspensionDistance = 0.17f,
     .springHz = 2.1f,
     .dampingRatio = 0.45f,
     .antiRoll = 10000,
     .forwardStiffness = 4.25f,
     .sidewaysStiffness = 1.3f,
     .expectedTopSpeed = 57.5f},
    // 5 "Lamborghini Aventador": the fastest, stiffest and grippiest.
    {.gearRatio = {0.187f, 0.187f},
     .mass = 1250,
     .suspensionDistance = 0.16f,
     .springHz = 2.2f,
     .dampingRatio = 0.48f,
     .antiRoll = 11000,
     .forwardStiffness = 4.9f,
     .sidewaysStiffness = 1.4f,
     .expectedTopSpeed = 62.0f},
};

}  // namespace

const PlayerCarTuning& PlayerCarTuningFor(int carNumber) {
    return kTunings[(carNumber >= 0 && carNumber < 6) ? carNumber : 0];
}

}  // namespace content
