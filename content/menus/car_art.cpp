/*
 * Paints a car's side view as a stack of soft-edged shapes and keeps the finished textures in a
 * cache. Each shape pairs a distance function, in pixels and negative inside, with a colour
 * function; SideView::Shaded runs both over a box of pixels and blends them onto one canvas. The
 * style gives its outlines by length z and height y, so Px turns them into pixels while Z and Y
 * turn a pixel back. Later layers cover earlier ones, so the order of calls in Draw decides the
 * picture.
 */
#include "content/menus/car_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "content/cars/car_style.h"
#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Color;
using paint::Vec2;

Color Rgb(glm::vec3 c, float a = 1) { return Color(c, a); }
// Lighting factors go above 1, hence the clamp: a channel of 0.95 times 1.08 would be 1.026 and is
// held at 1. Alpha is untouched.
Color Shade(const Color& c, float k) { return Color(glm::clamp(eng::Vec3(c) * k, eng::Vec3(0), eng::Vec3(1)), c.a); }

Color PartColour(const CarStyle& s, CarPart part) {
    switch (part) {
        case CarPart::Paint: return Rgb(s.paint.body);
        case CarPart::Accent: return Rgb(s.paint.accent);
        case CarPart::Glass: return Color(0.10f, 0.14f, 0.20f, 1);
        case CarPart::Trim: return Color(0.05f, 0.05f, 0.06f, 1);
        case CarPart::Chrome: return Color(0.80f, 0.82f, 0.85f, 1);
        case CarPart::Headlight: return Color(0.95f, 0.96f, 0.90f, 1);
        case CarPart::BrakeLight: return Color(0.80f, 0.06f, 0.05f, 1);
        case CarPart::Grille: return Color(0.03f, 0.03f, 0.035f, 1);
        case CarPart::Tyre: return Color(0.06f, 0.06f, 0.065f, 1);
        case CarPart::Rim: return Rgb(s.wheels.rimColour);
        default: return Color(0.02f, 0.02f, 0.025f, 1);
    }
}

