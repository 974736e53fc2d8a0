// Scene set-up helpers for sound (see SoundSetup.h).
#include "content/audio/SoundSetup.h"

#include "engine/audio.h"
#include "game/audio/FXSound.h"
#include "game/audio/Music.h"
#include "game/audio/SoundController.h"

namespace sounds {

// Wires the game's clips into the audio behaviours of a scene. A scene set-up first gets its Music
// here, then adds the engine sound to each player car; songs can be prepared at any point. If a
// Music is already found it is returned as it stands, so the clips argument matters only when the
// sound object is created.
Music& EnsureSoundObject(eng::Engine& engine, const GameSounds& clips) {
    if (Music* existing = engine.FindFirst<Music>()) return *existing;
    eng::Object& o = engine.CreateObject("Sound");
    auto& music = o.Add<Music>();
    music.backGround_Music = clips.menuMusic;
    music.backGround_gamePlay = clips.raceMusic;
    music.car_Sound = clips.carLoop;
    music.skidSoundClip = clips.skid;
    auto& fx = o.Add<FXSound>();
    fx.buttonMenu_Sound = clips.clickMenu;
    fx.buttonSettings_Sound = clips.clickSettings;
    fx.buttonSetCar_Sound = clips.clickSetCar;
    fx.buttonSelect_Sound = clips.clickSelect;
    fx.buttonRace_Sound = clips.clickRace;
    return music;
}

void PrepareSongs(eng::Engine& engine, std::initializer_list<eng::ClipRef> songs) {
    // With no audio system the request is dropped and nothing is prepared.
    if (const eng::Audio* audio = engine.system<eng::Audio>())
        for (const eng::ClipRef& song : songs) audio->Prepare(song);
}

SoundController& AddCarSound(eng::Object& car, const GameSounds& clips) {
    auto& sc = car.Add<SoundController>();
    // The engine clips are taken by index in the order D, E, F, K, L, the same order as
    // EngineLayer.
    sc.D = clips.engine[0];
    sc.E = clips.engine[1];
    sc.F = clips.engine[2];
    sc.K = clips.engine[3];
    sc.L = clips.engine[4];
    sc.wind = clips.wind;
    sc.tunnelSound = clips.tunnel;
    sc.crashLowSpeedSound = clips.crashLow;
    sc.crashHighSpeedSound = clips.crashHigh;
    sc.skidSound = clips.skidLoop;
    sc.BackgroundMusic = clips.raceBackground;
    return sc;
}

}  // namespace sounds
