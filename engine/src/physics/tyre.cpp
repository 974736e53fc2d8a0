// The wheel model's arithmetic: friction curves, the implicit tyre impulse solves, the
// suspension force and the static load shares. See tyre.h for why it is shaped this way.
#include "tyre.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tyre_curve.h"

namespace eng {

float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::fabs(slip);
    const float es = std::max(extremumSlip, 1e-6f);
    float v;
    if (s <= es) {
        // Rises with a finite slope at zero and levels off at the extremum.
        const float t = s / es;
        v = extremumValue * t * (2.0f - t);
    } else if (s < asymptoteSlip) {
        const float t = (s - es) / (asymptoteSlip - es);
        v = extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
    } else {
        v = asymptoteValue;
    }
    return v * stiffness;
}

}  // namespace eng

namespace eng::physics_detail {

namespace {

// What the closed-form root reads of a curve: the rising piece and how steeply the curve
// falls past it. The whole curve (Curve) is built only when the bracket is searched.
struct CurveHead {
    float invExtremumSlip, extremumValue, stiffness, steepestFall;
    explicit CurveHead(const WheelFrictionCurve& c) : extremumValue(c.extremumValue), stiffness(c.stiffness) {
        // The same operations as Curve's, so the same numbers.
        const float es = std::max(c.extremumSlip, 1e-6f);
        invExtremumSlip = 1.0f / es;
        const float invFall = c.asymptoteSlip > es ? 1.0f / (c.asymptoteSlip - es) : 0.0f;
        steepestFall = c.asymptoteValue >= c.extremumValue ? 0.0f
                       : c.asymptoteSlip > es
                           ? 1.5f * (c.extremumValue - c.asymptoteValue) * invFall * std::fabs(c.stiffness)
                           : std::numeric_limits<float>::infinity();
    }
};

// The root where the tyre works on the rising part of its curve (a car that rolls or corners
// within its grip), in closed form. The slip is u = a − b·J (b > 0) and on `side` (the sign
// of u) the law is J = side · L · E(|u| / ref) with E(s) = peak·t·(2 − t), t = s / extremum
// slip: a quadratic in s = side·u. Root answers false when the root is not on that piece
// (past the extremum, below the static grip, or off the bracket); the search then decides.
//
// Only when the root is the only one: past the extremum the law falls, and a steep fall
// against a light wheel can cross J several times; the search's pick among those stays the
// search's. With b the steepest slope anywhere in the bracket, g(J) = J − law rises
// throughout when L · b · fall / ref < 1.
//
// Everything that does not depend on a is worked out once: the longitudinal solve tries two
// values of it (the spin turning either way).
class RisingRoot {
public:
    RisingRoot(float b, const CurveHead& law, float loadImpulse, float invRef, float floorGrip)
        : floorGrip_(floorGrip) {
        if (!(b > 0.0f)) return;
        if (!(loadImpulse * b * invRef * law.steepestFall < 1.0f)) return;
        p_ = loadImpulse * law.stiffness * law.extremumValue;
        if (!(p_ > 0.0f)) return;
        c_ = invRef * law.invExtremumSlip;
        const float bpc = b * p_ * c_;
        q_ = 1.0f + 2.0f * bpc;
        qq_ = q_ * q_;
        k_ = 4.0f * bpc * c_;
        peak_ = law.stiffness * law.extremumValue;
        usable_ = true;
    }
    bool Usable() const { return usable_; }
    // The root for u = a − b·J on `side`, if it lies on the rising piece strictly inside (lo, hi).
    bool Solve(float a, float side, float lo, float hi, float& j) const {
        const float as = side * a;  // the slip at J = 0, which the root shrinks
        if (!(as > 0.0f)) return false;
        const float disc = qq_ - k_ * as;
        if (!(disc >= 0.0f)) return false;
        const float sl = 2.0f * as / (q_ + std::sqrt(disc));  // the smaller root, stable form
        const float t = c_ * sl;
        if (!(sl > 0.0f) || t > 1.0f) return false;
        const float rise = 2.0f - t;
        if (peak_ * t * rise < floorGrip_) return false;
        // The impulse from the law rather than from a − side·s: that difference cancels badly
        // when the slip hardly moves.
        j = side * p_ * t * rise;
        return j > lo && j < hi;
    }

private:
    float floorGrip_;
    float p_ = 0.0f, c_ = 0.0f, q_ = 0.0f, qq_ = 0.0f, k_ = 0.0f, peak_ = 0.0f;
    bool usable_ = false;
};

// The bracket a sliding tyre's root lies in: on the side of the stick point where it slides.
struct Bracket {
    float lo, hi, side;
    Bracket(float stick, float jmax)
        : lo(stick > 0.0f ? -jmax : std::max(stick, -jmax)),
          hi(stick > 0.0f ? std::min(stick, jmax) : jmax),
          side(stick > 0.0f ? 1.0f : -1.0f) {}
};

// The searches, for the roots the closed form leaves (past the extremum, at the static grip,
// the brake's hold): rare, so kept out of the way of the solves' common path.
[[gnu::noinline]] float SearchLongitudinal(const SpinModel& spin, const WheelFrictionCurve& curve, float loadImpulse,
                                           float vForward, float accumulated, float invMass, float invRef,
                                           float floorGrip, const Bracket& br, float tol) {
    const Curve law(curve);
    const Spin fast(spin);
    auto g = [&](float j) {
        const float u = fast.OmegaEnd(j) * spin.radius - (vForward + (j - accumulated) * invMass);
        if (u == 0.0f) return j;
        const float f = loadImpulse * std::max(law(u * invRef), floorGrip);
        return j - (u > 0.0f ? f : -f);
    };
    return RootInBracket(g, br.lo, br.hi, tol);
}

[[gnu::noinline]] float SearchLateral(const WheelFrictionCurve& curve, float loadImpulse, float vSide,
                                      float accumulated, float invMass, float invRef, float floorGrip,
                                      const Bracket& br, float tol) {
    // The tyre pushes against the sliding direction: in terms of -v the law is the
    // longitudinal one.
    const Curve law(curve);
    auto g = [&](float l) {
        const float v = vSide + (l - accumulated) * invMass;
        if (v == 0.0f) return l;
        const float f = loadImpulse * std::max(law(v * invRef), floorGrip);
        return l + (v > 0.0f ? f : -f);
    };
    return RootInBracket(g, br.lo, br.hi, tol);
}

}  // namespace

// Both solves look for J = law(slip(J)) for a law with static grip at zero slip: the stick
// point (where the slip ends the step at zero) if the grip holds it, else the root on the
// side of it where the tyre slides, in closed form on the rising part of the curve and by a
// bracket search elsewhere.
LongitudinalResult SolveLongitudinal(const SpinModel& spin, const WheelFrictionCurve& curve, float loadImpulse,
                                     float vForward, float accumulated, float mass, float refSpeed, float staticGrip) {
    LongitudinalResult r;
    if (loadImpulse <= 0.0f || mass <= 0.0f) {
        r.omega = spin.OmegaEnd(0.0f);
        r.slipSpeed = r.omega * spin.radius - vForward + accumulated / std::max(mass, 1e-6f);
        return r;
    }
    const float peak = CurvePeak(curve);
    const float floorGrip = std::clamp(staticGrip, 0.0f, 1.0f) * peak;
    const float jmax = loadImpulse * peak;
    const float invMass = 1.0f / mass;
    // The spin's pieces, each worked out as SpinModel::OmegaEnd does.
    const float ieff = spin.inertia + spin.damping * spin.dt;
    const float drive = spin.omega0 * spin.inertia + spin.motorTorque * spin.dt;
    const float hold = spin.holdTorque * spin.dt;
    const float stop = hold / ieff;
    const float r0 = spin.radius;

    // The stick impulse: the slip is a falling, piecewise linear function of the impulse (the
    // brake clamps the spin at zero in the middle piece).
    float stick;
    {
        const float w = drive / ieff;  // spin at J = 0
        // Held by the brake: the ground speed alone must vanish.
        const float locked = accumulated - vForward * mass;
        const float wLocked = w - locked * r0 / ieff;
        if (wLocked >= -stop && wLocked <= stop) {
            stick = locked;
        } else {
            const float base = -vForward + accumulated / mass;
            const float slope = r0 * r0 / ieff + invMass;
            const float spinning = wLocked > stop ? w - stop : w + stop;
            stick = (spinning * r0 + base) / slope;
        }
    }

    float j;
    if (std::fabs(stick) <= floorGrip * loadImpulse && std::fabs(stick) <= jmax) {
        j = stick;
    } else {
        const Bracket br(stick, jmax);
        const float invRef = 1.0f / refSpeed;
        // Rolling forwards or backwards with the spin free of the brake's hold: the slip is
        // then linear in the impulse. The step's spin as Spin has it.
        const float inv = 1.0f / ieff;
        const float free = drive * inv, perImpulse = r0 * inv, freeStop = hold * inv;
        const RisingRoot rising(perImpulse * r0 + invMass, CurveHead(curve), loadImpulse, invRef, floorGrip);
        bool found = false;
        if (rising.Usable()) {
            const float carried = accumulated * invMass;
            // The spin's sign: the hold works against it.
            if (rising.Solve((free - freeStop) * r0 - vForward + carried, br.side, br.lo, br.hi, j))
                found = free - j * perImpulse > freeStop;
            if (!found && rising.Solve((free + freeStop) * r0 - vForward + carried, br.side, br.lo, br.hi, j))
                found = free - j * perImpulse < -freeStop;
        }
        if (!found)
            j = SearchLongitudinal(spin, curve, loadImpulse, vForward, accumulated, invMass, invRef, floorGrip, br,
                                   1e-5f * jmax + 1e-9f);
    }
    r.impulse = j;
    // SpinModel::OmegaEnd at j.
    const float w = (drive - j * r0) / ieff;
    r.omega = w > stop ? w - stop : w < -stop ? w + stop : 0.0f;
    r.slipSpeed = r.omega * r0 - (vForward + (j - accumulated) / mass);
    return r;
}

float SolveLateral(const WheelFrictionCurve& curve, float loadImpulse, float vSide, float accumulated, float mass,
                   float refSpeed, float staticGrip) {
    if (loadImpulse <= 0.0f || mass <= 0.0f) return 0.0f;
    const float peak = CurvePeak(curve);
    const float floorGrip = std::clamp(staticGrip, 0.0f, 1.0f) * peak;
    const float lmax = loadImpulse * peak;
    const float stick = accumulated - vSide * mass;
    if (std::fabs(stick) <= floorGrip * loadImpulse && std::fabs(stick) <= lmax) return stick;
    const Bracket br(stick, lmax);
    const float invMass = 1.0f / mass, invRef = 1.0f / refSpeed;
    // u = −v = a − b·l.
    const RisingRoot rising(invMass, CurveHead(curve), loadImpulse, invRef, floorGrip);
    float l;
    if (rising.Usable() && rising.Solve(accumulated * invMass - vSide, br.side, br.lo, br.hi, l)) return l;
    return SearchLateral(curve, loadImpulse, vSide, accumulated, invMass, invRef, floorGrip, br, 1e-5f * lmax + 1e-9f);
}

namespace {

// Least change from an even split over the wheels in use (`count` of them, the k-th being
// wheel at(k)) such that the shares sum to the mass and their moments about the centre of
// mass cancel: m = base + A^T λ with (A A^T) λ = -A·base, where A has the rows 1, x and z.
// Wheels in a line balance along it.
template <class At>
void BalanceShares(std::span<const glm::vec2> positions, size_t count, At&& at, float mass, std::span<float> out) {
    const double n = double(count);
    const double base = mass / n;
    double sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0;
    for (size_t k = 0; k < count; ++k) {
        const glm::vec2 p = positions[at(k)];
        const double x = p.x, z = p.y;
        sx += x;
        sz += z;
        sxx += x * x;
        szz += z * z;
        sxz += x * z;
    }
    double lambda[3] = {0, 0, 0};
    const glm::dmat3 m(n, sx, sz, sx, sxx, sxz, sz, sxz, szz);  // symmetric
    const double scale = std::max(1.0, sxx + szz);
    if (count >= 3 && std::fabs(glm::determinant(m)) > 1e-9 * scale * scale * n) {
        const glm::dvec3 l = glm::inverse(m) * glm::dvec3(0.0, -base * sx, -base * sz);
        lambda[0] = l.x;
        lambda[1] = l.y;
        lambda[2] = l.z;
    } else if (count >= 2) {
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
    for (size_t k = 0; k < count; ++k) {
        const size_t i = at(k);
        out[i] = float(base + lambda[0] + lambda[1] * positions[i].x + lambda[2] * positions[i].y);
    }
}

}  // namespace

void SolveSprungMasses(std::span<const glm::vec2> positions, float mass, std::span<float> out) {
    const size_t n = std::min(positions.size(), out.size());
    if (n == 0) return;
    // Every vehicle step asks this, and its centre of mass is mostly over the wheel base: all
    // the wheels push, the first balance is the answer.
    BalanceShares(
        positions, n, [](size_t k) { return k; }, mass, out);
    size_t worst = n;
    float lowest = 0.0f;
    for (size_t k = 0; k < n; ++k)
        if (out[k] < lowest) lowest = out[k], worst = k;
    if (worst == n) return;

    // A centre of mass near the edge of the wheel base asks some wheel to pull; drop the one
    // that would pull hardest and balance over the rest, until every share pushes. (A dropped
    // wheel's share is zero; every other is written by each balance.)
    size_t small[16];
    std::vector<size_t> large;
    size_t* use = small;
    if (n > std::size(small)) {
        large.resize(n);
        use = large.data();
    }
    size_t count = n;
    for (size_t i = 0; i < n; ++i) use[i] = i;
    while (true) {
        out[use[worst]] = 0.0f;
        std::copy(use + worst + 1, use + count, use + worst);
        if (--count == 0) return;
        BalanceShares(
            positions, count, [use](size_t k) { return use[k]; }, mass, out);
        worst = count;
        lowest = 0.0f;
        for (size_t k = 0; k < count; ++k)
            if (out[use[k]] < lowest) lowest = out[use[k]], worst = k;
        if (worst == count) return;
    }
}

}  // namespace eng::physics_detail
