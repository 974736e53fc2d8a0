// The waypoint nodes (queries, chain start) and the opponent driver: the drag rules, the
// steering, and one real opponent car (built like the game's, set up by the race set-up)
// on flat ground, with waypoint nodes laid out by each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/cars/car_builder.h"
#include "content/race/opponent_setup.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "game/opponents/AI_Script.h"
#include "game/opponents/WayPoint.h"
#include "game/player/MyCar.h"
#include "game/race/checkPoints.h"

namespace {

// ---------------------------------------------------------------------------
// Waypoint nodes
// ---------------------------------------------------------------------------
struct NodeScene {
    eng::Engine engine;
    std::vector<eng::Object*> objects;

    // Nodes of class Node at the given positions, each facing the given yaw, chained in a
    // closed loop; `startAt` marks nodes isStart (in creation order).
    template <class Node>
    std::vector<Node*> Chain(const std::vector<eng::Vec3>& at, const std::vector<float>& yaw,
                             const std::vector<int>& startAt) {
        std::vector<Node*> nodes;
        // The yaw list needs at least as many entries as the positions, since both are read with
        // the same index.
        for (size_t i = 0; i < at.size(); ++i) {
            eng::Object& o = engine.CreateObject("WayPoint_" + std::to_string(i + 1));
            o.transform().setPosition(at[i]);
            o.transform().setEulerAngles({0, yaw[i], 0});
            Node& n = o.Add<Node>();
            // The mark is set after Add, so a node that woke inside Add would not see it. The test
            // of the start nodes therefore builds its chains within a scene's set-up.
            for (int s : startAt) n.isStart = n.isStart || s == int(i);
            nodes.push_back(&n);
            objects.push_back(&o);
        }
        // The remainder closes the loop: with two nodes, index 1 gives (1 + 1) % 2 = 0. A single
        // node would lead to itself, and with no nodes the loop body does not run, so there is no
        // division by zero.
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->next = nodes[(i + 1) % nodes.size()];
        return nodes;
    }
};

TEST(WayPointNode, TargetIsTheNodeFromSixUnitsOnAndTheNextOneNearer) {
    NodeScene s;
    auto n1 = s.Chain<WayPoint>({{0, 0, 0}, {0, 0, 30}}, {0, 90}, {});
    auto n2 = s.Chain<WayPoint2>({{5, 0, 0}, {5, 0, 30}}, {0, 90}, {});
    struct Case {
        float distance;
        bool aimsAtNext;
    } cases[] = {{6.0f, false}, {5.99f, true}, {20.0f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Each caller stands straight behind its chain's first node along z, so its distance to
        // that node is exactly the case's value. At 5.99 the target jumps to the node at z = 30;
        // at 6.0 it is still the node itself.
        const eng::Vec3 caller1(0, 0, -c.distance), caller2(5, 0, -c.distance);
        EXPECT_EQ(n1[0]->CalculateTargetPosition(caller1), c.aimsAtNext ? eng::Vec3(0, 0, 30) : eng::Vec3(0, 0, 0));
        EXPECT_EQ(n2[0]->CalculateTargetPosition(caller2), c.aimsAtNext ? eng::Vec3(5, 0, 30) : eng::Vec3(5, 0, 0));
    }
    // The distance is a straight line in 3D: a caller 6 above the node still aims at it.
    EXPECT_EQ(n1[0]->CalculateTargetPosition({0, 6, 0}), eng::Vec3(0, 0, 0));
    EXPECT_EQ(n1[1]->CalculatePosition({100, 0, 0}), eng::Vec3(0, 0, 0)) << "the last node's next is the first";
}

TEST(WayPointNode, RotationAndPositionQueriesOfTheTwoClasses) {
    NodeScene s;
    auto a = s.Chain<WayPoint>({{0, 0, 0}, {0, 0, 30}}, {10, 80}, {});
    auto b = s.Chain<WayPoint2>({{5, 2, 0}, {5, 3, 30}}, {10, 80}, {});
    const eng::Vec3 anywhere(100, 0, 100);
    auto yawOf = [](const eng::Quat& q) { return eng::EulerFromQuat(q).y; };
    // The two classes answer the same query differently. With yaws 10 and 80, WayPoint returns its
    // own 10 here and the next node's 80 from the second query, while WayPoint2 returns the next
    // node's 80 from both.
    EXPECT_NEAR(yawOf(a[0]->CalculateTargetRotation(anywhere)), 10.0f, 1e-3f);
    EXPECT_NEAR(yawOf(a[0]->CalculateTargetRotation2(anywhere)), 80.0f, 1e-3f);
    EXPECT_NEAR(yawOf(b[0]->CalculateTargetRotation(anywhere)), 80.0f, 1e-3f);
    EXPECT_NEAR(yawOf(b[0]->CalculateTargetRotation2(anywhere)), 80.0f, 1e-3f);
    // CalPosition differs in type as well as in meaning: WayPoint gives a single float, here the
    // node's own z of 30, while WayPoint2 gives the whole position of the next node.
    EXPECT_FLOAT_EQ(a[1]->CalPosition(), 30.0f);
    EXPECT_EQ(b[0]->CalPosition(), eng::Vec3(5, 3, 30));
}

TEST(WayPointNode, EachClassKeepsTheLastMarkedNodeToWakeAsItsStart) {
    // The starts are static members and outlive any one engine, so they are cleared here before
    // the check that they are still empty during set-up.
    WayPoint::start = {};
    WayPoint2::start = {};
    // Nodes built as a scene's set-up wake after it, with their scene data in place.
    NodeScene s;
    // These are plain pointers into the first scene. They may be used only until the second scene
    // is loaded, so the comparisons with them come before that.
    std::vector<WayPoint*> a;
    std::vector<WayPoint2*> b;
    s.engine.RegisterScene("nodes", [&](eng::Engine&) {
        a = s.Chain<WayPoint>({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, {0, 0, 0}, {0, 2});
        b = s.Chain<WayPoint2>({{5, 0, 0}, {5, 0, 10}}, {0, 0}, {1});
        EXPECT_EQ(WayPoint::start.get(), nullptr) << "not before the nodes wake";
    });
    s.engine.RegisterScene("unmarked", [&](eng::Engine&) { s.Chain<WayPoint>({{0, 0, 0}, {0, 0, 10}}, {0, 0}, {}); });
    s.engine.LoadSceneNow(0);
    // Nodes 0 and 2 are both marked. Each marked node overwrites the start as it wakes, so node 2
    // remains.
    EXPECT_EQ(WayPoint::start.get(), a[2]);
    EXPECT_EQ(WayPoint2::start.get(), b[1]);
    // A scene without marked nodes leaves the class-wide starts alone, and a start whose
    // scene is gone reads as none.
    s.engine.LoadSceneNow(1);
    EXPECT_EQ(WayPoint::start.get(), nullptr);
    EXPECT_EQ(WayPoint2::start.get(), nullptr);
}

// ---------------------------------------------------------------------------
// Driving rules
// ---------------------------------------------------------------------------
TEST(OpponentRules, DragBySteerSpeedTrackAndNode) {
    using opponent_rules::DrivingDrag;
    struct Case {
        int track;
        const char* node;
        float speed, steer;
        bool desertNine;
        float drag;
    } cases[] = {
        {2, "WayPoint_5", 30, 18.0f, false, 0.0f},  // exactly 18 degrees is not sharp
        {2, "WayPoint_5", 10.0f, 25, false, 0.0f},  // exactly 10 is not fast
        {2, "WayPoint_5", 10.01f, -18.01f, false, 4.0f},
        {0, "WayPoint_9", 20.0f, 0, false, 0.0f},  // a track rule needs strictly above
        {0, "WayPoint_9", 20.01f, 0, false, 1.2f},
        {0, "WayPoint_36", 25, 20, false, 1.4f},  // the rule overwrites the bend's 4
        {0, "WayPoint_38", 25, 0, false, 1.4f},
        {0, "WayPoint_59", 25, 0, false, 1.2f},
        {0, "WayPoint_2", 90, 0, false, 0.0f},    // a Desert node name on Mountain Valley
        {0, "WayPoint_36", 15, 20, false, 4.0f},  // too slow for the rule, sharp bend stays
        {1, "WayPoint_2", 80.0f, 0, false, 0.0f},
        {1, "WayPoint_2", 80.5f, 0, false, 25.0f},
        {1, "WayPoint_9", 81, 0, true, 10.0f},  // AI_Script only
        {1, "WayPoint_9", 81, 20, false, 4.0f},
        {1, "WayPoint_9", 81, 0, false, 0.0f},
        {1, "WayPoint_36", 81, 0, false, 0.0f},
        {2, "WayPoint_9", 81, 0, true, 0.0f},  // City: only the bends slow them
        {7, "WayPoint_9", 81, 25, true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.track) + " " + c.node + " " + std::to_string(c.speed) + " " +
                     std::to_string(c.steer));
        EXPECT_FLOAT_EQ(DrivingDrag(c.track, c.node, c.speed, c.steer, c.desertNine), c.drag);
    }
}

TEST(OpponentRules, SteeringIsTheAngleToTheTargetHeldToTheLimit) {
    using opponent_rules::SteerTowards;
    EXPECT_FLOAT_EQ(SteerTowards({0, 0, 10}, 25), 0.0f);
    // The target is in the car's own frame, x to the right and z ahead, and the angle is in
    // degrees: atan(1 / 10) = 5.71. For (10, 0, 10) the angle would be 45, which the limit cuts to
    // 25.
    EXPECT_NEAR(SteerTowards({1, 0, 10}, 25), 5.7106f, 1e-3f);
    EXPECT_NEAR(SteerTowards({-1, 0, 10}, 25), -5.7106f, 1e-3f);
    EXPECT_FLOAT_EQ(SteerTowards({10, 0, 10}, 25), 25.0f);
    EXPECT_FLOAT_EQ(SteerTowards({-10, 0, 1}, 25), -25.0f);
    // The sign is left open because 180 degrees to the left and to the right are the same
    // direction.
    EXPECT_FLOAT_EQ(std::fabs(SteerTowards({0, 0, -10}, 25)), 25.0f) << "straight behind: full lock";
}

// ---------------------------------------------------------------------------
// One opponent car on flat ground
// ---------------------------------------------------------------------------
struct OpponentSceneOptions {
    int track = 0;
    // Node positions of the two chains (the second 4 m to the right of the first).
    std::vector<eng::Vec3> nodes{{0, 0, 40}, {0, 0, 80}, {0, 0, 120}, {0, 0, 160}};
    eng::Vec3 carAt{0, 0, 0};
    float carYaw = 0;
    float topSpeed = 0;  // the set-up's pace knob; 0 keeps the wheels' own damping
};

struct OpponentScene {
    using Options = OpponentSceneOptions;
    eng::Engine engine;
    eng::SettingsStore store{""};
    eng::PhysicsWorld* physics = nullptr;
    eng::Object* car = nullptr;
    eng::Object* player = nullptr;
    AI_Script* ai = nullptr;
    glm::vec3 hullLow{1e9f}, hullHigh{-1e9f};  // the car body's extent in its own frame
    std::vector<WayPoint2*> first;             // AI_Script's first route
    std::vector<WayPoint*> second;

    // The order matters: the class-wide state is cleared and the track stored before the scene is
    // built, and the physics system exists before bodies are added to it. The closing frame lets
    // the components start, so a test sees a car that is already set up.
    explicit OpponentScene(Options o = Options{}) {
        MyCar::Go = false;
        WayPoint::start = {};  // class-wide; another test's engine may have set them
        WayPoint2::start = {};
        engine.SetStore(&store);
        store.SetInt("SelectedTrack", o.track);
        physics = &engine.AddSystem<eng::PhysicsWorld>();
        // The options are captured by value because the engine keeps the function after the
        // constructor's parameter is gone. The captured this means the object must stay at its
        // address, so it must not be copied or moved.
        engine.RegisterScene("race", [this, o](eng::Engine& e) { Build(e, o); });
        engine.LoadSceneNow(0);
        Frame();
    }

    void Build(eng::Engine& e, const Options& o) {
        eng::Object& ground = e.CreateObject("Ground");
        auto plane = std::make_shared<eng::TriangleMesh>();
        const float g = 2000;
        plane->vertices = {{-g, 0, -g}, {-g, 0, g}, {g, 0, g}, {g, 0, -g}};
        plane->indices = {0, 1, 2, 0, 2, 3};
        ground.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{plane}});

        auto chain = [&](auto& nodes, float lateral, const char* parent, auto tag) {
            using Node = typename decltype(tag)::type;
            eng::Object& p = e.CreateObject(parent);
            for (size_t i = 0; i < o.nodes.size(); ++i) {
                eng::Object& n = e.CreateObject("WayPoint_" + std::to_string(i + 1), &p);
                n.transform().setPosition(o.nodes[i] + eng::Vec3(lateral, 0, 0));
                n.Add<eng::Collider>(
                    eng::ColliderDef{.shape = eng::BoxShape{{30, 6, 2}}, .center = {0, 2, 0}, .isTrigger = true});
                Node& w = n.Add<Node>();
                w.isStart = i == 0;
                nodes.push_back(&w);
            }
            for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->next = nodes[(i + 1) % nodes.size()];
        };
        chain(second, 0.0f, "WayPoints", std::type_identity<WayPoint>{});
        chain(first, 4.0f, "WayPoints2", std::type_identity<WayPoint2>{});

        player = &e.CreateObject("Player Car");
        player->transform().setPosition({-50, 1, -50});
        player->Add<eng::RigidBody>(eng::RigidBodyDef{.mass = 1000, .useGravity = false});

        content::CarObjects c = content::BuildOpponentCar(e, 0, o.carAt, eng::QuatFromEuler({0, o.carYaw, 0}));
        car = c.root;
        for (const glm::vec3& q : c.model.hullPoints) {
            hullLow = glm::min(hullLow, q);
            hullHigh = glm::max(hullHigh, q);
        }
        ai = static_cast<AI_Script*>(
            content::SetUpOpponent(*car, {.number = 0, .playerCar = player, .topSpeed = o.topSpeed}));
    }

