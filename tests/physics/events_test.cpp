// Trigger volumes and contacts as the behaviours see them: entries and exits once per
// collider pair, contacts that begin, continue and end, the trace, layers and the order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/trace.h"
#include "support/physics_rig.h"
#include "support/trace_reader.h"

using namespace eng;
using namespace physics_rig;

namespace {

// An octahedron of half-diagonal 0.5 given the way a modeller's points come: its six corners
// among points inside it and on its faces and edges, which never reach out past the corners.
ConvexHullShape ClutteredOctahedron() {
    // The inside points come first on purpose of order: the centre and another inner point precede
    // the first real corner, so a hull built from this list cannot take its leading points for
    // corners.
    std::vector<Vec3> p = {Vec3(0.0f), Vec3(0.1f, -0.1f, 0.05f), Vec3(0.5f, 0, 0)};
    // A face of this octahedron lies in the plane |x| + |y| + |z| = 0.5, so three coordinates of
    // 0.5 / 3 each land in the middle of one. With y kept positive, the loops cover the four upper
    // faces.
    const float third = 0.5f / 3.0f;
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) p.push_back(Vec3(sx * third, third, sz * third));  // face centres
    // The other five corners, mixed with two edge midpoints such as (0.25, 0.25, 0) and one more
    // inner point, (0.1, 0.2, -0.1), whose coordinates add up to 0.4 in size.
    p.insert(p.end(), {Vec3(0, 0.5f, 0), Vec3(0.25f, 0.25f, 0), Vec3(-0.5f, 0, 0), Vec3(0, -0.25f, 0.25f),
                       Vec3(0, 0, 0.5f), Vec3(0, -0.5f, 0), Vec3(0.1f, 0.2f, -0.1f), Vec3(0, 0, -0.5f)});
    return ConvexHullShape{p};
}

// Writes the events its object hears as "kind:other" strings, so that a test can compare a whole
// sequence in one go. Trigger events name the object of the other collider, contact events the
// other object of the collision.
struct Recorder : Behaviour {
    std::vector<std::string> log;
    std::vector<int> steps;  // the step count at each event
    // Points at the fixture's step counter and is not owned. While it is null, events are stamped
    // with step 0.
    int* clock = nullptr;
    Vec3 enterVelocity{0.0f}, enterNormal{0.0f};
    // Both pointers stay null until a contact event that carries at least one contact point
    // arrives.
    Collider* enterThis = nullptr;
    Collider* lastStayThis = nullptr;
    // Text and step are pushed together, so log[i] and steps[i] describe the same event. Anything
    // that adds to one must add to the other.
    void Note(std::string s) {
        log.push_back(std::move(s));
        steps.push_back(clock ? *clock : 0);
    }
    void OnTriggerEnter(Collider& o) override { Note("enter:" + o.object().name); }
    void OnTriggerExit(Collider& o) override { Note("exit:" + o.object().name); }
    // A later begin overwrites the stored velocity, and also the normal and collider if it has
    // contact points, so these fields describe the latest begin rather than the first.
    void OnCollisionEnter(const Collision& c) override {
        Note("begin:" + c.object->name);
        enterVelocity = c.relativeVelocity;
        if (!c.contacts.empty()) {
            enterNormal = c.contacts[0].normal;
            enterThis = c.contacts[0].thisCollider;
        }
    }
    void OnCollisionStay(const Collision& c) override {
        // A resting contact reports again and again; a run of stays with the same object is logged
        // once, at its first step. Stays that alternate between two objects are all logged.
        if (log.empty() || log.back() != "stay:" + c.object->name) Note("stay:" + c.object->name);
        if (!c.contacts.empty()) lastStayThis = c.contacts[0].thisCollider;
    }
    void OnCollisionExit(const Collision& c) override { Note("end:" + c.object->name); }
};

// Gives each test an engine with a physics world and a step counter that the recorders share.
// Tests build their objects, attach recorders with Record, then advance with Steps and read the
// logs.
class EventTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    int step = 0;
    // The counter goes up after the frame, so an event raised during the very first frame is
    // stamped 0. Code that turns a stamp into distance travelled has to add 1.
    void Steps(int n) {
        for (int i = 0; i < n; ++i, ++step) engine.Frame(kStep);
    }
    // Attach it before the steps of interest, since earlier events are not replayed. Every call
    // adds another recorder, so one object can carry several.
    Recorder& Record(Object& o) {
        Recorder& r = o.Add<Recorder>();
        r.clock = &step;
        return r;
    }
};

