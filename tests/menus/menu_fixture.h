// The game's menu scenes in a headless engine: an in-memory settings store, input and GUI
// systems, every menu scene registered as the game does, plus stand-ins for the race
// scenes that only record that they were loaded. Taps go through Input like a finger's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/scenes/MenuScenes.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "support/test_files.h"
#include "support/trace_reader.h"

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
        for (const std::string& name : extraScenes)
            if (engine.SceneIndexOf(name) < 0)
                engine.RegisterScene(name, [](eng::Engine& e) { e.CreateObject("stand-in"); });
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
        tracePath = test_files::ThisTestsTrace();
        EXPECT_TRUE(engine.trace().Open(tracePath.string()));
        engine.trace().gui = true;
    }
    std::vector<std::string> TraceLines(const std::string& type) {
        engine.trace().Close();
        return trace_test::Lines(tracePath, type);
    }

    // The widgets of the last traced frame whose line contains every one of `parts`.
    std::vector<std::string> Widgets(std::initializer_list<std::string> parts) {
        std::vector<std::string> all = TraceLines("widget"), out;
        if (all.empty()) return out;
        const std::string lastFrame = all.back().substr(0, all.back().find(','));
        for (const std::string& line : all) {
            if (line.rfind(lastFrame + ",", 0) != 0) continue;
            bool match = true;
            for (const std::string& p : parts) match = match && line.find(p) != std::string::npos;
            if (match) out.push_back(line);
        }
        return out;
    }
    // The rectangle of a widget line (screen pixels).
    static eng::Rect RectOf(const std::string& line) {
        eng::Rect r;
        const size_t at = line.find("\"rect\":[");
        if (at == std::string::npos) return r;
        std::sscanf(line.c_str() + at + 8, "%f,%f,%f,%f", &r.x, &r.y, &r.width, &r.height);
        return r;
    }

    eng::Engine engine;
    eng::SettingsStore store;
    eng::Input* input = nullptr;
    eng::Gui* gui = nullptr;
    std::filesystem::path tracePath;
};

}  // namespace menu_test
