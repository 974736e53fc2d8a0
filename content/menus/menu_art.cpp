/*
 * Paints the shared menu pictures from distance-function shapes and wraps them in textures and
 * skins. The painting functions blend into a canvas in call order, so shadows and plates go down
 * before icons and words. Side menu entries and dialog buttons are painted at twice their size;
 * ResampledPixels averages them down inside a callback that DeferredResampled hands to the
 * texture. That callback runs after the function that made it may have returned, so it holds
 * copies of its inputs. The backdrop, the side menu entries and the separator are kept in function
 * statics, while skins are built anew on each call.
 */
#include "content/menus/menu_art.h"

#include <array>
#include <cmath>
#include <vector>

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

// The clamp keeps the result between the two colours even when a computed weight leaves 0..1.
// Alpha is blended along with the rest.
Color Mix(const Color& a, const Color& b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// The icons of the side menu, drawn in `c` round the centre `o` (about 44 pixels across).
void PaintIcon(paint::Canvas& p, int entry, Vec2 o, const Color& c) {
    // FillIn looks only inside this box, so a shape reaching more than about 26 pixels from `o`
    // would be cut off. The furthest reach here is the flag pole's foot, 24 pixels down.
    const Vec2 lo = o - Vec2(26), hi = o + Vec2(26);
    switch (entry) {
        case 1:  // home: a roof over a house with a door
            FillIn(p, lo, hi, c,
                   [&](Vec2 q) { return Triangle(q, o + Vec2(-22, -2), o + Vec2(22, -2), o + Vec2(0, -22)); });
            FillIn(p, lo, hi, c, [&](Vec2 q) { return RoundBox(q, o + Vec2(0, 9), Vec2(15, 12), 2); });
            // The door ends at 13 + 8 = 21 pixels below the centre, the same as the house at 9 +
            // 12, so both stand on one line.
            FillIn(p, lo, hi, Color(0, 0, 0, 0.85f),
                   [&](Vec2 q) { return RoundBox(q, o + Vec2(0, 13), Vec2(4.5f, 8), 1.5f); });
            break;
        case 2: {  // garage: a car seen from the side
            FillIn(p, lo, hi, c, [&](Vec2 q) { return RoundBox(q, o + Vec2(0, 4), Vec2(23, 7), 5); });
            FillIn(p, lo, hi, c, [&](Vec2 q) { return RoundBox(q, o + Vec2(-2, -6), Vec2(12, 7), 6); });
            // The dark disc must come before the lighter one: radius 7.5 under radius 5 leaves a
            // dark tyre 2.5 pixels wide that also separates the wheel from the body.
            for (float x : {-13.0f, 13.0f}) {
                FillIn(p, lo, hi, Color(0, 0, 0, 0.9f), [&](Vec2 q) { return Circle(q, o + Vec2(x, 12), 7.5f); });
                FillIn(p, lo, hi, c, [&](Vec2 q) { return Circle(q, o + Vec2(x, 12), 5); });
            }
            break;
        }
        case 3: {  // tracks: a chequered flag on a pole
            FillIn(p, lo, hi, c, [&](Vec2 q) { return RoundBox(q, o + Vec2(-17, 2), Vec2(2, 22), 1); });
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 4; ++k) {
                    // Cells are 8 pixels apart with a half size of 4, so they touch without
                    // overlapping. The first column starts at -10 - 4 = -14, one pixel right of
                    // the pole's edge at -15.
                    const Vec2 cell = o + Vec2(-10 + float(k) * 8, -16 + float(r) * 8);
                    const Color fill = ((r + k) % 2 == 0) ? c : Color(c.r, c.g, c.b, 0.28f);
                    FillIn(p, lo, hi, fill, [&](Vec2 q) { return RoundBox(q, cell, Vec2(4), 0.5f); });
                }
            break;
        }
        case 4: {  // settings: a cog
            FillIn(p, lo, hi, c, [&](Vec2 q) {
                const Vec2 d = q - o;
                const float a = std::atan2(d.y, d.x);
                // The cosine runs through eight periods round the circle, giving eight teeth.
                // Scaling by 2.2 and clamping flattens tips and gaps, so the outer radius swings
                // between 15.5 - 3.5 = 12 and 15.5 + 3.5 = 19.
                const float teeth = 15.5f + 3.5f * std::clamp(std::cos(a * 8) * 2.2f, -1.0f, 1.0f);
                // The larger of two distances is their intersection: inside the toothed outline
                // and also outside the hole of radius 6.5.
                return std::max(glm::length(d) - teeth, 6.5f - glm::length(d));
            });
            break;
        }
        default: {  // credits: a five-pointed star
            // Each point is a triangle turned 72 degrees (1.2566 rad) from the last, the first
            // pointing up because y grows downwards. The base corners lie about 36 degrees either
            // side of the tip, so neighbouring triangles nearly share a corner, and the disc
            // afterwards fills the middle.
            for (int k = 0; k < 5; ++k) {
                const float a = -1.5707963f + 1.2566371f * float(k);
                const Vec2 tip = o + Vec2(std::cos(a), std::sin(a)) * 22.0f;
                const Vec2 l = o + Vec2(std::cos(a - 0.63f), std::sin(a - 0.63f)) * 9.0f;
                const Vec2 r = o + Vec2(std::cos(a + 0.63f), std::sin(a + 0.63f)) * 9.0f;
                FillIn(p, lo, hi, c, [&](Vec2 q) { return Triangle(q, tip, l, r); });
            }
            FillIn(p, lo, hi, c, [&](Vec2 q) { return Circle(q, o, 9.5f); });
            break;
        }
    }
}

