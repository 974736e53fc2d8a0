/*
 * Paints the settings screen's frame, volume bars, transmission marks and buttons, and bundles
 * them with their skins. MakeSettingsArt is the way in: its first call paints the pictures into
 * statics, and later calls copy the same texture pointers. The skins are made anew each time, so a
 * screen can change its own without touching another's. The painters share one pattern, with a
 * shadow first, then the rim, the face and the symbol, each blended over the last.
 */
#include "content/menus/settings_art.h"

#include <cmath>

#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Vec2;

// Captions, tracks and ticks in Frame are all placed from these values, so a changed row or length
// moves them together. Anything drawn over the tracks has to use the same numbers.
constexpr float kMusicY = 440, kFxY = 514, kBarX = 98, kBarFull = 300;

std::shared_ptr<eng::Texture> Frame() {
    paint::Canvas p(1024, 768);
    PaintScreenTitle(p, "SETTINGS");
    PaintCounterBadges(p);
    // Covers x 25 to 745 and y 160 to 660. It must come before the captions and tracks, which
    // would otherwise be veiled by the translucent plate.
    PaintPanel(p, Vec2(385, 410), Vec2(360, 250), 24);
    // Transmission: caption, then a hint under the two choices.
    TextLeft(p, "TRANSMISSION", kMenuBoldFont, 18, Vec2(44, 228), kMenuAccent);
    TextLeft(p, "AutoMatic: the car accelerates by itself.", kMenuFont, 15, Vec2(44, 334), kMenuDimText);
    TextLeft(p, "Manual: hold the accelerator pedal to drive.", kMenuFont, 15, Vec2(44, 356), kMenuDimText);
    // The distance depends on y alone, so the box given to FillIn is what ends this divider left
    // and right.
    FillIn(p, Vec2(40, 384), Vec2(730, 390), Color(1, 1, 1, 0.08f), [](Vec2 q) { return std::fabs(q.y - 387) - 0.6f; });
    // Volume: captions and the bars' empty tracks, with a tick every step.
    TextLeft(p, "MUSIC VOLUME", kMenuBoldFont, 18, Vec2(44, kMusicY - 22), kMenuAccent);
    TextLeft(p, "EFFECTS VOLUME", kMenuBoldFont, 18, Vec2(44, kFxY - 22), kMenuAccent);
    for (float y : {kMusicY, kFxY}) {
        // The track is 3 pixels larger than a 300 by 20 bar on each side, so a full bar placed at
        // kBarX and `y` keeps a dark margin round it.
        const Vec2 c(kBarX + kBarFull * 0.5f, y + 10), half(kBarFull * 0.5f + 3, 13);
        FillIn(p, c - half - Vec2(3), c + half + Vec2(3), Color(0, 0, 0, 0.55f),
               [&](Vec2 q) { return RoundBox(q, c, half, 6); });
        FillIn(p, c - half - Vec2(3), c + half + Vec2(3), Color(1, 1, 1, 0.15f),
               [&](Vec2 q) { return std::fabs(RoundBox(q, c, half, 6)) - 0.6f; });
        // Nine ticks divide the bar into tenths, 30 pixels apart, from x = 128 to 368; the two
        // ends get none. They hang just below the track, whose lower edge is at y + 23.
        for (int k = 1; k < 10; ++k) {
            const float x = kBarX + kBarFull * float(k) / 10.0f;
            FillIn(p, Vec2(x - 2, y + 22), Vec2(x + 2, y + 30), Color(1, 1, 1, 0.18f),
                   [&](Vec2 q) { return RoundBox(q, Vec2(x, y + 26), Vec2(0.6f, 3), 0.5f); });
        }
    }
    TextLeft(p, "Settings are kept for your next race.", kMenuFont, 15, Vec2(44, 600), kMenuDimText);
    return p.Finish("settings_frame");
}

// Columns are identical, so the picture can be stretched along the bar without showing it.
// Dividing by 19 makes the last of the 20 rows exactly `bottom`.
std::shared_ptr<eng::Texture> Bar(const Color& top, const Color& bottom, const char* name) {
    paint::Canvas p(8, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8; ++x) {
            const float t = float(y) / 19.0f;
            Color c = top + (bottom - top) * t;
            // The outer rows are half transparent to soften the bar's long edges.
            c.a = (y == 0 || y == 19) ? 0.5f : 1.0f;
            p.Blend(x, y, c, 1);
        }
    return p.Finish(name);
}

std::shared_ptr<eng::Texture> Indicator(bool selected) {
    paint::Canvas p(96, 72);
    const Vec2 c(48, 36);
    FillIn(p, Vec2(0), Vec2(96, 72), Color(0, 0, 0, 0.4f), [&](Vec2 q) { return Circle(q, c + Vec2(0, 3), 30); });
    // A ring from radius 23.5 to 30.5, painted in both states; the selected one adds a disc of
    // radius 17, which leaves a gap of 6.5 pixels inside the ring.
    FillIn(p, Vec2(0), Vec2(96, 72), selected ? kMenuAccent : Color(1, 1, 1, 0.45f),
           [&](Vec2 q) { return std::fabs(Circle(q, c, 27)) - 3.5f; });
    if (selected) {
        FillIn(p, Vec2(0), Vec2(96, 72), kMenuAccent, [&](Vec2 q) { return Circle(q, c, 17); });
        // A tick.
        FillIn(p, Vec2(0), Vec2(96, 72), Color(0.1f, 0.08f, 0.05f, 1), [&](Vec2 q) {
            // Distance to a stroke with round ends, 6.4 pixels thick. The smaller of two such
            // distances joins them, and both strokes meet at (-3, 8) from the centre to form the
            // tick.
            auto seg = [&](Vec2 a, Vec2 b) {
                const Vec2 e = b - a;
                const float t = std::clamp(glm::dot(q - a, e) / glm::dot(e, e), 0.0f, 1.0f);
                return glm::length(q - (a + e * t)) - 3.2f;
            };
            return std::min(seg(c + Vec2(-9, 1), c + Vec2(-3, 8)), seg(c + Vec2(-3, 8), c + Vec2(10, -7)));
        });
    }
    return p.Finish(selected ? "transmission_on" : "transmission_off");
}

