// A race driven by a game controller as the player's would be: a virtual pad attached to
// SDL's joystick layer, read by the game window's own event pump (on SDL's offscreen video
// driver), steers, accelerates, brakes, resets and pauses the player's car, and can be
// pulled out and plugged in again (SDL recentres a pad that goes; the window lets go of it
// too, and of a pad whose events stop when the window loses the focus).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "content/race/panel_art.h"
#include "engine/window.h"
#include "game/menus/PauseController.h"
#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

std::unique_ptr<eng::Window> OpenWindow(std::string& why) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The offscreen window never has the keyboard focus, and SDL keeps a game's pad
    // events from it while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return eng::Window::Create(eng::WindowDef{.width = 320, .height = 240, .vsync = false}, &why);
}

// A controller with SDL's standard layout: axis k is SDL_CONTROLLER_AXIS k, button k is
// SDL_CONTROLLER_BUTTON k.
class VirtualPad {
public:
    bool Plug() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0) return false;
        joystick_ = SDL_JoystickOpen(index);
        index_ = index;
        return joystick_ != nullptr;
    }
    void Unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }
    ~VirtualPad() { Unplug(); }
    void Axis(SDL_GameControllerAxis a, float v) {
        SDL_JoystickSetVirtualAxis(joystick_, a, Sint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    }
    void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }

private:
    SDL_Joystick* joystick_ = nullptr;
    int index_ = -1;
};

struct PadRace {
    PadRace()
        : s({.tranmission = 0,  // manual throttle: the car moves only on the right trigger
             .extra = [](eng::Engine& e) {
                 PauseController& m = e.CreateObject("PauseController").Add<PauseController>();
                 const content::PauseSkins skins = content::MakePauseSkins();
                 m.pauseSkin = skins.pauseSkin;
                 m.pauseSkin1 = skins.pauseSkin1;
             }}) {
        window = OpenWindow(why);
    }
    // One frame as the windowed game runs it: the events, then the frame.
    void Frame() {
        window->PumpEvents(*s.input);
        s.Frame();
    }
    void Run(float seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) Frame();
    }
    void Tap(SDL_GameControllerButton b) {
        pad.Button(b, true);
        Frame();
        pad.Button(b, false);
        Frame();
    }
    float forwardSpeed() { return glm::dot(s.body().velocity(), s.car().transform().forward()); }

    GameCarScene s;
    std::string why;
    std::unique_ptr<eng::Window> window;
    VirtualPad pad;
};

#define REQUIRE_WINDOW(r)                                                                     \
    if (!(r).window) GTEST_SKIP() << "no offscreen window with OpenGL 3.3 here: " << (r).why; \
    ASSERT_TRUE((r).pad.Plug()) << SDL_GetError();

TEST(VirtualPad, DrivesTheRaceSteersAcceleratesBrakesAndReverses) {
    PadRace r;
    REQUIRE_WINDOW(r);
    r.Frame();
    EXPECT_EQ(r.window->gamepadCount(), 1) << "opened as it was plugged in";
    // A starts the race as Return does.
    r.Tap(SDL_CONTROLLER_BUTTON_A);
    for (int i = 0; i < 60 * 7 && !MyCar::Go; ++i) r.Frame();
    ASSERT_TRUE(MyCar::Go);
    r.Run(0.5f);
    EXPECT_LT(std::fabs(r.forwardSpeed()), 0.3f) << "no throttle without the trigger";

    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    r.Run(3.0f);
    const float fast = r.forwardSpeed();
    EXPECT_GT(fast, 8.0f) << "the right trigger accelerates";

    // Full right on the stick turns the front wheels right and the car with them.
    const float heading = r.s.heading();
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
    r.Run(0.3f);
    EXPECT_GT(r.s.myCar().FrontLeftWheel->steerAngle, 2.0f);
    r.Run(0.4f);
    const float turned = eng::DeltaAngle(heading, r.s.heading());
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    r.Run(0.3f);
    EXPECT_NEAR(r.s.myCar().FrontLeftWheel->steerAngle, 0.0f, 0.5f) << "and the centred stick straightens them";
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -1);
    r.Run(0.3f);
    EXPECT_LT(r.s.myCar().FrontLeftWheel->steerAngle, -2.0f);
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_GT(std::fabs(turned), 3.0f);

    // The left trigger brakes, then backs the car up.
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    const float before = r.forwardSpeed();
    r.Run(0.5f);
    EXPECT_LT(r.forwardSpeed(), before - 2.0f) << "braking";
    r.Run(6.0f);
    EXPECT_LT(r.forwardSpeed(), -0.5f) << "reversing";
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    MyCar::Go = false;
}

