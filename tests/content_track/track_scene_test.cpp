// The Mountain Valley track as scene objects: every object the race code finds by name,
// with its collider, layer and axes; the road under a ray cast every metre; a car-sized
// body carried round the lap entering the race volumes in order; and a picture of the
// grid with road, grass and sky where they belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "content/scenes/TrackScene.h"
#include "engine/physics.h"
#include "engine/render.h"

namespace content::test {
namespace {

using eng::Object;
using eng::Vec3;

class CarSceneTest : public ::testing::Test {
protected:
    eng::Engine engine;
    eng::PhysicsWorld& world = engine.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
    TrackScene scene = BuildTrackScene(engine, MountainValleyTrack());
    const GeneratedTrack& track = *scene.track;
    const CentreLine& Line() const { return track.centre; }

    const eng::Collider* TriggerOn(const Object& o) const {
        const auto* c = o.Get<eng::Collider>();
        return (c && c->isTrigger()) ? c : nullptr;
    }
};

// Records the volumes a body's collider enters, in order.
struct EntryLog : eng::Behaviour {
    std::vector<std::string> names;
    void OnTriggerEnter(eng::Collider& other) override { names.push_back(other.object().name); }
};

TEST_F(CarSceneTest, HoldsEveryObjectTheRaceCodeLooksUpByName) {
    struct Case {
        const char* name;
        bool trigger;
    };
    const Case cases[] = {
        {"1", true},
        {"76", true},
        {"123", true},
        {"124", true},
        {"StartTrigger", true},
        {"MidwayGate", true},
        {"FinishLine", true},
        {"WayPoint_1", true},
        {"WayPoint_2", true},
        {"WayPoint_9", true},
        {"WayPoint_36", true},
        {"WayPoint_38", true},
        {"WayPoint_59", true},
        {"TerrainAndTrees", true},
        {"Entrance_1", true},
        {"Exit_1", true},
        {"Entrance_2", true},
        {"Exit_2", true},
        {"GridSlot_1", false},
        {"GridSlot_5", false},
        {"Main Camera", false},
        {"MiniMap Camera", false},
    };
    for (const Case& k : cases) {
        Object* o = engine.FindObject(k.name);
        ASSERT_NE(o, nullptr) << k.name;
        EXPECT_TRUE(o->activeInHierarchy()) << k.name;
        EXPECT_EQ(o->layer, 0) << k.name;
        EXPECT_EQ(o->tag, "Untagged") << k.name;
        const eng::Collider* c = TriggerOn(*o);
        EXPECT_EQ(c != nullptr, k.trigger) << k.name;
        if (c) {
            EXPECT_TRUE(std::holds_alternative<eng::BoxShape>(c->def().shape)) << k.name;
        }
    }
    EXPECT_NE(engine.FindObject("Main Camera")->Get<eng::Camera>(), nullptr);
    EXPECT_NE(engine.FindObject("MiniMap Camera")->Get<eng::Camera>(), nullptr);
}

// Tree patches: the near versions draw their crowns cut out and two-sided (the inside of
// a tier shows through its hem), the far ones (from 130 m) solid and one-sided, so the
// software rasteriser culls the far side of every cone. Each version keeps the same three
// submeshes, trunk, crown and far crown, as the renderer's levels of detail must.
TEST_F(CarSceneTest, FarTreeVersionsDrawSolidOneSidedCrowns) {
    int patches = 0;
    for (Object* o : engine.objects()) {
        if (o->name.rfind("Trees_", 0) != 0) continue;
        const auto* r = o->Get<eng::MeshRenderer>();
        ASSERT_NE(r, nullptr) << o->name;
        ++patches;
        ASSERT_EQ(r->materials.size(), 3u) << o->name;
        const eng::Material& near = *r->materials[1];
        const eng::Material& far = *r->materials[2];
        EXPECT_EQ(near.blend, eng::BlendMode::Cutout) << o->name;
        EXPECT_TRUE(near.doubleSided) << o->name;
        EXPECT_EQ(far.blend, eng::BlendMode::Opaque) << o->name;
        EXPECT_FALSE(far.doubleSided) << o->name;
        ASSERT_NE(far.mainTexture, nullptr) << o->name;
        ASSERT_EQ(r->lods.size(), 3u) << o->name;
        // Main mesh, then mid, far and distant versions.
        std::vector<const eng::Mesh*> levels{r->mesh.get()};
        for (const eng::MeshLod& lod : r->lods) levels.push_back(lod.mesh.get());
        for (size_t level = 0; level < levels.size(); ++level) {
            const eng::Mesh& m = *levels[level];
            SCOPED_TRACE(o->name + " level " + std::to_string(level));
            ASSERT_EQ(m.subMeshCount(), 3);
            const bool solid = level >= 2;
            EXPECT_EQ(m.triangles(1).empty(), solid);
            EXPECT_EQ(m.triangles(2).empty(), !solid);
            // A solid crown starts above the cut-out hem: no vertex of it samples the
            // texture's hem rows.
            for (uint32_t i : m.triangles(2)) ASSERT_GE(m.uv()[i].y, 0.099f);
        }
        EXPECT_EQ(r->lods[1].distance, 130.0f) << o->name;
    }
    EXPECT_GT(patches, 10);
    // The far crowns' picture is the near one's without the cut: same colours, no holes.
    const auto* anyTrees = [&]() -> const eng::MeshRenderer* {
        for (Object* o : engine.objects())
            if (o->name.rfind("Trees_", 0) == 0) return o->Get<eng::MeshRenderer>();
        return nullptr;
    }();
    ASSERT_NE(anyTrees, nullptr);
    const auto& cut = anyTrees->materials[1]->mainTexture->pixels();
    const auto& solid = anyTrees->materials[2]->mainTexture->pixels();
    ASSERT_EQ(cut.size(), solid.size());
    size_t holes = 0;
    for (size_t i = 0; i < cut.size(); i += 4) {
        holes += cut[i + 3] < 128;
        EXPECT_EQ(solid[i + 3], 255);
        for (size_t c = 0; c < 3; ++c) ASSERT_EQ(cut[i + c], solid[i + c]);
    }
    EXPECT_GT(holes, 0u);
}

TEST_F(CarSceneTest, CheckpointsAreChildrenInRaceOrderFacingTheRaceDirection) {
    Object* parent = engine.FindObject("Checkpoints");
    ASSERT_NE(parent, nullptr);
    const auto& kids = parent->transform().children();
    ASSERT_EQ(kids.size(), 124u);
    ASSERT_EQ(scene.checkpoints.size(), 124u);
    for (size_t i = 0; i < kids.size(); ++i) {
        EXPECT_EQ(kids[i]->name, std::to_string(i + 1));
        EXPECT_EQ(scene.checkpoints[i].get(), kids[i]);
        const TrackBox& b = track.checkpoints[i];
        EXPECT_LT(glm::length(kids[i]->transform().position() - b.centre), 1e-3f);
        EXPECT_GT(glm::dot(kids[i]->transform().forward(), b.forward), 0.999f) << kids[i]->name;
        // The trigger spans the road across the object's x axis.
        const auto& box = std::get<eng::BoxShape>(kids[i]->Get<eng::Collider>()->def().shape);
        EXPECT_GT(box.size.x, Line().At(b.s).width + 2.0f);
    }
}

TEST_F(CarSceneTest, WaypointChainsAreTwoParentsOfEquallyManyNodes) {
    Object* a = engine.FindObject("WayPoints");
    Object* b = engine.FindObject("WayPoints2");
    ASSERT_TRUE(a && b);
    const auto& na = a->transform().children();
    const auto& nb = b->transform().children();
    ASSERT_GE(na.size(), 60u);
    ASSERT_EQ(na.size(), nb.size());
    for (size_t k = 0; k < na.size(); ++k) {
        const std::string want = "WayPoint_" + std::to_string(k + 1);
        EXPECT_EQ(na[k]->name, want);
        EXPECT_EQ(nb[k]->name, want);
        ASSERT_NE(TriggerOn(*na[k]), nullptr) << want;
        ASSERT_NE(TriggerOn(*nb[k]), nullptr) << want;
        // Side by side, both facing along the road.
        EXPECT_LT(glm::length(na[k]->transform().position() - nb[k]->transform().position()), 6.0f);
        EXPECT_GT(glm::dot(na[k]->transform().forward(), nb[k]->transform().forward()), 0.999f);
    }
}

TEST_F(CarSceneTest, MiniMapCameraSeesOnlyTheMiniMapLayer) {
    Object* ribbon = engine.FindObject("MiniMapTrack");
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->layer, kMiniMapLayer);
    const eng::Camera* main = scene.mainCamera->Get<eng::Camera>();
    const eng::Camera* mini = scene.miniMapCamera->Get<eng::Camera>();
    EXPECT_EQ(main->cullingMask & (1u << kMiniMapLayer), 0u);
    EXPECT_EQ(mini->cullingMask, 1u << kMiniMapLayer);
    EXPECT_GT(mini->depth, main->depth);
    // Looking straight down over the track.
    EXPECT_LT(mini->transform().forward().y, -0.999f);
    EXPECT_GT(main->farClipPlane, 2000.0f);
}

TEST_F(CarSceneTest, ARayCastDownEveryMetreOfTheLineHitsTheRoad) {
    engine.Frame(0.02f);
    int hits = 0;
    for (const auto& c : track.centre.samples()) {
        for (float lat : {0.0f, -c.width * 0.5f + 0.5f, c.width * 0.5f - 0.5f}) {
            const Vec3 p = c.position + c.right * lat;
            eng::RaycastHit hit;
            ASSERT_TRUE(world.Raycast(p + Vec3(0, 2.0f, 0), Vec3(0, -1, 0), 6.0f, hit))
                << "s " << c.s << " lat " << lat;
            ASSERT_NE(hit.object(), nullptr);
            ASSERT_EQ(hit.object()->name, "RoadCollider") << "s " << c.s << " lat " << lat;
            ASSERT_NEAR(hit.point.y, p.y, 0.05f) << "s " << c.s;
            ++hits;
        }
    }
    EXPECT_EQ(hits, int(track.centre.samples().size()) * 3);
}

TEST_F(CarSceneTest, ABodyCarriedRoundTheLapEntersTheRaceVolumesInOrder) {
    // A car-sized kinematic body, moved a metre a step from the player's grid place.
    Object& car = engine.CreateObject("Player Car");
    car.tag = "Player Car";
    const GridSlot& slot = track.grid.back();
    car.transform().setPosition(slot.position + Vec3(0, 0.8f, 0));
    car.transform().setRotation(eng::LookRotation(slot.forward));
    auto& body = car.Add<eng::RigidBody>(eng::RigidBodyDef{.mass = 1200, .useGravity = false, .isKinematic = true});
    car.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{1.8f, 1.3f, 4.2f}}});
    EntryLog& log = car.Add<EntryLog>();

    // Stop with the car's nose past the start trigger and short of checkpoint 1.
    const float end = Line().length() + Line().Delta(slot.s, 0.0f) + 3.5f;
    for (float d = 0; d < end; d += 1.0f) {
        const CentreSample c = Line().At(slot.s + d);
        body.MovePosition(c.position + c.right * slot.lateral + Vec3(0, 0.8f, 0));
        body.MoveRotation(eng::LookRotation(glm::vec3(c.forward.x, 0, c.forward.z)));
        engine.Frame(0.02f);
    }
    std::vector<std::string> race;
    std::set<std::string> names = {"StartTrigger", "MidwayGate", "FinishLine"};
    for (int n = 1; n <= 124; ++n) names.insert(std::to_string(n));
    for (const auto& n : log.names)
        if (names.count(n)) race.push_back(n);
    std::vector<std::string> want = {"FinishLine", "StartTrigger"};
    for (int n = 1; n <= 124; ++n) {
        want.push_back(std::to_string(n));
        if (n == 105) want.push_back("MidwayGate");
    }
    want.push_back("FinishLine");
    want.push_back("StartTrigger");
    EXPECT_EQ(race, want);
    // On the road all lap long: never inside an out-of-bounds volume.
    for (const auto& n : log.names) EXPECT_NE(n, "TerrainAndTrees");
    // And through the tunnels' shadow switches, each once.
    for (const char* s : {"Entrance_1", "Exit_1", "Entrance_2", "Exit_2"})
        EXPECT_EQ(std::count(log.names.begin(), log.names.end(), s), 1) << s;
}

