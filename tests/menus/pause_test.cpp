// The pause menu in the player-car test scene: opening it from the HUD's pause key freezes
// the race, its buttons resume, restart or leave after confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/art/paint.h"
#include "content/race/panel_art.h"
#include "game/menus/PauseController.h"
#include "game/player/MyCar.h"
#include "game/shell/Loading.h"
#include "support/race_fixture.h"

namespace {

using race_test::RaceScene;
using race_test::SceneOptions;

// Centres of the menu's buttons on the 1024 × 768 test screen (canvas scale 1).
constexpr eng::Vec2 kResume{522, 283}, kRestart{522, 363}, kMainMenu{522, 443};
// The confirmation shows its two buttons at the points where RESTART and MAIN MENU stood. A second
// tap at the RESTART point therefore cancels, and a tap at the MAIN MENU point confirms whichever
// action is pending.
constexpr eng::Vec2 kCancel = kRestart, kConfirm = kMainMenu;

// A started race with a PauseController added to its scene. The menu pointer is looked up once, in
// the constructor, so it is good only until a test loads or restarts a scene.
struct PauseScene {
    explicit PauseScene(SceneOptions o = {}) : s(WithMenu(std::move(o))) {
        s.StartRace();
        menu = s.engine.FindFirst<PauseController>();
    }
    // Static because it runs in the initialiser of s, before any member exists. It overwrites
    // traceGui and extra, so a test passing its own options can't use those two.
    static SceneOptions WithMenu(SceneOptions o) {
        o.traceGui = true;
        o.extra = [](eng::Engine& e) {
            PauseController& m = e.CreateObject("PauseController").Add<PauseController>();
            // The camera is found by name, so it has to be in the scene by the time this hook
            // runs.
            m.myCamer = eng::ObjectRef(e.FindObject("Main Camera"));
            const content::PauseSkins skins = content::MakePauseSkins();
            m.pauseSkin = skins.pauseSkin;
            m.pauseSkin1 = skins.pauseSkin1;
        };
        return o;
    }
    // Press and release get a frame each, so the GUI sees the pointer go down and come up as two
    // separate events.
    void Tap(eng::Vec2 at) {
        s.input->PointerDown(0, at);
        s.Frame();
        s.input->PointerUp(0, at);
        s.Frame();
    }
    // Ends with Escape up again. The same key is also the menu's way back, so a key left down
    // would mix with the presses that follow.
    void OpenMenu() {
        s.input->SetKey("Escape", true);
        s.Frame();
        s.input->SetKey("Escape", false);
        s.Frame();
    }
    RaceScene s;
    PauseController* menu = nullptr;
};

TEST(PauseMenu, OpeningItFreezesTheRaceAndResumeGoesOn) {
    PauseScene p;
    p.s.Run(1.0f);
    p.OpenMenu();
    ASSERT_TRUE(PauseController::showPauseMenu);
    EXPECT_EQ(p.s.engine.time().timeScale, 0.0f);
    EXPECT_TRUE(MyCar::gamePause);
    EXPECT_TRUE(p.s.camera->paused());
    // Sampled after the menu is up, because the race may still move during the frames that open
    // it.
    const float clock = p.s.myCar->timeCount;
    const eng::Vec3 at = p.s.car->transform().position();
    p.s.Run(2.0f);
    // Exact comparison is meant here: with a time scale of 0 not even a tiny step may be added.
    EXPECT_EQ(p.s.myCar->timeCount, clock) << "the race clock stands";
    EXPECT_EQ(p.s.car->transform().position(), at) << "and so does the car";
    p.Tap(kResume);
    EXPECT_FALSE(PauseController::showPauseMenu);
    EXPECT_FALSE(MyCar::gamePause);
    EXPECT_EQ(p.s.engine.time().timeScale, 1.0f);
    EXPECT_FALSE(p.s.camera->paused());
    p.s.Run(1.0f);
    // One second of running should add about 1.0 to the clock; the bound of 0.9 leaves a tenth of
    // a second of slack.
    EXPECT_GT(p.s.myCar->timeCount, clock + 0.9f);
    // Go is static and outlives the scene, so it is put back by hand for the next test.
    MyCar::Go = false;
}

TEST(PauseMenu, RestartThenCancelThenResumeKeepsTheSameRace) {
    PauseScene p;
    p.OpenMenu();
    p.Tap(kRestart);
    EXPECT_TRUE(p.menu->confirming());
    // Action 1 is the restart, held back until it is confirmed or cancelled.
    EXPECT_EQ(p.menu->pendingAction(), 1);
    p.Tap(kCancel);
    EXPECT_FALSE(p.menu->confirming());
    // The pointer is kept to show that resuming leaves the very same car behaviour in place, with
    // no reload in between.
    MyCar* car = p.s.myCar;
    p.Tap(kResume);
    EXPECT_EQ(p.s.engine.FindFirst<MyCar>(), car);
    EXPECT_TRUE(MyCar::Go);
    MyCar::Go = false;
}

TEST(PauseMenu, ConfirmedRestartStartsTheRaceAfresh) {
    PauseScene p;
    p.OpenMenu();
    p.Tap(kRestart);
    ASSERT_TRUE(p.menu->confirming());
    // The id is copied as a number because the restart replaces the scene's objects. From then on
    // p.s.car and p.menu are stale, so the checks below look everything up again.
    const uint64_t oldCar = p.s.car->id();
    p.Tap(kConfirm);
    EXPECT_FALSE(PauseController::showPauseMenu);
    EXPECT_FALSE(MyCar::gamePause);
    // False here but true after a cancelled restart: this tells a race set up anew from one that
    // was merely resumed.
    EXPECT_FALSE(MyCar::Go);
    EXPECT_EQ(p.s.engine.time().timeScale, 1.0f);
    // This test scene is not one of the tracks' scenes: the race being run starts again.
    const MyCar* fresh = p.s.engine.FindFirst<MyCar>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->object().id(), oldCar);
    EXPECT_FALSE(p.s.engine.FindFirst<PauseController>()->confirming());
}

