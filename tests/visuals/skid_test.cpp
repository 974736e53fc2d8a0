// Skid marks on the test car's four wheel colliders: which wheels skid (only those that
// slide on the ground, even with the hard-brake threshold of 0), the strip's segments, the
// smoke copies at 15 a second, the skid voices, the segments' removal after 5 seconds,
// wheels in the air, and no strip where nobody sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/race/skid_art.h"
#include "game/audio/Music.h"
#include "game/visuals/DestroyTimerScript.h"
#include "game/visuals/SkidSmoke.h"
#include "game/visuals/SkiddingScript.h"
#include "support/race_fixture.h"

namespace {

using race_test::RaceScene;
using race_test::SceneOptions;

struct SkidScene {
    explicit SkidScene(bool headless = false) : s(Options(headless)) {
        s.Run(1.0f);  // the car settles on its springs
        wheels = s.engine.FindAll<SkiddingScript>();
    }
    static SceneOptions Options(bool headless) {
        SceneOptions o;
        o.headless = headless;  // without a renderer: nobody sees the frames
        o.withCamera = false;
        o.traceCars = true;  // opens the trace, where the skid-voice requests show
        o.extra = [](eng::Engine& e) {
            e.CreateObject("Sound").Add<Music>();
            // The player's cars get skid marks when the race set-up hands them a material.
            const content::SkidAssets a = content::MakeSkidAssets(e);
            a.smoke->Get<SkidSmoke>()->lifetime = 100;  // count every puff made
            for (eng::Object* wheel : {e.FindObject("FL_Collider"), e.FindObject("FR_Collider"),
                                       e.FindObject("RL_Collider"), e.FindObject("RR_Collider")}) {
                SkiddingScript& k = wheel->Add<SkiddingScript>();
                k.skidMaterial = a.markMaterial;
                k.skidSound = a.smoke;
            }
        };
        return o;
    }
    // One frame with the car's body held at a velocity (world axes) and no spin: the car
    // faces +z, so a velocity along x slides every wheel sideways.
    void FrameAt(const eng::Vec3& v) {
        s.body().setVelocity(v);
        s.body().setAngularVelocity(eng::Vec3(0.0f));
        s.Frame();
    }
    void RunAt(const eng::Vec3& v, float seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) FrameAt(v);
    }
    size_t Voices() {
        size_t n = 0;
        for (const std::string& line : s.TraceLines("message"))
            if (line.find("\"playSkiddingSound\"") != std::string::npos) ++n;
        return n;
    }
    size_t Marks() { return s.engine.FindAll<DestroyTimerScript>().size(); }
    size_t Puffs() { return s.engine.FindAll<SkidSmoke>().size(); }
    std::vector<const eng::Mesh*> MarkMeshes() {
        std::vector<const eng::Mesh*> out;
        for (DestroyTimerScript* t : s.engine.FindAll<DestroyTimerScript>())
            out.push_back(t->object().Get<eng::MeshRenderer>()->mesh.get());
        return out;
    }
    RaceScene s;
    std::vector<SkiddingScript*> wheels;
};

