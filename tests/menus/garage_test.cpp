// The garage: what shows for each car and lock state, stepping with the arrows, buying
// through the confirmation and warning dialogs, selecting a car, the side menu, the
// turning model and the messages of every press.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/scene.h"
#include "game/menus/GarageButton.h"
#include "game/shell/Loading.h"
#include "menu_fixture.h"

namespace {

using menu_test::MenuWorld;

// Centres of the controls on the 1024 × 768 test screen (sx = sy = 1).
constexpr eng::Vec2 kRight{676 + 27, 391 + 32}, kLeft{76 + 27, 391 + 32};
constexpr eng::Vec2 kSelect{531 + 100, 661 + 40}, kUnlock{541 + 118, 664 + 33};
// Centres of the dialog buttons whose rectangles the purchase test checks: YES at {240, 400, 130,
// 50} gives (305, 425). YES and NO belong to the confirmation, CANCEL to the warning, so a test
// has to know which dialog is open before it taps.
constexpr eng::Vec2 kYes{240 + 65, 400 + 25}, kNo{440 + 65, 400 + 25}, kCancel{335 + 65, 450 + 25};
// Entries count from 1 while the row table counts from 0, so SideEntry(1) reads kSideMenuRows[0].
// An argument of 0 would wrap to a huge index. The added 1 is sy and 50 reaches the middle of the
// entry.
eng::Vec2 SideEntry(int k) { return {796 + 105, 1 + menus::kSideMenuRows[size_t(k - 1)] + 50}; }

// Indexed by car number. Car 0 is free and has no key, so its slot is null: code that reads the
// table has to skip index 0, as the purchase loop does by starting at 1.
const char* const kUnlockKeys[6] = {nullptr,         "AvailableCar1", "AvailableCar2",
                                    "AvailableCar3", "AvailableCar4", "AvailableCar5"};

// Opens the garage on a prepared store and keeps a snapshot of its widgets. The stored pairs are
// written before the scene opens because the screen takes its car, laps and coins from the store.
// The screen pointer is borrowed from the engine's scene, so once a press has left the garage the
// tests go on with w and the trace alone.
struct GarageScreen {
    explicit GarageScreen(std::vector<std::pair<std::string, int>> stored = {}) {
        for (const auto& [key, value] : stored) w.store.SetInt(key, value);
        w.Open("Car Garage");
        screen = w.engine.FindFirst<GarageButton>();
        Look();
    }
    // One traced frame: its widgets can then be read with Has().
    void Look() {
        // Has, HasAt and Find search the copy in lines, not the live trace. After a tap they still
        // describe the old picture until Look is called again. Restarting the trace at the end
        // also means that Messages() counts from the last Look, so the presses of a test are not
        // mixed with the opening of the scene.
        w.TraceGui();
        w.Frame();
        lines = w.Widgets({});
        w.TraceGui();  // a fresh trace for what follows
    }
    bool Has(std::initializer_list<std::string> parts) const { return Find(parts) != nullptr; }
    // A widget with every one of `parts` at rectangle `r` (screen pixels).
    bool HasAt(std::initializer_list<std::string> parts, const eng::Rect& r) const {
        // Goes through the lines itself instead of calling Find, which stops at the first match: a
        // widget with the same text or skin at another place must not hide the one at r. The
        // rectangle has to match exactly.
        for (const std::string& line : lines) {
            bool all = true;
            for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
            if (all && MenuWorld::RectOf(line) == r) return true;
        }
        return false;
    }
    // Every part must occur in the same line, as a plain substring. The pointer leads into lines,
    // so it is valid until the next Look replaces them, and it is null when nothing matches.
    const std::string* Find(std::initializer_list<std::string> parts) const {
        for (const std::string& line : lines) {
            bool all = true;
            for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
            if (all) return &line;
        }
        return nullptr;
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& line : w.TraceLines("message")) {
            // The 8 skips the characters of the opening \"name\":\" so that at stands on the first
            // letter of the name, which then runs to the next quote. This relies on a message line
            // having a name field.
            const size_t at = line.find("\"name\":\"") + 8;
            out.push_back(line.substr(at, line.find('"', at) - at));
        }
        return out;
    }
    // k is a car number from 0 to 5 and is not range checked here. The list keeps the object; the
    // caller gets a plain pointer.
    eng::Object* model(int k) const { return screen->GOList[size_t(k)].get(); }
    // The car numbers whose models are active.
    std::vector<int> ActiveModels() const {
        // Numbers come out in ascending order. Comparing the result with a one-element list
        // therefore checks two things at once: the wanted model is on and the other five are off.
        std::vector<int> out;
        for (int k = 0; k < int(screen->GOList.size()); ++k)
            if (model(k)->activeSelf()) out.push_back(k);
        return out;
    }
    // Includes the closing quote, so a search is for the whole text: Text(\"7\") finds a label
    // reading 7 but not one reading 70.
    static std::string Text(const std::string& t) { return "\"text\":\"" + t + "\""; }

