// Engine core: objects and transforms, behaviour moments and the frame order, named
// messages, deferred routines, time scale, scene loads, the trace and the input script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/input.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "support/trace_reader.h"

using namespace eng;

namespace {

// Steps the engine by hand, one frame call at a time, and checks the outcome through logs,
// counters and fields that helper behaviours fill in. Those helpers write through raw pointers
// into storage owned by the test, so that storage must outlive the objects using it. Scene tests
// register a setup function, load it by index and then run frames, since starts, deferred
// destruction and requested loads happen inside a frame. Game time advances only by the step
// passed in, 1/60 s unless a test says otherwise, so the expected counts are plain arithmetic.
// Input tests apply their events first and run the frame afterwards.
constexpr float kFrame = 1.0f / 60.0f;

// Records every moment it sees into a shared log.
struct Recorder : Cloneable<Recorder, Behaviour> {
    // Left null, the recorder stays silent, which lets tests add one purely as a component to look
    // up. Instantiate copies the pointer and the tag, so a clone reports into the same log under
    // the same name.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    // Entries have the form "tag:moment". The tag is normally set after Add returns, so a moment
    // that runs inside Add, before the log pointer is set, leaves no entry.
    void Put(const std::string& what) {
        if (log) log->push_back(tag + ":" + what);
    }
    void Awake() override { Put("awake"); }
    void Start() override { Put("start"); }
    void Update() override { Put("update"); }
    void FixedUpdate() override { Put("fixed"); }
    void LateUpdate() override { Put("late"); }
    void OnGUI() override { Put("gui"); }
    void OnDestroy() override { Put("destroy"); }
};

// A behaviour with message handlers and a routine.
struct Receiver : Cloneable<Receiver, Behaviour> {
    static int classWideCount;  // class-wide: lives for the process
    int hits = 0;
    int lastLap = -1;
    float lastValue = 0;
    std::vector<double> stamps;
    bool routineDone = false;

    void Ping() { ++hits; }
    void UpDateLap(int lap) { lastLap = lap; }
    void SetValue(float v) { lastValue = v; }
    // Records game time on both sides of the wait, so a test can measure how long the routine
    // really slept. The part before the wait runs inside the call that starts it; the rest runs
    // from a later frame's routine phase.
    Routine Later() {
        stamps.push_back(time().time);
        co_await Wait(1.0f);
        stamps.push_back(time().time);
        routineDone = true;
    }
    // Maps message names to members of different shapes: no argument, an int, a float, and one
    // that returns a Routine, which Send starts as a routine. The table is a function-local
    // static, built on first use and shared by all receivers, so it must hold nothing specific to
    // one instance.
    const MessageTable& Messages() const override {
        static const MessageTable table = {
            Handler("Ping", &Receiver::Ping),
            Handler("UpDateLap", &Receiver::UpDateLap),
            Handler("SetValue", &Receiver::SetValue),
            Handler("Later", &Receiver::Later),
        };
        return table;
    }
};
int Receiver::classWideCount = 0;

// A routine that touches its owner after every wait: if it were resumed after the owner
// is gone, AddressSanitizer would report it.
struct Ticker : Cloneable<Ticker, Behaviour> {
    // Points at a counter in the test, which can still be read after the behaviour has been
    // destroyed. Null is allowed and simply skips the outside count.
    int* ticks = nullptr;
    int own = 0;
    // Launching from Start rather than Awake means the first wait begins in the object's first
    // frame, not while the scene is being set up.
    void Start() override { StartRoutine(Tick()); }
    // The loop has no exit of its own, so it runs until something outside ends it: a scene change
    // or the deactivation of its object in the tests below.
    Routine Tick() {
        for (;;) {
            co_await Wait(0.1f);
            // Writing a member right after resuming is what touches the owner's memory. Counting
            // only through the outside pointer would read the owner as well, but this write
            // happens even when no counter is attached.
            ++own;
            if (ticks) ++*ticks;
        }
    }
};

// GoogleTest builds a fresh fixture for each test, so scenes, objects and game time start from
// nothing. Members are destroyed in reverse order of declaration, which makes the order of the log
// and the engine significant.
class CoreTest : public ::testing::Test {
protected:
    std::vector<std::string> log;  // outlives the engine: OnDestroy still writes to it
    Engine engine;
    // Passing 0.02 instead of the default makes the frame as long as one fixed step, which gives
    // one fixed update per frame. The default gives none in the first frame and one in the second.
    void Frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
};

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------
TEST(Transform, EulerAnglesFollowTheGameConvention) {
    struct Case {
        Vec3 euler;
        Vec3 forward;
        Vec3 up;
    };
    // Yaw turns forward toward +x; pitch down turns forward toward -y; roll turns up toward -x.
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 180, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    Engine engine;
    Object& o = engine.CreateObject("o");
    for (const Case& c : cases) {
        o.transform().setEulerAngles(c.euler);
        // Reading both axes is needed to pin the rotation down: a roll leaves forward unchanged
        // and shows only in up, while a yaw leaves up unchanged and shows only in forward.
        Vec3 f = o.transform().forward(), u = o.transform().up();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f[i], c.forward[i], 1e-5) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
            EXPECT_NEAR(u[i], c.up[i], 1e-5);
        }
    }
    // Round trip of a combined rotation keeps all three angles, each in 0..360.
    o.transform().setEulerAngles({10, 250, 30});
    Vec3 back = o.transform().eulerAngles();
    EXPECT_NEAR(back.x, 10, 1e-3);
    EXPECT_NEAR(back.y, 250, 1e-3);
    EXPECT_NEAR(back.z, 30, 1e-3);
    // Angles read back are brought into 0..360, so a yaw set as -90 returns as -90 + 360 = 270.
    // Code comparing angles must not expect the sign it wrote.
    o.transform().setEulerAngles({0, -90, 0});
    EXPECT_NEAR(o.transform().eulerAngles().y, 270, 1e-3);
}

TEST(Transform, ParentsCarryChildrenAndConvertFrames) {
    Engine engine;
    Object& car = engine.CreateObject("car");
    Object& wheel = engine.CreateObject("wheel", &car);
    wheel.transform().setLocalPosition({1, 0, 2});
    car.transform().setPosition({10, 0, 0});
    car.transform().setEulerAngles({0, 90, 0});
    // The yaw of 90 takes the car's +z to world +x and its +x to world -z. The local offset (1, 0,
    // 2) therefore becomes (2, 0, -1), and adding the car's (10, 0, 0) gives (12, 0, -1).
    Vec3 p = wheel.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-5);
    EXPECT_NEAR(p.z, -1, 1e-5);
    Vec3 local = car.transform().InverseTransformPoint(p);
    EXPECT_NEAR(local.x, 1, 1e-5);
    EXPECT_NEAR(local.z, 2, 1e-5);
    // Setting a world pose on a child keeps its parent.
    wheel.transform().setPosition({10, 5, 0});
    // The car stands at (10, 0, 0), so the world point (10, 5, 0) lies straight above it. A yaw
    // does not affect height, hence a local y of 5 whatever way the car faces.
    EXPECT_NEAR(wheel.transform().localPosition().y, 5, 1e-5);
    // Re-parenting keeps the world pose.
    Object& other = engine.CreateObject("other");
    other.transform().setPosition({-3, 0, 0});
    wheel.transform().SetParent(&other.transform());
    EXPECT_NEAR(wheel.transform().position().x, 10, 1e-5);
    EXPECT_NEAR(wheel.transform().position().y, 5, 1e-5);
    EXPECT_EQ(wheel.parent(), &other);
    // Re-parenting has to update both ends of the link. A stale entry here would make the car go
    // on moving a wheel that now belongs to another object.
    EXPECT_TRUE(car.transform().children().empty());
}

