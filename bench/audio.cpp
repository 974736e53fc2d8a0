// Audio module figures. Each is the median of several rounds.
//
//   audio_loopback_x_realtime   how many times faster than real time the loopback renderer
//                               mixes a race's worth of voices (10 engine and ambience loops,
//                               the music, a crowd of skid voices), frame by frame at 60 Hz
//   audio_frame_update_us       one frame of a race's source updates (pitch and volume of the
//                               engine layers, as the engine sound does), in microseconds
//   audio_clip_create_ms        turning one minute of stereo float PCM into a clip, in ms

#include "engine/audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

eng::ClipRef Tone(float hz, float seconds, int channels) {
    eng::AudioClipDef def{.name = "tone", .sampleRate = 44100, .channels = channels};
    def.samples.resize(size_t(seconds * 44100) * size_t(channels));
    for (size_t i = 0; i < def.samples.size(); ++i)
        def.samples[i] = 0.3f * std::sin(float(i / size_t(channels)) * hz * 6.2831853f / 44100.0f);
    return eng::AudioClip::Create(std::move(def));
}

struct Race {
    eng::Engine engine;
    eng::Audio& audio = engine.AddSystem<eng::Audio>(engine, eng::AudioDef{.mode = eng::AudioMode::Loopback});
    std::vector<eng::AudioSource*> layers;
    eng::ClipRef skid = Tone(900, 0.25f, 1);

    Race() {
        eng::Object& car = engine.CreateObject("Car");
        for (int i = 0; i < 10; ++i) {
            auto& s = car.Add<eng::AudioSource>(
                eng::AudioSourceDef{.clip = Tone(100.0f + 37 * float(i), 1.5f, 1), .loop = true, .volume = 0.4f});
            s.Play();
            layers.push_back(&s);
        }
        engine.CreateObject("Sound")
            .Add<eng::AudioSource>(eng::AudioSourceDef{.clip = Tone(220, 30, 2), .loop = true, .volume = 0.25f})
            .Play();
    }
    void Frame(int n) {
        for (size_t i = 0; i < layers.size(); ++i) {
            layers[i]->setPitch(0.7f + 0.5f * std::sin(0.01f * float(n) + float(i)));
            layers[i]->setVolume(0.3f + 0.1f * std::sin(0.02f * float(n)));
        }
        if (n % 2 == 0) {  // skidding: one more voice every other frame
            auto& s = engine.CreateObject("skid").Add<eng::AudioSource>(
                eng::AudioSourceDef{.clip = skid, .volume = 0.05f, .pitch = 0.65f});
            s.Play();
            engine.Destroy(&s.object(), 1.0f);
        }
        engine.Frame(1.0f / 60.0f);
    }
};

}  // namespace

int main() {
    std::vector<double> speed, update;
    for (int round = 0; round < 5; ++round) {
        Race race;
        const int frames = 600;  // ten seconds of game
        const auto t0 = Clock::now();
        for (int n = 0; n < frames; ++n) race.Frame(n);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        speed.push_back(10.0 / seconds);

        const auto u0 = Clock::now();
        for (int n = 0; n < 1000; ++n)
            for (size_t i = 0; i < race.layers.size(); ++i) {
                race.layers[i]->setPitch(0.7f + 0.001f * float(n % 500) + 0.01f * float(i));
                race.layers[i]->setVolume(0.2f + 0.0005f * float(n % 500));
            }
        update.push_back(std::chrono::duration<double, std::micro>(Clock::now() - u0).count() / 1000.0);
    }

    std::vector<double> create;
    std::vector<float> minute(size_t(60 * 44100 * 2));
    for (size_t i = 0; i < minute.size(); ++i) minute[i] = 0.5f * std::sin(float(i) * 0.01f);
    for (int round = 0; round < 5; ++round) {
        eng::AudioClipDef def{.name = "minute", .sampleRate = 44100, .channels = 2, .samples = minute};
        const auto t0 = Clock::now();
        auto clip = eng::AudioClip::Create(std::move(def));
        create.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }

    std::printf("audio_loopback_x_realtime %.0f x\n", Median(speed));
    std::printf("audio_frame_update_us %.1f us\n", Median(update));
    std::printf("audio_clip_create_ms %.1f ms\n", Median(create));
}
