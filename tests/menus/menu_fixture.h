// The game's menu scenes in a headless engine: an in-memory settings store, input and GUI
// systems, every menu scene registered as the game does, plus stand-ins for the race
// scenes that only record that they were loaded. Taps go through Input like a finger's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "scenes/MenuScenes.h"

namespace menu_test {

struct MenuWorld {
    explicit MenuWorld(int width = 1024, int height = 768, std::vector<std::string> extraScenes = {"CarScene"})
        : store("") {
        engine.SetStore(&store);
        input = &engine.AddSystem<eng::Input>();
        input->SetScreenSize(width, height);
        gui = &engine.AddSystem<eng::Gui>();
        engine.RegisterScene("StartUp", [](eng::Engine&) {});
        content::RegisterMenuScenes(engine);
        for (const std::string& name : extraScenes) engine.RegisterScene(name, [](eng::Engine& e) { e.CreateObject("stand-in"); });
    }
    void Open(const std::string& scene) {
        const int i = engine.SceneIndexOf(scene);
        ASSERT_GE(i, 0) << scene;
        engine.LoadSceneNow(i);
    }
    void Frame() { engine.Frame(1.0f / 60.0f); }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) Frame();
    }
    // A tap at a point of the 1024 × 768 canvas (the screen is that size unless a test
    // chose another): down in one frame, up in the next.
    void Tap(eng::Vec2 at) {
        input->PointerDown(0, at);
        Frame();
        input->PointerUp(0, at);
        Frame();
    }
    std::string scene() const { return engine.sceneName(); }

    void TraceGui() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".jsonl";
        std::replace(name.begin(), name.end(), '/', '_');
        std::filesystem::create_directories(TORQUELINE_TEST_TMP);
        tracePath = std::filesystem::path(TORQUELINE_TEST_TMP) / name;
        EXPECT_TRUE(engine.trace().Open(tracePath.string()));
        engine.trace().gui = true;
    }
    std::vector<std::string> TraceLines(const std::string& type) {
        engine.trace().Close();
        std::vector<std::string> out;
        std::ifstream in(tracePath);
        const std::string tag = "\"type\":\"" + type + "\"";
        for (std::string line; std::getline(in, line);)
            if (line.find(tag) != std::string::npos) out.push_back(line);
        return out;
    }

    eng::Engine engine;
    eng::SettingsStore store;
    eng::Input* input = nullptr;
    eng::Gui* gui = nullptr;
    std::filesystem::path tracePath;
};

}  // namespace menu_test