// Position and rotation at once land where the two calls one after the other would, bit
// for bit, under a turned and scaled parent; the children see one change, not two.
TEST(Transform, PositionAndRotationAtOnceAreTheTwoCallsInOneChange) {
    // Two siblings under the same parent receive the same world pose by the two routes, so any
    // difference in their local values comes from the route alone. The uneven scale and the turn
    // on the parent make the conversion to local space non-trivial.
    Engine engine;
    Object& parent = engine.CreateObject("parent");
    parent.transform().setPosition({3, -1, 7});
    parent.transform().setEulerAngles({10, 35, -5});
    parent.transform().setLocalScale({1.5f, 0.5f, 2});
    Object& twice = engine.CreateObject("twice", &parent);
    Object& once = engine.CreateObject("once", &parent);
    Object& child = engine.CreateObject("child", &once);
    const Vec3 p(-2.25f, 4.5f, 0.125f);
    const Quat q = QuatFromEuler({-20, 170, 33});
    twice.transform().setPosition(p);
    twice.transform().setRotation(q);
    // The counter is static and shared by the whole process, so earlier tests may already have
    // raised it. Only the difference from this reading means anything.
    const uint64_t before = Transform::WatchedChanges();
    child.transform().Watch();
    once.transform().setPositionAndRotation(p, q);
    // Exact equality is intended, with no tolerance: the combined call must do the same arithmetic
    // as the separate ones, not just come close.
    EXPECT_EQ(once.transform().localPosition(), twice.transform().localPosition());
    EXPECT_EQ(once.transform().localRotation(), twice.transform().localRotation());
    // Only the child is watched, yet moving its parent counts, because the child's world pose
    // moves too. A version that set position and rotation as separate changes would add 2 here.
    EXPECT_EQ(Transform::WatchedChanges(), before + 1);
    EXPECT_EQ(child.transform().version(), once.transform().version() + 1) << "touched right after its parent";
}

TEST(Transform, RotateAroundAndLookAt) {
    Engine engine;
    Object& cam = engine.CreateObject("cam");
    cam.transform().setPosition({0, 0, -10});
    // A quarter turn about +y takes +z to +x, so the camera at z = -10 ends at x = -10. Looking
    // back at the origin from there, its forward is +x.
    cam.transform().RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    EXPECT_NEAR(cam.transform().position().x, -10, 1e-4);
    EXPECT_NEAR(cam.transform().position().z, 0, 1e-4);
    cam.transform().LookAt({0, 0, 0});
    Vec3 f = cam.transform().forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    // The version changes whenever the world pose of it or of an ancestor does.
    Object& child = engine.CreateObject("child", &cam);
    // Holding a version and comparing it later is how code can tell that a cached world pose is
    // out of date. The child's own local pose is not touched below; only its parent moves.
    uint64_t v = child.transform().version();
    cam.transform().Translate({0, 1, 0});
    EXPECT_NE(child.transform().version(), v);
}

TEST(Transform, WatchedChangesCountMovesOfWatchedTransformsAndTheirChildren) {
    Engine engine;
    Object& parent = engine.CreateObject("parent");
    Object& post = engine.CreateObject("post", &parent);
    Object& car = engine.CreateObject("car");
    post.transform().Watch();
    // Taken after Watch and compared only with later readings, since the count belongs to the
    // process and not to this engine.
    const uint64_t start = Transform::WatchedChanges();
    // Moving what nobody watches counts nothing.
    car.transform().setPosition({1, 2, 3});
    car.transform().setLocalScale({2, 2, 2});
    EXPECT_EQ(Transform::WatchedChanges(), start);
    // Moving the watched one, or its parent (which moves it), counts.
    post.transform().setLocalPosition({0, 1, 0});
    // The checks ask only that the count grew, so they leave open how many times a single move is
    // counted.
    EXPECT_GT(Transform::WatchedChanges(), start);
    const uint64_t afterPost = Transform::WatchedChanges();
    parent.transform().setEulerAngles({0, 30, 0});
    EXPECT_GT(Transform::WatchedChanges(), afterPost);
    const uint64_t afterParent = Transform::WatchedChanges();
    car.transform().Translate({0, 0, 1});
    EXPECT_EQ(Transform::WatchedChanges(), afterParent);
}

