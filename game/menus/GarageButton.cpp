/*
 * Draws the garage screen and carries out stepping, buying and selecting. Start switches the
 * models off and takes the stored car number as both _currentID and counter; each GUI pass then
 * switches on the model of _currentID and draws the panel for counter. The arrows go through
 * ShowID, which moves both indices together, so model and text stay on the same car. The unlock
 * button only raises a dialog flag. The dialogs are drawn from DrawUnlockButton in the same pass,
 * and unLockCars makes the purchase in the store, where Available looks up ownership in the next
 * pass.
 */
#include "game/menus/GarageButton.h"

#include <optional>
#include <string>

#include "engine/store.h"
#include "game/audio/FXSound.h"
#include "game/race/StoredChoices.h"

namespace {

// Indexed by car number, so the order has to match GOList and the stored "CarNumber". Renaming an
// unlock key would cut cars already bought off from their record.
const GarageButton::CarInfo kCars[GarageButton::kCarCount] = {
    {"Peugeot 207", "L4", "240 HP", "140 Km/h", 0, nullptr, {330, 160, 200, 100}},
    {"Hummer H2", "V8", "393 HP", "160 Km/h", 1000, "AvailableCar1", {345, 160, 200, 100}},
    {"Nissan Pathfinder", "V6", "260 HP", "184 Km/h", 2000, "AvailableCar2", {300, 160, 250, 100}},
    {"Ferrari California", "V8", "453 HP", "310 Km/h", 5000, "AvailableCar3", {295, 160, 250, 100}},
    {"Mercedes Benz Mclaren", "V8", "617 HP", "338 Km/h", 7000, "AvailableCar4", {270, 160, 300, 100}},
    {"Lamborghini Aventador", "V12", "691 HP", "370 Km/h", 12000, "AvailableCar5", {265, 160, 300, 100}},
};

bool InRange(int car) { return car >= 0 && car < GarageButton::kCarCount; }

}  // namespace

int GarageButton::_currentID = 0;

// Returning early for car 0 keeps its null unlockKey away from GetInt. Without a settings store
// cars 1 to 5 read as locked.
bool GarageButton::Available(int carNumber) const {
    if (carNumber == 0) return true;
    if (!InRange(carNumber) || !engine().hasStore()) return false;
    return engine().store().GetInt(kCars[carNumber].unlockKey) != 0;
}

// Null for an index outside GOList as well as for an empty slot, so callers test the pointer and
// GOList may hold fewer models than there are cars.
eng::Object* GarageButton::Model(int index) const {
    if (index < 0 || index >= int(GOList.size())) return nullptr;
    return GOList[size_t(index)].get();
}

void GarageButton::Click(std::string_view message) const { menus::SendTo(this, myFxSound.get(), message); }

void GarageButton::Start() {
    requiredPoints = 0;
    myFxSound = FindFirst<FXSound>();
    showWarning = false;
    showConfirmation = false;
    const eng::Object* spot = GOLocationSpot ? GOLocationSpot.get() : &object();
    // This place lasts only until the first Update, which moves the models to kModelPosition.
    const eng::Vec3 place = spot->transform().position();
    for (const eng::ObjectRef& model : GOList) {
        if (!model) continue;
        model->transform().setPosition(place);
        model->SetActive(false);
    }
    const int carNumber = stored_choices::CarNumber(engine());
    stored_choices::EnsureLaps(engine());
    // _currentID is static and may still hold the index of an earlier visit, so it is set from the
    // store again. counter has to start equal to it: the model follows one and the panel the
    // other.
    _currentID = carNumber;
    counter = carNumber;
}

void GarageButton::Update() {
    if (eng::Object* shown = Model(_currentID)) {
        eng::Transform& t = shown->transform();
        // Scaled by the frame time, so the speed does not depend on the frame rate: at 20 degrees
        // a second a frame of 0.05 seconds turns the model 1 degree, and a full turn takes 18
        // seconds.
        t.RotateAround(t.position(), eng::Vec3(0, 1, 0), kTurnRate * time().deltaTime);
    }
    // Hidden models are placed too, so one that ShowID switches on already stands where it should.
    for (int i = 0; i < kCarCount; ++i)
        if (eng::Object* model = Model(i)) model->transform().setPosition(kModelPosition);
}

