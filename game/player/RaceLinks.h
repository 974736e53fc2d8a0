// Where the player car reaches behaviours of other subsystems: the class-wide fields of
// Music, PauseController, SkiddingScript and checkPoints, and the lookups of Music and
// FXSound. The race's subsystems are written side by side; until a class exists its
// class-wide field lives here, with the same start value, so the car's own rules keep
// working and can be tested. Each link switches to the real class as soon as its header
// is in the tree, with no change to the car.
//
// Depends on the scene core and, when present, audio/Music.h, audio/FXSound.h,
// menus/PauseController.h, visuals/SkiddingScript.h and race/checkPoints.h.
#pragma once

#include "engine/scene.h"

#if __has_include("audio/Music.h")
#include "audio/Music.h"
#define TORQUELINE_HAS_MUSIC 1
#endif
#if __has_include("audio/FXSound.h")
#include "audio/FXSound.h"
#define TORQUELINE_HAS_FXSOUND 1
#endif
#if __has_include("menus/PauseController.h")
#include "menus/PauseController.h"
#define TORQUELINE_HAS_PAUSECONTROLLER 1
#endif
#if __has_include("visuals/SkiddingScript.h")
#include "visuals/SkiddingScript.h"
#define TORQUELINE_HAS_SKIDDINGSCRIPT 1
#endif
#if __has_include("race/checkPoints.h")
#include "race/checkPoints.h"
#define TORQUELINE_HAS_CHECKPOINTS 1
#endif

namespace race_links {

// Music.car_SoundPitch: the engine loop's pitch, read by Music on "adjustPitch".
inline float& CarSoundPitch() {
#ifdef TORQUELINE_HAS_MUSIC
    return Music::car_SoundPitch;
#else
    static float pitch = 0;
    return pitch;
#endif
}

// PauseController.showPauseMenu: the pause menu is up.
inline bool& ShowPauseMenu() {
#ifdef TORQUELINE_HAS_PAUSECONTROLLER
    return PauseController::showPauseMenu;
#else
    static bool show = false;
    return show;
#endif
}

// SkiddingScript.skidAt: the sideways slip above which skid marks are laid.
inline float& SkidAt() {
#ifdef TORQUELINE_HAS_SKIDDINGSCRIPT
    return SkiddingScript::skidAt;
#else
    static float skidAt = 0;
    return skidAt;
#endif
}

// checkPoints.collide: the player entered the checkpoint it was expected to (starts true).
inline bool& CheckpointsCollide() {
#ifdef TORQUELINE_HAS_CHECKPOINTS
    return checkPoints::collide;
#else
    static bool collide = true;
    return collide;
#endif
}

// The scene's Music and FXSound behaviours (the one sound object), or null.
inline eng::Behaviour* FindMusic([[maybe_unused]] const eng::Engine& engine) {
#ifdef TORQUELINE_HAS_MUSIC
    return engine.FindFirst<Music>();
#else
    return nullptr;
#endif
}

inline eng::Behaviour* FindFXSound([[maybe_unused]] const eng::Engine& engine) {
#ifdef TORQUELINE_HAS_FXSOUND
    return engine.FindFirst<FXSound>();
#else
    return nullptr;
#endif
}

}  // namespace race_links