    MenuWorld w;
    GarageButton* screen = nullptr;
    std::vector<std::string> lines;
};

TEST(GarageScreen, FreshStoreOpensOnTheFreeCarWithThreeLaps) {
    GarageScreen s;
    ASSERT_NE(s.screen, nullptr);
    // One model per car, in car order. The other tests use a car number directly as an index into
    // this list, so the count is asserted before anything reads it.
    ASSERT_EQ(s.screen->GOList.size(), 6u);
    EXPECT_EQ(s.w.store.GetInt("NumberofLap"), 3);
    EXPECT_EQ(s.screen->shownCar(), 0);
    EXPECT_EQ(GarageButton::currentID(), 0);
    EXPECT_TRUE(s.Has({GarageScreen::Text("Peugeot 207")}));
    EXPECT_TRUE(s.Has({"\"texture\":\"select_button\""}));
    EXPECT_FALSE(s.Has({"\"skin\":\"garage_unlock\""}));
    EXPECT_FALSE(s.Has({"Points Required"}));
    EXPECT_TRUE(s.Has({"\"skin\":\"arrow_right\""}));
    EXPECT_FALSE(s.Has({"\"skin\":\"arrow_left\""}));
    EXPECT_TRUE(s.Has({"\"texture\":\"side_menu_GARAGE_on\""}));
    EXPECT_TRUE(s.Has({"\"texture\":\"garage_frame\""}));
    EXPECT_EQ(s.ActiveModels(), std::vector<int>{0});
    EXPECT_EQ(s.w.store.GetInt("CarNumber"), 0) << "opening stores no car";
}

TEST(GarageScreen, StoredLapsAreKeptAndStoredCoinsAndWinsShow) {
    // The key names must be spelt exactly as here, \"Toatal Coins\" included, because the screen
    // looks the values up under these names. The lap count of 2 differs from the 3 a fresh store
    // gets, so overwriting it on opening would show.
    GarageScreen s({{"NumberofLap", 2}, {"Toatal Coins", 1234}, {"Race Wins", 7}});
    EXPECT_EQ(s.w.store.GetInt("NumberofLap"), 2);
    const std::string* coins = s.Find({GarageScreen::Text("1234")});
    const std::string* wins = s.Find({GarageScreen::Text("7")});
    ASSERT_TRUE(coins && wins);
    EXPECT_EQ(MenuWorld::RectOf(*coins), (eng::Rect{901, 16, 350, 200}));
    EXPECT_EQ(MenuWorld::RectOf(*wins), (eng::Rect{961, 61, 350, 200}));
}

// One row is a car in one lock state. The price stays the same whether or not the car is bought;
// what changes is whether it is asked for on the screen. The name's rectangle is listed per row
// because it differs with the name.
struct ShownCase {
    int car;
    bool bought;
    const char* name;
    eng::Rect nameRect;  // with sx = sy = 1 added
    const char *engine, *power, *topSpeed;
    int price;
};

