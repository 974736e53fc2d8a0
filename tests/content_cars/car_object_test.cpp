// Car objects in a scene: the names, tags and layers the behaviours look for, the parts the
// race set-up wires, and the physics the driving code relies on (rests on its wheels, rays
// that start on the car pass out of it, one trigger entry per car).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/cars/car_builder.h"
#include "content/race/player_setup.h"
#include "engine/physics.h"

namespace {

using namespace content;
using eng::Object;
using eng::Vec3;

// Time advanced by one frame, in seconds: Steps(50) plays one second and Steps(200) four.
constexpr float kStep = 0.02f;

// Google Test makes a new fixture for each test, so lookups by name or tag see only what that test
// built. No physics system is added here; CarPhysics does that.
struct Fixture : testing::Test {
    eng::Engine engine;
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
    // A flat square at y = 0, 200 on a side. Both triangles are wound so that their normals point
    // up: for 0, 2, 1 the edges are (0, 0, 200) and (200, 0, 0), whose cross product is +y.
    // Swapping two indices would turn that triangle face down.
    Object& AddGround() {
        auto mesh = std::make_shared<eng::TriangleMesh>();
        mesh->vertices = {{-100, 0, -100}, {100, 0, -100}, {-100, 0, 100}, {100, 0, 100}};
        mesh->indices = {0, 2, 1, 1, 2, 3};
        Object& g = engine.CreateObject("Ground");
        g.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{std::move(mesh)}});
        return g;
    }
};

// ---------------------------------------------------------------------------
// Hierarchy
// ---------------------------------------------------------------------------
using CarHierarchy = Fixture;

// Checks shared by player cars and opponents. The ASSERT_ macros need a function returning void,
// and a failure leaves only this helper, so the calling test still runs its remaining lines.
void ExpectCommonHierarchy(const CarObjects& car, const std::string& tag) {
    ASSERT_TRUE(car.root && car.body && car.focusPoint);
    EXPECT_EQ(car.root->tag, tag);
    EXPECT_EQ(car.body->name, "Body");
    EXPECT_EQ(car.body->layer, 8);
    EXPECT_EQ(car.body->tag, tag);
    EXPECT_EQ(car.body->parent(), car.root);
    EXPECT_EQ(car.root->FindChild("Focus Point"), car.focusPoint);
    ASSERT_NE(car.body->Get<eng::MeshRenderer>(), nullptr);
    // One material for each submesh of the body, and below, one renderer level for each reduced
    // body model.
    EXPECT_EQ(car.body->Get<eng::MeshRenderer>()->materials.size(), size_t(car.model.body->subMeshCount()));
    EXPECT_EQ(car.body->Get<eng::MeshRenderer>()->lods.size(), car.model.bodyLods.size());
    ASSERT_NE(car.root->Get<eng::RigidBody>(), nullptr);
    EXPECT_EQ(car.rigidBody, car.root->Get<eng::RigidBody>());
    EXPECT_NE(car.bodyCollider, nullptr);
    // Any tag other than "Player Car" selects the opponents' collider names, so a new tag for a
    // player car has to be handled here too.
    const bool opponent = tag != "Player Car";
    const char* const* colliders = opponent ? kOpponentWheelColliderNames : kCarWheelColliderNames;
    // This order is also the index order of the wheel arrays in CarObjects. The position checks
    // further down rely on it: 0 and 1 are the front pair, left then right, and 2 is rear left.
    const char* wheels[] = {"FL_Wheel", "FR_Wheel", "RL_Wheel", "RR_Wheel"};
    for (int i = 0; i < 4; ++i) {
        Object* c = car.root->FindChild(colliders[i]);
        ASSERT_EQ(c, car.wheelColliderObjects[size_t(i)]) << colliders[i];
        ASSERT_NE(c->Get<eng::WheelCollider>(), nullptr);
        EXPECT_EQ(c->Get<eng::WheelCollider>(), car.wheelColliders[size_t(i)]);
        EXPECT_TRUE(c->Get<eng::WheelCollider>()->settings.reportContacts);
        Object* w = car.root->FindChild(wheels[i]);
        ASSERT_EQ(w, car.wheelVisuals[size_t(i)]) << wheels[i];
        ASSERT_NE(w->Get<eng::MeshRenderer>(), nullptr);
        // The visible wheel starts where its collider holds it at rest.
        const Vec3 rest =
            c->transform().localPosition() - Vec3(0, c->Get<eng::WheelCollider>()->suspensionDistance() * 0.5f, 0);
        // With a suspension distance of 0.2, the visible wheel must sit 0.1 below the collider.
        // Both positions are local, so the comparison means something only while the two objects
        // share a parent frame.
        EXPECT_NEAR(glm::length(w->transform().localPosition() - rest), 0.0f, 1e-4f);
    }
    // Left wheels on the left (-x), front wheels ahead.
    EXPECT_LT(car.wheelColliderObjects[0]->transform().localPosition().x, 0.0f);
    EXPECT_GT(car.wheelColliderObjects[1]->transform().localPosition().x, 0.0f);
    EXPECT_GT(car.wheelColliderObjects[0]->transform().localPosition().z,
              car.wheelColliderObjects[2]->transform().localPosition().z);
    // The brake lights: off, glowing once lit.
    ASSERT_TRUE(car.brakeLights);
    EXPECT_TRUE(car.brakeLights->HasFloat("_Intensity"));
    EXPECT_EQ(car.brakeLights->GetFloat("_Intensity"), 0.0f);
    // The colour is above 1 even though the intensity is still 0: the float switches the lamp, and
    // the colour stays set.
    EXPECT_GT(car.brakeLights->emissionColor.r, 1.0f);
}

