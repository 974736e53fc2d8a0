/*
 * Runs the main menu in immediate mode: each GUI pass draws the controls and acts at once on the
 * one pressed. OnGUI draws the side menu, the showcase, the counters and last the quit dialog, and
 * shares its offsets with the other drawing methods through scale. Start has to come first, since
 * it finds the sounds, saves the plain picture of entry 1 and binds the dialog's keys. selGridInt
 * decides whether the showcase is drawn, quitDialog whether the controls beneath respond. Upgrades
 * take a path of their own: Upgrade buys a step in the store, then has the visibility flags
 * brought up to date.
 */
#include "game/menus/MenuScript.h"

#include <optional>
#include <string>

#include "engine/input.h"
#include "engine/store.h"
#include "game/audio/FXSound.h"
#include "game/race/StoredChoices.h"

namespace {

// Picture size and stat-bar length of each car on the showcase.
struct CarShowcase {
    float width, height, barLength;
};
// Indexed by the stored car number. The one barLength serves all three stat bars: car 3 gets three
// bars 145 long.
constexpr CarShowcase kCars[6] = {{350, 250, 73},  {320, 220, 73},  {320, 220, 73},
                                  {350, 250, 145}, {350, 250, 220}, {350, 250, 220}};

struct TrackShowcase {
    eng::Rect picture;  // before sx, sy
    const char* name;
    const char* length;
};
// Indexed by the stored "SelectedTrack"; DisplayTracks turns away numbers outside 0 to 2 before it
// reads a row.
const TrackShowcase kTracks[3] = {{{370, 210, 400, 400}, "Mountain Valley", "2.05 Km"},
                                  {{380, 180, 380, 380}, "Desert", "3.5 Km"},
                                  {{370, 180, 400, 400}, "City", "4.5 Km"}};

// The stored keys of the upgradable stats, by car number 0..2 and stat.
const char* const kStatKeys[3][3] = {{"Car1 Acceleration", "Car1 Speed", "Car1 Brakes"},
                                     {"Car2 Acceleration", "Car2 Speed", "Car2 Brakes"},
                                     {"Car3 Acceleration", "Car3 Speed", "Car3 Brakes"}};

// Three steps from 0 give 142, 284 and exactly 426, which is why updateBtnsVisible can test for
// equality. A new step size has to divide kFullyUpgraded evenly, or the flags would never clear.
constexpr int kUpgradeStep = 142, kUpgradePrice = 1000, kFullyUpgraded = 426;

}  // namespace

// Negative numbers and those above 2 also give "Map3", whereas PauseController::RaceSceneOf
// answers them with "CarScene".
const char* MenuScript::RaceSceneFor(int selectedTrack) {
    switch (selectedTrack) {
        case 0: return "CarScene";
        case 1: return "desrt";
        default: return "Map3";
    }
}

void MenuScript::Start() {
    myFxSound = FindFirst<FXSound>();
    updateBtnsVisible();
    engine().StopActivityIndicator();
    stored_choices::EnsureLaps(engine());
    // Keeps hold of the plain picture before OnGUI puts ctexture1 into texture1; without it there
    // would be nothing to go back to when selGridInt is not 0.
    tempTexture1 = texture1;
    if (eng::Gui* gui = engine().system<eng::Gui>()) {
        // The dialog's buttons carry the same action names through eng::Bind, which is how Return
        // reaches "YES" and Escape or the pad's B reaches "NO".
        gui->BindKeys(kQuitAction, {"Return"});
        gui->BindKeys(kStayAction, {"Escape", "Pad B"});
    }
}

bool MenuScript::BackKeyReleased() const {
    const eng::Input* in = engine().system<eng::Input>();
    if (!in) return false;
    for (const char* key : {"Escape", "Pad B"})
        if (in->GetKeyUp(key) && !in->GetKey(key)) return true;
    return false;
}

