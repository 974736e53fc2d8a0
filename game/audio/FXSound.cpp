// FXSound: button clicks on one effects source, and the sound object's survival across
// scene loads (see FXSound.h).
#include "game/audio/FXSound.h"

#include "game/audio/VolumeSettings.h"

namespace vs = volume_settings;

namespace {
constexpr float kFxMax = 1.0f;
constexpr float kFxStep = 0.1f;
}  // namespace

const eng::MessageTable& FXSound::Messages() const {
    // The table is a function-local static, built on the first call and shared by every instance.
    // The strings are what senders use (Credits sends "buttonPressed_Menu"), so a handler renamed
    // here must be renamed at its senders too.
    static const eng::MessageTable table = {
        eng::Handler("VolumeUp_FX", &FXSound::VolumeUp_FX),
        eng::Handler("VolumeDown_FX", &FXSound::VolumeDown_FX),
        eng::Handler("buttonPressed_Race", &FXSound::buttonPressed_Race),
        eng::Handler("buttonPressed_Menu", &FXSound::buttonPressed_Menu),
        eng::Handler("buttonPressed_Select", &FXSound::buttonPressed_Select),
        eng::Handler("buttonPressed_SetCar", &FXSound::buttonPressed_SetCar),
        eng::Handler("buttonPressed_Settings", &FXSound::buttonPressed_Settings),
    };
    return table;
}

void FXSound::Start() { playSound(); }

void FXSound::playSound() {
    auto& s = object().Add<eng::AudioSource>(eng::AudioSourceDef{.name = "fxSound", .loop = true});
    fxSound = &s;
    object().dontDestroyOnLoad = true;
    s.setVolume(vs::StoredOr(engine(), vs::kFxVolume, kFxMax));
}

// The preference is stored before the checks, so a press at full volume still records 1 but leaves
// the stored volume alone. Below that, one step from 0.5 gives 0.6.
void FXSound::VolumeUp_FX() {
    vs::StoreInt(engine(), vs::kFxPref, 1);
    if (!fxSound || fxSound->volume() >= kFxMax) return;
    fxSound->setVolume(vs::Step(fxSound->volume(), kFxStep));
    vs::StoreFloat(engine(), vs::kFxVolume, fxSound->volume());
}

void FXSound::VolumeDown_FX() {
    vs::StoreInt(engine(), vs::kFxPref, 0);
    if (!fxSound) return;
    fxSound->setVolume(vs::Step(fxSound->volume(), -kFxStep));  // the source holds it at 0
    // Stores what the source reports rather than the computed step, so a press at 0 saves the held
    // 0 and not -0.1.
    vs::StoreFloat(engine(), vs::kFxVolume, fxSound->volume());
}

void FXSound::Click(const eng::ClipRef& clip) {
    // Until playSound has set fxSound, a click is silently dropped.
    if (fxSound) fxSound->PlayOneShot(clip);  // at the source's own volume
}

void FXSound::buttonPressed_Race() { Click(buttonRace_Sound); }
void FXSound::buttonPressed_Menu() { Click(buttonMenu_Sound); }
void FXSound::buttonPressed_Select() { Click(buttonSelect_Sound); }
void FXSound::buttonPressed_SetCar() { Click(buttonSetCar_Sound); }
void FXSound::buttonPressed_Settings() { Click(buttonSettings_Sound); }