TEST_F(CarHierarchy, PlayerCarsAreNamedByCarNumberWithEveryPartInPlace) {
    // Indexed by build number, which is not the number in the name: n = 1 gives "Player Car 4" and
    // n = 3 gives "Player Car 2". It needs an entry for each n below kPlayerCarCount.
    const char* names[] = {"Player Car",   "Player Car 4", "Player Car 5",
                           "Player Car 2", "Player Car 3", "Player Car 6"};
    for (int n = 0; n < kPlayerCarCount; ++n) {
        SCOPED_TRACE(n);
        const CarObjects car = BuildPlayerCar(engine, n, Vec3(10.0f * float(n), 0, 0));
        EXPECT_EQ(car.root->name, names[n]);
        ExpectCommonHierarchy(car, "Player Car");
        // The cars built in earlier rounds are still in the scene, so this also fails if two cars
        // share a name.
        EXPECT_EQ(engine.FindObject(names[n]), car.root);
        // The opponents' shove answers to a collider on the object named FL_Collider; that
        // object carries no car tag so its box never counts as the car in a trigger.
        ASSERT_NE(car.shoveCollider, nullptr);
        EXPECT_EQ(&car.shoveCollider->object(), car.wheelColliderObjects[0]);
        EXPECT_EQ(car.wheelColliderObjects[0]->tag, "Untagged");
        EXPECT_EQ(car.wheelColliderObjects[1]->tag, "Player Car");
        // The camera looks at a point over the middle of the car, below its roof.
        const Vec3 focus = car.focusPoint->transform().localPosition();
        EXPECT_EQ(focus.x, 0.0f);
        EXPECT_GT(focus.y, 0.8f);
        EXPECT_LT(focus.y, PlayerCarStyle(n).Height());
    }
}

TEST_F(CarHierarchy, OpponentsAreTaggedWithBodyOnLayerEightAndNoShoveBox) {
    // Each string serves as both root name and tag and is matched letter for letter; the trigger
    // test counts "EnemyCarr" again.
    const char* tags[] = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"};
    for (int n = 0; n < kOpponentCount; ++n) {
        SCOPED_TRACE(n);
        const CarObjects car = BuildOpponentCar(engine, n, Vec3(0, 0, 10.0f * float(n)));
        EXPECT_EQ(car.root->name, tags[n]);
        ExpectCommonHierarchy(car, tags[n]);
        EXPECT_EQ(car.shoveCollider, nullptr);
        // Nothing on an opponent answers to the shove's name, its wheels included.
        EXPECT_EQ(car.root->FindChild("FL_Collider"), nullptr);
        for (Object* o : car.wheelColliderObjects) EXPECT_EQ(o->tag, tags[n]);
        // Earlier opponents remain in the scene, but their tags differ, so the count covers this
        // car alone. Adding or removing a tagged child changes the 11.
        EXPECT_EQ(engine.FindObjectsWithTag(tags[n]).size(), 11u);  // root, body, 4 + 4 wheels, focus
    }
}