    void Frame() { engine.Frame(1.0f / 60.0f); }
    void Run(float seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) Frame();
    }
    eng::RigidBody& body() { return *car->Get<eng::RigidBody>(); }
    // A solid wall box round `centre` (world), `half` its half size.
    eng::Object& Wall(const eng::Vec3& centre, const eng::Vec3& half) {
        eng::Object& w = engine.CreateObject("Wall");
        w.transform().setPosition(centre);
        w.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{half * 2.0f}});
        return w;
    }
    // Walls `gap` from the car's body on all four sides (a hand's width: it cannot move).
    std::vector<eng::Object*> BoxIn(float gap = 0.1f) {
        const eng::Vec3 at = car->transform().position();
        const float t = 0.5f;
        return {&Wall(at + eng::Vec3(0, 1, hullHigh.z + gap + t), {3, 1, t}),
                &Wall(at + eng::Vec3(0, 1, hullLow.z - gap - t), {3, 1, t}),
                &Wall(at + eng::Vec3(hullHigh.x + gap + t, 1, 0), {t, 1, 4}),
                &Wall(at + eng::Vec3(hullLow.x - gap - t, 1, 0), {t, 1, 4})};
    }
    float speed() { return glm::length(body().velocity()); }
};

TEST(Opponent, StartSetsUpTheBodyRoutesAndClearsTheResults) {
    // Values other than zero are planted first, so the zeros below show that the start cleared
    // them and not that they were untouched.
    AI_Script::RaceFinishTime = 12;
    AI_Script::position = 40;
    AI_Script::carPosition = 400;
    OpponentScene s;
    EXPECT_EQ(AI_Script::RaceFinishTime, 0);
    EXPECT_EQ(AI_Script::position, 0);
    EXPECT_EQ(AI_Script::carPosition, 400) << "kept until the first checkpoint";
    // The names cross over: activeWayPoint is a WayPoint2 and follows first, while activeWayPoint2
    // is a WayPoint and follows second.
    EXPECT_EQ(s.ai->activeWayPoint.get(), s.first[0]);
    EXPECT_EQ(s.ai->activeWayPoint2.get(), s.second[0]);
    EXPECT_EQ(s.body().centerOfMass(), eng::Vec3(0, 0.1f, 0));
    EXPECT_EQ(s.body().inertiaTensor(), eng::Vec3(1, 1, 2) * s.body().mass());
    EXPECT_GT(s.ai->wheelForce, s.body().mass()) << "the drive force is scaled to the car";
}