TEST(GarageScreen, EachCarShowsItsDataArrowsAndSelectOrUnlock) {
    const ShownCase cases[] = {
        {0, false, "Peugeot 207", {331, 161, 200, 100}, "L4", "240 HP", "140 Km/h", 0},
        {1, false, "Hummer H2", {346, 161, 200, 100}, "V8", "393 HP", "160 Km/h", 1000},
        {1, true, "Hummer H2", {346, 161, 200, 100}, "V8", "393 HP", "160 Km/h", 1000},
        {2, false, "Nissan Pathfinder", {301, 161, 250, 100}, "V6", "260 HP", "184 Km/h", 2000},
        {3, false, "Ferrari California", {296, 161, 250, 100}, "V8", "453 HP", "310 Km/h", 5000},
        {4, true, "Mercedes Benz Mclaren", {271, 161, 300, 100}, "V8", "617 HP", "338 Km/h", 7000},
        {5, false, "Lamborghini Aventador", {266, 161, 300, 100}, "V12", "691 HP", "370 Km/h", 12000},
        {5, true, "Lamborghini Aventador", {266, 161, 300, 100}, "V12", "691 HP", "370 Km/h", 12000},
    };
    for (const ShownCase& c : cases) {
        // The stored car number makes the garage open straight on the car, without stepping
        // through the others. The unlock key is added for bought rows alone, and car 0 is listed
        // as not bought, so its null key is not touched.
        std::vector<std::pair<std::string, int>> stored{{"CarNumber", c.car}};
        if (c.bought) stored.emplace_back(kUnlockKeys[c.car], 1);
        GarageScreen s(stored);
        const std::string where = std::string(c.name) + (c.bought ? " bought" : "");
        EXPECT_EQ(s.screen->shownCar(), c.car) << where;
        const std::string* name = s.Find({GarageScreen::Text(c.name)});
        ASSERT_NE(name, nullptr) << where;
        EXPECT_EQ(MenuWorld::RectOf(*name), c.nameRect) << where;
        // This \"Yes\" is a fixed entry of the data panel, at the same place for each car in the
        // table. The search respects case, so it cannot be confused with the dialog's YES button.
        const std::string* yes = s.Find({GarageScreen::Text("Yes")});
        ASSERT_NE(yes, nullptr) << where;
        EXPECT_EQ(MenuWorld::RectOf(*yes), (eng::Rect{626, 531, 50, 50})) << where;
        EXPECT_TRUE(s.HasAt({GarageScreen::Text(c.engine)}, {621, 566, 50, 50})) << where;
        EXPECT_TRUE(s.HasAt({GarageScreen::Text(c.power)}, {616, 596, 80, 50})) << where;
        EXPECT_TRUE(s.HasAt({GarageScreen::Text(c.topSpeed)}, {611, 631, 120, 50})) << where;
        EXPECT_EQ(s.screen->price(), c.price) << where;
        // The rule the rest of the loop leans on: car 0 needs no purchase, any other car needs its
        // key set to 1. The select button shows exactly when this holds; the lock box, unlock
        // button and price label show exactly when it does not.
        const bool available = c.car == 0 || c.bought;
        EXPECT_EQ(s.screen->Available(c.car), available) << where;
        EXPECT_EQ(s.Has({"\"texture\":\"select_button\""}), available) << where;
        // The lock picture and the unlock button share one skin, so the widget kind and the
        // rectangle are needed to tell them apart.
        EXPECT_EQ(s.HasAt({"\"kind\":\"box\"", "\"skin\":\"garage_unlock\""}, {1, 166, 780, 250}), !available) << where;
        EXPECT_EQ(s.HasAt({"\"kind\":\"button\"", "\"skin\":\"garage_unlock\""}, {541, 664, 236, 66}), !available)
            << where;
        // The price label carries no sx, sy.
        const std::string price = std::to_string(c.price) + " Points Required";
        // For car 0 this looks for \"0 Points Required\" and expects it to be missing: a free car
        // shows no price at all, not a price of zero.
        EXPECT_EQ(s.HasAt({GarageScreen::Text(price)}, {10, 230, 300, 100}), !available) << where;
        EXPECT_EQ(s.Has({"\"skin\":\"arrow_left\""}), c.car != 0) << where;
        EXPECT_EQ(s.Has({"\"skin\":\"arrow_right\""}), c.car != 5) << where;
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{c.car}) << where;
    }
}

