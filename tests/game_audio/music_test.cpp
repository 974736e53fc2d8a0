// Music and FXSound on the one sound object: start-up volumes, the settings screen's
// volume steps and their bounds, the engine loop, skid voices, clicks and the sound
// object's life across scenes. Messages are sent by name, as the other screens do.
#include "game/audio/Music.h"

#include <gtest/gtest.h>

#include "content/audio/SoundSetup.h"
#include "game/audio/FXSound.h"
#include "sound_world.h"

using sound_test::SoundWorld;
using sound_test::TestClips;

namespace {

// The fixture builds the sound object that carries both Music and FXSound and runs one frame, in
// which Start takes the volumes from the store. Tests then send messages by name and check the
// audio sources, the stored values and the trace. The volume buttons change a source and the store
// together, while the engine loop takes a new effects volume only when adjustCarFX is sent. Tests
// that need stored volumes at start-up use a plain SoundWorld, since this constructor has already
// run Start.
struct SoundObject : SoundWorld {
    SoundObject() {
        clips = TestClips();
        music = &sounds::EnsureSoundObject(engine, clips);
        fx = music->object().Get<FXSound>();
        Frame();  // Start
    }
    void Send(const char* message) { engine.Send(&music->object(), message); }
    float MusicVolume() { return music->backGround->volume(); }
    float FxVolume() { return fx->fxSound->volume(); }

    sounds::GameSounds clips;
    Music* music = nullptr;
    FXSound* fx = nullptr;
};

}  // namespace

