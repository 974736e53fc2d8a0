// SoundController: the layered engine sound by speed and throttle, gear-shift glides, and
// crash sounds, driven through CarSoundInput (speed, the car's top speed, throttle).
#include <gtest/gtest.h>

#include <cmath>

#include "content/audio/SoundSetup.h"
#include "content/race/car_tuning.h"
#include "game/audio/SoundController.h"
#include "sound_world.h"
#include "support/race_fixture.h"

using sound_test::SoundWorld;
using sound_test::TestClips;

namespace {

struct Car : SoundWorld {
    Car() {
        clips = TestClips();
        eng::Object& o = engine.CreateObject("Car");
        sc = &sounds::AddCarSound(o, clips);
        // Reads the fixture's input anew at each call, so a test just assigns to it. The lambda
        // holds this, so a Car must stay where it was built.
        sc->readCar = [this] { return input; };
    }
    // The D layer stands for the pitched layers, which share one pitch.
    float Pitch() const { return sc->DAudio->pitch(); }

    sounds::GameSounds clips;
    SoundController* sc = nullptr;
    CarSoundInput input{.speed = 0, .topSpeed = 40, .throttle = 0};
};

}  // namespace

TEST(SoundController, CreationScalesTheLayersAndAddsTheSourcesInOrder) {
    Car car;
    car.Frame();
    EXPECT_FLOAT_EQ(car.sc->DVolume, 0.4f);
    EXPECT_FLOAT_EQ(car.sc->EVolume, 0.4f);
    EXPECT_FLOAT_EQ(car.sc->FVolume, 0.4f);
    EXPECT_FLOAT_EQ(car.sc->LVolume, 0.4f);
    EXPECT_FLOAT_EQ(car.sc->windVolume, 0.4f);
    EXPECT_FLOAT_EQ(car.sc->KVolume, 0.7f);
    EXPECT_FLOAT_EQ(car.sc->crashTime, 1.4f);  // the longer of the two crash clips

    struct Want {
        const char* name;
        eng::ClipRef clip;
        bool loop, playing;
    } want[] = {
        {"DAudio", car.clips.engine[0], true, true},
        {"EAudio", car.clips.engine[1], true, true},
        {"FAudio", car.clips.engine[2], true, true},
        {"KAudio", car.clips.engine[3], true, true},
        {"LAudio", car.clips.engine[4], true, true},
        {"windAudio", car.clips.wind, true, true},
        {"tunnelAudio", car.clips.tunnel, true, false},
        {"skidAudio", car.clips.skidLoop, true, true},
        {"carAudio", nullptr, false, false},
        {"backgroundMusic", car.clips.raceBackground, true, true},
    };
    const auto sources = car.sc->object().GetAll<eng::AudioSource>();
    ASSERT_EQ(sources.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(sources[i]->sourceName(), want[i].name);
        EXPECT_EQ(sources[i]->clip(), want[i].clip) << want[i].name;
        EXPECT_EQ(sources[i]->loop(), want[i].loop) << want[i].name;
        EXPECT_EQ(sources[i]->isPlaying(), want[i].playing) << want[i].name;
    }
    // Volumes that nothing changes later keep their creation values.
    EXPECT_FLOAT_EQ(car.sc->LAudio->volume(), 0.4f);
    EXPECT_FLOAT_EQ(car.sc->tunnelAudio->volume(), 1.0f);
    EXPECT_EQ(car.sc->skidAudio->volume(), 0.0f);
    EXPECT_FLOAT_EQ(car.sc->backgroundMusic->volume(), 0.6f);
}

TEST(SoundController, StandstillWithoutThrottleIdlesInSoundGearZero) {
    Car car;
    car.Frames(3);
    EXPECT_EQ(car.sc->gear, 0);
    for (auto* s : {&car.sc->DAudio, &car.sc->EAudio, &car.sc->FAudio, &car.sc->LAudio, &car.sc->tunnelAudio})
        EXPECT_FLOAT_EQ((*s)->pitch(), 0.7f) << (*s)->sourceName();
    EXPECT_EQ(car.sc->DAudio->volume(), 0.0f);                       // pitch below startPitch
    EXPECT_FLOAT_EQ(car.sc->FAudio->volume(), 0.7f * 0.8f * 0.4f);   // 0.7 × 0.8 × FVolume
    EXPECT_FLOAT_EQ(car.sc->EAudio->volume(), 0.8f * 0.89f * 0.4f);  // 0.8 × 0.89 × EVolume
    EXPECT_EQ(car.sc->KAudio->volume(), 0.0f);
    EXPECT_EQ(car.sc->windAudio->volume(), 0.0f);
    EXPECT_FLOAT_EQ(car.sc->KAudio->pitch(), 1.0f);  // K and wind are never pitched
    EXPECT_FLOAT_EQ(car.sc->windAudio->pitch(), 1.0f);
}