TEST_F(CarSceneTest, RebuildingGivesTheSameObjectsInTheSameOrder) {
    eng::Engine other;
    other.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
    BuildTrackScene(other, MountainValleyTrack());
    ASSERT_EQ(other.objects().size(), engine.objects().size());
    for (size_t i = 0; i < engine.objects().size(); ++i) {
        const Object* a = engine.objects()[i];
        const Object* b = other.objects()[i];
        ASSERT_EQ(a->name, b->name) << i;
        ASSERT_EQ(a->transform().position(), b->transform().position()) << a->name;
    }
}

// ---------------------------------------------------------------------------
// A small offscreen picture of the grid, from where the chase camera starts.
TEST(CarScenePicture, GridViewShowsSkyAboveGrassBesideAndRoadAhead) {
    constexpr int kW = 192, kH = 108;
    std::string error;
    auto ctx = eng::OffscreenContext::Create({.width = kW, .height = kH}, &error);
    ASSERT_TRUE(ctx) << error;
    eng::Engine engine;
    eng::RenderDef def;
    def.width = kW;
    def.height = kH;
    def.framebuffer = ctx->framebuffer();
    def.shadowMapSize = 1024;
    auto& renderer = engine.AddSystem<eng::Renderer>(def);
    TrackScene scene = BuildTrackScene(engine, MountainValleyTrack());
    scene.miniMapCamera->SetActive(false);
    engine.Frame(1.0f / 60.0f);  // the sky dome moves to the camera
    renderer.Render();
    const eng::Image img = renderer.ReadPixels();

    auto at = [&](float fx, float fy) { return img.Pixel(int(fx * kW), int(fy * kH)); };
    const eng::Color sky = at(0.5f, 0.05f), road = at(0.5f, 0.9f), leftGrass = at(0.03f, 0.5f);
    // Sky: blue over red.
    EXPECT_GT(sky.b, sky.r + 0.15f);
    // Road: grey, dark-ish, no colour cast.
    EXPECT_LT(std::fabs(road.r - road.b), 0.08f);
    EXPECT_LT(road.g, 0.6f);
    EXPECT_GT(road.g, 0.12f);
    // Grass beside the road: green dominates.
    EXPECT_GT(leftGrass.g, leftGrass.r + 0.08f);
    EXPECT_GT(leftGrass.g, leftGrass.b + 0.08f);
    EXPECT_LT(renderer.stats().triangles, 400000u);
}