TEST_F(CarHierarchy, RaceSetUpFindsEveryPartByName) {
    const CarObjects car = BuildPlayerCar(engine, 3, Vec3(0.0f));
    // Only the root is passed in, so the parts must be found from it. The results are compared by
    // address with the pointers the builder returned.
    const PlayerCarParts parts = FindPlayerCarParts(*car.root);
    EXPECT_EQ(parts.body, car.body);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts.wheelColliders[size_t(i)], car.wheelColliders[size_t(i)]);
        EXPECT_EQ(parts.visibleWheels[size_t(i)], car.wheelVisuals[size_t(i)]);
    }
    EXPECT_EQ(parts.brakeLights, car.brakeLights);
}

TEST_F(CarHierarchy, GarageModelsComeWithoutPhysics) {
    const CarObjects car = BuildCarObject(engine, PlayerCarStyle(2), {.name = "Model", .physics = false});
    EXPECT_EQ(car.root->Get<eng::RigidBody>(), nullptr);
    EXPECT_EQ(car.body->Get<eng::Collider>(), nullptr);
    for (int i = 0; i < 4; ++i) {
        // Without physics the collider objects still exist, but carry no WheelCollider, so code
        // must check the component and not just the object.
        EXPECT_EQ(car.wheelColliders[size_t(i)], nullptr);
        ASSERT_NE(car.wheelColliderObjects[size_t(i)], nullptr);
        EXPECT_NE(car.wheelVisuals[size_t(i)]->Get<eng::MeshRenderer>(), nullptr);
    }
    EXPECT_TRUE(car.brakeLights);
}

TEST_F(CarHierarchy, EveryCarHasItsOwnBrakeLights) {
    const CarObjects a = BuildPlayerCar(engine, 0, Vec3(0.0f)), b = BuildOpponentCar(engine, 3, Vec3(5, 0, 0));
    // Guards against one material shared between cars: a is set to 1 while b must still read 0.
    a.brakeLights->SetFloat("_Intensity", 1);
    EXPECT_EQ(b.brakeLights->GetFloat("_Intensity"), 0.0f);
}

// ---------------------------------------------------------------------------
// Physics
// ---------------------------------------------------------------------------
struct CarPhysics : Fixture {
    // The base class builds the engine before this initialiser runs, and the test body comes later
    // still, so the physics world exists before any collider is created.
    eng::PhysicsWorld& world = engine.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
};

TEST_F(CarPhysics, EveryCarComesToRestOnItsFourWheels) {
    AddGround();
    std::vector<CarObjects> cars;
    for (int n = 0; n < kPlayerCarCount; ++n)
        cars.push_back(BuildPlayerCar(engine, n, Vec3(6.0f * float(n), 0.05f, 0)));
    // The opponents form a second row 12 further along z. All cars start 0.05 above the ground and
    // have to settle during the four seconds below.
    for (int n = 0; n < kOpponentCount; ++n)
        cars.push_back(BuildOpponentCar(engine, n, Vec3(6.0f * float(n), 0.05f, 12.0f)));
    Steps(200);
    for (const CarObjects& car : cars) {
        SCOPED_TRACE(car.root->name);
        EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.06f);  // on its ground point
        // An up.y of 0.999 allows a tilt of about 2.6 degrees.
        EXPECT_GT(car.root->transform().up().y, 0.999f);
        EXPECT_LT(glm::length(car.rigidBody->velocity()), 0.05f);
        for (eng::WheelCollider* w : car.wheelColliders) EXPECT_TRUE(w->isGrounded());
    }
}

