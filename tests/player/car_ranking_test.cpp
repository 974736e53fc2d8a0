// The six player cars rank as the garage lists them: on a long flat road with the automatic
// throttle, each later car reaches 100 km/h sooner and runs faster than the one before.
#include <gtest/gtest.h>

#include <cmath>

#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

struct FlatRun {
    float zeroTo100 = -1;  // s, -1 if never
    float top = 0;         // km/h
};

FlatRun FlatOut(int car) {
    GameCarScene s({.carNumber = car});
    s.PressStart();
    FlatRun r;
    // 35 s flat out; the fastest car is still on the 3 km of ground.
    for (int i = 0; i < 60 * 35; ++i) {
        s.Frame();
        const float v = glm::length(s.body().velocity()) * 3.6f;
        r.top = std::max(r.top, v);
        if (r.zeroTo100 < 0 && v >= 100) r.zeroTo100 = float(i + 1) / 60.0f;
    }
    EXPECT_LT(s.car().transform().position().z, 2900.0f) << "still on the road";
    return r;
}

TEST(CarRanking, LaterCarsAccelerateHarderAndRunFaster) {
    FlatRun previous;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "car " << n);
        const FlatRun r = FlatOut(n);
        ASSERT_GT(r.zeroTo100, 0.0f) << "reaches 100 km/h";
        EXPECT_GT(r.top, 130.0f);
        if (n > 0) {
            EXPECT_LT(r.zeroTo100, previous.zeroTo100) << "0-100 km/h sooner than car " << n - 1;
            EXPECT_GT(r.top, previous.top + 5) << "faster than car " << n - 1;
        }
        previous = r;
    }
}

}  // namespace
