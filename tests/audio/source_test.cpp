// AudioSource's logical behaviour: what the game and the trace see, the same with or
// without a sound output. These run with AudioMode::None, where no OpenAL is involved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_fixture.h"
#include "engine/trace.h"
#include "support/trace_reader.h"

using namespace eng;
using audio_test::AudioWorld;
using audio_test::Sine;

namespace {

// With no output attached, the tests below move time only through Advance, in seconds, so each
// expected position is plain arithmetic: seconds advanced times pitch.
AudioDef Silent() { return AudioDef{.mode = AudioMode::None}; }

}  // namespace

TEST(AudioSource, VolumeIsHeldToZeroOne) {
    AudioWorld w(Silent());
    auto& s = w.AddSource({.name = "s"});
    struct Case {
        float set, want;
    } cases[] = {{0.5f, 0.5f}, {1.2f, 1.0f}, {-0.025f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {NAN, 0.0f}};
    // Out-of-range values land on the nearer bound: 1.2 becomes 1 and -0.025 becomes 0. NAN needs
    // its own case because it compares false with both bounds, so an ordinary clamp would let it
    // through; here it must read back as 0.
    for (auto c : cases) {
        s.setVolume(c.set);
        EXPECT_FLOAT_EQ(s.volume(), c.want) << "set " << c.set;
    }
    // The limit also holds for a volume given in the definition, which never passes through
    // setVolume.
    EXPECT_FLOAT_EQ((AudioSource{AudioSourceDef{.volume = 3}}.volume()), 1.0f);
}

TEST(AudioSource, NonLoopingClipEndsAfterItsLengthScaledByPitch) {
    AudioWorld w(Silent());
    auto& s = w.AddSource({.clip = Sine("beep", 440, 0.5f), .pitch = 0.5f});
    s.Play();
    ASSERT_TRUE(s.isPlaying());
    w.audio.Advance(0.9);  // 0.45 s of clip at half speed
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playbackTime(), 0.45f, 1e-5);
    // 1.1 s in all at half speed is 0.55 s of clip, past its 0.5 s length, so the source ends by
    // itself and leaves the playing count.
    w.audio.Advance(0.2);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(w.audio.playingSources(), 0u);
}

TEST(AudioSource, LoopingClipWrapsAndKeepsPlaying) {
    AudioWorld w(Silent());
    auto& s = w.AddSource({.clip = Sine("hum", 100, 1.0f), .loop = true, .pitch = 2});
    s.Play();
    w.audio.Advance(1.3);  // 2.6 s of clip
    EXPECT_TRUE(s.isPlaying());
    // The position wraps by the clip length, not back to zero: 2.6 s into a 1 s clip is two whole
    // loops plus 0.6 s.
    EXPECT_NEAR(s.playbackTime(), 0.6f, 1e-4);
}

TEST(AudioSource, PitchZeroHoldsThePositionAndKeepsThePlayingState) {
    AudioWorld w(Silent());
    auto& s = w.AddSource({.clip = Sine("hum", 100, 1.0f), .loop = false, .pitch = 1});
    s.Play();
    w.audio.Advance(0.25);
    s.setPitch(0);
    // The clip does not loop and has 0.75 s left, so if the clock still ran at normal speed these
    // 5 s would end it.
    w.audio.Advance(5.0);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.playbackTime(), 0.25f, 1e-5);
    s.setPitch(-1);  // below zero is as silent as zero
    w.audio.Advance(5.0);
    EXPECT_NEAR(s.playbackTime(), 0.25f, 1e-5);
    s.setPitch(1);
    w.audio.Advance(0.5);
    // 0.25 s from before the hold plus 0.5 s now: the ten seconds spent at pitch 0 and -1 add
    // nothing.
    EXPECT_NEAR(s.playbackTime(), 0.75f, 1e-5);
}

TEST(AudioSource, ListenerPauseHoldsEverySource) {
    AudioWorld w(Silent());
    auto& a = w.AddSource({.clip = Sine("a", 100, 1.0f)});
    auto& b = w.AddSource({.clip = Sine("b", 100, 1.0f), .loop = true});
    a.Play();
    b.Play();
    w.audio.Advance(0.1);
    w.audio.SetPaused(true);
    a.PlayOneShot(Sine("click", 1000, 0.05f));
    // Far longer than the 0.05 s click and what is left of clip a, so both survive only if the
    // pause stops their clocks.
    w.audio.Advance(3.0);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_EQ(a.oneShotCount(), 1u);  // started under the pause, held with the rest
    EXPECT_NEAR(a.playbackTime(), 0.1f, 1e-5);
    EXPECT_NEAR(b.playbackTime(), 0.1f, 1e-5);
    w.audio.SetPaused(false);
    w.audio.Advance(0.2);
    EXPECT_NEAR(a.playbackTime(), 0.3f, 1e-5);
    // The click's 0.05 s starts to run when the pause is lifted and is over within these 0.2 s.
    EXPECT_EQ(a.oneShotCount(), 0u);
}