// Indexed by entry number minus one, so the order must match the cases of PaintIcon. The names
// serve both as the painted label and as part of the texture name.
const std::array<const char*, 5> kEntryNames{"HOME", "GARAGE", "TRACKS", "SETTINGS", "CREDITS"};

}  // namespace

void PaintPanel(paint::Canvas& p, Vec2 c, Vec2 half, float radius, const Color& plate) {
    // The box has to hold the widest shadow: it grows 7.5 pixels and sits 4 lower, reaching 11.5
    // below the panel. That is why the margin is 14 on the far side and 10 on the near one.
    const Vec2 lo = c - half - Vec2(10), hi = c + half + Vec2(14);
    // Three faint layers, grown by 7.5, 5 and 2.5 pixels, add up where they overlap, so the shadow
    // darkens in steps towards the panel.
    for (int k = 3; k >= 1; --k)
        FillIn(p, lo, hi, Color(0, 0, 0, 0.07f), [&](Vec2 q) {
            return RoundBox(q, c + Vec2(0, 4), half + Vec2(float(k) * 2.5f), radius + float(k) * 2.5f);
        });
    // This is a full shape and not a ring: the plate covers its middle and leaves 1.2 pixels
    // showing as the rim. Under a translucent plate the white also lightens the inside a little.
    FillIn(p, lo, hi, Color(1, 1, 1, 0.16f), [&](Vec2 q) { return RoundBox(q, c, half + Vec2(1.2f), radius + 1.2f); });
    FillIn(p, lo, hi, plate, [&](Vec2 q) { return RoundBox(q, c, half, radius); });
    // A lighter top edge, as if lit from above.
    FillIn(p, lo, hi, Color(1, 1, 1, 0.05f),
           [&](Vec2 q) { return std::max(RoundBox(q, c, half, radius), q.y - (c.y - half.y + 18)); });
}

