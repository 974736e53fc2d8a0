// Centre-line fitting and arc-length sampling (see centre_line.h).
#include "content/track/centre_line.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace content {
namespace {

// Also the stride by which Build finds control points in the table, so the table it indexes must
// be measured with this default step count.
constexpr int kTableSteps = 48;  // spline evaluations per control-point segment

// Centripetal Catmull-Rom (Barry and Goldman's pyramid): no cusps or self-loops even where
// control points bunch up, which matters in hairpins.
glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, float u) {
    // Knots are spaced by the square root of the distance, which is what makes the spline
    // centripetal. The floor of 1e-3 keeps the divisions below finite when two control points
    // coincide.
    auto knot = [](const glm::vec3& a, const glm::vec3& b) { return std::max(std::sqrt(glm::length(b - a)), 1e-3f); };
    float t0 = 0;
    float t1 = t0 + knot(p0, p1);
    float t2 = t1 + knot(p1, p2);
    float t3 = t2 + knot(p2, p3);
    // Maps u from 0..1 onto the middle knot span, so the curve runs from p1 at u = 0 to p2 at u =
    // 1; p0 and p3 only shape it.
    float t = t1 + (t2 - t1) * u;
    glm::vec3 a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1;
    glm::vec3 a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2;
    glm::vec3 a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3;
    glm::vec3 b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
    glm::vec3 b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
    return (t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2;
}

struct Spline {
    // Not owned, and read afresh on each evaluation: when Build scales the points in place, the
    // same spline follows them.
    const std::vector<TrackControlPoint>* pts;
    int n() const { return int(pts->size()); }
    // The double remainder makes negative indices wrap too: with 10 points, P(-1) is point 9. This
    // is what closes the loop.
    const glm::vec3& P(int i) const { return (*pts)[size_t(((i % n()) + n()) % n())].position; }
    glm::vec3 Eval(float param) const {
        int i = int(std::floor(param));
        float u = param - float(i);
        return CatmullRom(P(i - 1), P(i), P(i + 1), P(i + 2), u);
    }
};

// Two parallel lists, both rising from 0, that link the spline parameter to the distance
// travelled.
struct LengthTable {
    std::vector<float> param;
    std::vector<float> dist;
    float total = 0;
};

// Adds up straight chords between evaluations, so fewer steps give a slightly shorter length.
// Entry i * steps belongs to control point i, and the last entry closes the lap at point 0.
LengthTable Measure(const Spline& sp, int steps = kTableSteps) {
    LengthTable t;
    int n = sp.n();
    t.param.reserve(size_t(n * steps + 1));
    t.dist.reserve(size_t(n * steps + 1));
    glm::vec3 prev = sp.Eval(0);
    float acc = 0;
    t.param.push_back(0);
    t.dist.push_back(0);
    for (int i = 0; i < n; ++i) {
        for (int j = 1; j <= steps; ++j) {
            float p = float(i) + float(j) / float(steps);
            glm::vec3 q = sp.Eval(p);
            acc += glm::length(q - prev);
            prev = q;
            t.param.push_back(p);
            t.dist.push_back(acc);
        }
    }
    t.total = acc;
    return t;
}

float ParamAt(const LengthTable& t, float s) {
    auto it = std::upper_bound(t.dist.begin(), t.dist.end(), s);
    // Keeps a valid pair of entries at both ends: s = 0 uses entries 0 and 1, and s at the total
    // uses the last two.
    size_t hi = size_t(std::clamp<ptrdiff_t>(it - t.dist.begin(), 1, ptrdiff_t(t.dist.size()) - 1));
    size_t lo = hi - 1;
    float span = t.dist[hi] - t.dist[lo];
    // With distances 10 and 20 around s = 15 this is 0.5, halfway between their parameters. Two
    // entries at equal distance would divide by zero, so the lower one is taken.
    float f = span > 0 ? (s - t.dist[lo]) / span : 0;
    return t.param[lo] + (t.param[hi] - t.param[lo]) * f;
}

float SmoothBlend(float a, float b, float u) {
    // The slope is zero at both ends, so widths and banks meet without a kink at control points.
    // From 10 to 14 at u = 0.25 the weight is 0.156 and the result 10.625.
    float w = u * u * (3 - 2 * u);
    return a + (b - a) * w;
}

// The shorter signed turn in degrees: from 350 to 10 the raw difference is -340, which becomes
// +20.
float DeltaYaw(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

}  // namespace

float YawOf(const glm::vec3& dir) {
    // Measured from +Z towards +X: +Z is 0 and +X is 90, so yaw grows in a right turn.
    float y = glm::degrees(std::atan2(dir.x, dir.z));
    return y < 0 ? y + 360.0f : y;
}

CentreLine CentreLine::Build(const TrackData& data, float spacing) {
    assert(data.points.size() >= 4);
    CentreLine cl;
    // A private copy, because fitting the lap length moves the points and the caller's data must
    // not change.
    cl.points_ = data.points;
    Spline sp{&cl.points_};
    LengthTable table = Measure(sp);

    if (data.lapLength > 0) {
        // Scaling the plan view changes the lap almost in proportion (the climb does not
        // scale), so a few rounds bring it to the wanted length.
        // The rounds use a coarser table; the ratio of the two lengths barely changes.
        const glm::vec3 origin = cl.points_[0].position;
        float coarse = Measure(sp, 12).total;
        // Measured once before scaling, then used to estimate the fine length from each cheap
        // coarse one.
        const float fineOverCoarse = table.total / coarse;
        // Stops within 0.002 of the wanted length, or after eight rounds at the latest. An
        // estimate of 2000 for a wanted 2100 gives a factor of 1.05.
        for (int round = 0; round < 8 && std::fabs(coarse * fineOverCoarse - data.lapLength) > 2e-3f; ++round) {
            float f = data.lapLength / (coarse * fineOverCoarse);
            for (auto& p : cl.points_) {
                // Scales about the first control point, which therefore stays put; heights are not
                // touched.
                p.position.x = origin.x + (p.position.x - origin.x) * f;
                p.position.z = origin.z + (p.position.z - origin.z) * f;
            }
            coarse = Measure(sp, 12).total;
        }
        // The points have moved, so the earlier table no longer matches the curve.
        table = Measure(sp);
    }

    cl.length_ = table.total;
    const int n = int(cl.points_.size());
    cl.pointS_.resize(size_t(n));
    for (int i = 0; i < n; ++i) cl.pointS_[size_t(i)] = table.dist[size_t(i * kTableSteps)];

    // A whole number of steps fits the lap, so the gap from the last sample back to the first
    // equals the others. Length 1003 at spacing 2 gives 502 samples, 1.998 apart.
    const int count = std::max(8, int(std::lround(cl.length_ / spacing)));
    cl.step_ = cl.length_ / float(count);
    cl.samples_.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        float s = cl.step_ * float(k);
        float p = ParamAt(table, s);
        CentreSample& c = cl.samples_[size_t(k)];
        c.s = s;
        c.position = sp.Eval(p);
        // The parameter can reach n at the end of the lap, which belongs to segment 0 again.
        int i = int(std::floor(p)) % n;
        float u = p - std::floor(p);
        const TrackControlPoint& a = cl.points_[size_t(i)];
        const TrackControlPoint& b = cl.points_[size_t((i + 1) % n)];
        c.width = SmoothBlend(a.width, b.width, u);
        c.bankDeg = SmoothBlend(a.bankDeg, b.bankDeg, u);
        c.groundLeft = SmoothBlend(a.groundLeft, b.groundLeft, u);
        c.groundRight = SmoothBlend(a.groundRight, b.groundRight, u);
    }

    const glm::vec3 worldUp(0, 1, 0);
    std::vector<float> yaw(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // Direction comes from the neighbours on both sides, wrapping at the start line, so all
        // positions must be filled in first.
        const glm::vec3& prev = cl.samples_[size_t((k + count - 1) % count)].position;
        const glm::vec3& next = cl.samples_[size_t((k + 1) % count)].position;
        CentreSample& c = cl.samples_[size_t(k)];
        c.forward = glm::normalize(next - prev);
        yaw[size_t(k)] = YawOf(c.forward);
    }
    // Curvature over a few metres either side: the raw second difference of a sampled
    // spline is noisy, and banking and kerbs follow it.
    const int reach = std::max(1, int(std::lround(2.0f / cl.step_)));
    for (int k = 0; k < count; ++k) {
        float a = yaw[size_t((k + count - reach) % count)];
        float b = yaw[size_t((k + reach) % count)];
        CentreSample& c = cl.samples_[size_t(k)];
        // Radians per unit of length, positive in a right turn. Yaw growing by 10 degrees over 4
        // units gives about 0.044, a radius near 23.
        c.curvature = glm::radians(DeltaYaw(a, b)) / (2.0f * float(reach) * cl.step_);
        glm::vec3 right0 = glm::normalize(glm::cross(worldUp, c.forward));
        glm::vec3 up0 = glm::cross(c.forward, right0);
        float b_ = glm::radians(c.bankDeg);
        // Tilts right and up together about forward, so they stay perpendicular. A positive bank
        // lowers the right side: at 10 degrees by about 0.17 per unit.
        c.right = right0 * std::cos(b_) - up0 * std::sin(b_);
        c.up = up0 * std::cos(b_) + right0 * std::sin(b_);
    }
    return cl;
}