TEST(AudioSource, OneShotsPlayOverTheClipAndCountAsPlaying) {
    AudioWorld w(Silent());
    auto& fx = w.AddSource({.name = "fxSound", .loop = true});  // no clip of its own
    fx.Play();                                                  // nothing to play
    EXPECT_FALSE(fx.isPlaying());
    fx.PlayOneShot(Sine("click", 1000, 0.1f), 0.5f);
    fx.PlayOneShot(Sine("clack", 800, 0.3f));
    EXPECT_TRUE(fx.isPlaying());
    // isPlaying covers the source's own clip and its one-shots; clipPlaying covers only the
    // former.
    EXPECT_FALSE(fx.clipPlaying());
    EXPECT_EQ(fx.oneShotCount(), 2u);
    // The 0.1 s click is over and the 0.3 s clack is not. At 0.35 s both have ended, although the
    // source is set to loop: one-shots do not take that flag.
    w.audio.Advance(0.15);
    EXPECT_EQ(fx.oneShotCount(), 1u);
    w.audio.Advance(0.2);
    EXPECT_FALSE(fx.isPlaying());
    fx.PlayOneShot(Sine("click", 1000, 0.1f));
    fx.Stop();  // ends the one-shots too
    EXPECT_FALSE(fx.isPlaying());
    fx.PlayOneShot(nullptr);
    EXPECT_FALSE(fx.isPlaying());
}

TEST(AudioSource, ChangingTheClipStopsAndPlayRestartsFromTheBeginning) {
    AudioWorld w(Silent());
    auto menu = Sine("menu", 220, 2.0f), race = Sine("race", 330, 2.0f);
    auto& s = w.AddSource({.clip = menu, .loop = true});
    s.Play();
    w.audio.Advance(0.7);
    s.setClip(race);
    EXPECT_FALSE(s.isPlaying());
    // The 0.7 s reached in the old clip must not carry over to the new one.
    s.Play();
    EXPECT_NEAR(s.playbackTime(), 0.0f, 1e-6);
    w.audio.Advance(0.3);
    s.Play();  // restarts a playing source
    EXPECT_NEAR(s.playbackTime(), 0.0f, 1e-6);
    EXPECT_EQ(s.clip(), race);
}

TEST(AudioSource, SourcesGoWithTheirObjectAndTheSoundObjectSurvivesSceneLoads) {
    AudioWorld w(Silent());
    w.engine.RegisterScene("one", [](Engine& e) {
        auto& o = e.CreateObject("Car");
        o.Add<AudioSource>(AudioSourceDef{.name = "engine", .clip = Sine("e", 100, 1), .loop = true}).Play();
    });
    w.engine.RegisterScene("two", [](Engine&) {});
    // Scenes are loaded by their order of registration: 0 is "one", 1 is "two".
    w.engine.LoadSceneNow(0);
    auto& keep = w.AddSource({.name = "music", .clip = Sine("m", 200, 1), .loop = true}, "Sound");
    // The flag sits on the object, and its sources stay with it through the load.
    keep.object().dontDestroyOnLoad = true;
    keep.Play();
    // A Ref tests false once its component is destroyed, so it can still be asked after the next
    // load, where a raw pointer would dangle.
    Ref<AudioSource> car = w.engine.FindObject("Car")->Get<AudioSource>();
    ASSERT_TRUE(car);
    EXPECT_TRUE(car->isPlaying());
    EXPECT_EQ(w.audio.playingSources(), 2u);
    w.engine.LoadSceneNow(1);
    EXPECT_FALSE(car);
    EXPECT_EQ(w.audio.playingSources(), 1u);
    EXPECT_TRUE(keep.isPlaying());
}

TEST(AudioSource, TraceHasALineForEveryStartStopAndChange) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "/audio_source_trace.jsonl";
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    {
        AudioWorld w(Silent());
        ASSERT_TRUE(w.engine.trace().Open(path));
        auto& s = w.AddSource(
            {.name = "backGround", .clip = Sine("menuMusic", 220, 0.5f), .loop = true, .volume = 0.25f}, "Sound");
        s.Play();
        s.setVolume(0.25f);  // unchanged: no line
        s.setVolume(0.2f);
        s.setPitch(1.5f);
        s.setPitch(1.5f);  // unchanged: no line
        s.PlayOneShot(Sine("click", 1000, 0.05f), 0.5f);
        s.Stop();
        // Closed before the file is read back below, so that every line has been written out.
        w.engine.trace().Close();
    }
    const std::vector<std::string> lines = trace_test::Lines(path, "sound");
    // Seven calls, two of which change nothing, leave five lines. The assert stops the test here
    // on any other count, as the checks below index lines up to 4.
    ASSERT_EQ(lines.size(), 5u);
    const char* events[] = {"play", "volume", "pitch", "oneshot", "stop"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(std::string("\"event\":\"") + events[i] + "\""), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\"object\":\"Sound\""), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\"source\":\"backGround\""), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[0].find("\"clip\":\"menuMusic\",\"volume\":0.25,\"pitch\":1,\"loop\":true,\"playing\":true"),
              std::string::npos)
        << lines[0];
    // A line carries the source's whole state, not just what changed: the pitch line also shows
    // the volume set just before it.
    EXPECT_NE(lines[2].find("\"volume\":0.2,\"pitch\":1.5"), std::string::npos) << lines[2];
    // A one-shot's line names its own clip and the level it is heard at, its scale times the
    // source's volume: 0.5 * 0.2 = 0.1. It takes the source's pitch, but loop is false although
    // the source loops.
    EXPECT_NE(lines[3].find("\"clip\":\"click\",\"volume\":0.1,\"pitch\":1.5,\"loop\":false"), std::string::npos)
        << lines[3];
    // No time has passed since the click began, so this also shows that Stop ended the one-shot
    // before the line was written.
    EXPECT_NE(lines[4].find("\"playing\":false"), std::string::npos) << lines[4];
}