TEST(Opponent, StandsBeforeTheStartAndItsClockRunsFromTheSignal) {
    OpponentScene s;
    s.Run(2.5f);
    EXPECT_LT(s.speed(), 0.2f);
    // This counter holds the whole seconds waited, 2 after 2.5 s, while the race clock stays at 0
    // until the signal.
    EXPECT_EQ(s.ai->time, 2);
    EXPECT_EQ(s.ai->timeCount, 0.0f);
    const eng::Vec3 parked = s.car->transform().position();
    MyCar::Go = true;
    s.Run(3.0f);
    // The clock is the fixed time less the 2 whole seconds waited and one second more. After about
    // 5.5 s in all it shows about 5.5 - 2 - 1 = 2.5.
    EXPECT_NEAR(s.ai->timeCount, float(s.engine.time().fixedTime) - 2.0f - 1.0f, 1e-4f);
    EXPECT_GT(s.car->transform().position().z, parked.z + 5.0f) << "drives off once the signal is given";
    EXPECT_GT(s.speed(), 5.0f);
    // Time scale 0 holds the clock.
    const float clock = s.ai->timeCount;
    s.engine.time().timeScale = 0;
    s.Run(1.0f);
    EXPECT_EQ(s.ai->timeCount, clock);
    s.engine.time().timeScale = 1;
    // The signal is static, so tests that set it put it back for whatever runs next in the same
    // process.
    MyCar::Go = false;
}

