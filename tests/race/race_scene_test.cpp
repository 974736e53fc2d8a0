// The whole Mountain Valley race as the game builds it: every car carries its minimap
// arrow on the layer only the minimap camera sees, the minimap frames the lap, and the race
// rules sit on the track's volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "content/race/car_tuning.h"
#include "content/race/opponent_setup.h"
#include "content/scenes/RaceScene.h"
#include "content/scenes/Scenes.h"
#include "content/scenes/TrackScene.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "game/audio/SoundController.h"
#include "game/menus/PauseController.h"
#include "game/opponents/AI_Script.h"
#include "game/player/MyCar.h"
#include "game/player/ScreenText.h"
#include "game/race/CheckPoint.h"
#include "game/race/FinishLineScript.h"
#include "game/race/StartScript.h"
#include "game/race/checkPoints.h"

namespace {

// Builds one race the way the engine runs it: stored settings first, then physics, then the scene,
// then a single frame, so the tests look at a race that has already started stepping. The build
// argument swaps in another track's builder under the same scene name, and that scene is the sole
// one registered, hence index 0.
struct FullRace {
    explicit FullRace(int storedLaps = 0, void (*build)(eng::Engine&) = content::BuildCarScene) {
        // Zero leaves the key unwritten, which gives the test a fresh store. Any other value, in
        // or out of range, is stored before the scene is built, so the build already sees it.
        if (storedLaps != 0) store.SetInt("NumberofLap", storedLaps);
        engine.SetStore(&store);
        engine.AddSystem<eng::PhysicsWorld>();
        engine.RegisterScene("CarScene", build);
        engine.LoadSceneNow(0);
        engine.Frame(1.0f / 60);
    }
    eng::Engine engine;
    eng::SettingsStore store{""};
};

TEST(RaceScene, EveryCarHasAMiniMapArrowThatOnlyTheMiniMapSees) {
    FullRace r;
    int markers = 0;
    for (const char* tag : {"Player Car", "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"})
        for (eng::Object* car : r.engine.FindObjectsWithTag(tag)) {
            if (car->parent()) continue;  // the car objects, not their tagged parts
            eng::Object* m = car->FindChild("MiniMap Marker");
            // Stops the test here because the next line reads through the pointer.
            ASSERT_NE(m, nullptr) << car->name;
            EXPECT_EQ(m->layer, content::kMiniMapLayer);
            ++markers;
        }
    EXPECT_EQ(markers, 1 + 4) << "the driven car and the four opponents are active";
    const eng::Camera* main = r.engine.FindObject("Main Camera")->Get<eng::Camera>();
    const eng::Camera* mini = r.engine.FindObject("MiniMap Camera")->Get<eng::Camera>();
    ASSERT_TRUE(main && mini);
    // The mask has one bit per layer, so shifting 1 by the layer number picks out the minimap
    // layer. The bit must be clear for the main camera and set for the minimap camera; checking
    // one alone would let the arrows show in both views or in neither.
    EXPECT_EQ(main->cullingMask & (1u << content::kMiniMapLayer), 0u);
    EXPECT_NE(mini->cullingMask & (1u << content::kMiniMapLayer), 0u);
}

// Each track gives its opponents the push, top speed, grip and angular drag of its own row
// of the pace table.
TEST(RaceScene, OpponentsTakeTheirTracksPaceFromTheTable) {
    // The track number is the row expected from the pace table; the builder is what has to pick
    // that same row by itself.
    struct Case {
        void (*build)(eng::Engine&);
        int track;
    } cases[] = {{content::BuildCarScene, 0}, {content::BuildCityScene, 2}};
    // If both rows held the same numbers, a build that took the wrong row would still pass, so
    // equal values stop the compile.
    static_assert(content::kOpponentPace[0].acceleration != content::kOpponentPace[2].acceleration &&
                      content::kOpponentPace[0].angularDrag != content::kOpponentPace[2].angularDrag,
                  "the two cases must tell the rows apart");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        FullRace r(0, c.build);
        const content::OpponentPace& pace = content::kOpponentPace[c.track];
        // The four opponent scripts are separate types, so the caller reads the wheel force and
        // passes it in. A failed assertion inside the lambda leaves just that call, and the
        // remaining cars are still checked.
        auto check = [&](const char* tag, float wheelForce) {
            eng::Object* car = r.engine.FindObject(tag);
            ASSERT_NE(car, nullptr) << tag;
            const float mass = car->Get<eng::RigidBody>()->mass();
            // Force is mass times acceleration. Scaling the tolerance by mass allows the same
            // error of 1e-5 in acceleration for a light car and a heavy one.
            EXPECT_NEAR(wheelForce, mass * pace.acceleration, mass * 1e-5f) << tag;
            EXPECT_FLOAT_EQ(car->Get<eng::RigidBody>()->angularDrag(), pace.angularDrag) << tag;
            const eng::WheelCollider* wheel = car->FindChild("Wheel RL")->Get<eng::WheelCollider>();
            ASSERT_NE(wheel, nullptr);
            EXPECT_FLOAT_EQ(wheel->settings.sidewaysFriction.stiffness, pace.tyreGrip);
            // The expected damping is worked out from the wheel's own radius and rolling
            // resistance plus the row's acceleration and top speed. This checks that the right
            // inputs reached the wheel, not the formula itself.
            EXPECT_FLOAT_EQ(wheel->settings.wheelDampingRate,
                            content::OpponentWheelDamping(mass, pace.acceleration, wheel->settings.radius,
                                                          pace.topSpeed, wheel->settings.rollingResistance));
        };
        check("EnemyCar", r.engine.FindObject("EnemyCar")->Get<AI_Script>()->wheelForce);
        check("EnemyCarr", r.engine.FindObject("EnemyCarr")->Get<AI_Script1>()->wheelForce);
        check("EnemyCar2", r.engine.FindObject("EnemyCar2")->Get<AI_Script2>()->wheelForce);
        check("EnemyCar3", r.engine.FindObject("EnemyCar3")->Get<AI_Script3>()->wheelForce);
    }
}

