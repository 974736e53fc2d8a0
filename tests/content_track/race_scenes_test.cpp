// The Desert and City race scenes as objects: registered under the names the menus load,
// every object the race code finds by name, and a car-sized body carried round each lap
// entering the numbered checkpoints, the gates and the shadow switches in race order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/scenes/Scenes.h"
#include "content/scenes/TrackScene.h"
#include "engine/physics.h"

namespace content::test {
namespace {

using eng::Object;
using eng::Vec3;

// One track's expected race layout. Each test in the suite runs once per entry, so a further track
// needs only another row in the table below.
struct SceneCase {
    const char* scene;  // as the main menu names it
    TrackData (*make)();
    // Checkpoints are named "1" up to this number: with 225, "225" must exist and "226" must not.
    int checkpoints;
    // Entry i is matched by index with the generated track's shadowSwitches[i], so both must keep
    // the same order. Empty for a track without switches.
    std::vector<const char*> switches;  // shadow switches, in race order
};

const SceneCase kScenes[] = {
    {"desrt", DesertTrack, 225, {}},
    {"Map3", CityTrack, 310, {"Entrance_1", "Exit_1"}},
};

// Records the volumes a body's collider enters, in order.
struct EntryLog : eng::Behaviour {
    // Repeats are kept, so the finish line crossed at both ends of the lap appears twice.
    std::vector<std::string> names;
    void OnTriggerEnter(eng::Collider& other) override { names.push_back(other.object().name); }
};

// GoogleTest builds a new fixture for each test and case, so no scene objects carry over from one
// to the next.
class RaceSceneTest : public ::testing::TestWithParam<SceneCase> {
protected:
    eng::Engine engine;
    // Must stay below engine: members initialise in declaration order, and this one calls into it.
    eng::PhysicsWorld& world = engine.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
};

TEST_P(RaceSceneTest, IsRegisteredUnderTheMenusSceneName) {
    RegisterScenes(engine);
    EXPECT_GE(engine.SceneIndexOf(GetParam().scene), 0);
    EXPECT_GE(engine.SceneIndexOf("CarScene"), 0);
}

TEST_P(RaceSceneTest, HoldsEveryObjectTheRaceCodeLooksUpByName) {
    const SceneCase& k = GetParam();
    TrackScene scene = BuildTrackScene(engine, k.make());
    std::vector<std::string> names = {"1",
                                      "104",
                                      "105",
                                      "106",
                                      std::to_string(k.checkpoints),
                                      "StartTrigger",
                                      "MidwayGate",
                                      "FinishLine",
                                      "WayPoint_1",
                                      "WayPoint_2",
                                      "WayPoint_9",
                                      "WayPoint_36",
                                      "WayPoint_38",
                                      "WayPoint_59",
                                      "TerrainAndTrees"};
    for (const char* s : k.switches) names.push_back(s);
    for (const auto& n : names) {
        Object* o = engine.FindObject(n);
        // Asserted rather than expected, because the lines below dereference the pointer; the same
        // goes for the collider.
        ASSERT_NE(o, nullptr) << n;
        EXPECT_TRUE(o->activeInHierarchy()) << n;
        const auto* c = o->Get<eng::Collider>();
        ASSERT_NE(c, nullptr) << n;
        EXPECT_TRUE(c->isTrigger()) << n;
    }
    EXPECT_EQ(engine.FindObject(std::to_string(k.checkpoints + 1)), nullptr);
    EXPECT_EQ(int(scene.checkpoints.size()), k.checkpoints);
    EXPECT_EQ(scene.waypoints[0].size(), scene.waypoints[1].size());
    EXPECT_EQ(scene.shadowSwitches.size(), k.switches.size());
    EXPECT_EQ(scene.gridSlots.size(), 5u);
}

// Drives a kinematic body along the centre line and compares the logged trigger entries with a
// sequence built from the case's numbers and the track's switch positions.
TEST_P(RaceSceneTest, ABodyCarriedRoundTheLapEntersTheRaceVolumesInOrder) {
    const SceneCase& k = GetParam();
    TrackScene scene = BuildTrackScene(engine, k.make());
    const GeneratedTrack& track = *scene.track;
    const CentreLine& line = track.centre;
    Object& car = engine.CreateObject("Player Car");
    car.tag = "Player Car";
    const GridSlot& slot = track.grid.back();
    car.transform().setPosition(slot.position + Vec3(0, 0.8f, 0));
    car.transform().setRotation(eng::LookRotation(slot.forward));
    // Kinematic and without gravity, so the body follows the given path exactly instead of falling
    // or being pushed off it.
    auto& body = car.Add<eng::RigidBody>(eng::RigidBodyDef{.mass = 1200, .useGravity = false, .isKinematic = true});
    car.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{1.8f, 1.3f, 4.2f}}});
    EntryLog& log = car.Add<EntryLog>();

    // From the grid slot up to the line, one full lap, then 3.5 m more, so that the finish line
    // and start trigger are entered a second time but checkpoint 1 is not.
    const float end = line.length() + line.Delta(slot.s, 0.0f) + 3.5f;
    for (float d = 0; d < end; d += 1.0f) {
        const CentreSample c = line.At(slot.s + d);
        body.MovePosition(c.position + c.right * slot.lateral + Vec3(0, 0.8f, 0));
        // The height component is dropped to keep the body level on slopes.
        body.MoveRotation(eng::LookRotation(glm::vec3(c.forward.x, 0, c.forward.z)));
        // One frame per metre lets physics report the entries of each step before the next move.
        engine.Frame(0.02f);
    }
    // The log also holds other triggers, such as the waypoints' own, whose order is not checked
    // here.
    std::set<std::string> race = {"StartTrigger", "MidwayGate", "FinishLine"};
    for (int n = 1; n <= k.checkpoints; ++n) race.insert(std::to_string(n));
    for (const char* s : k.switches) race.insert(s);
    std::vector<std::string> got;
    for (const auto& n : log.names)
        if (race.count(n)) got.push_back(n);
    std::vector<std::string> want = {"FinishLine", "StartTrigger"};
    for (int n = 1; n <= k.checkpoints; ++n) {
        want.push_back(std::to_string(n));
        if (n == 105) want.push_back("MidwayGate");
    }
    want.push_back("FinishLine");
    want.push_back("StartTrigger");
    // The switches come where they lie along the lap.
    for (size_t i = 0; i < k.switches.size(); ++i) {
        const TrackBox& sw = track.shadowSwitches[i];
        // The nearest checkpoint before it.
        int after = 0;
        float gap = 1e9f;
        for (const auto& cp : track.checkpoints) {
            const float d = line.Delta(cp.s, sw.s);
            // With checkpoint 39 at d = 28, 40 at 12 and 41 at -4, the result is 40: 41 lies past
            // the switch and is skipped.
            if (d > 0 && d < gap) gap = d, after = std::stoi(cp.name);
        }
        auto at = std::find(want.begin(), want.end(), std::to_string(after));
        // Also fails if no checkpoint lies before the switch, since "0" is not in the list.
        ASSERT_NE(at, want.end());
        ++at;
        // The gate follows checkpoint 105 directly, so a switch placed after 105 goes behind the
        // gate as well.
        if (at != want.end() && *at == "MidwayGate") ++at;
        want.insert(at, k.switches[i]);
    }
    EXPECT_EQ(got.size(), want.size());
    // Stops at the first difference, as one missing or extra entry shifts all that follow.
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i], want[i]) << "entry " << i << (i > 0 ? " after " + got[i - 1] : std::string());
    // Searches the unfiltered log, because the filter above drops this name.
    for (const auto& n : log.names) EXPECT_NE(n, "TerrainAndTrees");
}

// The scene name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, RaceSceneTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace content::test
