/*
 * Paints the panels' pictures from shape functions and hangs them on GUI skins. Each shape answers
 * a signed distance, negative inside, and Fill colours it; later fills cover earlier ones, so the
 * order of the calls is the stacking order. The skin makers start from BaseSkin, then add button
 * plates, a box picture or a backdrop colour as the panel needs.
 */
#include "content/race/panel_art.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/art/paint.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

const char* kBoldFont = "DejaVuSans-Bold.ttf";
const Color kAccent{0.98f, 0.62f, 0.10f, 1.0f};

// The box starts with no picture and stretches whatever it is given later, so the rectangle it is
// drawn in should have the picture's proportions.
eng::SkinRef BaseSkin(std::string name) {
    auto skin = std::make_shared<eng::GuiSkin>();
    skin->name = std::move(name);
    skin->font = eng::GuiFont{kBoldFont, 22};
    skin->label.normal.textColor = {1, 1, 1, 1};
    skin->box = eng::GuiStyle{.name = "box"};
    skin->box.imageFit = eng::ImageFit::StretchToFill;
    skin->button = eng::GuiStyle{.name = "button"};
    skin->button.alignment = eng::TextAnchor::MiddleCenter;
    skin->button.normal.textColor = {1, 1, 1, 1};
    skin->button.active.textColor = {0.1f, 0.1f, 0.12f, 1};
    return skin;
}

// A button skin: rounded plates nine-sliced round their 24-pixel corners.
void MenuButtons(eng::GuiSkin& skin) {
    skin.button.normal.texture = MakeMenuButtonTexture(false);
    skin.button.active.texture = MakeMenuButtonTexture(true);
    skin.button.hover.texture = MakeMenuButtonTexture(false);
    skin.button.hover.textColor = {1.0f, 0.85f, 0.55f, 1};
    // Must cover the whole rounded corner, or stretching would distort it: the plate starts 4
    // pixels in and its radius is 18, so the curve ends at 22.
    skin.button.border = {24, 24, 24, 24};
}

}  // namespace

// The pause and results screens' art is painted when first shown: most races never pause.
std::shared_ptr<eng::Texture> MakeMenuButtonTexture(bool pressed) {
    // The painter runs later, after this function has returned, so it holds its own copy of
    // pressed.
    return paint::Deferred(pressed ? "menu_button_pressed" : "menu_button", 128, 96, [pressed](paint::Canvas& p) {
        const Vec2 c(64, 48), half(60, 44);
        p.Fill(Color(0, 0, 0, 0.35f), [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 18); });
        p.Fill(kAccent, [&](Vec2 q) { return RoundBox(q, c, half, 18); });
        const Color plate = pressed ? Color(1.0f, 0.80f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.92f);
        // Four pixels smaller on each side, which leaves the accent colour showing as a rim.
        p.Fill(plate, [&](Vec2 q) { return RoundBox(q, c, half - Vec2(4), 15); });
    });
}

