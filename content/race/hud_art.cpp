#include "content/race/hud_art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/art/paint.h"

namespace content {

namespace {

using eng::Color;
using eng::Vec2;
using paint::Arc;
using paint::Circle;
using paint::RoundBox;
using paint::Triangle;
using Paint = paint::Canvas;

const Color kPanel{0.05f, 0.07f, 0.10f, 0.55f};
const Color kPanelEdge{1.0f, 1.0f, 1.0f, 0.22f};

}  // namespace

namespace {

void PaintHudFrame(Paint& p) {
    auto panel = [&](Vec2 minCanvas, Vec2 maxCanvas) {
        const Vec2 lo = minCanvas * 0.5f, hi = maxCanvas * 0.5f;
        const Vec2 c = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        p.Fill(kPanelEdge, [&](Vec2 q) { return RoundBox(q, c, half + Vec2(1), 9); });
        p.Fill(kPanel, [&](Vec2 q) { return RoundBox(q, c, half, 8); });
    };
    panel({84, 34}, {236, 150});     // lap and running order
    panel({904, 34}, {1018, 80});    // race clock
    panel({904, 112}, {1018, 176});  // speed
    // A thin accent under each panel.
    const Color accent{0.98f, 0.62f, 0.10f, 0.9f};
    p.Fill(accent, [&](Vec2 q) { return RoundBox(q, Vec2(80, 76.5f), Vec2(30, 1.2f), 1); });
    p.Fill(accent, [&](Vec2 q) { return RoundBox(q, Vec2(480.5f, 41.5f), Vec2(20, 1.2f), 1); });
    p.Fill(accent, [&](Vec2 q) { return RoundBox(q, Vec2(480.5f, 89.5f), Vec2(20, 1.2f), 1); });
}

// Twice the canvas size of the buttons: accelerator 95 × 173, brake 95 × 139.
int PedalHeight(bool brake) { return brake ? 278 : 346; }
constexpr int kPedalWidth = 190;

void PaintPedal(Paint& p, bool brake, bool pressed) {
    const int w = kPedalWidth, h = PedalHeight(brake);
    const Vec2 c(w * 0.5f, h * 0.5f);
    const Color rim = brake ? Color(0.90f, 0.18f, 0.14f, 1) : Color(0.20f, 0.80f, 0.35f, 1);
    const float lift = pressed ? 1.0f : 0.0f;
    p.Fill(Color(0, 0, 0, 0.35f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 6), Vec2(w * 0.5f - 8, h * 0.5f - 8), 22); });
    p.Fill(rim * Color(1, 1, 1, 0.95f), [&](Vec2 q) { return RoundBox(q, c, Vec2(w * 0.5f - 6, h * 0.5f - 10), 22); });
    const Color plate = pressed ? Color(0.42f, 0.44f, 0.47f, 1) : Color(0.22f, 0.23f, 0.25f, 1);
    p.Fill(plate, [&](Vec2 q) { return RoundBox(q, c, Vec2(w * 0.5f - 16, h * 0.5f - 20), 16); });
    // Rubber ribs across the plate.
    const int ribs = brake ? 6 : 8;
    const float top = 40, bottom = float(h) - 40;
    for (int i = 0; i < ribs; ++i) {
        const float y = top + (bottom - top) * (float(i) + 0.5f) / float(ribs);
        const Color rib = pressed ? Color(0.62f, 0.64f, 0.67f, 1) : Color(0.10f, 0.10f, 0.11f, 1);
        p.Fill(rib, [&](Vec2 q) { return RoundBox(q, Vec2(c.x, y), Vec2(w * 0.5f - 36, 5), 5); });
    }
    // A chevron (accelerator) or bar (brake) sign at the top, in the rim colour.
    const Color sign = rim + Color(lift * 0.1f, lift * 0.1f, lift * 0.1f, 0);
    if (brake) {
        p.Fill(sign, [&](Vec2 q) { return RoundBox(q, Vec2(c.x, 26), Vec2(28, 5), 4); });
    } else {
        p.Fill(sign, [&](Vec2 q) { return Triangle(q, Vec2(c.x - 24, 34), Vec2(c.x + 24, 34), Vec2(c.x, 14)); });
    }
}

void PaintPause(Paint& p, bool pressed) {
    const Vec2 c(64, 64);
    p.Fill(Color(1, 1, 1, 0.5f), [&](Vec2 q) { return Circle(q, c, 58); });
    p.Fill(pressed ? Color(0.25f, 0.27f, 0.30f, 0.9f) : Color(0.06f, 0.08f, 0.11f, 0.78f),
           [&](Vec2 q) { return Circle(q, c, 54); });
    p.Fill(Color(1, 1, 1, 1), [&](Vec2 q) { return RoundBox(q, c + Vec2(-13, 0), Vec2(7, 24), 3); });
    p.Fill(Color(1, 1, 1, 1), [&](Vec2 q) { return RoundBox(q, c + Vec2(13, 0), Vec2(7, 24), 3); });
}

