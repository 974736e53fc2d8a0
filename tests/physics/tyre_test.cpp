// The tyre impulse solves on their own: whatever path finds the root (the closed form on the
// rising part of the curve, or the bracket search), the answer must satisfy the implicit law
// J = law(slip at the end of the step) it stands for, or be the stick point the grip holds.
#include "../../engine/src/physics/tyre.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;
using namespace eng::physics_detail;

namespace {

struct TyreCase {
    const char* name;
    WheelFrictionCurve curve;
    float omega0, motorTorque, holdTorque;  // the wheel
    float load;                             // N
    float vForward, vSide;                  // patch speeds, m/s
    float mass;                             // effective chassis mass at the wheel, kg
    float staticGrip;
};

SpinModel SpinOf(const TyreCase& c) {
    SpinModel m;
    m.omega0 = c.omega0;
    m.inertia = 1.2f;
    m.radius = 0.34f;
    m.motorTorque = c.motorTorque;
    m.holdTorque = c.holdTorque;
    m.damping = 0.25f;
    m.dt = 0.02f;
    return m;
}

float RefSpeed(const TyreCase& c) { return std::max(std::fabs(c.vForward), kMinSlipSpeed); }

class TyreSolveTest : public ::testing::TestWithParam<TyreCase> {};

TEST_P(TyreSolveTest, LongitudinalImpulseSatisfiesItsLawAtTheEndOfTheStep) {
    const TyreCase& c = GetParam();
    const SpinModel spin = SpinOf(c);
    const float loadImpulse = c.load * spin.dt;
    const float jmax = loadImpulse * CurvePeak(c.curve);
    const LongitudinalResult r =
        SolveLongitudinal(spin, c.curve, loadImpulse, c.vForward, 0.0f, c.mass, RefSpeed(c), c.staticGrip);
    EXPECT_LE(std::fabs(r.impulse), jmax * (1.0f + 1e-5f));
    EXPECT_NEAR(r.omega, spin.OmegaEnd(r.impulse), 1e-5f);
    const float slip = r.omega * spin.radius - (c.vForward + r.impulse / c.mass);
    EXPECT_NEAR(r.slipSpeed, slip, 1e-4f);
    const float floorGrip = c.staticGrip * CurvePeak(c.curve);
    if (std::fabs(slip) < 1e-4f) {
        // Stuck: the grip at zero slip holds the impulse.
        EXPECT_LE(std::fabs(r.impulse), floorGrip * loadImpulse + 1e-4f * jmax);
        return;
    }
    const float law = loadImpulse * std::max(c.curve.Evaluate(slip / RefSpeed(c)), floorGrip);
    EXPECT_NEAR(r.impulse, slip > 0.0f ? law : -law, 1e-4f * jmax) << "slip " << slip;
}

TEST_P(TyreSolveTest, LateralImpulseSatisfiesItsLawAtTheEndOfTheStep) {
    const TyreCase& c = GetParam();
    const float loadImpulse = c.load * 0.02f;
    const float lmax = loadImpulse * CurvePeak(c.curve);
    const float l = SolveLateral(c.curve, loadImpulse, c.vSide, 0.0f, c.mass, RefSpeed(c), c.staticGrip);
    EXPECT_LE(std::fabs(l), lmax * (1.0f + 1e-5f));
    const float v = c.vSide + l / c.mass;  // sideways speed at the end of the step
    const float floorGrip = c.staticGrip * CurvePeak(c.curve);
    if (std::fabs(v) < 1e-5f) {
        EXPECT_LE(std::fabs(l), floorGrip * loadImpulse + 1e-4f * lmax);
        return;
    }
    // The tyre pushes against the sliding.
    const float law = loadImpulse * std::max(c.curve.Evaluate(v / RefSpeed(c)), floorGrip);
    EXPECT_NEAR(l, v > 0.0f ? -law : law, 1e-4f * lmax) << "side speed " << v;
}

constexpr WheelFrictionCurve kRoad{
    .extremumSlip = 0.4f, .extremumValue = 1.0f, .asymptoteSlip = 0.8f, .asymptoteValue = 0.5f, .stiffness = 1.0f};
// Falls hard past its peak: against a light mass the law can meet J more than once.
constexpr WheelFrictionCurve kPeaky{
    .extremumSlip = 0.1f, .extremumValue = 2.0f, .asymptoteSlip = 0.15f, .asymptoteValue = 0.3f, .stiffness = 1.3f};

INSTANTIATE_TEST_SUITE_P(
    Situations, TyreSolveTest,
    ::testing::Values(
        // Rolling at 25 m/s with a little drive and a little drift: the rising part of the curve.
        TyreCase{"Cruising", kRoad, 25.0f / 0.34f, 150.0f, 0.0f, 3500.0f, 25.0f, 0.3f, 350.0f, 0.0f},
        // Hard on the brake at speed: the wheel locks and slides.
        TyreCase{"LockedBraking", kRoad, 20.0f / 0.34f, 0.0f, 4000.0f, 4000.0f, 20.0f, 0.0f, 300.0f, 0.0f},
        // Full throttle from walking pace: wheelspin past the peak.
        TyreCase{"Wheelspin", kRoad, 3.0f / 0.34f, 2500.0f, 0.0f, 3000.0f, 2.0f, 0.0f, 280.0f, 0.0f},
        // Sliding sideways at 6 m/s: past the asymptote.
        TyreCase{"SideSlide", kRoad, 15.0f / 0.34f, 0.0f, 0.0f, 3000.0f, 15.0f, 6.0f, 300.0f, 0.0f},
        // Reversing.
        TyreCase{"Reversing", kRoad, -4.0f / 0.34f, -300.0f, 0.0f, 3000.0f, -4.0f, -0.2f, 300.0f, 0.0f},
        // Nearly parked on a slope: static grip fades in.
        TyreCase{"CreepingWithStaticGrip", kRoad, 0.1f, 0.0f, 30.0f, 3000.0f, 0.3f, 0.2f, 300.0f, 0.7f},
        TyreCase{"PeakyCurveLightMass", kPeaky, 10.0f / 0.34f, 400.0f, 0.0f, 5000.0f, 9.0f, 1.5f, 25.0f, 0.0f},
        TyreCase{"PeakyCurveCruising", kPeaky, 30.0f / 0.34f, 100.0f, 0.0f, 3500.0f, 30.0f, 0.5f, 350.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
