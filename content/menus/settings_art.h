// The settings screen's art: the frame (panel, captions, bar tracks, counter badges), the
// separator beside the side menu, the volume bars, the transmission indicators, the
// increase and decrease buttons and the skins.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <memory>

#include "content/art/paint.h"
#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct SettingsArt {
    std::shared_ptr<eng::Texture> backgroundframeTexture;  // 1024 × 768
    std::shared_ptr<eng::Texture> frameTexture2;           // 30 × 620, beside the side menu
    std::shared_ptr<eng::Texture> progressBar_Music, progressBar_FX;
    std::shared_ptr<eng::Texture> transmission_select, transmission_unselect;  // 48 × 36
    eng::SkinRef skin, bgSkin, updateSkin, plusSkin, minusSkin;
};
SettingsArt MakeSettingsArt();

}  // namespace content
