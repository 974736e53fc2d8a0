// The settings screen: music and effects volume bars, each with a decrease and an increase
// button, and the choice of transmission ("AutoMatic" or "Manual") with an indicator
// beside each. The volume buttons step the bars (0 to 300 in steps of 30, stored) and ask
// the music and effect-sound behaviours to step the real volumes; the transmission
// buttons store the choice.
//
// Depends on the scene core, the GUI, the settings store, the side menu and the sounds.
#pragma once

#include "engine/gui.h"
#include "engine/scene.h"
#include "game/menus/SideMenu.h"

class SettingsButton : public eng::Cloneable<SettingsButton, eng::Behaviour> {
public:
    // --- designer fields ---
    float originalWidth = 1024, originalHeight = 768;
    menus::TextureRef texture1, texture2, texture3, texture5;  // side menu entries
    menus::TextureRef ctexture4;                               // entry 4 highlighted
    menus::TextureRef backgroundframeTexture, frameTexture2;
    eng::SkinRef skin, bgSkin, updateSkin, plusSkin, minusSkin;
    eng::GuiFont textFont{"DejaVuSans-Bold.ttf", 22};
    menus::TextureRef progressBar_Music, progressBar_FX;
    menus::TextureRef transmission_select, transmission_unselect;

    void Start() override;
    void OnGUI() override;

    void applyingSavedSettings();
    void progressBar_Inc();
    void progressBar_Dec();

    int musicBar() const { return xForProgressBar_Music; }
    int fxBar() const { return xForProgressBar_FX; }
    bool showsAutomatic() const {
        return set_Auto_Texture == transmission_select && set_Manual_Texture != transmission_select;
    }

private:
    void ShowAutomatic();
    void ShowManual();
    void Send(const eng::Ref<eng::Behaviour>& to, std::string_view message) const;

    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> myMusic, myFxSound;
    menus::TextureRef set_Auto_Texture, set_Manual_Texture;
    int xForProgressBar_Music = 300, xForProgressBar_FX = 300;
    bool isFromMusic = false;
};
