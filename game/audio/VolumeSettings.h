// The stored volumes shared by Music and FXSound: their keys, how a missing key reads,
// and the volume steps of the settings screen.
//
// Depends on the scene core (Engine::store) and the settings store.
#pragma once

#include <cmath>
#include <string_view>

#include "engine/scene.h"
#include "engine/store.h"

namespace volume_settings {

inline constexpr std::string_view kMusicVolume = "backGroundVolume";
inline constexpr std::string_view kFxVolume = "fxSoundVolume";
inline constexpr std::string_view kMusicPref = "Music_pref";
inline constexpr std::string_view kFxPref = "FX_pref";
inline constexpr std::string_view kTransmission = "tranmission";

// The stored float under key, or `absent` when the key has never been written (or the
// engine runs without a store, as some tools do).
inline float StoredOr(const eng::Engine& engine, std::string_view key, float absent) {
    if (!engine.hasStore() || !engine.store().HasKey(key)) return absent;
    return engine.store().GetFloat(key);
}

inline bool HasStored(const eng::Engine& engine, std::string_view key) {
    return engine.hasStore() && engine.store().HasKey(key);
}

inline void StoreFloat(const eng::Engine& engine, std::string_view key, float value) {
    if (engine.hasStore()) engine.store().SetFloat(key, value);
}

inline void StoreInt(const eng::Engine& engine, std::string_view key, int value) {
    if (engine.hasStore()) engine.store().SetInt(key, value);
}

// volume + step without float drift: ten steps of 0.025 from 0.25 land on 0 exactly (not
// on -1.9e-9 or 1.4e-9), so the bounds of the settings screen hold to the last step.
inline float Step(float volume, float step) { return std::round((volume + step) * 1e6f) / 1e6f; }

}  // namespace volume_settings
