// The main menu: what the showcase shows for the stored car and track, where the race
// button and the side menu lead, and the upgrade operations.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/menus/MenuScript.h"
#include "game/shell/Loading.h"
#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

// Centres of the controls on the 1024 × 768 test screen (canvas scale 1, so sx = sy = 1).
eng::Vec2 SideEntry(int k) { return {794 + 105, 1 + menus::kSideMenuRows[size_t(k - 1)] + 50}; }
// Middle of the race button's rectangle {416, 646, 220, 100}, the one the pad test reads back from
// the focus: 416 + 110 and 646 + 50 give (526, 696).
constexpr eng::Vec2 kRaceButton{416 + 110, 646 + 50};
// The quit dialog's buttons (drawn without the canvas offset).
constexpr eng::Vec2 kYes{347 + 65, 444 + 25}, kNo{547 + 65, 444 + 25};

// Holds a test world and the menu script in it. The scenes given are the ones a test wants the
// menu to be able to reach; leaving one out is how a track or screen that the game lacks is tried.
// Opening is a separate step, so a test can fill the store first, and menu stays null until then.
struct MainMenu {
    explicit MainMenu(std::vector<std::string> scenes = {"CarScene"}) : w(1024, 768, std::move(scenes)) {}
    void Open() {
        w.TraceGui();
        w.Open("MainMenu");
        w.Frame();
        menu = w.engine.FindFirst<MenuScript>();
        // A failed ASSERT leaves this function but not the test that called it, so the test would
        // go on with a null menu.
        ASSERT_NE(menu, nullptr);
    }
    // Holds the key for one frame and releases it for another. The release frame matters: without
    // it a second Press of the same key would look like one long press and not like a new one.
    void Press(const char* key) {
        w.input->SetKey(key, true);
        w.Frame();
        w.input->SetKey(key, false);
        w.Frame();
    }
    bool DialogShown() { return !w.Widgets({"\"text\":\"YES\""}).empty() && !w.Widgets({"\"text\":\"NO\""}).empty(); }
    MenuWorld w;
    MenuScript* menu = nullptr;
};

TEST(MainMenu, FreshStoreShowsCarZeroTrackZeroThreeLapsAndZeroCounters) {
    MainMenu m;
    // Checked before the menu opens, so the 3 read further down must have been written by the menu
    // itself.
    EXPECT_FALSE(m.w.store.HasKey("NumberofLap"));
    m.w.TraceGui();
    m.w.Open("MainMenu");
    m.w.Frame();
    EXPECT_EQ(m.w.store.GetInt("NumberofLap"), 3);
    // Stored when the menu starts, so its very first pass already shows 3 laps.
    EXPECT_EQ(m.w.Widgets({"\"kind\":\"label\"", "\"text\":\"3\""}).size(), 1u);
    m.w.TraceGui();
    m.w.Frame();
    const auto car = m.w.Widgets({"\"texture\":\"car_side_0\""});
    ASSERT_EQ(car.size(), 1u);
    EXPECT_EQ(MenuWorld::RectOf(car[0]), (eng::Rect{1, 461, 350, 250}));
    for (const char* text : {"Mountain Valley", "2.05 Km"})
        EXPECT_EQ(m.w.Widgets({std::string("\"text\":\"") + text + "\""}).size(), 1u) << text;
    // Laps, the fixed "4", and both counters.
    EXPECT_EQ(m.w.Widgets({"\"kind\":\"label\"", "\"text\":\"3\""}).size(), 1u);
    EXPECT_EQ(m.w.Widgets({"\"kind\":\"label\"", "\"text\":\"4\""}).size(), 1u);
    // Sought as a whole text, so no other number ending in 0 is counted. The two counters are told
    // apart by their x, 901 and then 961, in drawing order.
    const auto zeros = m.w.Widgets({"\"kind\":\"label\"", "\"text\":\"0\""});
    ASSERT_EQ(zeros.size(), 2u);
    EXPECT_EQ(MenuWorld::RectOf(zeros[0]).x, 901);
    EXPECT_EQ(MenuWorld::RectOf(zeros[1]).x, 961);
}

