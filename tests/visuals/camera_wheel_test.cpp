// The chase camera (intro, tap, 40 s, damped yaw the short way round, field of view with
// speed, reversing, pause) and the wheel visuals (on the ground, in the air, spin from rpm,
// steer, frozen at time scale 0), in the player-car test scene; and what both leave out
// where nobody sees the frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/visuals/CarWheel.h"
#include "game/visuals/MiniCameraScript.h"
#include "support/race_fixture.h"

namespace {

using race_test::RaceScene;

// ---------------------------------------------------------------------------
// Chase camera
// ---------------------------------------------------------------------------
TEST(CarCameraIntro, ATapInTheFirstFrameEndsItAtOnce) {
    RaceScene s;
    s.input->PointerDown(0, {500, 400});
    s.Frame();
    s.input->PointerUp(0, {500, 400});
    EXPECT_TRUE(CarCamera::gameRunning);
    EXPECT_TRUE(s.camera->chaseStarted());
    s.Run(41.0f);  // the 40-second wait was cancelled; nothing else happens
    EXPECT_TRUE(CarCamera::gameRunning);
}

TEST(CarCameraIntro, APressAndReleaseWithinOneFrameEndsIt) {
    // A quick tap on a phone, or a click between two frames, arrives as a press and a
    // release before the same frame: the release must not hide the press.
    RaceScene s;
    s.input->PointerDown(0, {500, 400});
    s.input->PointerUp(0, {500, 400});
    s.Frame();
    EXPECT_TRUE(CarCamera::gameRunning);
    EXPECT_TRUE(s.camera->chaseStarted());
}

TEST(CarCameraIntro, WithoutATapTheChaseBeginsAfterFortySeconds) {
    RaceScene s;
    s.Frame();
    const double created = s.engine.time().time;
    while (s.engine.time().time < created + 39.95) s.Frame();
    EXPECT_FALSE(CarCamera::gameRunning);
    EXPECT_FALSE(s.camera->chaseStarted());
    s.Run(0.1f);
    EXPECT_TRUE(CarCamera::gameRunning);
}

TEST(CarCameraIntro, CirclesTheCarLookingAtIt) {
    RaceScene s;
    s.Frame();
    const eng::Vec3 car = s.car->transform().position();
    const float r0 = glm::length(s.cameraObject->transform().position() - car);
    const eng::Vec3 p0 = s.cameraObject->transform().position();
    s.Run(3.0f);
    const eng::Transform& t = s.cameraObject->transform();
    // Moved sideways about a metre a second, staying about as far away, facing the car.
    EXPECT_NEAR(glm::length(t.position() - p0), 3.0f, 0.3f);
    EXPECT_NEAR(glm::length(t.position() - car), r0, 1.0f);
    EXPECT_GT(glm::dot(t.forward(), glm::normalize(car - t.position())), 0.99f);
}

TEST(CarCameraChase, PlacementPerCar) {
    const std::pair<float, float> placement[6] = {{7.0f, 2.4f}, {8.2f, 3.5f}, {8.0f, 3.2f},
                                                  {8.0f, 2.5f}, {8.0f, 2.6f}, {8.0f, 2.6f}};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        RaceScene s({.carNumber = n});
        s.Frame();
        EXPECT_FLOAT_EQ(s.camera->distance, placement[n].first);
        EXPECT_FLOAT_EQ(s.camera->height, placement[n].second);
        EXPECT_EQ(s.camera->centerPoint.get(), s.focus);
        // Settled behind the car at that distance (from the point it looks at, above the car's
        // middle) and height.
        CarCamera::gameRunning = true;
        s.input->PointerDown(0, {1, 1});
        s.Frame();
        s.input->PointerUp(0, {1, 1});
        s.Run(4.0f);
        const eng::Vec3 cam = s.cameraObject->transform().position();
        const eng::Vec3 car = s.car->transform().position();
        const eng::Vec3 focus = s.focus->transform().position();
        EXPECT_NEAR(glm::length(eng::Vec2(cam.x - focus.x, cam.z - focus.z)), placement[n].first, 0.05f);
        EXPECT_NEAR(cam.x, focus.x, 0.05f) << "straight behind, not round to the side";
        EXPECT_NEAR(cam.y - car.y, placement[n].second, 0.1f);  // the height lags a car still settling
        EXPECT_LT(cam.z, car.z) << "behind the car";
    }
}

