/*
 * Paints the main menu's sheets, race button, stat bar and quit dialog, and bundles them with
 * their skins. MakeMainMenuArt sets the textures up once, in a static, and gives each caller a
 * copy that shares them but has skins requested for that call. The painters are lambdas handed to
 * deferred textures, except for the stat bar, which is painted on the spot. Inside a painter later
 * fills lie over earlier ones, so the order of calls is the order of layers.
 */
#include "content/menus/main_menu_art.h"

#include <cmath>

#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

// Top-left corners of the three stat bars, in pixels of the 1024 × 768 sheet. Captions and empty
// tracks are both placed from these, so they move together.
constexpr float kBarX[3] = {385, 402, 418}, kBarY[3] = {520, 574, 626};
constexpr float kBarHeight = 17, kBarFull = 220;

std::shared_ptr<eng::Texture> Frame() {
    return paint::Deferred(
        "main_menu_frame", 1024, 768,
        [](paint::Canvas& p) {
            // The track panel (name, laps, opponents, length, map) and the car panel below it.
            PaintPanel(p, Vec2(400, 302), Vec2(378, 150), 22);
            PaintPanel(p, Vec2(395, 612), Vec2(380, 142), 22);
            // The game's name, top left.
            TextLeft(p, "TORQUELINE", kMenuBoldFont, 46, Vec2(38, 62), Color(0, 0, 0, 0.5f));
            TextLeft(p, "TORQUELINE", kMenuBoldFont, 46, Vec2(36, 58), kMenuText);
            // The underline runs from x 36 to 236, starting level with the title. The rectangle
            // passed first only bounds the work and has to enclose the whole shape, or its edges
            // are cut off.
            FillIn(p, Vec2(30, 84), Vec2(320, 96), kMenuAccent,
                   [](Vec2 q) { return RoundBox(q, Vec2(136, 90), Vec2(100, 2.5f), 2); });
            PaintCounterBadges(p);
        },
        /*ahead=*/true);
}

std::shared_ptr<eng::Texture> Captions() {
    return paint::Deferred(
        "main_menu_captions", 1024, 768,
        [](paint::Canvas& p) {
            const Color caption = kMenuDimText;
            TextLeft(p, "SELECTED TRACK", kMenuBoldFont, 17, Vec2(48, 174), kMenuAccent);
            // Rows of the track panel: caption, then a faint rule under the value.
            const float rows[3] = {264, 319, 374};
            const char* names[3] = {"LAPS", "OPPONENTS", "LENGTH"};
            for (int i = 0; i < 3; ++i) {
                TextLeft(p, names[i], kMenuBoldFont, 16, Vec2(50, rows[i]), caption);
                // The distance looks at y alone, so the line's ends come from the rectangle, x 40
                // to 340. For the first row the rule lies at y 286 and is about 1.2 pixels thick.
                FillIn(p, Vec2(40, rows[i] + 20), Vec2(340, rows[i] + 24), Color(1, 1, 1, 0.08f),
                       [&](Vec2 q) { return std::fabs(q.y - (rows[i] + 22)) - 0.6f; });
            }
            // Stat captions above the bars, and the bars' empty tracks with a notch per upgrade step.
            const char* stats[3] = {"ACCELERATION", "TOP SPEED", "BRAKES"};
            for (int i = 0; i < 3; ++i) {
                TextLeft(p, stats[i], kMenuBoldFont, 14, Vec2(kBarX[i], kBarY[i] - 10), caption);
                // The track is slightly larger than the full bar, leaving a dark margin round it.
                // The first bar covers x 385 to 605 and y 520 to 537; its track covers x 383 to
                // 607 and y 518 to 538.
                const Vec2 c(kBarX[i] + kBarFull * 0.5f, kBarY[i] + kBarHeight * 0.5f - 0.5f),
                    half(kBarFull * 0.5f + 2, kBarHeight * 0.5f + 1.5f);
                FillIn(p, c - half - Vec2(2), c + half + Vec2(2), Color(0, 0, 0, 0.55f),
                       [&](Vec2 q) { return RoundBox(q, c, half, 4); });
                FillIn(p, c - half - Vec2(2), c + half + Vec2(2), Color(1, 1, 1, 0.14f),
                       [&](Vec2 q) { return std::fabs(RoundBox(q, c, half, 4)) - 0.6f; });
            }
            TextLeft(p, "YOUR CAR", kMenuBoldFont, 17, Vec2(28, 490), kMenuAccent);
        },
        /*ahead=*/true);
}