TEST(SoundController, ATenthOfTopSpeedAtFullThrottle) {
    Car car;
    car.input = {.speed = 4, .topSpeed = 40, .throttle = 1};
    car.Frame();
    EXPECT_EQ(car.sc->gear, 0);  // s = 6 sin(0.1 π/2) ≈ 0.939
    EXPECT_NEAR(car.Pitch(), 1.59f, 0.005f);
    EXPECT_NEAR(car.sc->prevPitchFactor, 0.9386f, 1e-3f);
    EXPECT_FLOAT_EQ(car.sc->KAudio->volume(), 0.1f * 0.7f);     // lerp(0, KVolume, f)
    EXPECT_FLOAT_EQ(car.sc->windAudio->volume(), 0.2f * 0.4f);  // lerp(0, windVolume, 2f)
    // Throttle only takes part of the fraction below half throttle.
    car.input.throttle = 0;
    car.Frame();
    EXPECT_NEAR(car.sc->prevPitchFactor, 0.3f * 0.9386f, 1e-3f);
}

TEST(SoundController, SoundGearOneComesAtAboutATenthOfTopSpeed) {
    Car car;
    car.input = {.speed = 4, .topSpeed = 40, .throttle = 1};
    car.Frame();
    float at = 0;
    for (int i = 0; i < 600 && at == 0; ++i) {
        car.input.speed += 0.001f;
        car.Frame();
        if (car.sc->gear == 1) at = car.input.speed;
    }
    EXPECT_NEAR(at, 4.265f, 0.002f);  // f = (2/π) asin(1/6) ≈ 0.1066
}

TEST(SoundController, AGearChangeGlidesForATenthOfASecondThenTheNewGearPitchApplies) {
    Car car;
    car.input = {.speed = 4.2f, .topSpeed = 40, .throttle = 1};
    car.Frame();
    const float before = car.sc->prevPitchFactor;
    car.input.speed = 4.3f;
    car.Frame();  // the glide's first step runs in this frame
    ASSERT_TRUE(car.sc->shiftingGear);
    EXPECT_EQ(car.sc->gear, 1);
    EXPECT_NEAR(car.Pitch(), eng::Lerp(1.17f, 1.65f, before), 1e-5f);
    std::vector<float> pitches = {car.Pitch()};
    int frames = 1;
    while (car.sc->shiftingGear && frames < 60) {
        car.Frame();
        ++frames;
        pitches.push_back(car.Pitch());
    }
    // Six steps of 1/60 s reach the 0.1 s; the seventh frame ends the glide.
    EXPECT_EQ(frames, 7);
    for (size_t i = 1; i + 1 < pitches.size(); ++i) EXPECT_LT(pitches[i], pitches[i - 1]) << i;
    EXPECT_GT(pitches[pitches.size() - 2], 1.17f);  // sliding towards 1.17, not there yet
    car.Frame();
    const float s = SoundController::Sinerp(0, 6, 4.3f / 40.0f);
    EXPECT_NEAR(car.Pitch(), eng::Lerp(0.85f, 1.76f, s - 1), 1e-5f);
}

TEST(SoundController, ShiftingDownBlipsFromLowPitchTowardsShiftPitch) {
    Car car;
    car.input = {.speed = 4.4f, .topSpeed = 40, .throttle = 1};
    car.Frames(10);  // up into gear 1 and through its glide
    ASSERT_EQ(car.sc->gear, 1);
    ASSERT_FALSE(car.sc->shiftingGear);
    car.input.speed = 3.0f;
    car.Frame();
    ASSERT_TRUE(car.sc->shiftingGear);
    EXPECT_EQ(car.sc->gear, 0);
    std::vector<float> pitches = {car.Pitch()};
    while (car.sc->shiftingGear) {
        car.Frame();
        pitches.push_back(car.Pitch());
    }
    EXPECT_FLOAT_EQ(pitches.front(), 1.17f);
    for (size_t i = 1; i + 1 < pitches.size(); ++i) EXPECT_GT(pitches[i], pitches[i - 1]);
    EXPECT_LT(pitches[pitches.size() - 2], 1.44f);
}

