// Pure helpers of the race-quality benchmark (bench/race_quality.cpp), kept apart so the
// unit tests can check them without running a race:
// - RunTracker: the longest continuous stretch of sampled time a condition holds (a car
//   crawling, a car on its roof);
// - Crawl: whether a car is crawling, from how far it got over the last second (a car
//   rocking against a wall or another car at 1.5 m/s to and fro is crawling all the same);
// - RankViolations: pairs of cars whose figures rank against their car numbers;
// - RouteTracker: how far a car has come along a closed route (laps included), from its
//   position projected on the route's polyline;
// - SecondsBehindLeader: the gap of a car to the leader in seconds, from every car's
//   distance over time.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace rq {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The longest continuous run of a condition sampled at increasing times. A run starts at
// the first sample where the condition holds and lasts until the first sample where it
// no longer does (or the last sample taken).
class RunTracker {
public:
    // Returns true when this sample starts a run (the caller may note where it started).
    bool Sample(double t, bool on) {
        bool started = false;
        if (on && !inRun_) {
            inRun_ = true;
            runStart_ = t;
            started = true;
        }
        if (inRun_) {
            const double length = t - runStart_;
            if (length > longest_ || (started && !any_)) {
                longest_ = length;
                longestStart_ = runStart_;
                longestIsCurrent_ = true;
                any_ = true;
            }
        }
        if (!on && inRun_) {
            inRun_ = false;
            longestIsCurrent_ = false;
        }
        return started;
    }

    double longest() const { return longest_; }
    double longestStart() const { return longestStart_; }
    bool any() const { return any_; }  // the condition held at some sample
    bool inRun() const { return inRun_; }
    // The run going on now is the longest so far (its start is the one to remember).
    bool longestIsCurrent() const { return inRun_ && longestIsCurrent_; }

private:
    bool inRun_ = false, any_ = false, longestIsCurrent_ = false;
    double runStart_ = 0, longest_ = 0, longestStart_ = 0;
};

// A car crawls when its average speed over the last `window` seconds, the straight distance
// from where it was then, is below `speed`. Until a full window has been seen (the start),
// its speed at the sample decides.
class Crawl {
public:
    explicit Crawl(double speed = 1.0, double window = 1.0) : speed_(speed), window_(window) {}

    bool Sample(double t, double x, double y, double z, double speedNow) {
        hist_.push_back({t, x, y, z});
        while (hist_.size() > 2 && hist_[1].t <= t - window_) hist_.pop_front();
        const H& a = hist_.front();
        if (t - a.t < window_ - 1e-9) return speedNow < speed_;
        const double d = std::sqrt((x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) + (z - a.z) * (z - a.z));
        return d < speed_ * (t - a.t);
    }

private:
    struct H {
        double t, x, y, z;
    };
    double speed_, window_;
    std::deque<H> hist_;
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2 == 1) return v[n / 2];
    if (std::isinf(v[n / 2 - 1]) || std::isinf(v[n / 2])) return v[n / 2];
    return 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Pairs (i, j), i < j, where car j ranks behind car i although its number says it should
// be at least as good. value[k] is car k's figure; NaN means car k was not measured and
// takes part in no pair; +infinity is worse than any finite figure when lower is better
// (a 0-100 never reached, a lap never completed). A figure counts as worse only beyond the
// relative tolerance, so two cars measured equal are not a violation.
inline std::vector<std::pair<int, int>> RankViolations(const std::vector<double>& value, bool higherIsBetter,
                                                       double relTolerance) {
    std::vector<std::pair<int, int>> out;
    const int n = int(value.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double a = value[size_t(i)], b = value[size_t(j)];
            if (std::isnan(a) || std::isnan(b)) continue;
            // An infinite a makes the bound infinite: nothing is worse than never.
            const bool worse =
                higherIsBetter ? b < a - relTolerance * std::fabs(a) : b > a + relTolerance * std::fabs(a);
            if (worse) out.emplace_back(i, j);
        }
    return out;
}

// The pairs violated on any of several tables (the lap time on each track), each once.
inline std::vector<std::pair<int, int>> UnionOfPairs(const std::vector<std::vector<std::pair<int, int>>>& tables) {
    std::set<std::pair<int, int>> all;
    for (const auto& t : tables) all.insert(t.begin(), t.end());
    return {all.begin(), all.end()};
}