TEST(RaceScene, TheMiniMapFramesTheWholeLap) {
    FullRace r;
    const eng::Object* cam = r.engine.FindObject("MiniMap Camera");
    const eng::Camera* mini = cam->Get<eng::Camera>();
    // An orthographic size is half the height of the view in world units, so it compares directly
    // with a distance from the camera's centre.
    const float half = mini->orthographicSize;
    // The camera's rectangle is a share of the screen, so the map's real shape depends on the
    // screen's, taken here as 16:9. A rectangle 0.2 wide and 0.2 high gives 3.2 / 1.8, about 1.78.
    const float aspect = (mini->rect.width * 16.0f) / (mini->rect.height * 9.0f);
    const eng::Vec3 c = cam->transform().position();
    float used = 0;
    for (const eng::Object* cp : r.engine.FindObject("Checkpoints")->transform().children()) {
        const eng::Vec3 p = cp->transform().position();
        EXPECT_LT(std::fabs(p.z - c.z), half) << cp->name;
        EXPECT_LT(std::fabs(p.x - c.x), half * aspect) << cp->name;
        // Keeps the largest share of the half-view that a checkpoint reaches on either axis. With
        // a half height of 100, a checkpoint 85 away along z gives 0.85; a value of 1 would lie on
        // the map's edge.
        used = std::max({used, std::fabs(p.z - c.z) / half, std::fabs(p.x - c.x) / (half * aspect)});
    }
    EXPECT_GT(used, 0.8f) << "the lap fills the map, not a corner of it";
}

TEST(RaceScene, TheRaceRulesSitOnTheTracksVolumes) {
    FullRace r;
    const eng::Object* cps = r.engine.FindObject("Checkpoints");
    for (const eng::Object* cp : cps->transform().children()) EXPECT_NE(cp->Get<checkPoints>(), nullptr) << cp->name;
    EXPECT_EQ(r.engine.FindAll<StartScript>().size(), 1u);
    EXPECT_EQ(r.engine.FindAll<CheckPoint>().size(), 1u);
    EXPECT_EQ(r.engine.FindAll<FinishLineScript>().size(), 1u);
    EXPECT_EQ(r.engine.FindAll<PauseController>().size(), 1u);
    EXPECT_EQ(r.engine.FindAll<AI_Script>().size() + r.engine.FindAll<AI_Script1>().size() +
                  r.engine.FindAll<AI_Script2>().size() + r.engine.FindAll<AI_Script3>().size(),
              4u);
    EXPECT_NE(r.engine.FindAll<FinishLineScript>().front()->controller.get(), nullptr);
}

TEST(RaceScene, TheLapBoxCountsNoLapsBeforeTheFirstCrossing) {
    FullRace r;
    const eng::Object* lap = r.engine.FindObject("Lap Count");
    ASSERT_NE(lap, nullptr);
    const ScreenText* text = lap->Get<ScreenText>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "0");
    // Half a second of racing at 60 frames a second, enough for a per-frame update to overwrite
    // the text if one did.
    for (int i = 0; i < 30; ++i) r.engine.Frame(1.0f / 60);
    EXPECT_EQ(text->text, "0") << "nothing but a lap crossing changes it";
}

