// A loopback mix that is neither recorded nor kept is not rendered: the sources, the voices
// and the frame count must go on exactly as in a run that listens, and a run that only
// records to a WAV file must still get the whole mix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "support/signal.h"

using namespace eng;
using audio_test::AudioWorld;
using audio_test::Sine;
namespace sig = signal_test;

namespace {

// A stereo clip long enough to be streamed.
ClipRef LongStereo(float seconds) {
    AudioClipDef def{.name = "music", .sampleRate = 44100, .channels = 2};
    const size_t frames = size_t(seconds * 44100);
    def.samples.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        def.samples[2 * i] = 0.4f * float(std::sin(2 * M_PI * 300 * double(i) / 44100));
        def.samples[2 * i + 1] = 0.2f * float(std::sin(2 * M_PI * 600 * double(i) / 44100));
    }
    return AudioClip::Create(std::move(def));
}

// What a run looks like from the outside, frame by frame.
struct Frame {
    uint64_t rendered;
    size_t voices, playing;
    std::vector<bool> sounding;
    std::vector<float> times;
    bool operator==(const Frame&) const = default;
};

// A race's worth of sound in small: music streamed, an engine loop bent in pitch, skids
// past the voice budget, a source turned down to nothing and up again, a pause.
std::vector<Frame> Script(AudioDef def, std::vector<float>* mix = nullptr) {
    def.maxVoices = 6;
    AudioWorld w(def);
    auto& music = w.AddSource({.name = "music", .clip = LongStereo(5.5f), .volume = 0.6f}, "Music");
    auto& engine =
        w.AddSource({.name = "engine", .clip = Sine("engine", 110, 1.0f), .loop = true, .volume = 0.5f}, "Car");
    auto& horn = w.AddSource({.name = "horn", .clip = Sine("horn", 400, 2.0f), .loop = true, .volume = 0.5f}, "Car");
    const ClipRef skid = Sine("skid", 700, 0.25f, 0.2f);
    std::vector<AudioSource*> sources = {&music, &engine, &horn};
    music.Play();
    engine.Play();
    horn.Play();
    std::vector<Frame> out;
    for (int f = 0; f < 60 * 8; ++f) {
        engine.setPitch(0.8f + 0.002f * float(f % 300));
        if (f % 7 == 0 && f < 200) {
            auto& s = w.AddSource({.name = "skid", .clip = skid, .pitch = 0.9f}, "Wheel");
            s.Play();
            sources.push_back(&s);
        }
        if (f == 50) horn.setVolume(0);
        if (f == 120) horn.setVolume(0.7f);
        if (f == 150) engine.PlayOneShot(skid, 0.5f);
        if (f == 200) w.audio.SetPaused(true);
        if (f == 230) w.audio.SetPaused(false);
        w.Frames(1);
        Frame fr{w.audio.renderedFrames(), w.audio.voicesInUse(), w.audio.playingSources(), {}, {}};
        for (AudioSource* s : sources) {
            fr.sounding.push_back(s->isPlaying());
            fr.times.push_back(s->playbackTime());
        }
        out.push_back(std::move(fr));
    }
    if (mix) *mix = w.audio.capture();
    return out;
}

TEST(AudioUnheard, SourcesVoicesAndFramesGoOnAsInARunThatListens) {
    std::vector<float> mix;
    const auto heard = Script({.mode = AudioMode::Loopback, .keepCapture = true}, &mix);
    const auto unheard = Script({.mode = AudioMode::Loopback, .keepCapture = false});
    ASSERT_EQ(unheard.size(), heard.size());
    for (size_t f = 0; f < heard.size(); ++f) ASSERT_EQ(unheard[f], heard[f]) << "frame " << f;
    // The run exercised what it claims: the budget was full, the music ended on time, and
    // the listening run did hear something.
    size_t most = 0;
    for (const Frame& fr : heard) most = std::max(most, fr.voices);
    EXPECT_EQ(most, 6u);
    EXPECT_TRUE(heard[60 * 3].sounding[0]);
    EXPECT_FALSE(heard.back().sounding[0]);
    EXPECT_EQ(heard.back().rendered, 8u * 44100u);
    EXPECT_GT(sig::Rms(mix), 0.05);
}

TEST(AudioUnheard, ARunThatOnlyRecordsStillGetsTheWholeMix) {
    const std::filesystem::path dir = TORQUELINE_TEST_TMP;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "unheard_recorded.wav").string();
    std::vector<float> kept;
    Script({.mode = AudioMode::Loopback, .keepCapture = true}, &kept);
    Script({.mode = AudioMode::Loopback, .wavPath = path, .keepCapture = false});
    const WavData wav = ReadWav(path);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.samples.size(), kept.size());
    double worst = 0;
    // The file holds the mix clamped to full scale in 16 bits.
    for (size_t i = 0; i < kept.size(); ++i)
        worst = std::max(worst, double(std::fabs(wav.samples[i] - std::clamp(kept[i], -1.0f, 1.0f))));
    EXPECT_LT(worst, 1.5 / 32768.0);
    EXPECT_GT(sig::Rms(wav.samples), 0.05);
}

}  // namespace