void PaintMenuBackdrop(paint::Canvas& p) {
    const float w = float(p.width()), h = float(p.height());
    const Color top{0.045f, 0.060f, 0.095f, 1}, bottom{0.015f, 0.020f, 0.035f, 1};
    const Color glow{0.42f, 0.22f, 0.06f, 1};
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            // Pixel centres are scaled to 0..1 on both axes, so the glow and the vignette keep
            // their relative place at any canvas size and stretch with its proportions.
            const Vec2 q((float(x) + 0.5f) / w, (float(y) + 0.5f) / h);
            Color c = Mix(top, bottom, q.y);
            // A warm glow low in the middle, like showroom lights on the floor.
            const float g = std::exp(-(std::pow((q.x - 0.42f) * 2.2f, 2.0f) + std::pow((q.y - 0.78f) * 3.2f, 2.0f)));
            c = Mix(c, glow, g * 0.55f);
            // Vignette.
            const float v = glm::length(q - Vec2(0.5f)) * 1.25f;
            // Darkening starts where the scaled distance passes 0.45, about 0.36 from the centre.
            // In a corner the distance is 0.707 * 1.25 = 0.88, which gives (0.88 - 0.45) * 0.9, or
            // about 39 percent black.
            c = Mix(c, Color(0, 0, 0, 1), std::max(0.0f, v - 0.45f) * 0.9f);
            c.a = 1;
            p.Blend(x, y, c, 1);
        }
    // Speed streaks across the upper half, slanted, in the accent colour and white.
    struct Streak {
        float y, x0, x1, width, alpha;
        bool accent;
    };
    // Positions and sizes are fractions of the canvas. Some ends lie outside 0..1 on purpose of
    // the layout: FillIn clips them, so those streaks run off the edge.
    const Streak streaks[] = {{0.20f, -0.1f, 0.55f, 0.006f, 0.22f, true},  {0.26f, 0.05f, 0.80f, 0.003f, 0.16f, false},
                              {0.31f, 0.30f, 1.10f, 0.008f, 0.14f, true},  {0.37f, -0.2f, 0.40f, 0.002f, 0.18f, false},
                              {0.13f, 0.45f, 1.05f, 0.004f, 0.12f, false}, {0.44f, 0.10f, 0.65f, 0.005f, 0.10f, true}};
    for (const Streak& s : streaks) {
        // The left end is lowered and the right end raised by 0.08 of the height, so the streaks
        // climb to the right. On a canvas 768 high that is about 61 pixels each way.
        const Vec2 a(s.x0 * w, s.y * h + 0.08f * h), b(s.x1 * w, s.y * h - 0.08f * h);
        const Color c =
            s.accent ? Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, s.alpha) : Color(1, 1, 1, s.alpha);
        // `width` acts as a half thickness: 0.006 on a height of 768 gives about 4.6 pixels either
        // side of the line at the head.
        const float half = s.width * h;
        FillIn(p, glm::min(a, b) - Vec2(half + 2), glm::max(a, b) + Vec2(half + 2), c, [&](Vec2 q) {
            const Vec2 e = b - a;
            // Projects the pixel onto the segment. Clamping t to 0..1 measures from an end point
            // beyond the ends, which rounds them; t also drives the taper, from a quarter of the
            // thickness at `a` to the whole at `b`.
            const float t = std::clamp(glm::dot(q - a, e) / glm::dot(e, e), 0.0f, 1.0f);
            // Thinner towards the tail.
            return glm::length(q - (a + e * t)) - half * (0.25f + 0.75f * t);
        });
    }
    // A floor grid in perspective across the bottom third.
    const float horizon = h * 0.66f;
    // The lines fan out from the horizon: neighbours are 0.012 of the width apart there and 0.16
    // at the bottom edge. The outer ones end far beyond the sides and are clipped.
    for (int k = -12; k <= 12; ++k) {
        const Vec2 a(w * 0.5f + float(k) * w * 0.012f, horizon), b(w * 0.5f + float(k) * w * 0.16f, h);
        FillIn(p, glm::min(a, b) - Vec2(2), glm::max(a, b) + Vec2(2), Color(1, 1, 1, 0.035f), [&](Vec2 q) {
            const Vec2 e = b - a;
            const float t = std::clamp(glm::dot(q - a, e) / glm::dot(e, e), 0.0f, 1.0f);
            return glm::length(q - (a + e * t)) - 0.6f;
        });
    }
    for (int k = 1; k <= 7; ++k) {
        const float t = float(k) / 7.0f;
        // Squaring t packs the rows near the horizon and spreads them towards the viewer: the
        // first lies 1/49 of the way down the floor and the seventh exactly on the bottom edge.
        const float y = horizon + (h - horizon) * t * t;
        FillIn(p, Vec2(0, y - 2), Vec2(w, y + 2), Color(1, 1, 1, 0.03f),
               [&](Vec2 q) { return std::fabs(q.y - y) - 0.6f; });
    }
}