TEST(GarageScreen, ArrowsStepThroughTheSixCarsAndStopAtTheEnds) {
    GarageScreen s;
    for (int want = 1; want <= 5; ++want) {
        s.w.Tap(kRight);
        EXPECT_EQ(s.screen->shownCar(), want);
        // currentID is read through the class, without a screen object, and has to follow the
        // shown car at each step.
        EXPECT_EQ(GarageButton::currentID(), want);
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{want});
    }
    s.w.Tap(kRight);  // hidden on the last car: nothing there to press
    EXPECT_EQ(s.screen->shownCar(), 5);
    for (int want = 4; want >= 0; --want) {
        s.w.Tap(kLeft);
        EXPECT_EQ(s.screen->shownCar(), want);
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{want});
    }
    s.w.Tap(kLeft);  // hidden on the first car
    EXPECT_EQ(s.screen->shownCar(), 0);
    // Twelve taps were made but ten messages are expected: five steps up and five down. The two
    // taps on hidden arrows must send nothing.
    EXPECT_EQ(s.Messages(), std::vector<std::string>(10, "buttonPressed_SetCar"));
    EXPECT_EQ(s.w.store.GetInt("CarNumber"), 0) << "stepping stores nothing";
}

TEST(GarageScreen, ShowIdClampsIntoTheModelList) {
    const std::pair<int, int> cases[] = {{9, 5}, {6, 5}, {-3, 0}, {-1, 0}, {2, 2}};
    GarageScreen s;
    for (const auto& [asked, want] : cases) {
        // The same screen serves all rows, so each call also has to switch off the model left by
        // the one before. Too high a number ends on the last car (9 gives 5), a negative one on
        // the first (-3 gives 0).
        s.screen->ShowID(asked);
        EXPECT_EQ(s.screen->shownCar(), want) << asked;
        EXPECT_EQ(GarageButton::currentID(), want) << asked;
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{want}) << asked;
    }
}

// A stored car number outside 0..5 (a damaged or edited store) opens on the free car, and
// the arrows step from there: at INT_MAX the next arrow overflowed.
TEST(GarageScreen, AStoredCarOutsideTheListOpensOnTheFreeCar) {
    for (const int stored : {7, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // Opening follows another rule than ShowID: a stored 7 leads to car 0, where ShowID(7)
        // would clamp to car 5. The bad number stays in the store, since neither opening nor
        // stepping writes CarNumber.
        GarageScreen s({{"CarNumber", stored}});
        EXPECT_EQ(s.screen->shownCar(), 0) << stored;
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{0}) << stored;
        EXPECT_TRUE(s.Has({"\"texture\":\"select_button\""})) << stored;
        s.w.Tap(kRight);
        EXPECT_EQ(s.screen->shownCar(), 1) << stored;
        EXPECT_EQ(s.ActiveModels(), std::vector<int>{1}) << stored;
        EXPECT_EQ(s.w.store.GetInt("CarNumber"), stored) << stored << ": browsing stores nothing";
    }
}

enum class Answer { Yes, No, Cancel };

// The answer has to suit the dialog: Yes and No go with confirms true, Cancel with false. When the
// car is bought, wantCoins is coins minus the price, for example 6000 - 1000 = 5000 for car 1.
struct BuyCase {
    int car, coins;
    bool confirms;  // the confirmation dialog opens, else the warning
    Answer answer;
    int wantCoins;
    bool bought;
};

