/*
 * Turns a track's centre line into a small map picture for the menus. A request is looked up in a
 * cache by track and size; on a miss, a paint job is handed over that scales the line onto a
 * double-size canvas, paints road, start line, arrows and flag from back to front, and shrinks the
 * result. The road's four layers share one per-pixel distance field and differ in width and
 * colour.
 */
#include "content/menus/track_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "content/menus/menu_art.h"
#include "content/track/centre_line.h"
#include "content/track/track_data.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

// Projects q onto the line through a and b, then clamps to the ends: for a (0, 0), b (10, 0) and q
// (13, 4), t is 1.3, held to 1, and the answer is 5. The 1e-6 floor prevents a division by zero
// when a and b coincide.
float SegmentDistance(Vec2 q, Vec2 a, Vec2 b) {
    const Vec2 e = b - a;
    const float t = std::clamp(glm::dot(q - a, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
    return glm::length(q - (a + e * t));
}

TrackData DataOf(int track) {
    switch (track) {
        case 1: return DesertTrack();
        case 2: return CityTrack();
        default: return MountainValleyTrack();
    }
}

void PaintMap(paint::Canvas& p, int track) {
    const CentreLine line = CentreLine::Build(DataOf(track), 6.0f);
    const auto& samples = line.samples();
    // Plan view (x right, z up the picture), fitted with a margin.
    Vec2 lo(1e9f), hi(-1e9f);
    for (const CentreSample& s : samples) {
        lo = glm::min(lo, Vec2(s.position.x, s.position.z));
        hi = glm::max(hi, Vec2(s.position.x, s.position.z));
    }
    const float W = float(p.width()), H = float(p.height()), margin = std::min(W, H) * 0.12f;
    // The smaller scale fits both directions and keeps the track's proportions. On a 400 × 300
    // canvas the margin is 36, so a 1000 × 500 track gets min(0.328, 0.456) = 0.328.
    const float k = std::min((W - 2 * margin) / (hi.x - lo.x), (H - 2 * margin) / (hi.y - lo.y));
    const Vec2 mid = (lo + hi) * 0.5f;
    auto map = [&](const glm::vec3& w) { return Vec2(W * 0.5f + (w.x - mid.x) * k, H * 0.5f - (w.z - mid.y) * k); };
    std::vector<Vec2> pts;
    for (const CentreSample& s : samples) pts.push_back(map(s.position));
    // Distance to the line, for every pixel near it.
    const float road = std::max(3.0f, std::min(W, H) * 0.022f);
    std::vector<float> dist(size_t(p.width()) * size_t(p.height()), 1e9f);
    // Must exceed the widest layer below, 2.6 × road plus its soft edge, or the glow would be cut
    // off at the segment boxes.
    const float reach = road * 3.5f;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The modulo joins the last sample to the first and so closes the lap.
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        const int x0 = std::max(0, int(std::min(a.x, b.x) - reach)),
                  x1 = std::min(p.width(), int(std::max(a.x, b.x) + reach) + 1);
        const int y0 = std::max(0, int(std::min(a.y, b.y) - reach)),
                  y1 = std::min(p.height(), int(std::max(a.y, b.y) + reach) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                float& d = dist[size_t(y) * size_t(p.width()) + size_t(x)];
                d = std::min(d, SegmentDistance(Vec2(float(x) + 0.5f, float(y) + 0.5f), a, b));
            }
    }
    auto layer = [&](float width, const Color& c) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const float d = dist[size_t(y) * size_t(p.width()) + size_t(x)];
                // Coverage falls from 1 to 0 over the pixel centred on the layer's edge. Each
                // layer blends a pixel at most once, so translucent colours do not build up where
                // segments overlap.
                if (d < width + 1) p.Blend(x, y, c, std::clamp(width + 0.5f - d, 0.0f, 1.0f));
            }
    };
    layer(road * 2.6f, Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.10f));  // glow
    layer(road * 1.6f, Color(0, 0, 0, 0.55f));                                      // kerb shadow
    layer(road, Color(0.86f, 0.88f, 0.92f, 1));                                     // the road
    layer(road * 0.62f, Color(0.22f, 0.24f, 0.28f, 1));                             // tarmac
    // The start line: a chequered bar across the road at sample 0.
    const CentreSample& s0 = samples.front();
    const Vec2 c = pts.front();
    const Vec2 fwd = glm::normalize(map(s0.position + s0.forward * 10.0f) - c);
    const Vec2 side(-fwd.y, fwd.x);
    const float cell = road * 0.55f;
    for (int i = -2; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const Vec2 at = c + side * (cell * (float(i) + 0.5f)) + fwd * (cell * (float(j) - 0.5f));
            // The sum can be negative, and -1 % 2 is -1 in C++, so the test compares with 0 and
            // not with 1.
            const Color col = ((i + j) % 2 == 0) ? Color(1, 1, 1, 1) : Color(0.05f, 0.05f, 0.06f, 1);
            FillIn(p, at - Vec2(cell * 1.5f), at + Vec2(cell * 1.5f), col, [&](Vec2 q) {
                const Vec2 d = q - at;
                return std::max(std::fabs(glm::dot(d, side)), std::fabs(glm::dot(d, fwd))) - cell * 0.5f;
            });
        }
    // Race-direction arrows along the road, every fifth of a lap.
    for (int n = 1; n < 5; ++n) {
        // With 100 samples these are 20, 40, 60 and 80; n starts at 1 because sample 0 has the
        // start line.
        const size_t i = samples.size() * size_t(n) / 5;
        const Vec2 a = pts[i], f = glm::normalize(pts[(i + 2) % pts.size()] - a), sd(-f.y, f.x);
        const float r = road * 0.9f;
        FillIn(p, a - Vec2(r * 2), a + Vec2(r * 2), kMenuAccent, [&](Vec2 q) {
            return Triangle(q, a + f * r, a - f * r * 0.7f + sd * r * 0.8f, a - f * r * 0.7f - sd * r * 0.8f);
        });
    }
    // A flag pin at the start.
    const Vec2 pin = c + side * road * 3.2f;
    FillIn(p, pin - Vec2(road * 4), pin + Vec2(road * 4), Color(1, 1, 1, 0.9f),
           [&](Vec2 q) { return RoundBox(q, pin + Vec2(0, -road * 1.4f), Vec2(road * 0.12f, road * 1.4f), 0.5f); });
    FillIn(p, pin - Vec2(road * 4), pin + Vec2(road * 4), kMenuAccent, [&](Vec2 q) {
        return Triangle(q, pin + Vec2(0, -road * 2.8f), pin + Vec2(road * 1.6f, -road * 2.3f),
                        pin + Vec2(0, -road * 1.8f));
    });
}

}  // namespace

// The key leaves out ahead, so it matters only on the first request for a track and size. Track
// numbers outside 0..2 take the nearest one.
std::shared_ptr<eng::Texture> TrackPictureTexture(int track, int width, int height, bool ahead) {
    static std::map<std::tuple<int, int, int>, std::shared_ptr<eng::Texture>> cache;
    const int t = std::clamp(track, 0, 2);
    auto& slot = cache[{t, width, height}];
    if (slot) return slot;
    // Painted when first shown (the menus show one track at a time), or ahead for the
    // track a screen opens on.
    slot = DeferredResampled("track_picture_" + std::to_string(t), width, height, ahead, [t, width, height] {
        // The values are captured by copy because the job may run after this call has returned.
        paint::Canvas p(width * 2, height * 2);
        PaintMap(p, t);
        return ResampledPixels(p, width, height);
    });
    return slot;
}

}  // namespace content
