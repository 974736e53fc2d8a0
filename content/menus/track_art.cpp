#include "menus/track_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "menus/menu_art.h"
#include "track/centre_line.h"
#include "track/track_data.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

float SegmentDistance(Vec2 q, Vec2 a, Vec2 b) {
    const Vec2 e = b - a;
    const float t = std::clamp(glm::dot(q - a, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
    return glm::length(q - (a + e * t));
}

void PaintMap(paint::Canvas& p) {
    const CentreLine line = CentreLine::Build(MountainValleyTrack(), 6.0f);
    const auto& samples = line.samples();
    // Plan view (x right, z up the picture), fitted with a margin.
    Vec2 lo(1e9f), hi(-1e9f);
    for (const CentreSample& s : samples) {
        lo = glm::min(lo, Vec2(s.position.x, s.position.z));
        hi = glm::max(hi, Vec2(s.position.x, s.position.z));
    }
    const float W = float(p.width()), H = float(p.height()), margin = std::min(W, H) * 0.12f;
    const float k = std::min((W - 2 * margin) / (hi.x - lo.x), (H - 2 * margin) / (hi.y - lo.y));
    const Vec2 mid = (lo + hi) * 0.5f;
    auto map = [&](const glm::vec3& w) { return Vec2(W * 0.5f + (w.x - mid.x) * k, H * 0.5f - (w.z - mid.y) * k); };
    std::vector<Vec2> pts;
    for (const CentreSample& s : samples) pts.push_back(map(s.position));
    // Distance to the line, for every pixel near it.
    const float road = std::max(3.0f, std::min(W, H) * 0.022f);
    std::vector<float> dist(size_t(p.width()) * size_t(p.height()), 1e9f);
    const float reach = road * 3.5f;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        const int x0 = std::max(0, int(std::min(a.x, b.x) - reach)), x1 = std::min(p.width(), int(std::max(a.x, b.x) + reach) + 1);
        const int y0 = std::max(0, int(std::min(a.y, b.y) - reach)), y1 = std::min(p.height(), int(std::max(a.y, b.y) + reach) + 1);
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
                if (d < width + 1) p.Blend(x, y, c, std::clamp(width + 0.5f - d, 0.0f, 1.0f));
            }
    };
    layer(road * 2.6f, Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.10f));  // glow
    layer(road * 1.6f, Color(0, 0, 0, 0.55f));                                        // kerb shadow
    layer(road, Color(0.86f, 0.88f, 0.92f, 1));                                       // the road
    layer(road * 0.62f, Color(0.22f, 0.24f, 0.28f, 1));                               // tarmac
    // The start line: a chequered bar across the road at sample 0.
    const CentreSample& s0 = samples.front();
    const Vec2 c = pts.front();
    const Vec2 fwd = glm::normalize(map(s0.position + s0.forward * 10.0f) - c);
    const Vec2 side(-fwd.y, fwd.x);
    const float cell = road * 0.55f;
    for (int i = -2; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const Vec2 at = c + side * (cell * (float(i) + 0.5f)) + fwd * (cell * (float(j) - 0.5f));
            const Color col = ((i + j) % 2 == 0) ? Color(1, 1, 1, 1) : Color(0.05f, 0.05f, 0.06f, 1);
            FillIn(p, at - Vec2(cell * 1.5f), at + Vec2(cell * 1.5f), col, [&](Vec2 q) {
                const Vec2 d = q - at;
                return std::max(std::fabs(glm::dot(d, side)), std::fabs(glm::dot(d, fwd))) - cell * 0.5f;
            });
        }
    // Race-direction arrows along the road, every fifth of a lap.
    for (int n = 1; n < 5; ++n) {
        const size_t i = samples.size() * size_t(n) / 5;
        const Vec2 a = pts[i], f = glm::normalize(pts[(i + 2) % pts.size()] - a), sd(-f.y, f.x);
        const float r = road * 0.9f;
        FillIn(p, a - Vec2(r * 2), a + Vec2(r * 2), kMenuAccent,
               [&](Vec2 q) { return Triangle(q, a + f * r, a - f * r * 0.7f + sd * r * 0.8f, a - f * r * 0.7f - sd * r * 0.8f); });
    }
    // A flag pin at the start.
    const Vec2 pin = c + side * road * 3.2f;
    FillIn(p, pin - Vec2(road * 4), pin + Vec2(road * 4), Color(1, 1, 1, 0.9f),
           [&](Vec2 q) { return RoundBox(q, pin + Vec2(0, -road * 1.4f), Vec2(road * 0.12f, road * 1.4f), 0.5f); });
    FillIn(p, pin - Vec2(road * 4), pin + Vec2(road * 4), kMenuAccent,
           [&](Vec2 q) { return Triangle(q, pin + Vec2(0, -road * 2.8f), pin + Vec2(road * 1.6f, -road * 2.3f), pin + Vec2(0, -road * 1.8f)); });
}

