// A small race scene for the player-car and camera tests: flat ground (a static box), one
// player car built like the game's cars (a body, four wheel colliders, four visible wheels,
// a "Focus Point", a brake-light material) and set up by the game's own SetUpPlayerCar,
// a chase camera, checkpoints in a straight line, an in-memory settings store, and the
// input, GUI and physics systems, all headless.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/race/player_setup.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "game/player/MyCar.h"
#include "game/player/ScreenText.h"
#include "game/visuals/CarCamera.h"
#include "support/race_clock.h"
#include "support/test_files.h"
#include "support/trace_reader.h"

namespace race_test {

struct SceneOptions {
    int carNumber = 0;       // stored "CarNumber"
    int selectedTrack = 0;   // stored "SelectedTrack"
    int tranmission = 1;     // stored "tranmission"
    int numberOfLaps = 3;    // stored "NumberofLap"
    int selectedLevel = -1;  // stored "Selected Level" (-1: absent)
    bool withCamera = true;
    // A triangle-mesh ground (exact ray casts, as the game's road) or one big box.
    bool meshGround = true;
    float groundSlopeDeg = 0;  // mesh ground only: falls this steeply towards +z
    bool traceGui = false;
    bool traceCars = false;
    bool autopilot = false;
    bool headless = false;  // Engine::headless (no renderer is ever added)
    int width = 1024, height = 768;
    std::string platform{"Linux"};
    eng::Vec3 carPosition{0.0f};  // the car root's place on the ground
    float carYaw = 0;             // and its heading, degrees
    // Checkpoint positions in race order (each faces +z); default: every 16 m along +z.
    std::vector<eng::Vec3> checkpoints{};
    std::vector<float> checkpointYaw{};         // optional, degrees, one per checkpoint
    std::function<void(eng::Engine&)> extra{};  // more objects for the scene
};

class RaceScene {
public:
    explicit RaceScene(SceneOptions o = {}) : opt(std::move(o)), store("") {
        CarCamera::gameRunning = false;
        MyCar::Go = false;
        engine.SetStore(&store);
        store.SetInt("CarNumber", opt.carNumber);
        store.SetInt("SelectedTrack", opt.selectedTrack);
        store.SetInt("tranmission", opt.tranmission);
        store.SetInt("NumberofLap", opt.numberOfLaps);
        if (opt.selectedLevel >= 0) store.SetInt("Selected Level", opt.selectedLevel);
        input = &engine.AddSystem<eng::Input>();
        input->SetScreenSize(opt.width, opt.height);
        input->SetPlatform(opt.platform);
        physics = &engine.AddSystem<eng::PhysicsWorld>();
        gui = &engine.AddSystem<eng::Gui>();
        if (opt.traceGui || opt.traceCars) OpenTrace();
        engine.headless = opt.headless;
        engine.RegisterScene("race", [this](eng::Engine& e) { Build(e); });
        engine.LoadSceneNow(0);
    }

    void Frame(float dt = 1.0f / 60.0f) { engine.Frame(dt); }
    void Run(float seconds, float dt = 1.0f / 60.0f) { RunFrames(engine, seconds, dt); }
    // Ends the camera intro and runs the countdown until the car may drive.
    void StartRace() { RunCountdown(engine); }

    eng::RigidBody& body() { return *car->Get<eng::RigidBody>(); }
    eng::WheelCollider& wheel(int i) { return *parts.wheelColliders[size_t(i)]; }

    std::vector<std::string> TraceLines(const std::string& type) {
        engine.trace().Close();
        return trace_test::Lines(tracePath, type);
    }

    SceneOptions opt;
    eng::Engine engine;
    eng::SettingsStore store;
    eng::Input* input = nullptr;
    eng::PhysicsWorld* physics = nullptr;
    eng::Gui* gui = nullptr;
    eng::Object* car = nullptr;
    eng::Object* cameraObject = nullptr;
    eng::Object* focus = nullptr;
    MyCar* myCar = nullptr;
    CarCamera* camera = nullptr;
    content::PlayerCarParts parts;
    content::RaceHud hud;
    std::vector<eng::Object*> checkpoints;
    std::shared_ptr<eng::Material> brakeLights;
    std::filesystem::path tracePath;

private:
    void OpenTrace() {
        tracePath = test_files::ThisTestsTrace();
        EXPECT_TRUE(engine.trace().Open(tracePath.string()));
        engine.trace().gui = opt.traceGui;
    }