TEST(Opponent, DrivesAlongTheChainAdvancingBothRoutesAtEachNode) {
    // A closed square of nodes, 60 m a side: the car must steer round it.
    OpponentScene s({.nodes = {{0, 0, 60}, {60, 0, 60}, {60, 0, 0}, {0, 0, 0}}, .carAt = {0, 0, 5}});
    MyCar::Go = true;
    std::vector<std::string> reached;
    // Stops after eight nodes, which is two laps, or after 3600 frames, one minute of game time,
    // so a stuck car fails the comparison below instead of looping for ever.
    for (int i = 0; i < 60 * 60 && reached.size() < 8; ++i) {
        const WayPoint2* before = s.ai->activeWayPoint.get();
        s.Frame();
        if (s.ai->activeWayPoint.get() != before) {
            // The route has already moved on when the change is noticed, so the node that was
            // reached is the one remembered from before the frame.
            reached.push_back(before->object().name);
            // Both routes move on together.
            EXPECT_EQ(s.ai->activeWayPoint->object().name, s.ai->activeWayPoint2->object().name);
            EXPECT_EQ(s.ai->path, 0);
        }
    }
    MyCar::Go = false;
    const std::vector<std::string> expected = {"WayPoint_1", "WayPoint_2", "WayPoint_3", "WayPoint_4",
                                               "WayPoint_1", "WayPoint_2", "WayPoint_3", "WayPoint_4"};
    EXPECT_EQ(reached, expected) << "two laps of the square in order";
    EXPECT_TRUE(s.ai->reset);
    EXPECT_GT(s.car->transform().up().y, 0.9f) << "still on its wheels";
}

TEST(Opponent, EnteringEitherRoutesCurrentNodeAdvancesBoth) {
    OpponentScene s;
    eng::Collider* secondRouteNode = s.second[0]->object().Get<eng::Collider>();
    eng::Collider* unrelated = s.second[2]->object().Get<eng::Collider>();
    // The handler is called directly, without any physics contact. The node belongs to a route but
    // is not the current one, so nothing advances.
    s.ai->OnTriggerEnter(*unrelated);
    EXPECT_EQ(s.ai->activeWayPoint.get(), s.first[0]);
    EXPECT_FALSE(s.ai->reset);
    // Set to 1 beforehand so that the return to 0 at the node can be seen.
    s.ai->path = 1;
    s.ai->OnTriggerEnter(*secondRouteNode);  // the route the car does not follow
    EXPECT_EQ(s.ai->activeWayPoint.get(), s.first[1]);
    EXPECT_EQ(s.ai->activeWayPoint2.get(), s.second[1]);
    EXPECT_TRUE(s.ai->reset);
    EXPECT_EQ(s.ai->path, 0);
}

