// The tyre solves and the load shares against their plain formulation, bit for bit: the
// solves in tyre.cpp are arranged for speed (pieces shared between the stick point, the
// closed form and the final spin, searches kept out of the common path), and a race must
// come out exactly as before, so on every input they must answer the very same floats.
// The plain formulation below is the straightforward one those were derived from, made of
// the same pieces (tyre_curve.h); it counts the paths it takes so the tables can show they
// reach all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "../../engine/src/physics/tyre.h"
#include "../../engine/src/physics/tyre_curve.h"

using namespace eng;
using eng::physics_detail::LongitudinalResult;
using eng::physics_detail::SpinModel;

namespace plain {

struct Paths {
    int stuck = 0, closedForm = 0, searched = 0, dropped = 0;
    int turningBack = 0;  // closed-form roots with the wheel spinning backwards
} paths;

using eng::physics_detail::Curve;
using eng::physics_detail::RootInBracket;
using eng::physics_detail::Spin;

float CurvePeak(const WheelFrictionCurve& c) { return std::max(c.extremumValue, c.asymptoteValue) * c.stiffness; }

float OmegaEnd(const SpinModel& m, float j) {
    const float ieff = m.inertia + m.damping * m.dt;
    const float w = (m.omega0 * m.inertia + m.motorTorque * m.dt - j * m.radius) / ieff;
    const float stop = m.holdTorque * m.dt / ieff;
    if (w > stop) return w - stop;
    if (w < -stop) return w + stop;
    return 0.0f;
}

namespace {

// The impulse at which the slip ends the step at zero: the slip is a falling, piecewise
// linear function of the impulse (the brake clamps the spin at zero in the middle piece).
float StickImpulse(const SpinModel& spin, float vForward, float accumulated, float mass) {
    const float ieff = spin.inertia + spin.damping * spin.dt;
    const float w = (spin.omega0 * spin.inertia + spin.motorTorque * spin.dt) / ieff;  // spin at J = 0
    const float stop = spin.holdTorque * spin.dt / ieff;
    const float r = spin.radius;
    const float base = -vForward + accumulated / mass;
    const float slope = r * r / ieff + 1.0f / mass;
    // Held by the brake: the ground speed alone must vanish.
    const float locked = accumulated - vForward * mass;
    const float wLocked = w - locked * r / ieff;
    if (wLocked >= -stop && wLocked <= stop) return locked;
    const float spinning = wLocked > stop ? w - stop : w + stop;
    return (spinning * r + base) / slope;
}

// Solves J = law(slip(J)) for a law with static grip fL at zero slip: the stick point if the
// grip holds it, else the root on the side of it where the tyre slides.
// `direct(side, lo, hi, j)` may answer the root in closed form (true) for the side of the
// stick point it lies on; otherwise the bracket is searched.
template <class Law, class Direct>
float SolveWithStick(float stick, float fL, float jmax, Law&& g, Direct&& direct) {
    if (std::fabs(stick) <= fL && std::fabs(stick) <= jmax) return ++paths.stuck, stick;
    const float tol = 1e-5f * jmax + 1e-9f;
    const float lo = stick > 0.0f ? -jmax : std::max(stick, -jmax);
    const float hi = stick > 0.0f ? std::min(stick, jmax) : jmax;
    float j;
    if (direct(stick > 0.0f ? 1.0f : -1.0f, lo, hi, j)) return ++paths.closedForm, j;
    ++paths.searched;
    return RootInBracket(g, lo, hi, tol);
}

// The root where the tyre works on the rising part of its curve (a car that rolls or corners
// within its grip), in closed form. The slip is u = a − b·J (b > 0) and on `side` (the sign
// of u) the law is J = side · L · E(|u| / ref) with E(s) = peak·t·(2 − t), t = s / extremum
// slip: a quadratic in s = side·u. Answers false when the root is not on that piece (past
// the extremum, below the static grip, or off the bracket); the search then decides.
//
// Only when the root is the only one: past the extremum the law falls, and a steep fall
// against a light wheel can cross J several times; the search's pick among those stays the
// search's. With bMax the steepest b anywhere in the bracket, g(J) = J − law rises
// throughout when L · bMax · fall / ref < 1.
bool RisingRoot(float a, float b, float bMax, const Curve& law, float loadImpulse, float invRef, float floorGrip,
                float side, float lo, float hi, float& j) {
    if (!(b > 0.0f)) return false;
    if (!(loadImpulse * bMax * invRef * law.steepestFall < 1.0f)) return false;
    const float p = loadImpulse * law.stiffness * law.extremumValue;
    const float c = invRef * law.invExtremumSlip;
    const float as = side * a;  // = s at J = 0 ... the slip the root shrinks
    if (!(as > 0.0f) || !(p > 0.0f)) return false;
    const float bpc = b * p * c;
    const float q = 1.0f + 2.0f * bpc;
    const float disc = q * q - 4.0f * bpc * c * as;
    if (!(disc >= 0.0f)) return false;
    const float sl = 2.0f * as / (q + std::sqrt(disc));  // the smaller root, stable form
    const float t = c * sl;
    if (!(sl > 0.0f) || t > 1.0f) return false;
    if (law.stiffness * law.extremumValue * t * (2.0f - t) < floorGrip) return false;
    // The impulse from the law rather than from a − side·s: that difference cancels badly
    // when the slip hardly moves.
    j = side * p * t * (2.0f - t);
    return j > lo && j < hi;
}

}  // namespace

LongitudinalResult SolveLongitudinal(const SpinModel& spin, const WheelFrictionCurve& curve, float loadImpulse,
                                     float vForward, float accumulated, float mass, float refSpeed, float staticGrip) {
    LongitudinalResult r;
    if (loadImpulse <= 0.0f || mass <= 0.0f) {
        r.omega = OmegaEnd(spin, 0.0f);
        r.slipSpeed = r.omega * spin.radius - vForward + accumulated / std::max(mass, 1e-6f);
        return r;
    }
    const float peak = CurvePeak(curve);
    const float floorGrip = std::clamp(staticGrip, 0.0f, 1.0f) * peak;
    const float jmax = loadImpulse * peak;
    const Curve law(curve);
    const Spin fast(spin);
    const float invMass = 1.0f / mass, invRef = 1.0f / refSpeed;
    auto g = [&](float j) {
        const float u = fast.OmegaEnd(j) * spin.radius - (vForward + (j - accumulated) * invMass);
        if (u == 0.0f) return j;
        const float f = loadImpulse * std::max(law(u * invRef), floorGrip);
        return j - (u > 0.0f ? f : -f);
    };
    // Rolling forwards or backwards with the spin free of the brake's hold: the slip is then
    // linear in the impulse.
    auto direct = [&](float side, float lo, float hi, float& j) {
        const float b = fast.perImpulse * spin.radius + invMass;
        for (const float turning : {1.0f, -1.0f}) {  // the spin's sign: the hold works against it
            const float a = (fast.free - turning * fast.stop) * spin.radius - vForward + accumulated * invMass;
            if (!RisingRoot(a, b, b, law, loadImpulse, invRef, floorGrip, side, lo, hi, j)) continue;
            const float w = fast.free - j * fast.perImpulse;
            if (turning > 0.0f ? w > fast.stop : w < -fast.stop) return paths.turningBack += turning < 0.0f, true;
        }
        return false;
    };
    r.impulse =
        SolveWithStick(StickImpulse(spin, vForward, accumulated, mass), floorGrip * loadImpulse, jmax, g, direct);
    r.omega = OmegaEnd(spin, r.impulse);
    r.slipSpeed = r.omega * spin.radius - (vForward + (r.impulse - accumulated) / mass);
    return r;
}

float SolveLateral(const WheelFrictionCurve& curve, float loadImpulse, float vSide, float accumulated, float mass,
                   float refSpeed, float staticGrip) {
    if (loadImpulse <= 0.0f || mass <= 0.0f) return 0.0f;
    const float peak = CurvePeak(curve);
    const float floorGrip = std::clamp(staticGrip, 0.0f, 1.0f) * peak;
    const float lmax = loadImpulse * peak;
    // The tyre pushes against the sliding direction: in terms of -v the law is the
    // longitudinal one.
    const Curve law(curve);
    const float invMass = 1.0f / mass, invRef = 1.0f / refSpeed;
    auto g = [&](float l) {
        const float v = vSide + (l - accumulated) * invMass;
        if (v == 0.0f) return l;
        const float f = loadImpulse * std::max(law(v * invRef), floorGrip);
        return l + (v > 0.0f ? f : -f);
    };
    // u = −v = a − b·l.
    auto direct = [&](float side, float lo, float hi, float& l) {
        return RisingRoot(accumulated * invMass - vSide, invMass, invMass, law, loadImpulse, invRef, floorGrip, side,
                          lo, hi, l);
    };
    return SolveWithStick(accumulated - vSide * mass, floorGrip * loadImpulse, lmax, g, direct);
}

namespace {

// Least change from an even split over the wheels in `use` such that the shares sum to the
// mass and their moments about the centre of mass cancel: m = base + A^T λ with
// (A A^T) λ = -A·base, where A has the rows 1, x and z. Wheels in a line balance along it.
void BalanceShares(std::span<const glm::vec2> positions, std::span<const size_t> use, float mass,
                   std::span<float> out) {
    const double n = double(use.size());
    const double base = mass / n;
    double sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;
    for (size_t i : use) {
        const double x = positions[i].x, z = positions[i].y;
        sx += x;
        sz += z;
        sxx += x * x;
        szz += z * z;
        sxz += x * z;
    }
    double lambda[3] = {0, 0, 0};
    const glm::dmat3 m(n, sx, sz, sx, sxx, sxz, sz, sxz, szz);  // symmetric
    const double scale = std::max(1.0, sxx + szz);
    if (use.size() >= 3 && std::fabs(glm::determinant(m)) > 1e-9 * scale * scale * n) {
        const glm::dvec3 l = glm::inverse(m) * glm::dvec3(0.0, -base * sx, -base * sz);
        lambda[0] = l.x;
        lambda[1] = l.y;
        lambda[2] = l.z;
    } else if (use.size() >= 2) {
        const bool alongX = (sxx - sx * sx / n) >= (szz - sz * sz / n);
        const double s1 = alongX ? sx : sz, s2 = alongX ? sxx : szz;
        const double det = n * s2 - s1 * s1;
        if (std::fabs(det) > 1e-9 * scale * n) {
            // [n s1; s1 s2] [a; b] = [0; -base s1]
            const double r1 = -base * s1;
            lambda[0] = -s1 * r1 / det;
            lambda[alongX ? 1 : 2] = n * r1 / det;
        }
    }
    for (size_t i : use) out[i] = float(base + lambda[0] + lambda[1] * positions[i].x + lambda[2] * positions[i].y);
}

}  // namespace

void SolveSprungMasses(std::span<const glm::vec2> positions, float mass, std::span<float> out) {
    const size_t n = std::min(positions.size(), out.size());
    if (n == 0) return;
    // Every vehicle step asks this: no allocation for an ordinary number of wheels.
    size_t small[16];
    std::vector<size_t> large;
    size_t* use = small;
    if (n > std::size(small)) {
        large.resize(n);
        use = large.data();
    }
    size_t count = n;
    for (size_t i = 0; i < n; ++i) use[i] = i;
    for (size_t i = 0; i < n; ++i) out[i] = 0.0f;
    // A centre of mass near the edge of the wheel base asks some wheel to pull; drop the one
    // that would pull hardest and balance over the rest, until every share pushes.
    while (count > 0) {
        BalanceShares(positions, {use, count}, mass, out);
        size_t worst = count;
        float lowest = 0.0f;
        for (size_t k = 0; k < count; ++k)
            if (out[use[k]] < lowest) lowest = out[use[k]], worst = k;
        if (worst == count) return;
        ++paths.dropped;
        out[use[worst]] = 0.0f;
        std::copy(use + worst + 1, use + count, use + worst);
        --count;
    }
}

}  // namespace plain

