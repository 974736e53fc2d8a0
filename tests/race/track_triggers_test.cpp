// Shadow switches (with a real renderer on an offscreen context), the crash detector's
// impact factor, its routing to the car's engine sound and what counts as a crash, and the
// self-destruct timer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "game/audio/SoundController.h"
#include "game/race/CrashController.h"
#include "game/race/ShadowSwitch.h"
#include "game/visuals/DestroyTimerScript.h"
#include "support/race_fixture.h"

namespace {

// Checks what the track's triggers do, from plain functions up to a driven car. The distance and
// impact formulas are tested as functions first, then the components are fed OnTriggerExit and
// OnCollisionEnter by hand, and CrashScene lets the physics produce the contacts. Crashes are
// observed through the crashesStarted counter of the car's SoundController. Frames or a scene load
// come before the hand-made calls, so that the components hold the values and links the checks
// rely on.
TEST(ShadowSwitch, FlipsBetweenTheScenesDistanceAnd250) {
    using track_triggers::SwitchedShadowDistance;
    // A current distance that is neither the stored one nor 250 is left alone: 100 with 150 stored
    // stays 100. The 150.001 case shows that even a difference of 0.001 counts as no match. With
    // 250 stored, both directions end at 250.
    struct Case {
        float current, stored, after;
    } cases[] = {{150, 150, 250}, {250, 150, 150}, {250, 250, 250}, {100, 150, 100}, {150.001f, 150, 150.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.stored));
        EXPECT_EQ(SwitchedShadowDistance(c.current, c.stored), c.after);
    }
}

TEST(ShadowSwitch, ThePlayersCarLeavingAnySwitchTogglesTheRenderersDistance) {
    std::string error;
    auto ctx = eng::OffscreenContext::Create({.width = 32, .height = 32}, &error);
    ASSERT_TRUE(ctx) << error;
    eng::Engine engine;
    eng::RenderDef def;
    def.width = 32;
    def.height = 32;
    def.framebuffer = ctx->framebuffer();
    auto& renderer = engine.AddSystem<eng::Renderer>(def);
    renderer.settings.shadowDistance = 120;
    std::vector<eng::Object*> volumes;
    for (const char* name : {"Entrance_1", "Exit_1", "Entrance_2", "Exit_2", "Gate"}) {
        eng::Object& o = engine.CreateObject(name);
        // The object's name decides the component: the four Entrance and Exit names get one and
        // Gate gets none. All five objects are kept in list order, so volumes[0] is Entrance_1,
        // volumes[1] is Exit_1 and volumes[3] is Exit_2.
        EXPECT_EQ(AddShadowSwitch(o), std::string(name) != "Gate");
        volumes.push_back(&o);
    }
    engine.Frame(1.0f / 60);
    EXPECT_EQ(volumes[1]->Get<Exit_1>()->exit1, 120.0f);
    eng::Object& player = engine.CreateObject("Body");
    player.tag = "Player Car";
    eng::Collider& playerBody = player.Add<eng::Collider>();
    eng::Object& rival = engine.CreateObject("Body");
    rival.tag = "EnemyCar";
    eng::Collider& rivalBody = rival.Add<eng::Collider>();

    volumes[0]->Get<Entrance_1>()->OnTriggerExit(rivalBody);
    EXPECT_EQ(renderer.settings.shadowDistance, 120.0f) << "opponents change nothing";
    // The toggle state is the renderer's setting itself, not something each switch remembers.
    // Entrance_1 takes 120 to 250, Exit_1 takes it back, and Exit_2 then does both in turn.
    volumes[0]->Get<Entrance_1>()->OnTriggerExit(playerBody);
    EXPECT_EQ(renderer.settings.shadowDistance, 250.0f);
    volumes[1]->Get<Exit_1>()->OnTriggerExit(playerBody);
    EXPECT_EQ(renderer.settings.shadowDistance, 120.0f);
    volumes[3]->Get<Exit_2>()->OnTriggerExit(playerBody);
    EXPECT_EQ(renderer.settings.shadowDistance, 250.0f);
    volumes[3]->Get<Exit_2>()->OnTriggerExit(playerBody);
    EXPECT_EQ(renderer.settings.shadowDistance, 120.0f);
}

TEST(CrashDetector, FactorFromTheImpactsSpeedAndAngle) {
    using track_triggers::CrashFactor;
    const eng::Vec3 n(0, 0, 1);
    EXPECT_FLOAT_EQ(CrashFactor({0, 0, -12.5f}, n), 1.0f) << "head-on at 12.5 m/s";
    EXPECT_FLOAT_EQ(CrashFactor({0, 0, 40}, n), 1.0f);
    // Speed counts as a share of 12.5 m/s, here 1 / 12.5 = 0.08. A velocity at right angles to the
    // normal has angle 0, raised by 0.3, so the factor is 0.5 + 0.08 x 0.3 x 0.5 = 0.512.
    EXPECT_NEAR(CrashFactor({1, 0, 0}, n), 0.5f + 0.08f * 0.3f * 0.5f, 1e-6f) << "a slow graze";
    // A zero velocity has no direction, yet the result must be the lower end of the range and not
    // NaN.
    EXPECT_FLOAT_EQ(CrashFactor({0, 0, 0}, n), 0.5f);
    // 45 degrees at 10 m/s: speed 0.8, angle 0.707 + 0.3 held to 1.
    EXPECT_NEAR(CrashFactor({7.0710678f, 0, 7.0710678f}, n), 0.8f * 0.5f + 0.5f, 1e-5f);
}