float CentreLine::PointDistance(int controlPoint) const {
    int n = int(pointS_.size());
    return pointS_[size_t(((controlPoint % n) + n) % n)];
}

float CentreLine::Wrap(float s) const {
    float w = std::fmod(s, length_);
    if (w < 0) w += length_;
    // Adding the length to a tiny negative remainder can round up to the full length, which would
    // break the rule that the result is below it.
    if (w >= length_) w = 0;
    return w;
}

// Signed distance from a to b the shorter way round. On a lap of 1000, from 990 to 10 is +20 and
// from 10 to 990 is -20.
float CentreLine::Delta(float a, float b) const {
    float d = Wrap(b - a);
    return d > length_ * 0.5f ? d - length_ : d;
}

CentreSample CentreLine::At(float s) const {
    s = Wrap(s);
    const int count = int(samples_.size());
    float f = s / step_;
    // Rounding in the division could give an index equal to count, so it is held to the last
    // sample, whose successor is sample 0.
    int i = std::min(int(std::floor(f)), count - 1);
    float u = f - float(i);
    const CentreSample& a = samples_[size_t(i)];
    const CentreSample& b = samples_[size_t((i + 1) % count)];
    CentreSample c = a;
    c.s = s;
    c.position = a.position + (b.position - a.position) * u;
    // A blend of two unit vectors is shorter than one, so each direction is normalised again. They
    // are blended separately and so are only nearly perpendicular between samples.
    c.forward = glm::normalize(a.forward + (b.forward - a.forward) * u);
    c.right = glm::normalize(a.right + (b.right - a.right) * u);
    c.up = glm::normalize(a.up + (b.up - a.up) * u);
    c.width = a.width + (b.width - a.width) * u;
    c.bankDeg = a.bankDeg + (b.bankDeg - a.bankDeg) * u;
    c.curvature = a.curvature + (b.curvature - a.curvature) * u;
    c.groundLeft = a.groundLeft + (b.groundLeft - a.groundLeft) * u;
    c.groundRight = a.groundRight + (b.groundRight - a.groundRight) * u;
    return c;
}

glm::vec3 CentreLine::SurfacePoint(float s, float lateral) const {
    CentreSample c = At(s);
    // Positive lateral is to the right. Since right is tilted by the bank, the point lies on the
    // banked surface: 5 units right at 10 degrees is about 0.87 lower on a level road.
    return c.position + c.right * lateral;
}

}  // namespace content
