// The settings screen: the volume bars step by 30 between 0 and 300 and are stored, every
// press sends its volume message and the settings click, the transmission buttons store
// their choice and the screen shows it again next time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menus/SettingsButton.h"
#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

// Centres of the buttons on the 1024 × 768 test screen (sx = sy = 1).
constexpr eng::Vec2 kMusicDown{41 + 24, 435 + 18}, kFxDown{41 + 24, 508 + 18};
// Each centre is the button's corner plus half its size: the music row gives 417 + 24 = 441 and
// 435 + 18 = 453, and the effects row lies 73 lower.
constexpr eng::Vec2 kMusicUp{417 + 24, 435 + 18}, kFxUp{417 + 24, 508 + 18};
constexpr eng::Vec2 kAuto{101 + 68, 271 + 18}, kManual{431 + 68, 271 + 18};

// The settings scene opened on a store filled beforehand. The values go in before Open because the
// screen reads them as it starts, and the trace is opened first so that it covers the start too.
struct SettingsScreen {
    explicit SettingsScreen(std::vector<std::pair<std::string, int>> stored = {}) {
        for (const auto& [key, value] : stored) w.store.SetInt(key, value);
        w.TraceGui();
        w.Open("Settings");
        w.Frame();
        screen = w.engine.FindFirst<SettingsButton>();
    }
    // The names of the messages sent so far.
    std::vector<std::string> Messages() {
        // Reading the lines closes the trace, so a test that wants to record more has to call
        // TraceGui again.
        std::vector<std::string> out;
        for (const std::string& line : w.TraceLines("message")) {
            // The 8 is the length of the searched text, which puts the position on the first
            // letter of the name; the name then runs to the next quote.
            const size_t at = line.find("\"name\":\"") + 8;
            out.push_back(line.substr(at, line.find('"', at) - at));
        }
        return out;
    }
    MenuWorld w;
    SettingsButton* screen = nullptr;
};

TEST(SettingsScreen, FreshStoreShowsFullBarsAndAutomaticWithoutWritingAnything) {
    SettingsScreen s;
    ASSERT_NE(s.screen, nullptr);
    EXPECT_EQ(s.screen->musicBar(), 300);
    EXPECT_EQ(s.screen->fxBar(), 300);
    EXPECT_TRUE(s.screen->showsAutomatic());
    // HasKey tells a missing key from a stored one, which GetInt could hide behind a default
    // value.
    for (const char* key : {"xForProgressBar_Music", "xForProgressBar_FX", "set_Auto_Texture", "set_Manual_Texture"})
        EXPECT_FALSE(s.w.store.HasKey(key)) << key;
    // The closing quote in the pattern limits the match to names that end in _bar.
    const auto bars = s.w.Widgets({"\"kind\":\"texture\"", "_bar\""});
    ASSERT_EQ(bars.size(), 2u);
    // A bar value of 300 is drawn 300 pixels wide. The music bar comes first in the trace, the
    // effects bar second.
    EXPECT_EQ(MenuWorld::RectOf(bars[0]), (eng::Rect{99, 441, 300, 20}));
    EXPECT_EQ(MenuWorld::RectOf(bars[1]), (eng::Rect{99, 515, 300, 20}));
}

TEST(SettingsScreen, TenMusicDownPressesEmptyTheBarAnEleventhStillSendsAndStores) {
    SettingsScreen s;
    // The tenth press gives 300 - 300 = 0; the eleventh would give -30 and is held at 0.
    for (int i = 1; i <= 11; ++i) {
        s.w.Tap(kMusicDown);
        EXPECT_EQ(s.screen->musicBar(), std::max(0, 300 - 30 * i)) << i;
        EXPECT_EQ(s.w.store.GetInt("xForProgressBar_Music"), s.screen->musicBar()) << i;
    }
    EXPECT_EQ(s.screen->fxBar(), 300) << "the effects bar is left alone";
    const auto messages = s.Messages();
    // Eleven presses with two messages each, the volume message before the click.
    ASSERT_EQ(messages.size(), 22u);
    for (size_t i = 0; i < messages.size(); i += 2) {
        EXPECT_EQ(messages[i], "VolumeDown_Music");
        EXPECT_EQ(messages[i + 1], "buttonPressed_Settings");
    }
    // An empty bar draws nothing.
    s.w.TraceGui();
    s.w.Frame();
    EXPECT_TRUE(s.w.Widgets({"\"texture\":\"music_bar\""}).empty());
}

// One press on one bar: the stored start value, the button, the value wanted afterwards and the
// volume message it sends.
struct StepCase {
    const char* key;
    int stored;
    eng::Vec2 button;
    int want;
    const char* message;
};

