// Straights-and-bends authoring of track control points (see track_layout.h).
#include "content/track/track_layout.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "content/track/centre_line.h"

namespace content {

namespace {
constexpr float kStep = 0.5f;          // integration step along the lap, metres
constexpr float kMaxPointTurn = 5.0f;  // degrees of heading between control points in bends

// Monotone cubic (Fritsch-Carlson) through periodic keys: heights never overshoot a key,
// so a designer's crest stays the crest.
float MonotoneHeight(const std::vector<std::pair<float, float>>& keys, float lap, float s) {
    const size_t n = keys.size();
    if (n == 0) return 0;
    if (n == 1) return keys[0].second;
    auto key = [&](long i) {
        long m = long(n);
        long k = ((i % m) + m) % m;
        float wraps = float((i - k) / m);
        return std::pair<float, float>(keys[size_t(k)].first + wraps * lap, keys[size_t(k)].second);
    };
    long i = 0;
    while (i + 1 < long(n) && keys[size_t(i + 1)].first <= s) ++i;
    if (s < keys[0].first) i = -1;
    auto [s0, h0] = key(i);
    auto [s1, h1] = key(i + 1);
    auto [sm, hm] = key(i - 1);
    auto [s2, h2] = key(i + 2);
    auto slope = [](float a, float ha, float b, float hb) { return (hb - ha) / (b - a); };
    float dPrev = slope(sm, hm, s0, h0), dCur = slope(s0, h0, s1, h1), dNext = slope(s1, h1, s2, h2);
    auto tangent = [](float a, float b) { return (a * b <= 0) ? 0.0f : 2.0f / (1.0f / a + 1.0f / b); };
    float m0 = tangent(dPrev, dCur), m1 = tangent(dCur, dNext);
    float hlen = s1 - s0;
    float t = (s - s0) / hlen;
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * h0 + (t3 - 2 * t2 + t) * hlen * m0 + (-2 * t3 + 3 * t2) * h1 + (t3 - t2) * hlen * m1;
}
}  // namespace

float TrackLayoutBuilder::Segment::turnLength() const {
    return std::fabs(glm::radians(degrees)) * radius / (1.0f - ease);
}

struct TrackLayoutBuilder::Walk {
    struct Step {
        float s, x, z, yaw, curvature;
        int segment;
    };
    std::vector<Step> steps;          // one per kStep, plus the end
    std::vector<float> segmentStart;  // s where each segment begins
    std::vector<float> stretchYaw;    // heading of each segment (straights keep one)
    float length = 0;
};

TrackLayoutBuilder::TrackLayoutBuilder(float startHeight, float pointSpacing)
    : startHeight_(startHeight), spacing_(pointSpacing) {}

TrackLayoutBuilder& TrackLayoutBuilder::Width(float metres) {
    width_ = metres;
    return *this;
}

TrackLayoutBuilder& TrackLayoutBuilder::Ground(float left, float right) {
    groundLeft_ = left;
    groundRight_ = right;
    return *this;
}

TrackLayoutBuilder& TrackLayoutBuilder::Straight(float length, bool stretch) {
    Segment s;
    s.length = length;
    s.stretch = stretch;
    s.width = width_;
    s.groundLeft = groundLeft_;
    s.groundRight = groundRight_;
    segments_.push_back(s);
    return *this;
}

TrackLayoutBuilder& TrackLayoutBuilder::Turn(float radius, float degrees, float ease) {
    Segment s;
    s.turn = true;
    s.radius = radius;
    s.degrees = degrees;
    s.ease = std::clamp(ease, 0.0f, 0.5f);
    s.width = width_;
    s.groundLeft = groundLeft_;
    s.groundRight = groundRight_;
    s.length = s.turnLength();
    segments_.push_back(s);
    return *this;
}

TrackLayoutBuilder& TrackLayoutBuilder::Height(float metres) {
    heightKeys_.push_back({int(segments_.size()), metres});
    return *this;
}

int TrackLayoutBuilder::Mark() {
    marks_.push_back(int(segments_.size()));
    return int(marks_.size()) - 1;
}

TrackLayoutBuilder::Walk TrackLayoutBuilder::Run(const std::vector<Segment>& segs) const {
    Walk w;
    float x = 0, z = 0, yaw = 0, s = 0;
    for (size_t k = 0; k < segs.size(); ++k) {
        const Segment& g = segs[k];
        w.segmentStart.push_back(s);
        w.stretchYaw.push_back(yaw);
        int steps = std::max(1, int(std::ceil(g.length / kStep)));
        float ds = g.length / float(steps);
        auto ramp = [&](int i) {
            float u = (float(i) + 0.5f) / float(steps);
            return g.ease > 0 ? std::min({1.0f, u / g.ease, (1.0f - u) / g.ease}) : 1.0f;
        };
        // The peak curvature is set from the discrete sum, so that each bend turns through
        // exactly its angle and the lap's heading closes.
        float peak = 0;
        if (g.turn) {
            double sum = 0;
            for (int i = 0; i < steps; ++i) sum += ramp(i);
            peak = float(glm::radians(double(g.degrees)) / (sum * double(ds)));
        }
        for (int i = 0; i < steps; ++i) {
            float kappa = g.turn ? peak * ramp(i) : 0.0f;
            w.steps.push_back({s, x, z, yaw, kappa, int(k)});
            // Midpoint rule: heading at the middle of the step.
            float mid = yaw + glm::degrees(kappa * ds * 0.5f);
            glm::vec3 f = HeadingVector(mid);
            x += f.x * ds;
            z += f.z * ds;
            yaw += glm::degrees(kappa * ds);
            s += ds;
        }
    }
    w.steps.push_back({s, x, z, yaw, 0.0f, int(segs.size())});
    w.length = s;
    return w;
}

std::vector<TrackControlPoint> TrackLayoutBuilder::Close(float bankPerCurvature, float maxBankDeg) {
    std::vector<Segment> segs = segments_;
    Walk w = Run(segs);

    // The end misses the start by e; lengthening stretch straight i by d_i moves the end
    // by d_i along its heading. The smallest set of changes that closes the gap is the
    // minimum-norm solution of the 2 x k system.
    std::vector<size_t> stretch;
    for (size_t k = 0; k < segs.size(); ++k)
        if (segs[k].stretch && !segs[k].turn) stretch.push_back(k);
    const Walk::Step& end = w.steps.back();
    glm::vec2 e(end.x, end.z);
    if (stretch.size() >= 2) {
        float a11 = 0, a12 = 0, a22 = 0;
        std::vector<glm::vec2> dirs;
        for (size_t k : stretch) {
            glm::vec3 h = HeadingVector(w.stretchYaw[k]);
            dirs.push_back({h.x, h.z});
            a11 += h.x * h.x;
            a12 += h.x * h.z;
            a22 += h.z * h.z;
        }
        float det = a11 * a22 - a12 * a12;
        assert(std::fabs(det) > 1e-6f && "stretch straights must not all be parallel");
        glm::vec2 b = -e;
        glm::vec2 lambda((a22 * b.x - a12 * b.y) / det, (-a12 * b.x + a11 * b.y) / det);
        for (size_t i = 0; i < stretch.size(); ++i) {
            float d = glm::dot(dirs[i], lambda);
            segs[stretch[i]].length = std::max(1.0f, segs[stretch[i]].length + d);
        }
        w = Run(segs);
    }
    const Walk::Step& fin = w.steps.back();
    closingError_ = std::sqrt(fin.x * fin.x + fin.z * fin.z);
    headingError_ = std::fabs(std::remainder(fin.yaw, 360.0f));

    // Heights keyed by distance.
    std::vector<std::pair<float, float>> keys;
    for (auto [seg, h] : heightKeys_)
        keys.push_back({w.segmentStart.size() > size_t(seg) ? w.segmentStart[size_t(seg)] : w.length, h});
    if (keys.empty() || keys.front().first > 0.0f) keys.insert(keys.begin(), {0.0f, startHeight_});
    std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (keys.back().first >= w.length) keys.pop_back();

    auto stepAt = [&](float s) -> const Walk::Step& {
        size_t i = size_t(std::clamp(s / kStep, 0.0f, float(w.steps.size() - 1)));
        while (i + 1 < w.steps.size() && w.steps[i + 1].s <= s) ++i;
        while (i > 0 && w.steps[i].s > s) --i;
        return w.steps[i];
    };
    auto smoothCurvature = [&](float s) {
        // Banking leans in before the bend and stays a little after it, as on real roads.
        float sum = 0;
        int n = 0;
        for (float o = -12.0f; o <= 12.0f; o += 2.0f, ++n) {
            float q = std::fmod(s + o + w.length, w.length);
            sum += stepAt(q).curvature;
        }
        return sum / float(n);
    };

    // Control points: every segment boundary, and evenly inside each segment.
    std::vector<TrackControlPoint> pts;
    std::vector<int> segmentPoint(segs.size() + 1, 0);
    for (size_t k = 0; k < segs.size(); ++k) {
        const Segment& g = segs[k];
        int parts = std::max(1, int(std::ceil(g.length / spacing_)));
        if (g.turn) parts = std::max(parts, int(std::ceil(std::fabs(g.degrees) / kMaxPointTurn)));
        segmentPoint[k] = int(pts.size());
        float s0 = w.segmentStart[k];
        for (int i = 0; i < parts; ++i) {
            float s = s0 + g.length * float(i) / float(parts);
            // Exact position on the integrated path: interpolate between steps.
            const Walk::Step& a = stepAt(s);
            glm::vec3 h = HeadingVector(a.yaw);
            float ds = s - a.s;
            TrackControlPoint p;
            p.position = {a.x + h.x * ds, MonotoneHeight(keys, w.length, s), a.z + h.z * ds};
            p.width = g.width;
            p.groundLeft = g.groundLeft;
            p.groundRight = g.groundRight;
            p.bankDeg = std::clamp(smoothCurvature(s) * bankPerCurvature, -maxBankDeg, maxBankDeg);
            pts.push_back(p);
        }
    }
    segmentPoint[segs.size()] = 0;  // the end of the lap is its start
    markPoints_.clear();
    for (int seg : marks_) markPoints_.push_back(segmentPoint[size_t(seg)]);
    return pts;
}

}  // namespace content