TEST(CarCameraChase, OutsideTheGarageTheSceneValuesStay) {
    RaceScene s({.carNumber = 9});
    s.Frame();
    EXPECT_FLOAT_EQ(s.camera->distance, 6.4f);
    EXPECT_FLOAT_EQ(s.camera->height, 1.4f);
    EXPECT_FALSE(s.camera->car);
}

// A car body with no wheels and no gravity, moved by setting its velocity: the camera's
// physics-step rules read only the velocity and the yaw.
struct FloatingCar {
    RaceScene s;
    FloatingCar() : s() {
        s.body().setUseGravity(false);
        s.input->PointerDown(0, {1, 1});
        s.Frame();
        s.input->PointerUp(0, {1, 1});
    }
    void Drive(float yaw, const eng::Vec3& localVelocity, float seconds) {
        s.car->transform().setEulerAngles({0, yaw, 0});
        const eng::Vec3 v = s.car->transform().TransformDirection(localVelocity);
        for (int i = 0; i < int(seconds * 60); ++i) {
            s.body().setVelocity(v);
            s.body().setAngularVelocity(eng::Vec3(0));
            s.Frame();
        }
    }
};

TEST(CarCameraChase, FieldOfViewFollowsSpeedBothWays) {
    FloatingCar f;
    eng::Camera* cam = f.s.cameraObject->Get<eng::Camera>();
    const std::pair<eng::Vec3, float> cases[] = {
        {{0, 0, 0}, 60}, {{0, 0, 40}, 80}, {{0, 0, -10}, 65}, {{30, 0, 40}, 85}, {{0, 0, 120}, 120}};
    for (auto [v, fov] : cases) {
        f.Drive(0, v, 0.1f);
        EXPECT_NEAR(cam->fieldOfView, fov, 0.05f) << v.x << " " << v.z;
    }
}

TEST(CarCameraChase, ReversingFasterThanHalfAMetreASecondKeepsTheYaw) {
    FloatingCar f;
    f.Drive(30, {0, 0, 5}, 0.2f);
    EXPECT_NEAR(f.s.camera->rotationVector.y, 30, 0.5f);
    f.Drive(60, {0, 0, -0.4f}, 0.2f);
    EXPECT_NEAR(f.s.camera->rotationVector.y, 60, 0.5f) << "slow reversing still turns with the car";
    f.Drive(90, {0, 0, -1.0f}, 0.2f);
    EXPECT_NEAR(f.s.camera->rotationVector.y, 60, 0.5f) << "reversing keeps the last forward yaw";
}

// The yaw the camera stands at round the point it looks at (where it is, not where it looks).
float PlacementYaw(RaceScene& s) {
    const eng::Vec3 d = s.focus->transform().position() - s.cameraObject->transform().position();
    float yaw = glm::degrees(std::atan2(d.x, d.z));
    return yaw < 0 ? yaw + 360 : yaw;
}

TEST(CarCameraChase, DampedYawTakesTheShortWayRound) {
    FloatingCar f;
    f.Drive(350, {0, 0, 0}, 5.0f);  // settle behind a car facing 350
    EXPECT_NEAR(eng::DeltaAngle(PlacementYaw(f.s), 350), 0, 0.5f);
    f.Drive(10, {0, 0, 0}, 2.0f / 60);  // two frames: at least one physics step
    const float turned = eng::DeltaAngle(350, PlacementYaw(f.s));
    EXPECT_GT(turned, 0.3f) << "through 0, not back through 180";
    // Damped: a share of the 20 degrees.
    EXPECT_LT(turned, 8.0f);
    f.Drive(10, {0, 0, 0}, 5.0f);
    EXPECT_NEAR(eng::DeltaAngle(PlacementYaw(f.s), 10), 0, 0.5f);
}

