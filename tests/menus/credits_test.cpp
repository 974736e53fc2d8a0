// The credits screen: dragging picks the scroll position by the finger's height, taps do
// not scroll, and its two buttons click, open the maker's page or go back to the menu.
#include "game/menus/Credits.h"

#include <gtest/gtest.h>

#include <string>

#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

// Both points are written as a control's top-left corner plus half its size, so a tap lands in the
// middle: 941 + 32 and 701 + 27 give (973, 728) for the back button.
constexpr eng::Vec2 kBack{941 + 32, 701 + 27}, kMoreApps{591 + 128, 686 + 38};

struct CreditsScreen {
    CreditsScreen() {
        w.TraceGui();
        w.Open("Credits");
        w.Frame();
        credits = w.engine.FindFirst<Credits>();
    }
    // Press and move get a frame each, so the screen sees a finger go down and then travel. The
    // finger is still down on return: a test that taps afterwards has to send PointerUp for
    // pointer 0 first.
    void Drag(float fromY, float toY) {
        w.input->PointerDown(0, {500, fromY});
        w.Frame();
        w.input->PointerMove(0, {500, toY});
        w.Frame();
    }
    MenuWorld w;
    Credits* credits = nullptr;
};

struct DragCase {
    float from, to, scroll;
};

TEST(CreditsScreen, DraggingScrollsToTheFingersHeight) {
    // The start height plays no part: 300 to 400 gives 400 and 700 to 200 gives 200. The drag to
    // 760 expects 730, where the scroll stops.
    const DragCase cases[] = {{300, 400, 400}, {300, 760, 730}, {500, 20, 20}, {700, 200, 200}};
    for (const DragCase& c : cases) {
        CreditsScreen s;
        ASSERT_NE(s.credits, nullptr);
        s.Drag(c.from, c.to);
        EXPECT_FLOAT_EQ(s.credits->scrollPosition.y, c.scroll) << c.to;
        EXPECT_FLOAT_EQ(s.credits->scrollPosition.x, 0);
        EXPECT_EQ(s.credits->scrollBounds, (eng::Rect{0, 0, 1140, 1550}));
    }
}

TEST(CreditsScreen, TapsDoNotScroll) {
    CreditsScreen s;
    s.Drag(300, 500);
    ASSERT_FLOAT_EQ(s.credits->scrollPosition.y, 500);
    s.w.input->PointerUp(0, {500, 500});
    s.w.Frame();
    s.w.Tap({400, 200});
    // The tap heights 200 and 650 both differ from the dragged 500, so a tap that scrolled would
    // show in the final position.
    s.w.Tap({400, 650});
    EXPECT_FLOAT_EQ(s.credits->scrollPosition.y, 500);
}

TEST(CreditsScreen, BackButtonClicksAndShowsTheMainMenu) {
    CreditsScreen s;
    s.w.Tap(kBack);
    EXPECT_EQ(s.w.scene(), "MainMenu");
    const auto messages = s.w.TraceLines("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"name\":\"buttonPressed_Menu\""), std::string::npos) << messages[0];
}

TEST(CreditsScreen, MoreApplicationsOpensTheMakersPageAndStays) {
    CreditsScreen s;
    s.w.engine.headless = true;  // the page is only traced
    s.w.Tap(kMoreApps);
    // The extra 0.1 s gives a scene change time to happen, so still being on Credits means the
    // press started none.
    s.w.Run(0.1f);
    EXPECT_EQ(s.w.scene(), "Credits");
    const auto urls = s.w.TraceLines("open_url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_NE(urls[0].find(Credits::kMakerPage), std::string::npos) << urls[0];
    EXPECT_EQ(s.w.TraceLines("message").size(), 1u);
}

}  // namespace