TEST(CrashDetector, EveryContactThatBeginsStartsACrashOnTheCarsSound) {
    eng::Engine engine;
    eng::Object* car = nullptr;
    engine.RegisterScene("s", [&](eng::Engine& e) {
        car = &e.CreateObject("Player Car");
        car->Add<SoundController>();
        car->Add<CrashController>();
    });
    engine.LoadSceneNow(0);
    auto* crash = car->Get<CrashController>();
    auto* sound = car->Get<SoundController>();
    ASSERT_EQ(crash->sound.get(), sound);
    eng::Collision c;
    c.relativeVelocity = {0, 0, 20};
    crash->OnCollisionEnter(c);
    EXPECT_EQ(sound->crashesStarted, 0) << "no contact points, no crash";
    c.contacts.push_back(eng::ContactPoint{.normal = {0, 0, 1}});
    // The call goes straight to the handler, past the engine's own dispatch, so a count of 0 means
    // the component checks enabled itself.
    crash->enabled = false;
    crash->OnCollisionEnter(c);
    EXPECT_EQ(sound->crashesStarted, 0);
    crash->enabled = true;
    crash->OnCollisionEnter(c);
    EXPECT_EQ(sound->crashesStarted, 1);
}

// The test car with its engine sound and crash detector, and a concrete wall across its path
// 12 m ahead. Counts the crash routines started in every frame.
struct CrashScene {
    CrashScene() : s(Options()) {
        sound = s.car->Get<SoundController>();
        crash = s.car->Get<CrashController>();
    }
    static race_test::SceneOptions Options() {
        race_test::SceneOptions o;
        o.withCamera = false;
        // Dropped from a hand's breadth, as a car placed on a grid slot settles onto it.
        o.carPosition = {0, 0.1f, 0};
        // The callback finds the car by name, so it depends on the fixture having created the car
        // before it runs.
        o.extra = [](eng::Engine& e) {
            eng::Object* car = e.FindObject("Player Car");
            car->Add<SoundController>();
            car->Add<CrashController>();
            eng::Object& wall = e.CreateObject("Wall");
            wall.transform().setPosition({0, 1, 12});
            wall.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{10, 2, 1}}});
        };
        return o;
    }
    // Runs and returns how many crash routines got past the limit in that time.
    int Run(float seconds, const eng::Vec3* held = nullptr) {
        int started = 0, before = sound->crashesStarted;
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) {
            // Set again before each frame, so that neither gravity, friction nor the wall's push
            // changes the speed for longer than one step.
            if (held) s.body().setVelocity(*held);
            s.Frame();
            // Only rises are added. If the counter falls, nothing is subtracted and the next rise
            // is measured from the lower value.
            if (sound->crashesStarted > before) started += sound->crashesStarted - before;
            before = sound->crashesStarted;
        }
        return started;
    }
    race_test::RaceScene s;
    SoundController* sound = nullptr;
    CrashController* crash = nullptr;
};

TEST(CrashDetector, TyresTouchingDownAreNoCrashButTheBodyHittingAWallIs) {
    CrashScene k;
    ASSERT_TRUE(k.sound && k.crash && k.crash->sound.get() == k.sound);
    EXPECT_EQ(k.Run(2.0f), 0) << "the four wheels settling on the ground";
    // Lifted and dropped again: the wheels land, still no crash.
    k.s.car->transform().setPosition(k.s.car->transform().position() + eng::Vec3(0, 0.6f, 0));
    EXPECT_EQ(k.Run(1.5f), 0) << "landing on the tyres";
    const eng::Vec3 ram{0, 0, 15};
    // At 15 m/s the 12 m to the wall take at most 0.8 s of the 1.5 s. The car is pressed on
    // against the wall for the rest, and that must not start a second crash.
    EXPECT_EQ(k.Run(1.5f, &ram), 1) << "driving into the wall at 15 m/s";
}

TEST(DestroyTimer, RemovesItsObjectAfterItsTimeInGameTime) {
    struct Case {
        float after;
        int framesAlive;  // frames at 1/60 s in which the object still exists afterwards
    } cases[] = {{0.0f, 0}, {5.0f, 299}, {0.5f, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        eng::Engine engine;
        eng::Object& mark = engine.CreateObject("Skid");
        eng::Object& child = engine.CreateObject("Strip", &mark);
        mark.Add<DestroyTimerScript>().destroyAfter = c.after;
        // The ids are taken while both objects exist, because the references must not be used once
        // the timer has removed them.
        const uint64_t id = mark.id(), childId = child.id();
        int frames = 0;
        // The limit of 1000 frames ends the loop if the timer never fires; the longest case needs
        // about 300.
        while (engine.FindObjectById(id) && frames < 1000) {
            engine.Frame(1.0f / 60);
            if (engine.FindObjectById(id)) ++frames;
        }
        // Five seconds are 300 frames, and the object goes during the last, leaving 299. One frame
        // of slack allows for rounding when 1/60 is added up in floats.
        EXPECT_NEAR(frames, c.framesAlive, 1);
        EXPECT_EQ(engine.FindObjectById(childId), nullptr) << "with everything on it";
    }
    // A paused game holds the timer.
    eng::Engine engine;
    eng::Object& mark = engine.CreateObject("Skid");
    mark.Add<DestroyTimerScript>().destroyAfter = 0.1f;
    engine.time().timeScale = 0;
    // Sixty frames are a full second of unscaled time, ten times the delay, so only the zero time
    // scale can keep the object.
    for (int i = 0; i < 60; ++i) engine.Frame(1.0f / 60);
    EXPECT_NE(engine.FindObjectById(mark.id()), nullptr);
}

}  // namespace