TEST(Opponent, WithoutWheelContactNoPushAndNoDrag) {
    OpponentScene s;
    // A leftover drag shows that the step writes 0 itself and does not merely leave the value
    // alone.
    s.body().setDrag(7);
    s.ai->hasWheelContact = false;
    s.ai->UpdateWithTargetPosition({-100, 0, -1});
    EXPECT_EQ(s.body().drag(), 0.0f);
    // The target lies to the left and slightly behind, about -90.6 degrees, so the steering is
    // held at -25. The front wheel is still turned without contact, and its yaw reads as 360 - 25
    // = 335.
    EXPECT_FLOAT_EQ(s.ai->lastSteer(), -25.0f);
    const eng::Quat fl = s.car->FindChild("Wheel FL")->transform().localRotation();
    EXPECT_NEAR(eng::EulerFromQuat(fl).y, 335.0f, 1e-2f);
    // On the ground, going fast into a sharp bend: pushed and slowed.
    s.body().setVelocity({0, 0, 15});
    s.ai->hasWheelContact = true;
    s.ai->UpdateWithTargetPosition({100, 0, 10});
    EXPECT_EQ(s.body().drag(), 4.0f);
    // Contact has to be reported again before the next step can push the car.
    EXPECT_FALSE(s.ai->hasWheelContact) << "consumed by the step";
}

TEST(Opponent, TheTrackRuleGoesByTheFirstRouteNodeAlsoOnTheSecondRoute) {
    OpponentScene s({.nodes = {{0, 0, 40},
                               {0, 0, 80},
                               {0, 0, 120},
                               {0, 0, 160},
                               {0, 0, 200},
                               {0, 0, 240},
                               {0, 0, 280},
                               {0, 0, 320},
                               {0, 0, 360},
                               {0, 0, 400}}});
    for (int i = 0; i < 8; ++i) s.ai->OnTriggerEnter(*s.ai->activeWayPoint->object().Get<eng::Collider>());
    ASSERT_EQ(s.ai->activeWayPoint->object().name, "WayPoint_9");
    s.ai->bol1 = true;
    s.ai->activeWayPoint2 = s.second[2];  // whatever the second route aims at
    s.body().setVelocity({0, 0, 25});
    s.ai->hasWheelContact = true;
    s.ai->UpdateWithTargetPosition({0, 0, 100});
    EXPECT_FLOAT_EQ(s.body().drag(), 1.2f);
}

TEST(Opponent, ACarBodyAheadSwitchesTheRouteOnceUntilTheNextNode) {
    OpponentScene s;
    s.Run(0.5f);
    EXPECT_FALSE(s.ai->bol1) << "its own body does not count";
    // Another car's body 20 m ahead, on layer 8.
    eng::Object& other = s.engine.CreateObject("Body");
    other.layer = 8;
    other.transform().setPosition({0, 1, 20});
    other.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{2, 1.5f, 4}}});
    s.Frame();
    EXPECT_TRUE(s.ai->bol1);
    EXPECT_EQ(s.ai->path, 1);
    s.Run(0.5f);
    // The obstacle is still ahead during these 30 frames, yet the route does not switch back.
    EXPECT_TRUE(s.ai->bol1) << "one switch between two nodes";
    // A body on another layer is not looked for.
    OpponentScene t;
    // Building this second scene clears the class-wide starts while the first still exists, so the
    // first one must not be relied on from here on.
    eng::Object& wall = t.engine.CreateObject("Body");
    wall.layer = 0;
    wall.transform().setPosition({0, 1, 20});
    wall.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{2, 1.5f, 4}}});
    t.Run(0.5f);
    EXPECT_FALSE(t.ai->bol1);
}

TEST(Opponent, AStalledCarIsReAimedThreeSecondsLaterOnlyOnceItReachedANode) {
    OpponentScene s({.carYaw = 70});
    // Four seconds is longer than the stall limit, so only the missing first node can be holding
    // the correction back.
    s.Run(4.0f);  // slow all along, but no node reached yet
    EXPECT_NEAR(eng::EulerFromQuat(s.car->transform().rotation()).y, 70.0f, 1.0f);
    s.ai->OnTriggerEnter(*s.first[0]->object().Get<eng::Collider>());  // now aiming at node 2
    ASSERT_TRUE(s.ai->reset);
    // The two runs bracket the limit: after 2.9 s the car still faces 70 degrees, and after 3.2 s
    // it has been turned.
    s.Run(2.9f);
    EXPECT_NEAR(eng::EulerFromQuat(s.car->transform().rotation()).y, 70.0f, 1.0f);
    s.Run(0.3f);
    // Far from its node (d >= 10): the node's own rotation, which faces +z.
    const float yaw = eng::EulerFromQuat(s.car->transform().rotation()).y;
    // Yaw is read in the range up to 360, so a heading just left of +z appears as 359-something
    // and has to be accepted as well.
    EXPECT_TRUE(yaw < 1.0f || yaw > 359.0f) << yaw;
}

