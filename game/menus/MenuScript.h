// The main menu, the game's hub: a backdrop, the side menu to the other screens, the coin
// and win counters, and the showcase of the selected car (picture and three stat bars)
// and track (picture, name, laps, opponents, length) with the race button, which starts
// the selected track's race through the loading screen. Everything shown is read from the
// settings store in every GUI pass.
//
// On a desktop Escape (or the pad's B) asks whether to quit the game: a dialog over the
// menu, whose "YES" (or Return) ends the run and whose "NO" (or Escape again) goes back to
// the menu; while it is up the menu under it answers nothing. The D-pad moves the focus
// over the menu's buttons and the dialog's, and the pad's A presses them.
//
// The upgrade operations (acceleration, speed and brakes of cars 0 to 2, 1000 coins a
// step) are here for the game to offer; no control of this screen calls them yet.
//
// Depends on the scene core, the GUI, the settings store, the side menu and the sounds.
#pragma once

#include <array>

#include "engine/gui.h"
#include "engine/scene.h"
#include "game/menus/SideMenu.h"

class FXSound;

class MenuScript : public eng::Cloneable<MenuScript, eng::Behaviour> {
public:
    // --- designer fields ---
    float originalWidth = 1024, originalHeight = 768;
    menus::TextureRef texture1, texture2, texture3, texture4, texture5;  // side menu entries
    menus::TextureRef ctexture1;                                         // entry 1 highlighted
    menus::TextureRef frameTexture, backgroundframeTexture;
    eng::SkinRef bgSkin, skin, raceSkin, updateSkin;
    eng::SkinRef quitSkin;  // the quit dialog's box and buttons
    eng::GuiFont textFont{"DejaVuSans-Bold.ttf", 22};
    int selGridInt = 0;  // current side menu entry; the showcase shows while it is 0
    menus::TextureRef raceBtnTexture, raceBtnSelectorTexture;
    std::array<menus::TextureRef, 3> trackTextures;  // trackTexture1 .. trackTexture3
    std::array<menus::TextureRef, 6> carTextures;    // carTexture1 .. carTexture6
    menus::TextureRef texture;                       // the stat bar

    void Start() override;
    void OnGUI() override;

    void DisplaySelectedCar();
    void DisplayTracks();

    void UpdateCarAcceleration();
    void UpdateCarSpeed();
    void UpdateCarBrakes();
    void updateBtnsVisible();

    bool updateVisible(int stat) const {
        return stat == 1 ? updateVisible1 : stat == 2 ? updateVisible2 : updateVisible3;
    }
    const eng::Vec3& canvasScale() const { return scale; }
    bool quitDialogOpen() const { return quitDialog; }

    // The key bindings of the quit dialog's buttons.
    static constexpr const char* kQuitAction = "Quit Game";
    static constexpr const char* kStayAction = "Stay In Game";

    // The race scene for a stored "SelectedTrack": 0 "CarScene", 1 "desrt", else "Map3".
    static const char* RaceSceneFor(int selectedTrack);

private:
    void Upgrade(int stat);  // 0 acceleration, 1 speed, 2 brakes
    void Click(std::string_view message) const;
    void DrawQuitDialog();
    bool BackKeyReleased() const;

    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> myFxSound;
    menus::TextureRef tempTexture1;
    bool updateVisible1 = true, updateVisible2 = true, updateVisible3 = true;
    bool quitDialog = false;
};