// ---------------------------------------------------------------------------
// Triggers
// ---------------------------------------------------------------------------
struct PassCase {
    const char* name;
    ColliderShape mover;
    ColliderShape gate;
    float gateYaw;   // degrees: a turned box has a loose bounding box
    float enterAtX;  // mover centre when the shapes first touch
};

class TriggerPassTest : public EventTest, public ::testing::WithParamInterface<PassCase> {};

// A body without gravity crosses a gate centred on the origin at constant speed. The logs prove
// that there is one entry and one exit on both sides, and the step stamps show where the mover was
// at each.
TEST_P(TriggerPassTest, EnteredAndLeftExactlyOnceWhenTheShapesReallyTouch) {
    Object& gate = engine.CreateObject("Gate");
    gate.tag = "Finish";
    gate.transform().setRotation(glm::angleAxis(glm::radians(GetParam().gateYaw), Vec3(0, 1, 0)));
    gate.Add<Collider>(ColliderDef{.shape = GetParam().gate, .isTrigger = true});
    Recorder& gateLog = Record(gate);

    Object& mover = engine.CreateObject("Mover");
    mover.tag = "EnemyCar";
    mover.transform().setPosition(Vec3(-6, 0, 0));
    RigidBody& rb = mover.Add<RigidBody>(RigidBodyDef{.mass = 1, .useGravity = false});
    mover.Add<Collider>(ColliderDef{.shape = GetParam().mover});
    Recorder& moverLog = Record(mover);
    rb.setVelocity(Vec3(5, 0, 0));
    Steps(125);  // to x = +6.5

    EXPECT_EQ(gateLog.log, (std::vector<std::string>{"enter:Mover", "exit:Mover"}));
    EXPECT_EQ(moverLog.log, (std::vector<std::string>{"enter:Gate", "exit:Gate"}));
    // The stamps are indexed below, so the test has to stop here if an event is missing.
    ASSERT_EQ(gateLog.steps.size(), 2u);
    // Entered in the step in which the shapes met (x = -6 + 0.1 per step).
    const float x = -6.0f + 0.1f * float(gateLog.steps[0] + 1);
    // The entry may be seen at the touching position or up to one step (0.1 m) later, with 1 mm
    // for rounding. For enterAtX = -1.5 the mover gets there after 45 steps, stamp 44: -6 + 0.1 *
    // 45 = -1.5. Entering one step later, at -1.4, still passes.
    EXPECT_GE(x, GetParam().enterAtX - 1e-3f);
    EXPECT_LT(x, GetParam().enterAtX + 0.1f + 1e-3f);
    // And left symmetrically on the other side.
    const float xOut = -6.0f + 0.1f * float(gateLog.steps[1] + 1);
    // The exit shows in the first step in which the shapes are apart, up to 0.1 m past the
    // mirrored touching point. The expected value is therefore half a step beyond it: for -1.5
    // that is 1.55, give or take 0.1.
    EXPECT_NEAR(xOut, -GetParam().enterAtX + 0.05f, 0.1f);
}

// Each enterAtX is minus the sum of the gate's and the mover's reach along x, because the mover
// comes from negative x. Box sizes are full lengths: the 2 m gate and 1 m box give 1.0 + 0.5 =
// 1.5, and the last case gives 0.05 + 0.5 plus the 0.01 margin = 0.56.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerPassTest,
    ::testing::Values(
        PassCase{"BoxThroughBox", BoxShape{Vec3(1.0f)}, BoxShape{Vec3(2.0f, 4.0f, 4.0f)}, 0.0f, -1.5f},
        PassCase{"SphereThroughBox", SphereShape{0.5f}, BoxShape{Vec3(2.0f, 4.0f, 4.0f)}, 0.0f, -1.5f},
        // The box turned 45° reaches x = -1.414 along the line; its bounding box -2.12.
        PassCase{"SphereThroughTurnedBox", SphereShape{0.5f}, BoxShape{Vec3(2.0f, 0.5f, 2.0f)}, 45.0f, -1.914f},
        PassCase{"CapsuleThroughSphere", CapsuleShape{0.5f, 3.0f, 1}, SphereShape{1.0f}, 0.0f, -1.5f},
        PassCase{"BoxThroughHull", BoxShape{Vec3(1.0f)},
                 ConvexHullShape{{Vec3(-1, -1, -1), Vec3(1, -1, -1), Vec3(-1, 1, -1), Vec3(1, 1, -1), Vec3(-1, -1, 1),
                                  Vec3(1, -1, 1), Vec3(-1, 1, 1), Vec3(1, 1, 1)}},
                 0.0f, -1.51f},
        // The hull's margin (1 cm) touches first; the corner at +0.5 leads.
        PassCase{"ClutteredHullThroughBox", ClutteredOctahedron(), BoxShape{Vec3(2.0f, 4.0f, 4.0f)}, 0.0f, -1.51f},
        PassCase{"ClutteredHullThroughTurnedBox", ClutteredOctahedron(), BoxShape{Vec3(2.0f, 0.5f, 2.0f)}, 45.0f,
                 -1.924f},
        // A gate much smaller than the hull: no corner of either lies in the other.
        PassCase{"ClutteredHullOverSmallBox", ClutteredOctahedron(), BoxShape{Vec3(0.1f)}, 0.0f, -0.56f}),
    [](const auto& info) { return std::string(info.param.name); });