// Slow for seconds on end, the car is re-aimed once every three seconds, not once for every
// slow step three seconds later: those turns, one a step, held a car at a crawl for minutes.
TEST(Opponent, AStalledCarIsReAimedOnceEveryThreeSecondsNotEveryStep) {
    OpponentScene s({.carYaw = 70});
    s.ai->OnTriggerEnter(*s.first[0]->object().Get<eng::Collider>());
    ASSERT_TRUE(s.ai->reset);
    s.Run(3.2f);
    const float aimed = eng::EulerFromQuat(s.car->transform().rotation()).y;
    ASSERT_TRUE(aimed < 1.0f || aimed > 359.0f) << aimed;
    s.car->Get<eng::RigidBody>()->MoveRotation(eng::QuatFromEuler({0, 70, 0}));
    s.Run(1.0f);  // the steps slow three seconds before would each have turned it back
    EXPECT_NEAR(eng::EulerFromQuat(s.car->transform().rotation()).y, 70.0f, 1.0f);
    s.Run(2.2f);  // the next re-aim, three seconds after the first was started
    const float again = eng::EulerFromQuat(s.car->transform().rotation()).y;
    EXPECT_TRUE(again < 1.0f || again > 359.0f) << again;
}

TEST(Opponent, AWedgedCarIsPutBackOnItsRouteAfterEightSlowSeconds) {
    // The route turns at its first node: put back there, the car must face +x, not the
    // node's own heading or the way it stood.
    struct Case {
        bool secondRoute;
        eng::Vec3 node;  // the node of the followed route
    } cases[] = {{false, {4, 0, 40}}, {true, {0, 0, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondRoute);
        OpponentScene s({.nodes = {{0, 0, 40}, {60, 0, 40}, {60, 0, -20}, {0, 0, -20}}, .carYaw = 20});
        s.BoxIn();
        s.Run(0.5f);
        s.ai->bol1 = c.secondRoute;
        MyCar::Go = true;
        s.Run(7.5f);
        EXPECT_LT(glm::length(s.car->transform().position()), 0.5f) << "ResetCar's turns cannot free it";
        EXPECT_GE(s.ai->stuckSeconds(), 6.9f);
        s.Run(0.6f);
        const eng::Vec3 at = s.car->transform().position();
        EXPECT_NEAR(at.x, c.node.x, 0.3f);
        EXPECT_NEAR(at.z, c.node.z, 0.3f);
        EXPECT_LT(at.y, 1.0f);
        EXPECT_GT(s.car->transform().forward().x, 0.98f) << "facing the next node";
        EXPECT_LT(s.speed(), 1.5f) << "set down at rest";
        EXPECT_EQ(s.ai->route, c.secondRoute ? 2 : 1);
        // And it races on from there.
        s.Run(3.0f);
        EXPECT_GT(s.car->transform().position().x, c.node.x + 5.0f);
        EXPECT_GT(s.car->transform().up().y, 0.95f);
        MyCar::Go = false;
    }
}

// Once it has reached a node, a wedged car goes back to that node, facing the one it was
// heading for: it drives again past whatever lies between (a lap gate) instead of being set
// beyond it.
TEST(Opponent, AWedgedCarGoesBackToTheNodeItReachedLast) {
    OpponentScene s({.carAt = {4, 0.6f, 60}});
    MyCar::Go = true;
    s.Frame();  // 20 m past node 1 (z 40): it counts as reached
    ASSERT_EQ(s.ai->activeWayPoint.get(), s.first[1]);
    s.body().setVelocity(eng::Vec3(0.0f));
    s.BoxIn();
    s.Run(8.5f);
    const eng::Vec3 at = s.car->transform().position();
    EXPECT_NEAR(at.x, 4.0f, 0.3f);
    EXPECT_NEAR(at.z, 40.0f, 0.3f) << "back at node 1, not on at node 2 (z 80)";
    EXPECT_GT(s.car->transform().forward().z, 0.98f) << "facing node 2";
    EXPECT_EQ(s.ai->activeWayPoint.get(), s.first[1]) << "still heading for node 2";
    // Boxed in there too, soon after: then it is set ahead, at node 2, facing node 3.
    s.BoxIn();
    s.Run(8.5f);
    const eng::Vec3 ahead = s.car->transform().position();
    EXPECT_NEAR(ahead.x, 4.0f, 0.3f);
    EXPECT_GT(ahead.z, 79.7f) << "on at node 2 (and driving off from it)";
    EXPECT_LT(ahead.z, 85.0f);
    MyCar::Go = false;
}

TEST(Opponent, ACarRockingToAndFroWithoutGettingAnywhereCountsAsWedged) {
    // Room to rock in: knocked back and forth at 2 m/s, it is never slow for a moment, but
    // it makes no way.
    OpponentScene s;
    s.BoxIn(0.6f);
    MyCar::Go = true;
    float pushed = 0;
    for (int i = 0; i < 7 * 60; ++i) {
        s.body().setVelocity({0, 0, (i / 15) % 2 == 0 ? 2.0f : -2.0f});
        s.Frame();
        pushed = std::max(pushed, s.speed());
    }
    EXPECT_GT(pushed, 1.5f);
    EXPECT_LT(glm::length(s.car->transform().position()), 1.0f) << "not yet";
    for (int i = 0; i < int(1.5f * 60); ++i) {
        s.body().setVelocity({0, 0, (i / 15) % 2 == 0 ? 2.0f : -2.0f});
        s.Frame();
    }
    EXPECT_GT(s.car->transform().position().z, 30.0f) << "put back at its node, 40 m on";
    MyCar::Go = false;
}

TEST(Opponent, ACarOnItsRoofIsPutBackEvenWhileItSlides) {
    // Upside down and moving at 3 m/s (sliding down a bank, say): fast enough, but it cannot
    // drive. Held just clear of the ground, so that nothing but the test moves it.
    OpponentScene s({.carAt = {0, 2.5f, 0}});
    s.car->transform().setRotation(eng::QuatFromEuler({0, 0, 180}));
    s.body().setUseGravity(false);
    s.Run(0.5f);
    ASSERT_LT(s.car->transform().up().y, -0.9f);
    MyCar::Go = true;
    // Kept moving while it is on its roof; once it is the right way up it is left alone.
    auto slide = [&](float seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            if (s.car->transform().up().y < 0) {
                s.body().setAngularVelocity(eng::Vec3(0.0f));
                s.body().setVelocity({0, 0, 3});
            }
            s.Frame();
        }
    };
    // Two whole seconds on its roof: put back without waiting out the wedged car's eight.
    slide(1.5f);
    EXPECT_LT(s.car->transform().up().y, 0.0f) << "not yet";
    EXPECT_GT(s.car->transform().position().z, 3.0f) << "it slid";
    EXPECT_LT(s.car->transform().position().z, 10.0f);
    slide(0.6f);
    EXPECT_GT(s.car->transform().up().y, 0.99f) << "the right way up";
    EXPECT_NEAR(s.car->transform().position().x, 4.0f, 0.3f) << "at its node";
    EXPECT_NEAR(s.car->transform().position().z, 40.0f, 0.3f);
    MyCar::Go = false;
}

