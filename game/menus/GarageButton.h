// The garage screen's behaviour (the designers' "Garage Button"): the six car models stand
// on the showroom's turntable one at a time, the shown one turning slowly, and this draws
// the screen over them: the side menu and the coin and win counters, the frame art, the
// shown car's name, engine, power and top speed, arrows to step through the cars, and
// either the select button (a car the player owns) or the unlock button with its price.
//
// Buying asks first: a confirmation dialog ("YES" takes the price from the coins and
// marks the car as bought in "AvailableCar1" .. "AvailableCar5"), or a warning dialog
// ("CANCEL") when the coins do not suffice. Selecting stores "CarNumber" and goes back to
// the main menu through the loading screen, as does every side menu entry.
//
// Depends on the scene core, the GUI, the settings store, the side menu and the sounds.
#pragma once

#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/scene.h"
#include "game/menus/SideMenu.h"

class GarageButton : public eng::Cloneable<GarageButton, eng::Behaviour> {
public:
    // What the panel shows of one car, and what it costs.
    struct CarInfo {
        const char* name;
        const char* engine;
        const char* power;
        const char* topSpeed;
        int price;              // 0: free (car 0)
        const char* unlockKey;  // nullptr: always available
        eng::Rect nameRect;     // before sx, sy
    };
    static constexpr int kCarCount = 6;
    // Degrees a second the shown model turns about the vertical.
    static constexpr float kTurnRate = 20.0f;
    // Where the models stand, every frame.
    static inline const eng::Vec3 kModelPosition{-4.0f, 0.2f, -6.0f};

    // --- designer fields ---
    float originalWidth = 1024, originalHeight = 768;
    menus::TextureRef texture1, texture3, texture4, texture5;  // side menu entries
    menus::TextureRef ctexture2;                               // entry 2 highlighted
    menus::TextureRef selectBtnTexture, sBtnSelector;
    menus::TextureRef frameTexture2, backgroundFrameTexture2;
    eng::SkinRef skin, btnSkin, btnSkin2;  // the arrows: btnSkin right, btnSkin2 left
    eng::SkinRef unLockSkin, confirmationSkin, warningSkin;
    eng::GuiFont textFont{"DejaVuSans-Bold.ttf", 22};
    std::vector<eng::ObjectRef> GOList;  // the car models, by car number
    eng::ObjectRef GOLocationSpot;       // unset: this behaviour's own object

    void Start() override;
    void Update() override;
    void OnGUI() override;

    void DisplayGarage();
    void ShowNext();
    void ShowPrevious();
    void ShowID(int ID);
    void selectionPerformed();
    void DrawUnlockButton();
    void confirmation();
    void warnings();
    bool unLockCars();  // buys the car shown; false when the stored coins do not suffice

    // Car 0 always; car k of 1..5 once its unlock key reads non-zero.
    bool Available(int carNumber) const;

    int shownCar() const { return counter; }
    int price() const { return requiredPoints; }
    bool warningShown() const { return showWarning; }
    bool confirmationShown() const { return showConfirmation; }
    // The index of the active model; class-wide, so it outlives the scene.
    static int currentID() { return _currentID; }

private:
    void Click(std::string_view message) const;
    eng::Object* Model(int index) const;

    static int _currentID;

    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> myFxSound;
    bool showWarning = false, showConfirmation = false;
    int counter = 0;
    int requiredPoints = 0;
};
