// The race HUD as the GUI records it: which elements, in which skins and where on the
// screen, at the canvas size and at twice it; nothing before the start or under the pause
// menu; the pause button.
#include <gtest/gtest.h>

#include "content/race/hud_art.h"
#include "game/player/RaceLinks.h"
#include "support/race_fixture.h"
#include "support/trace_reader.h"

namespace {

using race_test::RaceScene;

using trace_test::StrField;

struct Element {
    const char* kind;
    const char* skin;
    float x, y, w, h;
    bool plusScale;  // the scale factor is added to x and y
};

// The HUD in drawing order (manual throttle: with the accelerator).
const Element kHud[] = {
    {"box", "hud", 1, 0, 1024, 768, true},
    {"repeat_button", "hud", 885, 570, 95, 173, true},
    {"repeat_button", "hud_pause", -1, 450, 64, 64, true},
    {"repeat_button", "hud_brake", 35, 600, 95, 139, true},
    {"button", "hud_reset", 960, 450, 64, 64, true},
    {"label", "hud_reset", 100, 42, 20, 50, false},
    {"label", "hud_reset", 110, 42, 20, 50, false},
    {"label", "hud_reset", 920, 42, 100, 50, false},
    {"label", "hud_reset", 100, 95, 100, 50, false},
    {"label", "hud_reset", 915, 120, 10, 200, false},
};

TEST(RaceHud, ElementsSkinsAndRectangles) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{2048, 1536}}) {
        for (int tranmission : {0, 1}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " tranmission " << tranmission);
            RaceScene s({.tranmission = tranmission, .numberOfLaps = 4, .traceGui = true, .width = w, .height = h});
            s.Run(1.0f);
            EXPECT_TRUE(s.TraceLines("widget").empty()) << "nothing is drawn before the start signal";
            s.StartRace();
            // One more pass, recorded on its own.
            ASSERT_TRUE(s.engine.trace().Open(s.tracePath.string()));
            s.engine.trace().gui = true;
            s.Frame();
            const auto lines = s.TraceLines("widget");
            std::vector<Element> expected(std::begin(kHud), std::end(kHud));
            if (tranmission == 1) expected.erase(expected.begin() + 1);  // automatic: no accelerator
            ASSERT_EQ(lines.size(), expected.size());
            const float sx = float(w) / 1024, sy = float(h) / 768;
            EXPECT_EQ(s.myCar->canvasScale(), eng::Vec3(sx, sy, 1));
            for (size_t i = 0; i < expected.size(); ++i) {
                const Element& e = expected[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(StrField(lines[i], "kind"), e.kind);
                EXPECT_EQ(StrField(lines[i], "skin"), e.skin);
                const float x = e.x + (e.plusScale ? sx : 0), y = e.y + (e.plusScale ? sy : 0);
                const std::vector<double> r = trace_test::ArrayField(lines[i], "rect");
                ASSERT_EQ(r.size(), 4u);
                EXPECT_NEAR(r[0], x * sx, 1e-3);
                EXPECT_NEAR(r[1], y * sy, 1e-3);
                EXPECT_NEAR(r[2], e.w * sx, 1e-3);
                EXPECT_NEAR(r[3], e.h * sy, 1e-3);
            }
            // The lap total and the clock as the labels show them.
            const size_t labels = expected.size() - 5;
            EXPECT_EQ(StrField(lines[labels + 1], "text"), "/4");
            EXPECT_EQ(StrField(lines[labels + 2], "text"), s.hud.timeCounter->text);
            EXPECT_EQ(StrField(lines[labels + 4], "text"), s.hud.speedKm->text);
            EXPECT_EQ(StrField(lines[labels + 4], "style"), "speed");
        }
    }
}

TEST(RaceHud, TheDoubleSizeScreenPlacesTheAcceleratorAsTheCanvasSays) {
    RaceScene s({.tranmission = 0, .traceGui = true, .width = 2048, .height = 1536});
    s.StartRace();
    s.TraceLines("widget");
    ASSERT_TRUE(s.engine.trace().Open(s.tracePath.string()));
    s.engine.trace().gui = true;
    s.Frame();
    const auto lines = s.TraceLines("widget");
    ASSERT_GE(lines.size(), 2u);
    // Canvas (887, 572, 95, 173), scaled by 2 into pixels.
    EXPECT_EQ(trace_test::ArrayField(lines[1], "rect"), (std::vector<double>{1774, 1144, 190, 346}));
}

TEST(RaceHud, NothingUnderThePauseMenuAndThePauseButtonOpensIt) {
    RaceScene s({.traceGui = true});
    s.StartRace();
    race_links::CarSoundPitch() = 2.0f;
    s.input->SetKey("P", true);
    s.Frame();
    s.input->SetKey("P", false);
    EXPECT_TRUE(race_links::ShowPauseMenu());
    EXPECT_FLOAT_EQ(race_links::CarSoundPitch(), 0);
    s.TraceLines("widget");
    ASSERT_TRUE(s.engine.trace().Open(s.tracePath.string()));
    s.engine.trace().gui = true;
    s.Frame();
    EXPECT_TRUE(s.TraceLines("widget").empty()) << "the pause menu draws instead";
    race_links::ShowPauseMenu() = false;

    // With the pause flag already set the button does nothing.
    MyCar::gamePause = true;
    s.input->SetKey("Escape", true);
    s.Frame();
    s.input->SetKey("Escape", false);
    EXPECT_FALSE(race_links::ShowPauseMenu());
    MyCar::gamePause = false;
}

// The labels' font fits the rectangles they are drawn at on the 1024 x 768 canvas: the
// longest clock ends inside the canvas, and a lap count of one digit ends about where the
// "/" of the total begins (the labels do not clip, so a larger font runs over both).
TEST(RaceHud, LabelTextFitsItsPlaces) {
    const content::RaceHudSkins skins = content::MakeRaceHudSkins();
    ASSERT_TRUE(skins.resetSkin->font.has_value());
    const eng::GuiFont& f = *skins.resetSkin->font;
    const auto font = eng::Font::Load({.path = "/usr/share/fonts/truetype/dejavu/" + f.file});
    ASSERT_NE(font, nullptr) << f.file;
    const float size = float(f.size);
    EXPECT_LE(920 + font->Measure("00:00:00").x * size, 1024.0f) << "the clock runs off the screen";
    float widestDigit = 0;
    for (char d = '0'; d <= '9'; ++d) widestDigit = std::max(widestDigit, font->Measure(std::string(1, d)).x * size);
    EXPECT_LE(100 + widestDigit, 110 + 4.0f) << "the lap count runs into the total";
    EXPECT_GE(size, 16.0f) << "the HUD numbers still read at a glance";
}

}  // namespace
