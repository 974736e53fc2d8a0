// The loopback output: OpenAL Soft renders the mix in step with the frame clock, so what
// the sources do can be heard in a test. Checks level, silence, pitch, pause, exact frame
// counts, determinism, the WAV recorder and the voice budget.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio_fixture.h"
#include "support/signal.h"

using namespace eng;
using audio_test::AudioWorld;
using audio_test::Sine;
namespace sig = signal_test;

namespace {

std::vector<float> Left(const Audio& a) { return sig::Channel(a.capture(), 2, 0); }

}  // namespace

TEST(AudioLoopback, RendersExactlyTheFrameTimeOverManyFrames) {
    AudioWorld w;
    ASSERT_EQ(w.audio.mode(), AudioMode::Loopback);
    w.Frames(600);  // ten seconds of 1/60 s frames: rounding must not drift
    EXPECT_EQ(w.audio.renderedFrames(), 441000u);
    EXPECT_EQ(w.audio.capture().size(), 2u * 441000u);
}

TEST(AudioLoopback, PlayingSourceIsHeardAtItsVolumeAndSilentAtZero) {
    AudioWorld w;
    auto& s = w.AddSource({.clip = Sine("tone", 440, 2.0f, 0.5f), .loop = true, .volume = 1});
    s.Play();
    w.Frames(30);
    const double full = sig::Rms(Left(w.audio));
    // A centred mono clip plays at full level in both channels: a 0.5 sine has RMS 0.354.
    EXPECT_NEAR(full, 0.354, 0.01);
    EXPECT_NEAR(sig::Rms(sig::Channel(w.audio.capture(), 2, 1)), full, 1e-6);

    // OpenAL ramps a gain change over a few milliseconds (no click); measure after it.
    s.setVolume(0.25f);
    w.Frames(2);
    w.audio.ClearCapture();
    w.Frames(30);
    EXPECT_NEAR(sig::Rms(Left(w.audio)) / full, 0.25, 0.01);

    s.setVolume(0);
    w.Frames(2);
    w.audio.ClearCapture();
    w.Frames(30);
    EXPECT_LT(sig::Peak(Left(w.audio)), 1e-6f);
}

TEST(AudioLoopback, PitchZeroPlaysNothingAndPitchScalesTheFrequency) {
    AudioWorld w;
    auto& s = w.AddSource({.clip = Sine("tone", 300, 1.0f, 0.5f), .loop = true, .pitch = 0});
    s.Play();
    w.Frames(30);
    EXPECT_LT(sig::Peak(Left(w.audio)), 1e-6f);
    EXPECT_EQ(w.audio.voicesInUse(), 0u);

    for (float pitch : {0.7f, 1.0f, 1.86f}) {
        s.setPitch(pitch);
        w.Frames(2);  // let the voice settle
        w.audio.ClearCapture();
        w.Frames(30);
        EXPECT_NEAR(sig::DominantFrequency(Left(w.audio), 44100), 300.0 * pitch, 2.0) << "pitch " << pitch;
    }
}

TEST(AudioLoopback, PauseSilencesAndResumesWhereItStopped) {
    AudioWorld w;
    auto& s = w.AddSource({.clip = Sine("tone", 440, 3.0f, 0.5f)});
    s.Play();
    w.Frames(30);
    w.audio.SetPaused(true);
    w.audio.ClearCapture();
    w.Frames(60);
    EXPECT_LT(sig::Peak(Left(w.audio)), 1e-6f);
    EXPECT_NEAR(s.playbackTime(), 0.5f, 1e-4);
    w.audio.SetPaused(false);
    w.audio.ClearCapture();
    w.Frames(30);
    EXPECT_GT(sig::Rms(Left(w.audio)), 0.3);
    EXPECT_NEAR(s.playbackTime(), 1.0f, 1e-4);
}

TEST(AudioLoopback, TheSameRunRendersTheSameSamples) {
    auto run = [] {
        AudioWorld w;
        auto& a = w.AddSource({.clip = Sine("a", 220, 1.0f), .loop = true, .volume = 0.3f});
        auto& b = w.AddSource({.clip = Sine("b", 550, 0.4f)});
        a.Play();
        w.Frames(10);
        b.Play();
        a.setPitch(1.3f);
        w.Frames(10);
        b.PlayOneShot(Sine("c", 900, 0.1f), 0.5f);
        w.Frames(20);
        return w.audio.capture();
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    EXPECT_GT(sig::Rms(first), 0.05);
}

TEST(AudioLoopback, WavRecorderHoldsTheRenderedMix) {
    const std::filesystem::path dir = TORQUELINE_TEST_TMP;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "loopback_mix.wav").string();
    std::vector<float> captured;
    {
        AudioWorld w({.mode = AudioMode::Loopback, .wavPath = path, .keepCapture = true});
        auto& s = w.AddSource({.clip = Sine("tone", 440, 1.0f, 0.5f), .loop = true});
        s.Play();
        w.Frames(45);
        captured = w.audio.capture();
    }  // the file is finished when the audio system closes
    const WavData wav = ReadWav(path);
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100);
    ASSERT_EQ(wav.samples.size(), captured.size());
    for (size_t i = 0; i < captured.size(); i += 997) EXPECT_NEAR(wav.samples[i], captured[i], 1.0f / 16000);
}