TEST(GarageScreen, UnlockAsksFirstAndYesBuysTheCar) {
    const BuyCase cases[] = {
        {3, 5000, true, Answer::Yes, 0, true},  // bought with exactly its price
        {1, 6000, true, Answer::Yes, 5000, true}, {5, 20000, true, Answer::Yes, 8000, true},
        {2, 6000, true, Answer::No, 6000, false}, {3, 4999, false, Answer::Cancel, 4999, false},
        {4, 0, false, Answer::Cancel, 0, false},  {5, 11999, false, Answer::Cancel, 11999, false},
    };
    for (const BuyCase& c : cases) {
        GarageScreen s({{"CarNumber", c.car}, {"Toatal Coins", c.coins}});
        const std::string where = "car " + std::to_string(c.car) + " with " + std::to_string(c.coins);
        // The dialog opens on the press and stays open over the following frames, so the frame
        // drawn by Look shows it. Having exactly the price is enough to get the confirmation (5000
        // for car 3), while one coin less gives the warning.
        s.w.Tap(kUnlock);
        s.Look();
        EXPECT_EQ(s.screen->confirmationShown(), c.confirms) << where;
        EXPECT_EQ(s.screen->warningShown(), !c.confirms) << where;
        const char* dialog = c.confirms ? "\"skin\":\"garage_confirmation\"" : "\"skin\":\"garage_warning\"";
        EXPECT_TRUE(s.HasAt({"\"kind\":\"box\"", dialog},
                            c.confirms ? eng::Rect{205, 220, 400, 240} : eng::Rect{205, 270, 400, 240}))
            << where;
        EXPECT_EQ(s.HasAt({GarageScreen::Text("YES")}, {240, 400, 130, 50}), c.confirms) << where;
        EXPECT_EQ(s.HasAt({GarageScreen::Text("NO")}, {440, 400, 130, 50}), c.confirms) << where;
        EXPECT_EQ(s.HasAt({GarageScreen::Text("CANCEL")}, {335, 450, 130, 50}), !c.confirms) << where;
        // While a dialog is open the arrows are gone and the price label takes its skin.
        EXPECT_FALSE(s.Has({"\"skin\":\"arrow_left\""})) << where;
        EXPECT_FALSE(s.Has({"\"skin\":\"arrow_right\""})) << where;
        EXPECT_TRUE(s.Has({"Points Required", dialog})) << where;
        EXPECT_EQ(s.w.store.GetInt("Toatal Coins"), c.coins) << where << ": the press alone takes nothing";

        // Taps the button that the open dialog offers. Any of the three closes the dialog, and Yes
        // alone changes the coins and the unlock key.
        s.w.Tap(c.answer == Answer::Yes ? kYes : c.answer == Answer::No ? kNo : kCancel);
        s.Look();
        EXPECT_FALSE(s.screen->confirmationShown()) << where;
        EXPECT_FALSE(s.screen->warningShown()) << where;
        EXPECT_EQ(s.w.store.GetInt("Toatal Coins"), c.wantCoins) << where;
        // Looks at all five keys, not just the one of this car, so a purchase that unlocked a
        // second car would be noticed.
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(s.w.store.GetInt(kUnlockKeys[k]), (c.bought && k == c.car) ? 1 : 0) << where << " key " << k;
        EXPECT_EQ(s.Has({"\"texture\":\"select_button\""}), c.bought) << where;
        EXPECT_EQ(s.Has({"\"skin\":\"garage_unlock\""}), !c.bought) << where;
        // No row uses car 0, so the left arrow has to come back whichever car is shown, the last
        // one included.
        EXPECT_TRUE(s.Has({"\"skin\":\"arrow_left\""})) << where << ": browsing again";
        EXPECT_EQ(s.w.store.GetInt("CarNumber"), c.car) << where << ": buying selects nothing";
        EXPECT_EQ(s.w.scene(), "Car Garage") << where;
    }
}

