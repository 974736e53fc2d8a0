// The game's own six player cars (content/cars models, set up by SetUpPlayerCar, switched by
// the Controller, followed by the chase camera) on a large flat triangle-mesh ground, with
// checkpoints straight ahead along +z: the scene the handling and camera tests drive in.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "content/cars/car_builder.h"
#include "content/race/player_setup.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "game/player/Controller.h"
#include "game/player/MyCar.h"
#include "game/visuals/CarCamera.h"
#include "support/race_clock.h"

namespace race_test {

struct GameCarOptions {
    int carNumber = 0;
    int selectedTrack = 0;
    int tranmission = 1;       // 1 automatic throttle
    float groundSlopeDeg = 0;  // the ground rises this steeply towards +x
    float carYaw = 0;          // the grid spot's heading, degrees about +y (0 along +z)
    std::function<void(eng::Engine&)> extra{};
};

class GameCarScene {
public:
    explicit GameCarScene(GameCarOptions o = {}) : opt(std::move(o)), store("") {
        CarCamera::gameRunning = false;
        MyCar::Go = false;
        engine.SetStore(&store);
        store.SetInt("CarNumber", opt.carNumber);
        store.SetInt("SelectedTrack", opt.selectedTrack);
        store.SetInt("tranmission", opt.tranmission);
        store.SetInt("NumberofLap", 3);
        input = &engine.AddSystem<eng::Input>();
        input->SetScreenSize(1024, 768);
        input->SetPlatform("Linux");
        physics = &engine.AddSystem<eng::PhysicsWorld>();
        gui = &engine.AddSystem<eng::Gui>();
        engine.RegisterScene("race", [this](eng::Engine& e) { Build(e); });
        engine.LoadSceneNow(0);
    }

    void Frame(float dt = 1.0f / 60.0f) { engine.Frame(dt); }
    void Run(float seconds, float dt = 1.0f / 60.0f) { RunFrames(engine, seconds, dt); }
    // Ends the camera intro and runs the countdown until the car may drive.
    void StartRace() { RunCountdown(engine); }
    // Ends the intro as a key press does, so the camera starts chasing too.
    void PressStart() {
        input->SetKey("Return", true);
        Frame();
        input->SetKey("Return", false);
        for (int i = 0; i < 60 * 7 && !MyCar::Go; ++i) Frame();
        ASSERT_TRUE(MyCar::Go);
    }

    eng::Object& car() { return *cars[size_t(opt.carNumber)]; }
    MyCar& myCar() { return *car().Get<MyCar>(); }
    eng::RigidBody& body() { return *car().Get<eng::RigidBody>(); }
    // Heading of the car (its forward axis) in degrees about +y, 0 along +z.
    float heading() const {
        const eng::Vec3 f = cars[size_t(opt.carNumber)]->transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }

    GameCarOptions opt;
    eng::Engine engine;
    eng::SettingsStore store;
    eng::Input* input = nullptr;
    eng::PhysicsWorld* physics = nullptr;
    eng::Gui* gui = nullptr;
    std::vector<eng::Object*> cars;
    std::vector<content::CarObjects> built;
    eng::Object* cameraObject = nullptr;
    CarCamera* camera = nullptr;

private:
    void Build(eng::Engine& e) {
        eng::Object& ground = e.CreateObject("Ground");
        auto plane = std::make_shared<eng::TriangleMesh>();
        const float g = 3000;
        const float rise = g * std::tan(glm::radians(opt.groundSlopeDeg));
        plane->vertices = {{-g, -rise, -g}, {-g, -rise, g}, {g, rise, g}, {g, rise, -g}};
        plane->indices = {0, 1, 2, 0, 2, 3};
        ground.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{plane}});

        const eng::Quat facing = eng::AngleAxis(opt.carYaw, {0, 1, 0});
        std::vector<eng::ObjectRef> cpRefs;
        for (int i = 0; i < 40; ++i) {
            eng::Object& cp = e.CreateObject(std::to_string(i + 1));
            cp.transform().setPosition(facing * eng::Vec3(0, 1, 30.0f + 60.0f * float(i)));
            cp.transform().setRotation(facing);
            cpRefs.emplace_back(&cp);
        }
        content::RaceHud hud = content::CreateRaceHud(e);
        eng::Object& controller = e.CreateObject("Controller");
        std::vector<eng::ObjectRef> refs;
        for (int n = 0; n < 6; ++n) {
            built.push_back(content::BuildPlayerCar(e, n, {0, 0, 0}, facing));
            eng::Object* root = built.back().root;
            content::SetUpPlayerCar(e, content::FindPlayerCarParts(*root), hud,
                                    {.carNumber = n, .checkPoints = cpRefs});
            root->SetActive(n == 0);
            cars.push_back(root);
            refs.emplace_back(root);
        }
        content::SetUpCarActivation(controller, refs);
        cameraObject = &e.CreateObject("Main Camera");
        camera = &content::SetUpRaceCameras(e, {.chaseCamera = cameraObject, .playerCars = refs});
        if (opt.extra) opt.extra(e);
    }
};

}  // namespace race_test