TEST(CarCameraChase, PauseFreezesItAndTimeScaleZeroKeepsTheFieldOfView) {
    FloatingCar f;
    f.Drive(0, {0, 0, 20}, 0.5f);
    f.s.engine.Send(f.s.cameraObject, "Pause");
    EXPECT_TRUE(f.s.camera->paused());
    const eng::Vec3 frozen = f.s.cameraObject->transform().position();
    f.Drive(0, {0, 0, 20}, 0.5f);
    EXPECT_EQ(f.s.cameraObject->transform().position(), frozen);
    f.s.engine.Send(f.s.cameraObject, "Resume");
    f.Drive(0, {0, 0, 20}, 0.2f);
    EXPECT_NE(f.s.cameraObject->transform().position(), frozen);

    eng::Camera* cam = f.s.cameraObject->Get<eng::Camera>();
    const float fov = cam->fieldOfView;
    f.s.engine.time().timeScale = 0;
    f.Drive(0, {0, 0, 45}, 0.3f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, fov);
    f.s.engine.time().timeScale = 1;
}

// Whether anything solid but the player's own car lies between two points.
bool Blocked(RaceScene& s, const eng::Vec3& from, const eng::Vec3& to) {
    const eng::Vec3 d = to - from;
    const float length = glm::length(d);
    eng::Vec3 origin = from;
    float left = length;
    for (int i = 0; i < 8 && left > 0; ++i) {
        eng::RaycastHit hit;
        if (!s.physics->Raycast(origin, d / length, left, hit)) return false;
        if (hit.object()->root() != s.car) return true;
        origin = hit.point + d / length * 0.01f;
        left -= hit.distance + 0.01f;
    }
    return false;
}

void EndIntro(RaceScene& s) {
    s.input->PointerDown(0, {1, 1});
    s.Frame();
    s.input->PointerUp(0, {1, 1});
}

// On a bank that rises behind the car the place the chase would take lies under the ground
// (a 25-degree slope climbs 3.3 m in the 7 m behind the car; the camera rides 2.4 m above
// it): the camera comes in over the ground instead, with the car in clear view.
TEST(CarCameraClearance, OnABankRisingBehindTheCarItStaysAboveTheGround) {
    const float slope = 25;
    RaceScene s({.groundSlopeDeg = slope});
    s.body().setKinematic(true);  // parked on the bank
    EndIntro(s);
    auto groundAt = [&](const eng::Vec3& p) { return -p.z * std::tan(glm::radians(slope)); };
    const eng::Vec3 car = s.car->transform().position();
    ASSERT_GT(groundAt(car - eng::Vec3(0, 0, 7)), car.y + 2.4f + 0.5f) << "the wanted place is underground";
    for (int frame = 0; frame < 4 * 60; ++frame) {
        s.Frame();
        if (frame < 30) continue;  // the height is still coming over from the intro
        const eng::Vec3 cam = s.cameraObject->transform().position();
        ASSERT_GE(cam.y - groundAt(cam), CarCamera::kMinGroundClearance - 0.05f) << "frame " << frame;
        ASSERT_FALSE(Blocked(s, s.focus->transform().position(), cam)) << "frame " << frame;
        ASSERT_LT(cam.z, car.z) << "still behind the car";
    }
    const eng::Transform& t = s.cameraObject->transform();
    EXPECT_GT(glm::dot(t.forward(), glm::normalize(s.focus->transform().position() - t.position())), 0.999f);
}