TEST(Opponent, ACarSlowForLessThanEightSecondsOrStoppedIsNotMoved) {
    OpponentScene s;
    std::vector<eng::Object*> walls = s.BoxIn();
    MyCar::Go = true;
    s.Run(6.0f);
    EXPECT_LT(glm::length(s.car->transform().position()), 0.5f);
    // The wall ahead goes: it drives off (its first second, from rest, still counts as
    // slow: 7 s in all), and the slow time starts again.
    s.engine.DestroyImmediate(walls[0]);
    s.Run(2.0f);
    const eng::Vec3 free = s.car->transform().position();
    EXPECT_GT(free.z, 2.0f);
    EXPECT_LT(free.z, 30.0f) << "driven there, not put on the node at 40";
    EXPECT_EQ(s.ai->stuckSeconds(), 0.0f);
    // Held up again for 7 s: 14 s slow in all, never 8 in a row.
    s.Wall(free + eng::Vec3(0, 1, s.hullHigh.z + 0.2f), {3, 1, 0.1f});
    s.Run(7.0f);
    EXPECT_LT(s.car->transform().position().z, free.z + 1.5f);
    EXPECT_LT(s.ai->stuckSeconds(), 8.0f);
    // A car the results screen stopped stays where it stands.
    StopOpponent(*s.car);
    const eng::Vec3 stopped = s.car->transform().position();
    for (int i = 0; i < 10 * 60; ++i) {
        StopOpponent(*s.car);
        s.Frame();
    }
    EXPECT_LT(glm::distance(s.car->transform().position(), stopped), 0.5f);
    MyCar::Go = false;
}

TEST(Opponent, OnALongStraightItRunsUpToTheTopSpeedItWasSetUpFor) {
    std::vector<eng::Vec3> line;
    for (float z = 40; z < 1960; z += 40) line.push_back({0, 0, z});
    struct Case {
        float topSpeed;
        float seconds;  // well into the approach to the top speed
        float low, high;
    } cases[] = {{20.0f, 30.0f, 18.5f, 21.0f}, {28.0f, 40.0f, 25.5f, 29.0f}, {0.0f, 25.0f, 40.0f, 1e9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topSpeed);
        // On the City track: no drag rule at any node name.
        OpponentScene s({.track = 2, .nodes = line, .topSpeed = c.topSpeed});
        MyCar::Go = true;
        s.Run(c.seconds);
        EXPECT_GT(s.speed(), c.low);
        EXPECT_LT(s.speed(), c.high);
        MyCar::Go = false;
    }
}

// A car that went past its node without entering the node's volume goes on to the next
// node; one short of it, or past it but far to the side, still heads for it.
TEST(Opponent, ACarPastItsNodeWithoutEnteringItGoesOnToTheNext) {
    struct Case {
        eng::Vec3 at;
        bool advances;
    } cases[] = {
        {{12, 0.6f, 50}, true},   // 10 m past node 1, beside its volume
        {{12, 0.6f, 30}, false},  // still short of it
        {{40, 0.6f, 50}, false},  // past it, but 40 m off to the side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.z);
        OpponentScene s({.track = 2, .carAt = c.at});
        ASSERT_EQ(s.ai->activeWayPoint.get(), s.first[0]);
        MyCar::Go = true;
        s.Frame();
        EXPECT_EQ(s.ai->activeWayPoint.get(), c.advances ? s.first[1] : s.first[0]);
        EXPECT_EQ(s.ai->activeWayPoint2.get(), c.advances ? s.second[1] : s.second[0]) << "both routes in step";
        MyCar::Go = false;
    }
}