TEST(MathHelpers, AnglesTakeTheShortWayRound) {
    // From 350 to 10 the short way is +20 through zero, not -340. Halfway along it is 350 + 10 =
    // 360, which LerpAngle returns without wrapping to 0. Plain Lerp clamps its factor, so 2 acts
    // as 1 and -1 acts as 0.
    EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(LerpAngle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(Lerp(0, 10, 2), 10);
    EXPECT_FLOAT_EQ(Lerp(0, 10, -1), 0);
    EXPECT_FLOAT_EQ(Clamp01(1.5f), 1);
}

// ---------------------------------------------------------------------------
// Moments and the frame
// ---------------------------------------------------------------------------
TEST_F(CoreTest, FrameRunsMomentsInOrder) {
    // Phase markers go into the same log as the behaviour's own entries, so a single comparison
    // fixes both the order of phases and which phase each moment falls in.
    engine.phaseObserver = [&](std::string_view p) { log.push_back("phase:" + std::string(p)); };
    engine.RegisterScene("s", [&](Engine& e) {
        auto& r = e.CreateObject("a").Add<Recorder>();
        r.log = &log;
        r.tag = "a";
    });
    engine.LoadSceneNow(0);
    // The entry carries the tag that was set after Add, which shows that Awake waits until the
    // scene's setup function has returned. Setup code may therefore fill in fields and count on
    // Awake seeing them.
    ASSERT_EQ(log, (std::vector<std::string>{"a:awake"}));
    log.clear();
    // Frame 1 at 1/60 s: no fixed step is due yet (the step is 0.02 s).
    engine.Frame(kFrame);
    // Start comes once, after the input phase and ahead of any updates, and is missing from the
    // second frame's list. With only 0.0167 s gathered there is no fixed or physics phase at all.
    std::vector<std::string> want1 = {"phase:input",    "a:start",    "phase:update", "a:update",
                                      "phase:routines", "phase:late", "a:late",       "phase:render",
                                      "phase:gui",      "a:gui",      "phase:end"};
    EXPECT_EQ(log, want1);
    log.clear();
    // Frame 2 reaches 0.0333 s: one fixed step, with the physics phase right after it.
    engine.Frame(kFrame);
    std::vector<std::string> want2 = {"phase:input", "phase:fixed",    "a:fixed",    "phase:physics", "phase:update",
                                      "a:update",    "phase:routines", "phase:late", "a:late",        "phase:render",
                                      "phase:gui",   "a:gui",          "phase:end"};
    EXPECT_EQ(log, want2);
}

// Behaviours that leave moments at the default: the frame stops calling them there, and
// the GUI gets ready only for the behaviours that draw.
struct OnlyLate : Cloneable<OnlyLate, Behaviour> {
    // Written through without a null check, unlike the recorder's log, so it has to be set before
    // the first frame reaches this behaviour.
    std::vector<std::string>* log = nullptr;
    void LateUpdate() override { log->push_back("b:late"); }
};
struct OnlyGui : Cloneable<OnlyGui, Behaviour> {
    std::vector<std::string>* log = nullptr;
    void OnGUI() override { log->push_back("c:gui"); }
};
// Counts how often the GUI is made ready for a behaviour, which shows up skipped behaviours that
// would leave no trace in the log.
struct GuiPrepCounter : System {
    int count = 0;
    void BeginBehaviourGui() override { ++count; }
};

TEST_F(CoreTest, MomentsLeftAtTheDefaultAreSkippedAndTheRestKeepTheirOrder) {
    auto& prep = engine.AddSystem<GuiPrepCounter>();
    engine.RegisterScene("s", [&](Engine& e) {
        e.CreateObject("b").Add<OnlyLate>().log = &log;
        auto& r = e.CreateObject("a").Add<Recorder>();
        r.log = &log;
        r.tag = "a";
        e.CreateObject("c").Add<OnlyGui>().log = &log;
    });
    engine.LoadSceneNow(0);
    // Warm-up frames. The engine learns that a moment was left at its default by calling it once,
    // so the skipping can be checked only after each behaviour has been through its moments.
    Frames(2);
    for (int frame = 0; frame < 3; ++frame) {
        log.clear();
        const int before = prep.count;
        // The warm-up leaves 0.0333 - 0.02 = 0.0133 s unspent. Adding 0.02 each frame then yields
        // exactly one fixed step, so the expected list is the same for all three frames.
        engine.Frame(0.02f);
        // Within a moment the order is that of creation: b comes before a in the late phase and a
        // before c in the GUI, although b takes no part in the other moments.
        EXPECT_EQ(log, (std::vector<std::string>{"a:fixed", "a:update", "b:late", "a:late", "a:gui", "c:gui"}))
            << "frame " << frame;
        // The two are a and c, which override OnGUI. Preparing for b as well would make it 3.
        EXPECT_EQ(prep.count - before, 2) << "frame " << frame;
    }
    // A copy of a behaviour keeps its moments: Instantiate's clone is called like the original.
    Object* b = engine.FindObject("b");
    ASSERT_NE(b, nullptr);
    engine.Instantiate(*b);
    Frames(2, 0.02f);
    log.clear();
    engine.Frame(0.02f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b:late"), 2);
}

// The defaults of the frame's four moments are the engine's alone. An override calling
// one would mark its class as having nothing there, and the frame would drop it after its
// first call; so a class cannot name them, while its own overrides stay callable from the
// classes below it. The probe asks from inside a class derived from B.
template <class B>
struct CallsTheDefaults : B {
    // The qualified call names B's own version instead of going through virtual dispatch. Where
    // access or lookup forbids it, the requires expression gives false instead of a compile error,
    // so the rule can be checked at run time like other expectations.
    static constexpr bool update = requires(CallsTheDefaults & d) { d.B::Update(); };
    static constexpr bool fixedUpdate = requires(CallsTheDefaults & d) { d.B::FixedUpdate(); };
    static constexpr bool lateUpdate = requires(CallsTheDefaults & d) { d.B::LateUpdate(); };
    static constexpr bool onGui = requires(CallsTheDefaults & d) { d.B::OnGUI(); };
    static constexpr bool awake = requires(CallsTheDefaults & d) { d.B::Awake(); };
};
struct MidUpdate : Cloneable<MidUpdate, Behaviour> {
    std::vector<std::string>* log = nullptr;
    void Update() override { log->push_back("mid"); }
};
// Passes its middle class as the second Cloneable argument, so it is cloned as a LeafUpdate while
// still inheriting the override it chains to.
struct LeafUpdate : Cloneable<LeafUpdate, MidUpdate> {
    void Update() override {
        MidUpdate::Update();
        log->push_back("leaf");
    }
};
struct LeafOfNothing : Cloneable<LeafOfNothing, Behaviour> {  // no moment of its own
    std::vector<std::string>* log = nullptr;
};

TEST_F(CoreTest, OnlyTheEngineReachesTheMomentDefaultsAndOverridesChainEveryFrame) {
    EXPECT_FALSE(CallsTheDefaults<Behaviour>::update);
    EXPECT_FALSE(CallsTheDefaults<Behaviour>::fixedUpdate);
    EXPECT_FALSE(CallsTheDefaults<Behaviour>::lateUpdate);
    EXPECT_FALSE(CallsTheDefaults<Behaviour>::onGui);
    EXPECT_FALSE(CallsTheDefaults<LeafOfNothing>::update);  // reached through a class without one
    EXPECT_TRUE(CallsTheDefaults<Behaviour>::awake);        // the probe sees what is callable
    EXPECT_TRUE(CallsTheDefaults<MidUpdate>::update);       // an override is, below its class

    engine.CreateObject("leaf").Add<LeafUpdate>().log = &log;
    engine.CreateObject("mid").Add<MidUpdate>().log = &log;
    engine.CreateObject("none").Add<LeafOfNothing>().log = &log;
    for (int frame = 0; frame < 3; ++frame) {
        log.clear();
        engine.Frame(kFrame);
        // The first two entries come from the leaf object, whose override calls the middle class
        // before logging; the last comes from the separate middle object. Repeating over three
        // frames matters because a class wrongly marked as empty would drop out only after its
        // first call.
        EXPECT_EQ(log, (std::vector<std::string>{"mid", "leaf", "mid"})) << "frame " << frame;
    }
}

TEST_F(CoreTest, RefsFollowTheirObjectAndAnswerNullOnceItIsGone) {
    Object& a = engine.CreateObject("a");
    Object& b = engine.CreateObject("b");
    auto& rec = b.Add<Recorder>();
    ObjectRef ra(&a), rb(&b);
    Ref<Recorder> rr(&rec);
    for (int i = 0; i < 3; ++i) {  // asked again and again, as behaviours do every frame
        EXPECT_EQ(ra.get(), &a);
        EXPECT_EQ(rr.get(), &rec);
    }
    engine.Destroy(&b);
    EXPECT_EQ(rb.get(), &b);  // until the end of the frame
    // Destroy only marks the object, and the end of this frame removes it. Both the object
    // reference and the component reference must then answer null, as the component goes with its
    // object.
    Frames(1);
    EXPECT_EQ(rb.get(), nullptr);
    EXPECT_EQ(rr.get(), nullptr);
    EXPECT_EQ(ra.get(), &a);  // another object's end changes nothing for it
    // An object made after a ref was last asked is found too.
    Object& c = engine.CreateObject("c");
    ObjectRef rc(&c);
    EXPECT_EQ(rc.get(), &c);
    // Takes effect on the spot, so the reference is already null on the next line without a frame
    // in between.
    engine.DestroyImmediate(&a);
    EXPECT_EQ(ra.get(), nullptr);
    EXPECT_EQ(rc.get(), &c);
    engine.Shutdown();
    EXPECT_EQ(rc.get(), nullptr);
}

struct Plain : Cloneable<Plain> {};  // a module part, not a behaviour

TEST_F(CoreTest, ComponentsKnowWhetherTheyAreBehaviours) {
    Object& o = engine.CreateObject("o");
    Component& plain = o.Add<Plain>();
    Recorder& rec = o.Add<Recorder>();
    EXPECT_EQ(plain.AsBehaviour(), nullptr);
    EXPECT_EQ(static_cast<Component&>(rec).AsBehaviour(), &rec);
    // Cloning keeps the order of components, which the index checks below depend on: the plain
    // part first, the recorder second.
    Object& copy = engine.Instantiate(o);
    ASSERT_EQ(copy.components().size(), 2u);
    EXPECT_EQ(copy.components()[0]->AsBehaviour(), nullptr);
    // The base pointer must lead to the copy's own behaviour. If cloning carried over a stored
    // pointer, it would lead back to the original's recorder and this comparison would fail.
    EXPECT_EQ(copy.components()[1]->AsBehaviour(), copy.Get<Recorder>());
    // Rules out the case where the comparison above passed because both sides were null.
    EXPECT_NE(copy.Get<Recorder>(), nullptr);
}

TEST_F(CoreTest, FixedStepsCatchUpWithGameTime) {
    int fixed = 0;
    struct Counter : Cloneable<Counter, Behaviour> {
        int* n = nullptr;
        void FixedUpdate() override { ++*n; }
    };
    engine.RegisterScene("s", [&](Engine& e) { e.CreateObject("c").Add<Counter>().n = &fixed; });
    engine.LoadSceneNow(0);
    // 60 frames of 1/60 s make one second, and 1 / 0.02 = 50 steps. The frame rate and the step do
    // not divide evenly, so some frames run one step and others none.
    Frames(60);  // one second
    EXPECT_EQ(fixed, 50);
    EXPECT_NEAR(engine.time().time, 1.0, 1e-6);
    // A long hitch is clamped, so it never runs more than a third of a second of steps.
    engine.Frame(5.0f);
    // The 5 s frame counts as a third of a second: 0.333 / 0.02 = 16.7, of which 16 whole steps
    // run. The rest is too short for a step.
    EXPECT_EQ(fixed, 50 + 16);
}

TEST_F(CoreTest, TimeScaleZeroStopsStepsAndWaitsButNotUpdates) {
    Receiver* r = nullptr;
    engine.RegisterScene("s", [&](Engine& e) {
        Object& o = e.CreateObject("o");
        auto& rec = o.Add<Recorder>();
        rec.log = &log;
        rec.tag = "o";
        r = &o.Add<Receiver>();
    });
    engine.LoadSceneNow(0);
    Frames(2);
    // The routine must already be waiting when time stops, so that the check covers a wait in
    // progress and not one begun at scale zero.
    engine.Send(engine.FindObject("o"), "Later");  // waits 1 s of game time
    engine.time().timeScale = 0;
    log.clear();
    const double t0 = engine.time().time;
    Frames(120);
    // Compared exactly, since a scale of zero has to add nothing at all over the 120 frames, not
    // merely very little.
    EXPECT_EQ(engine.time().time, t0);
    EXPECT_EQ(engine.time().deltaTime, 0.0f);
    EXPECT_FALSE(r->routineDone);
    EXPECT_EQ(std::count(log.begin(), log.end(), "o:fixed"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "o:update"), 120);
    EXPECT_EQ(std::count(log.begin(), log.end(), "o:gui"), 120);
    engine.time().timeScale = 1;
    // 61 frames are 1.017 s, one frame more than the wait needs, so rounding in the summed time
    // cannot decide the result.
    Frames(61);
    EXPECT_TRUE(r->routineDone);
}

TEST_F(CoreTest, InactiveObjectsSleepUntilActivated) {
    Object* sleeper = nullptr;
    engine.RegisterScene("s", [&](Engine& e) {
        Object& o = e.CreateObject("sleeper");
        auto& r = o.Add<Recorder>();
        r.log = &log;
        r.tag = "s";
        // Switched off while the scene is still being set up, before Awake is due, so the object
        // gets no moments at all, not even Awake, until it is activated.
        o.SetActive(false);
        sleeper = &o;
    });
    engine.LoadSceneNow(0);
    Frames(3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine.FindObject("sleeper"), nullptr);  // lookups see active objects only
    sleeper->SetActive(true);
    // Activation outside a frame runs Awake inside the SetActive call. Start still waits for the
    // next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"s:awake"}));
    engine.Frame(kFrame);
    EXPECT_EQ(log[1], "s:start");
    EXPECT_EQ(engine.FindObject("sleeper"), sleeper);
}

TEST_F(CoreTest, DestroyHappensAtTheEndOfTheFrameWithChildren) {
    struct Killer : Cloneable<Killer, Behaviour> {
        Object* victim = nullptr;
        bool sawAliveAfterDestroy = false;
        // The victim pointer is cleared after use, so the request is made once. The lookup right
        // after Destroy shows that other behaviours can still find the object for the rest of the
        // frame.
        void Update() override {
            if (!victim) return;
            engine().Destroy(victim);
            sawAliveAfterDestroy = engine().FindObject("victim") != nullptr;
            victim = nullptr;
        }
    };
    Killer* k = nullptr;
    engine.RegisterScene("s", [&](Engine& e) {
        Object& v = e.CreateObject("victim");
        Object& child = e.CreateObject("child", &v);
        auto& r = child.Add<Recorder>();
        r.log = &log;
        r.tag = "child";
        k = &e.CreateObject("killer").Add<Killer>();
        k->victim = &v;
    });
    engine.LoadSceneNow(0);
    // Taken while the child is alive and held apart from its parent, to show that destroying the
    // parent ends references to its children too.
    ObjectRef childRef(engine.FindObject("child"));
    engine.Frame(kFrame);
    EXPECT_TRUE(k->sawAliveAfterDestroy);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(engine.FindObject("victim"), nullptr);
    EXPECT_EQ(log.back(), "child:destroy");
    // Delayed destroy waits for game time.
    Object& later = engine.CreateObject("later");
    // The delay ends at frame 30 exactly. The checks stand at 29 frames (0.483 s) and 31 frames
    // (0.517 s), leaving out the frame where rounding could tip the answer.
    engine.Destroy(&later, 0.5f);
    Frames(29);
    EXPECT_NE(engine.FindObject("later"), nullptr);
    Frames(2);
    EXPECT_EQ(engine.FindObject("later"), nullptr);
}

// Within one moment's walk: a behaviour destroyed at once by one before it is not called
// (and neither are the behaviours of its children), one created during the walk starts in
// the next frame and is called after those woken before it, and the behaviours after them
// keep their turn and order.
TEST_F(CoreTest, DestroyedAtOnceOrWokenDuringAMomentTheWalkStaysRight) {
    struct Changer : Cloneable<Changer, Behaviour> {
        std::vector<std::string>* log = nullptr;
        Object* victim = nullptr;
        // Changes the set of behaviours while the engine is walking through it: one entry vanishes
        // and one is added. The lookup keeps later frames from making a second newcomer.
        void Update() override {
            log->push_back("changer:update");
            if (victim) engine().DestroyImmediate(victim);
            victim = nullptr;
            if (engine().FindObject("newcomer")) return;
            // Outside scene setup Awake runs inside Add, while the log pointer is still null. That
            // is why the expected lists contain no awake entry for the newcomer.
            auto& r = engine().CreateObject("newcomer").Add<Recorder>();
            r.log = log;
            r.tag = "newcomer";
        }
    };
    engine.RegisterScene("s", [&](Engine& e) {
        auto& c = e.CreateObject("changer").Add<Changer>();
        c.log = &log;
        Object& v = e.CreateObject("victim");
        // Elements of a braced list are evaluated from left to right, so the objects are created
        // in the order shown. The changer was made before all of them and so acts before their
        // turn in the update.
        for (Object* o : {&v, &e.CreateObject("victim's child", &v), &e.CreateObject("after")}) {
            auto& r = o->Add<Recorder>();
            r.log = &log;
            r.tag = o->name;
        }
        c.victim = &v;
    });
    engine.LoadSceneNow(0);
    log.clear();
    engine.Frame(kFrame);
    // The victim and its child were started in this frame yet get no update, and the child is
    // destroyed before its parent. The newcomer is absent because it has not started.
    EXPECT_EQ(log, (std::vector<std::string>{"victim:start", "victim's child:start", "after:start", "changer:update",
                                             "victim's child:destroy", "victim:destroy", "after:update", "after:late",
                                             "after:gui"}));
    log.clear();
    engine.Frame(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"newcomer:start", "after:fixed", "newcomer:fixed", "changer:update",
                                             "after:update", "newcomer:update", "after:late", "newcomer:late",
                                             "after:gui", "newcomer:gui"}));
}