// Distance along a closed route of points (x, z) in race order, laps counted: a car that
// crosses from the route's end to its start has gone on, one that crosses back has not.
// A car first seen in the second half of the route (a grid behind the start point) starts
// at a negative distance. The projection looks only a few segments either side of where
// the car was last (sample it every frame), so a road that doubles back close by cannot
// snatch it; a car that jumps away (put back on the track) is found anew on the whole route.
class RouteTracker {
public:
    struct P {
        double x = 0, z = 0;
    };
    RouteTracker() = default;
    explicit RouteTracker(std::vector<P> points) : pts_(std::move(points)) {
        s_.assign(pts_.size() + 1, 0.0);
        for (size_t i = 0; i < pts_.size(); ++i) {
            const P& a = pts_[i];
            const P& b = pts_[(i + 1) % pts_.size()];
            s_[i + 1] = s_[i] + std::hypot(b.x - a.x, b.z - a.z);
        }
        length_ = s_.back();
    }

    double length() const { return length_; }
    bool valid() const { return pts_.size() >= 3 && length_ > 0; }

    // The distance covered at this position (monotone apart from driving backwards).
    double Sample(double x, double z) {
        if (!valid()) return 0;
        const int n = int(pts_.size());
        double best = kInf, bestS = 0;
        int bestSeg = -1;
        auto consider = [&](int seg) {
            seg = ((seg % n) + n) % n;
            const P& a = pts_[size_t(seg)];
            const P& b = pts_[size_t((seg + 1) % n)];
            const double dx = b.x - a.x, dz = b.z - a.z;
            const double len2 = dx * dx + dz * dz;
            double u = len2 > 0 ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0;
            u = std::clamp(u, 0.0, 1.0);
            const double px = a.x + u * dx - x, pz = a.z + u * dz - z;
            const double d2 = px * px + pz * pz;
            if (d2 < best) {
                best = d2;
                bestSeg = seg;
                bestS = s_[size_t(seg)] + u * std::sqrt(len2);
            }
        };
        if (segment_ >= 0) {
            for (int k = -kBack; k <= kAhead; ++k) consider(segment_ + k);
            if (best > kRejoin * kRejoin) best = kInf;  // lost: look everywhere
        }
        if (best == kInf)
            for (int seg = 0; seg < n; ++seg) consider(seg);
        if (segment_ < 0) {
            lap_ = bestS > 0.5 * length_ ? -1 : 0;
        } else if (bestS < lastS_ - 0.5 * length_) {
            ++lap_;
        } else if (bestS > lastS_ + 0.5 * length_) {
            --lap_;
        }
        segment_ = bestSeg;
        lastS_ = bestS;
        return double(lap_) * length_ + bestS;
    }

private:
    static constexpr int kBack = 2, kAhead = 3;  // segments; sampled every frame
    static constexpr double kRejoin = 30;        // metres off the route beyond which it searches anew
    std::vector<P> pts_;
    std::vector<double> s_;
    double length_ = 0;
    int segment_ = -1;
    int lap_ = 0;
    double lastS_ = 0;
};

// For samples at times t[i] of every car's distance d[car][i], each car's gap to the
// leader in seconds: how long ago the leading distance (the farthest any car had come by
// then) was where this car is now. Zero for the leader; a car behind the leader's start
// counts from the first sample.
inline std::vector<std::vector<double>> SecondsBehindLeader(const std::vector<double>& t,
                                                            const std::vector<std::vector<double>>& d) {
    const size_t n = t.size();
    std::vector<double> lead(n, -kInf);  // running maximum over cars and time
    for (size_t i = 0; i < n; ++i) {
        for (const auto& car : d)
            if (i < car.size()) lead[i] = std::max(lead[i], car[i]);
        if (i > 0) lead[i] = std::max(lead[i], lead[i - 1]);
    }
    std::vector<std::vector<double>> gap(d.size(), std::vector<double>(n, 0.0));
    for (size_t c = 0; c < d.size(); ++c)
        for (size_t i = 0; i < n && i < d[c].size(); ++i) {
            const double x = d[c][i];
            // The first sample where the leader had reached x, interpolated.
            const auto it = std::lower_bound(lead.begin(), lead.begin() + long(i) + 1, x);
            const size_t k = size_t(it - lead.begin());
            double when;
            if (k == 0) when = t[0];
            else if (k > i) when = t[i];
            else {
                const double a = lead[k - 1], b = lead[k];
                const double u = b > a ? (x - a) / (b - a) : 1.0;
                when = t[k - 1] + u * (t[k] - t[k - 1]);
            }
            gap[c][i] = std::max(0.0, t[i] - when);
        }
    return gap;
}

}  // namespace rq
