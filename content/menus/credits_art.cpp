/*
 * Paints the credits screen's pictures in code and fits them into GUI skins. Each painter stacks
 * shapes on a canvas of its own, from shadow to face to symbol, and Finish turns the canvas into a
 * named texture. MakeCreditsArt paints them on its first call, keeps them in statics and hands the
 * same textures to every caller.
 */
#include "content/menus/credits_art.h"

#include <cmath>
#include <utility>
#include <vector>

#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Triangle;
using paint::Vec2;

struct Section {
    const char* heading;
    std::vector<const char*> lines;
};

std::shared_ptr<eng::Texture> CreditsPicture() {
    const int W = 860, H = 1340;
    paint::Canvas p(W, H);
    PaintPanel(p, Vec2(W * 0.5f, H * 0.5f), Vec2(W * 0.5f - 16, H * 0.5f - 16), 28, Color(0.05f, 0.07f, 0.10f, 0.78f));
    // A running cursor: each item is drawn at y and then moves it on, so inserting one shifts
    // everything below.
    float y = 90;
    p.Text("TORQUELINE", kMenuBoldFont, 64, Vec2(W * 0.5f, y), kMenuText);
    y += 50;
    FillIn(p, Vec2(0, y - 4), Vec2(W, y + 4), kMenuAccent,
           [&](Vec2 q) { return RoundBox(q, Vec2(W * 0.5f, y), Vec2(120, 2.5f), 2); });
    y += 40;
    p.Text("CREDITS", kMenuBoldFont, 30, Vec2(W * 0.5f, y), kMenuDimText);
    y += 80;
    const Section sections[] = {
        {"GAME DESIGN AND PROGRAMMING", {"The Torqueline team"}},
        {"CARS AND TRACKS",
         {"Modelled in code from real cars' proportions", "Mountain Valley grown from a hand-drawn centre-line"}},
        {"MUSIC AND SOUND", {"Synthesised by the game itself: engines, tyres,", "menu and race music, every click"}},
        {"ART", {"Every picture is painted by the game's own code"}},
        {"BUILT WITH",
         {"SDL2  -  OpenGL  -  Bullet Physics  -  OpenAL Soft", "Dear ImGui  -  SQLite  -  stb_truetype  -  GLM",
          "DejaVu fonts"}},
        {"TESTED", {"Every screen and race rule, in headless runs"}},
    };
    // A section takes 94 pixels plus 38 per line. The six sections and their ten lines move y from
    // 260 to 1204, which puts the sign-off at 1294. H is fixed and the panel ends at 1324, so one
    // more line already needs a taller canvas.
    for (const Section& s : sections) {
        p.Text(s.heading, kMenuBoldFont, 26, Vec2(W * 0.5f, y), kMenuAccent);
        y += 46;
        for (const char* line : s.lines) {
            p.Text(line, kMenuFont, 25, Vec2(W * 0.5f, y), kMenuText);
            y += 38;
        }
        y += 48;
    }
    // A chequered band and the sign-off.
    y += 10;
    const float cell = 18;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 2; ++j) {
            // Subtracting 11.5 centres the 24 columns: the first lies 207 pixels left of the
            // middle, the last 207 right.
            const Vec2 c(W * 0.5f + (float(i) - 11.5f) * cell, y + (float(j) - 0.5f) * cell);
            const Color col = ((i + j) % 2 == 0) ? Color(1, 1, 1, 0.85f) : Color(0, 0, 0, 0.6f);
            // The painted box is wider than the square to leave room for its soft edge.
            FillIn(p, c - Vec2(cell), c + Vec2(cell), col,
                   [&](Vec2 q) { return RoundBox(q, c, Vec2(cell * 0.5f), 0.5f); });
        }
    y += 80;
    p.Text("THANKS FOR PLAYING!", kMenuBoldFont, 40, Vec2(W * 0.5f, y), kMenuText);
    return p.Finish("credits");
}

