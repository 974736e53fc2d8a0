// The cache checks of validating builds: a scene with a car on a mesh, a box on the road, a
// static trigger around the car and one carried by it, stepped until every cache is filled;
// then one cache entry at a time is spoilt, and the check must name that cache. Only built
// where the checks run (TORQUELINE_VALIDATE).
#include <gtest/gtest.h>

#if defined(TORQUELINE_VALIDATE)

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../engine/src/physics/world_impl.h"
#include "support/physics_rig.h"

using namespace eng;
using namespace eng::physics_detail;
using namespace physics_rig;

namespace {

class CacheCheckScene : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    PhysicsWorld::Impl& impl = world.internals();
    Car car;

    void SetUp() override {
        AddGround(engine, FlatMesh(30.0f, 20));  // one tile: its grid is compared whole
        // A second, larger mesh to one side: its grid is looked up slice by slice.
        auto far = GridMesh(40.0f, 40, [](float x, float z) { return 0.01f * x + 0.02f * z; });
        Object& field = AddGround(engine, far, "Field");
        field.transform().setPosition(Vec3(120.0f, -1.0f, 0.0f));
        Object& crate = engine.CreateObject("Crate");  // static: no body
        crate.transform().setPosition(Vec3(4.0f, 0.5f, 6.0f));
        crate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
        Object& gate = engine.CreateObject("Gate");
        gate.transform().setPosition(Vec3(0.0f, 1.0f, 0.0f));
        gate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(6.0f, 3.0f, 8.0f)}, .isTrigger = true});
        car = AddCar(engine, CarDef{}, Vec3(0.0f, 0.05f, 0.0f));
        Object& sensor = engine.CreateObject("Sensor", car.root);
        sensor.transform().setLocalPosition(Vec3(0.0f, 0.5f, 2.5f));
        sensor.Add<Collider>(ColliderDef{.shape = SphereShape{0.6f}, .isTrigger = true});
        for (int i = 0; i < 50; ++i) engine.Frame(kStep);  // every step checked on the way
        world.RestoreSteppedPoses();                       // as a step finds them, not interpolated for drawing
    }

public:
    BodyRec& CarRec() {
        for (auto& b : impl.bodies)
            if (b->object == car.root) return *b;
        throw std::runtime_error("no car body");
    }
    ColliderRec& Rec(const char* objectName) {
        for (auto& c : impl.colliders)
            if (c->object->name == objectName) return *c;
        throw std::runtime_error(std::string("no collider on ") + objectName);
    }
};

TEST_F(CacheCheckScene, HoldsAfterSteppingAndEveryCacheIsInUse) {
    EXPECT_EQ(impl.CheckCaches(), "");
    // What the spoiling below relies on being there.
    BodyRec& body = CarRec();
    EXPECT_TRUE(body.rigKept);
    EXPECT_EQ(body.nearStaticsVersion, impl.staticsVersion);
    EXPECT_FALSE(body.nearStatics.empty());
    EXPECT_FALSE(body.childSlack.empty());
    EXPECT_FALSE(impl.nearVolumes.empty());
    EXPECT_FALSE(impl.triggerPairs.empty());
    EXPECT_TRUE(Rec("Ground").grid);
    EXPECT_EQ(Rec("Ground").tiles.size(), 1u);
    EXPECT_GT(Rec("Field").tiles.size(), 1u);
}

struct Spoil {
    const char* name;
    const char* reported;  // the start of the check's answer
    std::function<void(CacheCheckScene&, PhysicsWorld::Impl&)> spoil;
};

void PrintTo(const Spoil& s, std::ostream* os) { *os << s.name; }

class CacheCheckSpoilt : public CacheCheckScene, public ::testing::WithParamInterface<Spoil> {};

TEST_P(CacheCheckSpoilt, NamesTheCache) {
    ASSERT_EQ(impl.CheckCaches(), "");
    GetParam().spoil(*this, impl);
    // The grids take their turns a step each: the next few steps' checks cover every one.
    std::string why;
    const uint64_t steps = impl.steps;
    for (uint64_t k = 0; k < 4 && why.empty(); ++k) {
        impl.steps = steps + k;
        why = impl.CheckCaches();
    }
    impl.steps = steps;
    EXPECT_EQ(why.rfind(GetParam().reported, 0), 0u) << why;
}

using Impl = PhysicsWorld::Impl;
using Scene = CacheCheckScene;

