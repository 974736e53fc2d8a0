// The credits screen: one tall picture of the credits in a scroll view that follows the
// finger's height while it drags, a "More Applications" button that opens the maker's
// page in the platform's app store, and a back button to the main menu.
//
// Depends on the scene core, the GUI and the sounds.
#pragma once

#include "engine/gui.h"
#include "engine/scene.h"
#include "game/menus/SideMenu.h"

class Credits : public eng::Cloneable<Credits, eng::Behaviour> {
public:
    // The maker's page, opened by "More Applications".
    static constexpr const char* kMakerPage = "https://flathub.org/apps/search?q=torqueline";

    // --- designer fields ---
    float originalWidth = 1024, originalHeight = 768;
    eng::SkinRef skin, backButtonSkin, skin2;
    menus::TextureRef creditsTexture;
    eng::Vec2 scrollPosition{0, 0};
    eng::Rect scrollBounds{};  // where a drag scrolls; set in every pass

    void Start() override;
    void OnGUI() override;

private:
    void Click() const;
    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> myFxSound;
};
