// FXSound: the click sounds of the buttons, played as one-shots on one effects source at
// the stored effects volume. Keeps the sound object (and so Music) alive across scenes.
//
// Depends on the scene core, audio (sources, clips) and the settings store (volumes).
#pragma once

#include "engine/audio.h"
#include "engine/scene.h"

class FXSound : public eng::Cloneable<FXSound, eng::Behaviour> {
public:
    // --- designer fields ---
    eng::ClipRef buttonMenu_Sound;
    eng::ClipRef buttonSettings_Sound;
    eng::ClipRef buttonSetCar_Sound;
    eng::ClipRef buttonSelect_Sound;
    eng::ClipRef buttonRace_Sound;

    // The effects source: looping, no clip of its own; clicks play on it as one-shots.
    eng::Ref<eng::AudioSource> fxSound;

    void Start() override;
    const eng::MessageTable& Messages() const override;

    void playSound();
    void VolumeUp_FX();
    void VolumeDown_FX();
    void buttonPressed_Race();
    void buttonPressed_Menu();
    void buttonPressed_Select();
    void buttonPressed_SetCar();
    void buttonPressed_Settings();

private:
    void Click(const eng::ClipRef& clip);
};
