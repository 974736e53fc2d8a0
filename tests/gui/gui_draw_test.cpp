// What the GUI puts on the screen: drawn offscreen (EGL, Mesa's software renderer) through
// the real ImGui back end and read back pixel by pixel. Text must land where its label is,
// fills on whole pixels, textures the right way up and cropped as asked.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.h"
#include "gui_harness.h"

namespace {

using eng::Rect;
using eng::Vec2;
using eng::Vec3;

constexpr int kW = 320, kH = 240;

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // GL order: bottom row first
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(height - 1 - y) * width + x) * 4]; }
    bool Lit(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[0] > 100 || p[1] > 100 || p[2] > 100;
    }
    std::array<int, 3> Rgb(int x, int y) const {
        const uint8_t* p = At(x, y);
        return {p[0], p[1], p[2]};
    }
    // Bounding box of the lit pixels (x0, y0, x1, y1 inclusive); x0 > x1 when none.
    std::array<int, 4> LitBounds() const {
        std::array<int, 4> b{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Lit(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        return b;
    }
};

class GuiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        context_ = eng::OffscreenContext::Create({.width = kW, .height = kH}, &error);
        ASSERT_TRUE(context_) << error;
        h_ = std::make_unique<gui_test::Harness>(kW, kH);
        ASSERT_TRUE(h_->gui->StartDrawing());
    }
    void TearDown() override {
        if (h_) h_->gui->StopDrawing();
        h_.reset();
        context_.reset();
    }

    // One frame onto a black screen, read back.
    Pixels Draw(std::function<void(eng::Gui&)> code) {
        h_->onGui = [&] { code(*h_->gui); };
        glBindFramebuffer(GL_FRAMEBUFFER, context_->framebuffer());
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        h_->Frame();
        Pixels p{kW, kH, std::vector<uint8_t>(size_t(kW) * kH * 4)};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        return p;
    }

    static eng::GuiStyle TextStyle(eng::TextAnchor anchor, int size) {
        eng::GuiStyle s;
        s.name = "text";
        s.normal.textColor = {1, 1, 1, 1};
        s.alignment = anchor;
        s.fontSize = size;
        return s;
    }

    std::unique_ptr<eng::OffscreenContext> context_;
    std::unique_ptr<gui_test::Harness> h_;
};

TEST_F(GuiDraw, LabelTextLandsInsideItsRectangleByAlignment) {
    struct Case {
        const char* name;
        Rect rect;
        eng::TextAnchor anchor;
        float scale;  // GUI matrix scaling
        // Where the text's lit box must sit, in pixels: centred, or against an edge.
        bool centred;
    };
    const Case cases[] = {
        {"middle centre", {40, 100, 240, 40}, eng::TextAnchor::MiddleCenter, 1, true},
        {"upper left", {20, 20, 200, 40}, eng::TextAnchor::UpperLeft, 1, false},
        {"middle centre on a doubled canvas", {20, 50, 120, 20}, eng::TextAnchor::MiddleCenter, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const eng::GuiStyle style = TextStyle(c.anchor, 20);
        const Pixels px = Draw([&](eng::Gui& gui) {
            gui.matrix = glm::scale(eng::Mat4(1.0f), Vec3(c.scale, c.scale, 1));
            gui.Label(c.rect, "HELLO", style);
        });
        const auto b = px.LitBounds();
        ASSERT_LE(b[0], b[2]) << "no text drawn";
        const float rx = c.rect.x * c.scale, ry = c.rect.y * c.scale;
        const float rw = c.rect.width * c.scale, rh = c.rect.height * c.scale;
        // Everything lit lies inside the label's rectangle on the screen.
        EXPECT_GE(b[0], rx);
        EXPECT_GE(b[1], ry);
        EXPECT_LT(b[2], rx + rw);
        EXPECT_LT(b[3], ry + rh);
        // Capital letters of a 20-unit font stand about 14 units high.
        const float height = float(b[3] - b[1] + 1) / c.scale;
        EXPECT_GT(height, 11);
        EXPECT_LT(height, 18);
        EXPECT_GT(float(b[2] - b[0] + 1) / c.scale, 40);  // five letters
        if (c.centred) {
            EXPECT_NEAR((b[0] + b[2] + 1) * 0.5f, rx + rw / 2, 2.0f * c.scale);
            EXPECT_NEAR((b[1] + b[3] + 1) * 0.5f, ry + rh / 2, 3.0f * c.scale);
        } else {
            EXPECT_NEAR(b[0], rx, 3);
            EXPECT_NEAR(b[1], ry, 6);
        }
    }
}

TEST_F(GuiDraw, WordWrapBreaksLinesAndClippingCutsThem) {
    eng::GuiStyle wrap = TextStyle(eng::TextAnchor::UpperLeft, 16);
    wrap.wordWrap = true;
    Pixels px = Draw([&](eng::Gui& gui) { gui.Label({10, 10, 90, 200}, "MANY WORDS ON LINES", wrap); });
    auto b = px.LitBounds();
    ASSERT_LE(b[0], b[2]);
    EXPECT_LT(b[2], 100);        // stays inside the 90-wide rectangle
    EXPECT_GT(b[3] - b[1], 40);  // on three lines or more

    eng::GuiStyle clipped = TextStyle(eng::TextAnchor::UpperLeft, 16);
    clipped.clipping = true;
    px = Draw([&](eng::Gui& gui) { gui.Label({10, 10, 30, 200}, "OVERFLOWING", clipped); });
    b = px.LitBounds();
    ASSERT_LE(b[0], b[2]);
    EXPECT_LT(b[2], 40);

    clipped.clipping = false;  // HUD numbers in narrow rectangles must still show
    px = Draw([&](eng::Gui& gui) { gui.Label({10, 10, 30, 200}, "OVERFLOWING", clipped); });
    EXPECT_GT(px.LitBounds()[2], 60);
}

TEST_F(GuiDraw, FillsCoverWholePixelsExactly) {
    eng::GuiStyle red;
    red.normal.background = {1, 0, 0, 1};
    const Pixels px = Draw([&](eng::Gui& gui) {
        gui.Box({10, 10, 20, 30}, "", red);
        // 1024 x 768 canvas units on a 320 x 240 screen: (320, 320, 64, 64) -> (100, 100, 20, 20).
        gui.matrix = glm::scale(eng::Mat4(1.0f), Vec3(320.0f / 1024, 240.0f / 768, 1));
        gui.Box({320, 320, 64, 64}, "", red);
    });
    using Rgb = std::array<int, 3>;
    const Rgb r{255, 0, 0}, k{0, 0, 0};
    EXPECT_EQ(px.Rgb(10, 10), r);
    EXPECT_EQ(px.Rgb(29, 39), r);
    EXPECT_EQ(px.Rgb(9, 20), k);
    EXPECT_EQ(px.Rgb(30, 20), k);
    EXPECT_EQ(px.Rgb(20, 9), k);
    EXPECT_EQ(px.Rgb(20, 40), k);
    // The scaled box covers pixels 100..119 by 100..119.
    EXPECT_EQ(px.Rgb(100, 100), r);
    EXPECT_EQ(px.Rgb(119, 119), r);
    EXPECT_EQ(px.Rgb(99, 110), k);
    EXPECT_EQ(px.Rgb(120, 110), k);
}

// A texture of coloured quarters, drawn with point filtering so each pixel is one colour.
std::shared_ptr<eng::Texture> Quarters(int w, int h) {
    eng::TextureDef def;
    def.name = "quarters";
    def.width = w;
    def.height = h;
    def.mipmaps = false;
    def.filter = eng::TextureFilter::Point;
    def.wrap = eng::TextureWrap::Clamp;
    def.pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;  // y from the top
            const uint8_t c[4] = {uint8_t(!right && !bottom ? 255
                                          : right && bottom ? 255
                                                            : 0),
                                  uint8_t(right && !bottom  ? 255
                                          : right && bottom ? 255
                                                            : 0),
                                  uint8_t(!right && bottom  ? 255
                                          : right && bottom ? 255
                                                            : 0),
                                  255};
            std::copy(c, c + 4, &def.pixels[(size_t(y) * w + x) * 4]);
        }
    return eng::Texture::Create(std::move(def));
}

