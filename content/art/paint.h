// A small RGBA canvas for the game's 2D art (HUD, menus, results): shapes painted as signed
// distance functions, so every edge gets one pixel of anti-aliasing, and text set in the
// DejaVu fonts. Finished into a texture.
//
// Depends on the renderer (Texture) and stb_truetype.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render.h"

namespace content::paint {

using eng::Color;
using eng::Vec2;

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h), Color(0)) {}

    // Paints colour `c` where sdf(pixel centre) < 0, with straight-alpha "over".
    template <class Sdf>
    void Fill(const Color& c, Sdf&& sdf) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) Blend(x, y, c, Coverage(sdf(Vec2(float(x) + 0.5f, float(y) + 0.5f))));
    }

    // Text centred on `centre` (pixels, y down), `pixelHeight` from ascent to descent, in a
    // DejaVu font by file name ("DejaVuSans-Bold.ttf"). Answers false when the font is missing.
    bool Text(std::string_view text, const std::string& fontFile, float pixelHeight, Vec2 centre, const Color& c);

    std::shared_ptr<eng::Texture> Finish(std::string name) const;
    // The pixels as a texture wants them: RGBA8, top row first.
    std::vector<uint8_t> Rgba() const;

    int width() const { return w_; }
    int height() const { return h_; }
    const Color& at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }

    void Blend(int x, int y, const Color& c, float cover);

private:
    static float Coverage(float d);
    int w_, h_;
    std::vector<Color> px_;
};

// A texture like Canvas::Finish gives, painted by `draw` on a fresh w x h canvas only when
// it is first shown or read: for art a race may never show (pause and results screens).
// `ahead`: painted at once on a worker thread when there is a renderer, for art the scene
// being set up shows at once (eng::TextureDef::paintAhead).
std::shared_ptr<eng::Texture> Deferred(std::string name, int w, int h, std::function<void(Canvas&)> draw,
                                       bool ahead = false);

// Early painting: while an EarlyPainting lives (on the main thread), the pictures made
// `ahead` are painted at once on workers of their own, renderer or not. For the launch:
// the first screen's art is made before the window and GL context, which take a good
// part of the launch, and is painted beside them. Only for a run that will show it.
class EarlyPainting {
public:
    EarlyPainting();
    ~EarlyPainting();
    EarlyPainting(const EarlyPainting&) = delete;
    EarlyPainting& operator=(const EarlyPainting&) = delete;
};
// Whether an EarlyPainting is open, and the paint function of a picture painted early:
// its worker starts now, the function waits for it (and can be called once).
bool PaintingEarly();
std::function<std::vector<uint8_t>()> PaintEarly(std::function<std::vector<uint8_t>()> paint);
// Waits until every early picture is painted.
void FinishEarlyPainting();

// A picture's paint function as the textures get it: it paints only while the program
// runs. FinishPainting, at the end of main, waits for the paintings under way (early or
// ahead, on workers the exit would not wait for) and turns the ones not yet started into
// blank pictures of their size: the exit takes down the fonts and tables they read.
std::function<std::vector<uint8_t>()> Guarded(int w, int h, std::function<std::vector<uint8_t>()> paint);
void FinishPainting();

// Signed distances (negative inside), pixels.
float RoundBox(Vec2 p, Vec2 centre, Vec2 half, float r);
float Circle(Vec2 p, Vec2 c, float r);
// A ring of the given width between two angles (radians, counter-clockwise from +x with y
// down the picture), with round ends.
float Arc(Vec2 p, Vec2 c, float r, float width, float from, float to);
float Triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c);

}  // namespace content::paint
