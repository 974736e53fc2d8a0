// A one-object scene whose behaviour runs a test's GUI code in every GUI pass, driven by
// scripted pointers and keys through Input, with the trace recorded to a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "support/test_files.h"
#include "support/trace_reader.h"

namespace gui_test {

class GuiProbe : public eng::Behaviour {
public:
    explicit GuiProbe(std::function<void()>* code) : code_(code) {}
    void OnGUI() override {
        if (*code_) (*code_)();
    }

private:
    std::function<void()>* code_;
};

class Harness {
public:
    explicit Harness(int width = 1280, int height = 720, bool traceGui = false) {
        input = &engine.AddSystem<eng::Input>();
        input->SetScreenSize(width, height);
        gui = &engine.AddSystem<eng::Gui>();
        gui->keepDrawCommands = true;  // the tests look at what a pass drew
        if (traceGui) {
            tracePath = test_files::ThisTestsTrace();
            EXPECT_TRUE(engine.trace().Open(tracePath.string()));
            engine.trace().gui = true;
        }
        engine.RegisterScene("gui", [this](eng::Engine& e) { e.CreateObject("canvas").Add<GuiProbe>(&onGui); });
        engine.LoadSceneNow(0);
    }

    // Runs one frame; the GUI pass calls onGui once.
    void Frame() { engine.Frame(1.0f / 60.0f); }

    // The widget lines written so far.
    std::vector<std::string> WidgetLines() {
        engine.trace().Close();
        return trace_test::Lines(tracePath, "widget");
    }

    eng::Engine engine;
    eng::Input* input = nullptr;
    eng::Gui* gui = nullptr;
    std::function<void()> onGui;
    std::filesystem::path tracePath;
};

// Fields of a trace line, from the tests' shared reader.
using trace_test::StrField;
inline std::vector<double> RectField(const std::string& line, const std::string& key) {
    return trace_test::ArrayField(line, key);
}

}  // namespace gui_test
