// Whether anyone sees the frames. A window shows every frame and a renderer draws them for
// a screenshot; a headless run without a renderer shows none. There the behaviours that only
// place things for the eye (the chase camera's clearance rays, the visible wheels) leave
// that work out: nothing the race does reads what they place, and the sound is not placed
// in space, so a mix is the same either way.
//
// Depends on the scene core and render (whether a renderer is there).
#pragma once

#include "engine/render.h"
#include "engine/scene.h"

inline bool FramesSeen(const eng::Engine& engine) {
    return !engine.headless || engine.system<eng::Renderer>() != nullptr;
}