void GarageButton::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    gui->focusable = true;  // the D-pad and the pad's A work the screen
    gui->skin = skin;
    if (skin) skin->font = textFont;
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    // Kept in a member for the methods called below, so it has to be set before them. The two
    // values are added to coordinates as offsets: with sx at 1 the right arrow lands at x 676.
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;

    // The garage's own entry only clicks; every other one goes through the loading screen.
    const int pressed = menus::DrawSideMenu(*gui, sx + 795, sy, {texture1, ctexture2, texture3, texture4, texture5},
                                            {texture1, ctexture2, texture1, texture1, texture1});
    switch (pressed) {
        case 1: menus::LoadViaLoading(engine(), "MainMenu"); break;
        case 3: menus::LoadViaLoading(engine(), "Tracks"); break;
        case 4: menus::LoadViaLoading(engine(), "Settings"); break;
        case 5: menus::LoadViaLoading(engine(), "Credits"); break;
        default: break;
    }
    if (pressed) Click("buttonPressed_Menu");

    if (backgroundFrameTexture2)
        gui->Box({sx, 0, float(backgroundFrameTexture2->width()), float(backgroundFrameTexture2->height())},
                 eng::GuiContent(backgroundFrameTexture2), eng::GuiStyle::None());
    if (frameTexture2)
        gui->Box({sx + 760, sy + 78, float(frameTexture2->width()), float(frameTexture2->height())},
                 eng::GuiContent(frameTexture2), eng::GuiStyle::None());

    if (eng::Object* shown = Model(_currentID)) shown->SetActive(true);

    DisplayGarage();

    // Read after DisplayGarage, which may raise or clear a dialog flag: a click on the unlock
    // button takes the arrows away in this same pass.
    const bool dialogOpen = showWarning || showConfirmation;
    if (counter != 5) {
        gui->skin = btnSkin;
        // With a dialog open the button is not even called, so counter cannot move to another car
        // while a purchase is being confirmed.
        if (!dialogOpen && gui->Button({sx + 675, sy + 390, 54, 64}, "")) {
            ShowNext();
            Click("buttonPressed_SetCar");
        }
    }
    // Tested after the right arrow has acted, so a step from car 0 to car 1 brings up the left
    // arrow in the same pass.
    if (counter != 0) {
        gui->skin = btnSkin2;
        if (!dialogOpen && gui->Button({sx + 75, sy + 390, 54, 64}, "")) {
            ShowPrevious();
            Click("buttonPressed_SetCar");
        }
    }
}

// Relies on OnGUI having found the Gui and set scale. The counters come before the range test, so
// they show even when there is no car to describe.
void GarageButton::DisplayGarage() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    const float sx = scale.x, sy = scale.y;
    menus::DrawCounters(gui, engine(), sx, sy);
    if (!InRange(counter)) return;

    const CarInfo& car = kCars[counter];
    gui.Label({sx + car.nameRect.x, sy + car.nameRect.y, car.nameRect.width, car.nameRect.height}, car.name);
    gui.Label({sx + 625, sy + 530, 50, 50}, "Yes");
    gui.Label({sx + 620, sy + 565, 50, 50}, car.engine);
    gui.Label({sx + 615, sy + 595, 80, 50}, car.power);
    gui.Label({sx + 610, sy + 630, 120, 50}, car.topSpeed);

    // Car 0 keeps the previous value; the unlock button, which compares the coins with it, is not
    // reached for that car.
    if (counter >= 1) requiredPoints = car.price;

    if (Available(counter)) {
        if (selectBtnTexture) {
            const eng::GuiStyle& style = skin ? skin->button : gui.Style("button");
            if (gui.RepeatButton(
                    {sx + 530, sy + 660, float(selectBtnTexture->width()), float(selectBtnTexture->height())},
                    eng::GuiContent(selectBtnTexture), style))
                selectionPerformed();
        }
        // Keeps DrawUnlockButton, and the dialogs it draws, to cars that are not yet bought.
        return;
    }
    DrawUnlockButton();
    gui.Label({10, 230, 300, 100}, std::to_string(requiredPoints) + " Points Required");
}