void TextLeft(paint::Canvas& p, std::string_view text, const char* font, float height, Vec2 leftCentre,
              const Color& c) {
    // Measure on a scratch canvas, then paint centred where the measured line starts at x.
    const int sw = int(float(text.size()) * height) + 8, sh = int(height * 1.6f) + 4;
    paint::Canvas scratch(sw, sh);
    // Opaque white makes the scan below depend on glyph coverage alone, so a faint `c` is measured
    // like a strong one.
    scratch.Text(text, font, height, Vec2(float(sw) * 0.5f, float(sh) * 0.5f), Color(1, 1, 1, 1));
    // Starting values that no column can have: if no ink is found, `last` stays below `first` and
    // the function returns without painting, as for an empty text.
    int first = sw, last = -1;
    for (int x = 0; x < sw; ++x)
        for (int y = 0; y < sh; ++y)
            if (scratch.at(x, y).a > 0.02f) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (last < first) return;
    // The distance from the first inked column to the line's centre. With a scratch width of 360
    // and ink from column 60 it is 120, so a line wanted at x = 36 is centred on 156 and its ink
    // begins at 36.
    const float centreX = float(sw) * 0.5f - float(first);
    p.Text(text, font, height, Vec2(leftCentre.x + centreX, leftCentre.y), c);
}

namespace {

// Settings shared by the immediate and the deferred route, so a picture is sampled alike whichever
// way it was made.
eng::TextureDef ResampledDef(std::string name, int width, int height) {
    eng::TextureDef def;
    def.name = std::move(name);
    def.width = width;
    def.height = height;
    def.wrap = eng::TextureWrap::Clamp;
    def.filter = eng::TextureFilter::Bilinear;
    def.mipmaps = false;
    return def;
}

}  // namespace

// Returns rows of four bytes per pixel, from y = 0 down, with colour not multiplied by alpha. When
// enlarging, each output pixel still takes at least one source pixel, so pixels are repeated and
// not interpolated.
std::vector<uint8_t> ResampledPixels(const paint::Canvas& p, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const float fx = float(p.width()) / float(width), fy = float(p.height()) / float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Average the source pixels under this one (a box filter, premultiplied).
            const int sx0 = int(float(x) * fx), sx1 = std::max(sx0 + 1, int(float(x + 1) * fx));
            const int sy0 = int(float(y) * fy), sy1 = std::max(sy0 + 1, int(float(y + 1) * fy));
            eng::Vec3 rgb(0);
            float a = 0, n = 0;
            for (int sy = sy0; sy < std::min(sy1, p.height()); ++sy)
                for (int sx = sx0; sx < std::min(sx1, p.width()); ++sx) {
                    const Color& s = p.at(sx, sy);
                    // Weighting colour by alpha stops transparent pixels from darkening the edges:
                    // one opaque white and one clear black pixel average to white at half alpha,
                    // stored as 255, 255, 255, 128.
                    rgb += eng::Vec3(s) * s.a;
                    a += s.a;
                    n += 1;
                }
            // Dividing by the summed alpha undoes the weighting. Where the whole block is clear
            // there is nothing to divide by, and the colour becomes black.
            const eng::Vec3 out = a > 0 ? rgb / a : eng::Vec3(0);
            const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int k = 0; k < 3; ++k)
                pixels[i + size_t(k)] = uint8_t(std::lround(std::clamp(out[k], 0.0f, 1.0f) * 255));
            pixels[i + 3] = uint8_t(std::lround(std::clamp(n > 0 ? a / n : 0.0f, 0.0f, 1.0f) * 255));
        }
    return pixels;
}

std::shared_ptr<eng::Texture> Resampled(const paint::Canvas& p, int width, int height, std::string name) {
    eng::TextureDef def = ResampledDef(std::move(name), width, height);
    def.pixels = ResampledPixels(p, width, height);
    return eng::Texture::Create(std::move(def));
}

std::shared_ptr<eng::Texture> DeferredResampled(std::string name, int width, int height, bool ahead,
                                                std::function<std::vector<uint8_t>()> paint) {
    eng::TextureDef def = ResampledDef(std::move(name), width, height);
    // The parameter `paint` does not hide the namespace here, since a name before `::` is looked
    // up only among namespaces and types. The callback must return pixels for exactly this width
    // and height.
    def.paint = paint::Guarded(width, height, std::move(paint));
    def.paintAhead = ahead;
    // When painting has already been started early, the flag is cleared so that the texture does
    // not ask for the same work ahead a second time.
    if (ahead && paint::PaintingEarly()) {
        def.paint = paint::PaintEarly(std::move(def.paint));
        def.paintAhead = false;  // already on its way
    }
    return eng::Texture::Create(std::move(def));
}