// Painted in the proportions it is shown at (220 × 100), then stretched to its texture
// size, which the screen squeezes back.
std::shared_ptr<eng::Texture> RaceButton(bool glow) {
    const int height = glow ? 132 : 100;
    // The flags are captured by value, since the painter may run after this function has returned.
    return DeferredResampled(glow ? "race_button_glow" : "race_button", 370, height, /*ahead=*/true, [glow, height] {
        const float W = glow ? 420 : 440, H = 200;
        paint::Canvas p{int(W), int(H)};
        const Vec2 c(W * 0.5f, H * 0.5f);
        if (glow) {
            // Six faint boxes, each 4 pixels smaller per side than the one before, overlap towards
            // the middle, so the glow builds up inwards. The largest has a half width of 210 - 30
            // + 24 = 204 and so stays within the canvas.
            for (int k = 6; k >= 1; --k)
                FillIn(p, Vec2(0), Vec2(W, H), Color(1.0f, 0.75f, 0.3f, 0.07f), [&](Vec2 q) {
                    return RoundBox(q, c, Vec2(W * 0.5f - 30 + float(k) * 4, H * 0.5f - 30 + float(k) * 4), 40);
                });
            FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.92f, 0.7f, 0.30f),
                   [&](Vec2 q) { return RoundBox(q, c, Vec2(W * 0.5f - 30, H * 0.5f - 30), 34); });
        } else {
            // The margin leaves room for the shadow: shifted down by 8, it ends at 100 + 8 + 86 =
            // 194 of 200.
            const Vec2 half(W * 0.5f - 10, H * 0.5f - 14);
            FillIn(p, Vec2(0), Vec2(W, H), Color(0, 0, 0, 0.45f),
                   [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 8), half, 40); });
            // Only the lowest 3 pixels stay visible once the face is painted over it, which gives
            // the button a darker lower edge.
            FillIn(p, Vec2(0), Vec2(W, H), Color(0.75f, 0.36f, 0.02f, 1),
                   [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 40); });
            FillIn(p, Vec2(0), Vec2(W, H), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 40); });
            // Taking the maximum of two distances intersects the shapes: the inset box is kept
            // only above c.y - 4, as a sheen on the upper half.
            FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.88f, 0.55f, 0.45f),
                   [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(6), 34), q.y - c.y + 4); });
            p.Text("RACE", kMenuBoldFont, 84, c + Vec2(-24, 4), Color(0.35f, 0.14f, 0.0f, 0.6f));
            // The word sits 26 pixels left of the centre to make room for the two arrowheads on
            // the right.
            p.Text("RACE", kMenuBoldFont, 84, c + Vec2(-26, 0), Color(1, 1, 1, 1));
            for (int k = 0; k < 2; ++k) {
                const float x = W - 120 + float(k) * 30;
                // The left arrowhead has opacity 0.6 and the right one 0.95, so they brighten in
                // the direction they point.
                FillIn(p, Vec2(x - 30, c.y - 40), Vec2(x + 30, c.y + 40), Color(1, 1, 1, 0.95f - 0.35f * float(1 - k)),
                       [&](Vec2 q) {
                           // A triangle minus the same triangle moved 12 pixels left leaves an
                           // arrowhead; the negated distance does the subtracting.
                           return std::max(
                               Triangle(q, Vec2(x - 12, c.y - 26), Vec2(x + 14, c.y), Vec2(x - 12, c.y + 26)),
                               -Triangle(q, Vec2(x - 24, c.y - 26), Vec2(x + 2, c.y), Vec2(x - 24, c.y + 26)));
                       });
            }
        }
        return ResampledPixels(p, 370, height);
    });
}

std::shared_ptr<eng::Texture> StatBar() {
    paint::Canvas p(16, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 16; ++x) {
            const float t = float(y) / 17.0f;
            Color c = Color(1.0f, 0.80f, 0.30f, 1) + (Color(0.90f, 0.42f, 0.02f, 1) - Color(1.0f, 0.80f, 0.30f, 1)) * t;
            // The two outer rows at top and bottom get zero alpha, so the visible band is 14 of
            // the 18 rows, 2 to 15.
            if (y <= 1 || y >= 16) c.a = 0.0f;
            p.Blend(x, y, c, 1);
        }
    return p.Finish("stat_bar");
}

