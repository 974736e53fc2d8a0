// Headless capture: the game's own sounds played by the behaviours through the loopback
// renderer, measured the way a person would check a recording (level, silence, pitch).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "content/audio/SoundSetup.h"
#include "game/audio/FXSound.h"
#include "game/audio/Music.h"
#include "game/audio/SoundController.h"
#include "sound_world.h"
#include "support/signal.h"

namespace sig = signal_test;
using sound_test::SoundWorld;

namespace {

// Sounds are rendered into memory frame by frame, and the captured samples are then measured for
// level, peak and frequency. Capture() selects the loopback renderer and keeps its samples, and a
// SoundWorld built with it adds to them as frames run. Stored volumes must be set before the sound
// object's first frame, and ClearCapture goes just before a measured stretch so that earlier sound
// doesn't count. The last test runs the real program instead and measures the WAV file it writes.
eng::AudioDef Capture() { return eng::AudioDef{.mode = eng::AudioMode::Loopback, .keepCapture = true}; }

}  // namespace

TEST(SoundCapture, MenuMusicIsWellAboveTheNoiseFloorAndVolumeZeroIsSilent) {
    const auto& clips = sounds::SharedGameSounds();
    SoundWorld loud(Capture());
    sounds::EnsureSoundObject(loud.engine, clips);
    loud.Frames(120);
    const double rms = sig::Rms(loud.audio().capture());
    // Music at 0.25 of a mastered track: around -20 dBFS, far above 16-bit noise (-96).
    EXPECT_GT(sig::Dbfs(rms), -30.0);
    // At volume 0.25 a full-scale track peaks at 0.25, so more than 0.3 would mean that the volume
    // wasn't applied or that something else is playing.
    EXPECT_LT(sig::Peak(loud.audio().capture()), 0.3f);

    SoundWorld quiet(Capture());
    quiet.store.SetFloat("backGroundVolume", 0);
    sounds::EnsureSoundObject(quiet.engine, clips);
    quiet.Frames(120);
    // Nothing else sounds: the first engine loop has pitch 0.
    EXPECT_EQ(sig::Peak(quiet.audio().capture()), 0.0f);
    // Muted music must still render as many samples as loud music; this also rules out a peak of 0
    // that comes from an empty capture.
    EXPECT_EQ(quiet.audio().capture().size(), loud.audio().capture().size());
}

TEST(SoundCapture, ClickIsHeardAtTheEffectsVolume) {
    const auto& clips = sounds::SharedGameSounds();
    SoundWorld w(Capture());
    w.store.SetFloat("backGroundVolume", 0);
    Music& music = sounds::EnsureSoundObject(w.engine, clips);
    // One frame lets the components start before a message reaches them.
    w.Frame();
    w.engine.Send(&music.object(), "buttonPressed_Select");
    w.Frames(30);
    const double full = sig::Rms(w.audio().capture());
    EXPECT_GT(full, 0.01);
    // Five steps of 0.1 take the effects volume from 1.0 to 0.5.
    for (int i = 0; i < 5; ++i) w.engine.Send(&music.object(), "VolumeDown_FX");
    w.audio().ClearCapture();
    w.engine.Send(&music.object(), "buttonPressed_Select");
    w.Frames(30);
    // Half the effects volume is half the amplitude of the same click.
    EXPECT_NEAR(sig::Rms(w.audio().capture()) / full, 0.5, 0.02);
}

TEST(SoundCapture, EngineLayersRiseInFrequencyWithPitch) {
    const auto& clips = sounds::SharedGameSounds();
    const char* names[] = {"D", "E", "F", "L"};
    // Index 3 is left out, so names[k] belongs to layers[k] and not to clips.engine[k].
    const size_t layers[] = {0, 1, 2, 4};
    for (size_t k = 0; k < 4; ++k) {
        SoundWorld w(Capture());
        auto& src = w.engine.CreateObject("Engine").Add<eng::AudioSource>(
            eng::AudioSourceDef{.clip = clips.engine[layers[k]], .loop = true});
        src.Play();
        double last = 0, first = 0;
        for (float pitch : {0.7f, 1.0f, 1.3f, 1.86f}) {
            src.setPitch(pitch);
            // These frames are rendered and then thrown away, so the measured stretch holds only
            // the new pitch.
            w.Frames(3);
            w.audio().ClearCapture();
            w.Frames(45);
            const double hz = sig::DominantFrequency(sig::Channel(w.audio().capture(), 2, 0), 44100, 20, 8000);
            EXPECT_GT(hz, last) << "layer " << names[k] << " pitch " << pitch;
            // Dividing by the pitch gives the frequency at pitch 1. If the peak is 70 Hz at 0.7,
            // it should be 186 Hz at 1.86, and both give 100.
            if (first == 0) first = hz / pitch;
            // The whole spectrum moves with the pitch: the peak scales with it.
            EXPECT_NEAR(hz / pitch, first, first * 0.03) << "layer " << names[k] << " pitch " << pitch;
            last = hz;
        }
    }
}

TEST(SoundCapture, TheCarSoundsHigherWhenItGoesFaster) {
    const auto& clips = sounds::SharedGameSounds();
    auto measure = [&clips](float speed) {
        SoundWorld w(Capture());
        eng::Object& car = w.engine.CreateObject("Car");
        SoundController& sc = sounds::AddCarSound(car, clips);
        sc.BackgroundMusic = nullptr;  // listen to the engine alone
        sc.readCar = [speed] { return CarSoundInput{.speed = speed, .topSpeed = 40, .throttle = 1}; };
        w.Frames(10);
        w.audio().ClearCapture();
        w.Frames(45);
        return sig::SpectralCentroid(sig::Channel(w.audio().capture(), 2, 0), 44100);
    };
    // 1.59 / 0.7 is about 2.27, so the required ratio of 1.4 leaves plenty of room. Each
    // measurement has its own SoundWorld, so nothing carries over.
    const double idle = measure(0), fast = measure(4);  // pitch 0.7 and about 1.59
    EXPECT_GT(fast / idle, 1.4);
}

TEST(SoundCapture, HeadlessRaceWritesItsSoundToTheWavFile) {
    const std::filesystem::path dir = TORQUELINE_TEST_TMP;
    std::filesystem::create_directories(dir);
    const auto wav = dir / "race_run.wav", store = dir / "race_run.db";
    // With an old WAV in place, a run that wrote nothing could still pass, and an old store could
    // bring in other volumes.
    std::filesystem::remove(wav);
    std::filesystem::remove(store);
    const std::string cmd = std::string(TORQUELINE_BINARY) + " --headless --scene CarScene --seconds 1.5 --audio-out " +
                            wav.string() + " --store " + store.string() + " > " + (dir / "race_run.log").string() +
                            " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const eng::WavData data = eng::ReadWav(wav.string());
    ASSERT_EQ(data.channels, 2);
    EXPECT_EQ(data.sampleRate, 44100);
    // The samples of both channels are counted together: 1.5 s is 66150 frames, or 132300 samples.
    EXPECT_NEAR(double(data.samples.size()) / 2 / 44100, 1.5, 0.02);
    EXPECT_GT(sig::Dbfs(sig::Rms(data.samples)), -30.0);
}