TEST(SoundController, OneGlidePerGearChangeAndOnlyKAndWindFollowSpeedDuringIt) {
    Car car;
    car.input = {.speed = 0, .topSpeed = 40, .throttle = 1};
    car.Frame();
    int glides = 0, changes = 0, lastGear = 0;
    bool wasShifting = false;
    for (int i = 0; i < 3000; ++i) {
        car.input.speed = float(i) * 0.014f;  // 0 to 42 m/s: every sound gear up to 6
        const float pitchBefore = car.Pitch();
        car.Frame();
        if (car.sc->shiftingGear && !wasShifting) ++glides;
        if (car.sc->gear != lastGear) ++changes;
        if (car.sc->shiftingGear && wasShifting) {
            // Mid-glide the pitch follows the glide (falling), never the speed (rising).
            EXPECT_LE(car.Pitch(), pitchBefore + 1e-6f);
            EXPECT_FLOAT_EQ(car.sc->KAudio->volume(), eng::Lerp(0, 0.7f, car.input.speed / 40));
        }
        wasShifting = car.sc->shiftingGear;
        lastGear = car.sc->gear;
    }
    EXPECT_EQ(car.sc->gear, 6);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(glides, changes);
    EXPECT_NEAR(car.Pitch(), 1.25f, 1e-5f);  // full speed factor: gear 6 with fraction 0
}

TEST(SoundController, CrashSoundsByImpactAndOneAtATime) {
    // The high clip joins only above 0.9, where the boundary case still plays the low clip alone.
    // The low clip's volume equals the factor; the high clip at 0.95 plays at 0.975.
    struct Case {
        float factor;
        std::vector<std::string> clips;
        std::vector<float> volumes;
    } cases[] = {
        {0.95f, {"crashHigh", "crashLow"}, {0.975f, 0.95f}},
        {0.9f, {"crashLow"}, {0.9f}},
        {0.5f, {"crashLow"}, {0.5f}},
    };
    for (const Case& c : cases) {
        // A new car for each case, since a crash soon after another would be ignored.
        Car car;
        car.Frame();
        car.OpenTrace("crash.jsonl");
        // The routine runs up to its first wait straight away, so the sounds can be checked
        // without another frame.
        car.sc->StartRoutine(car.sc->Crash(c.factor));
        EXPECT_EQ(car.sc->crashesStarted, 1);
        EXPECT_EQ(car.sc->carAudio->oneShotCount(), c.clips.size()) << c.factor;
        const auto lines = car.SoundLines();
        ASSERT_EQ(lines.size(), c.clips.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("\"clip\":\"" + c.clips[i] + "\""), std::string::npos) << lines[i];
            char volume[32];
            // %g drops the float's rounding tail, and the trailing comma keeps 0.9 from matching
            // 0.95.
            std::snprintf(volume, sizeof volume, "\"volume\":%g,", double(c.volumes[i]));
            EXPECT_NE(lines[i].find(volume), std::string::npos) << lines[i] << " wants " << volume;
        }
    }
}

TEST(SoundController, TwoCrashesWithinTheCrashTimeGiveOneSound) {
    Car car;
    car.Frame();
    car.sc->StartRoutine(car.sc->Crash(0.8f));
    car.Frames(30);  // half a second: the first crash still counts
    // Strong enough to play both clips if it were accepted, so the count of one shows that it was
    // ignored.
    car.sc->StartRoutine(car.sc->Crash(1.0f));
    EXPECT_EQ(car.sc->crashesStarted, 1);
    EXPECT_EQ(car.sc->carAudio->oneShotCount(), 1u);  // only the first crash's low clip
    EXPECT_TRUE(car.sc->OneShotLimitReached());
    // 90 frames in all, 1.5 s since the first crash.
    car.Frames(60);  // past the 1.4 s crash time
    EXPECT_EQ(car.sc->crashesStarted, 0);
    EXPECT_FALSE(car.sc->OneShotLimitReached());
    car.sc->StartRoutine(car.sc->Crash(1.0f));
    // Both clips of the new crash count; the first crash's 0.9 s low clip has ended and no longer
    // does.
    EXPECT_EQ(car.sc->carAudio->oneShotCount(), 2u);  // a later crash is heard again
}

