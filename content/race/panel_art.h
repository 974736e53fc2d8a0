// The art of the race's full-screen panels: the results screen (its buttons and the trophy
// of a win) and the pause menu (a dimmed backdrop, its buttons, and the confirmation panel
// that asks before a restart or a return to the main menu). Drawn by our own code into
// textures, the same every time.
//
// Depends on the renderer (Texture), the GUI (skins) and the paint canvas.
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct ResultsSkins {
    eng::SkinRef finishSkin;  // "REPLAY" and "MAIN MENU"
    eng::SkinRef trophySkin;  // its box is the trophy
};
ResultsSkins MakeResultsSkins();

struct PauseSkins {
    eng::SkinRef pauseSkin;   // backdrop box and the menu's buttons
    eng::SkinRef pauseSkin1;  // its box is the confirmation question
};
PauseSkins MakePauseSkins();

// The pictures on their own, for tests and tools.
std::shared_ptr<eng::Texture> MakeMenuButtonTexture(bool pressed);
std::shared_ptr<eng::Texture> MakeTrophyTexture();
std::shared_ptr<eng::Texture> MakeConfirmTexture();

}  // namespace content
