#include "race/car_tuning.h"

namespace content {

namespace {

// Top speed v on the flat needs a drive of about v² / 250 + 0.15 m/s² (drag and rolling),
// that is 2 × EngineTorque / (ratio × wheel radius × mass). Car 4 runs with 900 (800 on the
// Desert track), car 3 with 550, car 5 with 650, the others with 400.
const PlayerCarTuning kTunings[6] = {
    // 0 "Peugeot 207": light and nimble, soft and forgiving; the slowest.
    {.gearRatio = {0.92f, 0.78f},
     .mass = 900,
     .suspensionDistance = 0.22f,
     .springHz = 1.7f,
     .dampingRatio = 0.42f,
     .antiRoll = 5000,
     .forwardStiffness = 1.0f,
     .sidewaysStiffness = 1.05f,
     .yawRadius = 0.95f,
     .expectedTopSpeed = 27},
    // 1 "Hummer H2": heavy, tall and soft, long travel; leans and pushes wide.
    {.gearRatio = {0.40f, 0.34f},
     .mass = 1500,
     .angularDrag = 0.08f,
     .wheelMass = 25,
     .suspensionDistance = 0.30f,
     .springHz = 1.4f,
     .dampingRatio = 0.38f,
     .antiRoll = 12000,
     .forwardStiffness = 1.05f,
     .sidewaysStiffness = 0.95f,
     .expectedTopSpeed = 29},
    // 2 "Nissan Pathfinder": an SUV that is firmer and quicker than the Hummer.
    {.gearRatio = {0.43f, 0.36f},
     .mass = 1350,
     .angularDrag = 0.07f,
     .wheelMass = 22,
     .suspensionDistance = 0.27f,
     .springHz = 1.55f,
     .dampingRatio = 0.4f,
     .antiRoll = 11000,
     .forwardStiffness = 1.05f,
     .sidewaysStiffness = 1.0f,
     .expectedTopSpeed = 31},
    // 3 "Ferrari California": a grand tourer, firm and grippy.
    {.gearRatio = {0.58f, 0.5f},
     .mass = 1150,
     .suspensionDistance = 0.18f,
     .springHz = 2.0f,
     .dampingRatio = 0.45f,
     .antiRoll = 9000,
     .forwardStiffness = 1.15f,
     .sidewaysStiffness = 1.2f,
     .expectedTopSpeed = 35},
    // 4 "Mercedes Benz Mclaren": the most torque; stiff, lots of grip.
    {.gearRatio = {0.86f, 0.74f},
     .mass = 1200,
     .suspensionDistance = 0.17f,
     .springHz = 2.1f,
     .dampingRatio = 0.45f,
     .antiRoll = 10000,
     .forwardStiffness = 1.2f,
     .sidewaysStiffness = 1.25f,
     .expectedTopSpeed = 37},
    // 5 "Lamborghini Aventador": the fastest, stiffest and grippiest.
    {.gearRatio = {0.50f, 0.43f},
     .mass = 1250,
     .suspensionDistance = 0.16f,
     .springHz = 2.2f,
     .dampingRatio = 0.48f,
     .antiRoll = 11000,
     .forwardStiffness = 1.3f,
     .sidewaysStiffness = 1.35f,
     .expectedTopSpeed = 39},
};

}  // namespace

const PlayerCarTuning& PlayerCarTuningFor(int carNumber) {
    return kTunings[(carNumber >= 0 && carNumber < 6) ? carNumber : 0];
}

}  // namespace content
