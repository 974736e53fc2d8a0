// The player's choices as the store keeps them (car, track, lap count), read so that a
// value out of range, from a damaged or hand-edited store, falls back to the default
// instead of indexing past a table or starting a race that never ends.
#pragma once

#include "engine/scene.h"
#include "engine/store.h"

namespace stored_choices {

constexpr int kCarCount = 6;
constexpr int kTrackCount = 3;
constexpr int kMaxLaps = 4;
constexpr int kDefaultLaps = 3;

inline int StoredInt(const eng::Engine& e, std::string_view key) { return e.hasStore() ? e.store().GetInt(key) : 0; }

inline bool LapsInRange(int laps) { return laps >= 1 && laps <= kMaxLaps; }

// 1 to kMaxLaps; the default when the store holds none or one out of range.
inline int Laps(const eng::Engine& e) {
    const int laps = StoredInt(e, "NumberofLap");
    return LapsInRange(laps) ? laps : kDefaultLaps;
}

// Stores the default lap count when the stored one is absent or out of range, so every
// screen and the race agree on it.
inline void EnsureLaps(eng::Engine& e) {
    if (e.hasStore() && !LapsInRange(e.store().GetInt("NumberofLap"))) e.store().SetInt("NumberofLap", kDefaultLaps);
}

// 0 to kCarCount - 1; car 0 when out of range.
inline int CarNumber(const eng::Engine& e) {
    const int car = StoredInt(e, "CarNumber");
    return car >= 0 && car < kCarCount ? car : 0;
}

// 0 to kTrackCount - 1; the first track when out of range.
inline int SelectedTrack(const eng::Engine& e) {
    const int track = StoredInt(e, "SelectedTrack");
    return track >= 0 && track < kTrackCount ? track : 0;
}

}  // namespace stored_choices