// One bar width serves all three stat bars of a car. A null texture means that the stored number
// belongs to no car, and then the bars are expected to be missing as well.
struct CarCase {
    int carNumber;
    const char* texture;  // nullptr: no picture
    float width, height, bar;
};

TEST(MainMenu, CarPictureAndStatBarsFollowTheStoredCar) {
    const CarCase cases[] = {
        {0, "car_side_0", 350, 250, 73},
        {1, "car_side_1", 320, 220, 73},
        {2, "car_side_2", 320, 220, 73},
        {3, "car_side_3", 350, 250, 145},
        {4, "car_side_4", 350, 250, 220},
        {5, "car_side_5", 350, 250, 220},
        {6, nullptr, 0, 0, 0},
        {-1, nullptr, 0, 0, 0},
    };
    for (const CarCase& c : cases) {
        MainMenu m;
        m.w.store.SetInt("CarNumber", c.carNumber);
        m.Open();
        // The prefix has no number and no closing quote, so it matches the picture of any car.
        // Exactly one hit therefore also proves that no second car is drawn.
        const auto pictures = m.w.Widgets({"\"texture\":\"car_side_"});
        const auto bars = m.w.Widgets({"\"texture\":\"stat_bar\""});
        if (!c.texture) {
            // Numbers just outside the list, 6 and -1, leave the showcase empty. This is unlike
            // the garage, which falls back to car 0.
            EXPECT_TRUE(pictures.empty()) << c.carNumber;
            EXPECT_TRUE(bars.empty()) << c.carNumber;
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u) << c.carNumber;
        EXPECT_NE(pictures[0].find(c.texture), std::string::npos) << pictures[0];
        const eng::Rect r = MenuWorld::RectOf(pictures[0]);
        EXPECT_EQ(r.width, c.width) << c.carNumber;
        EXPECT_EQ(r.height, c.height) << c.carNumber;
        ASSERT_EQ(bars.size(), 3u) << c.carNumber;
        // Left edges of the three bars in drawing order. They do not depend on the car; only the
        // width does.
        const float xs[3] = {386, 403, 419};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(MenuWorld::RectOf(bars[i]).width, c.bar) << c.carNumber;
            EXPECT_EQ(MenuWorld::RectOf(bars[i]).x, xs[i]) << c.carNumber;
        }
    }
}

// Track 7 lies outside the known ones: the race still goes to \"Map3\", but no track name is
// shown. So the name and the scene are decided separately, and a change to one has to keep the
// other in mind.
struct RaceCase {
    int selectedTrack;
    const char* levelName;
    const char* trackName;  // nullptr: no track panel
};

TEST(MainMenu, RaceButtonGoesThroughTheLoadingScreenToTheSelectedTrack) {
    const RaceCase cases[] = {
        {0, "CarScene", "Mountain Valley"}, {1, "desrt", "Desert"}, {2, "Map3", "City"}, {7, "Map3", nullptr}};
    for (const RaceCase& c : cases) {
        MainMenu m({"CarScene", "desrt", "Map3"});
        m.w.store.SetInt("SelectedTrack", c.selectedTrack);
        m.Open();
        EXPECT_EQ(
            m.w.Widgets({"\"kind\":\"label\"", std::string("\"text\":\"") + (c.trackName ? c.trackName : "") + "\""})
                .size(),
            c.trackName ? 1u : 0u)
            << c.selectedTrack;
        // levelName is static and could still hold the right name from an earlier row or test, so
        // it is emptied before the press.
        Loading::levelName.clear();
        m.w.input->PointerDown(0, kRaceButton);
        m.w.Frame();
        EXPECT_EQ(Loading::levelName, c.levelName);
        // One frame with the finger down is enough to be on the loading screen. The release comes
        // later, and the run after it lets Loading pass on to the race.
        EXPECT_EQ(m.w.scene(), "Loading") << c.selectedTrack;
        m.w.input->PointerUp(0, kRaceButton);
        m.w.Run(0.1f);
        EXPECT_EQ(m.w.scene(), c.levelName);
    }
}