TEST_F(CoreTest, InstantiateCopiesAHierarchyAndWakesIt) {
    engine.RegisterScene("s", [&](Engine& e) {
        Object& tpl = e.CreateObject("Skid");
        tpl.tag = "Mark";
        tpl.layer = 3;
        Object& part = e.CreateObject("Part", &tpl);
        part.transform().setLocalPosition({0, 1, 0});
        auto& r = part.Add<Recorder>();
        r.log = &log;
        r.tag = "part";
        tpl.SetActive(false);
    });
    engine.LoadSceneNow(0);
    Object* tpl = nullptr;
    // FindObject sees active objects only, and the template is switched off, so it has to be
    // picked out of the full object list.
    for (Object* o : engine.objects())
        if (o->name == "Skid") tpl = o;
    ASSERT_NE(tpl, nullptr);
    // Waking the template runs its own part's Awake. Clearing the log afterwards leaves only what
    // the copy adds.
    tpl->SetActive(true);
    log.clear();
    tpl->transform().setPosition({5, 0, 0});
    Object& copy = engine.Instantiate(*tpl);
    EXPECT_EQ(copy.name, "Skid(Clone)");
    EXPECT_EQ(copy.tag, "Mark");
    EXPECT_EQ(copy.layer, 3);
    ASSERT_NE(copy.FindChild("Part"), nullptr);
    EXPECT_NEAR(copy.FindChild("Part")->transform().position().y, 1, 1e-6);
    EXPECT_NEAR(copy.transform().position().x, 5, 1e-6);
    // The copy wakes within Instantiate, before any frame has run, and the single entry shows that
    // the template is not woken a second time.
    EXPECT_EQ(log, (std::vector<std::string>{"part:awake"}));
}