TEST_F(CarPhysics, LookAheadRaysSeeTheCarAheadAndNeverTheirOwnBody) {
    AddGround();
    const CarObjects behind = BuildOpponentCar(engine, 0, Vec3(0.0f));
    const CarObjects ahead = BuildPlayerCar(engine, 1, Vec3(0, 0, 15.0f));
    Steps(50);
    // The opponent's look-ahead: from each front wheel, 0.6 up, along the car, layer 8 only.
    for (int i = 0; i < 2; ++i) {
        const Vec3 from = behind.wheelColliderObjects[size_t(i)]->transform().position() + Vec3(0, 0.6f, 0);
        eng::RaycastHit hit;
        // The mask 1u << 8 has only the bit for layer 8, the bodies' layer. The other car stands
        // 15 ahead, well within the reach of 40, so a hit on the opponent's own body would show up
        // here as the wrong object.
        ASSERT_TRUE(world.Raycast(from, behind.root->transform().forward(), 40, hit, 1u << 8));
        EXPECT_EQ(hit.object(), ahead.body);
        EXPECT_EQ(hit.object()->name, "Body");
    }
    // Nothing in front: the same rays from the car ahead find nothing, its own body included.
    for (int i = 0; i < 2; ++i) {
        const Vec3 from = ahead.wheelColliderObjects[size_t(i)]->transform().position() + Vec3(0, 0.6f, 0);
        eng::RaycastHit hit;
        // The other car is at the back of these rays, near z = 0 while they start near z = 15, so
        // any hit is a failure.
        EXPECT_FALSE(world.Raycast(from, ahead.root->transform().forward(), 40, hit, 1u << 8));
    }
}

TEST_F(CarPhysics, WheelRaysFromTheColliderCentresReachTheGround) {
    Object& ground = AddGround();
    const CarObjects car = BuildPlayerCar(engine, 4, Vec3(0.0f));
    Steps(50);
    for (eng::WheelCollider* w : car.wheelColliders) {
        const eng::Transform& t = w->transform();
        eng::RaycastHit hit;
        // The length is the lowest the tyre can reach: a suspension distance of 0.2 and a radius
        // of 0.35 give 0.55. No layer mask is passed, unlike in the look-ahead, and the ground
        // must still be the hit, not a part of the car.
        ASSERT_TRUE(world.Raycast(t.TransformPoint(w->center()), -t.up(), w->suspensionDistance() + w->radius(), hit));
        EXPECT_EQ(hit.object(), &ground);
    }
}

// Records the tag of the object that holds the entering collider, not of the car's root, so the
// tag on each collider's object decides what is counted.
struct TriggerCounter : eng::Behaviour {
    std::vector<std::string> entries;
    void OnTriggerEnter(eng::Collider& other) override { entries.push_back(other.object().tag); }
};

TEST_F(CarPhysics, ACarEntersATriggerVolumeOnceUnderItsTag) {
    AddGround();
    Object& gate = engine.CreateObject("Gate");
    gate.transform().setPosition(Vec3(0, 1.5f, 8));
    gate.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{12, 3, 1}}, .isTrigger = true});
    TriggerCounter& counter = gate.Add<TriggerCounter>();
    const CarObjects player = BuildPlayerCar(engine, 0, Vec3(-2.5f, 0, 0));
    const CarObjects opponent = BuildOpponentCar(engine, 1, Vec3(2.5f, 0, 0));
    // Lets the cars settle for 0.4 seconds before they are pushed.
    Steps(20);
    player.rigidBody->setVelocity(Vec3(0, 0, 8));
    opponent.rigidBody->setVelocity(Vec3(0, 0, 8));
    // Two seconds at 8 covers up to 16, enough to pass the gate at z = 8.
    Steps(100);
    // Stops the test if the player car fell short, since the entry counts would then say nothing
    // about double entries.
    ASSERT_GT(player.root->transform().position().z, 12.0f);
    int playerEntries = 0, opponentEntries = 0;
    for (const std::string& tag : counter.entries) {
        // The comparison adds 1 or 0. Entries under other tags, such as "Untagged" from the object
        // with the shove box, count for neither car.
        playerEntries += tag == "Player Car";
        opponentEntries += tag == "EnemyCarr";
    }
    EXPECT_EQ(playerEntries, 1);
    EXPECT_EQ(opponentEntries, 1);
}

}  // namespace