std::shared_ptr<eng::Texture> MenuBackdropTexture() {
    static const std::shared_ptr<eng::Texture> tex = paint::Deferred(
        "menu_backdrop", 1024, 768, [](paint::Canvas& p) { PaintMenuBackdrop(p); }, /*ahead=*/true);
    return tex;
}

std::shared_ptr<eng::Texture> SideMenuTexture(int entry, bool highlighted) {
    static std::array<std::array<std::shared_ptr<eng::Texture>, 2>, 5> cache;
    // Numbers outside 1..5 fall to the nearest entry: 0 gives HOME and 9 gives CREDITS.
    const int i = std::clamp(entry, 1, 5) - 1;
    // A reference into the cache, so the assignment below stores the new texture for later calls.
    std::shared_ptr<eng::Texture>& slot = cache[size_t(i)][highlighted ? 1 : 0];
    if (slot) return slot;
    // Painted at twice the size, then brought down: smoother edges and text; on a worker
    // while the screen is set up (every screen shows its side menu at once).
    const std::string name = std::string("side_menu_") + kEntryNames[size_t(i)] + (highlighted ? "_on" : "");
    // `i` and `highlighted` are captured by value because the painting can run after this call has
    // ended.
    slot = DeferredResampled(name, 210, 100, /*ahead=*/true, [i, highlighted] {
        paint::Canvas p(420, 200);
        const Vec2 c(210, 100), half(196, 82);
        const Vec2 lo(0), hi(420, 200);
        FillIn(p, lo, hi, Color(0, 0, 0, 0.35f), [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 7), half, 34); });
        if (highlighted) {
            FillIn(p, lo, hi, kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 34); });
            // The sheen is the inset plate cut off below row 70; its radius of 29 is the plate's
            // 34 less the inset of 5, which keeps the corners concentric.
            FillIn(p, lo, hi, Color(1, 0.85f, 0.55f, 0.35f),
                   [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(5), 29), q.y - 70); });
        } else {
            FillIn(p, lo, hi, Color(1, 1, 1, 0.20f), [&](Vec2 q) { return RoundBox(q, c, half + Vec2(2), 36); });
            FillIn(p, lo, hi, Color(0.07f, 0.09f, 0.13f, 0.90f), [&](Vec2 q) { return RoundBox(q, c, half, 34); });
            // The accent strip down the left edge.
            FillIn(p, lo, hi, kMenuAccent, [&](Vec2 q) { return std::max(RoundBox(q, c, half, 34), q.x - 26); });
        }
        const Color ink = highlighted ? Color(0.08f, 0.07f, 0.06f, 1) : kMenuText;
        // Icon in a round well on the left, the entry's name beside it.
        const Vec2 well(92, 100);
        FillIn(p, well - Vec2(50), well + Vec2(50), highlighted ? Color(1, 1, 1, 0.28f) : Color(1, 1, 1, 0.07f),
               [&](Vec2 q) { return Circle(q, well, 46); });
        // The icon gets its own canvas because PaintIcon draws at a fixed size, half of what is
        // needed here.
        paint::Canvas icon(120, 120);
        PaintIcon(icon, i + 1, Vec2(60, 60), highlighted ? ink : kMenuAccent);
        // Reads the 60 by 60 window round the icon's centre and turns each pixel into a 2 by 2
        // block. The blocks start on even coordinates (32, 40), so halving the picture brings the
        // icon back to its own pixels unblurred.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                // The icon doubled into the well.
                const Color& s = icon.at(x / 2 + 30, y / 2 + 30);
                // The icon's alpha goes in as the coverage with the colour's alpha set to 1, so it
                // is applied once and not twice.
                p.Blend(int(well.x) - 60 + x, int(well.y) - 60 + y, Color(eng::Vec3(s), 1), s.a);
            }
        TextLeft(p, kEntryNames[size_t(i)], kMenuBoldFont, 40, Vec2(156, 100), ink);
        return ResampledPixels(p, 210, 100);
    });
    return slot;
}