TEST(Music, FreshStorePlaysMusicAtAQuarterAndClicksAtFullVolume) {
    SoundObject w;
    // The trace is opened after Start, so the sounds of start-up aren't in it and the click below
    // is its only sound line.
    w.OpenTrace("fresh_store.jsonl");
    ASSERT_TRUE(w.music->backGround);
    EXPECT_TRUE(w.music->backGround->isPlaying());
    EXPECT_TRUE(w.music->backGround->loop());
    EXPECT_EQ(w.music->backGround->clip(), w.clips.menuMusic);
    EXPECT_FLOAT_EQ(w.MusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(w.FxVolume(), 1.0f);
    // The key is spelt this way in the store; any other spelling would look up a different entry.
    EXPECT_EQ(w.store.GetInt("tranmission"), 1);
    EXPECT_FALSE(w.store.HasKey("backGroundVolume"));  // only the volume buttons write it

    w.Send("buttonPressed_Menu");
    const auto lines = w.SoundLines();
    ASSERT_EQ(lines.size(), 1u);
    // The comma after the 1 closes the number, so a volume such as 1.5 can't match.
    EXPECT_NE(lines[0].find("\"source\":\"fxSound\",\"clip\":\"clickMenu\",\"volume\":1,"), std::string::npos)
        << lines[0];
}

TEST(Music, StoredVolumesApplyAtStart) {
    SoundWorld w;
    // Both values must be in the store before the first frame, because Start reads them there.
    w.store.SetFloat("backGroundVolume", 0.1f);
    w.store.SetFloat("fxSoundVolume", 0.3f);
    auto clips = TestClips();
    Music& music = sounds::EnsureSoundObject(w.engine, clips);
    w.Frame();
    EXPECT_FLOAT_EQ(music.backGround->volume(), 0.1f);
    EXPECT_FLOAT_EQ(music.object().Get<FXSound>()->fxSound->volume(), 0.3f);
    // The first engine loop takes the stored effects volume too.
    EXPECT_FLOAT_EQ(music.carSound_Source->volume(), 0.3f);
}

TEST(Music, VolumeStepsStopAtTheirBounds) {
    struct Case {
        const char* what;
        const char* message;
        const char* volumeKey;
        const char* prefKey;
        float start;  // stored before the sound object starts; < 0: key absent
        int presses;
        float want;  // source volume and stored value after the presses
        int wantPref;
        bool keyWritten;  // whether the presses store the volume at all
    } cases[] = {
        {"ten music-down presses reach 0", "VolumeDown_Music", "backGroundVolume", "Music_pref", -1, 10, 0.0f, 0, true},
        {"an eleventh stores 0 again", "VolumeDown_Music", "backGroundVolume", "Music_pref", -1, 11, 0.0f, 0, true},
        {"one music-down step", "VolumeDown_Music", "backGroundVolume", "Music_pref", -1, 1, 0.225f, 0, true},
        {"music-up at 0.25 changes only the pref", "VolumeUp_Music", "backGroundVolume", "Music_pref", -1, 1, 0.25f, 1,
         false},
        {"ten music-up presses from 0 reach 0.25", "VolumeUp_Music", "backGroundVolume", "Music_pref", 0, 10, 0.25f, 1,
         true},
        {"and no further", "VolumeUp_Music", "backGroundVolume", "Music_pref", 0, 14, 0.25f, 1, true},
        {"ten effects-down presses reach 0", "VolumeDown_FX", "fxSoundVolume", "FX_pref", -1, 10, 0.0f, 0, true},
        {"an eleventh stores 0 again", "VolumeDown_FX", "fxSoundVolume", "FX_pref", -1, 11, 0.0f, 0, true},
        {"effects-up at 1 changes only the pref", "VolumeUp_FX", "fxSoundVolume", "FX_pref", -1, 1, 1.0f, 1, false},
        {"effects-up from an odd stored value", "VolumeUp_FX", "fxSoundVolume", "FX_pref", 0.03f, 2, 0.23f, 1, true},
        {"ten effects-up presses from 0 reach 1", "VolumeUp_FX", "fxSoundVolume", "FX_pref", 0, 12, 1.0f, 1, true},
    };
    // Music moves in steps of 0.025 between 0 and 0.25, effects in steps of 0.1 between 0 and 1.
    // One music-down press gives 0.25 - 0.025 = 0.225, and two effects-up presses take 0.03 to
    // 0.13 and then 0.23, with no rounding to a whole step. An up press at the upper bound sets
    // the pref to 1 but doesn't store the volume.
    for (const Case& c : cases) {
        SoundWorld w;
        // A start of 0 is a stored value and differs from a missing key, which lets Start use its
        // default.
        if (c.start >= 0) w.store.SetFloat(c.volumeKey, c.start);
        auto clips = TestClips();
        Music& music = sounds::EnsureSoundObject(w.engine, clips);
        w.Frame();
        for (int i = 0; i < c.presses; ++i) w.engine.Send(&music.object(), c.message);
        // The key is made a std::string so that the text is compared, not two pointers.
        const bool isMusic = std::string(c.volumeKey) == "backGroundVolume";
        const float volume = isMusic ? music.backGround->volume() : music.object().Get<FXSound>()->fxSound->volume();
        EXPECT_FLOAT_EQ(volume, c.want) << c.what;
        EXPECT_EQ(w.store.GetInt(c.prefKey), c.wantPref) << c.what;
        // The key may exist for two reasons: the presses wrote it or the case stored it
        // beforehand. For music-up at 0.25 neither holds, so it must be absent.
        EXPECT_EQ(w.store.HasKey(c.volumeKey), c.keyWritten || c.start >= 0) << c.what;
        if (c.keyWritten) {
            EXPECT_FLOAT_EQ(w.store.GetFloat(c.volumeKey), c.want) << c.what;
        }
    }
}

TEST(Music, EveryStepStoresWhatTheSourceHolds) {
    SoundObject w;
    for (int i = 1; i <= 10; ++i) {
        w.Send("VolumeDown_Music");
        EXPECT_FLOAT_EQ(w.store.GetFloat("backGroundVolume"), w.MusicVolume());
        // Repeated float steps gather small rounding errors, hence the tolerance; the fourth
        // press, for example, should give about 0.15.
        EXPECT_NEAR(w.MusicVolume(), 0.25f - 0.025f * float(i), 1e-6f) << i;
    }
    // This check is exact: the last step must land on 0 itself and not on a tiny remainder that
    // would still count as sound.
    EXPECT_EQ(w.MusicVolume(), 0.0f);
    for (int i = 1; i <= 10; ++i) {
        w.Send("VolumeUp_Music");
        EXPECT_NEAR(w.store.GetFloat("backGroundVolume"), 0.025f * float(i), 1e-6f) << i;
    }
    // An eleventh press up would reach 0.275, so the source must be held at 0.25.
    w.Send("VolumeUp_Music");
    EXPECT_FLOAT_EQ(w.MusicVolume(), 0.25f);
}

TEST(Music, ClicksUseANewEffectsVolumeAtOnceTheEngineLoopOnlyOnAdjustCarFX) {
    SoundObject w;
    for (int i = 0; i < 5; ++i) w.Send("VolumeDown_FX");
    EXPECT_FLOAT_EQ(w.FxVolume(), 0.5f);
    // The loop still has the volume it took at Start; only the next message brings it to 0.5.
    EXPECT_FLOAT_EQ(w.music->carSound_Source->volume(), 1.0f);
    w.Send("adjustCarFX");
    EXPECT_FLOAT_EQ(w.music->carSound_Source->volume(), 0.5f);
}

TEST(Music, EachButtonMessagePlaysItsOwnClick) {
    SoundObject w;
    w.OpenTrace("clicks.jsonl");
    const std::pair<const char*, const char*> buttons[] = {
        {"buttonPressed_Menu", "clickMenu"},         {"buttonPressed_Race", "clickRace"},
        {"buttonPressed_Select", "clickSelect"},     {"buttonPressed_SetCar", "clickSetCar"},
        {"buttonPressed_Settings", "clickSettings"},
    };
    for (auto& [message, clip] : buttons) w.Send(message);
    // No frame runs between the messages, so all five clicks are one-shots on the same source and
    // none cuts off another.
    EXPECT_EQ(w.fx->fxSound->oneShotCount(), 5u);
    const auto lines = w.SoundLines();
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NE(lines[i].find(std::string("\"clip\":\"") + buttons[i].second + "\""), std::string::npos) << lines[i];
}

TEST(Music, SkidVoiceVolumeFollowsTheEffectsVolumeOnlyDownwards) {
    struct Case {
        float fx;  // < 0: never stored
        // The expected volume is the smaller of the effects volume and 0.05: 0.03 stays 0.03,
        // while 0.5 gives 0.05. A missing key counts as full volume and so gives 0.05 too.
        float want;
    } cases[] = {{0.03f, 0.03f}, {0.5f, 0.05f}, {0.0f, 0.0f}, {-1, 0.05f}, {0.05f, 0.05f}};
    for (const Case& c : cases) {
        SoundObject w;
        // The value is stored after Start has run, so the message itself must read the store.
        if (c.fx >= 0) w.store.SetFloat("fxSoundVolume", c.fx);
        w.Send("playSkiddingSound");
        ASSERT_TRUE(w.music->skidSound);
        EXPECT_FLOAT_EQ(w.music->skidSound->volume(), c.want) << "fx " << c.fx;
        EXPECT_FLOAT_EQ(w.music->skidSound->pitch(), 0.65f);
        EXPECT_FALSE(w.music->skidSound->loop());
        EXPECT_TRUE(w.music->skidSound->isPlaying());
        EXPECT_EQ(w.music->skidSound->clip(), w.clips.skid);
    }
}

TEST(Music, EverySkidMessageStartsOneMoreVoiceAndFinishedVoicesAreReused) {
    SoundObject w;
    // Four wheels skidding for three frames.
    for (int frame = 0; frame < 3; ++frame) {
        for (int wheel = 0; wheel < 4; ++wheel) w.Send("playSkiddingSound");
        w.Frame();
    }
    EXPECT_EQ(w.music->skidVoiceCount(), 12u);
    size_t playing = 0;
    // The object also holds the music, click and engine sources, so the skid voices are picked out
    // by name.
    for (auto* s : w.music->object().GetAll<eng::AudioSource>())
        if (s->sourceName() == "skidSound" && s->isPlaying()) ++playing;
    EXPECT_EQ(playing, 12u);
    w.Frames(30);  // 0.25 s clip at pitch 0.65 is over after 0.385 s
    for (int i = 0; i < 4; ++i) w.Send("playSkiddingSound");
    // The count includes voices that have finished: the four new skids take over four of the
    // twelve sources, where adding new ones would give 16.
    EXPECT_EQ(w.music->skidVoiceCount(), 12u);  // no new sources on the long-lived sound object
}

TEST(Music, FirstEngineLoopHasPitchZeroAndTheCarTakesOverWithItsOwn) {
    // The pitch is static and outlives any one sound object, so Start has to reset it or the first
    // loop would sound at 3.0.
    Music::car_SoundPitch = 3.0f;  // left over from an earlier race
    SoundObject w;
    EXPECT_EQ(Music::car_SoundPitch, 0.0f);
    eng::Ref<eng::AudioSource> first = w.music->carSound_Source;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pitch(), 0.0f);
    EXPECT_TRUE(first->isPlaying());  // playing, but a pitch of 0 sounds nothing
    EXPECT_TRUE(first->loop());
    EXPECT_EQ(first->clip(), w.clips.carLoop);

    // What the player car does at creation, then at the start signal and while driving.
    w.Send("gamePlaySound");
    // The pitch is set before playCarSound because the new loop takes it from the static when it
    // starts.
    Music::car_SoundPitch = 0.4f;
    w.Send("playCarSound");
    w.Send("adjustVolume");
    // The reference is fetched again because playCarSound makes another loop the current one;
    // first still refers to the earlier loop.
    eng::Ref<eng::AudioSource> loop = w.music->carSound_Source;
    EXPECT_FLOAT_EQ(loop->pitch(), 0.4f);
    // adjustVolume mutes the loop without stopping it, and adjustCarFX below brings it back at the
    // effects volume, here 1.0.
    EXPECT_EQ(loop->volume(), 0.0f);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(w.music->carLoopCount(), 1u);  // the superseded loop was released and reused
    w.Send("adjustCarFX");
    EXPECT_FLOAT_EQ(loop->volume(), 1.0f);
    Music::car_SoundPitch = 1.7f;
    // Carries the value just put in the static over to the loop that is already playing.
    w.Send("adjustPitch");
    EXPECT_FLOAT_EQ(loop->pitch(), 1.7f);
    w.Send("adjustVolume");
    EXPECT_EQ(loop->volume(), 0.0f);
}

