// Music: the background music (menu and race tracks), the simple engine loop whose pitch
// the player car drives, and the tyre-skid voices. Sits on the one sound object next to
// FXSound and is reached by the other screens through named messages.
//
// Depends on the scene core, audio (sources, clips) and the settings store (volumes).
#pragma once

#include <vector>

#include "engine/audio.h"
#include "engine/scene.h"

class Music : public eng::Cloneable<Music, eng::Behaviour> {
public:
    // --- designer fields ---
    eng::ClipRef backGround_Music;     // menu music
    eng::ClipRef backGround_gamePlay;  // race music
    eng::ClipRef car_Sound;            // engine loop
    eng::ClipRef skidSoundClip;        // tyre skid

    // Pitch for the engine loop; written by the player car, 0 when Music starts.
    static float car_SoundPitch;

    // --- sources (added at run time) ---
    eng::Ref<eng::AudioSource> skidSound;        // the most recent skid voice
    eng::Ref<eng::AudioSource> backGround;       // the music (looping)
    eng::Ref<eng::AudioSource> carSound_Source;  // the current engine loop (looping)

    void Start() override;
    const eng::MessageTable& Messages() const override;

    void playSound();
    void VolumeUp_Music();
    void VolumeDown_Music();
    void gamePlaySound();
    void menuSound();
    void playCarSound();
    void adjustPitch();
    void adjustVolume();
    void adjustCarFX();
    void addCarSoundVolume();
    void playSkiddingSound();

    // Skid voices and engine loops this behaviour has made (bounded: see playSkiddingSound).
    size_t skidVoiceCount() const { return skidVoices_.size(); }
    size_t carLoopCount() const { return carLoops_.size(); }

private:
    eng::AudioSource& FreeSource(std::vector<eng::Ref<eng::AudioSource>>& pool, const char* name);
    std::vector<eng::Ref<eng::AudioSource>> skidVoices_;
    std::vector<eng::Ref<eng::AudioSource>> carLoops_;
};