void PaintComingSoon(paint::Canvas& p, int track) {
    const float W = float(p.width()), H = float(p.height());
    const Vec2 c(W * 0.5f, H * 0.5f), half(W * 0.46f, H * 0.44f);
    const float r = std::min(W, H) * 0.07f;
    auto frame = [&](Vec2 q) { return RoundBox(q, c, half, r); };
    // The land: a sky over dunes (desert) or a skyline (city), inside the frame.
    const Color skyTop = track == 1 ? Color(0.98f, 0.60f, 0.28f, 1) : Color(0.10f, 0.12f, 0.30f, 1);
    const Color skyLow = track == 1 ? Color(1.0f, 0.85f, 0.55f, 1) : Color(0.45f, 0.25f, 0.45f, 1);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Vec2 q(float(x) + 0.5f, float(y) + 0.5f);
            const float cover = std::clamp(0.5f - frame(q), 0.0f, 1.0f);
            if (cover <= 0) continue;
            const float t = std::clamp((q.y - (c.y - half.y)) / (half.y * 2), 0.0f, 1.0f);
            Color col = skyTop + (skyLow - skyTop) * t;
            col.a = 1;
            p.Blend(x, y, col, cover);
        }
    auto clipped = [&](auto&& sdf) { return [&, sdf](Vec2 q) { return std::max(sdf(q), frame(q)); }; };
    if (track == 1) {
        const Vec2 sun(W * 0.66f, H * 0.40f);
        FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.95f, 0.75f, 1), clipped([&](Vec2 q) { return Circle(q, sun, H * 0.11f); }));
        const Color dunes[] = {{0.86f, 0.55f, 0.26f, 1}, {0.74f, 0.42f, 0.18f, 1}, {0.58f, 0.30f, 0.12f, 1}};
        for (int k = 0; k < 3; ++k) {
            const float base = H * (0.58f + 0.10f * float(k)), amp = H * 0.06f, ph = float(k) * 1.9f;
            FillIn(p, Vec2(0), Vec2(W, H), dunes[k], clipped([&, base, amp, ph](Vec2 q) {
                return base - amp * std::sin(q.x / W * 6.0f + ph) - q.y;
            }));
        }
    } else {
        uint32_t seed = 12345;
        auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return float(seed >> 8) / float(1 << 24); };
        for (int layer = 0; layer < 2; ++layer) {
            const Color col = layer == 0 ? Color(0.22f, 0.18f, 0.36f, 1) : Color(0.07f, 0.07f, 0.13f, 1);
            float x = c.x - half.x;
            while (x < c.x + half.x) {
                const float w = W * (0.05f + 0.06f * rnd());
                const float top = H * (layer == 0 ? 0.30f + 0.25f * rnd() : 0.45f + 0.25f * rnd());
                const float x0 = x;
                FillIn(p, Vec2(x0 - 2, top - 2), Vec2(x0 + w + 2, H), col,
                       clipped([=](Vec2 q) { return std::max({x0 - q.x, q.x - (x0 + w - 2), top - q.y}); }));
                if (layer == 1)
                    for (float wy = top + 8; wy < H * 0.9f; wy += 12)
                        for (float wx = x0 + 5; wx < x0 + w - 8; wx += 9)
                            if (rnd() < 0.35f)
                                FillIn(p, Vec2(wx - 1, wy - 1), Vec2(wx + 4, wy + 5), Color(1.0f, 0.82f, 0.45f, 0.9f),
                                       clipped([=](Vec2 q) { return std::max(std::fabs(q.x - wx - 1.5f) - 1.5f, std::fabs(q.y - wy - 2) - 2.5f); }));
                x += w;
            }
        }
    }
    // Dim it a little and put the banner across the lower part (a lock may cover the top).
    FillIn(p, Vec2(0), Vec2(W, H), Color(0.02f, 0.03f, 0.05f, 0.35f), frame);
    const float bh = H * 0.075f, by = c.y + H * 0.24f;
    FillIn(p, Vec2(0, by - bh * 2), Vec2(W, by + bh * 2), Color(0.05f, 0.07f, 0.10f, 0.88f),
           clipped([&](Vec2 q) { return std::fabs(q.y - by) - bh; }));
    FillIn(p, Vec2(0, by - bh * 2), Vec2(W, by + bh * 2), kMenuAccent,
           clipped([&](Vec2 q) { return std::fabs(std::fabs(q.y - by) - bh) - 1.5f; }));
    p.Text("COMING SOON", kMenuBoldFont, bh * 1.15f, Vec2(c.x, by), Color(1, 1, 1, 1));
    // The frame's rim.
    FillIn(p, Vec2(0), Vec2(W, H), Color(1, 1, 1, 0.25f), [&](Vec2 q) { return std::fabs(frame(q)) - 1.2f; });
}

}  // namespace

bool TrackHasMap(int track) { return track == 0; }

std::shared_ptr<eng::Texture> TrackPictureTexture(int track, int width, int height) {
    static std::map<std::tuple<int, int, int>, std::shared_ptr<eng::Texture>> cache;
    const int t = std::clamp(track, 0, 2);
    auto& slot = cache[{t, width, height}];
    if (slot) return slot;
    paint::Canvas p(width * 2, height * 2);
    if (TrackHasMap(t)) PaintMap(p);
    else PaintComingSoon(p, t);
    slot = Resampled(p, width, height, "track_picture_" + std::to_string(t));
    return slot;
}

}  // namespace content
