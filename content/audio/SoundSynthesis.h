// The game's sounds, made by our own synthesis: music loops, the engine layers, the
// environment and crash sounds and the button clicks. Each function is deterministic in
// its seed and returns raw PCM; GameSounds.h turns the set into engine audio clips.
//
// Depends on Synth.h only (no engine), so every sound can be rendered and measured alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "content/audio/Synth.h"

namespace sounds {

// ---------------------------------------------------------------------------
// [SECTION] Music (stereo, seamless loops)
// ---------------------------------------------------------------------------

// Each is also made in pieces, handed in order to `out` (interleaved stereo floats, the
// same samples): a clip that keeps them as 16-bit then never holds the floats whole.
using SampleSink = std::function<void(std::span<const float>)>;

// Relaxed synth-pop for the menus: keys, pad, bass, lead and a laid-back beat.
synth::Pcm MenuMusic(uint64_t seed);
void MenuMusic(uint64_t seed, const SampleSink& out);
// Driving minor-key track for races: four-on-the-floor drums, bass, arpeggio, lead.
synth::Pcm RaceMusic(uint64_t seed);
void RaceMusic(uint64_t seed, const SampleSink& out);
// The car's own background track: an ambient bed in the race music's key and tempo,
// a fifth of its length, so that the two line up when both play from the start of a race.
synth::Pcm RaceBackground(uint64_t seed);
void RaceBackground(uint64_t seed, const SampleSink& out);
// Their lengths in (stereo) frames at kMusicRate, known without rendering them.
constexpr int kMusicRate = 32000;
size_t MenuMusicFrames(uint64_t seed);
size_t RaceMusicFrames(uint64_t seed);
size_t RaceBackgroundFrames(uint64_t seed);

// ---------------------------------------------------------------------------
// [SECTION] Engine (mono loops)
// ---------------------------------------------------------------------------

// The five layers of the car's engine. All the pitched ones share one firing frequency
// at pitch 1 (kEngineFiringHz), so they blend into one engine at any common pitch.
enum class EngineLayer {
    D,  // high-rev scream: bright upper harmonics; the controller fades it in with revs
    E,  // exhaust body: the main tone, always present
    F,  // intake growl: noisy, throttle-sensitive texture
    K,  // road and drivetrain roar: unpitched, rises with speed
    L,  // low mechanical rumble and sub-harmonic burble, constant
};
constexpr float kEngineFiringHz = 120.0f;
synth::Pcm EngineLayerSound(EngineLayer layer, uint64_t seed);
// The simple engine loop that Music pitches by engine revs (0.25 at idle upwards).
constexpr float kSimpleEngineFiringHz = 150.0f;
synth::Pcm SimpleEngineLoop(uint64_t seed);

// ---------------------------------------------------------------------------
// [SECTION] Environment and impacts
// ---------------------------------------------------------------------------
synth::Pcm Wind(uint64_t seed);       // loop: gusty air rush with a faint whistle
synth::Pcm Tunnel(uint64_t seed);     // loop: low reverberant roar of an enclosed road
synth::Pcm Skid(uint64_t seed);       // one-shot: a short tyre squeal, soft edges (stacks well)
synth::Pcm SkidLoop(uint64_t seed);   // loop: sustained squeal
synth::Pcm CrashLow(uint64_t seed);   // one-shot: thump and crunch
synth::Pcm CrashHigh(uint64_t seed);  // one-shot: heavy metal impact with glass

// ---------------------------------------------------------------------------
// [SECTION] Button clicks (mono one-shots, each recognisably different)
// ---------------------------------------------------------------------------
enum class Click { Menu, Settings, SetCar, Select, Race };
synth::Pcm ButtonClick(Click click, uint64_t seed);

}  // namespace sounds