void GarageButton::selectionPerformed() {
    Click("buttonPressed_Select");
    eng::Gui& gui = *engine().system<eng::Gui>();
    if (sBtnSelector)
        gui.DrawTexture(
            {scale.x + 542, scale.y + 665, float(sBtnSelector->width()) - 25, float(sBtnSelector->height()) - 8},
            sBtnSelector);
    // Written before the load begins, because the main menu reads "CarNumber" to choose its
    // showcase. Without a store the choice is not kept, but the menu still loads.
    if (engine().hasStore()) engine().store().SetInt("CarNumber", counter);
    menus::LoadViaLoading(engine(), "MainMenu");
}

void GarageButton::ShowNext() { ShowID(_currentID + 1); }

void GarageButton::ShowPrevious() { ShowID(_currentID - 1); }

// Clamps instead of wrapping: with six models ID 6 becomes 5 and -1 becomes 0. The old model is
// switched off before _currentID changes, since Model needs the old index. With an empty GOList an
// ID of 0 becomes -1, for which Model gives null and DisplayGarage describes no car.
void GarageButton::ShowID(int ID) {
    const int count = int(GOList.size());
    if (ID >= count) ID = count - 1;
    else if (ID < 0) ID = 0;
    if (eng::Object* old = Model(_currentID)) old->SetActive(false);
    _currentID = ID;
    if (eng::Object* shown = Model(_currentID)) shown->SetActive(true);
    counter = _currentID;
}

void GarageButton::DrawUnlockButton() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    const float sx = scale.x, sy = scale.y;
    gui.skin = unLockSkin;
    gui.Box({sx, sy + 165, 780, 250}, "");
    if (gui.Button({sx + 540, sy + 663, 236, 66}, "")) {
        Click("buttonPressed_Select");
        // The key has to be spelled exactly as in unLockCars and MenuScript::Upgrade, which draw
        // on the same balance. Without a store the balance counts as 0, so the warning comes up.
        const int coins = engine().hasStore() ? engine().store().GetInt("Toatal Coins") : 0;
        // An exact balance is enough: 2000 coins against a price of 2000 open the confirmation.
        if (coins < requiredPoints) showWarning = true;
        else showConfirmation = true;
    }
    // The confirmation goes first, so when its "YES" fails and sets showWarning, the warning
    // appears in the same pass.
    if (showConfirmation) confirmation();
    if (showWarning) warnings();
}

void GarageButton::confirmation() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    gui.skin = confirmationSkin;
    gui.Box({205, 220, 400, 240}, "");
    if (gui.Button({240, 400, 130, 50}, "YES")) {
        Click("buttonPressed_Select");
        showConfirmation = false;
        // Judged on the stored coins, which another launch may have spent meanwhile.
        if (!unLockCars()) showWarning = true;
    }
    if (gui.Button({440, 400, 130, 50}, "NO")) {
        Click("buttonPressed_Select");
        showConfirmation = false;
    }
}

void GarageButton::warnings() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    gui.skin = warningSkin;
    gui.Box({205, 270, 400, 240}, "");
    if (gui.Button({335, 450, 130, 50}, "CANCEL")) {
        Click("buttonPressed_Select");
        showWarning = false;
    }
}

bool GarageButton::unLockCars() {
    // The lower bound keeps car 0, whose unlock key is null, away from Buy; the upper one keeps
    // the index inside kCars.
    if (counter < 1 || counter > 5 || !engine().hasStore()) return false;
    const CarInfo& car = kCars[counter];
    // Any non-zero value means bought (see Available): a car is bought once.
    return engine().store().Buy("Toatal Coins", car.price, car.unlockKey,
                                [](int32_t held) { return held == 0 ? std::optional<int32_t>(1) : std::nullopt; });
}