std::shared_ptr<eng::Texture> BackButton(bool pressed) {
    paint::Canvas p(128, 110);
    const Vec2 c(64, 55);
    FillIn(p, Vec2(0), Vec2(128, 110), Color(0, 0, 0, 0.4f), [&](Vec2 q) { return Circle(q, c + Vec2(0, 4), 50); });
    FillIn(p, Vec2(0), Vec2(128, 110), pressed ? Color(1, 0.8f, 0.45f, 1) : kMenuAccent,
           [&](Vec2 q) { return Circle(q, c, 50); });
    // A radius of 44 over the disc of 50 leaves a 6 pixel ring showing.
    FillIn(p, Vec2(0), Vec2(128, 110), Color(0.07f, 0.09f, 0.13f, 0.92f), [&](Vec2 q) { return Circle(q, c, 44); });
    const Color ink = pressed ? Color(1, 0.8f, 0.45f, 1) : kMenuText;
    FillIn(p, Vec2(0), Vec2(128, 110), ink,
           [&](Vec2 q) { return Triangle(q, c + Vec2(-26, 0), c + Vec2(-2, -22), c + Vec2(-2, 22)); });
    // The shaft starts at x 56 and the arrowhead ends at 62, so they overlap without a seam.
    FillIn(p, Vec2(0), Vec2(128, 110), ink, [&](Vec2 q) { return RoundBox(q, c + Vec2(8, 0), Vec2(16, 7), 3); });
    return p.Finish(pressed ? "back_button_pressed" : "back_button");
}

std::shared_ptr<eng::Texture> Plate(bool pressed) {
    paint::Canvas p(128, 96);
    const Vec2 c(64, 48), half(60, 44);
    FillIn(p, Vec2(0), Vec2(128, 96), Color(0, 0, 0, 0.35f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 18); });
    FillIn(p, Vec2(0), Vec2(128, 96), kMenuAccent, [&](Vec2 q) { return RoundBox(q, c, half, 18); });
    const Color plate = pressed ? Color(1.0f, 0.80f, 0.45f, 1) : Color(0.09f, 0.11f, 0.15f, 0.92f);
    // Insetting by 4 leaves the accent colour visible as a rim.
    FillIn(p, Vec2(0), Vec2(128, 96), plate, [&](Vec2 q) { return RoundBox(q, c, half - Vec2(4), 15); });
    return p.Finish(pressed ? "plate_pressed" : "plate");
}

}  // namespace

CreditsArt MakeCreditsArt() {
    // Function statics are built once, on first use, and keep the textures alive until the program
    // ends.
    static const std::shared_ptr<eng::Texture> picture = CreditsPicture();
    static const std::shared_ptr<eng::Texture> back = BackButton(false), backPressed = BackButton(true);
    static const std::shared_ptr<eng::Texture> plate = Plate(false), platePressed = Plate(true);
    CreditsArt a;
    a.creditsTexture = picture;
    a.skin = MenuBackgroundSkin();
    a.backButtonSkin = MenuTextSkin("back_button", 20);
    a.backButtonSkin->button.normal.texture = back;
    // Hover reuses the normal picture; only a press changes it.
    a.backButtonSkin->button.hover.texture = back;
    a.backButtonSkin->button.active.texture = backPressed;
    a.skin2 = MenuTextSkin("more_apps", 21);
    a.skin2->button.normal.texture = plate;
    a.skin2->button.hover.texture = plate;
    a.skin2->button.active.texture = platePressed;
    // The plate's rounded corners end 22 pixels in, so borders of 24 contain them whole.
    a.skin2->button.border = {24, 24, 24, 24};
    a.skin2->button.hover.textColor = {1.0f, 0.85f, 0.55f, 1};
    // The pressed plate is light, so its text turns dark to stay readable.
    a.skin2->button.active.textColor = {0.1f, 0.1f, 0.12f, 1};
    return a;
}

}  // namespace content
