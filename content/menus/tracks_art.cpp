/*
 * Paints the textures of the track selection and puts the button pictures into skins. Shapes are
 * distance functions, negative inside: max with a negated shape cuts a hole, min joins two shapes,
 * and the absolute value less a half-width leaves an outline. Each picture is built from back to
 * front, so the order of the fills matters. MakeTracksArt paints every texture once per run and
 * sets up the skins on each call.
 */
#include "content/menus/tracks_art.h"

#include <cmath>
#include <string>

#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

std::shared_ptr<eng::Texture> Frame() {
    paint::Canvas p(1024, 768);
    PaintScreenTitle(p, "TRACKS");
    PaintCounterBadges(p);
    // The panel leaves a window for the select button, which is drawn under the frame.
    const Vec2 pc(385, 440), ph(365, 315);
    const Vec2 hc(630, 700), hh(104, 44);
    // The panel less its window. Growing widens the outside and shrinks the window by the same
    // amount, so shadow and rim follow both edges. Ungrown, the window is 208 × 88, which is 4
    // pixels more on each side than the 200 × 80 select texture.
    auto panel = [&](Vec2 q, Vec2 grow, float r) {
        return std::max(RoundBox(q, pc, ph + grow, r), -RoundBox(q, hc, hh - grow, 20));
    };
    // Three faint copies, grown by 7.5, 5 and 2.5 pixels and moved 4 down, overlap more towards
    // the panel, which makes the shadow fade outwards.
    for (int k = 3; k >= 1; --k)
        FillIn(p, Vec2(0), Vec2(1024, 768), Color(0, 0, 0, 0.07f),
               [&](Vec2 q) { return panel(q - Vec2(0, 4), Vec2(float(k) * 2.5f), 24 + float(k) * 2.5f); });
    // Reaches 1.2 pixels past the panel painted next, which leaves a thin light rim.
    FillIn(p, Vec2(0), Vec2(1024, 768), Color(1, 1, 1, 0.16f), [&](Vec2 q) { return panel(q, Vec2(1.2f), 25.2f); });
    FillIn(p, Vec2(0), Vec2(1024, 768), kMenuPanel, [&](Vec2 q) { return panel(q, Vec2(0), 24); });
    TextLeft(p, "CHOOSE YOUR TRACK", kMenuBoldFont, 16, Vec2(37, 136), kMenuAccent);
    const float rows[3] = {547, 594, 637};
    const char* names[3] = {"LAPS", "OPPONENTS", "LENGTH"};
    for (int i = 0; i < 3; ++i) {
        TextLeft(p, names[i], kMenuBoldFont, 15, Vec2(380, rows[i]), kMenuDimText);
        // A 1.2 pixel rule 19 below the caption, at y 566 for LAPS. The distance ignores x, so the
        // box passed to FillIn sets where the rule ends.
        FillIn(p, Vec2(370, rows[i] + 17), Vec2(650, rows[i] + 21), Color(1, 1, 1, 0.08f),
               [&](Vec2 q) { return std::fabs(q.y - (rows[i] + 19)) - 0.6f; });
    }
    return p.Finish("tracks_frame");
}

// Painted at the proportions it is shown at, then stretched to its texture size.
std::shared_ptr<eng::Texture> Lock() {
    paint::Canvas p(600, 330);
    const Vec2 c(300, 165);
    FillIn(p, Vec2(0), Vec2(600, 330), Color(0.03f, 0.04f, 0.06f, 0.80f),
           [&](Vec2 q) { return RoundBox(q, c, Vec2(280, 140), 34); });
    FillIn(p, Vec2(0), Vec2(600, 330), Color(1, 1, 1, 0.2f),
           [&](Vec2 q) { return std::fabs(RoundBox(q, c, Vec2(280, 140), 34)) - 1.5f; });
    // A padlock: shackle, then body with its keyhole.
    const Vec2 lock(300, 118);
    // The shackle is a ring of radii 22 to 38 around (300, 100), kept down to y 118. The body
    // starts at y 104, so the two overlap and no gap shows.
    FillIn(p, Vec2(0), Vec2(600, 330), kMenuAccent, [&](Vec2 q) {
        const Vec2 d = q - (lock + Vec2(0, -18));
        const float ring = std::fabs(glm::length(d) - 30) - 8;
        return std::max(ring, d.y - 18.0f);
    });
    FillIn(p, Vec2(0), Vec2(600, 330), kMenuAccent,
           [&](Vec2 q) { return RoundBox(q, lock + Vec2(0, 24), Vec2(50, 38), 10); });
    // A round hole joined to a slot; they overlap from y 137 to 143. It is painted in a dark
    // colour over the body, not cut out of it.
    FillIn(p, Vec2(0), Vec2(600, 330), Color(0.1f, 0.07f, 0.03f, 1), [&](Vec2 q) {
        return std::min(Circle(q, lock + Vec2(0, 16), 9), RoundBox(q, lock + Vec2(0, 32), Vec2(4, 13), 2));
    });
    p.Text("LOCKED", kMenuBoldFont, 44, Vec2(300, 226), kMenuText);
    p.Text("Finish the previous track to unlock", kMenuFont, 22, Vec2(300, 272), kMenuDimText);
    return Resampled(p, 300, 165, "track_locked");
}

