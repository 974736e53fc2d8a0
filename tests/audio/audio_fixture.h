// A bare engine with an audio system, for the engine audio tests.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio.h"
#include "engine/scene.h"

namespace audio_test {

// A mono sine clip: `seconds` long at `hz`, amplitude `amp`.
inline eng::ClipRef Sine(const char* name, float hz, float seconds, float amp = 0.5f, int rate = 44100) {
    eng::AudioClipDef def{.name = name, .sampleRate = rate, .channels = 1};
    def.samples.resize(size_t(seconds * float(rate)));
    for (size_t i = 0; i < def.samples.size(); ++i)
        def.samples[i] = amp * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return eng::AudioClip::Create(std::move(def));
}

struct AudioWorld {
    explicit AudioWorld(eng::AudioDef def = {.mode = eng::AudioMode::Loopback, .keepCapture = true})
        : audio(engine.AddSystem<eng::Audio>(engine, def)) {}

    eng::AudioSource& AddSource(eng::AudioSourceDef def, const char* objectName = "Speaker") {
        eng::Object& o = engine.CreateObject(objectName);
        return o.Add<eng::AudioSource>(std::move(def));
    }
    // Runs whole frames of 1/60 s through the engine (EndFrame renders the mix).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60.0f);
    }

    eng::Engine engine;
    eng::Audio& audio;
};

}  // namespace audio_test
