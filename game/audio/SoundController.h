// SoundController: the player car's engine sound (five looping layers whose pitch and
// volume follow a "sound gear" worked out from speed and throttle, with a short pitch
// glide at each change), wind, a looping background track, and crash sounds, one at a
// time. It is independent of the car's real gearbox: the sound gears climb from 0 at rest
// to the top one at the car's top speed, which the scene hands over with the car.
//
// Depends on the scene core, routines, audio, and MyCar (speed, throttle) through
// CarSoundInput, so the sound can also be driven without a car.
#pragma once

#include <functional>

#include "engine/audio.h"
#include "engine/scene.h"

class MyCar;

// What the engine sound reads from the car each frame.
struct CarSoundInput {
    float speed = 0;     // length of the rigid body's velocity, m/s
    float topSpeed = 0;  // the car's top speed on the flat, m/s (SoundController::topSpeed)
    float throttle = 0;  // MyCar.throttle: the throttle applied, 0..1
};

class SoundController : public eng::Cloneable<SoundController, eng::Behaviour> {
public:
    // --- designer fields ---
    eng::ClipRef D, E, F, K, L;                                             // the engine layers
    float DVolume = 1, EVolume = 1, FVolume = 1, KVolume = 1, LVolume = 1;  // scaled at creation
    eng::ClipRef wind;
    float windVolume = 1;
    eng::ClipRef tunnelSound;
    float tunnelVolume = 1;
    eng::ClipRef crashLowSpeedSound;
    float crashLowVolume = 1;
    eng::ClipRef crashHighSpeedSound;
    float crashHighVolume = 1;
    eng::ClipRef skidSound;
    eng::ClipRef BackgroundMusic;
    float BackgroundMusicVolume = 0.6f;
    // The car's top speed on the flat (m/s), from its tuning: the speed of the top sound
    // gear. Without one (0) the engine idles in sound gear 0 at any speed.
    float topSpeed = 0;

    // --- fixed settings ---
    static constexpr float gearShiftTime = 0.1f;
    float crashTime = 0.2f;  // replaced at creation by the longer crash clip
    static constexpr int topGear = 6;
    static constexpr float idlePitch = 0.7f;
    static constexpr float startPitch = 0.85f;
    static constexpr float lowPitch = 1.17f;
    static constexpr float medPitch = 1.25f;
    static constexpr float highPitchFirst = 1.65f;
    static constexpr float highPitchSecond = 1.76f;
    static constexpr float highPitchThird = 1.8f;
    static constexpr float highPitchFourth = 1.86f;
    static constexpr float shiftPitch = 1.44f;
    static constexpr int oneShotLimit = 0;

    // Where the readings come from. Empty: the MyCar of this object, found at creation.
    std::function<CarSoundInput()> readCar;

    // --- run-time state ---
    eng::Ref<MyCar> car;
    eng::Ref<eng::AudioSource> DAudio, EAudio, FAudio, KAudio, LAudio, windAudio, tunnelAudio, skidAudio, carAudio,
        backgroundMusic;
    int gear = 0;
    float prevPitchFactor = 0;
    bool shiftingGear = false;
    int crashesStarted = 0;
    int gearShiftsStarted = 0;  // nothing changes it

    void Start() override;
    void Update() override;

    void SetPitch(float pitch);
    void SetVolume(float pitch);
    static float Sinerp(float start, float end, float value);
    eng::Routine GearShift(float oldPitchFactor, int oldGear, bool shiftUp);
    // Started by the crash detector with a factor between 0.5 and 1.
    eng::Routine Crash(float volumeFactor);
    bool OneShotLimitReached() const { return crashesStarted + gearShiftsStarted > oneShotLimit; }

    // The engine pitch of a sound gear at pitch factor p (0..1) outside a glide.
    static float GearPitch(int gear, float p);

private:
    CarSoundInput Read() const;
    eng::AudioSource& AddSource(const char* name, eng::ClipRef clip, bool loop, float volume, bool play);
};
