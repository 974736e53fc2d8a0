// Skid marks on the test car's four wheel colliders: when a wheel skids, the strip's
// segments, the smoke copies at 15 a second, the segments' removal after 5 seconds, and
// wheels in the air.
#include <gtest/gtest.h>

#include <cmath>

#include "player/race_fixture.h"
#include "race/TrackTriggers.h"
#include "race/skid_art.h"
#include "visuals/SkiddingScript.h"

namespace {

using race_test::RaceScene;
using race_test::SceneOptions;

struct SkidScene {
    SkidScene() : s(Options()) {
        s.Run(1.0f);  // the car settles on its springs
        wheels = s.engine.FindAll<SkiddingScript>();
    }
    static SceneOptions Options() {
        SceneOptions o;
        o.withCamera = false;
        o.extra = [](eng::Engine& e) {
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

TEST(SkidMarks, ASlipAtTheThresholdSkidsOneSegmentAFrameAndAParkedCarDoesNot) {
    SkidScene k;
    ASSERT_EQ(k.wheels.size(), 4u);
    SkiddingScript::skidAt = 0.5f;
    k.s.Run(0.5f);
    EXPECT_EQ(k.Marks(), 0u) << "a parked car does not slide";
    // The threshold at the slip itself (0 for a parked car) counts as skidding.
    SkiddingScript::skidAt = 0.0f;
    for (int frame = 1; frame <= 3; ++frame) {
        k.s.Frame();
        EXPECT_EQ(k.Marks(), size_t(4 * frame));
    }
    for (SkiddingScript* w : k.wheels) EXPECT_TRUE(w->isSkidding());
    SkiddingScript::skidAt = 100;
    k.s.Frame();
    for (SkiddingScript* w : k.wheels) EXPECT_FALSE(w->isSkidding());
    EXPECT_EQ(k.Marks(), 12u);
}

TEST(SkidMarks, TheFirstSegmentHasNoAreaAndEachNextOneJoinsThePrevious) {
    SkidScene k;
    SkiddingScript::skidAt = 0.0f;
    k.s.Frame();
    const std::vector<const eng::Mesh*> first = k.MarkMeshes();
    ASSERT_EQ(first.size(), 4u);
    for (const eng::Mesh* m : first) {
        const auto& v = m->vertices();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[1], v[2]);
        EXPECT_EQ(v[0], v[3]);
        EXPECT_NEAR(glm::distance(v[0], v[1]), 0.4f, 1e-4f) << "twice markWidth across";
    }
    k.s.Frame();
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
    SkiddingScript::skidAt = 0.0f;
    k.s.Run(1.0f);
    // 60 frames at 15 puffs a second, the first in the first frame: frames 1, 5, ..., 57.
    EXPECT_EQ(k.Puffs(), size_t(4 * 15));
    EXPECT_EQ(k.Marks(), size_t(4 * 60));
    SkiddingScript::skidAt = 100;
    k.s.Run(3.9f);
    EXPECT_GT(k.Marks(), 0u);
    k.s.Run(1.2f);
    EXPECT_EQ(k.Marks(), 0u) << "each segment lives five seconds";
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