// The hard-brake rule puts the threshold at 0; only wheels that really slide on the ground
// may then skid. Each case runs half a second (30 frames) at a held velocity.
TEST(SkidMarks, AtThresholdZeroOnlyWheelsSlidingOnTheGroundSkid) {
    struct Case {
        const char* name;
        eng::Vec3 velocity;
        bool inAir;
        bool skids;
    };
    const Case cases[] = {
        {"parked", {0, 0, 0}, false, false},
        {"creeping forward at 0.15 m/s", {0, 0, 0.15f}, false, false},
        {"rolling straight at 20 m/s", {0, 0, 20}, false, false},
        {"in the air", {0, 0, 0}, true, false},
        {"in the air, moving sideways", {4, 0, 0}, true, false},
        {"sliding sideways at 4 m/s", {4, 0, 0}, false, true},
        {"sliding sideways while rolling", {3, 0, 15}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkidScene k;
        ASSERT_EQ(k.wheels.size(), 4u);
        if (c.inAir) {
            k.s.body().setUseGravity(false);
            k.s.car->transform().setPosition(k.s.car->transform().position() + eng::Vec3(0, 5, 0));
        }
        k.RunAt(c.velocity, 0.2f);  // the wheels take up the motion
        SkiddingScript::skidAt = 0.0f;
        k.RunAt(c.velocity, 0.5f);
        if (c.skids) {
            EXPECT_EQ(k.Marks(), size_t(4 * 30));
            EXPECT_EQ(k.Voices(), size_t(4 * 30));
            EXPECT_GT(k.Puffs(), 0u);
            for (SkiddingScript* w : k.wheels) EXPECT_TRUE(w->isSkidding());
            // Every corner of every segment lies under the car, none at the world origin.
            const eng::Vec3 car = k.s.car->transform().position();
            for (const eng::Mesh* m : k.MarkMeshes())
                for (const eng::Vec3& v : m->vertices()) EXPECT_LT(glm::distance(v, car), 12.0f);
        } else {
            EXPECT_EQ(k.Marks(), 0u);
            EXPECT_EQ(k.Voices(), 0u);
            EXPECT_EQ(k.Puffs(), 0u);
            for (SkiddingScript* w : k.wheels) EXPECT_FALSE(w->isSkidding());
        }
        SkiddingScript::skidAt = 100;
    }
}

TEST(SkidMarks, ASlideSkidsFromTheThresholdOnAndStopsBelowIt) {
    SkidScene k;
    const eng::Vec3 slide{6, 0, 0};
    SkiddingScript::skidAt = 100;
    k.RunAt(slide, 0.2f);
    EXPECT_EQ(k.Marks(), 0u) << "a slide below the threshold lays nothing";
    float slip = 1e9f;
    for (SkiddingScript* w : k.wheels) slip = std::min(slip, w->currentfrictionValue);
    ASSERT_GT(slip, 2.0f) << "the held velocity slides every wheel";
    SkiddingScript::skidAt = slip * 0.5f;
    for (int frame = 1; frame <= 3; ++frame) {
        k.FrameAt(slide);
        EXPECT_EQ(k.Marks(), size_t(4 * frame));
    }
    for (SkiddingScript* w : k.wheels) EXPECT_TRUE(w->isSkidding());
    SkiddingScript::skidAt = 100;
    k.FrameAt(slide);
    for (SkiddingScript* w : k.wheels) EXPECT_FALSE(w->isSkidding());
    EXPECT_EQ(k.Marks(), 12u);
}

TEST(SkidMarks, TheFirstSegmentHasNoAreaAndEachNextOneJoinsThePrevious) {
    SkidScene k;
    k.RunAt({4, 0, 0}, 0.2f);  // the wheels take up the slide
    SkiddingScript::skidAt = 0.0f;
    k.FrameAt({4, 0, 0});
    const std::vector<const eng::Mesh*> first = k.MarkMeshes();
    ASSERT_EQ(first.size(), 4u);
    for (const eng::Mesh* m : first) {
        const auto& v = m->vertices();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[1], v[2]);
        EXPECT_EQ(v[0], v[3]);
        EXPECT_NEAR(glm::distance(v[0], v[1]), 0.4f, 1e-4f) << "twice markWidth across";
    }
    k.FrameAt({4, 0, 0});
    const std::vector<const eng::Mesh*> all = k.MarkMeshes();
    ASSERT_EQ(all.size(), 8u);
    // Marks are made in wheel order each frame: the second frame's continue the first's.
    for (size_t w = 0; w < 4; ++w) {
        const auto& a = all[w]->vertices();
        const auto& b = all[4 + w]->vertices();
        EXPECT_EQ(b[0], a[3]);
        EXPECT_EQ(b[1], a[2]);
        EXPECT_EQ(all[4 + w]->uv().size(), 4u);
    }
    SkiddingScript::skidAt = 100;
}

TEST(SkidMarks, SmokeComesEveryFourthFrameAndMarksGoAfterFiveSeconds) {
    SkidScene k;
    k.RunAt({4, 0, 0}, 0.2f);  // the wheels take up the slide
    SkiddingScript::skidAt = 0.0f;
    k.RunAt({4, 0, 0}, 1.0f);
    // 60 frames at 15 puffs a second, the first in the first frame: frames 1, 5, ..., 57.
    EXPECT_EQ(k.Puffs(), size_t(4 * 15));
    EXPECT_EQ(k.Marks(), size_t(4 * 60));
    SkiddingScript::skidAt = 100;
    k.s.Run(3.9f);
    EXPECT_GT(k.Marks(), 0u);
    k.s.Run(1.2f);
    EXPECT_EQ(k.Marks(), 0u) << "each segment lives five seconds";
}

// Where nobody sees the frames the strip's objects are not made; the smoke (which carries the
// skid sound) and the skid voices come as in a window.
TEST(SkidMarks, UnseenTheStripIsLeftOutAndTheSmokeAndVoicesStay) {
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        SkidScene k(headless);
        k.RunAt({4, 0, 0}, 0.2f);
        SkiddingScript::skidAt = 0.0f;
        k.RunAt({4, 0, 0}, 1.0f);
        SkiddingScript::skidAt = 100;
        EXPECT_EQ(k.Marks(), headless ? 0u : size_t(4 * 60));
        EXPECT_EQ(k.Puffs(), size_t(4 * 15));
        EXPECT_EQ(k.Voices(), size_t(4 * 60));
        for (SkiddingScript* w : k.wheels) EXPECT_TRUE(w->isSkidding());
    }
}

TEST(SkidMarks, AWheelInTheAirReadsNoSlip) {
    SkidScene k;
    SkiddingScript::skidAt = 0.01f;
    k.s.body().setUseGravity(false);
    k.s.car->transform().setPosition(k.s.car->transform().position() + eng::Vec3(0, 5, 0));
    k.s.Run(0.2f);
    for (SkiddingScript* w : k.wheels) {
        EXPECT_EQ(w->currentfrictionValue, 0.0f);
        EXPECT_FALSE(w->isSkidding());
    }
    EXPECT_EQ(k.Marks(), 0u);
    SkiddingScript::skidAt = 100;
}

}  // namespace