TEST(AudioLoopback, FinishedVoicesAreReturnedAndTheBudgetHolds) {
    AudioWorld w({.mode = AudioMode::Loopback, .keepCapture = false, .maxVoices = 8});
    auto skid = Sine("skid", 700, 0.3f, 0.2f);
    auto& loop = w.AddSource({.clip = Sine("engine", 110, 1.0f), .loop = true});
    loop.Play();
    // A new finite voice every frame, like skid sounds: more than the budget at once.
    std::vector<AudioSource*> voices;
    for (int frame = 0; frame < 40; ++frame) {
        auto& s = w.AddSource({.name = "skid", .clip = skid, .pitch = 0.65f});
        s.Play();
        voices.push_back(&s);
        w.Frames(1);
        EXPECT_LE(w.audio.voicesInUse(), 8u);
    }
    // The looping engine is never the one cut.
    EXPECT_TRUE(loop.isPlaying());
    w.audio.ClearCapture();
    // Every finite sound ends on its own and gives its voice back.
    w.Frames(60);
    for (auto* s : voices) EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(w.audio.voicesInUse(), 1u);
    EXPECT_EQ(w.audio.playingSources(), 1u);
}

TEST(AudioLoopback, SourceAtVolumeZeroGivesItsVoiceBackAndKeepsItsPlace) {
    AudioWorld w;
    auto& s = w.AddSource({.clip = Sine("tone", 440, 2.0f, 0.5f), .loop = true, .volume = 1});
    auto& quiet = w.AddSource({.clip = Sine("hum", 200, 1.0f, 0.5f), .loop = true, .volume = 0});
    s.Play();
    quiet.Play();
    w.Frames(6);
    // A source that starts at volume 0 never takes a voice, but it plays all the same.
    EXPECT_EQ(w.audio.voicesInUse(), 1u);
    EXPECT_TRUE(quiet.isPlaying());
    EXPECT_NEAR(quiet.playbackTime(), 0.1f, 1e-4);

    s.setVolume(0);
    w.Frames(1);  // the mix fades it out, then the voice goes back
    EXPECT_EQ(w.audio.voicesInUse(), 0u);
    w.audio.ClearCapture();
    w.Frames(30);
    EXPECT_LT(sig::Peak(Left(w.audio)), 1e-6f);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playbackTime(), 31.0f / 60.0f + 0.1f, 1e-4);

    // Turned up again, it sounds at its new level from where it got to.
    s.setVolume(0.5f);
    EXPECT_EQ(w.audio.voicesInUse(), 1u);
    w.Frames(2);
    w.audio.ClearCapture();
    w.Frames(30);
    EXPECT_NEAR(sig::Rms(Left(w.audio)), 0.5 * 0.354, 0.01);
    EXPECT_NEAR(sig::DominantFrequency(Left(w.audio), 44100), 440.0, 2.0);
}

TEST(AudioLoopback, StereoAndMonoClipsKeepTheirLevels) {
    // Mono clips are mixed as one channel, stereo ones as two: both at full level.
    AudioWorld w;
    eng::AudioClipDef def{.name = "wide", .sampleRate = 44100, .channels = 2};
    def.samples.resize(2 * 44100);
    for (size_t i = 0; i < 44100; ++i) {
        def.samples[2 * i] = 0.5f * float(std::sin(2 * M_PI * 330 * double(i) / 44100));
        def.samples[2 * i + 1] = 0.25f * float(std::sin(2 * M_PI * 660 * double(i) / 44100));
    }
    auto& wide = w.AddSource({.clip = eng::AudioClip::Create(std::move(def)), .loop = true, .volume = 1});
    wide.Play();
    w.Frames(30);
    EXPECT_NEAR(sig::Rms(Left(w.audio)), 0.354, 0.01);
    EXPECT_NEAR(sig::Rms(sig::Channel(w.audio.capture(), 2, 1)), 0.177, 0.01);
    EXPECT_NEAR(sig::DominantFrequency(sig::Channel(w.audio.capture(), 2, 1), 44100), 660.0, 2.0);
}