TEST(OpponentRules, CatchUpPushesHarderBehindThePlayerAndEasesAhead) {
    constexpr int L = checkPoints::kLapOffset;  // a lap in the checkpoints' progress value
    struct Case {
        int playerProgress, ownProgress;
        float share, fullAt;
        float factor;
    } cases[] = {
        {40, 40, 0.2f, 10, 1.0f},               // side by side
        {45, 40, 0.2f, 10, 1.1f},               // the player half the distance ahead
        {90, 40, 0.2f, 10, 1.2f},               // far ahead: the whole share, no more
        {30, 40, 0.2f, 10, 0.8f},               // as far behind
        {L + 2, 118, 0.2f, 10, 1.16f},          // over the line: 2 + (124 - 118) = 8 ahead
        {118, L + 2, 0.2f, 10, 0.84f},          // and the other way round
        {2 * L + 1, L + 1, 0.2f, 200, 1.124f},  // a lap (124) up, though beside it on the road
        {90, 40, 0.0f, 10, 1.0f},               // no share: the set pace
        {3 * L, 0, -0.5f, 10, 1.0f},            // nor a negative one
        {90, 40, 0.2f, 0, 1.0f},                // nor at no distance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerProgress << " against " << c.ownProgress);
        EXPECT_NEAR(opponent_rules::CatchUpFactor(c.playerProgress, c.ownProgress, 124, c.share, c.fullAt), c.factor,
                    1e-5f);
    }
}

// The catch-up scales the push, and with it the top speed the set-up holds the car to: on a
// long straight the car runs faster with the player far ahead and slower with it behind.
TEST(Opponent, ItRunsFasterWithThePlayerAheadAndSlowerWithItBehind) {
    std::vector<eng::Vec3> line;
    for (float z = 40; z < 1960; z += 40) line.push_back({0, 0, z});
    struct Case {
        int playerProgress;  // checkpoints passed; the opponent has passed 20
        float low, high;
    } cases[] = {{60, 22.5f, 25.5f}, {0, 15.0f, 17.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerProgress);
        OpponentScene s({.track = 2, .nodes = line, .topSpeed = 20.0f});
        s.ai->catchUpShare = 0.2f;
        s.ai->catchUpCheckpoints = 10.0f;
        MyCar::carPositionIndicator = c.playerProgress;
        AI_Script::carPosition = 20;
        MyCar::Go = true;
        s.Run(30.0f);
        EXPECT_GT(s.speed(), c.low);
        EXPECT_LT(s.speed(), c.high);
        MyCar::Go = false;
        MyCar::carPositionIndicator = AI_Script::carPosition = 0;
    }
}

TEST(Opponent, ShovesThePlayerSidewaysWhenItTouchesTheShoveBox) {
    // The car stands at x = 0, and the player's side decides the direction: to the right the
    // sideways speed becomes 8 whether the player is at 0 or at 3, to the left it becomes -10. The
    // upward speed of 1 is dropped in each case.
    struct Case {
        float playerX;
        eng::Vec3 expected;
    } cases[] = {{0.0f, {8, 0, 7}}, {3.0f, {8, 0, 7}}, {-0.5f, {-10, 0, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerX);
        OpponentScene s;
        s.player->transform().setPosition({c.playerX, 1, -50});
        s.player->Get<eng::RigidBody>()->setVelocity({3, 1, 2});
        s.Frame();
        eng::Object& box = s.engine.CreateObject("FL_Collider");
        eng::Collision hit;
        // Only the touched object is filled in. The shove box and the rail are built alike except
        // for their names, so it is the name that decides whether the player is shoved.
        hit.object = &box;
        s.ai->OnCollisionEnter(hit);
        EXPECT_EQ(s.player->Get<eng::RigidBody>()->velocity(), c.expected);
        // Anything else is no shove.
        eng::Object& rail = s.engine.CreateObject("Rail");
        hit.object = &rail;
        s.player->Get<eng::RigidBody>()->setVelocity({1, 0, 0});
        s.ai->OnCollisionEnter(hit);
        EXPECT_EQ(s.player->Get<eng::RigidBody>()->velocity(), eng::Vec3(1, 0, 0));
    }
}

TEST(Opponent, FinishTimeFreezesTheClockAndStopCarHaltsTheBody) {
    OpponentScene s;
    MyCar::Go = true;
    s.Run(4.0f);
    // The message is sent by name, so renaming the handler would break this call without a compile
    // error.
    s.engine.Send(s.car, "FinishTime");
    EXPECT_FLOAT_EQ(AI_Script::RaceFinishTime, s.ai->timeCount);
    // A copy is needed because the static member itself is compared with it after another second
    // of driving.
    const float finished = AI_Script::RaceFinishTime;
    s.Run(1.0f);
    EXPECT_FLOAT_EQ(AI_Script::RaceFinishTime, finished) << "the car drives on, the time stays";
    EXPECT_GT(s.ai->timeCount, finished);
    StopOpponent(*s.car);
    EXPECT_EQ(s.body().velocity(), eng::Vec3(0.0f));
    // With gravity left on, the halted body would pick up speed again at the next step wherever
    // nothing holds it.
    EXPECT_FALSE(s.body().useGravity());
    MyCar::Go = false;
}

}  // namespace