TEST_F(GuiDraw, TexturesStandUprightAndFollowTheirScaleMode) {
    using Rgb = std::array<int, 3>;
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    auto square = Quarters(4, 4);
    auto wide = Quarters(8, 4);  // twice as wide as tall

    Pixels px = Draw([&](eng::Gui& gui) { gui.DrawTexture({100, 100, 80, 80}, square); });
    EXPECT_EQ(px.Rgb(110, 110), red);    // top left of the image at the top left
    EXPECT_EQ(px.Rgb(170, 110), green);  // top right
    EXPECT_EQ(px.Rgb(110, 170), blue);   // bottom left
    EXPECT_EQ(px.Rgb(170, 170), white);
    EXPECT_EQ(px.Rgb(99, 110), black);

    // Scale to fit: the wide image in a square keeps its aspect, letterboxed above and below.
    px = Draw([&](eng::Gui& gui) { gui.DrawTexture({100, 100, 80, 80}, wide, eng::ScaleMode::ScaleToFit); });
    EXPECT_EQ(px.Rgb(140, 115), black);
    EXPECT_EQ(px.Rgb(105, 125), red);
    EXPECT_EQ(px.Rgb(175, 155), white);
    EXPECT_EQ(px.Rgb(140, 165), black);

    // Scale and crop: it fills the square and loses its left and right quarters, so the
    // quarter boundary stays in the middle and every corner shows a colour.
    px = Draw([&](eng::Gui& gui) { gui.DrawTexture({100, 100, 80, 80}, wide, eng::ScaleMode::ScaleAndCrop); });
    EXPECT_EQ(px.Rgb(101, 101), red);
    EXPECT_EQ(px.Rgb(178, 101), green);
    EXPECT_EQ(px.Rgb(101, 178), blue);
    EXPECT_EQ(px.Rgb(178, 178), white);

    // A button showing a texture, in a style without padding, at the texture's own size.
    px = Draw([&](eng::Gui& gui) {
        gui.Button({50, 50, 40, 40}, eng::GuiContent(Quarters(40, 40)), eng::GuiStyle::None());
    });
    EXPECT_EQ(px.Rgb(50, 50), red);
    EXPECT_EQ(px.Rgb(89, 89), white);
    EXPECT_EQ(px.Rgb(90, 89), black);
}

TEST_F(GuiDraw, ScrollViewClipsItsContent) {
    eng::GuiStyle red;
    red.normal.background = {1, 0, 0, 1};
    const Pixels px = Draw([&](eng::Gui& gui) {
        gui.BeginScrollView({50, 50, 100, 100}, {0, 40}, {0, 0, 100, 400});
        gui.Box({0, 0, 100, 400}, "", red);
        gui.EndScrollView();
    });
    const auto b = px.LitBounds();
    EXPECT_EQ(b, (std::array<int, 4>{50, 50, 149, 149}));
}

}  // namespace
