// The chase camera behind each of the six player cars, and each car driving along its own
// forward axis, in the game's own car set-up (the models of cars 1, 2, 3 and 5 sit beside
// their object's origin, so that the centre of mass lies on the car's centre line).
#include <gtest/gtest.h>

#include <cmath>

#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

float YawOf(const eng::Vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }

TEST(ChaseCamera, LooksAlongEveryCarsForwardAxisAfterTheIntro) {
    for (int n = 0; n < 6; ++n) {
        for (float yaw : {0.0f, 135.0f}) {
            SCOPED_TRACE(testing::Message() << "car " << n << " facing " << yaw);
            GameCarScene s({.carNumber = n, .carYaw = yaw});
            s.PressStart();
            s.Run(4.0f);
            const eng::Vec3 v = s.body().velocity();
            ASSERT_GT(glm::length(v), 8.0f) << "the car drives off";
            const float heading = s.heading();
            EXPECT_LT(std::fabs(eng::DeltaAngle(heading, yaw)), 3.0f);
            EXPECT_LT(std::fabs(eng::DeltaAngle(YawOf(v), heading)), 2.0f) << "drives along its forward axis";
            const eng::Transform& cam = s.cameraObject->transform();
            EXPECT_LT(std::fabs(eng::DeltaAngle(YawOf(cam.forward()), heading)), 2.0f) << "looks along the car";
            // Behind the car, at the chase distance from the point it looks at.
            const eng::Vec3 focus = s.camera->centerPoint->transform().position();
            const eng::Vec3 back = focus - cam.position();
            EXPECT_NEAR(glm::length(eng::Vec2(back.x, back.z)), s.camera->distance, 0.3f);
            EXPECT_GT(glm::dot(glm::normalize(back), s.car().transform().forward()), 0.9f);
        }
    }
}

}  // namespace
