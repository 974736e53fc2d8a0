// The main menu's art: the showcase frame (panels, captions, stat-bar tracks, the coin
// and win badges), the race button and its pressed glow, the stat bar, the quit dialog
// and its buttons, and the skins.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <array>
#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct MainMenuArt {
    std::shared_ptr<eng::Texture> frameTexture;                // panels, 1024 × 768
    std::shared_ptr<eng::Texture> backgroundframeTexture;      // captions and bar tracks, 1024 × 768
    std::shared_ptr<eng::Texture> raceBtnTexture;              // 370 × 100, shown 220 × 100
    std::shared_ptr<eng::Texture> raceBtnSelectorTexture;      // 370 × 132, shown 210 × 100
    std::shared_ptr<eng::Texture> statBar;                     // 16 × 18, stretched along
    std::shared_ptr<eng::Texture> quitDialog;                  // 400 × 240
    std::shared_ptr<eng::Texture> quitButton, quitButtonDown;  // 130 × 50
    // quitSkin: the quit dialog's box and its "YES" and "NO" buttons.
    eng::SkinRef bgSkin, skin, raceSkin, updateSkin, quitSkin;
};
// Made once per run; the skins are fresh each call (screens change their fonts).
MainMenuArt MakeMainMenuArt();

}  // namespace content