void MenuScript::DrawQuitDialog() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    // OnGUI switches this off for the controls under the dialog, so it has to come back on before
    // the two buttons are drawn.
    gui.interactive = true;
    gui.skin = quitSkin;
    // Centred on the 1024 by 768 canvas without the offsets: 312 + 400 / 2 = 512 and 264 + 240 / 2
    // = 384.
    gui.Box({312, 264, 400, 240}, "");
    if (gui.Button({347, 444, 130, 50}, "YES", eng::Bind{kQuitAction})) {
        Click("buttonPressed_Menu");
        quitDialog = false;
        engine().Quit("quit");
    }
    if (gui.Button({547, 444, 130, 50}, "NO", eng::Bind{kStayAction})) {
        Click("buttonPressed_Menu");
        quitDialog = false;
    }
}

void MenuScript::Click(std::string_view message) const { menus::SendTo(this, myFxSound.get(), message); }

void MenuScript::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    // Goes to the skin that is current on entry, or to the default one when there is none. After
    // the next line it would reach this menu's own skin instead.
    if (eng::GuiSkin* current = gui->skin ? gui->skin.get() : gui->defaultSkin.get()) current->font = textFont;
    gui->skin = skin;
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;
    // The dialog takes the keys that come up in the pass after the one that opened it.
    const bool dialog = quitDialog;
    gui->focusable = true;
    // Holds for everything drawn until DrawQuitDialog turns it on again, so the dialog has to stay
    // the last thing drawn.
    gui->interactive = !dialog;

    gui->skin = bgSkin;
    gui->Box({0, 0, 1024, 768}, "");

    // Every entry is as large as the current texture1.
    const int pressed = menus::DrawSideMenu(*gui, sx + 793, sy, {texture1, texture2, texture3, texture4, texture5},
                                            {texture1, texture1, texture1, texture1, texture1});
    switch (pressed) {
        // Entry 1 is this screen, so nothing loads; the showcase comes up if selGridInt had
        // another value.
        case 1: selGridInt = 0; break;
        case 2: menus::LoadViaLoading(engine(), "Car Garage"); break;
        case 3: menus::LoadDirect(engine(), "Tracks"); break;
        case 4: menus::LoadDirect(engine(), "Settings"); break;
        case 5: menus::LoadDirect(engine(), "Credits"); break;
        default: break;
    }
    if (pressed) Click("buttonPressed_Menu");

    // Set after the side menu is drawn, so a change of highlight shows from the next pass on. As
    // texture1 also gives the entries their size, a ctexture1 of another size would resize all
    // five.
    texture1 = selGridInt == 0 ? ctexture1 : tempTexture1;

    gui->skin = raceSkin;
    if (selGridInt == 0) {
        if (frameTexture)
            gui->Box({sx - 5, 0, float(frameTexture->width()), float(frameTexture->height())},
                     eng::GuiContent(frameTexture), eng::GuiStyle::None());
        // The car goes before the track: DisplaySelectedCar leaves updateSkin as the current skin,
        // and the labels of DisplayTracks are drawn with it.
        DisplaySelectedCar();
        DisplayTracks();
    }
    menus::DrawCounters(*gui, engine(), sx, sy);
    // Goes by the value from the start of the pass. In the pass where Escape closes the dialog,
    // the else branch is skipped and the same release is not taken as a new wish to quit.
    if (dialog) DrawQuitDialog();
    else if (BackKeyReleased()) quitDialog = true;
}