// The glow canvas, 350 × 160, is twice the 175 × 80 it is shown at, not twice its 200 × 88
// texture; showing it undoes the stretch. The plain button is simply halved.
std::shared_ptr<eng::Texture> SelectButton(bool glow) {
    const float W = glow ? 350 : 400, H = 160;
    // The braces are needed: with parentheses this line would declare a function taking two ints.
    paint::Canvas p{int(W), int(H)};
    const Vec2 c(W * 0.5f, H * 0.5f);
    if (glow) {
        for (int k = 5; k >= 1; --k)
            FillIn(p, Vec2(0), Vec2(W, H), Color(1.0f, 0.78f, 0.35f, 0.08f), [&](Vec2 q) {
                // The outermost layer, k = 5, still stops 8 pixels short of the canvas edge, so
                // the halo is not clipped.
                return RoundBox(q, c, Vec2(W * 0.5f - 28 + float(k) * 4, H * 0.5f - 28 + float(k) * 4), 34);
            });
        FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.95f, 0.75f, 0.32f),
               [&](Vec2 q) { return RoundBox(q, c, Vec2(W * 0.5f - 28, H * 0.5f - 28), 28); });
        return Resampled(p, 200, 88, "select_glow");
    }
    const Vec2 half(W * 0.5f - 10, H * 0.5f - 14);
    FillIn(p, Vec2(0), Vec2(W, H), Color(0, 0, 0, 0.45f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 8), half, 34); });
    // Shows as a 3 pixel darker lip below the face painted next, which gives the button its
    // thickness.
    FillIn(p, Vec2(0), Vec2(W, H), Color(0.75f, 0.36f, 0.02f, 1),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 34); });
    FillIn(p, Vec2(0), Vec2(W, H), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 34); });
    // A highlight inset by 6 pixels and kept to the upper part, ending 4 pixels above the middle.
    FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.88f, 0.55f, 0.45f),
           [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(6), 28), q.y - c.y + 4); });
    p.Text("SELECT", kMenuBoldFont, 58, c + Vec2(2, 4), Color(0.35f, 0.14f, 0.0f, 0.6f));
    p.Text("SELECT", kMenuBoldFont, 58, c, Color(1, 1, 1, 1));
    return Resampled(p, 200, 80, "select_button");
}

// Pressing swaps the contrast: a light plate with dark ink in place of a dark plate with
// kMenuText. The accent plate beneath is 5 pixels larger on each side and remains as a rim.
std::shared_ptr<eng::Texture> Arrow(bool right, bool pressed) {
    paint::Canvas p(108, 128);
    const Vec2 c(54, 64);
    FillIn(p, Vec2(0), Vec2(108, 128), Color(0, 0, 0, 0.4f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 4), Vec2(48, 56), 22); });
    FillIn(p, Vec2(0), Vec2(108, 128), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, Vec2(48, 56), 22); });
    FillIn(p, Vec2(0), Vec2(108, 128), pressed ? Color(1, 0.8f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.92f),
           [&](Vec2 q) { return RoundBox(q, c, Vec2(43, 51), 18); });
    const float s = right ? 1.0f : -1.0f;
    const Color ink = pressed ? Color(0.1f, 0.08f, 0.05f, 1) : kMenuText;
    FillIn(p, Vec2(0), Vec2(108, 128), ink, [&](Vec2 q) {
        // A triangle less the same triangle moved 14 pixels back leaves a chevron. The factor s
        // mirrors the x offsets: the tip is at +18 for right and -18 for left.
        return std::max(Triangle(q, c + Vec2(-12 * s, -28), c + Vec2(18 * s, 0), c + Vec2(-12 * s, 28)),
                        -Triangle(q, c + Vec2(-26 * s, -28), c + Vec2(4 * s, 0), c + Vec2(-26 * s, 28)));
    });
    return p.Finish(std::string(right ? "arrow_right" : "arrow_left") + (pressed ? "_pressed" : ""));
}

