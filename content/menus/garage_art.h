// The garage's art. Over the 3D view: the frame (title, shades behind the title bar and the
// side menu, the name plate, the car's data panel with its captions, the counter badges),
// the lock veil of a locked car with its price plate, the unlock button, the two purchase
// dialogs and the skins. Under it, the showroom: the floor tiles, the pool of light round
// the turntable and the lit back wall.
//
// Depends on the renderer (Texture), the GUI (skins) and the shared menu art.
#pragma once

#include <memory>

#include "engine/gui.h"
#include "engine/render.h"

namespace content {

struct GarageArt {
    std::shared_ptr<eng::Texture> backgroundFrameTexture2;  // 1024 × 768
    std::shared_ptr<eng::Texture> frameTexture2;            // the side menu's separator
    std::shared_ptr<eng::Texture> selectBtnTexture;         // 200 × 80
    std::shared_ptr<eng::Texture> sBtnSelector;             // 200 × 88, shown 175 × 80
    // skin: the labels and counters; btnSkin, btnSkin2: right and left arrows;
    // unLockSkin: the veil (box), the unlock button and the price label; confirmationSkin
    // and warningSkin: the dialog boxes, their buttons and the price label while open.
    eng::SkinRef skin, btnSkin, btnSkin2, unLockSkin, confirmationSkin, warningSkin;
};
// The textures are made once per run; the skins are fresh each call.
GarageArt MakeGarageArt();

struct ShowroomArt {
    std::shared_ptr<eng::Texture> floorTiles;  // one 2 m × 2 m tile, repeating
    std::shared_ptr<eng::Texture> lightPool;   // a soft round glow, for an additive decal
    std::shared_ptr<eng::Texture> backWall;    // panels, light strips and down-lights, 4:1
    std::shared_ptr<eng::Texture> turntable;   // the top of the turntable, seen from above
};
ShowroomArt MakeShowroomArt();

}  // namespace content