namespace {

// Draws from a fixed sequence, so a failure names a case that can be run again.
class Draw {
public:
    explicit Draw(uint32_t seed) : rng_(seed) {}
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(rng_() >> 8) * (1.0f / 16777216.0f); }
    bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }
    // Mostly in [lo, hi], now and then one of the values a solve treats specially.
    float Around(float lo, float hi, std::initializer_list<float> special) {
        if (Chance(0.1f)) return special.begin()[rng_() % special.size()];
        return Uniform(lo, hi);
    }

private:
    std::mt19937 rng_;
};

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

WheelFrictionCurve DrawCurve(Draw& d) {
    WheelFrictionCurve c;
    c.extremumSlip = d.Around(0.02f, 1.0f, {0.0f, 1e-7f, 0.4f});
    c.asymptoteSlip = d.Chance(0.1f) ? c.extremumSlip * d.Uniform(0.0f, 1.0f) : c.extremumSlip + d.Uniform(0.0f, 1.5f);
    c.extremumValue = d.Around(0.2f, 2.5f, {0.0f, 1.0f});
    // Mostly falling past the peak, sometimes flat or rising.
    c.asymptoteValue =
        d.Chance(0.15f) ? c.extremumValue * d.Uniform(1.0f, 1.5f) : c.extremumValue * d.Uniform(0.0f, 1.0f);
    c.stiffness = d.Around(0.3f, 2.0f, {0.0f, 1.0f, -0.5f});
    return c;
}