TEST(PauseMenu, ConfirmedMainMenuGoesThroughTheLoadingScreen) {
    PauseScene p;
    // Both scenes are registered by name before the tap. This Loading scene creates one object and
    // does not move on, so the engine is still in it when the scene index is checked.
    p.s.engine.RegisterScene("Loading", [](eng::Engine& e) { e.CreateObject("Loading screen"); });
    p.s.engine.RegisterScene("MainMenu", [](eng::Engine& e) { e.CreateObject("Menu"); });
    // levelName is static and may hold a value from an earlier test; resetting it makes the later
    // check depend on this test's taps.
    Loading::levelName = "";
    p.OpenMenu();
    p.Tap(kMainMenu);
    p.Tap(kConfirm);
    EXPECT_FALSE(PauseController::showPauseMenu);
    EXPECT_FALSE(MyCar::Go);
    EXPECT_EQ(p.s.engine.time().timeScale, 1.0f);
    EXPECT_EQ(Loading::levelName, "MainMenu");
    EXPECT_EQ(p.s.engine.sceneIndex(), p.s.engine.SceneIndexOf("Loading"));
    EXPECT_EQ(p.s.engine.FindFirst<MyCar>(), nullptr);
}

// Escape and the pad's Start go back a step: out of a confirmation, else out of the menu.
// The press that opened the menu does not close it as it comes up.
TEST(PauseMenu, BackKeyCancelsAConfirmationThenResumes) {
    for (const char* key : {"Escape", "Pad Start"}) {
        PauseScene p;
        // One full press: a frame with the key down, then a frame with it up.
        auto press = [&] {
            p.s.input->SetKey(key, true);
            p.s.Frame();
            p.s.input->SetKey(key, false);
            p.s.Frame();
        };
        press();  // opens it: the pause button is bound to both keys
        ASSERT_TRUE(PauseController::showPauseMenu) << key;
        // If the opening press also counted as a step back, the menu would be gone within this
        // half second.
        p.s.Run(0.5f);
        EXPECT_TRUE(PauseController::showPauseMenu) << key << ": still up after the opening press";
        p.Tap(kRestart);
        ASSERT_TRUE(p.menu->confirming());
        press();
        EXPECT_FALSE(p.menu->confirming()) << key;
        EXPECT_TRUE(PauseController::showPauseMenu) << key << ": one step back at a time";
        // Held, the menu stays up; it goes as the key comes up.
        p.s.input->SetKey(key, true);
        p.s.Run(0.25f);
        EXPECT_TRUE(PauseController::showPauseMenu) << key;
        p.s.input->SetKey(key, false);
        p.s.Frame();
        EXPECT_FALSE(PauseController::showPauseMenu) << key;
        EXPECT_FALSE(MyCar::gamePause) << key;
        EXPECT_EQ(p.s.engine.time().timeScale, 1.0f) << key;
        EXPECT_FALSE(p.s.camera->paused()) << key;
        // The key that closes the menu is also bound to the HUD's pause button. A quarter second
        // more shows that its release isn't taken as a new opening.
        p.s.Run(0.25f);
        EXPECT_FALSE(PauseController::showPauseMenu) << key << ": and it does not open again";
        MyCar::Go = false;
    }
}