TEST(Music, TrackSwitchesRestartFromTheBeginning) {
    SoundObject w;
    w.Frames(30);
    // Playback must have moved on first, or the zeros below wouldn't show a restart.
    EXPECT_GT(w.music->backGround->playbackTime(), 0.4f);
    w.Send("gamePlaySound");
    EXPECT_EQ(w.music->backGround->clip(), w.clips.raceMusic);
    EXPECT_TRUE(w.music->backGround->isPlaying());
    // No frame has run since the switch, so the position is exactly 0.
    EXPECT_EQ(w.music->backGround->playbackTime(), 0.0f);
    w.Frames(10);
    w.Send("menuSound");
    EXPECT_EQ(w.music->backGround->clip(), w.clips.menuMusic);
    EXPECT_EQ(w.music->backGround->playbackTime(), 0.0f);
    EXPECT_TRUE(w.music->backGround->loop());
}

TEST(Music, OneSoundObjectSurvivesSceneLoadsAndEverySceneHasExactlyOne) {
    SoundWorld w;
    auto clips = TestClips();
    // Both scenes run this setup, as the real screens may be entered in any order;
    // EnsureSoundObject must find the living object the second time and not add another.
    auto setup = [&clips](eng::Engine& e) {
        sounds::EnsureSoundObject(e, clips);
        e.CreateObject("Scenery");
    };
    w.engine.RegisterScene("MainMenu", setup);
    w.engine.RegisterScene("Settings", setup);
    // Index 0 is the scene registered first, MainMenu.
    w.engine.LoadSceneNow(0);
    w.Frame();
    Music* music = w.engine.FindFirst<Music>();
    ASSERT_NE(music, nullptr);
    w.engine.Send(&music->object(), "VolumeDown_Music");
    w.engine.LoadScene("Settings");
    w.Frames(5);
    EXPECT_EQ(w.engine.sceneName(), "Settings");
    EXPECT_EQ(w.engine.FindAll<Music>().size(), 1u);
    EXPECT_EQ(w.engine.FindAll<FXSound>().size(), 1u);
    // The volume below wouldn't prove this alone, since a new object would read the same 0.225
    // from the store; the equal pointers do.
    EXPECT_EQ(w.engine.FindFirst<Music>(), music);  // the same one: the music plays on
    EXPECT_TRUE(music->backGround->isPlaying());
    EXPECT_FLOAT_EQ(music->backGround->volume(), 0.225f);
    // MainMenu's scenery must be gone: had it survived the load, there would be three objects.
    EXPECT_EQ(w.engine.FindObjectsWithTag("Untagged").size(), 2u);  // sound object and this scene's scenery
}