struct TyreInput {
    SpinModel spin;
    WheelFrictionCurve curve;
    float loadImpulse, vForward, vSide, accumulated, mass, refSpeed, staticGrip;
};

// From a car rolling on its rising curve to a locked or spinning wheel, a parked car on its
// static grip, a light wheel on a peaky curve, and the degenerate loads and masses.
TyreInput DrawTyre(Draw& d) {
    TyreInput in;
    in.curve = DrawCurve(d);
    const float speed = d.Chance(0.2f) ? d.Uniform(-1.5f, 1.5f) : d.Uniform(-40.0f, 40.0f);
    SpinModel& s = in.spin;
    s.radius = d.Uniform(0.2f, 0.5f);
    s.inertia = d.Uniform(0.05f, 3.0f);
    s.omega0 = speed / s.radius * (d.Chance(0.5f) ? 1.0f : d.Uniform(-0.5f, 2.0f));
    s.motorTorque = d.Chance(0.4f) ? 0.0f : d.Uniform(-3000.0f, 3000.0f);
    s.holdTorque = d.Chance(0.5f) ? d.Uniform(0.0f, 40.0f) : d.Around(0.0f, 6000.0f, {0.0f});
    s.damping = d.Around(0.0f, 1.0f, {0.0f});
    s.dt = d.Chance(0.8f) ? 0.02f : d.Uniform(0.002f, 0.05f);
    in.loadImpulse = d.Around(0.0f, 8000.0f, {0.0f, -1.0f, 1e-3f}) * s.dt;
    in.vForward = speed + d.Uniform(-2.0f, 2.0f) * (d.Chance(0.5f) ? 0.01f : 1.0f);
    in.vSide = d.Chance(0.3f) ? d.Uniform(-0.2f, 0.2f) : d.Uniform(-8.0f, 8.0f);
    in.accumulated = d.Chance(0.5f) ? 0.0f : d.Uniform(-60.0f, 60.0f);
    in.mass = d.Around(5.0f, 1500.0f, {0.0f, -10.0f, 0.5f, 1e9f});
    in.refSpeed = std::max(std::fabs(in.vForward), 1.0f);
    in.staticGrip = d.Chance(0.6f) ? 0.0f : d.Around(0.0f, 1.0f, {1.0f, 1.5f, -0.5f});
    return in;
}