TEST(VirtualPad, YResetsTheCarAndStartPausesAndResumes) {
    PadRace r;
    REQUIRE_WINDOW(r);
    r.Frame();
    r.Tap(SDL_CONTROLLER_BUTTON_START);  // Start also ends the intro
    for (int i = 0; i < 60 * 7 && !MyCar::Go; ++i) r.Frame();
    ASSERT_TRUE(MyCar::Go);
    r.Run(0.3f);

    eng::Transform& t = r.s.car().transform();
    t.setRotation(eng::QuatFromEuler({0, 0, 170}));  // on its roof
    t.setPosition(t.position() + eng::Vec3(0, 0.8f, 0));
    r.Frame();
    ASSERT_LT(t.up().y, 0);
    r.Tap(SDL_CONTROLLER_BUTTON_Y);
    r.Run(1.5f);
    EXPECT_GT(t.up().y, 0.97f) << "Y rights the car";

    r.Tap(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(PauseController::showPauseMenu) << "Start pauses";
    EXPECT_EQ(r.s.engine.time().timeScale, 0.0f);
    r.Run(0.3f);
    EXPECT_TRUE(PauseController::showPauseMenu);
    r.Tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(PauseController::showPauseMenu) << "and Start again resumes";
    EXPECT_EQ(r.s.engine.time().timeScale, 1.0f);

    // At once again (the frame after it resumed): it opens and stays up.
    r.Tap(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(PauseController::showPauseMenu);
    r.Run(0.2f);
    EXPECT_TRUE(PauseController::showPauseMenu);
    // The D-pad and A work the pause menu: down to RESUME, A.
    ASSERT_TRUE(PauseController::showPauseMenu);
    r.Tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    r.Tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(PauseController::showPauseMenu);
    MyCar::Go = false;
}

TEST(VirtualPad, PullingThePadOutLetsGoOfWhatItHeldAndAnotherIsOpened) {
    PadRace r;
    REQUIRE_WINDOW(r);
    r.Frame();
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -1);
    r.pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    r.Frame();
    ASSERT_TRUE(r.s.input->GetKey("Pad RT"));
    ASSERT_TRUE(r.s.input->GetKey("Pad X"));
    EXPECT_FLOAT_EQ(r.s.input->GetAxis("Horizontal"), -1.0f);

    r.pad.Unplug();
    r.Frame();
    EXPECT_EQ(r.window->gamepadCount(), 0);
    EXPECT_FALSE(r.s.input->GetKey("Pad RT"));
    EXPECT_FALSE(r.s.input->GetKey("Pad X"));
    EXPECT_FLOAT_EQ(r.s.input->GetAxis("Pad RT"), 0.0f);
    EXPECT_FLOAT_EQ(r.s.input->GetAxis("Horizontal"), 0.0f);

    ASSERT_TRUE(r.pad.Plug());
    r.Frame();
    EXPECT_EQ(r.window->gamepadCount(), 1);
    r.pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.8f);
    r.Frame();
    EXPECT_TRUE(r.s.input->GetKey("Pad B"));
    EXPECT_TRUE(r.s.input->GetKey("Pad LT"));
}

// While another window has the focus SDL holds back a game's pad events, releases
// included, so the window lets go of the pad as it loses the focus.
TEST(VirtualPad, LosingTheWindowFocusLetsGoOfThePad) {
    PadRace r;
    REQUIRE_WINDOW(r);
    r.Frame();
    r.pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    r.pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
    r.pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    r.Frame();
    ASSERT_TRUE(r.s.input->GetKey("Pad RT"));
    ASSERT_TRUE(r.s.input->GetKey("Pad A"));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    r.Frame();
    EXPECT_FALSE(r.s.input->GetKey("Pad RT"));
    EXPECT_FALSE(r.s.input->GetKey("Pad A"));
    EXPECT_FLOAT_EQ(r.s.input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(r.window->gamepadCount(), 1) << "the pad stays open";
}

}  // namespace