// Signed distance to a convex polygon (any winding), pixels.
float Polygon(Vec2 p, const std::vector<Vec2>& pts) {
    // With no points the loop never runs and the result is -1e9, inside everywhere; Decals skips
    // outlines of fewer than three points.
    float d = 1e9f;
    bool inside = true;
    float sign = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        const Vec2 e = b - a, w = p - a;
        const float t = std::clamp(glm::dot(w, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
        d = std::min(d, glm::length(w - e * t));
        const float cross = e.x * w.y - e.y * w.x;
        // The first non-zero cross product fixes the inner side, which is why either winding
        // works; a later edge of opposite sign puts the point outside.
        if (sign == 0 && cross != 0) sign = cross > 0 ? 1.0f : -1.0f;
        if (cross * sign < 0) inside = false;
    }
    return inside ? -d : d;
}

class SideView {
public:
    SideView(const CarStyle& s, int w, int h) : s_(s), p_(w, h) {
        const float length = s.body.frontEnd - s.body.rearEnd;
        // The tighter of the two fits wins: on 1000 by 400 pixels a car 4.5 long and 1.3 high gets
        // min(900 / 4.5, 312 / 1.3) = 200 pixels per unit. The floors of 3.0 and 1.2 keep a tiny
        // or zero size from dividing by zero.
        ppm_ = std::min(float(w) * 0.90f / std::max(length, 3.0f), float(h) * 0.78f / std::max(s.Height(), 1.2f));
        midZ_ = (s.body.frontEnd + s.body.rearEnd) * 0.5f;
        ground_ = float(h) * 0.86f;
        cx_ = float(w) * 0.5f;
    }

    // The returned canvas belongs to this view and dies with it. Blending adds to what is there,
    // so a second call would paint over the first picture.
    paint::Canvas& Draw() {
        Shadow();
        Boxes(true);
        Body();
        Cabin();
        Decals();
        Boxes(false);
        for (float axle : {s_.wheels.frontAxle, s_.wheels.rearAxle}) Wheel(axle);
        return p_;
    }

private:
    // Height grows upwards but pixel rows grow downwards, hence the minus; Z and Y must stay exact
    // inverses of this.
    Vec2 Px(float z, float y) const { return {cx_ + (z - midZ_) * ppm_, ground_ - y * ppm_}; }
    float Z(Vec2 q) const { return (q.x - cx_) / ppm_ + midZ_; }
    float Y(Vec2 q) const { return (ground_ - q.y) / ppm_; }

    // Coverage is 0.5 minus the distance, so an edge fades over one pixel: -0.5 gives full cover,
    // 0 gives half, 0.5 gives none. This holds only if `sdf` answers in pixels, so distances
    // measured in car units are multiplied by ppm_ first. `lo` is the upper left corner on screen.
    template <class Sdf, class ColourAt>
    void Shaded(Vec2 lo, Vec2 hi, Sdf&& sdf, ColourAt&& colour) {
        const int x0 = std::max(0, int(lo.x) - 1), y0 = std::max(0, int(lo.y) - 1);
        const int x1 = std::min(p_.width(), int(hi.x) + 2), y1 = std::min(p_.height(), int(hi.y) + 2);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Vec2 q(float(x) + 0.5f, float(y) + 0.5f);
                const float cover = std::clamp(0.5f - sdf(q), 0.0f, 1.0f);
                if (cover > 0) p_.Blend(x, y, colour(q), cover);
            }
    }

    void Shadow() {
        const Vec2 a = Px(s_.body.rearEnd, 0), b = Px(s_.body.frontEnd, 0);
        const Vec2 c = (a + b) * 0.5f, half((b.x - a.x) * 0.55f, ppm_ * 0.16f);
        Shaded(
            c - half - Vec2(4), c + half + Vec2(4), [&](Vec2) { return -1.0f; },
            [&](Vec2 q) {
                const Vec2 d = (q - c) / half;
                // The fade lives in the alpha, as the distance function covers the whole box.
                // Halfway out k is 0.75 and alpha about 0.31; at the ellipse's edge it reaches 0,
                // so the box's corners stay clear.
                const float k = std::max(0.0f, 1.0f - glm::dot(d, d));
                return Color(0, 0, 0, 0.55f * k * k);
            });
    }

    // Lower body between sill and top, the wheel arches cut out.
    float BodySdf(Vec2 q) const {
        const float z = Z(q), y = Y(q);
        // The largest of the four distances is positive as soon as one limit is passed, which
        // intersects them.
        float d = std::max({s_.body.sill(z) - y, y - s_.body.top(z), s_.body.rearEnd - z, z - s_.body.frontEnd}) * ppm_;
        for (float axle : {s_.wheels.frontAxle, s_.wheels.rearAxle}) {
            const float arch = (s_.wheels.radius + s_.body.archGap) * ppm_;
            // Cuts a circle out: 50 pixels from the axle with an arch of 80 this gives 30, outside
            // the body.
            d = std::max(d, arch - glm::length(q - Px(axle, s_.wheels.radius)));
        }
        return d;
    }

    void Body() {
        const Vec2 lo = Px(s_.body.rearEnd, s_.Height() + 0.1f), hi = Px(s_.body.frontEnd, -0.05f);
        const Color paint = PartColour(s_, CarPart::Paint);
        Shaded(
            lo, hi, [&](Vec2 q) { return BodySdf(q); },
            [&](Vec2 q) {
                const float z = Z(q), y = Y(q);
                const float crease = s_.body.crease.empty() ? s_.body.top(z) - 0.15f : s_.body.crease(z);
                const float top = s_.body.top(z), sill = s_.body.sill(z);
                // Lit from above: bright over the crease, a highlight line on it, darker below.
                float k;
                // Brightness climbs from 0.62 at the sill to 1.0 at the crease, jumps to 1.08 just
                // above it and ends at 1.23 on the top edge. The floors of 0.05 guard the division
                // where two curves meet.
                if (y > crease) k = 1.08f + 0.15f * (y - crease) / std::max(top - crease, 0.05f);
                else k = 0.62f + 0.38f * (y - sill) / std::max(crease - sill, 0.05f);
                // Measured in pixels, so the highlight keeps its thickness whatever the car's
                // scale.
                const float line = std::exp(-std::pow((y - crease) * ppm_ / 2.2f, 2.0f));
                Color c = Shade(paint, k);
                c = c + (Color(1, 1, 1, 1) - c) * (line * 0.35f * (0.5f + s_.paint.metallic * 0.5f));
                c.a = 1;
                return c;
            });
        // The arches: dark wells round the tyres.
        for (float axle : {s_.wheels.frontAxle, s_.wheels.rearAxle}) {
            const Vec2 w = Px(axle, s_.wheels.radius);
            const float arch = (s_.wheels.radius + s_.body.archGap) * ppm_;
            Shaded(
                w - Vec2(arch + 4), w + Vec2(arch + 4),
                [&](Vec2 q) {
                    const float top = s_.body.top(Z(q)) * ppm_;
                    // The second term cuts the well off at the body's top edge, so a large arch
                    // does not show above the bodywork.
                    return std::max(glm::length(q - w) - arch, (ground_ - q.y) - top);
                },
                [&](Vec2) { return PartColour(s_, CarPart::Underbody); });
        }
    }

    void Cabin() {
        const CarCabinShape& c = s_.cabin;
        if (c.roof.empty()) return;
        const Color col = PartColour(s_, c.part);
        const Vec2 lo = Px(c.end - 0.05f, s_.Height() + 0.1f), hi = Px(c.start + 0.05f, 0);
        Shaded(
            lo, hi,
            [&](Vec2 q) {
                const float z = Z(q), y = Y(q);
                // The cabin reaches 0.04 below the body's top, overlapping the body already
                // painted so that no gap shows between them.
                return std::max({c.end - z, z - c.start, y - c.roof(z), (s_.body.top(z) - 0.04f) - y}) * ppm_;
            },
            [&](Vec2 q) {
                const float y = Y(q), roof = c.roof(Z(q));
                return Shade(col, 1.0f + 0.18f * std::clamp(1.0f - (roof - y) / 0.25f, 0.0f, 1.0f));
            });
    }

    std::vector<Vec2> Outline(const CarDecal& d) const {
        std::vector<Vec2> pts;
        for (const glm::vec2& o : d.outline) pts.push_back(Px(o.x, o.y));
        return pts;
    }

    // An outline's axes depend on its view: x runs along the car for Right, y does for Top, and
    // Front and Rear use only y, as height. Views and parts matching no branch draw nothing.
    void Decals() {
        for (const CarDecal& d : s_.decals) {
            if (d.outline.size() < 3) continue;
            const Color col = PartColour(s_, d.part);
            if (d.view == CarView::Right) {
                const std::vector<Vec2> pts = Outline(d);
                Vec2 lo(1e9f), hi(-1e9f);
                for (const Vec2& q : pts) lo = glm::min(lo, q), hi = glm::max(hi, q);
                // A share of half the shorter side: rounding 0.5 on an 80 by 20 box gives 5
                // pixels.
                const float round = d.rounding * std::min(hi.x - lo.x, hi.y - lo.y) * 0.5f;
                // Shrink by the rounding, then grow back: rounded corners.
                std::vector<Vec2> inner = pts;
                const Vec2 mid = (lo + hi) * 0.5f;
                // The tiny offset keeps normalize from receiving a zero vector when a corner lies
                // on the middle.
                for (Vec2& q : inner) q = q + glm::normalize(mid - q + Vec2(1e-4f)) * round;
                Shaded(
                    lo - Vec2(2), hi + Vec2(2), [&](Vec2 q) { return Polygon(q, inner) - round; },
                    [&](Vec2 q) {
                        if (d.part != CarPart::Glass) return col;
                        // Sky in the glass: lighter towards the top, a slanted reflection band.
                        const float t = (q.y - lo.y) / std::max(hi.y - lo.y, 1.0f);
                        Color g = Color(0.30f, 0.40f, 0.52f, 1) + (col - Color(0.30f, 0.40f, 0.52f, 1)) * t;
                        // Stripes repeat every 90 pixels along the slant and are lit within 9 of
                        // their middle. A sum of 35 becomes 1035, leaves 45 and is at the centre
                        // of a band.
                        const float band = std::fabs(std::fmod(q.x + q.y * 0.8f + 1000.0f, 90.0f) - 45.0f);
                        if (band < 9) g = g + (Color(1, 1, 1, 1) - g) * 0.12f;
                        g.a = 1;
                        return g;
                    });
            } else if ((d.view == CarView::Front || d.view == CarView::Rear) &&
                       (d.part == CarPart::Headlight || d.part == CarPart::BrakeLight)) {
                // A light on the nose or the tail shows as a sliver at that end.
                float y0 = 1e9f, y1 = -1e9f;
                for (const glm::vec2& o : d.outline) y0 = std::min(y0, o.y), y1 = std::max(y1, o.y);
                const float z = d.view == CarView::Front ? s_.body.frontEnd : s_.body.rearEnd;
                // Points inwards from either end, so min and max below are needed to find the left
                // and right edges.
                const float in = d.view == CarView::Front ? -0.10f : 0.10f;
                const Vec2 a = Px(std::min(z, z + in), y1), b = Px(std::max(z, z + in), y0);
                Shaded(
                    a - Vec2(2), b + Vec2(2),
                    [&](Vec2 q) {
                        // Including BodySdf trims the lamp to the body's silhouette.
                        return std::max({a.x - q.x, q.x - b.x, a.y - q.y, q.y - b.y, BodySdf(q)});
                    },
                    [&](Vec2) { return col; });
            } else if (d.view == CarView::Top && (d.part == CarPart::Headlight || d.part == CarPart::BrakeLight)) {
                // Lamps seen from above: a strip along the body's top edge over their length.
                float z0 = 1e9f, z1 = -1e9f;
                for (const glm::vec2& o : d.outline) z0 = std::min(z0, o.y), z1 = std::max(z1, o.y);
                const Vec2 lo = Px(z0, s_.Height()), hi = Px(z1, 0);
                Shaded(
                    lo, hi,
                    [&](Vec2 q) {
                        const float z = Z(q), y = Y(q), top = s_.body.top(z);
                        // The strip lies between 0.015 and 0.09 under the top edge and follows its
                        // curve.
                        return std::max({(z0 - z) * ppm_, (z - z1) * ppm_, (y - (top - 0.015f)) * ppm_,
                                         ((top - 0.09f) - y) * ppm_});
                    },
                    [&](Vec2) { return col; });
            }
        }
    }

    // Side projections of the extra solids; `behind` draws those that sit past the body's
    // ends (bumpers, spare wheels) before the body, the rest after it.
    void Boxes(bool behind) {
        // Draw calls this once with each value of `behind`, and every box is painted in exactly
        // one of the two passes.
        for (const CarBox& b : s_.boxes) {
            const bool outside = b.centre.z > s_.body.frontEnd - 0.05f || b.centre.z < s_.body.rearEnd + 0.05f ||
                                 b.centre.y > s_.body.top(b.centre.z) + 0.02f;
            if (outside != !behind) continue;
            const float pitch = glm::radians(b.rotationDeg.x);
            const Vec2 c = Px(b.centre.z, b.centre.y), half(b.size.z * 0.5f * ppm_, b.size.y * 0.5f * ppm_);
            // A box's half diagonal is at most 1.42 times its longer half side, so 1.5 leaves room
            // for any pitch.
            const float r = std::max(half.x, half.y) * 1.5f + 2;
            const Color col = Shade(PartColour(s_, b.part), 0.95f);
            Shaded(
                c - Vec2(r), c + Vec2(r),
                [&](Vec2 q) {
                    const Vec2 d = q - c;
                    const float cs = std::cos(pitch), sn = std::sin(pitch);
                    // The pixel is turned into the box's own axes, which lets RoundBox work on an
                    // upright box.
                    const Vec2 local(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
                    return paint::RoundBox(local, Vec2(0), half, std::min(2.0f, std::min(half.x, half.y)));
                },
                [&](Vec2) { return col; });
        }
    }

    void Wheel(float axle) {
        const Vec2 c = Px(axle, s_.wheels.radius);
        const float r = s_.wheels.radius * ppm_, rim = r * s_.wheels.rimShare;
        const Color tyre = PartColour(s_, CarPart::Tyre), rimCol = PartColour(s_, CarPart::Rim);
        Shaded(
            c - Vec2(r + 2), c + Vec2(r + 2), [&](Vec2 q) { return glm::length(q - c) - r; },
            [&](Vec2 q) {
                // A touch of sidewall sheen towards the top.
                const float t = std::clamp((c.y - q.y) / r, -1.0f, 1.0f);
                // The sheen starts just outside the rim and reaches 1.6 times the tyre colour at
                // the very top.
                return Shade(tyre, 1.0f + 0.6f * std::max(0.0f, t) * (glm::length(q - c) > rim * 1.08f ? 1.0f : 0.0f));
            });
        // The rim: a dark barrel, then the spokes and the lip.
        Shaded(
            c - Vec2(rim + 2), c + Vec2(rim + 2), [&](Vec2 q) { return glm::length(q - c) - rim; },
            [&](Vec2) { return Shade(rimCol, 0.28f); });
        // At least three, which also keeps the division by `spokes` below away from zero.
        const int spokes = std::max(3, s_.wheels.spokes);
        const float twist = glm::radians(s_.wheels.spokeTwist);
        Shaded(
            c - Vec2(rim + 2), c + Vec2(rim + 2),
            [&](Vec2 q) {
                const Vec2 d = q - c;
                const float len = glm::length(d);
                // The twist grows with the distance from the hub and is complete at the rim, which
                // bends the spokes.
                float a = std::atan2(d.y, d.x) - twist * len / std::max(rim, 1.0f);
                const float step = 6.2831853f / float(spokes);
                // Folds all directions into one sector centred on a spoke; the four added turns
                // keep fmod's input positive for ordinary twists. Five spokes give 72 degree
                // sectors, and a width of 0.5 fills the middle 36.
                a = std::fmod(a + 6.2831853f * 4, step) - step * 0.5f;
                const float halfAngle = step * 0.5f * std::clamp(s_.wheels.spokeWidth, 0.1f, 0.9f);
                // Angle times radius is a length in pixels, as Shaded expects.
                const float spoke = (std::fabs(a) - halfAngle) * std::max(len, 1.0f);
                // The min joins the spokes to a hub disc; the max cuts both off at 0.94 of the
                // rim, under the lip that starts at 0.925.
                return std::max(std::min(spoke, len - rim * 0.30f), len - rim * 0.94f);
            },
            [&](Vec2 q) {
                const float t = (q.y - c.y) / rim;
                return Shade(rimCol, 1.05f - 0.25f * t);
            });
        Shaded(
            c - Vec2(rim + 2), c + Vec2(rim + 2),
            [&](Vec2 q) { return std::fabs(glm::length(q - c) - rim * 0.97f) - rim * 0.045f; },
            [&](Vec2) { return Shade(rimCol, 1.15f); });
        Shaded(
            c - Vec2(rim), c + Vec2(rim), [&](Vec2 q) { return glm::length(q - c) - rim * 0.16f; },
            [&](Vec2) { return Shade(rimCol, 0.75f); });
    }

    // Held by reference: the style has to outlive the view.
    const CarStyle& s_;
    paint::Canvas p_;
    float ppm_ = 100, midZ_ = 0, ground_ = 0, cx_ = 0;
};

}  // namespace

std::shared_ptr<eng::Texture> CarSideViewTexture(int carNumber, int width, int height, bool ahead) {
    static std::map<std::tuple<int, int, int>, std::shared_ptr<eng::Texture>> cache;
    const int n = std::clamp(carNumber, 0, kPlayerCarCount - 1);
    // The key holds the clamped number, so out-of-range cars share the nearest valid entry.
    // `ahead` is not part of it: only the first request for a size decides when painting happens.
    // No lock guards the map, so calls must not overlap.
    auto& slot = cache[{n, width, height}];
    if (slot) return slot;
    // Painted at twice the size and brought down, for smooth edges; only when first shown
    // (the menus show one car at a time), or ahead for the car a screen opens on.
    slot = DeferredResampled("car_side_" + std::to_string(n), width, height, ahead, [n, width, height] {
        // Captured by value, since painting can run after this call has returned.
        SideView view(PlayerCarStyle(n), width * 2, height * 2);
        return ResampledPixels(view.Draw(), width, height);
    });
    return slot;
}

}  // namespace content