// ---------------------------------------------------------------------------
// Named messages
// ---------------------------------------------------------------------------
TEST_F(CoreTest, MessagesAreSynchronousAndReachEveryBehaviour) {
    Object* target = nullptr;
    engine.RegisterScene("s", [&](Engine& e) {
        // Two receivers sit on one object because a message must reach all matching handlers
        // rather than stop at the first.
        target = &e.CreateObject("Music");
        target->Add<Receiver>();
        target->Add<Receiver>();
        target->Add<Recorder>();  // has no handlers: unaffected
    });
    engine.LoadSceneNow(0);
    engine.Send(target, "Ping");
    auto all = target->GetAll<Receiver>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->hits, 1);  // already delivered when Send returns
    EXPECT_EQ(all[1]->hits, 1);
    engine.Send(target, "UpDateLap", 3);
    EXPECT_EQ(all[0]->lastLap, 3);
    engine.Send(target, "SetValue", 2);  // an int argument reaches a float handler
    EXPECT_FLOAT_EQ(all[0]->lastValue, 2.0f);
    // An unknown name and a null target are both quietly ignored, so senders need not check
    // either. The hit counts stay as they were.
    engine.Send(target, "NoSuchMessage");
    engine.Send(nullptr, "Ping");
    EXPECT_EQ(all[0]->hits, 1);
    // An inactive object takes no messages, and the lost one is not kept for later.
    target->SetActive(false);
    engine.Send(target, "Ping");
    EXPECT_EQ(all[0]->hits, 1);
}

TEST_F(CoreTest, RoutineHandlerStartsAndTheSenderGoesOn) {
    Receiver* r = nullptr;
    engine.RegisterScene("s", [&](Engine& e) { r = &e.CreateObject("o").Add<Receiver>(); });
    engine.LoadSceneNow(0);
    // Moves the start away from time zero, so a wait wrongly measured from the beginning of the
    // game would finish early and be caught.
    Frames(6);  // game time 0.1
    engine.Send(&r->object(), "Later");
    // The first step ran at once, inside the send.
    ASSERT_EQ(r->stamps.size(), 1u);
    EXPECT_FALSE(r->routineDone);
    Frames(59);  // 1.083 s: not yet one second after the start
    EXPECT_FALSE(r->routineDone);
    Frames(1);
    ASSERT_TRUE(r->routineDone);
    // The wait may not end early, apart from rounding, and may overrun by less than one frame,
    // since routines are resumed only once per frame.
    EXPECT_GE(r->stamps[1] - r->stamps[0], 1.0 - 1e-9);
    EXPECT_LT(r->stamps[1] - r->stamps[0], 1.0 + kFrame);
}

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------
TEST_F(CoreTest, RoutinesWaitFramesAndCanBeStopped) {
    struct Steps : Cloneable<Steps, Behaviour> {
        std::vector<uint64_t> frames;
        RoutineHandle handle;
        Routine Run() {
            frames.push_back(time().frameCount);
            co_await NextFrame();
            frames.push_back(time().frameCount);
            co_await Wait(10);
            frames.push_back(time().frameCount);
        }
    };
    Steps* s = nullptr;
    engine.RegisterScene("s", [&](Engine& e) { s = &e.CreateObject("o").Add<Steps>(); });
    engine.LoadSceneNow(0);
    engine.Frame(kFrame);
    // Started outside a frame, the routine at once records the current frame number and suspends.
    // The next frame then gives a number exactly one higher.
    s->handle = s->StartRoutine(s->Run());
    EXPECT_TRUE(engine.routines().IsRunning(s->handle));
    engine.Frame(kFrame);
    ASSERT_EQ(s->frames.size(), 2u);
    EXPECT_EQ(s->frames[1], s->frames[0] + 1);
    s->StopRoutine(s->handle);
    EXPECT_FALSE(engine.routines().IsRunning(s->handle));
    // 700 frames are 11.7 s, longer than the 10 s wait, so a routine that was only hidden and not
    // really stopped would add its third entry here.
    Frames(700);
    EXPECT_EQ(s->frames.size(), 2u);
    EXPECT_EQ(engine.routines().count(), 0u);
}

TEST_F(CoreTest, ARoutineMayStopAnotherOrItselfWhileRunning) {
    struct Pair : Cloneable<Pair, Behaviour> {
        RoutineHandle victim, self;
        int victimSteps = 0, selfSteps = 0;
        Routine Victim() {
            for (;;) {
                ++victimSteps;
                co_await NextFrame();
            }
        }
        Routine Stopper() {
            // This first wait is needed because the test starts this routine before it has stored
            // the victim's handle. By the next frame the handle is valid.
            co_await NextFrame();
            StopRoutine(victim);  // stopped in the same resume pass
            co_await NextFrame();
        }
        // Counts 1 when started and 2 after the first resume. Stopping itself does not cut the
        // running code short: it loops round once more and is dropped at the following wait, so
        // the total is 2.
        Routine Quitter() {
            for (;;) {
                ++selfSteps;
                co_await NextFrame();
                StopRoutine(self);  // ends at its next suspension, never resumed again
            }
        }
    };
    Pair* p = nullptr;
    engine.RegisterScene("s", [&](Engine& e) { p = &e.CreateObject("o").Add<Pair>(); });
    engine.LoadSceneNow(0);
    engine.Frame(kFrame);
    // The stopper is started ahead of its victim so that it can stop it in the same pass. The
    // check allows up to two victim steps, so it holds whichever of the two is resumed first.
    p->StartRoutine(p->Stopper());
    p->victim = p->StartRoutine(p->Victim());
    p->self = p->StartRoutine(p->Quitter());
    Frames(5);
    EXPECT_LE(p->victimSteps, 2);
    EXPECT_EQ(p->selfSteps, 2);
    EXPECT_EQ(engine.routines().count(), 0u);
}

TEST_F(CoreTest, RoutinesEndWithTheirSceneAndNeverTouchAGoneBehaviour) {
    int ticks = 0;
    engine.RegisterScene("a", [&](Engine& e) { e.CreateObject("t").Add<Ticker>().ticks = &ticks; });
    engine.RegisterScene("b", [&](Engine& e) { e.CreateObject("empty"); });
    engine.LoadSceneNow(0);
    Frames(31);  // ~0.5 s
    // About half a second holds five waits of 0.1 s, but each may end up to a frame late, so the
    // fifth can miss the cut and only four are demanded.
    EXPECT_GE(ticks, 4);
    EXPECT_EQ(engine.routines().count(), 1u);
    engine.LoadScene("b");
    engine.Frame(kFrame);
    EXPECT_EQ(engine.sceneName(), "b");
    EXPECT_EQ(engine.routines().count(), 0u);
    // Read after the old scene has gone. Any later change would mean that its routine was resumed
    // without an owner.
    const int before = ticks;
    Frames(60);
    EXPECT_EQ(ticks, before);
}