TEST(MainMenu, RaceButtonStaysOnTheMenuWhileTheTracksRaceIsNotInTheGame) {
    MainMenu m({"CarScene"});
    m.w.store.SetInt("SelectedTrack", 1);
    m.Open();
    m.w.Tap(kRaceButton);
    m.w.Run(0.2f);
    // The press does write the name, yet the scene does not change, because \"desrt\" is not among
    // this world's scenes. A changed levelName alone is thus no sign that a race was started.
    EXPECT_EQ(Loading::levelName, "desrt");
    EXPECT_EQ(m.w.scene(), "MainMenu");
}

// The garage is the one entry here that passes through the loading screen; the other three switch
// straight to their scene.
struct EntryCase {
    int entry;
    const char* scene;
    bool viaLoading;
};

TEST(MainMenu, SideMenuEntriesLoadTheirScreens) {
    const EntryCase cases[] = {
        {2, "Car Garage", true}, {3, "Tracks", false}, {4, "Settings", false}, {5, "Credits", false}};
    for (const EntryCase& c : cases) {
        MainMenu m({"Car Garage", "Tracks", "Settings", "Credits"});
        m.Open();
        Loading::levelName = "unchanged";
        m.w.Tap(SideEntry(c.entry));
        if (c.viaLoading) {
            EXPECT_EQ(m.w.scene(), "Loading") << c.entry;
            EXPECT_EQ(Loading::levelName, c.scene);
            m.w.Run(0.1f);
        } else {
            // For a direct entry the marker must survive, and the scene has to be reached by the
            // tap alone, without the extra run that the garage gets.
            EXPECT_EQ(Loading::levelName, "unchanged") << c.entry;
        }
        EXPECT_EQ(m.w.scene(), c.scene) << c.entry;
    }
}

TEST(MainMenu, HomeEntryHighlightsAndAMissingScreenIsNotLoaded) {
    MainMenu m(std::vector<std::string>{});
    m.Open();
    m.w.Frame();
    // Entry 1 shows the highlighted picture from the second pass on.
    EXPECT_EQ(m.w.Widgets({"\"texture\":\"side_menu_HOME_on\""}).size(), 1u);
    m.w.TraceGui();
    m.w.Tap(SideEntry(1));
    // The side menu counts its entries from 1 in these tests, selGridInt from 0, so HOME is 0.
    EXPECT_EQ(m.menu->selGridInt, 0);
    // The check applies only to a world that has no garage scene; where one exists, the entry
    // would load it and the test has nothing to say.
    if (m.w.engine.SceneIndexOf("Car Garage") < 0) {
        m.w.Tap(SideEntry(2));
        m.w.Run(0.2f);
        EXPECT_EQ(m.w.scene(), "MainMenu") << "no garage yet: the button does nothing";
    }
}

// A step adds 142 to the stat and takes 1000 coins, and 426, three steps, is full. flagCleared
// means that updateVisible has turned false for the stat that was upgraded.
struct UpgradeCase {
    int car, coins, stat;
    int wantStat, wantCoins;
    bool flagCleared;
};