std::shared_ptr<eng::Texture> LapButton(bool plus, bool pressed) {
    paint::Canvas p(100, 100);
    const Vec2 c(50, 50);
    // With the 3 pixel drop the shadow's lowest point is y 99, just inside the canvas.
    FillIn(p, Vec2(0), Vec2(100), Color(0, 0, 0, 0.4f), [&](Vec2 q) { return Circle(q, c + Vec2(0, 3), 46); });
    FillIn(p, Vec2(0), Vec2(100), kMenuAccent, [&](Vec2 q) { return Circle(q, c, 46); });
    FillIn(p, Vec2(0), Vec2(100), pressed ? Color(1, 0.8f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.95f),
           [&](Vec2 q) { return Circle(q, c, 41); });
    const Color ink = pressed ? Color(0.1f, 0.08f, 0.05f, 1) : kMenuText;
    FillIn(p, Vec2(0), Vec2(100), ink, [&](Vec2 q) { return RoundBox(q, c, Vec2(20, 4.5f), 2); });
    if (plus) FillIn(p, Vec2(0), Vec2(100), ink, [&](Vec2 q) { return RoundBox(q, c, Vec2(4.5f, 20), 2); });
    return p.Finish(std::string(plus ? "lap_plus" : "lap_minus") + (pressed ? "_pressed" : ""));
}

// Hover gets the normal picture too, so only pressing changes the button's look.
eng::SkinRef ImageButtonSkin(std::string name, std::shared_ptr<eng::Texture> normal,
                             std::shared_ptr<eng::Texture> pressed) {
    eng::SkinRef s = MenuTextSkin(std::move(name), 26);
    s->button.normal.texture = normal;
    s->button.hover.texture = normal;
    s->button.active.texture = pressed;
    return s;
}

}  // namespace

// The statics are painted on the first call and kept until the program ends. The shared copy holds
// textures only; its skins stay empty and are filled in on the copy returned, so later calls share
// the textures without painting again.
TracksArt MakeTracksArt() {
    static const TracksArt shared = [] {
        TracksArt a;
        a.backgroundFrameTexture2 = Frame();
        a.frameTexture2 = SideMenuSeparator();
        a.lockedTexture = Lock();
        a.selectBtnTexture = SelectButton(false);
        a.sBtnSelector = SelectButton(true);
        return a;
    }();
    static const auto right = Arrow(true, false), rightDown = Arrow(true, true);
    static const auto left = Arrow(false, false), leftDown = Arrow(false, true);
    static const auto plus = LapButton(true, false), plusDown = LapButton(true, true);
    static const auto minus = LapButton(false, false), minusDown = LapButton(false, true);
    TracksArt a = shared;
    a.bgSkin = MenuBackgroundSkin();
    // Only the pressed state is changed here; the other states stay as MenuBackgroundSkin set
    // them.
    a.bgSkin->button.active.background = {0, 0, 0, 0};
    a.skin = MenuTextSkin("track_picture", 22);
    a.skin->box.imageFit = eng::ImageFit::ScaleToFit;
    a.skin->box.alignment = eng::TextAnchor::UpperCenter;
    a.btnSkin = ImageButtonSkin("arrow_right", right, rightDown);
    a.btnSkin2 = ImageButtonSkin("arrow_left", left, leftDown);
    // The track panel's labels are drawn in the skin the lap buttons leave selected.
    a.incSkin = ImageButtonSkin("lap_plus", plus, plusDown);
    a.decSkin = ImageButtonSkin("lap_minus", minus, minusDown);
    return a;
}

}  // namespace content