TEST_F(CoreTest, DeactivatingAnObjectStopsItsRoutines) {
    int ticks = 0;
    Object* o = nullptr;
    engine.RegisterScene("a", [&](Engine& e) {
        o = &e.CreateObject("t");
        o->Add<Ticker>().ticks = &ticks;
    });
    engine.LoadSceneNow(0);
    Frames(20);
    o->SetActive(false);
    const int before = ticks;
    // A full second, enough for about ten ticks if the routine had survived its object being
    // switched off.
    Frames(60);
    EXPECT_EQ(ticks, before);
}

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------
TEST_F(CoreTest, SceneLoadKeepsSurvivorsAndClassWideFields) {
    int setups = 0;
    engine.RegisterScene("menu", [&](Engine& e) {
        ++setups;
        // The sound object outlives scene loads, so coming back to the menu would otherwise create
        // a second one.
        if (!e.FindObject("Sound")) {
            Object& sound = e.CreateObject("Sound");
            sound.dontDestroyOnLoad = true;
            auto& r = sound.Add<Recorder>();
            r.log = &log;
            r.tag = "sound";
        }
        auto& r = e.CreateObject("Menu").Add<Recorder>();
        r.log = &log;
        r.tag = "menu";
        Receiver::classWideCount += 1;
    });
    engine.RegisterScene("race", [&](Engine& e) { e.CreateObject("Race"); });
    EXPECT_EQ(engine.SceneIndexOf("race"), 1);
    EXPECT_EQ(engine.StreamProgress("race"), 1.0f);
    EXPECT_EQ(engine.StreamProgress("nowhere"), 0.0f);
    // A static field keeps its value between tests in the same process, so it is cleared before
    // counting.
    Receiver::classWideCount = 0;
    engine.LoadSceneNow(0);
    Frames(2);
    // Kept so that the address can be compared after the load: the surviving object must be the
    // very same one, not a rebuilt one with the same name.
    Object* sound = engine.FindObject("Sound");
    engine.LoadScene("race");
    EXPECT_EQ(engine.sceneIndex(), 0);  // takes effect at the end of the frame
    engine.Frame(kFrame);
    EXPECT_EQ(engine.sceneIndex(), 1);
    EXPECT_EQ(engine.FindObject("Menu"), nullptr);
    EXPECT_EQ(engine.FindObject("Sound"), sound);
    EXPECT_NE(std::find(log.begin(), log.end(), "menu:destroy"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "sound:destroy"), log.end());
    engine.LoadScene(0);
    engine.Frame(kFrame);
    EXPECT_EQ(engine.FindObjectsWithTag("Untagged").size(), 2u);  // one Sound, one Menu
    // The menu was set up twice and nothing reset the field in between, which is how class-wide
    // fields carry values from one scene to the next.
    EXPECT_EQ(Receiver::classWideCount, 2);
    // The surviving behaviour kept running through both loads.
    EXPECT_EQ(std::count(log.begin(), log.end(), "sound:awake"), 1);
    engine.ReloadScene();
    engine.Frame(kFrame);
    EXPECT_EQ(setups, 3);
}

TEST_F(CoreTest, FirstLoadRequestOfAFrameWins) {
    engine.RegisterScene("a", [](Engine& e) { e.CreateObject("A"); });
    engine.RegisterScene("b", [](Engine& e) { e.CreateObject("B"); });
    engine.RegisterScene("c", [](Engine& e) { e.CreateObject("C"); });
    engine.LoadSceneNow(0);
    // Requests wait until the end of the frame, so several can pile up. A later one does not
    // replace the first, and an unknown name does not cancel it.
    engine.LoadScene("b");
    engine.LoadScene("c");
    engine.LoadScene("missing");  // logged, ignored
    engine.Frame(kFrame);
    EXPECT_EQ(engine.sceneName(), "b");
}

TEST_F(CoreTest, LookupsFindTheFirstActive) {
    engine.RegisterScene("s", [](Engine& e) {
        Object& a = e.CreateObject("A");
        // The differing hit counts serve as labels that tell which receiver a lookup returned.
        // This one is first in creation order but inactive, so lookups must pass over it.
        a.Add<Receiver>().hits = 1;
        a.SetActive(false);
        Object& b = e.CreateObject("B");
        b.Add<Receiver>().hits = 2;
        Object& child = e.CreateObject("Focus Point", &b);
        child.Add<Recorder>();
    });
    engine.LoadSceneNow(0);
    ASSERT_NE(engine.FindFirst<Receiver>(), nullptr);
    EXPECT_EQ(engine.FindFirst<Receiver>()->hits, 2);
    Object* fp = engine.FindObject("Focus Point");
    ASSERT_NE(fp, nullptr);
    // The receiver sits on B, the root above this child, so the root and parent lookups reach it
    // while the plain Get, which stays on the object itself, finds nothing.
    EXPECT_EQ(fp->GetOnRoot<Receiver>()->hits, 2);
    EXPECT_EQ(fp->Get<Receiver>(), nullptr);
    EXPECT_EQ(fp->GetInParent<Receiver>()->hits, 2);
    EXPECT_EQ(engine.FindFirst<Ticker>(), nullptr);
}

// ---------------------------------------------------------------------------
// Trace
// ---------------------------------------------------------------------------
TEST(TraceTest, WritesOneJsonObjectPerLine) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "_core_trace.jsonl";
    {
        // Lives in an inner scope so that the trace is finished and its file complete before the
        // lines are read back.
        Trace t;
        ASSERT_TRUE(t.Open(path));
        t.SetClock(3, 0.05);
        // The quote and the line break in the value must come out escaped. A raw line break would
        // split the record and spoil the rule of one object per line.
        t.Begin("message").Str("name", "Up\"Date\nLap").Int("arg", 2).Null("none");
        // Floats are written in a short form that suits single precision: 0.1f appears as 0.1, not
        // with the extra digits it gains when widened to double.
        t.Begin("car").Vec("position", {0.1f, -2.5f, 1e-7f}).Num("speed", 0.1f).Bool("go", true);
        t.Begin("widget").Rect("rect", 1, 2, 3.5f, 4);
    }
    std::ifstream in(path);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l1, R"({"frame":3,"time":0.05,"type":"message","name":"Up\"Date\nLap","arg":2,"none":null})");
    EXPECT_EQ(l2, R"({"frame":3,"time":0.05,"type":"car","position":[0.1,-2.5,1e-07],"speed":0.1,"go":true})");
    EXPECT_EQ(l3, R"({"frame":3,"time":0.05,"type":"widget","rect":[1,2,3.5,4]})");
    std::remove(path.c_str());
}

