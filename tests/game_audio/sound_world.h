// A headless world for the game's sound behaviours: an engine with an audio system, an
// in-memory settings store, and short test clips (or the game's own, where a test listens).
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/audio/GameSounds.h"
#include "engine/audio.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "support/trace_reader.h"

namespace sound_test {

// A sine clip at a low rate: the behaviour tests care about lengths and names, not sound.
inline eng::ClipRef Tone(const char* name, float hz, float seconds, int rate = 8000) {
    eng::AudioClipDef def{.name = name, .sampleRate = rate, .channels = 1};
    def.samples.resize(size_t(seconds * float(rate)));
    for (size_t i = 0; i < def.samples.size(); ++i)
        def.samples[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return eng::AudioClip::Create(std::move(def));
}

// Distinct short clips standing in for the game's, named like them.
inline sounds::GameSounds TestClips() {
    sounds::GameSounds s;
    s.menuMusic = Tone("menuMusic", 220, 2);
    s.raceMusic = Tone("raceMusic", 330, 2);
    s.carLoop = Tone("carLoop", 150, 1);
    s.skid = Tone("skid", 900, 0.25f);
    s.clickMenu = Tone("clickMenu", 1000, 0.05f);
    s.clickSettings = Tone("clickSettings", 1100, 0.05f);
    s.clickSetCar = Tone("clickSetCar", 1200, 0.05f);
    s.clickSelect = Tone("clickSelect", 1300, 0.05f);
    s.clickRace = Tone("clickRace", 1400, 0.05f);
    const char* layers[5] = {"engineD", "engineE", "engineF", "engineK", "engineL"};
    for (size_t i = 0; i < 5; ++i) s.engine[i] = Tone(layers[i], 100 + 50 * float(i), 1);
    s.wind = Tone("wind", 400, 1);
    s.tunnel = Tone("tunnel", 80, 1);
    s.skidLoop = Tone("skidLoop", 880, 1);
    s.crashLow = Tone("crashLow", 200, 0.9f);
    s.crashHigh = Tone("crashHigh", 300, 1.4f);
    s.raceBackground = Tone("raceBackground", 110, 2);
    return s;
}

struct SoundWorld {
    explicit SoundWorld(eng::AudioDef def = {.mode = eng::AudioMode::None}) : store("") {
        engine.SetStore(&store);
        engine.AddSystem<eng::Audio>(engine, def);
    }
    eng::Audio& audio() { return *engine.system<eng::Audio>(); }
    void Frame(float dt = 1.0f / 60.0f) { engine.Frame(dt); }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine.Frame(dt);
    }
    // Starts writing the trace to a file of this name in the test folder.
    void OpenTrace(const std::string& name) {
        std::filesystem::create_directories(TORQUELINE_TEST_TMP);
        tracePath = std::string(TORQUELINE_TEST_TMP) + "/" + name;
        engine.trace().Open(tracePath);
    }
    // The "sound" lines written so far.
    std::vector<std::string> SoundLines() {
        engine.trace().Close();
        return trace_test::Lines(tracePath, "sound");
    }

    eng::SettingsStore store;
    eng::Engine engine;
    std::string tracePath;
};

}  // namespace sound_test
