// The art the menu screens share: the backdrop, the side menu's entries (plain and
// highlighted), the coin and win badges, and the helpers the screens' own art is painted
// with. Drawn by our own code into textures, the same every time; each picture is made
// once per run and shared.
//
// A texture's pixel size is its size on the 1024 × 768 menu canvas.
//
// Depends on the renderer (Texture), the GUI (skins) and the paint canvas.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "content/art/paint.h"
#include "engine/gui.h"
#include "engine/render.h"

namespace content {

inline constexpr const char* kMenuBoldFont = "DejaVuSans-Bold.ttf";
inline constexpr const char* kMenuFont = "DejaVuSans.ttf";
inline const eng::Color kMenuAccent{0.98f, 0.62f, 0.10f, 1.0f};
inline const eng::Color kMenuPanel{0.05f, 0.07f, 0.10f, 0.62f};
inline const eng::Color kMenuText{1, 1, 1, 1};
inline const eng::Color kMenuDimText{0.70f, 0.73f, 0.79f, 1};

// Paints colour `c` where sdf < 0, looking only at the pixels of the box lo..hi.
template <class Sdf>
void FillIn(paint::Canvas& p, eng::Vec2 lo, eng::Vec2 hi, const eng::Color& c, Sdf&& sdf) {
    const int x0 = std::max(0, int(lo.x) - 1), y0 = std::max(0, int(lo.y) - 1);
    const int x1 = std::min(p.width(), int(hi.x) + 2), y1 = std::min(p.height(), int(hi.y) + 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float d = sdf(eng::Vec2(float(x) + 0.5f, float(y) + 0.5f));
            p.Blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

// A rounded panel centred on `c` with half size `half`: a soft shadow, a thin light rim
// and the dark translucent plate.
void PaintPanel(paint::Canvas& p, eng::Vec2 c, eng::Vec2 half, float radius, const eng::Color& plate = kMenuPanel);
// The menu backdrop over the whole canvas: night-blue gradient, a glow, speed streaks.
void PaintMenuBackdrop(paint::Canvas& p);
// Text with its left edge at x (the canvas centres text, so it measures first).
void TextLeft(paint::Canvas& p, std::string_view text, const char* font, float height, eng::Vec2 leftCentre,
              const eng::Color& c);
// The canvas resampled to another pixel size (bilinear), for art that a screen draws
// squeezed into a rectangle of other proportions.
std::shared_ptr<eng::Texture> Resampled(const paint::Canvas& p, int width, int height, std::string name);
std::vector<uint8_t> ResampledPixels(const paint::Canvas& p, int width, int height);
// The same painted later: `paint` (which returns ResampledPixels of its canvas) runs when
// the texture is first drawn or read, for art that may never be shown; or, `ahead`, at
// once on a worker thread when there is a renderer (eng::TextureDef::paintAhead), for art
// the screen being set up shows.
std::shared_ptr<eng::Texture> DeferredResampled(std::string name, int width, int height, bool ahead,
                                                std::function<std::vector<uint8_t>()> paint);

// The full-canvas backdrop (1024 × 768).
std::shared_ptr<eng::Texture> MenuBackdropTexture();
// Side menu entry 1..5 (home, garage, tracks, settings, credits), 210 × 100; highlighted
// is the screen's own entry.
std::shared_ptr<eng::Texture> SideMenuTexture(int entry, bool highlighted);
// The skin of the backdrop box and the side menu's image buttons.
eng::SkinRef MenuBackgroundSkin();
// Labels for the coin and win counters and the screens' values.
eng::SkinRef MenuTextSkin(std::string name, int fontSize);
// A dialog's button, 130 × 50 (its text comes from the skin): dark with a rim in the
// accent colour, or red for a warning; pressed, filled with that colour.
std::shared_ptr<eng::Texture> MenuDialogButton(bool pressed, bool warning);
// The engine's short on-screen notes (the screenshot saved) in the menus' look: white bold
// text on the menus' dark panel, framed in their accent.
eng::GuiStyle MenuNoteStyle();
// The coin and win badges behind the two counters, 1024 × 768, transparent elsewhere.
void PaintCounterBadges(paint::Canvas& p);

// The separator that stands between a screen's content and the side menu (30 × 620).
std::shared_ptr<eng::Texture> SideMenuSeparator();
// A screen's title at the top left with the accent under it (for full-canvas frames).
void PaintScreenTitle(paint::Canvas& p, const char* title);

}  // namespace content