// The body sits on the parent and the colliders on its children. The 3 m gate and the 1 m boxes at
// +1 and -1 fix the order: the nose enters with the car at x = -3 and leaves at 1, the tail enters
// at -1 and leaves at 3, and 100 steps carry the car to 5.
TEST_F(EventTest, EveryTaggedColliderOfACarEntersOnce) {
    Object& gate = engine.CreateObject("Checkpoint");
    gate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(3.0f, 4.0f, 8.0f)}, .isTrigger = true});
    Recorder& gateLog = Record(gate);
    Object& car = engine.CreateObject("Car");
    car.transform().setPosition(Vec3(-5, 0, 0));
    RigidBody& rb = car.Add<RigidBody>(RigidBodyDef{.mass = 1000, .useGravity = false});
    Recorder& carLog = Record(car);
    for (const char* part : {"Nose", "Tail"}) {
        Object& p = engine.CreateObject(part, &car);
        p.transform().setLocalPosition(Vec3(part[0] == 'N' ? 1.0f : -1.0f, 0, 0));
        p.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
    }
    rb.setVelocity(Vec3(5, 0, 0));
    Steps(100);
    EXPECT_EQ(gateLog.log, (std::vector<std::string>{"enter:Nose", "enter:Tail", "exit:Nose", "exit:Tail"}));
    // The car's own behaviour hears every collider of it, with the volume as the other.
    EXPECT_EQ(carLog.log,
              (std::vector<std::string>{"enter:Checkpoint", "enter:Checkpoint", "exit:Checkpoint", "exit:Checkpoint"}));
}

TEST_F(EventTest, TraceHasOneTriggerLinePerEntryAndExit) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "_physics_trace.jsonl";
    // Clears away what an earlier run may have left, so that the line count below reflects this
    // run alone.
    std::remove(path.c_str());
    ASSERT_TRUE(engine.trace().Open(path));
    Object& gate = engine.CreateObject("Finish Line");
    gate.tag = "Finish";
    gate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f, 4.0f, 4.0f)}, .isTrigger = true});
    Object& car = AddBox(engine, "Body", Vec3(-3, 0, 0), Vec3(1.0f), 1.0f, false);
    car.tag = "Player Car";
    car.Get<RigidBody>()->setVelocity(Vec3(5, 0, 0));
    Steps(60);
    // The trace is closed before the file is read back.
    engine.trace().Close();
    const std::vector<std::string> lines = trace_test::Lines(path, "trigger");
    ASSERT_EQ(lines.size(), 2u);
    // Both lines are told from the volume's side, with the gate as the object and the body as the
    // other. A second line from the body's side would break the count of two.
    for (const char* part :
         {"\"object\":\"Finish Line\"", "\"tag\":\"Finish\"", "\"other\":\"Body\"", "\"other_tag\":\"Player Car\""}) {
        EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(part), std::string::npos) << lines[1];
    }
    EXPECT_NE(lines[0].find("\"event\":\"enter\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"event\":\"exit\""), std::string::npos);
}

TEST_F(EventTest, KinematicBodyMovedByCodeEntersStaticVolumes) {
    for (int i = 0; i < 3; ++i) {
        Object& cp = engine.CreateObject(std::to_string(i + 1));
        cp.transform().setPosition(Vec3(0, 0, 10.0f * float(i + 1)));
        cp.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(10.0f, 4.0f, 0.5f)}, .isTrigger = true});
    }
    Object& carrier = engine.CreateObject("Carrier");
    carrier.Add<RigidBody>(RigidBodyDef{.isKinematic = true});
    carrier.Add<Collider>(ColliderDef{.shape = SphereShape{0.5f}});
    Recorder& log = Record(carrier);
    // The body gets no velocity; only its transform moves, 0.4 m before each step. Sphere and
    // volume overlap over 1.5 m of travel (1 m diameter plus 0.5 m thickness), so no volume can be
    // jumped: the first is overlapped at z = 9.6, 10.0 and 10.4. Longer strides could skip one.
    for (int i = 0; i < 100; ++i) {
        carrier.transform().setPosition(Vec3(0, 0, 0.4f * float(i)));
        Steps(1);
    }
    EXPECT_EQ(log.log, (std::vector<std::string>{"enter:1", "exit:1", "enter:2", "exit:2", "enter:3", "exit:3"}));
}

