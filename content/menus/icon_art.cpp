#include "content/menus/icon_art.h"

#include <algorithm>
#include <cmath>

#include "content/menus/car_art.h"
#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Arc;
using paint::Color;
using paint::RoundBox;
using paint::Vec2;

constexpr int kIconCar = 3;  // Ferrari California: red reads well on the dark plate

Color Mix(const Color& a, const Color& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Paints on a canvas of `px` pixels; positions are given on a 256 grid and scaled by k.
void PaintPlate(paint::Canvas& p, float k) {
    const float px = float(p.width());
    const Vec2 centre(128 * k);
    const Vec2 half(118 * k);
    const float radius = 46 * k;
    // A soft drop shadow, then the plate: night blue to near black, a warm glow low down.
    FillIn(p, Vec2(0), Vec2(px), Color(0, 0, 0, 0.35f),
           [&](Vec2 q) { return RoundBox(q, centre + Vec2(0, 3 * k), half, radius) - 1.5f * k; });
    const Color top{0.10f, 0.14f, 0.23f, 1}, bottom{0.02f, 0.03f, 0.05f, 1}, glow{0.46f, 0.24f, 0.06f, 1};
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Vec2 at(float(x) + 0.5f, float(y) + 0.5f);
            const float d = RoundBox(at, centre, half, radius);
            if (d > 1) continue;
            const Vec2 q = at / px;
            Color c = Mix(top, bottom, q.y);
            const float g = std::exp(-(std::pow((q.x - 0.5f) * 2.0f, 2.0f) + std::pow((q.y - 0.80f) * 3.0f, 2.0f)));
            c = Mix(c, glow, g * 0.6f);
            c.a = 1;
            p.Blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    // A thin light rim just inside the edge.
    FillIn(p, Vec2(0), Vec2(px), Color(1, 1, 1, 0.10f), [&](Vec2 q) {
        const float d = RoundBox(q, centre, half, radius);
        return std::max(d + 1.0f * k, -d - 4.0f * k);
    });
}

// The orange racing line sweeping under the car and a white kerb line beside it.
void PaintRacingLine(paint::Canvas& p, float k) {
    const float px = float(p.width());
    const Vec2 centre(128 * k);
    const Vec2 half(118 * k);
    const float radius = 46 * k;
    auto clipped = [&](auto&& sdf) {
        return [&, sdf](Vec2 q) { return std::max(sdf(q), RoundBox(q, centre, half, radius)); };
    };
    const Vec2 o(150 * k, 462 * k);
    FillIn(p, Vec2(0), Vec2(px), kMenuAccent, clipped([&](Vec2 q) { return Arc(q, o, 300 * k, 16 * k, 0.9f, 2.3f); }));
    FillIn(p, Vec2(0), Vec2(px), Color(1, 1, 1, 0.55f),
           clipped([&](Vec2 q) { return Arc(q, o, 274 * k, 5 * k, 0.9f, 2.3f); }));
}

// Speed streaks trailing behind the car.
void PaintStreaks(paint::Canvas& p, float k) {
    struct Streak {
        float y, x0, x1, width;
        Color c;
    };
    const Streak streaks[] = {{104, 20, 92, 4.5f, kMenuAccent},
                              {124, 32, 82, 3.0f, Color(1, 1, 1, 0.75f)},
                              {142, 14, 74, 4.0f, Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.8f)}};
    for (const Streak& s : streaks) {
        const Vec2 a(s.x0 * k, s.y * k), b(s.x1 * k, s.y * k);
        const float w = s.width * k;
        FillIn(p, a - Vec2(w + 2), b + Vec2(w + 2), s.c, [&](Vec2 q) {
            const Vec2 e = b - a;
            const float t = std::clamp(glm::dot(q - a, e) / glm::dot(e, e), 0.0f, 1.0f);
            // Thin at the tail, full width where it meets the car.
            return glm::length(q - (a + e * t)) - w * (0.3f + 0.7f * t);
        });
    }
}

// The car picture over the canvas, straight alpha, with its top-left corner at `at`.
void PaintCar(paint::Canvas& p, Vec2 at, int w, int h) {
    const auto car = CarSideViewTexture(kIconCar, w, h);
    const std::vector<uint8_t>& px = car->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            if (s[3] == 0) continue;
            const int tx = int(at.x) + x, ty = int(at.y) + y;
            if (tx < 0 || ty < 0 || tx >= p.width() || ty >= p.height()) continue;
            p.Blend(tx, ty, Color(s[0], s[1], s[2], 255) / 255.0f, float(s[3]) / 255.0f);
        }
}

}  // namespace

eng::Image PaintAppIcon(int size) {
    size = std::clamp(size, 16, 1024);
    // Painted at twice the size and brought down, for smooth edges at the small sizes.
    const int px = size * 2;
    const float k = float(px) / 256.0f;
    paint::Canvas p(px, px);
    PaintPlate(p, k);
    PaintRacingLine(p, k);
    PaintStreaks(p, k);
    const int carW = int(std::lround(208 * k)), carH = int(std::lround(104 * k));
    PaintCar(p, Vec2(40 * k, 68 * k), carW, carH);
    const auto small = Resampled(p, size, size, "app_icon");
    eng::Image out;
    out.width = size;
    out.height = size;
    out.rgba = small->pixels();
    return out;
}

}  // namespace content
