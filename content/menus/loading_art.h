// The loading screen's art: the spinner's 4 × 4 sprite sheet, the backdrop behind it and
// the skin of its "Loading" label. Drawn by our own code, the same every time, and made
// once per run.
//
// Depends on the renderer (Texture), the GUI (skins) and the paint canvas.
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

// 16 cells of 128 × 128, left to right and top to bottom: a ring of dots whose bright head
// goes once round over the 16 cells.
std::shared_ptr<eng::Texture> LoadingSpinnerSheet();
// The full-screen backdrop of the loading scene (2:1, wide enough for any screen).
std::shared_ptr<eng::Texture> LoadingBackdrop();
eng::SkinRef LoadingSkin();

}  // namespace content