eng::SkinRef MenuBackgroundSkin() {
    auto skin = std::make_shared<eng::GuiSkin>();
    skin->name = "menu_background";
    skin->font = eng::GuiFont{kMenuBoldFont, 22};
    skin->box = eng::GuiStyle{.name = "box"};
    skin->box.normal.texture = MenuBackdropTexture();
    skin->box.imageFit = eng::ImageFit::StretchToFill;
    // Image buttons: the picture at its own size, a little brighter while held.
    skin->button = eng::GuiStyle{.name = "button"};
    skin->button.imageFit = eng::ImageFit::StretchToFill;
    skin->button.active.background = {1, 1, 1, 0.10f};
    skin->label.normal.textColor = kMenuText;
    // The side menu's entries use the style of empty name: the picture alone, stretched
    // to the button, dimmed a touch while held.
    eng::GuiStyle image = skin->button;
    image.name = "";
    // Clears the light wash copied from the button style; otherwise the held entry would be
    // brightened as well as dimmed.
    image.active.background = {0, 0, 0, 0};
    image.active.textColor = {0.8f, 0.8f, 0.8f, 1};
    skin->customStyles.push_back(image);
    return skin;
}

// Box and button get no picture here; a caller adds its own textures, and since the skin is new on
// each call, that does not disturb another screen.
eng::SkinRef MenuTextSkin(std::string name, int fontSize) {
    auto skin = std::make_shared<eng::GuiSkin>();
    skin->name = std::move(name);
    skin->font = eng::GuiFont{kMenuBoldFont, fontSize};
    skin->label = eng::GuiStyle{.name = "label"};
    skin->label.normal.textColor = kMenuText;
    skin->box = eng::GuiStyle{.name = "box"};
    skin->box.imageFit = eng::ImageFit::StretchToFill;
    skin->button = eng::GuiStyle{.name = "button"};
    skin->button.imageFit = eng::ImageFit::StretchToFill;
    skin->button.alignment = eng::TextAnchor::MiddleCenter;
    skin->button.normal.textColor = kMenuText;
    return skin;
}

eng::GuiStyle MenuNoteStyle() {
    eng::GuiStyle s = eng::Gui::DefaultNoteStyle();
    s.font = eng::GuiFont{kMenuBoldFont, 20};
    s.normal.background = eng::Color(kMenuPanel.r, kMenuPanel.g, kMenuPanel.b, 0.9f);  // readable over any screen
    s.normal.textColor = kMenuText;
    s.outlineColor = kMenuAccent;
    s.outlineWidth = 2;
    return s;
}

void PaintCounterBadges(paint::Canvas& p) {
    // Coins (value at 900, 15) and wins (value at 960, 60): a pill each, an icon left of
    // the number.
    PaintPanel(p, Vec2(930, 31), Vec2(88, 21), 20, Color(0.05f, 0.07f, 0.10f, 0.72f));
    // Both pills end at x = 1018 (930 + 88 and 960 + 58), so the counters line up on the right
    // although their widths differ.
    PaintPanel(p, Vec2(960, 76), Vec2(58, 21), 20, Color(0.05f, 0.07f, 0.10f, 0.72f));
    const Vec2 coin(870, 31);
    FillIn(p, coin - Vec2(18), coin + Vec2(18), Color(0.80f, 0.52f, 0.06f, 1),
           [&](Vec2 q) { return Circle(q, coin, 14); });
    FillIn(p, coin - Vec2(18), coin + Vec2(18), Color(1.0f, 0.80f, 0.22f, 1),
           [&](Vec2 q) { return Circle(q, coin, 11); });
    p.Text("$", kMenuBoldFont, 17, coin + Vec2(0, 0.5f), Color(0.70f, 0.42f, 0.02f, 1));
    // A small cup for the wins.
    const Vec2 cup(933, 75);
    const Color gold{1.0f, 0.78f, 0.20f, 1};
    // The bowl is a disc of radius 10 cut flat 3 pixels above its centre, which leaves a rounded
    // bottom and a straight brim.
    FillIn(p, cup - Vec2(18), cup + Vec2(18), gold, [&](Vec2 q) {
        const Vec2 d = q - cup - Vec2(0, -4);
        return std::max(glm::length(d) - 10, -(d.y + 3));
    });
    // The absolute value of a circle's distance turns it into a ring, here 3.2 pixels thick, for a
    // handle.
    FillIn(p, cup - Vec2(18), cup + Vec2(18), gold,
           [&](Vec2 q) { return std::fabs(Circle(q, cup + Vec2(-9, -5), 5)) - 1.6f; });
    FillIn(p, cup - Vec2(18), cup + Vec2(18), gold,
           [&](Vec2 q) { return std::fabs(Circle(q, cup + Vec2(9, -5), 5)) - 1.6f; });
    FillIn(p, cup - Vec2(18), cup + Vec2(18), gold,
           [&](Vec2 q) { return RoundBox(q, cup + Vec2(0, 6), Vec2(2, 4), 1); });
    FillIn(p, cup - Vec2(18), cup + Vec2(18), gold,
           [&](Vec2 q) { return RoundBox(q, cup + Vec2(0, 11), Vec2(7, 2), 1); });
}