TEST(SettingsScreen, EachButtonStepsItsOwnBarWithinItsEnds) {
    const StepCase cases[] = {
        {"xForProgressBar_Music", 0, kMusicUp, 30, "VolumeUp_Music"},
        {"xForProgressBar_Music", 300, kMusicUp, 300, "VolumeUp_Music"},  // full stays full, still sends
        {"xForProgressBar_Music", 150, kMusicDown, 120, "VolumeDown_Music"},
        {"xForProgressBar_FX", 0, kFxUp, 30, "VolumeUp_FX"},
        {"xForProgressBar_FX", 270, kFxUp, 300, "VolumeUp_FX"},
        {"xForProgressBar_FX", 30, kFxDown, 0, "VolumeDown_FX"},
        {"xForProgressBar_FX", 0, kFxDown, 0, "VolumeDown_FX"},
    };
    for (const StepCase& c : cases) {
        // Every case gets a world and a store of its own, so no value carries over from the case
        // before.
        SettingsScreen s({{c.key, c.stored}});
        const bool music = std::string(c.key) == "xForProgressBar_Music";
        EXPECT_EQ(music ? s.screen->musicBar() : s.screen->fxBar(), c.stored) << "restored at start";
        s.w.Tap(c.button);
        EXPECT_EQ(s.w.store.GetInt(c.key), c.want) << c.key << " " << c.stored;
        EXPECT_EQ(music ? s.screen->musicBar() : s.screen->fxBar(), c.want);
        EXPECT_EQ(music ? s.screen->fxBar() : s.screen->musicBar(), 300) << "the other bar";
        // Pressing one bar's button must not write the other bar's key, not even with its default
        // of 300.
        EXPECT_FALSE(s.w.store.HasKey(music ? "xForProgressBar_FX" : "xForProgressBar_Music"));
        EXPECT_EQ(s.Messages(), (std::vector<std::string>{c.message, "buttonPressed_Settings"}));
    }
}

TEST(SettingsScreen, TransmissionButtonsStoreTheChoiceAndTheNextStartShowsIt) {
    MenuWorld w;
    w.Open("Settings");
    w.Frame();
    w.Tap(kManual);
    EXPECT_EQ(w.store.GetInt("set_Manual_Texture"), 1);
    EXPECT_EQ(w.store.GetInt("set_Auto_Texture"), 0);
    // In this key 0 stands for manual and 1 for automatic, as the tap on the other button shows
    // below.
    EXPECT_EQ(w.store.GetInt("tranmission"), 0);
    EXPECT_FALSE(w.engine.FindFirst<SettingsButton>()->showsAutomatic());
    // Leave and come back: still "Manual", though the music behaviour keeps "tranmission" 1.
    w.store.SetInt("tranmission", 1);
    // Opening another scene and coming back builds a new SettingsButton, which has to take its
    // state from the store. The behaviour is therefore looked up again for each check.
    w.Open("MainMenu");
    w.Frame();
    w.Open("Settings");
    w.Frame();
    // With tranmission at 1 the screen still shows manual, so the indicator follows the two set_
    // keys.
    EXPECT_FALSE(w.engine.FindFirst<SettingsButton>()->showsAutomatic());
    w.Tap(kAuto);
    EXPECT_EQ(w.store.GetInt("set_Auto_Texture"), 1);
    EXPECT_EQ(w.store.GetInt("set_Manual_Texture"), 0);
    EXPECT_EQ(w.store.GetInt("tranmission"), 1);
    EXPECT_TRUE(w.engine.FindFirst<SettingsButton>()->showsAutomatic());
}

TEST(SettingsScreen, OnlyOneIndicatorKeyStoredShowsAutomatic) {
    // The automatic key is missing here, so the stored 1 for manual is passed over and the default
    // shows.
    SettingsScreen s({{"set_Manual_Texture", 1}});
    EXPECT_TRUE(s.screen->showsAutomatic());
}

// One side menu entry, counted from 1, and the scene it leads to.
struct EntryCase {
    int entry;
    const char* scene;
};

TEST(SettingsScreen, SideMenuLoadsTheOtherScreensDirectly) {
    const EntryCase cases[] = {{1, "MainMenu"}, {2, "Car Garage"}, {3, "Tracks"}, {4, "Settings"}, {5, "Credits"}};
    for (const EntryCase& c : cases) {
        // This list replaces the default extra scenes; a name that the menus have already
        // registered is skipped.
        MenuWorld w(1024, 768, {"Car Garage", "Tracks"});
        w.TraceGui();
        w.Open("Settings");
        w.Frame();
        // Entries count from 1 and rows from 0, so entry 3 uses row 2. The added 105 and 50 move
        // the point from the entry's corner towards its middle.
        w.Tap({796 + 105, 1 + menus::kSideMenuRows[size_t(c.entry - 1)] + 50});
        EXPECT_EQ(w.scene(), c.scene) << c.entry;
        const auto messages = w.TraceLines("message");
        // Just the click: opening the scenes sends no message of its own.
        ASSERT_EQ(messages.size(), 1u) << c.entry;
        EXPECT_NE(messages[0].find("buttonPressed_Menu"), std::string::npos);
    }
}

}  // namespace
