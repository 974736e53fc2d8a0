// The track selection's art: the frame (title, panel, captions, counter badges), the lock
// overlay of a locked track, the select button and its pressed glow, the arrows, the lap
// buttons and the skins.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct TracksArt {
    std::shared_ptr<eng::Texture> backgroundFrameTexture2;  // 1024 × 768
    std::shared_ptr<eng::Texture> frameTexture2;            // the side menu's separator
    std::shared_ptr<eng::Texture> lockedTexture;            // shown 300 × 165
    std::shared_ptr<eng::Texture> selectBtnTexture;         // 200 × 80
    std::shared_ptr<eng::Texture> sBtnSelector;             // 200 × 88, shown 175 × 80
    eng::SkinRef bgSkin, skin, btnSkin, btnSkin2, incSkin, decSkin;
};
TracksArt MakeTracksArt();

}  // namespace content