namespace {
// A stereo clip long enough to be streamed: a different sine in each channel.
eng::ClipRef LongStereo(float seconds) {
    eng::AudioClipDef def{.name = "music", .sampleRate = 44100, .channels = 2};
    const size_t frames = size_t(seconds * 44100);
    def.samples.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        def.samples[2 * i] = 0.5f * float(std::sin(2 * M_PI * 250 * double(i) / 44100));
        def.samples[2 * i + 1] = 0.3f * float(std::sin(2 * M_PI * 500 * double(i) / 44100));
    }
    return eng::AudioClip::Create(std::move(def));
}
}  // namespace

TEST(AudioLoopback, AClipMadeOnDemandIsMadeOnlyForAMixThatIsHeard) {
    // Long enough to stream and short enough to be quick; the source keeps its clock and
    // its voice either way.
    const size_t frames = 44100 * 6;
    for (const bool heard : {false, true}) {
        int calls = 0;
        auto clip = AudioClip::Create({.name = "song", .frames = frames, .make = [&] {
                                           ++calls;
                                           return std::vector<float>(frames, 0.25f);
                                       }});
        AudioWorld w({.mode = AudioMode::Loopback, .keepCapture = heard});
        w.audio.Prepare(clip);
        auto& s = w.AddSource({.clip = clip, .loop = true});
        s.Play();
        w.Frames(30);
        EXPECT_EQ(w.audio.voicesInUse(), 1u) << "heard " << heard;
        EXPECT_NEAR(s.playbackTime(), 0.5, 1e-3) << "heard " << heard;
        EXPECT_EQ(calls, heard ? 1 : 0) << "heard " << heard;
        EXPECT_EQ(clip->ready(), heard) << "heard " << heard;
        if (heard) {
            EXPECT_NEAR(sig::Rms(Left(w.audio)), 0.25, 0.01);
        }
    }
}

TEST(AudioLoopback, LongClipsPlayWholeAndLoopWithoutGaps) {
    // Music is fed to OpenAL in small pieces; what comes out must be the clip, sample for
    // sample, across the pieces and across the loop.
    AudioWorld w;
    auto clip = LongStereo(6.0f);
    auto& s = w.AddSource({.clip = clip, .loop = true, .volume = 1});
    s.Play();
    w.Frames(60 * 8);  // past the end of the clip once
    const auto& out = w.audio.capture();
    const auto pcm = clip->pcm();
    ASSERT_EQ(out.size(), size_t(2 * 44100 * 8));
    double worst = 0;
    for (size_t i = 2 * 64; i < out.size(); ++i) {
        const double want = double(pcm[i % pcm.size()]) / 32768.0;
        worst = std::max(worst, std::fabs(double(out[i]) - want));
    }
    EXPECT_LT(worst, 1e-4);

    // Faster, it still never runs dry, at the higher frequency.
    s.setPitch(1.8f);
    w.Frames(2);
    w.audio.ClearCapture();
    w.Frames(60 * 4);
    const auto left = Left(w.audio);
    for (size_t at = 0; at + 2048 <= left.size(); at += 2048)
        ASSERT_GT(sig::Rms({left.begin() + long(at), left.begin() + long(at + 2048)}), 0.3) << "at " << at;
    EXPECT_NEAR(sig::DominantFrequency(left, 44100), 450.0, 3.0);
}

TEST(AudioLoopback, LongClipResumesWhereItWasAndEndsOnTime) {
    AudioWorld w;
    auto clip = LongStereo(5.5f);
    auto& s = w.AddSource({.clip = clip, .volume = 1});
    s.Play();
    w.Frames(120);
    w.audio.SetPaused(true);
    w.Frames(30);
    w.audio.SetPaused(false);
    w.audio.ClearCapture();
    w.Frames(60);
    // After the pause it goes on from 2 s into the clip.
    const auto& out = w.audio.capture();
    const auto pcm = clip->pcm();
    const size_t from = 2 * 44100 * 2;
    double worst = 0;
    for (size_t i = 2 * 64; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(double(out[i]) - double(pcm[from + i]) / 32768.0));
    EXPECT_LT(worst, 1e-4);
    w.Frames(60 * 3);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(w.audio.voicesInUse(), 0u);
    w.audio.ClearCapture();
    w.Frames(10);
    EXPECT_LT(sig::Peak(Left(w.audio)), 1e-6f);
}
