// The track selection: what shows for each track and lock state, stepping with the
// arrows, the lap buttons (1 to 4, stored at every press) and selecting a track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/TrackButton.h"
#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

// Centres of the controls on the 1024 × 768 test screen (sx = sy = 1).
constexpr eng::Vec2 kRight{701 + 27, 391 + 32}, kLeft{251 + 27, 391 + 32};
// Corner plus half the size again: increase is at (726, 556), and decrease is 55 pixels to its
// left.
constexpr eng::Vec2 kLapUp{701 + 25, 531 + 25}, kLapDown{646 + 25, 531 + 25};
constexpr eng::Vec2 kSelect{531 + 100, 661 + 40};

// The track screen opened on a prepared store, with the widgets of one frame kept in lines. Has
// answers from that copy, so after a tap it still describes the earlier frame until Look is called
// again.
struct TracksScreen {
    explicit TracksScreen(std::vector<std::pair<std::string, int>> stored = {}) {
        for (const auto& [key, value] : stored) w.store.SetInt(key, value);
        w.Open("Tracks");
        Look();
        screen = w.engine.FindFirst<TrackButton>();
    }
    // One traced frame: its widgets can then be read with Has().
    void Look() {
        w.TraceGui();
        w.Frame();
        // With no parts given, every widget line of the last frame matches. The call also closes
        // the trace, which is why it is opened again below.
        lines = w.Widgets({});
        w.TraceGui();  // a fresh trace for what follows
    }
    // All parts have to occur in the same widget line; matches spread over several widgets don't
    // count.
    bool Has(std::initializer_list<std::string> parts) const {
        for (const std::string& line : lines) {
            bool all = true;
            for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    // Returns the messages since the last TraceGui, so those sent while the scene opened are left
    // out. It closes the trace as well.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& line : w.TraceLines("message")) {
            const size_t at = line.find("\"name\":\"") + 8;
            out.push_back(line.substr(at, line.find('"', at) - at));
        }
        return out;
    }
    MenuWorld w;
    TrackButton* screen = nullptr;
    std::vector<std::string> lines;
};

TEST(TracksScreen, FreshStoreOpensOnMountainValleyWithThreeLaps) {
    TracksScreen s;
    ASSERT_NE(s.screen, nullptr);
    // Nothing was stored before, so opening the screen has itself written the default of 3 laps.
    EXPECT_EQ(s.w.store.GetInt("NumberofLap"), 3);
    EXPECT_EQ(s.screen->shownTrack(), 0);
    EXPECT_EQ(s.screen->lapCount(), 3);
    EXPECT_TRUE(s.Has({"\"text\":\"Mountain Valley\""}));
    EXPECT_TRUE(s.Has({"\"texture\":\"select_button\""}));
    EXPECT_TRUE(s.Has({"\"skin\":\"lap_plus\""}));
    EXPECT_TRUE(s.Has({"\"skin\":\"lap_minus\""}));
    EXPECT_TRUE(s.Has({"\"skin\":\"arrow_right\""}));
    EXPECT_FALSE(s.Has({"\"skin\":\"arrow_left\""}));
    EXPECT_FALSE(s.Has({"\"texture\":\"track_locked\""}));
}

// A track with its unlock value, and what should then be visible. In these cases the select button
// and the lock exclude each other, while the arrows depend on the track alone.
struct ShownCase {
    int track;
    const char* unlockKey;
    int unlock;
    const char* name;
    bool selectable, lockShown, left, right;
};

TEST(TracksScreen, EachTrackShowsItsPanelLockAndArrows) {
    const ShownCase cases[] = {
        {1, "2ndTrack", 0, "Desert", false, true, true, true},
        {1, "2ndTrack", 1, "Desert", true, false, true, true},
        {2, "3rdTrack", 0, "City ", false, true, true, false},
        {2, "3rdTrack", 1, "City ", true, false, true, false},
    };
    for (const ShownCase& c : cases) {
        // SelectedTrack decides which panel the screen opens on, even when that track is locked.
        TracksScreen s({{"SelectedTrack", c.track}, {c.unlockKey, c.unlock}});
        // The closing quote makes the match exact, so the space at the end of the city's name
        // counts.
        const std::string label = std::string("\"text\":\"") + c.name + "\"";
        EXPECT_TRUE(s.Has({label})) << c.name;
        EXPECT_EQ(s.Has({"\"texture\":\"select_button\""}), c.selectable) << c.name << c.unlock;
        EXPECT_EQ(s.Has({"\"texture\":\"track_locked\""}), c.lockShown) << c.name << c.unlock;
        EXPECT_EQ(s.Has({"\"skin\":\"arrow_left\""}), c.left) << c.name;
        EXPECT_EQ(s.Has({"\"skin\":\"arrow_right\""}), c.right) << c.name;
    }
}

