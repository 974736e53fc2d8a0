// The game's own cars stay on their wheels over a kerb and up a grass bank beside the road
// at ordinary speeds (25-45 mph), driven straight at them at an angle.
#include <gtest/gtest.h>

#include <cmath>

#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

struct RollCase {
    const char* what;
    float speed;    // m/s when the steering starts
    float bankDeg;  // 0: a kerb, < 0: a guard rail
};

// A kerb 15 cm high and 60 cm wide along x = 6, then grass rising at bankDeg from x = 6.6;
// or, for bankDeg 0, flat again behind the kerb.
void AddRoadside(eng::Engine& e, float bankDeg) {
    if (bankDeg < 0) {
        // As the tracks build theirs: a thin wall from 0.6 m below the ground to 1.2 m up.
        eng::Object& rail = e.CreateObject("Guard rail");
        auto m = std::make_shared<eng::TriangleMesh>();
        m->vertices = {{6.3f, -0.6f, -400}, {6.3f, 1.2f, -400}, {6.3f, 1.2f, 1200}, {6.3f, -0.6f, 1200}};
        m->indices = {0, 1, 2, 0, 2, 3};
        rail.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{m}});
        return;
    }
    eng::Object& kerb = e.CreateObject("Kerb");
    kerb.transform().setPosition({6.3f, 0.075f, 400});
    kerb.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{0.6f, 0.15f, 1600}}});
    if (bankDeg > 0) {
        eng::Object& bank = e.CreateObject("Bank");
        auto m = std::make_shared<eng::TriangleMesh>();
        const float run = 30, rise = run * std::tan(glm::radians(bankDeg));
        m->vertices = {{6.6f, 0.15f, -400}, {6.6f, 0.15f, 1200}, {6.6f + run, rise, 1200}, {6.6f + run, rise, -400}};
        m->indices = {0, 1, 2, 0, 2, 3};
        bank.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{m}});
    }
}

TEST(RollStability, KerbsAndGrassBanksAtOrdinarySpeeds) {
    const RollCase cases[] = {
        {"kerb at 25 mph", 11, 0},        {"kerb at 45 mph", 20, 0},        {"bank at 25 mph", 11, 25},
        {"bank at 45 mph", 20, 25},       {"steep bank at 35 mph", 16, 35}, {"guard rail at 25 mph", 11, -1},
        {"guard rail at 45 mph", 20, -1},
    };
    for (int n = 0; n < 6; ++n)
        for (const RollCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "car " << n << ", " << c.what);
            GameCarScene s(
                {.carNumber = n, .tranmission = 0, .extra = [&](eng::Engine& e) { AddRoadside(e, c.bankDeg); }});
            s.PressStart();
            auto speed = [&] { return glm::length(s.body().velocity()); };
            for (int i = 0; i < 60 * 20 && speed() < c.speed; ++i) {
                s.input->SetKey("Up", true);
                s.Frame();
            }
            ASSERT_GE(speed(), c.speed);
            // Towards the roadside at about 20 degrees, holding the speed; a guard rail met,
            // the driver steers back along it.
            float lowestUp = 1;
            bool metRail = false;
            for (int i = 0; i < 60 * 4; ++i) {
                const float heading = s.heading();
                metRail = metRail || (c.bankDeg < 0 && s.car().transform().position().x > 4.0f);
                const float wanted = metRail ? -2.0f : 22.0f;
                s.input->SetKey("Up", speed() < c.speed);
                s.input->SetKey("Right", heading < wanted - 2);
                s.input->SetKey("Left", heading > wanted + 2);
                s.Frame();
                lowestUp = std::min(lowestUp, s.car().transform().up().y);
            }
            s.input->SetKey("Right", false);
            s.input->SetKey("Left", false);
            s.input->SetKey("Up", false);
            if (c.bankDeg >= 0) {
                EXPECT_GT(s.car().transform().position().x, 7.0f) << "got past the kerb";
                EXPECT_LT(std::fabs(s.heading() - 22), 8.0f) << "kept its line over it, no spin";
            }
            EXPECT_GT(lowestUp, 0.75f) << "never leant past 40 degrees (or the bank's slope)";
            s.Run(2.0f);
            EXPECT_GT(s.car().transform().up().y, 0.75f) << "on its wheels";
        }
}

}  // namespace