const Spoil kSpoils[] = {
    {"BodyListWithoutItsSolid", "structure:", [](Scene& s, Impl&) { s.CarRec().solids.clear(); }},
    {"CompoundChildMoved", "compound child pose:", [](Scene& s, Impl&) { s.Rec("Body").local.p.y += 0.01f; }},
    {"ChildPlacedFromOldPose", "placedBy:",
     [](Scene& s, Impl&) {
         ColliderRec& c = s.Rec("Body");
         c.placedBy = ChildPlacement{};
         c.placedBy.Same(s.CarRec(), *c.object, c.comp->def().center);
         c.placedBy.position.y -= 0.2f;
     }},
    {"PoseWrittenLongAgo", "writtenVersion:", [](Scene& s, Impl&) { s.CarRec().writtenVersion -= 1; }},
    {"CarriedTriggerLeftBehind", "trigger pose:", [](Scene& s, Impl&) { s.Rec("Sensor").world.p.z -= 0.5f; }},
    {"StaticPoseShifted", "static pose:", [](Scene& s, Impl&) { s.Rec("Gate").world.p.x += 0.5f; }},
    {"StaticMovedUnseen", "statics:", [](Scene&, Impl& w) { w.statics.front().seen -= 1; }},
    {"StaticSolidsOutOfOrder",
     "staticSolids:", [](Scene&, Impl& w) { std::swap(w.staticSolids.front(), w.staticSolids.back()); }},
    {"TriggerBoxOld",
     "trigger box:", [](Scene& s, Impl&) { s.Rec("Gate").aabbMin.setX(s.Rec("Gate").aabbMin.x() - 1); }},
    {"TriggerLeafOld", "triggerTree:",
     [](Scene& s, Impl& w) {
         ColliderRec& g = s.Rec("Gate");
         btDbvtVolume v = btDbvtVolume::FromMM(g.aabbMin + btVector3(0, 2, 0), g.aabbMax + btVector3(0, 2, 0));
         w.triggerTree.update(g.triggerLeaf, v);
     }},
    {"NearStaticForgotten", "nearStatics:",
     [](Scene& s, Impl&) {
         auto& near = s.CarRec().nearStatics;
         near.erase(near.begin());
     }},
    {"NearVolumeForgotten", "nearVolumes:",
     [](Scene&, Impl& w) {
         for (auto& near : w.nearVolumes)
             if (near.version == w.triggerTreeVersion && !near.volumes.empty()) near.volumes.pop_back();
     }},
    {"NearVolumeOldPose", "nearVolumes:",
     [](Scene&, Impl& w) {
         for (auto& near : w.nearVolumes)
             for (auto& v : near.volumes) v.world.getOrigin().setY(v.world.getOrigin().y() + 0.1f);
     }},
    {"GridTriangleOff", "grid:",
     [](Scene& s, Impl&) {
         ColliderRec& ground = s.Rec("Ground");
         std::vector<MeshGrid::Tri> tris = WorldTriangles(ground);
         tris[tris.size() / 2].b.y += 0.01f;
         ground.grid->Build(std::move(tris));
     }},
    {"RigShareOff", "rig:", [](Scene& s, Impl&) { s.CarRec().rig[2].share += 1.0f; }},
    {"RigPlacedOff", "rig:", [](Scene& s, Impl&) { s.CarRec().rig[1].placed.z += 0.1f; }},
    {"RigPartnerSwapped",
     "rig:", [](Scene& s, Impl&) { std::swap(s.CarRec().rig[0].partner, s.CarRec().rig[2].partner); }},
    {"ChildSlackOff", "childSlack:", [](Scene& s, Impl&) { s.CarRec().childSlack[0].slack += 0.01f; }},
    {"ClearanceKeptPastTheStep", "clearance:",
     [](Scene& s, Impl&) {
         s.CarRec().clearance.push_back(BodyRec::Clearance{&s.Rec("Ground"), true});
     }},
    {"TriggerPairTwice", "triggerPairs:", [](Scene&, Impl& w) { w.triggerPairs.push_back(w.triggerPairs.back()); }},
    {"StaticObjectWoken", "StepWorld others_:",
     [](Scene& s, Impl&) { s.Rec("Ground").staticObjects.front()->forceActivationState(ACTIVE_TAG); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, CacheCheckSpoilt, ::testing::ValuesIn(kSpoils),
                         [](const auto& info) { return std::string(info.param.name); });

// A mesh of several tiles is looked up a slice at its turn: over as many turns as it has
// slices, a triangle spoilt anywhere is found.
TEST_F(CacheCheckScene, ALargeGridIsCheckedWholeOverItsSlices) {
    ColliderRec& field = Rec("Field");
    impl.GridOf(field);
    ASSERT_GT(field.tiles.size(), 1u);
    std::vector<MeshGrid::Tri> tris = WorldTriangles(field);
    tris[tris.size() - 7].c.x += 0.02f;
    field.grid->Build(std::move(tris));
    bool found = false;
    const uint64_t steps = impl.steps;
    for (uint64_t k = 0; k < 64 * field.tiles.size() && !found; ++k) {
        impl.steps = steps + k;
        found = impl.CheckCaches().rfind("grid:", 0) == 0;
    }
    impl.steps = steps;
    EXPECT_TRUE(found);
}

TEST_F(CacheCheckScene, AStepStopsAtASpoiltCache) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CarRec().rig[0].share += 100.0f;
    EXPECT_DEATH(engine.Frame(kStep), "physics cache check failed: after step [0-9]+: rig:");
}

}  // namespace

#endif  // TORQUELINE_VALIDATE