// The race sets the chase camera's far plane nearer than the dome's full size; the dome
// must shrink to stay inside it, or the far plane cuts it and only the picture's corners
// (where the dome is nearest along the view) keep their clouds.
TEST(CarScenePicture, SkyDomeStaysWholeInsideTheCamerasFarPlane) {
    constexpr int kW = 160, kH = 90;
    std::string error;
    auto ctx = eng::OffscreenContext::Create({.width = kW, .height = kH}, &error);
    ASSERT_TRUE(ctx) << error;
    eng::Engine engine;
    eng::RenderDef def;
    def.width = kW;
    def.height = kH;
    def.framebuffer = ctx->framebuffer();
    def.shadowMapSize = 512;
    auto& renderer = engine.AddSystem<eng::Renderer>(def);
    TrackScene scene = BuildTrackScene(engine, MountainValleyTrack());
    scene.miniMapCamera->SetActive(false);
    eng::Camera& cam = *scene.mainCamera->Get<eng::Camera>();
    cam.transform().setRotation(eng::LookRotation({0, 0.35f, 1}));  // mostly sky in view

    struct Shot {
        float farPlane;
        std::vector<eng::Color> sky;  // top corners and top centre
    };
    std::vector<Shot> shots;
    for (float farPlane : {2600.0f, 1600.0f, 900.0f}) {
        SCOPED_TRACE(farPlane);
        cam.farClipPlane = farPlane;
        engine.Frame(1.0f / 60.0f);
        const float scale = scene.skyDome->transform().localScale().x;
        EXPECT_LE(scale, std::min(kSkyDomeRadius, 0.95f * farPlane));
        EXPECT_GT(scale, 0.8f * std::min(kSkyDomeRadius, farPlane));
        renderer.Render();
        const eng::Image img = renderer.ReadPixels();
        shots.push_back({farPlane, {img.Pixel(1, 1), img.Pixel(kW - 2, 1), img.Pixel(kW / 2, 1)}});
    }
    // The dome is unlit and fogless round the camera: the same sky whatever its size.
    for (size_t i = 1; i < shots.size(); ++i)
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(shots[i].farPlane);
            EXPECT_NEAR(shots[i].sky[k].r, shots[0].sky[k].r, 0.02f) << k;
            EXPECT_NEAR(shots[i].sky[k].g, shots[0].sky[k].g, 0.02f) << k;
            EXPECT_NEAR(shots[i].sky[k].b, shots[0].sky[k].b, 0.02f) << k;
        }
}

}  // namespace
}  // namespace content::test