// A tall car parked 4 m behind the player's, in the line from the focus to the chase place:
// the camera comes in between the two cars and sees its own car.
TEST(CarCameraClearance, ACarBetweenTheCameraAndItsTargetPullsTheCameraIn) {
    RaceScene s({.extra = [](eng::Engine& e) {
        eng::Object& van = e.CreateObject("Opponent");
        van.tag = "EnemyCar";
        van.transform().setPosition({0, 1.1f, -4.5f});
        van.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{2.0f, 2.2f, 4.5f}}});
    }});
    EndIntro(s);
    s.Run(3.0f);
    const eng::Vec3 cam = s.cameraObject->transform().position();
    EXPECT_FALSE(Blocked(s, s.focus->transform().position(), cam));
    EXPECT_GT(cam.z, -4.5f + 2.25f + CarCamera::kClearRadius - 0.05f) << "in front of the van, not in it";
    EXPECT_LT(cam.z, s.car->transform().position().z) << "behind its own car";
    // Once the van is gone the camera takes its place behind the car again: the chase
    // distance behind the Focus Point it looks at.
    s.engine.Destroy(s.engine.FindObject("Opponent"));
    s.Run(2.0f);
    const eng::Vec3 back = s.cameraObject->transform().position();
    const eng::Vec3 focus = s.focus->transform().position();
    EXPECT_NEAR(glm::length(eng::Vec2(back.x - focus.x, back.z - focus.z)), 7.0f, 0.1f);
}

// The intro's circle passes behind a truck standing between it and the car: the camera never
// looks through it, and the circle goes on at its own radius afterwards.
TEST(CarCameraClearance, TheIntroCircleComesInFrontOfACarInItsWay) {
    // Where the circle is after three seconds, with nothing in its way.
    eng::Vec3 at3{0.0f}, car{0.0f};
    float radius = 0;
    {
        RaceScene free;
        free.Frame();
        car = free.car->transform().position();
        radius = glm::length(free.cameraObject->transform().position() - car);
        free.Run(3.0f);
        at3 = free.cameraObject->transform().position();
    }
    const eng::Vec3 middle = (at3 + car) * 0.5f;
    RaceScene s({.extra = [middle](eng::Engine& e) {
        eng::Object& truck = e.CreateObject("Opponent");
        truck.tag = "EnemyCar";
        truck.transform().setPosition({middle.x, 1.5f, middle.z});
        truck.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{2.0f, 3.0f, 2.0f}}});
    }});
    ASSERT_TRUE(Blocked(s, s.focus->transform().position(), at3)) << "the truck hides the car from there";
    int nearer = 0;
    for (int frame = 0; frame < 9 * 60; ++frame) {
        s.Frame();
        const eng::Vec3 cam = s.cameraObject->transform().position();
        ASSERT_FALSE(Blocked(s, s.focus->transform().position(), cam)) << "frame " << frame;
        if (glm::length(cam - car) < radius - 1.0f) ++nearer;
    }
    EXPECT_GT(nearer, 30) << "it came in while passing the truck";
    EXPECT_FALSE(s.camera->chaseStarted());
    EXPECT_NEAR(glm::length(s.cameraObject->transform().position() - car), radius, 1.0f);
    const eng::Transform& t = s.cameraObject->transform();
    EXPECT_GT(glm::dot(t.forward(), glm::normalize(car - t.position())), 0.99f);
}

TEST(MiniCameraScript, SwitchesItsObject) {
    RaceScene s;
    eng::Object& mini = s.engine.CreateObject("Mini Camera");
    mini.SetActive(false);
    MiniCameraScript& m = mini.Add<MiniCameraScript>();
    m.Awake();
    EXPECT_TRUE(mini.activeSelf());
    m.Destroy();
    EXPECT_FALSE(mini.activeSelf());
}