TEST(TraceTest, ASceneLoadListsEveryObjectItBuilt) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "_core_objects.jsonl";
    {
        Engine engine;
        ASSERT_TRUE(engine.trace().Open(path));
        // Created before any scene is loaded and kept across loads, so it belongs to no scene's
        // listing and must be missing from both.
        Object& keeper = engine.CreateObject("Keeper");
        keeper.dontDestroyOnLoad = true;
        engine.RegisterScene("s", [](Engine& e) {
            Object& root = e.CreateObject("Root");
            root.tag = "Player Car";
            root.transform().setPosition({1, 2, 3});
            Object& child = e.CreateObject("Body", &root);
            child.layer = 8;
            child.transform().setLocalPosition({0, 1, 0});
            e.CreateObject("Off").SetActive(false);
        });
        engine.LoadSceneNow(0);
        engine.LoadSceneNow(0);  // a reload lists the scene's objects again, not the keeper
    }
    std::vector<std::string> objects;
    for (const std::string& line : trace_test::Lines(path, "object"))
        objects.push_back(line.substr(line.find("\"name\"")));
    // Objects appear in creation order and the inactive one is included. Positions are world
    // positions: Body's local (0, 1, 0) under Root at (1, 2, 3) gives (1, 3, 3).
    const std::vector<std::string> once = {
        R"("name":"Root","tag":"Player Car","layer":0,"active":true,"parent":null,"position":[1,2,3]})",
        R"("name":"Body","tag":"Untagged","layer":8,"active":true,"parent":"Root","position":[1,3,3]})",
        R"("name":"Off","tag":"Untagged","layer":0,"active":false,"parent":null,"position":[0,0,0]})",
    };
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(objects, twice);
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Input and the input script
// ---------------------------------------------------------------------------
TEST(InputScriptTest, ParsesEveryEventKind) {
    // Covers both ways of timing an event, by seconds and by frame number, and includes a
    // full-line comment, a trailing comment and an empty line, which must yield no events.
    const std::string text =
        "# a comment\n"
        "at 0.5 tap 100 200\n"
        "frame 3 down 10 20 1   # second finger\n"
        "frame 4 move 11 21 1\n"
        "frame 5 up 11 21 1\n"
        "at 1 key down Up\n"
        "at 2 key up Up\n"
        "at 1.5 axis Horizontal -0.5\n"
        "at 2 tilt 0.3\n"
        "\n"
        "at 9 quit\n";
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript(text, ev, err)) << err;
    // Eleven lines give nine events. They keep the order of the text and are not sorted by time:
    // the axis event at 1.5 s stays behind the key event at 2 s.
    ASSERT_EQ(ev.size(), 9u);
    EXPECT_EQ(ev[0].kind, ScriptEvent::Kind::Tap);
    EXPECT_DOUBLE_EQ(ev[0].at, 0.5);
    EXPECT_EQ(ev[1].frame, 3);
    EXPECT_EQ(ev[1].finger, 1);
    EXPECT_EQ(ev[4].name, "Up");
    EXPECT_FLOAT_EQ(ev[6].value, -0.5f);
    EXPECT_EQ(ev[8].kind, ScriptEvent::Kind::Quit);
    // Line numbers count comments and blank lines, so a message about an event points to the right
    // place in the script.
    EXPECT_EQ(ev[8].line, 11);
}