TEST(MainMenu, UpgradesCostAThousandCoinsUpToFullyUpgraded) {
    const UpgradeCase cases[] = {
        {0, 1000, 284, 426, 0, true},  // the last step clears the button's flag
        {1, 5000, 0, 142, 4000, false},  {2, 2500, 142, 284, 1500, false},
        {0, 999, 142, 142, 999, false},   // not enough coins
        {0, 3000, 426, 426, 3000, true},  // already full: logs, keeps the coins
        {3, 5000, 0, 0, 5000, false},     // car 3 has no upgrades
    };
    // Rows follow the car number and columns follow which: 0 acceleration, 1 speed, 2 brakes. The
    // key names count cars from 1, so car 0 is stored under \"Car1\".
    const char* keys[3][3] = {{"Car1 Acceleration", "Car1 Speed", "Car1 Brakes"},
                              {"Car2 Acceleration", "Car2 Speed", "Car2 Brakes"},
                              {"Car3 Acceleration", "Car3 Speed", "Car3 Brakes"}};
    for (int which = 0; which < 3; ++which)
        for (const UpgradeCase& c : cases) {
            MainMenu m;
            m.w.store.SetInt("CarNumber", c.car);
            m.w.store.SetInt("Toatal Coins", c.coins);
            // Car 3 has no row in the table. A key of another car stands in for it, to show that
            // the call leaves a stored stat and the coins alone.
            const char* key = c.car <= 2 ? keys[c.car][which] : "Car1 Speed";
            m.w.store.SetInt(key, c.stat);
            m.Open();
            if (which == 0) m.menu->UpdateCarAcceleration();
            if (which == 1) m.menu->UpdateCarSpeed();
            if (which == 2) m.menu->UpdateCarBrakes();
            EXPECT_EQ(m.w.store.GetInt(key), c.wantStat) << c.car << " " << which;
            EXPECT_EQ(m.w.store.GetInt("Toatal Coins"), c.wantCoins) << c.car << " " << which;
            // updateVisible counts the stats from 1, hence which + 1. The loop below makes sure
            // that filling one stat does not hide the buttons of the other two.
            EXPECT_EQ(!m.menu->updateVisible(which + 1), c.flagCleared) << c.car << " " << which;
            for (int other = 0; other < 3; ++other)
                if (other != which) {
                    EXPECT_TRUE(m.menu->updateVisible(other + 1));
                }
            const bool logged = !m.w.TraceLines("log").empty() &&
                                m.w.TraceLines("log").back().find("Fully Upgraded") != std::string::npos;
            // The log line belongs to a call on a stat that was already full. The step from 284 to
            // 426 clears the flag too but logs nothing, and car 3 does not log either.
            EXPECT_EQ(logged, c.stat == 426 && c.car <= 2) << c.car << " " << which;
        }
}

// ---------------------------------------------------------------------------
// Quitting from the menu
// ---------------------------------------------------------------------------
TEST(MainMenu, EscapeAsksWhetherToQuitAndEscapeAgainStays) {
    MainMenu m;
    m.Open();
    m.w.TraceGui();
    m.w.Run(0.1f);
    EXPECT_FALSE(m.DialogShown());
    m.w.TraceGui();
    m.Press("Escape");
    m.w.Frame();
    // The script's state and the drawn widgets are checked separately: the flag says that the
    // dialog is open, the YES and NO texts that it is really on the screen. Escape by itself must
    // not request the quit.
    EXPECT_TRUE(m.menu->quitDialogOpen());
    EXPECT_TRUE(m.DialogShown());
    EXPECT_EQ(m.w.Widgets({"\"kind\":\"box\"", "\"skin\":\"main_menu_quit\""}).size(), 1u);
    EXPECT_FALSE(m.w.engine.quitRequested());
    // The menu is still drawn under it, the same as before.
    EXPECT_EQ(m.w.Widgets({"\"texture\":\"car_side_0\""}).size(), 1u);
    m.w.TraceGui();
    m.Press("Escape");
    m.w.Frame();
    EXPECT_FALSE(m.menu->quitDialogOpen());
    EXPECT_FALSE(m.DialogShown());
    EXPECT_FALSE(m.w.engine.quitRequested());
    EXPECT_EQ(m.w.scene(), "MainMenu");
}

TEST(MainMenu, QuitDialogAnswers) {
    enum class How { Key, Tap };
    // how decides which of key and at is used; the other is left null or zero. A Key row must
    // therefore have a key name, since Press passes it straight on.
    const struct {
        const char* name;
        How how;
        const char* key;
        eng::Vec2 at;
        bool quits;
    } cases[] = {
        {"Return", How::Key, "Return", {}, true}, {"YES", How::Tap, nullptr, kYes, true},
        {"NO", How::Tap, nullptr, kNo, false},    {"Escape", How::Key, "Escape", {}, false},
        {"pad B", How::Key, "Pad B", {}, false},  {"a tap beside the buttons", How::Tap, nullptr, {512, 330}, false},
    };
    for (const auto& c : cases) {
        MainMenu m;
        m.Open();
        // Press releases the button again, so the \"pad B\" row below is a second, separate press,
        // and that one closes the dialog without quitting.
        m.Press("Pad B");  // the pad's back button asks too
        ASSERT_TRUE(m.menu->quitDialogOpen()) << c.name;
        if (c.how == How::Key) m.Press(c.key);
        else m.w.Tap(c.at);
        EXPECT_EQ(m.w.engine.quitRequested(), c.quits) << c.name;
        if (c.quits) {
            EXPECT_EQ(m.w.engine.quitReason(), "quit") << c.name;
        }
        // The row is recognised by its name, so renaming it in the table means changing this text
        // as well. A quitting answer closes the dialog too.
        const bool staysOpen = std::string(c.name) == "a tap beside the buttons";
        EXPECT_EQ(m.menu->quitDialogOpen(), staysOpen) << c.name;
    }
}

