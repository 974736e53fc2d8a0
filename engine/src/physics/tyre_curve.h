// Private to the physics module: the pieces the tyre solves are built from (and which the
// tests' plain formulation of those solves shares): a root search on a bracket, a friction
// curve with its divisions done once, and a wheel's spin over a step as a function of the
// tyre impulse.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "tyre.h"

namespace eng::physics_detail {

// Root of an increasing-on-the-whole function g on [lo, hi] with g(lo) <= 0 <= g(hi)
// (Illinois variant of regula falsi: exact on straight pieces, safe at jumps).
template <class G>
float RootInBracket(G&& g, float lo, float hi, float tol) {
    float a = lo, b = hi;
    float ga = g(a), gb = g(b);
    if (ga >= 0.0f) return a;
    if (gb <= 0.0f) return b;
    int side = 0;
    for (int i = 0; i < 40; ++i) {
        float c = (a * gb - b * ga) / (gb - ga);
        if (!(c > a && c < b)) c = 0.5f * (a + b);
        const float gc = g(c);
        if (gc == 0.0f || b - a < tol || std::fabs(gc) < 0.1f * tol) return c;
        if (gc > 0.0f) {
            b = c;
            gb = gc;
            if (side == -1) ga *= 0.5f;
            side = -1;
        } else {
            a = c;
            ga = gc;
            if (side == +1) gb *= 0.5f;
            side = +1;
        }
    }
    return 0.5f * (a + b);
}

// WheelFrictionCurve::Evaluate with its divisions done once: a solve reads the curve a few
// times for every wheel and direction each step.
struct Curve {
    float extremumSlip, invExtremumSlip, asymptoteSlip, invFall;
    float extremumValue, asymptoteValue, stiffness;
    float steepestFall;  // the curve's steepest downward slope per unit slip (0 if it never falls)
    explicit Curve(const WheelFrictionCurve& c)
        : extremumSlip(std::max(c.extremumSlip, 1e-6f)),
          invExtremumSlip(1.0f / extremumSlip),
          asymptoteSlip(c.asymptoteSlip),
          invFall(asymptoteSlip > extremumSlip ? 1.0f / (asymptoteSlip - extremumSlip) : 0.0f),
          extremumValue(c.extremumValue),
          asymptoteValue(c.asymptoteValue),
          stiffness(c.stiffness),
          steepestFall(asymptoteValue >= extremumValue ? 0.0f
                       : asymptoteSlip > extremumSlip
                           // The smoothstep's slope peaks at 1.5 × the drop over the span.
                           ? 1.5f * (extremumValue - asymptoteValue) * invFall * std::fabs(stiffness)
                           : std::numeric_limits<float>::infinity()) {}
    float operator()(float slip) const {
        const float s = std::fabs(slip);
        float v;
        if (s <= extremumSlip) {
            const float t = s * invExtremumSlip;
            v = extremumValue * t * (2.0f - t);
        } else if (s < asymptoteSlip) {
            const float t = (s - extremumSlip) * invFall;
            v = extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
        } else {
            v = asymptoteValue;
        }
        return v * stiffness;
    }
};

// SpinModel::OmegaEnd with the step's constants worked out once.
struct Spin {
    float free, perImpulse, stop;
    explicit Spin(const SpinModel& m) {
        const float inv = 1.0f / (m.inertia + m.damping * m.dt);
        free = (m.omega0 * m.inertia + m.motorTorque * m.dt) * inv;
        perImpulse = m.radius * inv;
        stop = m.holdTorque * m.dt * inv;
    }
    float OmegaEnd(float j) const {
        const float w = free - j * perImpulse;
        if (w > stop) return w - stop;
        if (w < -stop) return w + stop;
        return 0.0f;
    }
};

}  // namespace eng::physics_detail