// The quit dialog, painted at twice its 400 × 240 like the garage's dialogs; its two
// buttons sit in the bottom strip (y 180 to 230). Painted when first shown: the menu
// opens without it.
std::shared_ptr<eng::Texture> QuitDialog() {
    return DeferredResampled("quit_dialog", 400, 240, /*ahead=*/false, [] {
        paint::Canvas p(800, 480);
        const Vec2 c(400, 240), half(384, 224);
        // The layers grow inwards from the dialog's own size (k = 4 adds 0) to 9 pixels less per
        // side (k = 1), all moved down by 6, so the shadow is darkest in the middle and shows only
        // below the box.
        for (int k = 4; k >= 1; --k)
            FillIn(p, Vec2(0), Vec2(800, 480), Color(0, 0, 0, 0.12f),
                   [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 6), half + Vec2(float(k) * 3 - 12), 30); });
        FillIn(p, Vec2(0), Vec2(800, 480), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 30); });
        // Being 5 pixels smaller on each side, the dark face leaves the accent box beneath it
        // visible as a rim.
        FillIn(p, Vec2(0), Vec2(800, 480), Color(0.06f, 0.075f, 0.11f, 0.97f),
               [&](Vec2 q) { return RoundBox(q, c, half - Vec2(5), 26); });
        // The tint is cut off at y 178 and uses the face's own inset box, so it follows the
        // rounded corners and leaves the rim alone.
        FillIn(p, Vec2(0), Vec2(800, 200), Color(kMenuAccent.r, kMenuAccent.g, kMenuAccent.b, 0.16f),
               [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(5), 26), q.y - 178); });
        // A power sign: a ring open at the top, and the bar through the gap.
        const Vec2 s(400, 76);
        FillIn(p, s - Vec2(44), s + Vec2(44), kMenuAccent, [&](Vec2 q) {
            const float ring = std::fabs(paint::Circle(q, s, 30)) - 5;
            const float gap = RoundBox(q, s + Vec2(0, -26), Vec2(14, 20), 2);
            return std::max(ring, -gap);
        });
        // The bar needs a fill of its own: joined to the ring before the subtraction, it would be
        // cut away by the gap.
        FillIn(p, s - Vec2(44), s + Vec2(44), kMenuAccent,
               [&](Vec2 q) { return RoundBox(q, s + Vec2(0, -20), Vec2(5, 22), 5); });
        p.Text("QUIT TORQUELINE?", kMenuBoldFont, 44, Vec2(400, 152), kMenuText);
        p.Text("Your coins, cars and tracks are kept.", kMenuFont, 27, Vec2(400, 232), kMenuDimText);
        p.Text("Return quits, Escape stays here.", kMenuFont, 27, Vec2(400, 272), kMenuDimText);
        return ResampledPixels(p, 400, 240);
    });
}

}  // namespace

MainMenuArt MakeMainMenuArt() {
    static const MainMenuArt shared = [] {
        MainMenuArt a;
        a.frameTexture = Frame();
        a.backgroundframeTexture = Captions();
        a.raceBtnTexture = RaceButton(false);
        a.raceBtnSelectorTexture = RaceButton(true);
        a.statBar = StatBar();
        a.quitDialog = QuitDialog();
        a.quitButton = MenuDialogButton(false, false);
        a.quitButtonDown = MenuDialogButton(true, false);
        return a;
    }();
    // The copy keeps the static's skin members untouched; only the texture pointers are shared
    // between calls.
    MainMenuArt a = shared;
    a.bgSkin = MenuBackgroundSkin();
    a.skin = MenuTextSkin("main_menu", 22);
    a.raceSkin = MenuTextSkin("race", 22);
    // Zero alpha takes away the fill behind the race button while it is pressed.
    a.raceSkin->button.active.background = {0, 0, 0, 0};
    a.updateSkin = MenuTextSkin("update", 26);
    a.quitSkin = MenuTextSkin("main_menu_quit", 22);
    a.quitSkin->box.normal.texture = a.quitDialog;
    a.quitSkin->button.normal.texture = a.quitButton;
    // Hover reuses the normal picture, so only pressing changes the button, together with the
    // near-black text set below.
    a.quitSkin->button.hover.texture = a.quitButton;
    a.quitSkin->button.active.texture = a.quitButtonDown;
    a.quitSkin->button.active.textColor = Color(0.08f, 0.06f, 0.04f, 1);
    return a;
}

}  // namespace content
