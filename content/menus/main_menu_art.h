// The main menu's art: the showcase frame (panels, captions, stat-bar tracks, the coin
// and win badges), the race button and its pressed glow, the stat bar, and the skins.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <array>
#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct MainMenuArt {
    std::shared_ptr<eng::Texture> frameTexture;            // panels, 1024 × 768
    std::shared_ptr<eng::Texture> backgroundframeTexture;  // captions and bar tracks, 1024 × 768
    std::shared_ptr<eng::Texture> raceBtnTexture;          // 370 × 100, shown 220 × 100
    std::shared_ptr<eng::Texture> raceBtnSelectorTexture;  // 370 × 132, shown 210 × 100
    std::shared_ptr<eng::Texture> statBar;                 // 16 × 18, stretched along
    eng::SkinRef bgSkin, skin, raceSkin, updateSkin;
};
// Made once per run; the skins are fresh each call (screens change their fonts).
MainMenuArt MakeMainMenuArt();

}  // namespace content