TEST(MainMenu, ReturnQuitsOnlyWhileTheDialogIsUp) {
    MainMenu m;
    m.Open();
    m.Press("Return");
    m.w.Run(0.1f);
    EXPECT_FALSE(m.w.engine.quitRequested());
    EXPECT_FALSE(m.menu->quitDialogOpen());
}

TEST(MainMenu, MenuUnderTheQuitDialogAnswersNothing) {
    // Both scenes exist in this world, so if a press got through to the menu it would really leave
    // it. With a scene missing, staying on the menu would prove nothing.
    MainMenu m({"CarScene", "Tracks"});
    m.Open();
    m.Press("Escape");
    ASSERT_TRUE(m.menu->quitDialogOpen());
    Loading::levelName = "unchanged";
    m.w.Tap(kRaceButton);
    m.w.Tap(SideEntry(3));
    m.w.Run(0.2f);
    EXPECT_EQ(m.w.scene(), "MainMenu");
    EXPECT_EQ(Loading::levelName, "unchanged");
    EXPECT_TRUE(m.menu->quitDialogOpen());
    m.w.Tap(kNo);
    // The same point as before: now that No has closed the dialog, it opens the tracks. This shows
    // that the earlier tap missed because of the dialog and not because of its position.
    m.w.Tap(SideEntry(3));
    EXPECT_EQ(m.w.scene(), "Tracks") << "and answers again once it is gone";
}

TEST(MainMenu, DPadAndAWorkTheMenuAndTheDialog) {
    MainMenu m({"Tracks"});
    m.Open();
    m.Press("Pad Down");  // the focus shows on the first entry
    // The focus is dereferenced in the lines that follow, so it has to exist first. There is a
    // focus only once the pad has been used.
    ASSERT_TRUE(m.w.gui->focusedRect());
    EXPECT_EQ(m.w.gui->focusedRect()->y, 1 + menus::kSideMenuRows[0]);
    m.Press("Pad Down");
    m.Press("Pad Down");
    // The first press merely shows the focus, so three presses down reach the third entry, row
    // index 2, which is the tracks.
    EXPECT_EQ(m.w.gui->focusedRect()->y, 1 + menus::kSideMenuRows[2]);
    // Left of the column: the race button (the track picture is passed by).
    m.Press("Pad Left");
    EXPECT_EQ(*m.w.gui->focusedRect(), (eng::Rect{416, 646, 220, 100}));
    m.Press("Pad Right");
    m.Press("Pad Up");
    // In the dialog the focus walks its two buttons only.
    m.Press("Pad B");
    ASSERT_TRUE(m.menu->quitDialogOpen());
    // Focus starts anew in the dialog: the first press puts it on YES, wherever it stood in the
    // menu before.
    m.Press("Pad Down");
    EXPECT_EQ(*m.w.gui->focusedRect(), (eng::Rect{347, 444, 130, 50}));
    m.Press("Pad Right");
    EXPECT_EQ(*m.w.gui->focusedRect(), (eng::Rect{547, 444, 130, 50}));
    m.Press("Pad Down");
    EXPECT_EQ(*m.w.gui->focusedRect(), (eng::Rect{547, 444, 130, 50})) << "nothing of the menu under it";
    // A presses the focused button, here NO, so the dialog closes and no quit is requested.
    m.Press("Pad A");
    EXPECT_FALSE(m.menu->quitDialogOpen());
    EXPECT_FALSE(m.w.engine.quitRequested());
    // Back on the menu: the tracks entry, pressed with A.
    m.Press("Pad Down");
    // After the dialog the count begins at the first entry again, so three presses are needed once
    // more. Tracks is a direct entry, so the press of A is enough to get there without a further
    // run.
    m.Press("Pad Down");
    m.Press("Pad Down");
    m.Press("Pad A");
    EXPECT_EQ(m.w.scene(), "Tracks");
}

}  // namespace
