// The track selection: step through the three tracks with the arrows, see which are
// locked, set the number of laps (1 to 4, stored at every press) and select an available
// track, which stores it with the laps and goes back to the main menu.
//
// Tracks 1 and 2 unlock through race results ("2ndTrack", "3rdTrack"); this screen only
// reads those keys.
//
// Depends on the scene core, the GUI, the settings store, the side menu and the sounds.
#pragma once

#include <array>

#include "engine/gui.h"
#include "engine/scene.h"
#include "game/menus/SideMenu.h"

class TrackButton : public eng::Cloneable<TrackButton, eng::Behaviour> {
public:
    // --- designer fields ---
    float originalWidth = 1024, originalHeight = 768;
    menus::TextureRef texture1, texture2, texture4, texture5;  // side menu entries
    menus::TextureRef ctexture3;                               // entry 3 highlighted
    menus::TextureRef lockedTexture;
    menus::TextureRef selectBtnTexture, sBtnSelector;
    menus::TextureRef frameTexture2, backgroundFrameTexture2;
    eng::SkinRef bgSkin, skin, btnSkin, btnSkin2, incSkin, decSkin;
    eng::GuiFont textFont{"DejaVuSans-Bold.ttf", 22};
    std::array<menus::TextureRef, 3> trackTextures;  // trackTexture1 .. trackTexture3

    void Start() override;
    void OnGUI() override;

    void DisplayTracks();
    void ShowNext();
    void ShowPrevious();
    void selectTracks();

    int shownTrack() const { return counter2; }
    int lapCount() const { return Lapcounter; }
    // Track 0 always; 1 when "2ndTrack" is 1; 2 when "3rdTrack" is 1.
    bool Available(int track) const;

private:
    void Click(std::string_view message) const;

    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> myFxSound;
    int counter2 = 0;
    int Lapcounter = 0;
};
