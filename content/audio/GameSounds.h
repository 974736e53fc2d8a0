// The game's sound set as engine audio clips, built once from our own synthesis and
// handed to the scene set-ups, which put them in the behaviours' designer fields.
//
// Depends on engine/audio.h (clips) and SoundSynthesis.h.
#pragma once

#include <array>
#include <cstdint>

#include "content/audio/SoundSynthesis.h"
#include "engine/audio.h"

namespace sounds {

constexpr uint64_t kDefaultSoundSeed = 20240611;

struct GameSounds {
    // Music's clips
    eng::ClipRef menuMusic, raceMusic, carLoop, skid;
    // FXSound's clicks
    eng::ClipRef clickMenu, clickSettings, clickSetCar, clickSelect, clickRace;
    // SoundController's clips: engine layers in the order D, E, F, K, L
    std::array<eng::ClipRef, 5> engine;
    eng::ClipRef wind, tunnel, skidLoop, crashLow, crashHigh, raceBackground;
};

// Synthesises every sound (deterministic in the seed).
GameSounds BuildGameSounds(uint64_t seed = kDefaultSoundSeed);
// The set for this process, built on first use (or by StartBuildingGameSounds) and
// shared by every scene after that.
const GameSounds& SharedGameSounds();
// Starts building the shared set on a worker thread, for SharedGameSounds to wait for
// (nothing if it was started or built already). For the start of the program.
void StartBuildingGameSounds();
// Starts building the set as StartBuildingGameSounds does, and the menu song's synthesis
// on a worker of its own at once: for a launch that opens on the main menu with sound,
// which then finds its song made (or nearly) when it starts playing it.
void StartMenuSong();
// Waits for a build StartBuildingGameSounds started, and for a song StartMenuSong
// started (nothing if none): the program calls
// it before it returns from main, since the worker reads tables that the program's exit
// destroys.
void FinishBuildingGameSounds();

// Wraps synthesised PCM as a named clip.
eng::ClipRef MakeClip(const char* name, synth::Pcm pcm);
// A stereo song `frames` long, rendered by render(seed, sink) when first needed, in pieces
// straight into the clip's 16-bit samples.
eng::ClipRef MakeSongClip(const char* name, size_t frames, void (*render)(uint64_t, const SampleSink&), uint64_t seed);

}  // namespace sounds
