// CarCurve and the small helpers of CarStyle (see car_style.h).
#include "content/cars/car_style.h"

#include <algorithm>
#include <cmath>

namespace content {

// Keys may arrive in any order: Fit sorts them and works out the slopes once, so evaluation only
// reads.
CarCurve::CarCurve(std::initializer_list<glm::vec2> keys) : keys_(keys) { Fit(); }
CarCurve::CarCurve(std::vector<glm::vec2> keys) : keys_(std::move(keys)) { Fit(); }

// Monotone cubic Hermite slopes (Fritsch and Carlson): no overshoot between keys.
void CarCurve::Fit() {
    std::sort(keys_.begin(), keys_.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x; });
    const size_t n = keys_.size();
    slopes_.assign(n, 0.0f);
    if (n < 2) return;
    std::vector<float> d(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        // The floor keeps two keys with the same x from dividing by zero; they give a very steep
        // but finite slope.
        const float dx = std::max(keys_[i + 1].x - keys_[i].x, 1e-6f);
        d[i] = (keys_[i + 1].y - keys_[i].y) / dx;
    }
    slopes_[0] = d[0];
    slopes_[n - 1] = d[n - 2];
    // Where the neighbouring segments change direction or one is flat, the key is a peak, valley
    // or shelf and gets slope 0; otherwise it gets their mean.
    for (size_t i = 1; i + 1 < n; ++i) slopes_[i] = d[i - 1] * d[i] <= 0 ? 0.0f : 0.5f * (d[i - 1] + d[i]);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0) {
            slopes_[i] = slopes_[i + 1] = 0;
            continue;
        }
        const float a = slopes_[i] / d[i], b = slopes_[i + 1] / d[i];
        const float h = a * a + b * b;
        // Slopes too steep for their segment would overshoot. With segment slopes 1 and 9 the
        // middle key starts at 5, so a = 1, b = 5, h = 26, and scaling by 0.588 leaves 0.59 and
        // 2.94.
        if (h > 9) {
            const float t = 3 / std::sqrt(h);
            slopes_[i] = t * a * d[i];
            slopes_[i + 1] = t * b * d[i];
        }
    }
}

float CarCurve::operator()(float x) const {
    if (keys_.empty()) return 0;
    if (x <= keys_.front().x) return keys_.front().y;
    if (x >= keys_.back().x) return keys_.back().y;
    // The end checks above guarantee a key on each side of x, so i + 1 is valid and h is above
    // zero even with duplicate keys.
    const auto it =
        std::upper_bound(keys_.begin(), keys_.end(), x, [](float v, const glm::vec2& k) { return v < k.x; });
    const size_t i = size_t(it - keys_.begin()) - 1;
    const float h = keys_[i + 1].x - keys_[i].x;
    const float t = (x - keys_[i].x) / h;
    const float t2 = t * t, t3 = t2 * t;
    // Slopes are per unit of x, hence the factor h to bring them to the 0..1 range of t.
    return (2 * t3 - 3 * t2 + 1) * keys_[i].y + (t3 - 2 * t2 + t) * h * slopes_[i] +
           (-2 * t3 + 3 * t2) * keys_[i + 1].y + (t3 - t2) * h * slopes_[i + 1];
}

float CarStyle::Height() const {
    float h = 0;
    // A curve never rises above its keys, so checking the keys alone finds its peak.
    for (const glm::vec2& k : cabin.roof.keys()) h = std::max(h, k.y);
    for (const glm::vec2& k : body.top.keys()) h = std::max(h, k.y + body.fenderBulge);
    for (const CarBox& b : boxes) h = std::max(h, b.centre.y + 0.5f * b.size.y);
    return h;
}

float CarStyle::Length() const {
    float front = body.frontEnd, rear = body.rearEnd;
    for (const CarBox& b : boxes) {
        front = std::max(front, b.centre.z + 0.5f * b.size.z);
        rear = std::min(rear, b.centre.z - 0.5f * b.size.z);
    }
    for (const CarCylinder& c : cylinders) {
        // Only a cylinder lying along z reaches by half its length; the others reach by their
        // radius.
        const float reach = c.axis == 2 ? 0.5f * c.length : c.radius;
        front = std::max(front, c.centre.z + reach);
        rear = std::min(rear, c.centre.z - reach);
    }
    return front - rear;
}

const char* PlayerCarObjectName(int carNumber) {
    // Indexed by car number, which differs from the number in the name: car 1 is "Player Car 4".
    static const char* const kNames[kPlayerCarCount] = {"Player Car",   "Player Car 4", "Player Car 5",
                                                        "Player Car 2", "Player Car 3", "Player Car 6"};
    return carNumber >= 0 && carNumber < kPlayerCarCount ? kNames[carNumber] : "";
}

const char* OpponentCarTag(int opponent) {
    static const char* const kTags[kOpponentCount] = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"};
    // An index out of range gives an empty string, never null.
    return opponent >= 0 && opponent < kOpponentCount ? kTags[opponent] : "";
}

}  // namespace content