TEST(InputScriptTest, RejectsBadLinesWithTheirNumber) {
    // The whole message is compared, so changing the wording in the parser means changing it here.
    // The case with two leading blank lines checks that the reported number counts them.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"at x tap 1 2", "line 1: bad time 'x'"},
        {"\n\nsoon tap 1 2", "line 3: a line starts with 'at' or 'frame', not 'soon'"},
        {"frame 1 jump", "line 1: unknown event 'jump'"},
        {"frame 1 tap 1", "line 1: 'tap' takes X Y"},
        {"frame 1 tap 1 2 3", "line 1: 'tap' takes X Y"},
        {"frame 1 key press Up", "line 1: 'key' takes 'down NAME' or 'up NAME'"},
        {"frame 1 axis Vertical 1", "line 1: unknown axis 'Vertical'"},
        {"frame 1 axis Horizontal 2", "line 1: axis value must be -1..1"},
        {"frame -1 quit", "line 1: bad frame number '-1'"},
        {"frame 1 quit now", "line 1: 'quit' takes no arguments"},
        {"frame 1 down 1 2 x", "line 1: bad finger 'x' (0..31)"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string err;
        EXPECT_FALSE(ParseInputScript(c.text, ev, err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
    }
}

TEST(InputScriptTest, FeedsInputFrameByFrame) {
    Engine engine;
    Input& input = engine.AddSystem<Input>();
    std::vector<ScriptEvent> ev;
    std::string err;
    // The tap becomes a press in frame 2 and a release in frame 3. The timed event falls due
    // around frame 3, as 3/60 s is 0.05.
    ASSERT_TRUE(ParseInputScript("frame 2 tap 5 6\nat 0.05 key down Right\nframe 10 quit\n", ev, err));
    InputScript script(ev);
    bool sawDown = false, sawUp = false;
    // The quit event ends the loop at frame 10; the limit of 12 only keeps a script that fails to
    // quit from looping for ever.
    for (long long f = 0; f < 12 && !engine.quitRequested(); ++f) {
        // Events go in before the frame runs, and the pointers are read in between, because the
        // frame moves pointer phases on.
        script.Apply(f, double(f) * kFrame, input, engine);
        if (f == 2) sawDown = !input.pointers().empty() && input.pointers()[0].phase == PointerPhase::Began;
        if (f == 3) sawUp = !input.pointers().empty() && input.pointers()[0].phase == PointerPhase::Ended;
        engine.Frame(kFrame);
    }
    EXPECT_TRUE(sawDown);
    EXPECT_TRUE(sawUp);
    EXPECT_TRUE(input.GetKey("Right"));
    EXPECT_GT(input.GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(engine.quitRequested());
}

// What a script of "pad" lines leaves in the input after its frame 0 and frame 1 events.
TEST(InputScriptTest, PadLinesDriveTheGamepadAxesAndKeys) {
    struct Case {
        const char* script;
        const char* key;  // held afterwards (nullptr: no key to look at)
        bool held;
        const char* axis;  // its value afterwards (nullptr: none)
        float value;
    };
    // Trigger axes use the same deadzone as the stick: (0.8 - 0.2) / 0.8 = 0.75 and (0.45 - 0.2) /
    // 0.8 = 0.3125. The held state follows the raw travel instead, so 0.45 reached from 0.7 is
    // still held, while 0.45 from rest is not.
    const Case cases[] = {
        // The stick past its 0.2 deadzone, rescaled to the rest of the travel.
        {"frame 0 pad axis leftx 0.6", nullptr, false, "Horizontal", 0.5f},
        {"frame 0 pad axis leftx -1", nullptr, false, "Horizontal", -1.0f},
        {"frame 0 pad axis leftx 0.15", nullptr, false, "Horizontal", 0.0f},
        // SDL's stick y grows downward; the game's "Vertical" grows upward.
        {"frame 0 pad axis lefty -1", nullptr, false, "Vertical", 1.0f},
        {"frame 0 pad axis righttrigger 0.8", "Pad RT", true, "Pad RT", 0.75f},
        {"frame 0 pad axis triggerright 1", "Pad RT", true, "Pad RT", 1.0f},
        {"frame 0 pad axis lefttrigger 0.45", "Pad LT", false, "Pad LT", 0.3125f},
        {"frame 0 pad axis triggerleft 0.7\nframe 1 pad axis triggerleft 0.45", "Pad LT", true, nullptr, 0},
        {"frame 0 pad axis triggerleft 0.7\nframe 1 pad axis triggerleft 0.3", "Pad LT", false, nullptr, 0},
        {"frame 0 pad button a down", "Pad A", true, nullptr, 0},
        {"frame 0 pad button y down", "Pad Y", true, nullptr, 0},
        {"frame 0 pad button dpup down", "Pad Up", true, nullptr, 0},
        {"frame 0 pad button start down\nframe 1 pad button start up", "Pad Start", false, nullptr, 0},
        {"at 0 pad button back down # a comment", "Pad Back", true, nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string text = c.script;
        Engine engine;
        Input& input = engine.AddSystem<Input>();
        std::vector<ScriptEvent> ev;
        std::string err;
        ASSERT_TRUE(ParseInputScript(text, ev, err)) << c.script << ": " << err;
        InputScript script(ev);
        for (long long f = 0; f < 2; ++f) {
            script.Apply(f, double(f) * kFrame, input, engine);
            // The frame runs only between the two rounds of events, so the checks see the input
            // exactly as the last events left it.
            if (f == 0) engine.Frame(kFrame);
        }
        if (c.key) {
            EXPECT_EQ(input.GetKey(c.key), c.held) << c.script;
        }
        if (c.axis) {
            EXPECT_NEAR(input.GetAxis(c.axis), c.value, 1e-5) << c.script;
        }
        EXPECT_TRUE(script.finished()) << c.script;
    }
}

TEST(InputScriptTest, RejectsBadPadLines) {
    // Pad lines take the pad's own names and tell upper from lower case, so "Horizontal" and "A"
    // are refused. Axis and button names are separate sets: "a" is no axis and "leftx" is no
    // button.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"frame 1 pad", "line 1: 'pad' takes 'axis NAME VALUE' or 'button NAME down|up'"},
        {"frame 1 pad axis leftx", "line 1: 'pad' takes 'axis NAME VALUE' or 'button NAME down|up'"},
        {"frame 1 pad stick leftx 1", "line 1: 'pad' takes 'axis NAME VALUE' or 'button NAME down|up'"},
        {"frame 1 pad button a down now", "line 1: 'pad' takes 'axis NAME VALUE' or 'button NAME down|up'"},
        {"frame 1 pad axis wheel 0.5", "line 1: unknown pad axis 'wheel'"},
        {"frame 1 pad axis Horizontal 0.5", "line 1: unknown pad axis 'Horizontal'"},
        {"frame 1 pad axis leftx 1.5", "line 1: pad axis value must be -1..1"},
        {"frame 1 pad axis leftx left", "line 1: pad axis value must be -1..1"},
        {"frame 1 pad button z down", "line 1: unknown pad button 'z'"},
        {"frame 1 pad button A down", "line 1: unknown pad button 'A'"},
        {"frame 1 pad button a press", "line 1: a pad button goes 'down' or 'up'"},
        {"frame 1 pad axis a 1", "line 1: unknown pad axis 'a'"},
        {"frame 1 pad button leftx down", "line 1: unknown pad button 'leftx'"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string err;
        EXPECT_FALSE(ParseInputScript(c.text, ev, err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
    }
}

TEST(InputTest, PadTriggersAreKeysPastHalfWayAndReleaseLetsGoOfEverything) {
    Engine engine;
    Input& input = engine.AddSystem<Input>();
    // Pressed at 0.5, let go below 0.4: a trigger resting in between does not chatter.
    const std::pair<float, bool> travel[] = {{0.3f, false}, {0.55f, true},  {0.45f, true},
                                             {0.5f, true},  {0.35f, false}, {0.45f, false}};
    // The order of the values matters because the result depends on the previous state: 0.45 reads
    // as held on the way down from 0.55 and as released after 0.35.
    for (const auto& [v, held] : travel) {
        EXPECT_TRUE(input.SetPadAxis("righttrigger", v));
        EXPECT_EQ(input.GetKey("Pad RT"), held) << v;
    }
    // The return value tells whether the name is known, which lets a caller report a bad name.
    EXPECT_FALSE(input.SetPadAxis("throttle", 1));
    EXPECT_FALSE(input.SetPadButton("turbo", true));
    EXPECT_TRUE(input.SetPadAxis("leftx", 1));
    EXPECT_TRUE(input.SetPadAxis("lefttrigger", 1));
    EXPECT_TRUE(input.SetPadButton("a", true));
    EXPECT_TRUE(input.SetPadButton("dpleft", true));
    input.SetKey("W", true);
    // Lets go of sticks, triggers and buttons together, as is needed when a pad goes away with
    // keys still down. Keys set from the keyboard are left alone.
    input.ReleasePad();
    for (const char* key : {"Pad LT", "Pad A", "Pad Left"}) EXPECT_FALSE(input.GetKey(key)) << key;
    EXPECT_TRUE(input.GetKey("W")) << "the keyboard is not the pad";
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Pad LT"), 0.0f);
    // The trigger presses again from rest.
    input.SetPadAxis("lefttrigger", 0.6f);
    EXPECT_TRUE(input.GetKey("Pad LT"));
}

TEST(InputTest, HorizontalAxisRisesFallsAndSnaps) {
    Engine engine;
    Input& input = engine.AddSystem<Input>();
    input.SetKey("Right", true);
    // Ten frames at 3 per second give 10 / 60 * 3 = 0.5. Twenty more would reach 1.5, but the axis
    // stops at 1.
    for (int i = 0; i < 10; ++i) engine.Frame(kFrame);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 1e-4);  // 3 per second
    for (int i = 0; i < 20; ++i) engine.Frame(kFrame);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1.0f);
    input.SetKey("Right", false);
    // The axis stood at 1. Instead of easing down from there it jumps to 0 and then moves one
    // frame the other way, 3 / 60 = 0.05.
    input.SetKey("A", true);  // the opposite way snaps through zero
    engine.Frame(kFrame);
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.05f, 1e-4);
    input.SetKey("A", false);
    // Coming back from -0.05 takes fewer than the five frames run here, so the value must also
    // stop at 0 without swinging past it.
    for (int i = 0; i < 5; ++i) engine.Frame(kFrame);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.0f);
    // The stick beats a smaller keyboard value, inside its deadzone it reads 0.
    input.SetGamepadAxis("Horizontal", 0.1f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.0f);
    input.SetGamepadAxis("Horizontal", -1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -1.0f);
    // The stick is still at -1 and would otherwise win, so reading 0.25 shows that the override
    // goes ahead of both stick and keyboard.
    input.SetAxisOverride("Horizontal", 0.25f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.25f);
}

TEST(InputTest, PointerPressOutlivesARelease) {
    // What a frame sees of pointer 0 after the events before it.
    struct Case {
        const char* name;
        bool downBefore;  // went down one frame earlier
        bool down, up;    // before the frame that is read
        PointerPhase phase;
        bool pressed;
    };
    // The phase keeps only the latest event, so a press and release within one frame reads as
    // Ended. The pressed flag is what still tells the reader that a press took place.
    const Case cases[] = {
        {"down", false, true, false, PointerPhase::Began, true},
        {"down and up within one frame", false, true, true, PointerPhase::Ended, true},
        {"held", true, false, false, PointerPhase::Stationary, false},
        {"up after a frame held", true, false, true, PointerPhase::Ended, false},
        {"down again after a frame held", true, true, false, PointerPhase::Began, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        Input& input = engine.AddSystem<Input>();
        // Running a frame here ages the press, so it counts as held and not as new by the time the
        // events under test arrive.
        if (c.downBefore) {
            input.PointerDown(0, {1, 2});
            engine.Frame(kFrame);
        }
        if (c.down) input.PointerDown(0, {3, 4});
        if (c.up) input.PointerUp(0, {5, 6});
        // A second press of a pointer already down reuses its entry, so one finger never shows up
        // twice.
        ASSERT_EQ(input.pointers().size(), 1u);
        EXPECT_EQ(input.pointers()[0].phase, c.phase);
        EXPECT_EQ(input.pointers()[0].pressed, c.pressed);
        engine.Frame(kFrame);
        // An ended pointer is gone after its frame; a held one is no longer pressed.
        if (c.up) {
            EXPECT_TRUE(input.pointers().empty());
        } else {
            ASSERT_EQ(input.pointers().size(), 1u);
            EXPECT_FALSE(input.pointers()[0].pressed);
        }
    }
}

}  // namespace
