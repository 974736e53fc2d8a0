// SoundController: layered engine sound, wind, background track and crashes (see
// SoundController.h).
#include "game/audio/SoundController.h"

#include <algorithm>
#include <cmath>

#include "game/player/MyCar.h"

namespace {
constexpr float kHalfPi = 1.57079632679f;
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Creation
// ---------------------------------------------------------------------------
eng::AudioSource& SoundController::AddSource(const char* name, eng::ClipRef clip, bool loop, float volume, bool play) {
    auto& s = object().Add<eng::AudioSource>(
        eng::AudioSourceDef{.name = name, .clip = std::move(clip), .loop = loop, .volume = volume});
    if (play) s.Play();
    return s;
}

void SoundController::Start() {
    car = object().Get<MyCar>();
    // The layer settings become the layers' maxima.
    DVolume *= 0.4f;
    // Scaled in place, because Update and SetVolume later read these fields as the layers' maxima.
    // Start must therefore run only once: a setting of 1 becomes 0.4, and a second run would make
    // it 0.16. The scaling also has to precede the AddSource calls, which take the scaled values.
    EVolume *= 0.4f;
    FVolume *= 0.4f;
    LVolume *= 0.4f;
    windVolume *= 0.4f;
    KVolume *= 0.7f;

    DAudio = &AddSource("DAudio", D, true, DVolume, true);
    EAudio = &AddSource("EAudio", E, true, EVolume, true);
    FAudio = &AddSource("FAudio", F, true, FVolume, true);
    KAudio = &AddSource("KAudio", K, true, KVolume, true);
    LAudio = &AddSource("LAudio", L, true, LVolume, true);
    windAudio = &AddSource("windAudio", wind, true, windVolume, true);
    tunnelAudio = &AddSource("tunnelAudio", tunnelSound, true, tunnelVolume, false);
    skidAudio = &AddSource("skidAudio", skidSound, true, 0, true);
    carAudio = &AddSource("carAudio", nullptr, false, 1, false);
    backgroundMusic = &AddSource("backgroundMusic", BackgroundMusic, true, BackgroundMusicVolume, true);

    const float low = crashLowSpeedSound ? crashLowSpeedSound->length() : 0.0f;
    const float high = crashHighSpeedSound ? crashHighSpeedSound->length() : 0.0f;
    // With no crash clip at all, crashTime keeps its default of 0.2 s; with one, the missing clip
    // counts as length 0.
    if (crashLowSpeedSound || crashHighSpeedSound) crashTime = std::max(low, high);
}

// An assigned readCar wins over the car. With neither, speed and throttle read 0, so the engine
// idles.
CarSoundInput SoundController::Read() const {
    if (readCar) return readCar();
    if (const MyCar* c = car.get()) return {c->speed(), topSpeed, c->throttle};
    return {.topSpeed = topSpeed};
}

// ---------------------------------------------------------------------------
// [SECTION] Every frame
// ---------------------------------------------------------------------------
float SoundController::Sinerp(float start, float end, float value) {
    // Quarter sine wave: steep at first, flat near the end. Half of top speed already gives 6 *
    // sin(45°) = 4.24, so the low sound gears pass quickly and the high ones are stretched out.
    return eng::Lerp(start, end, std::sin(value * 3.14159265f * 0.5f));
}

// Gears 3 to 6 share the last range. In gear 0, p = 0.5 gives 0.7 + 0.5 * 0.95 = 1.175.
float SoundController::GearPitch(int g, float p) {
    switch (g) {
        case 0: return eng::Lerp(idlePitch, highPitchFirst, p);
        case 1: return eng::Lerp(startPitch, highPitchSecond, p);
        case 2: return eng::Lerp(lowPitch, highPitchThird, p);
        default: return eng::Lerp(medPitch, highPitchFourth, p);
    }
}

void SoundController::Update() {
    const CarSoundInput in = Read();
    // The speed factor: the share of the car's top speed, so every car climbs through all
    // its sound gears over its own speed range.
    const float ratio = in.topSpeed > 0 ? in.speed / in.topSpeed : 0.0f;
    // The self-comparison fails only for NaN, which then counts as standing still.
    const float f = eng::Clamp01(ratio == ratio ? ratio : 0.0f);
    if (KAudio) KAudio->setVolume(eng::Lerp(0, KVolume, f));
    // The doubled factor brings the wind to its full volume at half of top speed.
    if (windAudio) windAudio->setVolume(eng::Lerp(0, windVolume, 2 * f));
    // During a glide GearShift owns pitch and volume, and gear and prevPitchFactor keep their
    // values until it ends.
    if (shiftingGear) return;

    const float s = Sinerp(0, float(topGear), f);
    const int g = int(s);
    const float r = s - float(g);
    // r is the progress through the sound gear. Without throttle only 30% of it counts; from half
    // throttle up, all of it. At r = 0.5 that is p = 0.15 or 0.5.
    const float p = 0.3f * r + 0.7f * r * eng::Clamp01(in.throttle * 2);
    if (g == gear) {
        const float pitch = GearPitch(g, p);
        SetPitch(pitch);
        SetVolume(pitch);
    } else {
        // Must come before the two assignments below: it needs the old gear and the pitch factor
        // of the last frame outside a glide.
        StartRoutine(GearShift(prevPitchFactor, gear, g > gear));  // its first step runs now
        gear = g;
    }
    prevPitchFactor = p;
}

void SoundController::SetPitch(float pitch) {
    for (auto* s : {&DAudio, &EAudio, &FAudio, &LAudio, &tunnelAudio})
        if (*s) (*s)->setPitch(pitch);
}

// D fades in with pitch: silent up to 0.85, half at 1.305, full from 1.76. F and E never fall
// silent this way: at low pitch and no throttle F keeps 0.8 * 0.7 = 56% of its maximum, and E
// about 71%. L's volume is not touched here.
void SoundController::SetVolume(float pitch) {
    const float throttle = eng::Clamp01(Read().throttle);
    const float v = eng::Clamp01((pitch - startPitch) / (highPitchSecond - startPitch));
    if (DAudio) DAudio->setVolume(eng::Lerp(0, DVolume, v));
    const float a = eng::Lerp(0.8f * FVolume, FVolume, v);
    if (FAudio) FAudio->setVolume(0.7f * a + 0.3f * a * throttle);
    const float b = eng::Lerp(0.89f * EVolume, EVolume, v);
    if (EAudio) EAudio->setVolume(0.8f * b + 0.2f * b * throttle);
}

// ---------------------------------------------------------------------------
// [SECTION] Routines
// ---------------------------------------------------------------------------
eng::Routine SoundController::GearShift(float oldPitchFactor, int oldGear, bool shiftUp) {
    shiftingGear = true;
    float timer = 0;
    while (timer < gearShiftTime) {
        float pitch;
        if (shiftUp) {
            // Revs fall from where the old gear was towards the bottom of the next one.
            const float factor = eng::Lerp(oldPitchFactor, 0, timer / gearShiftTime);
            // Leaving gear 0 at factor 0.5 starts at 1.17 + 0.5 * 0.48 = 1.41 and falls towards
            // 1.17.
            pitch = eng::Lerp(lowPitch, oldGear == 0 ? highPitchFirst : highPitchSecond, factor);
        } else {
            // A blip of revs on the way down.
            pitch = eng::Lerp(lowPitch, shiftPitch, eng::Lerp(0, 1, timer / gearShiftTime));
        }
        SetPitch(pitch);
        SetVolume(pitch);
        // Advances by frame time, so the number of steps depends on the frame rate: frames of 0.03
        // s give four steps, at 0, 0.03, 0.06 and 0.09.
        timer += time().deltaTime;
        co_await eng::NextFrame{};
    }
    shiftingGear = false;
}

eng::Routine SoundController::Crash(float volumeFactor) {
    // With oneShotLimit at 0, one crash still being counted is enough to turn the next away.
    if (crashesStarted > 3 || OneShotLimitReached()) co_return;
    if (carAudio) {
        // A hard hit layers both clips. At factor 0.95 and volumes of 1, the high-speed clip plays
        // at 0.975 and the low-speed one at 0.95.
        if (volumeFactor > 0.9f)
            carAudio->PlayOneShot(crashHighSpeedSound, eng::Clamp01((0.5f * volumeFactor + 0.5f) * crashHighVolume));
        carAudio->PlayOneShot(crashLowSpeedSound, eng::Clamp01(volumeFactor * crashLowVolume));
    }
    ++crashesStarted;
    // Holds the count for the longer clip's length, so the next crash cannot overlap this one.
    co_await eng::Wait{crashTime};
    --crashesStarted;
}