void PaintReset(Paint& p, bool pressed) {
    const Vec2 c(64, 64);
    p.Fill(Color(1, 1, 1, 0.5f), [&](Vec2 q) { return Circle(q, c, 58); });
    p.Fill(pressed ? Color(0.25f, 0.27f, 0.30f, 0.9f) : Color(0.06f, 0.08f, 0.11f, 0.78f),
           [&](Vec2 q) { return Circle(q, c, 54); });
    // A circular arrow: most of a ring and a head at its end.
    const float from = 1.9f, to = 1.9f + 4.9f;
    const Color white(1, 1, 1, 1);
    p.Fill(white, [&](Vec2 q) { return Arc(q, c, 28, 9, from, to); });
    const Vec2 end = c + Vec2(std::cos(to), -std::sin(to)) * 28.0f;
    const Vec2 tangent(-std::sin(to), -std::cos(to));  // counter-clockwise direction, y down
    const Vec2 normal(std::cos(to), -std::sin(to));
    p.Fill(white,
           [&](Vec2 q) { return Triangle(q, end + normal * 14.0f, end - normal * 14.0f, end + tangent * 16.0f); });
}

}  // namespace

// The HUD's pictures are painted when first drawn or read, never in a headless race; with a
// renderer they are painted on workers while the race is set up, ready by its first frame.
std::shared_ptr<eng::Texture> MakeHudFrameTexture() {
    // Half the canvas resolution (1024 × 768 canvas units).
    return paint::Deferred("hud_frame", 512, 384, PaintHudFrame, /*ahead=*/true);
}

std::shared_ptr<eng::Texture> MakePedalTexture(bool brake, bool pressed) {
    return paint::Deferred(
        brake ? (pressed ? "hud_brake_pressed" : "hud_brake") : (pressed ? "hud_accel_pressed" : "hud_accel"),
        kPedalWidth, PedalHeight(brake), [brake, pressed](Paint& p) { PaintPedal(p, brake, pressed); },
        /*ahead=*/true);
}

std::shared_ptr<eng::Texture> MakePauseTexture(bool pressed) {
    return paint::Deferred(
        pressed ? "hud_pause_pressed" : "hud_pause", 128, 128, [pressed](Paint& p) { PaintPause(p, pressed); },
        /*ahead=*/true);
}

std::shared_ptr<eng::Texture> MakeResetTexture(bool pressed) {
    return paint::Deferred(
        pressed ? "hud_reset_pressed" : "hud_reset", 128, 128, [pressed](Paint& p) { PaintReset(p, pressed); },
        /*ahead=*/true);
}

RaceHudSkins MakeRaceHudSkins() {
    RaceHudSkins s;
    // Sized so the clock ("00:00:00" from x 920) ends inside the 1024-wide canvas and a lap
    // digit ends near where the "/" of the lap count begins.
    const eng::GuiFont labelFont{"DejaVuSans-Bold.ttf", 20};
    // Makes a separate skin at each call, so a picture set in one does not show up in the others.
    // Clipping is off so that label text longer than its rectangle is still drawn whole.
    auto base = [&](std::string name) {
        auto skin = std::make_shared<eng::GuiSkin>();
        skin->name = std::move(name);
        skin->font = labelFont;
        skin->label.normal.textColor = {1, 1, 1, 1};
        skin->label.clipping = false;
        skin->box = eng::GuiStyle{.name = "box"};
        skin->button = eng::GuiStyle{.name = "button"};
        skin->button.imageFit = eng::ImageFit::StretchToFill;
        return skin;
    };

    s.skin = base("hud");
    // Only this skin's box carries the frame picture; the brake and pause skins keep an empty box.
    s.skin->box.normal.texture = MakeHudFrameTexture();
    s.skin->button.normal.texture = MakePedalTexture(false, false);
    s.skin->button.active.texture = MakePedalTexture(false, true);

    s.resetSkin = base("hud_reset");
    s.resetSkin->button.normal.texture = MakeResetTexture(false);
    s.resetSkin->button.active.texture = MakeResetTexture(true);
    // Its box is drawn only as the results screen's backdrop: the race dimmed behind the
    // table, so the names and times read on any scenery.
    s.resetSkin->box.normal.background = {0.02f, 0.03f, 0.05f, 0.6f};

    s.brakeSkin = base("hud_brake");
    s.brakeSkin->button.normal.texture = MakePedalTexture(true, false);
    s.brakeSkin->button.active.texture = MakePedalTexture(true, true);

    s.pauseSkin = base("hud_pause");
    s.pauseSkin->button.normal.texture = MakePauseTexture(false);
    s.pauseSkin->button.active.texture = MakePauseTexture(true);

    s.speedFont = {"DejaVuSans-Bold.ttf", 44};
    return s;
}

}  // namespace content