constexpr int kCases = 200000;

TEST(TyreSolveIdentity, LongitudinalAnswersThePlainSolvesFloats) {
    Draw d(20261223);
    plain::paths = {};
    int mismatches = 0;
    for (int i = 0; i < kCases; ++i) {
        const TyreInput in = DrawTyre(d);
        const LongitudinalResult got = physics_detail::SolveLongitudinal(
            in.spin, in.curve, in.loadImpulse, in.vForward, in.accumulated, in.mass, in.refSpeed, in.staticGrip);
        const LongitudinalResult want = plain::SolveLongitudinal(in.spin, in.curve, in.loadImpulse, in.vForward,
                                                                 in.accumulated, in.mass, in.refSpeed, in.staticGrip);
        if (Bits(got.impulse) == Bits(want.impulse) && Bits(got.omega) == Bits(want.omega) &&
            Bits(got.slipSpeed) == Bits(want.slipSpeed))
            continue;
        if (++mismatches <= 5)
            ADD_FAILURE() << "case " << i << ": impulse " << got.impulse << " vs " << want.impulse << ", omega "
                          << got.omega << " vs " << want.omega << ", slip " << got.slipSpeed << " vs "
                          << want.slipSpeed;
    }
    EXPECT_EQ(mismatches, 0);
    // Every way to the answer was taken, many times over.
    EXPECT_GT(plain::paths.stuck, 5000);
    EXPECT_GT(plain::paths.closedForm, 5000);
    EXPECT_GT(plain::paths.searched, 5000);
    EXPECT_GT(plain::paths.turningBack, 1000);
}