TEST(GarageScreen, EveryPurchasePressClicksTheSelectSound) {
    GarageScreen s({{"CarNumber", 2}, {"Toatal Coins", 2500}});
    s.w.Tap(kUnlock);
    // No leaves the 2500 coins alone, so the second press on Unlock can still afford the 2000 and
    // Yes leaves 500. Four presses, four clicks; closing a dialog clicks just like opening it.
    s.w.Tap(kNo);
    s.w.Tap(kUnlock);
    s.w.Tap(kYes);
    EXPECT_EQ(s.Messages(), std::vector<std::string>(4, "buttonPressed_Select"));
    EXPECT_EQ(s.w.store.GetInt("Toatal Coins"), 500);
    EXPECT_EQ(s.w.store.GetInt("AvailableCar2"), 1);
    GarageScreen poor({{"CarNumber", 2}, {"Toatal Coins", 100}});
    poor.w.Tap(kUnlock);
    poor.w.Tap(kCancel);
    EXPECT_EQ(poor.Messages(), std::vector<std::string>(2, "buttonPressed_Select"));
}

TEST(GarageScreen, SelectingAnAvailableCarStoresItAndGoesToTheMenuThroughLoading) {
    const std::pair<int, bool> cases[] = {{0, false}, {4, true}, {5, true}};
    for (const auto& [car, bought] : cases) {
        std::vector<std::pair<std::string, int>> stored{{"CarNumber", 0}};
        if (bought) stored.emplace_back(kUnlockKeys[car], 1);
        GarageScreen s(stored);
        // Steps from car 0 with the arrows, past cars that are still locked: locked cars can be
        // looked at, they just cannot be selected.
        for (int k = 0; k < car; ++k) s.w.Tap(kRight);
        ASSERT_EQ(s.screen->shownCar(), car);
        s.w.TraceGui();
        // levelName is static and keeps its value between tests. Giving it a value that is no
        // scene name shows that this very press set it.
        Loading::levelName = "unchanged";
        // The finger goes down and is held for one frame. The car is stored and the scene changes
        // on the press itself, before the release, and the glow picture is drawn in that same
        // frame.
        s.w.input->PointerDown(0, kSelect);
        s.w.Frame();
        EXPECT_EQ(s.w.store.GetInt("CarNumber"), car);
        EXPECT_EQ(Loading::levelName, "MainMenu") << car;
        EXPECT_EQ(s.w.scene(), "Loading") << car;
        const auto pressed = s.w.Widgets({"\"texture\":\"select_glow\""});
        ASSERT_EQ(pressed.size(), 1u) << car;
        EXPECT_EQ(MenuWorld::RectOf(pressed[0]), (eng::Rect{543, 666, 175, 80}));
        const auto messages = s.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "buttonPressed_Select");
        s.w.input->PointerUp(0, kSelect);
        // Loading needs a little time to move on to the scene in levelName, so the menu is
        // expected after this run and not right after the press.
        s.w.Run(0.1f);
        EXPECT_EQ(s.w.scene(), "MainMenu") << car;
    }
}

TEST(GarageScreen, ALockedCarCannotBeSelected) {
    // Coins for any car are there, so it is the missing purchase and not the price that keeps car
    // 2 from being selected.
    GarageScreen s({{"Toatal Coins", 99999}});
    s.w.Tap(kRight);
    s.w.Tap(kRight);
    ASSERT_EQ(s.screen->shownCar(), 2);
    Loading::levelName = "unchanged";
    // On a locked car this point, (631, 701), falls inside the unlock button at {541, 664, 236,
    // 66}. The press asks about buying and neither stores the car nor takes anything.
    s.w.Tap(kSelect);
    s.w.Run(0.1f);
    EXPECT_EQ(s.w.scene(), "Car Garage");
    EXPECT_EQ(Loading::levelName, "unchanged");
    EXPECT_EQ(s.w.store.GetInt("CarNumber"), 0);
    EXPECT_EQ(s.w.store.GetInt("AvailableCar2"), 0);
}

