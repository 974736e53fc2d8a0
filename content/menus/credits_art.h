// The credits screen's art: the tall credits picture, the back button and the skins.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct CreditsArt {
    std::shared_ptr<eng::Texture> creditsTexture;  // 860 × 1340
    eng::SkinRef skin;                             // backdrop box
    eng::SkinRef backButtonSkin;                   // its button is the back arrow
    eng::SkinRef skin2;                            // the "More Applications" button
};
CreditsArt MakeCreditsArt();

}  // namespace content