// ---------------------------------------------------------------------------
// Wheel visuals
// ---------------------------------------------------------------------------
TEST(CarWheelVisual, RestsOnTheGroundAndHangsInTheAir) {
    RaceScene s;
    s.Run(1.0f);
    for (int i = 0; i < 4; ++i) {
        eng::Object* w = s.parts.visibleWheels[size_t(i)];
        const eng::WheelCollider& wc = s.wheel(i);
        EXPECT_NEAR(w->transform().position().y, wc.radius(), 0.02f) << "wheel " << i << " on the ground";
    }
    // Lift the car well clear of the ground.
    s.body().setUseGravity(false);
    s.car->transform().setPosition(s.car->transform().position() + eng::Vec3(0, 5, 0));
    s.body().setVelocity(eng::Vec3(0));
    s.Frame();
    s.Frame();
    for (int i = 0; i < 4; ++i) {
        eng::Object* w = s.parts.visibleWheels[size_t(i)];
        const eng::WheelCollider& wc = s.wheel(i);
        const eng::Transform& ct = wc.transform();
        const eng::Vec3 hanging = ct.TransformPoint(wc.center()) - ct.up() * wc.suspensionDistance();
        EXPECT_NEAR(glm::length(w->transform().position() - hanging), 0, 1e-3f) << "wheel " << i << " hangs";
    }
}

TEST(CarWheelVisual, SpinsWithRpmTurnsWithSteerAndFreezesWhenPaused) {
    RaceScene s({.tranmission = 1});
    s.StartRace();
    s.Run(3.0f);
    CarWheel* fl = s.parts.visibleWheels[0]->Get<CarWheel>();
    // Over one second the spin grows by rpm x 6 degrees a second, frame by frame.
    double expected = fl->RotationValue;
    for (int i = 0; i < 60; ++i) {
        s.Frame();
        expected += double(s.wheel(0).rpm()) * 6.0 / 60.0;
    }
    EXPECT_NEAR(fl->RotationValue, expected, std::fabs(expected) * 0.02 + 1.0);
    EXPECT_GT(s.wheel(0).rpm(), 50) << "rolling forward spins it forward";

    // The steer angle shows in the frame the collider has it.
    s.input->SetAxisOverride("Horizontal", 1);
    s.Frame();
    s.input->ClearAxisOverride("Horizontal");
    const eng::Quat rel =
        glm::inverse(s.wheel(0).transform().rotation()) * s.parts.visibleWheels[0]->transform().rotation();
    const eng::Vec3 axle = rel * eng::Vec3(1, 0, 0);
    EXPECT_NEAR(glm::degrees(std::atan2(-axle.z, axle.x)), s.wheel(0).steerAngle, 0.5f);

    s.engine.time().timeScale = 0;
    const float frozen = fl->RotationValue;
    s.Run(0.5f);
    EXPECT_FLOAT_EQ(fl->RotationValue, frozen);
    s.engine.time().timeScale = 1;
}

// ---------------------------------------------------------------------------
// Nobody looking
// ---------------------------------------------------------------------------

// A headless run without a renderer shows no frame: the visible wheels stay as built and
// the chase camera stands where the chase puts it, without the rays that keep it clear
// (on a bank steeper than the clearance test's, that place is under the ground). The same run
// in a window (headless false) places both.
TEST(UnseenFrames, HeadlessWithoutARendererTheWheelsAndTheCameraRaysAreLeftOut) {
    const float slope = 35;
    auto groundAt = [&](const eng::Vec3& p) { return -p.z * std::tan(glm::radians(slope)); };
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        RaceScene s({.groundSlopeDeg = slope, .headless = headless});
        std::array<eng::Vec3, 4> built;
        for (size_t i = 0; i < 4; ++i) built[i] = s.parts.visibleWheels[i]->transform().localPosition();
        s.body().setKinematic(true);
        EndIntro(s);
        s.Run(3.0f);
        float moved = 0;
        for (size_t i = 0; i < 4; ++i)
            moved = std::max(moved, glm::length(s.parts.visibleWheels[i]->transform().localPosition() - built[i]));
        const eng::Vec3 cam = s.cameraObject->transform().position();
        if (headless) {
            EXPECT_EQ(moved, 0.0f) << "the wheels were placed";
            EXPECT_LT(cam.y, groundAt(cam)) << "the camera was kept clear";
        } else {
            EXPECT_GT(moved, 1e-3f) << "the wheels stayed as built";
            EXPECT_GE(cam.y - groundAt(cam), CarCamera::kMinGroundClearance - 0.05f);
        }
    }
}

}  // namespace
