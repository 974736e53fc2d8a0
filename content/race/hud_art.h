// The race HUD's art: the frame behind the lap, clock, running-order and speed numbers,
// the accelerator and brake pedals, the pause and reset buttons, and the skins that carry
// them (MyCar's `skin`, `resetSkin`, `brakeSkin`, `pauseSkin`). Drawn by our own code into
// textures at start-up, anti-aliased, in the canvas proportions the HUD lays them out in.
//
// Depends on the renderer (Texture) and the GUI (skins, fonts).
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct RaceHudSkins {
    eng::SkinRef skin;       // HUD frame (box) and accelerator (button)
    eng::SkinRef resetSkin;  // reset button and the HUD's labels
    eng::SkinRef brakeSkin;  // brake pedal
    eng::SkinRef pauseSkin;  // pause button
    eng::GuiFont speedFont;  // MyCar.textFont2
};

// Builds the textures and skins; the same every time.
RaceHudSkins MakeRaceHudSkins();

// The pictures on their own, for tests and tools.
std::shared_ptr<eng::Texture> MakeHudFrameTexture();
std::shared_ptr<eng::Texture> MakePedalTexture(bool brake, bool pressed);
std::shared_ptr<eng::Texture> MakePauseTexture(bool pressed);
std::shared_ptr<eng::Texture> MakeResetTexture(bool pressed);

}  // namespace content