void MenuScript::DisplaySelectedCar() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    const float sx = scale.x, sy = scale.y;
    // The backdrop is drawn at the frame's size, not its own, so both pictures are needed.
    if (backgroundframeTexture && frameTexture)
        gui.Box({sx - 3, 0, float(frameTexture->width()), float(frameTexture->height())},
                eng::GuiContent(backgroundframeTexture), eng::GuiStyle::None());

    if (raceBtnTexture) {
        const eng::GuiStyle& style = raceSkin ? raceSkin->button : gui.Style("button");
        if (gui.RepeatButton(
                {sx + 415, sy + 645, float(raceBtnTexture->width()) - 150, float(raceBtnTexture->height())},
                eng::GuiContent(raceBtnTexture), style)) {
            Click("buttonPressed_Race");
            if (raceBtnSelectorTexture)
                gui.DrawTexture({sx + 420, sy + 662, float(raceBtnSelectorTexture->width()) - 160,
                                 float(raceBtnSelectorTexture->height()) - 32},
                                raceBtnSelectorTexture);
            // Without a store the track counts as 0, which starts "CarScene".
            const int track = engine().hasStore() ? engine().store().GetInt("SelectedTrack") : 0;
            // A track whose race is not in the game yet leaves the player on the menu.
            menus::LoadViaLoading(engine(), RaceSceneFor(track));
        }
    }

    const int car = engine().hasStore() ? engine().store().GetInt("CarNumber") : 0;
    // A stored number outside 0 to 5 leaves out the picture and the bars; the race button above
    // works all the same.
    if (car >= 0 && car < 6) {
        const CarShowcase& c = kCars[car];
        if (carTextures[size_t(car)]) gui.DrawTexture({sx, sy + 460, c.width, c.height}, carTextures[size_t(car)]);
        if (texture) {
            const float h = float(texture->height()) - 1;
            gui.DrawTexture({sx + 385, sy + 520, c.barLength, h}, texture);
            gui.DrawTexture({sx + 402, sy + 574, c.barLength, h}, texture);
            gui.DrawTexture({sx + 418, sy + 626, c.barLength, h}, texture);
        }
    }
    gui.skin = updateSkin;
}

void MenuScript::DisplayTracks() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    const float sx = scale.x, sy = scale.y;
    const int track = engine().hasStore() ? engine().store().GetInt("SelectedTrack") : 0;
    if (track < 0 || track > 2) return;
    const TrackShowcase& t = kTracks[track];
    // The picture is a button that does nothing, so the pad's focus passes it by.
    gui.focusable = false;
    gui.Button({sx + t.picture.x, sy + t.picture.y, t.picture.width, t.picture.height},
               eng::GuiContent(trackTextures[size_t(track)]), eng::GuiStyle::None());
    // Put back for the controls drawn later in the pass, such as the quit dialog's buttons, which
    // the D-pad could not reach otherwise.
    gui.focusable = true;
    gui.Label({sx + 50, sy + 190, 1000, 1000}, t.name);
    const int laps = stored_choices::Laps(engine());
    gui.Label({sx + 230, sy + 250, 600, 600}, std::to_string(laps));
    gui.Label({sx + 200, sy + 305, 600, 600}, "4");
    gui.Label({sx + 170, sy + 360, 600, 600}, t.length);
}

void MenuScript::UpdateCarAcceleration() { Upgrade(0); }
void MenuScript::UpdateCarSpeed() { Upgrade(1); }
void MenuScript::UpdateCarBrakes() { Upgrade(2); }

// Raises one stat of the stored car by a step: a value of 284 becomes 426 for 1000 coins, and at
// 426 nothing is bought. Cars 3 to 5 have no row in kStatKeys and are turned away before the table
// is read.
void MenuScript::Upgrade(int stat) {
    if (!engine().hasStore()) return;
    eng::SettingsStore& store = engine().store();
    const int car = store.GetInt("CarNumber");
    if (car < 0 || car > 2) return;
    const char* key = kStatKeys[car][stat];
    const int value = store.GetInt(key);
    if (value > 425) {
        engine().Log("Fully Upgraded");
    } else {
        // Judged on the stored values: another launch may have spent the coins or made
        // the upgrade meanwhile.
        store.Buy("Toatal Coins", kUpgradePrice, key, [](int32_t held) -> std::optional<int32_t> {
            if (held > 425) return std::nullopt;
            return held + kUpgradeStep;
        });
    }
    updateBtnsVisible();
}

// Clears flags but never sets one: they begin as true with a new MenuScript, and a value other
// than exactly 426 leaves them alone. Start calls it for upgrades made earlier, Upgrade after each
// attempt.
void MenuScript::updateBtnsVisible() {
    if (!engine().hasStore()) return;
    const eng::SettingsStore& store = engine().store();
    const int car = store.GetInt("CarNumber");
    if (car < 0 || car > 2) return;
    if (store.GetInt(kStatKeys[car][0]) == kFullyUpgraded) updateVisible1 = false;
    if (store.GetInt(kStatKeys[car][1]) == kFullyUpgraded) updateVisible2 = false;
    if (store.GetInt(kStatKeys[car][2]) == kFullyUpgraded) updateVisible3 = false;
}