// Every car climbs through the sound gears over its own speed range, from its tuning's top
// speed: the same share of it gives the same sound gear on the slowest and the fastest car.
TEST(SoundController, TheSoundGearsSpanEachCarsOwnSpeedRange) {
    struct Step {
        float shareOfTopSpeed;
        int gear;
    };
    // s = 6 sin(f π/2): gear g from f = (2/π) asin(g/6), i.e. 0.107, 0.216, 0.333, 0.465, 0.627, 1.
    const Step steps[] = {{0, 0},     {0.05f, 0}, {0.15f, 1}, {0.25f, 2}, {0.4f, 3},
                          {0.55f, 4}, {0.7f, 5},  {0.95f, 5}, {1.0f, 6},  {1.2f, 6}};
    for (const int carNumber : {0, 5}) {
        const float top = content::PlayerCarTuningFor(carNumber).expectedTopSpeed;
        SCOPED_TRACE(testing::Message() << "car " << carNumber << ", top speed " << top);
        Car car;
        car.input = {.speed = 0, .topSpeed = top, .throttle = 1};
        for (const Step& step : steps) {
            car.input.speed = step.shareOfTopSpeed * top;
            car.Frames(10);  // through any glide
            EXPECT_EQ(car.sc->gear, step.gear) << step.shareOfTopSpeed * top << " m/s";
            EXPECT_FALSE(car.sc->shiftingGear);
        }
    }
    // The two cars' top speeds differ: at the slow car's top speed the fast one is still
    // climbing through its gears, short of the top one.
    const float slowTop = content::PlayerCarTuningFor(0).expectedTopSpeed;
    const float fastTop = content::PlayerCarTuningFor(5).expectedTopSpeed;
    ASSERT_LT(slowTop, fastTop * 0.9f);
    Car fast;
    fast.input = {.speed = slowTop, .topSpeed = fastTop, .throttle = 1};
    fast.Frames(10);
    EXPECT_GE(fast.sc->gear, 3);
    EXPECT_LE(fast.sc->gear, 5);
}

// In the race scene each car's sound has its tuning's top speed and hears the car's
// throttle: at the start signal the automatic gearbox opens it and the sound climbs.
TEST(SoundController, TheRaceCarsSoundClimbsWithItsOwnSpeedAndThrottle) {
    race_test::SceneOptions o;
    o.carNumber = 5;
    o.withCamera = false;
    o.extra = [](eng::Engine& e) {
        sounds::AddCarSound(*e.FindObject("Player Car")).topSpeed = content::PlayerCarTuningFor(5).expectedTopSpeed;
    };
    race_test::RaceScene s(o);
    SoundController* sc = s.car->Get<SoundController>();
    ASSERT_NE(sc, nullptr);
    s.StartRace();
    s.Run(0.5f);
    EXPECT_FLOAT_EQ(s.myCar->throttle, 1);
    // Held at 60 % of its top speed: sound gear 4 (f from 0.465 to 0.627), at full throttle.
    const float top = content::PlayerCarTuningFor(5).expectedTopSpeed;
    for (int i = 0; i < 30; ++i) {
        s.body().setVelocity(s.car->transform().forward() * (0.6f * top));
        s.Frame();
    }
    EXPECT_EQ(sc->gear, 4);
    const float f = glm::length(s.body().velocity()) / top;
    const float sg = SoundController::Sinerp(0, 6, f);
    EXPECT_NEAR(sc->DAudio->pitch(), SoundController::GearPitch(4, sg - 4), 0.02f) << "full throttle: all the fraction";
}

TEST(SoundController, ReadsItsCarWhenNoReadingsAreGiven) {
    SoundWorld w;
    auto clips = TestClips();
    eng::Object& o = w.engine.CreateObject("Car");
    // readCar is left unset, so the controller looks for a car on its own object and, finding
    // none, behaves as at a standstill.
    SoundController& sc = sounds::AddCarSound(o, clips);
    w.Frame();
    EXPECT_FALSE(sc.car);  // no MyCar on this object: the sound idles
    EXPECT_EQ(sc.gear, 0);
    EXPECT_FLOAT_EQ(sc.DAudio->pitch(), 0.7f);
}
