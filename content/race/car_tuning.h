// How each of the six player cars drives: gear ratios, mass, suspension and tyres. These
// are the race scene's values for what the driving model leaves to the scene; the car
// models (content/cars) give the shape, the wheel sizes and places.
//
// The driving model turns EngineTorque / GearRatio[gear] into motor torque on the two front
// wheels and slows the car with a drag of speed / 250, so a car's top speed is where its
// drive force per kilogram meets speed² / 250. The ratios and masses place the six top
// speeds and 0-100 km/h times in the garage's order (car 0 slowest, car 5 fastest); grip,
// turning inertia and suspension give each car its own character and keep it upright
// through ordinary corners.
//
// Depends on the standard library only.
#pragma once

#include <vector>

namespace content {

struct PlayerCarTuning {
    std::vector<float> gearRatio;  // MyCar.GearRatio, lowest gear first
    float mass = 1000;             // kg
    float angularDrag = 0.05f;
    float wheelMass = 15;             // kg per wheel (spin inertia)
    float suspensionDistance = 0.2f;  // travel, m
    float springHz = 1.8f;            // natural frequency of one corner carrying its load
    float dampingRatio = 0.4f;
    float targetPosition = 0.5f;     // static compression as a share of the travel
    float antiRoll = 6000;           // N per m of travel difference across an axle
    float frontWeightShare = 0.55f;  // share of the weight on the front axle (places the model
                                     // about the centre of mass)
    float forwardStiffness = 1.0f;   // tyre grip multipliers (the forward one carries the drive)
    float sidewaysStiffness = 1.0f;
    // Tangent of the slip angle of the most side grip (2.6 degrees): a tyre that answers the
    // wheel at once, so the car's yaw follows the steering within a tenth of a second.
    float sidewaysPeakSlip = 0.045f;
    // Radii of gyration (m) about the car's vertical, lateral and long axes.
    float yawRadius = 1.0f;
    float pitchRadius = 1.1f;
    float rollRadius = 0.8f;
    float expectedTopSpeed = 30;  // m/s on the flat, for tests and the autopilot
};

// Car number 0..5 ("Peugeot 207" .. "Lamborghini Aventador"); other numbers answer car 0.
const PlayerCarTuning& PlayerCarTuningFor(int carNumber);

}  // namespace content
