// The reset button in the game's own cars: wherever the car lies and however it moves, it
// comes back level, facing the next checkpoint, and lands on its wheels without tumbling,
// on flat ground and across a slope. And a car that falls through the ground is put back.
#include <gtest/gtest.h>

#include <cmath>

#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

struct ResetCase {
    int car;
    float slopeDeg;      // the ground rises towards +x: across the car's way
    eng::Vec3 euler;     // how the car lies when R is pressed
    eng::Vec3 velocity;  // and moves
    eng::Vec3 spin;      // rad/s
};

TEST(ResetButton, LandsUprightFacingTheCheckpointAndStaysUpright) {
    const ResetCase cases[] = {
        {0, 0, {0, 40, 85}, {3, 2, 6}, {0, 3, 4}},       // on its side, sliding and spinning
        {3, 18, {0, 200, 170}, {0, 0, 0}, {0, 0, 0}},    // on its roof across a slope
        {1, 18, {10, 90, -60}, {4, 1, -5}, {2, 1, -3}},  // the tall Hummer tumbling on it
        {5, 12, {0, -30, 30}, {0, -2, 8}, {0, 0, 5}},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " slope " << c.slopeDeg);
        GameCarScene s({.carNumber = c.car, .tranmission = 0, .groundSlopeDeg = c.slopeDeg});
        s.PressStart();
        s.Run(0.5f);
        eng::Transform& t = s.car().transform();
        t.setRotation(eng::QuatFromEuler(c.euler));
        t.setPosition(t.position() + eng::Vec3(0, 0.6f, 0));
        s.body().setVelocity(c.velocity);
        s.body().setAngularVelocity(c.spin);
        s.Frame();
        s.input->SetKey("R", true);
        s.Frame();
        s.input->SetKey("R", false);
        s.Frame();  // a button fires on release
        EXPECT_LT(glm::length(s.body().velocity()), 0.5f) << "at rest when put back";
        float lowestUp = 1;
        for (int i = 0; i < 120; ++i) {
            s.Frame();
            lowestUp = std::min(lowestUp, t.up().y);
        }
        const float level = std::cos(glm::radians(c.slopeDeg));
        EXPECT_GT(lowestUp, level - 0.08f) << "never tipped while landing";
        EXPECT_NEAR(t.up().y, level, 0.03f) << "standing on its wheels";
        EXPECT_LT(std::fabs(eng::DeltaAngle(s.heading(), 0)), 5.0f) << "facing the next checkpoint";
        EXPECT_LT(glm::length(s.body().angularVelocity()), 0.3f);
        int grounded = 0;
        for (auto* w : {s.myCar().FrontLeftWheel.get(), s.myCar().FrontRightWheel.get(), s.myCar().RareLeftWheel.get(),
                        s.myCar().RareRightWheel.get()})
            grounded += w->isGrounded() ? 1 : 0;
        EXPECT_EQ(grounded, 4);
    }
}

TEST(FallThrough, ACarWithNothingUnderItIsPutBackAtTheNextCheckpoint) {
    GameCarScene s({.carNumber = 2});
    s.PressStart();
    s.Run(0.5f);
    // Past the edge of the ground, as through a gap in it: nothing below.
    s.car().transform().setPosition({3200, -2, 500});
    s.Frame();
    s.Run(1.0f);
    EXPECT_LT(s.car().transform().position().y, -4) << "falling";
    s.Run(3.0f);
    const eng::Vec3 p = s.car().transform().position();
    const eng::Vec3 checkpoint = s.myCar().checkPointArray[size_t(MyCar::currentCheckpoint)]->transform().position();
    EXPECT_LT(glm::length(eng::Vec2(p.x - checkpoint.x, p.z - checkpoint.z)), 40.0f) << p.x << " " << p.z;
    EXPECT_NEAR(p.y, 0, 0.3f) << "on the ground";
    EXPECT_GT(s.car().transform().up().y, 0.99f);
    EXPECT_TRUE(s.myCar().FrontLeftWheel->isGrounded());
}

TEST(FallThrough, AJumpOverGroundIsLeftAlone) {
    GameCarScene s({.carNumber = 2});
    s.PressStart();
    s.Run(0.5f);
    // High above the ground: two seconds and more in the air, but the ground is there.
    s.car().transform().setPosition({0, 40, 200});
    s.Frame();
    s.Run(2.5f);
    EXPECT_GT(s.car().transform().position().z, 150) << "not taken back to the checkpoint";
}

}  // namespace
