// Where the player car reaches behaviours of other subsystems: the class-wide fields of
// Music, PauseController, SkiddingScript, checkPoints and the finish line's lap counters,
// and the lookups of Music and FXSound, in one place.
//
// Depends on the scene core, audio/Music.h, audio/FXSound.h, menus/PauseController.h,
// race/checkPoints.h, race/RaceGates.h and visuals/SkiddingScript.h.
#pragma once

#include "engine/scene.h"
#include "game/audio/FXSound.h"
#include "game/audio/Music.h"
#include "game/menus/PauseController.h"
#include "game/race/FinishLineScript.h"
#include "game/race/checkPoints.h"
#include "game/visuals/SkiddingScript.h"

namespace race_links {

// Music.car_SoundPitch: the engine loop's pitch, read by Music on "adjustPitch".
inline float& CarSoundPitch() { return Music::car_SoundPitch; }

// PauseController.showPauseMenu: the pause menu is up.
inline bool& ShowPauseMenu() { return PauseController::showPauseMenu; }

// SkiddingScript.skidAt: the sideways slip above which skid marks are laid.
inline float& SkidAt() { return SkiddingScript::skidAt; }

// checkPoints.collide: the player entered the checkpoint it was expected to (starts true).
inline bool& CheckpointsCollide() { return checkPoints::collide; }

// FinishLineScript.Car1Laps .. Car4Laps: the laps opponent k (0..3) has completed.
inline int OpponentLaps(int k) {
    const int* laps[4] = {&FinishLineScript::Car1Laps, &FinishLineScript::Car2Laps, &FinishLineScript::Car3Laps,
                          &FinishLineScript::Car4Laps};
    return k >= 0 && k < 4 ? *laps[k] : 0;
}

// The scene's Music and FXSound behaviours (the one sound object), or null.
inline eng::Behaviour* FindMusic(const eng::Engine& engine) { return engine.FindFirst<Music>(); }
inline eng::Behaviour* FindFXSound(const eng::Engine& engine) { return engine.FindFirst<FXSound>(); }

}  // namespace race_links