TEST(GarageScreen, SideMenuEntriesGoThroughTheLoadingScreen) {
    const std::pair<int, const char*> cases[] = {{1, "MainMenu"}, {3, "Tracks"}, {4, "Settings"}, {5, "Credits"}};
    for (const auto& [entry, scene] : cases) {
        GarageScreen s;
        Loading::levelName = "unchanged";
        s.w.Tap(SideEntry(entry));
        EXPECT_EQ(s.w.scene(), "Loading") << entry;
        EXPECT_EQ(Loading::levelName, scene) << entry;
        EXPECT_EQ(s.Messages(), std::vector<std::string>{"buttonPressed_Menu"}) << entry;
        s.w.Run(0.1f);
        EXPECT_EQ(s.w.scene(), scene) << entry;
    }
    GarageScreen own({{"CarNumber", 3}, {"Toatal Coins", 9000}});
    own.w.Tap(kUnlock);  // the side menu works with a dialog open too
    Loading::levelName = "unchanged";
    // Entry 2 is the garage itself. It clicks like the others but starts no loading, so the scene
    // and levelName stay as they were.
    own.w.Tap(SideEntry(2));
    own.w.Run(0.1f);
    EXPECT_EQ(own.w.scene(), "Car Garage");
    EXPECT_EQ(Loading::levelName, "unchanged");
    EXPECT_EQ(own.Messages(), (std::vector<std::string>{"buttonPressed_Select", "buttonPressed_Menu"}));
}

float Yaw(const eng::Object& o) {
    // Angle about the vertical in degrees: 0 when facing along +z and 90 when facing along +x.
    // atan2 jumps from 180 to -180, so two readings have to be compared with DeltaAngle and not by
    // plain subtraction.
    const eng::Vec3 f = o.transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

TEST(GarageScreen, OnlyTheShownModelTurnsTwentyDegreesASecondInItsPlace) {
    GarageScreen s({{"CarNumber", 2}});
    std::vector<float> before;
    for (int k = 0; k < 6; ++k) before.push_back(Yaw(*s.model(k)));
    s.w.Run(1.0f);  // 60 frames of 1/60 s
    for (int k = 0; k < 6; ++k) {
        const float turned = eng::DeltaAngle(before[size_t(k)], Yaw(*s.model(k)));
        // The sign is dropped because the test fixes the speed, not the direction. One frame turns
        // 20 / 60, about 0.33 degrees, so the tolerance of 0.05 is tight enough to notice a single
        // frame too many or too few.
        EXPECT_NEAR(std::fabs(turned), k == 2 ? 20.0f : 0.0f, 0.05f) << k;
        // All six models stand on the same spot, which works because one at a time is active.
        // Turning must not shift them.
        const eng::Vec3 at = s.model(k)->transform().position();
        EXPECT_NEAR(glm::length(at - eng::Vec3(-4, 0.2f, -6)), 0.0f, 1e-4f) << k;
        EXPECT_NEAR(s.model(k)->transform().up().y, 1.0f, 1e-4f) << k << ": turns about the vertical only";
    }
    EXPECT_EQ(s.ActiveModels(), std::vector<int>{2});
    // The next car turns from now on; the previous one stops where it was.
    s.w.Tap(kRight);
    // Read after the tap, since the frames of the tap may already have turned car 3. From here
    // half a second at 20 degrees a second makes 10.
    const float stopped = Yaw(*s.model(2)), next = Yaw(*s.model(3));
    s.w.Run(0.5f);
    EXPECT_NEAR(eng::DeltaAngle(stopped, Yaw(*s.model(2))), 0.0f, 0.05f);
    EXPECT_NEAR(std::fabs(eng::DeltaAngle(next, Yaw(*s.model(3)))), 10.0f, 0.05f);
    EXPECT_EQ(s.ActiveModels(), std::vector<int>{3});
}

TEST(GarageScreen, ModelsComeWithoutPhysicsAndStartOnTheSpot) {
    GarageScreen s;
    for (int k = 0; k < 6; ++k) {
        eng::Object* m = s.model(k);
        ASSERT_NE(m, nullptr);
        // The models are for show: with a rigid body they could be moved by the physics, and the
        // garage needs them to stay on their common spot. The \"Body\" child shows that a car was
        // really built.
        EXPECT_EQ(m->Get<eng::RigidBody>(), nullptr) << k;
        EXPECT_NE(m->FindChild("Body"), nullptr) << k;
    }
    EXPECT_EQ(s.w.engine.FindObject("Garage Button")->transform().position(), GarageButton::kModelPosition);
}

}  // namespace
