// Scene set-up helpers for sound, the way a scene editor would place them: the one sound
// object with Music and FXSound, and the engine sound on a player car, each with the
// game's clips in their designer fields.
//
// Depends on the game's audio behaviours and GameSounds.
#pragma once

#include <initializer_list>

#include "content/audio/GameSounds.h"
#include "engine/scene.h"

class Music;
class SoundController;

namespace sounds {

// The scene's Music: the existing one if the sound object is already there (it survives
// scene loads), else a new sound object "Sound" with Music and FXSound. Call it first in
// a scene set-up, before any car: Music must start before the car sends it messages.
Music& EnsureSoundObject(eng::Engine& engine, const GameSounds& clips = SharedGameSounds());

// Has the audio start making these songs in the background (when it will mix them), so
// that they are ready when the scene being built starts playing them.
void PrepareSongs(eng::Engine& engine, std::initializer_list<eng::ClipRef> songs);

// Adds the engine, wind, crash and background sound to a player car.
SoundController& AddCarSound(eng::Object& car, const GameSounds& clips = SharedGameSounds());

}  // namespace sounds