std::shared_ptr<eng::Texture> RoundButton(bool plus, bool pressed) {
    paint::Canvas p(96, 72);
    const Vec2 c(48, 36), half(44, 32);
    FillIn(p, Vec2(0), Vec2(96, 72), Color(0, 0, 0, 0.4f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 16); });
    FillIn(p, Vec2(0), Vec2(96, 72), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 16); });
    // Pressing inverts the button: a light face with dark ink in place of a dark face with light
    // ink. The face is inset by 3.5 pixels, so the accent stays visible as a rim.
    FillIn(p, Vec2(0), Vec2(96, 72), pressed ? Color(1, 0.8f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.95f),
           [&](Vec2 q) { return RoundBox(q, c, half - Vec2(3.5f), 13); });
    const Color ink = pressed ? Color(0.1f, 0.08f, 0.05f, 1) : kMenuText;
    FillIn(p, Vec2(0), Vec2(96, 72), ink, [&](Vec2 q) { return RoundBox(q, c, Vec2(14, 3.2f), 1.5f); });
    // The plus is the minus with an upright bar of the same size laid across it.
    if (plus) FillIn(p, Vec2(0), Vec2(96, 72), ink, [&](Vec2 q) { return RoundBox(q, c, Vec2(3.2f, 14), 1.5f); });
    return p.Finish(std::string(plus ? "plus" : "minus") + (pressed ? "_pressed" : ""));
}

std::shared_ptr<eng::Texture> Plate(bool pressed) {
    paint::Canvas p(128, 72);
    const Vec2 c(64, 36), half(60, 32);
    FillIn(p, Vec2(0), Vec2(128, 72), Color(0, 0, 0, 0.35f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 14); });
    FillIn(p, Vec2(0), Vec2(128, 72), Color(1, 1, 1, 0.25f), [&](Vec2 q) { return RoundBox(q, c, half, 14); });
    FillIn(p, Vec2(0), Vec2(128, 72), pressed ? Color(1.0f, 0.80f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.92f),
           [&](Vec2 q) { return RoundBox(q, c, half - Vec2(2.5f), 12); });
    return p.Finish(pressed ? "choice_plate_pressed" : "choice_plate");
}

eng::SkinRef ButtonSkin(std::string name, std::shared_ptr<eng::Texture> normal, std::shared_ptr<eng::Texture> pressed) {
    eng::SkinRef s = MenuTextSkin(std::move(name), 20);
    s->button.normal.texture = normal;
    // Hovering keeps the normal picture and changes just the text colour; pressing swaps the
    // picture too, with dark text to suit its light face.
    s->button.hover.texture = normal;
    s->button.active.texture = pressed;
    s->button.border = {16, 16, 16, 16};
    s->button.hover.textColor = {1.0f, 0.85f, 0.55f, 1};
    s->button.active.textColor = {0.1f, 0.1f, 0.12f, 1};
    return s;
}

}  // namespace

SettingsArt MakeSettingsArt() {
    static const SettingsArt shared = [] {
        SettingsArt a;
        a.backgroundframeTexture = Frame();
        a.frameTexture2 = SideMenuSeparator();
        a.progressBar_Music = Bar(Color(1.0f, 0.80f, 0.30f, 1), Color(0.90f, 0.42f, 0.02f, 1), "music_bar");
        a.progressBar_FX = Bar(Color(1.0f, 0.90f, 0.55f, 1), Color(0.95f, 0.60f, 0.12f, 1), "fx_bar");
        a.transmission_select = Indicator(true);
        a.transmission_unselect = Indicator(false);
        return a;
    }();
    // Kept outside `shared` because these textures reach the screen through the skins, which are
    // rebuilt on each call.
    static const std::shared_ptr<eng::Texture> plus = RoundButton(true, false), plusDown = RoundButton(true, true);
    static const std::shared_ptr<eng::Texture> minus = RoundButton(false, false), minusDown = RoundButton(false, true);
    static const std::shared_ptr<eng::Texture> plate = Plate(false), plateDown = Plate(true);
    // A copy, since `shared` is const and must stay without skins; the texture pointers in both
    // refer to the same pictures.
    SettingsArt a = shared;
    a.skin = MenuTextSkin("settings", 22);
    a.bgSkin = MenuBackgroundSkin();
    a.updateSkin = ButtonSkin("transmission", plate, plateDown);
    a.plusSkin = ButtonSkin("plus", plus, plusDown);
    a.minusSkin = ButtonSkin("minus", minus, minusDown);
    // Drawn at half their size with the same proportions: stretched whole.
    a.plusSkin->button.border = {};
    a.minusSkin->button.border = {};
    return a;
}

}  // namespace content