// The shadow is painted first, 2 pixels right and 4 down. The accent bar starts at 76 - 40 = 36,
// the same x as the title's ink.
void PaintScreenTitle(paint::Canvas& p, const char* title) {
    TextLeft(p, title, kMenuBoldFont, 44, Vec2(38, 62), Color(0, 0, 0, 0.5f));
    TextLeft(p, title, kMenuBoldFont, 44, Vec2(36, 58), kMenuText);
    FillIn(p, Vec2(30, 84), Vec2(200, 96), kMenuAccent,
           [](Vec2 q) { return RoundBox(q, Vec2(76, 90), Vec2(40, 2.5f), 2); });
}

std::shared_ptr<eng::Texture> SideMenuSeparator() {
    static const std::shared_ptr<eng::Texture> tex = [] {
        paint::Canvas p(30, 620);
        for (int y = 0; y < 620; ++y)
            for (int x = 0; x < 30; ++x) {
                // The sine is 0 at the top and bottom rows and 1 halfway, so the line fades out at
                // both ends.
                const float t = float(y) / 619.0f, fade = std::sin(t * 3.14159265f);
                const float d = std::fabs(float(x) + 0.5f - 15.0f);
                p.Blend(x, y, Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.10f * fade),
                        std::max(0.0f, 1.0f - d / 15.0f));
                p.Blend(x, y, Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.7f * fade),
                        std::clamp(1.5f - d, 0.0f, 1.0f));
            }
        return p.Finish("side_menu_separator");
    }();
    return tex;
}

// A dialog button (130 × 50, painted at twice the size); its text comes from the skin.
// Dialogs open on request: painted when first shown.
std::shared_ptr<eng::Texture> MenuDialogButton(bool pressed, bool warning) {
    return DeferredResampled(
        std::string(warning ? "warning_button" : "dialog_button") + (pressed ? "_pressed" : ""), 130, 50,
        /*ahead=*/false, [pressed, warning] {
            paint::Canvas p(260, 100);
            const Vec2 c(130, 50), half(122, 42);
            // The whole shape is filled with this colour and then covered by a face 4 pixels
            // smaller, so the rim is 2 pixels wide after halving. When pressed, the face has the
            // same colour and the rim merges with it.
            const Color rim = warning ? Color(0.92f, 0.26f, 0.18f, 1) : kMenuAccent;
            FillIn(p, Vec2(0), Vec2(260, 100), Color(0, 0, 0, 0.4f),
                   [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 4), half, 22); });
            FillIn(p, Vec2(0), Vec2(260, 100), rim, [&](Vec2 q) { return RoundBox(q, c, half, 22); });
            FillIn(p, Vec2(0), Vec2(260, 100), pressed ? Color(rim.r, rim.g, rim.b, 1) : Color(0.10f, 0.12f, 0.17f, 1),
                   [&](Vec2 q) { return RoundBox(q, c, half - Vec2(4), 18); });
            FillIn(p, Vec2(0), Vec2(260, 100), Color(1, 1, 1, 0.07f),
                   [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(4), 18), q.y - 46); });
            return ResampledPixels(p, 130, 50);
        });
}

}  // namespace content