    void Build(eng::Engine& e) {
        // The ground is a triangle mesh, like the game's road and terrain (and because ray
        // casts against one huge box are not exact).
        eng::Object& ground = e.CreateObject("Ground");
        if (!opt.meshGround) {
            ground.transform().setPosition({0, -0.5f, 0});
            ground.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{4000, 1, 4000}}});
        }
        auto plane = std::make_shared<eng::TriangleMesh>();
        const float g = 2000;
        const float rise = g * std::tan(glm::radians(opt.groundSlopeDeg));
        plane->vertices = {{-g, rise, -g}, {-g, -rise, g}, {g, -rise, g}, {g, rise, -g}};
        plane->indices = {0, 1, 2, 0, 2, 3};
        if (opt.meshGround) ground.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{plane}});

        std::vector<eng::Vec3> cps = opt.checkpoints;
        if (cps.empty())
            for (int i = 0; i < 12; ++i) cps.push_back({0, 1, 10.0f + 16.0f * float(i)});
        std::vector<eng::ObjectRef> cpRefs;
        for (size_t i = 0; i < cps.size(); ++i) {
            eng::Object& cp = e.CreateObject(std::to_string(i + 1));
            cp.transform().setPosition(cps[i]);
            if (i < opt.checkpointYaw.size()) cp.transform().setEulerAngles({0, opt.checkpointYaw[i], 0});
            checkpoints.push_back(&cp);
            cpRefs.emplace_back(&cp);
        }

        car = &e.CreateObject("Player Car");
        car->tag = "Player Car";
        car->transform().setPosition(opt.carPosition);
        car->transform().setEulerAngles({0, opt.carYaw, 0});
        car->Add<eng::RigidBody>(eng::RigidBodyDef{.mass = 1000});
        eng::Object& bodyObj = e.CreateObject("Body", car);
        bodyObj.transform().setLocalPosition({0, 0.75f, 0});
        bodyObj.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{1.7f, 0.6f, 4.0f}}});
        brakeLights = eng::Material::Create({.name = "brake", .floats = {{"_Intensity", 0}}});
        bodyObj.Add<eng::MeshRenderer>(eng::CreateBoxMesh({1.7f, 0.6f, 4.0f}), brakeLights);
        focus = &e.CreateObject("Focus Point", car);
        focus->transform().setLocalPosition({0, 1.2f, 1.0f});
        const char* wheelNames[4] = {"FL", "FR", "RL", "RR"};
        for (int i = 0; i < 4; ++i) {
            const float x = (i % 2 == 0) ? -0.78f : 0.78f;
            const float z = i < 2 ? 1.3f : -1.3f;
            eng::Object& wc = e.CreateObject(std::string(wheelNames[i]) + "_Collider", car);
            wc.transform().setLocalPosition({x, 0.52f, z});
            wc.Add<eng::WheelCollider>(eng::WheelColliderDef{.radius = 0.33f, .suspensionDistance = 0.2f});
            eng::Object& w = e.CreateObject(std::string(wheelNames[i]) + "_Wheel", car);
            w.transform().setLocalPosition({x, 0.33f, z});
        }
        parts = content::FindPlayerCarParts(*car);
        hud = content::CreateRaceHud(e);
        myCar = &content::SetUpPlayerCar(e, parts, hud,
                                         {.carNumber = opt.carNumber,
                                          .checkPoints = cpRefs,
                                          .autopilot = opt.autopilot,
                                          .traceCars = opt.traceCars});
        if (opt.withCamera) {
            cameraObject = &e.CreateObject("Main Camera");
            std::vector<eng::ObjectRef> cars(6, eng::ObjectRef(car));
            camera = &content::SetUpRaceCameras(e, {.chaseCamera = cameraObject, .playerCars = cars});
        }
        if (opt.extra) opt.extra(e);
    }
};

}  // namespace race_test
