/*
 * Paints the loading screen's two textures and sets up the skin of its label. Each texture is
 * painted inside a function-local static, so the first call does the work and later calls return
 * the same shared pointer. The skin is built anew on each call, so changing one does not touch
 * another. None of the three functions needs another to have run first.
 */
#include "content/menus/loading_art.h"

#include <cmath>

#include "content/art/paint.h"
#include "content/menus/menu_art.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Vec2;

constexpr int kCell = 128;
// As many dots as cells, so in each cell the head falls exactly on one dot, which gets the full
// fade of 1.
constexpr int kDots = 16;

}  // namespace

std::shared_ptr<eng::Texture> LoadingSpinnerSheet() {
    static const std::shared_ptr<eng::Texture> sheet = [] {
        paint::Canvas p(kCell * 4, kCell * 4);
        for (int cell = 0; cell < 16; ++cell) {
            const Vec2 c(float(cell % 4) * kCell + kCell * 0.5f, float(cell / 4) * kCell + kCell * 0.5f);
            // A faint track, then the dots: the head turns clockwise a sixteenth a cell and
            // the dots behind it fade out.
            p.Fill(Color(1, 1, 1, 0.10f), [&](Vec2 q) { return std::fabs(Circle(q, c, 40)) - 13; });
            const float head = float(cell) / 16.0f * 6.2831853f;
            for (int d = 0; d < kDots; ++d) {
                const float a = float(d) / float(kDots) * 6.2831853f;
                // Two turns are added because head - a can be negative and fmod keeps the sign. In
                // cell 4 dot 3 is 1/16 of a turn behind and fades to about 0.87, while dot 5 is
                // 15/16 behind and almost at the smallest radius, 4.
                float behind = std::fmod(head - a + 6.2831853f * 2, 6.2831853f) / 6.2831853f;  // 0 at the head
                const float fade = std::pow(1.0f - behind, 2.2f);
                // Angle 0 is at the top. The largest dot reaches 40 + 9.5 = 49.5 from the centre,
                // inside the cell's half width of 64.
                const Vec2 at = c + Vec2(std::sin(a), -std::cos(a)) * 40.0f;
                const float r = 4.0f + 5.5f * fade;
                const Color col = Color(kMenuAccent.r, kMenuAccent.g + 0.25f * fade, kMenuAccent.b + 0.3f * fade,
                                        0.25f + 0.75f * fade);
                p.Fill(col, [&](Vec2 q) { return Circle(q, at, r); });
            }
        }
        return p.Finish("loading_spinner");
    }();
    return sheet;
}

std::shared_ptr<eng::Texture> LoadingBackdrop() {
    static const std::shared_ptr<eng::Texture> tex = [] {
        paint::Canvas p(1024, 512);
        PaintMenuBackdrop(p);
        // The game's name in the middle, an accent bar under it.
        p.Text("TORQUELINE", kMenuBoldFont, 92, Vec2(512, 226), Color(0, 0, 0, 0.45f));
        p.Text("TORQUELINE", kMenuBoldFont, 92, Vec2(512, 222), Color(1, 1, 1, 1));
        p.Fill(kMenuAccent, [&](Vec2 q) { return RoundBox(q, Vec2(512, 282), Vec2(150, 3.5f), 3); });
        p.Text("Warm up your tyres...", "DejaVuSans.ttf", 26, Vec2(512, 318), Color(0.78f, 0.80f, 0.85f, 1));
        return p.Finish("loading_backdrop");
    }();
    return tex;
}

eng::SkinRef LoadingSkin() {
    auto skin = std::make_shared<eng::GuiSkin>();
    skin->name = "loading";
    skin->font = eng::GuiFont{kMenuBoldFont, 80};
    skin->label.normal.textColor = {1, 1, 1, 1};
    return skin;
}

}  // namespace content