// A race opened straight from the command line on a fresh store has not passed the menus,
// which store three laps: it must not count "0/0" laps and never end.
TEST(RaceScene, ARaceOpenedWithoutTheMenusRunsTheDefaultThreeLaps) {
    {
        // The inner block ends this race before the next is built, as the lap counters are static
        // and shared between races. The default must be written to the store itself, not just
        // assumed by a reader.
        FullRace fresh;
        EXPECT_EQ(fresh.store.GetInt("NumberofLap"), 3);
    }
    FullRace stored(2);
    EXPECT_EQ(stored.store.GetInt("NumberofLap"), 2) << "a lap count the player chose stays";
    // A count out of range from a damaged store is replaced by the default too.
    for (const int bad : {-5, 5}) {
        FullRace damaged(bad);
        EXPECT_EQ(damaged.store.GetInt("NumberofLap"), 3) << bad;
    }
}

// A race opened by name (the app's --scene) races on its own track, whatever track the
// store holds, and leaves the player's stored selection alone.
TEST(RaceScene, ARaceOpenedByNameRunsOnItsOwnTrack) {
    // Torque is 900 on both track 0 and track 2, so it can't tell those apart; the finishing time
    // base differs on all three. In the last case the stored track already matches the scene's.
    struct Case {
        const char* scene;
        int storedTrack;
        int track;
        float torqueOfCar4;
        float finishingTimeBase;
    } cases[] = {
        {"desrt", 0, 1, 800, 225.2f},
        {"Map3", 0, 2, 900, 310.2f},
        {"CarScene", 2, 0, 900, 124.2f},
        {"desrt", 1, 1, 800, 225.2f},
    };
    const std::filesystem::path dir = std::filesystem::path(TORQUELINE_TEST_TMP) / "race_by_name";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string path = (dir / (std::string(c.scene) + std::to_string(c.storedTrack) + ".db")).string();
        // A file left by an earlier run would bring its old settings along.
        std::filesystem::remove(path);
        {
            // The store is declared before the engine that points to it, so it outlives the
            // engine. Both are gone at the end of the block, before the file is opened again.
            eng::SettingsStore store(path);
            store.SetInt("CarNumber", 4);
            store.SetInt("SelectedTrack", c.storedTrack);
            eng::Engine engine;
            engine.SetStore(&store);
            engine.AddSystem<eng::PhysicsWorld>();
            content::RegisterScenes(engine);
            eng::AppOptions options;
            options.scene = c.scene;
            // Runs before the scene loads, because the build and the rules read the selected track
            // from the store.
            content::ConfigureEngine(engine, options);
            EXPECT_EQ(store.GetInt("SelectedTrack"), c.track) << "every rule of the run reads this track";
            engine.LoadSceneNow(engine.SceneIndexOf(c.scene));
            engine.Frame(1.0f / 60);
            MyCar* car = nullptr;
            // The scene holds several player cars; the active one is the car being driven.
            for (MyCar* m : engine.FindAll<MyCar>())
                if (m->object().activeInHierarchy()) car = m;
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(car->EngineTorque, c.torqueOfCar4);
            // Every player car's engine sound spans that car's own speed range.
            for (MyCar* m : engine.FindAll<MyCar>()) {
                const SoundController* sound = m->object().Get<SoundController>();
                ASSERT_NE(sound, nullptr);
                EXPECT_GT(sound->topSpeed, 20.0f);
            }
            EXPECT_EQ(car->object().Get<SoundController>()->topSpeed, content::PlayerCarTuningFor(4).expectedTopSpeed);
            EXPECT_FLOAT_EQ(car->finishingTimeBase(), c.finishingTimeBase);
        }
        // A second store on the same file shows what was really saved. For "desrt" with track 0
        // stored, the run read 1 but the file must still say 0.
        EXPECT_EQ(eng::SettingsStore(path).GetInt("SelectedTrack"), c.storedTrack) << "the stored choice stays";
    }
    // Any other first scene leaves the track as stored.
    eng::SettingsStore store("");
    // Track 2 is used because a reset to the first track, 0, would then show. The same store
    // serves all three names, so a change made by one would also fail the ones after it.
    store.SetInt("SelectedTrack", 2);
    eng::Engine engine;
    engine.SetStore(&store);
    for (const char* scene : {"", "MainMenu", "StartUp"}) {
        eng::AppOptions options;
        options.scene = scene;
        content::ConfigureEngine(engine, options);
        EXPECT_EQ(store.GetInt("SelectedTrack"), 2) << scene;
    }
}

}  // namespace