// The reverse of a body entering a fixed volume: here the volume hangs on a moving body and the
// wall has no body at all.
TEST_F(EventTest, ATriggerCarriedByABodyCatchesStaticColliders) {
    Object& wall = engine.CreateObject("Wall");
    wall.transform().setPosition(Vec3(0, 0, 5));
    wall.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(4.0f, 4.0f, 0.5f)}});
    Object& probe = AddBox(engine, "Probe", Vec3(0, 0, 0), Vec3(0.5f), 1.0f, false);
    Object& sensor = engine.CreateObject("Sensor", &probe);
    sensor.transform().setLocalPosition(Vec3(0, 0, 2));
    sensor.Add<Collider>(ColliderDef{.shape = SphereShape{0.5f}, .isTrigger = true});
    Recorder& wallLog = Record(wall);
    Recorder& probeLog = Record(probe);
    probe.Get<RigidBody>()->setVelocity(Vec3(0, 0, 1.0f));
    Steps(150);  // the sensor's front reaches the wall's face (z 4.75) after 2.25 s, the box after 4.5 s
    // After 150 steps (3 s) the sensor's centre is at the wall's, so no exit has come yet and the
    // probe's own box is still short of the wall. The wall hears the sensor child by name, while
    // the probe's recorder, on the parent, hears its child's event.
    EXPECT_EQ(wallLog.log, (std::vector<std::string>{"enter:Sensor"}));
    EXPECT_EQ(probeLog.log, (std::vector<std::string>{"enter:Wall"}));
}

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------
TEST_F(EventTest, ContactBeginsContinuesAndEnds) {
    Object& ground = AddGround(engine, FlatMesh(20.0f, 4));
    Recorder& groundLog = Record(ground);
    // The crate's centre starts at 1.75 m, so its underside has 1.25 m to fall, which takes about
    // half a second of the 2 s run.
    Object& box = AddBox(engine, "Crate", Vec3(0, 0.5f + 1.25f, 0), Vec3(1.0f), 10.0f);
    Recorder& boxLog = Record(box);
    Steps(100);
    ASSERT_GE(boxLog.log.size(), 2u);
    EXPECT_EQ(boxLog.log[0], "begin:Ground");
    EXPECT_EQ(boxLog.log[1], "stay:Ground");
    // Dropped 1.25 m: it hits at about 5 m/s, straight down, pushed up by the ground.
    EXPECT_NEAR(boxLog.enterVelocity.y, -std::sqrt(2.0f * 9.81f * 1.25f), 0.35f);
    // Each side gets the contact from its own point of view: the normal points towards the
    // listener, up for the crate and down for the ground, and the relative velocity changes sign
    // likewise.
    EXPECT_NEAR(boxLog.enterNormal.y, 1.0f, 1e-3f);
    EXPECT_EQ(boxLog.enterThis, box.Get<Collider>());
    EXPECT_NEAR(groundLog.enterNormal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(groundLog.enterVelocity.y, -boxLog.enterVelocity.y, 1e-5f);
    // Lifting the crate by code ends the contact. Two steps are too short for it to fall back and
    // begin a second one.
    box.transform().setPosition(Vec3(0, 5, 0));
    Steps(2);
    EXPECT_EQ(boxLog.log.back(), "end:Ground");
    // Exactly one begin and one end also shows that the contact never flickered while the crate
    // lay at rest.
    EXPECT_EQ(std::count(boxLog.log.begin(), boxLog.log.end(), "begin:Ground"), 1);
    EXPECT_EQ(std::count(boxLog.log.begin(), boxLog.log.end(), "end:Ground"), 1);
    EXPECT_EQ(groundLog.log.front(), "begin:Crate");
    EXPECT_EQ(groundLog.log.back(), "end:Crate");
}

TEST_F(EventTest, DisabledBehaviourHearsNothing) {
    AddGround(engine, FlatMesh(20.0f, 4));
    Object& box = AddBox(engine, "Crate", Vec3(0, 1, 0), Vec3(1.0f), 10.0f);
    Recorder& off = Record(box);
    off.enabled = false;
    // The second recorder on the same crate is the control: it proves that there were events to
    // hear while the disabled one stayed empty.
    Recorder& on = Record(box);
    Steps(50);
    EXPECT_TRUE(off.log.empty());
    EXPECT_FALSE(on.log.empty());
}

struct LayerCase {
    const char* name;
    bool ignore;
    float restHeight;  // of the body's origin; negative: fell through
};

class LayerTest : public EventTest, public ::testing::WithParamInterface<LayerCase> {};

// One body carries two colliders on different layers, so its resting height tells which of them
// the ground stopped.
TEST_P(LayerTest, TheCollisionMatrixDecidesPerCollider) {
    AddGround(engine, FlatMesh(20.0f, 4));
    if (GetParam().ignore) world.IgnoreLayerCollision(0, 3);
    // Set as (0, 3) but read as (3, 0): the order of the two layers must not matter.
    EXPECT_EQ(world.GetIgnoreLayerCollision(3, 0), GetParam().ignore);
    // A body whose low part sits on layer 3: with 0/3 ignored it rests on its high part.
    Object& body = engine.CreateObject("Stilts");
    body.transform().setPosition(Vec3(0, 3, 0));
    // Either support is a metre to the side of the centre of mass. The huge inertia keeps the body
    // from tipping over it, so the height stays a clear reading.
    body.Add<RigidBody>(RigidBodyDef{.mass = 10, .centerOfMass = Vec3(0), .inertiaTensor = Vec3(1e6f)});
    Object& high = engine.CreateObject("High", &body);
    high.transform().setLocalPosition(Vec3(-1, 0, 0));
    high.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
    Object& low = engine.CreateObject("Low", &body);
    low.layer = 3;
    low.transform().setLocalPosition(Vec3(1, -1, 0));
    low.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
    Steps(150);
    EXPECT_NEAR(body.transform().position().y, GetParam().restHeight, 0.05f);
}

// The low box reaches 1 + 0.5 = 1.5 m below the body's origin and the high one 0.5 m, which gives
// the two resting heights.
INSTANTIATE_TEST_SUITE_P(Matrix, LayerTest,
                         ::testing::Values(LayerCase{"Collide", false, 1.5f}, LayerCase{"Ignore", true, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventTest, WheelsReportTheirGroundWhenAskedTo) {
    AddGround(engine, FlatMesh(50.0f, 10));
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    // Only the first wheel is asked to report, although all four stand on the ground, so the
    // collider in the recorded contacts must be that wheel.
    for (WheelCollider* w : car.wheel) w->settings.reportContacts = w == car.wheel[0];
    Recorder& log = Record(*car.root);
    Steps(20);
    ASSERT_FALSE(log.log.empty());
    EXPECT_EQ(log.log[0], "begin:Ground");
    EXPECT_EQ(log.enterThis, car.wheel[0]);
    EXPECT_EQ(log.lastStayThis, car.wheel[0]);
    EXPECT_NEAR(log.enterNormal.y, 1.0f, 1e-3f);
    // Raised 5 m, the wheels lose the ground, and the end has to arrive within a single step.
    car.root->transform().setPosition(Vec3(0, 5, 0));
    Steps(1);
    EXPECT_EQ(log.log.back(), "end:Ground");
}

// Switches another object off from inside a trigger callback, while the step's events are still
// being handed out. With no target it only counts entries.
struct Deactivator : Behaviour {
    Object* target = nullptr;
    int entries = 0;
    void OnTriggerEnter(Collider&) override {
        ++entries;
        if (target) target->SetActive(false);
    }
};

// Both boxes start at the same x with the same speed, so they reach the gate in the same step.
// Their centres are 1.2 m apart in z, which leaves 0.2 m between them and keeps them from touching
// each other.
TEST_F(EventTest, HandlerSwitchingOffTheOtherObjectIsSafe) {
    Object& gate = engine.CreateObject("Gate");
    gate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(2.0f)}, .isTrigger = true});
    Deactivator& d = gate.Add<Deactivator>();
    Object& a = AddBox(engine, "A", Vec3(-3, 0, 0.6f), Vec3(1.0f), 1.0f, false);
    Object& b = AddBox(engine, "B", Vec3(-3, 0, -0.6f), Vec3(1.0f), 1.0f, false);
    Recorder& bLog = Record(b);
    // The first entry, that of A, switches B off, so B's own entry from the same step must be
    // dropped for both listeners: the gate counts one and B's recorder stays empty.
    d.target = &b;
    a.Get<RigidBody>()->setVelocity(Vec3(5, 0, 0));
    b.Get<RigidBody>()->setVelocity(Vec3(5, 0, 0));
    Steps(60);
    EXPECT_EQ(d.entries, 1);  // B was switched off by A's entry, before its own
    EXPECT_TRUE(bLog.log.empty());
    EXPECT_FALSE(b.activeSelf());
}

}  // namespace