// Covers the focus as well as the presses: the first Down only makes it visible, and each change
// between menu and confirmation starts it over.
TEST(PauseMenu, DPadAndAWorkTheButtons) {
    PauseScene p;
    p.OpenMenu();
    auto press = [&](const char* key) {
        p.s.input->SetKey(key, true);
        p.s.Frame();
        p.s.input->SetKey(key, false);
        p.s.Frame();
    };
    press("Pad Down");  // shows the focus on RESUME
    press("Pad Down");  // RESTART
    press("Pad A");
    ASSERT_TRUE(p.menu->confirming()) << "the pad's A pressed RESTART";
    EXPECT_EQ(p.menu->pendingAction(), 1);
    press("Pad Down");  // CANCEL, the confirmation's first button
    press("Pad A");
    EXPECT_FALSE(p.menu->confirming());
    // One Down is enough to reach RESUME. After the cancel the focus starts again from the first
    // button instead of staying on RESTART.
    press("Pad Down");
    press("Pad A");  // RESUME
    EXPECT_FALSE(PauseController::showPauseMenu);
    EXPECT_EQ(p.s.engine.time().timeScale, 1.0f);
    MyCar::Go = false;
}

TEST(PauseMenu, NothingIsDrawnWhileClosedAndTheRaceScenesByTrack) {
    PauseScene p;
    p.s.Run(0.5f);
    const std::vector<std::string> before = p.s.TraceLines("widget");
    // Looks through the widgets of the whole trace, not just those of the last frame.
    for (const std::string& w : before) EXPECT_EQ(w.find("RESUME"), std::string::npos);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(PauseController::RaceSceneOf(0), "CarScene");
    EXPECT_STREQ(PauseController::RaceSceneOf(1), "desrt");
    EXPECT_STREQ(PauseController::RaceSceneOf(2), "Map3");
    MyCar::Go = false;
}

TEST(MenuArt, TextIsSetInTheDejaVuFontsAndAMissingFontSaysSo) {
    content::paint::Canvas c(240, 60);
    ASSERT_TRUE(c.Text("Are you sure?", "DejaVuSans-Bold.ttf", 40, {120, 30}, {1, 1, 1, 1}));
    // left starts at the canvas width and right at 0, so the first inked pixel replaces both.
    int inked = 0, left = 240, right = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y).a > 0.5f) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(inked, 400);
    // The middle of the inked span stands for the text's centre: ink from 30 to 212 would give
    // 121, which is within 6 of 120.
    EXPECT_NEAR((left + right) * 0.5f, 120.0f, 6.0f) << "centred on the point given";
    EXPECT_FALSE(c.Text("x", "NoSuchFont.ttf", 20, {10, 10}, {1, 1, 1, 1}));
    EXPECT_FALSE(c.Text("x", TORQUELINE_BINARY, 20, {10, 10}, {1, 1, 1, 1})) << "not a font";
}

// Art a race may never show is painted only when first used, and then exactly as a
// canvas finished at once would have it.
TEST(MenuArt, DeferredArtIsPaintedOnFirstUseLikeFinishedArt) {
    // Both canvases get their paint from this one lambda, so a difference in the result can come
    // only from the deferring.
    auto draw = [](content::paint::Canvas& c) {
        c.Fill({0.9f, 0.5f, 0.1f, 0.8f}, [](eng::Vec2 q) { return content::paint::Circle(q, {20, 12}, 9); });
        c.Text("Go", "DejaVuSans-Bold.ttf", 14, {20, 12}, {1, 1, 1, 1});
    };
    content::paint::Canvas now(40, 24);
    draw(now);
    const auto finished = now.Finish("now");
    int painted = 0;
    // The painter captures painted and draw by reference and runs later, so both have to outlive
    // the first use of the texture.
    const auto deferred = content::paint::Deferred("later", 40, 24, [&](content::paint::Canvas& c) {
        ++painted;
        draw(c);
    });
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(deferred->width(), 40);
    EXPECT_EQ(deferred->height(), 24);
    EXPECT_EQ(deferred->wrap(), finished->wrap());
    EXPECT_EQ(deferred->filter(), finished->filter());
    EXPECT_EQ(deferred->pixels(), finished->pixels());
    EXPECT_EQ(deferred->GetPixel(20, 12), finished->GetPixel(20, 12));
    // Still one after both pixels() and GetPixel(): the painted result is kept, not made again for
    // each access.
    EXPECT_EQ(painted, 1);

    // The pause and results screens' pictures: the same every time they are made.
    for (auto make : {content::MakeTrophyTexture, content::MakeConfirmTexture}) {
        // Two separate calls, so equal bytes mean that the painting depends on nothing that
        // changes between runs.
        const auto a = make(), b = make();
        EXPECT_EQ(a->pixels(), b->pixels());
        const auto& px = a->pixels();
        // Four bytes per pixel, with no padding between rows.
        EXPECT_EQ(px.size(), size_t(a->width()) * size_t(a->height()) * 4);
        EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint8_t v) { return v > 200; })) << a->name();
    }
}

}  // namespace