namespace {

void PaintTrophy(paint::Canvas& p) {
    const Color gold{0.96f, 0.74f, 0.18f, 1}, shade{0.78f, 0.52f, 0.08f, 1}, light{1.0f, 0.93f, 0.62f, 1};
    const float cx = 197;
    // The cup: a bowl narrowing into a stem, handles either side.
    auto bowl = [&](Vec2 q) {
        const float top = 70, bottom = 250;
        const float t = std::clamp((q.y - top) / (bottom - top), 0.0f, 1.0f);
        // Half the bowl's width at this height: 120 at the rim, about 106 halfway down and 46 at
        // the bottom, where the root is of 0.15.
        const float halfWidth = 120.0f * std::sqrt(std::max(0.0f, 1.0f - t * t * 0.85f));
        const float dx = std::fabs(q.x - cx) - halfWidth;
        const float dy = std::max(top - q.y, q.y - bottom);
        return std::max(dx, dy);
    };
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 h(cx + side * 118, 130);
        // The distance to a circle's edge, folded by fabs, makes a ring 22 pixels wide, from
        // radius 31 to 53. The bowl is painted next and hides the inner part, leaving a handle.
        p.Fill(shade, [&](Vec2 q) { return std::fabs(Circle(q, h, 42)) - 11; });
    }
    p.Fill(gold, bowl);
    p.Fill(light, [&](Vec2 q) { return RoundBox(q, Vec2(cx - 62, 140), Vec2(12, 50), 10); });
    // The parts below the bowl overlap slightly so that no gap shows: the stem starts at 240 while
    // the bowl ends at 250, and the foot starts at 334 while the stem ends at 340.
    p.Fill(shade, [&](Vec2 q) { return RoundBox(q, Vec2(cx, 290), Vec2(22, 50), 8); });
    p.Fill(gold, [&](Vec2 q) { return RoundBox(q, Vec2(cx, 350), Vec2(70, 16), 8); });
    p.Fill(Color(0.30f, 0.18f, 0.10f, 1), [&](Vec2 q) { return RoundBox(q, Vec2(cx, 405), Vec2(105, 40), 10); });
    p.Fill(gold, [&](Vec2 q) { return RoundBox(q, Vec2(cx, 405), Vec2(70, 14), 5); });
    // A star on the bowl.
    const Vec2 s(cx, 150);
    for (int k = 0; k < 5; ++k) {
        // Starts at -90 degrees, which is straight up because y grows downwards, and steps by 72
        // degrees.
        const float a = -1.5707963f + 1.2566371f * float(k);
        const Vec2 tip = s + Vec2(std::cos(a), std::sin(a)) * 44.0f;
        const Vec2 l = s + Vec2(std::cos(a - 0.6f), std::sin(a - 0.6f)) * 17.0f;
        const Vec2 r = s + Vec2(std::cos(a + 0.6f), std::sin(a + 0.6f)) * 17.0f;
        p.Fill(light, [&](Vec2 q) { return Triangle(q, tip, l, r); });
    }
    // The five points stop short of the middle, their bases about 14 pixels from it; this disc
    // fills the hole and joins them.
    p.Fill(light, [&](Vec2 q) { return Circle(q, s, 18); });
    p.Text("WINNER", kBoldFont, 44, Vec2(cx, 470), Color(1, 1, 1, 1));
}

void PaintConfirm(paint::Canvas& p) {
    const Vec2 c(480, 130);
    p.Fill(kAccent, [&](Vec2 q) { return RoundBox(q, c, Vec2(474, 124), 28); });
    // Inset by 8 pixels from the accent box, which remains as the border.
    p.Fill(Color(0.08f, 0.10f, 0.14f, 0.96f), [&](Vec2 q) { return RoundBox(q, c, Vec2(466, 116), 22); });
    // Sizes are in texture pixels: at the panel's 480 × 130 canvas size this 76 reads as 38.
    p.Text("Are you sure?", kBoldFont, 76, Vec2(480, 100), Color(1, 1, 1, 1));
    p.Text("The race so far will be lost.", "DejaVuSans.ttf", 40, Vec2(480, 182), Color(0.8f, 0.82f, 0.86f, 1));
}

}  // namespace

std::shared_ptr<eng::Texture> MakeTrophyTexture() {
    // Twice its canvas size (197 × 256).
    return paint::Deferred("trophy", 394, 512, PaintTrophy);
}

std::shared_ptr<eng::Texture> MakeConfirmTexture() {
    // Twice its canvas size (480 × 130).
    return paint::Deferred("pause_confirm", 960, 260, PaintConfirm);
}

ResultsSkins MakeResultsSkins() {
    ResultsSkins s;
    s.finishSkin = BaseSkin("results");
    MenuButtons(*s.finishSkin);
    // A skin has a single box style, so the trophy needs a skin apart from the buttons'.
    s.trophySkin = BaseSkin("trophy");
    s.trophySkin->box.normal.texture = MakeTrophyTexture();
    return s;
}

PauseSkins MakePauseSkins() {
    PauseSkins s;
    s.pauseSkin = BaseSkin("pause_menu");
    // The race shows through, dimmed.
    s.pauseSkin->box.normal.background = {0.02f, 0.03f, 0.05f, 0.62f};
    MenuButtons(*s.pauseSkin);
    // Gets no button plates: only its box is dressed, and its buttons keep BaseSkin's plain text
    // style.
    s.pauseSkin1 = BaseSkin("pause_confirm");
    s.pauseSkin1->box.normal.texture = MakeConfirmTexture();
    return s;
}

}  // namespace content