TEST(TyreSolveIdentity, LateralAnswersThePlainSolvesFloats) {
    Draw d(7);
    plain::paths = {};
    int mismatches = 0;
    for (int i = 0; i < kCases; ++i) {
        const TyreInput in = DrawTyre(d);
        const float got = physics_detail::SolveLateral(in.curve, in.loadImpulse, in.vSide, in.accumulated, in.mass,
                                                       in.refSpeed, in.staticGrip);
        const float want = plain::SolveLateral(in.curve, in.loadImpulse, in.vSide, in.accumulated, in.mass, in.refSpeed,
                                               in.staticGrip);
        if (Bits(got) == Bits(want)) continue;
        if (++mismatches <= 5) ADD_FAILURE() << "case " << i << ": " << got << " vs " << want;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(plain::paths.stuck, 5000);
    EXPECT_GT(plain::paths.closedForm, 5000);
    EXPECT_GT(plain::paths.searched, 5000);
}

// Wheel layouts: ordinary cars with the centre of mass anywhere over (or off) the wheel base,
// bikes and lines of wheels, piles of wheels at one spot, and more wheels than fit the solve's
// own small buffer.
TEST(TyreSolveIdentity, SprungMassesAnswerThePlainSharesFloats) {
    Draw d(99);
    plain::paths = {};
    int mismatches = 0;
    std::vector<glm::vec2> pos;
    std::vector<float> got, want;
    for (int i = 0; i < 20000; ++i) {
        const int kind = int(d.Uniform(0.0f, 5.0f));
        size_t n = 4;
        if (kind == 1) n = size_t(d.Uniform(1.0f, 9.0f));
        if (kind == 2) n = size_t(d.Uniform(17.0f, 24.0f));
        pos.assign(n, glm::vec2(0.0f));
        const glm::vec2 shift(d.Uniform(-2.0f, 2.0f), d.Uniform(-3.0f, 3.0f));
        for (size_t k = 0; k < n; ++k) {
            if (kind == 0 || kind == 4) {
                // A car: left/right, front/rear, about a centre of mass that may sit anywhere.
                pos[k] = glm::vec2((k & 1) ? 0.8f : -0.8f, (k & 2) ? 1.3f : -1.2f) * d.Uniform(0.9f, 1.1f) +
                         (kind == 4 ? shift : shift * 0.1f);
            } else if (kind == 3) {
                pos[k] = glm::vec2(0.0f, d.Uniform(-2.0f, 2.0f)) + shift * 0.5f;  // in a line
            } else {
                pos[k] = glm::vec2(d.Uniform(-2.0f, 2.0f), d.Uniform(-3.0f, 3.0f)) * (d.Chance(0.05f) ? 0.0f : 1.0f);
            }
        }
        const float mass = d.Around(50.0f, 3000.0f, {0.0f, 1500.0f});
        // An output span shorter than the positions now and then: only as many are solved.
        const size_t outN = d.Chance(0.1f) ? n / 2 : n;
        got.assign(outN, -1.0f);
        want.assign(outN, -1.0f);
        physics_detail::SolveSprungMasses(pos, mass, got);
        plain::SolveSprungMasses(pos, mass, want);
        for (size_t k = 0; k < outN; ++k) {
            if (Bits(got[k]) == Bits(want[k])) continue;
            if (++mismatches <= 5)
                ADD_FAILURE() << "layout " << i << " wheel " << k << ": " << got[k] << " vs " << want[k];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(plain::paths.dropped, 1000);  // centres of mass off the wheel base were met
}

}  // namespace
