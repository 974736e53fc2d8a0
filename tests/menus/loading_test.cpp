// The loading screen: it loads the scene named by Loading::levelName once that scene
// exists, keeps trying while it does not, and its spinner steps through the sprite sheet
// and sits where the placement table puts it for the screen.
#include "game/shell/Loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "content/menus/loading_art.h"
#include "engine/render.h"
#include "game/shell/AnimateLoadingSprite.h"
#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

TEST(LoadingScreen, LoadsTheNamedSceneSoonAfterItOpens) {
    MenuWorld w;
    Loading::levelName = "CarScene";
    w.Open("Loading");
    EXPECT_EQ(w.scene(), "Loading");
    w.Run(0.1f);
    EXPECT_EQ(w.scene(), "CarScene");
    EXPECT_NE(w.engine.FindObject("stand-in"), nullptr);
}

TEST(LoadingScreen, StaysUpWhileTheSceneNeverBecomesAvailable) {
    MenuWorld w;
    Loading::levelName = "desrt";  // no such scene in this world
    w.Open("Loading");
    w.Run(3.0f);
    EXPECT_EQ(w.scene(), "Loading");
    // ... and keeps trying: once the scene exists, the next frames load it.
    w.engine.RegisterScene("desrt", [](eng::Engine& e) { e.CreateObject("desert stand-in"); });
    w.Run(0.1f);
    EXPECT_EQ(w.scene(), "desrt");
}

TEST(LoadingScreen, DrawsItsLabelInTheCornerOfItsCanvas) {
    MenuWorld w(1280, 720);
    Loading::levelName = "Nowhere";
    w.TraceGui();
    w.Open("Loading");
    w.Frame();
    const auto widgets = w.TraceLines("widget");
    ASSERT_FALSE(widgets.empty());
    const std::string& label = widgets.back();
    EXPECT_NE(label.find("\"text\":\"Loading\""), std::string::npos) << label;
    // (1560 + sx, 1420 + sy) on the 2048 × 1536 canvas, with sx = 1280/2048, sy = 720/1536;
    // the trace gives screen pixels.
    EXPECT_NE(label.find("\"rect\":[975.39"), std::string::npos) << label;  // 1560.625 × 0.625 pixels
}

struct CellCase {
    double time;
    int rowNumber, colNumber;
    eng::Vec2 offset;
};

TEST(LoadingSpinner, ShowsTheCellOfTheMoment) {
    const CellCase cases[] = {
        {0.00, 0, 0, {0.00f, 0.75f}},  // cell 0, top left
        {0.15, 0, 0, {0.25f, 0.75f}},  // cell 1
        {0.45, 0, 0, {0.00f, 0.50f}},  // cell 4 starts the second row
        {1.59, 0, 0, {0.75f, 0.00f}},  // cell 15, bottom right
        {1.65, 0, 0, {0.00f, 0.75f}},  // 16 wraps to 0
        {0.25, 1, 1, {0.75f, 0.50f}},  // cell 2 shifted a column and a row
    };
    for (const CellCase& c : cases) {
        const auto cell = AnimateLoadingSprite::CellAt(c.time, 4, 4, c.rowNumber, c.colNumber, 16, 10);
        EXPECT_NEAR(cell.offset.x, c.offset.x, 1e-6f) << c.time;
        EXPECT_NEAR(cell.offset.y, c.offset.y, 1e-6f) << c.time;
        EXPECT_EQ(cell.size, eng::Vec2(0.25f, 0.25f));
    }
    // Other sheets: 8 × 2 with 16 cells at 4 a second.
    const auto wide = AnimateLoadingSprite::CellAt(2.6, 8, 2, 0, 0, 16, 4);  // n = 10 -> u 2, v 1
    EXPECT_NEAR(wide.offset.x, 0.25f, 1e-6f);
    EXPECT_NEAR(wide.offset.y, 0.0f, 1e-6f);
}

struct PlacementCase {
    int width, height;
    std::optional<float> x;
    float scaleX;
};

TEST(LoadingSpinner, PlacementTableByScreenSize) {
    const PlacementCase cases[] = {
        {1280, 720, -13.89738f, 0.1175097f},  // "1280 × other"
        {1280, 800, -12.83874f, 0.1175097f}, {960, 540, -13.95541f, 0.1175097f}, {960, 640, -12.34338f, 0.1175097f},
        {320, 480, -11.38742f, 0.1218887f},  {400, 240, -13.15789f, 0.1218887f}, {2048, 1536, -11.38306f, 0.1175097f},
        {1920, 1080, std::nullopt, 0},       {1366, 768, std::nullopt, 0},
    };
    for (const PlacementCase& c : cases) {
        const auto place = AnimateLoadingSprite::PlacementFor(c.width, c.height);
        ASSERT_EQ(place.has_value(), c.x.has_value()) << c.width << "x" << c.height;
        if (!place) continue;
        EXPECT_FLOAT_EQ(place->localPosition.x, *c.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(place->localPosition.z, -11.69556f);
        EXPECT_FLOAT_EQ(place->eulerAngles.y, 335.4656f);
        EXPECT_FLOAT_EQ(place->localScale.x, c.scaleX);
    }
}

TEST(LoadingSpinner, InTheSceneItAnimatesOn1280x720AndHidesOn1920x1080) {
    {
        MenuWorld w(1280, 720);
        Loading::levelName = "Nowhere";
        w.Open("Loading");
        eng::Object* quad = w.engine.FindObject("Loading Sprite");
        ASSERT_NE(quad, nullptr);
        EXPECT_NEAR(quad->transform().localPosition().x, -13.89738f, 1e-5f);
        w.Run(0.5f);
        const eng::Material* m = quad->Get<eng::MeshRenderer>()->material();
        const auto expected = AnimateLoadingSprite::CellAt(w.engine.time().time, 4, 4, 0, 0, 16, 10);
        EXPECT_EQ(m->GetTextureOffset("_MainTex"), expected.offset);
        EXPECT_EQ(m->GetTextureScale("_MainTex"), eng::Vec2(0.25f, 0.25f));
        EXPECT_NE(expected.offset, eng::Vec2(0, 0.75f)) << "half a second in, the spinner has moved on";
    }
    {
        MenuWorld w(1920, 1080);
        Loading::levelName = "Nowhere";
        w.Open("Loading");
        w.Frame();
        EXPECT_EQ(w.engine.FindObject("Loading Sprite"), nullptr) << "switched off";
    }
}

TEST(LoadingSpinner, SheetHasSixteenDistinctCells) {
    const auto sheet = content::LoadingSpinnerSheet();
    ASSERT_EQ(sheet->width(), 512);
    ASSERT_EQ(sheet->height(), 512);
    // The brightest dot (the head) moves from cell to cell.
    auto head = [&](int cell) {
        const int x0 = (cell % 4) * 128, y0 = (cell / 4) * 128;
        float best = -1;
        eng::Vec2 at{0};
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const eng::Color c = sheet->GetPixel(x0 + x, y0 + y);
                const float v = c.a * (c.r + c.g + c.b);
                if (v > best) best = v, at = {float(x), float(y)};
            }
        return at;
    };
    for (int cell = 0; cell < 15; ++cell) EXPECT_GT(glm::length(head(cell) - head(cell + 1)), 5.0f) << cell;
}

}  // namespace