TEST(TracksScreen, ArrowsStepWithinTheThreeTracks) {
    TracksScreen s;
    s.w.Tap(kRight);
    EXPECT_EQ(s.screen->shownTrack(), 1);
    s.w.Tap(kRight);
    EXPECT_EQ(s.screen->shownTrack(), 2);
    s.w.Tap(kRight);  // hidden on the last track: nothing there to press
    EXPECT_EQ(s.screen->shownTrack(), 2);
    s.w.Tap(kLeft);
    s.w.Tap(kLeft);
    EXPECT_EQ(s.screen->shownTrack(), 0);
    // Five taps but four messages: the third tap to the right found no arrow.
    EXPECT_EQ(s.Messages(), (std::vector<std::string>(4, "buttonPressed_SetCar")));
    EXPECT_EQ(s.w.store.GetInt("SelectedTrack"), 0) << "stepping stores nothing";
}

// A stored lap count, the button pressed, the count wanted afterwards and which buttons are
// visible before the press.
struct LapCase {
    int stored;
    eng::Vec2 button;
    int want;
    bool up, down;  // which lap buttons show at the start
};

TEST(TracksScreen, LapButtonsStepOneToFourAndStoreAtOnce) {
    const LapCase cases[] = {
        {3, kLapUp, 4, true, true},   {4, kLapDown, 3, false, true},
        {4, kLapUp, 4, false, true},                                  // no increase button at 4
        {2, kLapDown, 1, true, true}, {1, kLapDown, 1, true, false},  // no decrease button at 1
        {1, kLapUp, 2, true, false},
    };
    for (const LapCase& c : cases) {
        TracksScreen s({{"NumberofLap", c.stored}});
        EXPECT_EQ(s.Has({"\"skin\":\"lap_plus\""}), c.up) << c.stored;
        EXPECT_EQ(s.Has({"\"skin\":\"lap_minus\""}), c.down) << c.stored;
        s.w.Tap(c.button);
        EXPECT_EQ(s.screen->lapCount(), c.want) << c.stored;
        EXPECT_EQ(s.w.store.GetInt("NumberofLap"), c.want) << c.stored;
        // At an end of the range the button is hidden, so the tap sends nothing: 4 with increase
        // gives 0 presses, 3 with increase gives 1. The volume buttons differ, as they still send
        // at their ends.
        const size_t presses = c.want != c.stored ? 1 : 0;
        EXPECT_EQ(s.Messages(), std::vector<std::string>(presses, "buttonPressed_Settings")) << c.stored;
    }
}

TEST(TracksScreen, IncreasedLapsStayStoredWhenLeavingBySideMenu) {
    TracksScreen s;
    s.w.Tap(kLapUp);
    // Row 0 is the main menu entry; leaving this way must keep the new lap count without selecting
    // a track.
    s.w.Tap({796 + 105, 1 + menus::kSideMenuRows[0] + 50});
    EXPECT_EQ(s.w.scene(), "MainMenu");
    EXPECT_EQ(s.w.store.GetInt("NumberofLap"), 4);
    EXPECT_EQ(s.w.store.GetInt("SelectedTrack"), 0);
}

TEST(TracksScreen, SelectingAnUnlockedCityStoresTrackAndLapsAndGoesToTheMenu) {
    // Only the third track is unlocked, so the two steps to the right pass over a locked one.
    TracksScreen s({{"3rdTrack", 1}, {"NumberofLap", 3}});
    s.w.Tap(kRight);
    s.w.Tap(kRight);
    s.w.Tap(kLapDown);
    ASSERT_EQ(s.screen->shownTrack(), 2);
    // A fresh trace drops the arrow and lap presses, leaving the select press to be read below.
    s.w.TraceGui();
    // The pointer only goes down: a single frame stores the choice and changes the scene, with no
    // release needed. That frame's trace still holds the pressed button of the track screen.
    s.w.input->PointerDown(0, kSelect);
    s.w.Frame();
    EXPECT_EQ(s.w.store.GetInt("SelectedTrack"), 2);
    EXPECT_EQ(s.w.store.GetInt("NumberofLap"), 2);
    EXPECT_EQ(s.w.scene(), "MainMenu");
    const auto pressed = s.w.Widgets({"\"texture\":\"select_glow\""});
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(MenuWorld::RectOf(pressed[0]), (eng::Rect{543, 666, 175, 80}));
    const auto messages = s.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "buttonPressed_Select");
}

TEST(TracksScreen, ALockedTrackCannotBeSelected) {
    TracksScreen s({{"SelectedTrack", 1}});
    s.w.Tap(kSelect);
    // 0.1 s comes to int(6.5) = 6 frames, which leaves time for a scene change to show if the tap
    // had started one.
    s.w.Run(0.1f);
    EXPECT_EQ(s.w.scene(), "Tracks");
    EXPECT_EQ(s.w.store.GetInt("SelectedTrack"), 1);
}

}  // namespace
