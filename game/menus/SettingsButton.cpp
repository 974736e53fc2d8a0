/*
 * Draws the settings screen and turns its presses into stored values and messages to the sound
 * behaviours. Start finds those behaviours and loads the saved state into the bar widths and the
 * two transmission indicators. From then on each OnGUI pass draws from these fields and handles
 * the buttons in the same pass. A volume press changes a bar here, while the volume itself is left
 * to the behaviour that gets the message. The bar methods take no argument: isFromMusic tells them
 * which bar is meant.
 */
#include "game/menus/SettingsButton.h"

#include <algorithm>

#include "engine/store.h"
#include "game/audio/FXSound.h"
#include "game/audio/Music.h"

namespace {

constexpr int kBarFull = 300, kBarStep = 30;

}  // namespace

void SettingsButton::Start() {
    myMusic = FindFirst<Music>();
    myFxSound = FindFirst<FXSound>();
    // Gives the indicators a state before the store is read, because applyingSavedSettings returns
    // at once without a store. In that case Manual stays marked.
    ShowManual();
    applyingSavedSettings();
}

// Changes only what the indicators show. The button handlers in OnGUI write the choice to the
// store themselves, so loading a saved choice writes nothing back.
void SettingsButton::ShowAutomatic() {
    set_Auto_Texture = transmission_select;
    set_Manual_Texture = transmission_unselect;
}

void SettingsButton::ShowManual() {
    set_Auto_Texture = transmission_unselect;
    set_Manual_Texture = transmission_select;
}

void SettingsButton::applyingSavedSettings() {
    if (!engine().hasStore()) return;
    const eng::SettingsStore& store = engine().store();
    // Both keys must exist for a saved choice to count; otherwise Automatic is shown. With 1 and 0
    // stored, Automatic is marked and the second test leaves it alone.
    if (store.HasKey("set_Auto_Texture") && store.HasKey("set_Manual_Texture")) {
        if (store.GetInt("set_Auto_Texture") == 1) ShowAutomatic();
        if (store.GetInt("set_Manual_Texture") == 1) ShowManual();
    } else {
        ShowAutomatic();
    }
    // A bar that was never stored starts full, at 300. The test with HasKey keeps a stored 0 apart
    // from a missing key.
    xForProgressBar_Music = store.HasKey("xForProgressBar_Music") ? store.GetInt("xForProgressBar_Music") : kBarFull;
    xForProgressBar_FX = store.HasKey("xForProgressBar_FX") ? store.GetInt("xForProgressBar_FX") : kBarFull;
}

// Raises the bar chosen by isFromMusic by one step and stores it. From 270 it goes to 300, and a
// further press leaves 300 as it is. The bar is a reference, so the field that OnGUI draws changes
// directly.
void SettingsButton::progressBar_Inc() {
    int& bar = isFromMusic ? xForProgressBar_Music : xForProgressBar_FX;
    if (bar <= kBarFull - 1) bar += kBarStep;
    if (engine().hasStore()) engine().store().SetInt(isFromMusic ? "xForProgressBar_Music" : "xForProgressBar_FX", bar);
    // Back to the effects bar as the default: the effects buttons do not set the flag, so a
    // leftover true would make them move the music bar.
    isFromMusic = false;
}

void SettingsButton::progressBar_Dec() {
    int& bar = isFromMusic ? xForProgressBar_Music : xForProgressBar_FX;
    // The floor of 0 catches a value smaller than one step: 30 goes to 0, and so would 20.
    if (bar >= 1) bar = std::max(0, bar - kBarStep);
    if (engine().hasStore()) engine().store().SetInt(isFromMusic ? "xForProgressBar_Music" : "xForProgressBar_FX", bar);
    isFromMusic = false;
}

void SettingsButton::Send(const eng::Ref<eng::Behaviour>& to, std::string_view message) const {
    menus::SendTo(this, to.get(), message);
}

void SettingsButton::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    gui->focusable = true;  // the D-pad and the pad's A work the screen
    // The font goes to the skin in force on entry, or to the default skin when none is set, before
    // this screen's own skins take over.
    if (eng::GuiSkin* current = gui->skin ? gui->skin.get() : gui->defaultSkin.get()) current->font = textFont;
    gui->skin = skin;
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;

    gui->skin = bgSkin;
    gui->Box({0, 0, 1024, 768}, "");

    // Entries 4 and 5 are drawn at the size of texture1, so the highlighted picture of entry 4
    // takes the same room as the first entry.
    const int pressed = menus::DrawSideMenu(*gui, sx + 795, sy, {texture1, texture2, texture3, ctexture4, texture5},
                                            {texture1, texture2, texture3, texture1, texture1});
    switch (pressed) {
        case 1: menus::LoadDirect(engine(), "MainMenu"); break;
        case 2: menus::LoadDirect(engine(), "Car Garage"); break;
        case 3: menus::LoadDirect(engine(), "Tracks"); break;
        case 5: menus::LoadDirect(engine(), "Credits"); break;
        default: break;  // entry 4 is this screen: the click alone
    }
    if (pressed) Send(myFxSound, "buttonPressed_Menu");

    if (backgroundframeTexture)
        gui->Box({0, 0, float(backgroundframeTexture->width()), float(backgroundframeTexture->height())},
                 eng::GuiContent(backgroundframeTexture), eng::GuiStyle::None());
    if (frameTexture2)
        gui->Box({sx + 760, sy + 78, float(frameTexture2->width()), float(frameTexture2->height())},
                 eng::GuiContent(frameTexture2), eng::GuiStyle::None());
    menus::DrawCounters(*gui, engine(), sx, sy);

    // The stored value is also the width in canvas units: 150 draws a bar half as long as the full
    // 300. An empty bar is not drawn.
    if (xForProgressBar_Music > 0 && progressBar_Music)
        gui->DrawTexture({sx + 98, sy + 440, float(xForProgressBar_Music), 20}, progressBar_Music);
    if (xForProgressBar_FX > 0 && progressBar_FX)
        gui->DrawTexture({sx + 98, sy + 514, float(xForProgressBar_FX), 20}, progressBar_FX);

    gui->skin = minusSkin;
    if (gui->Button({sx + 40, sy + 434, 48, 36}, " ")) {
        // Must come before progressBar_Dec, which reads the flag and clears it again. The effects
        // button below relies on finding it false.
        isFromMusic = true;
        progressBar_Dec();
        Send(myMusic, "VolumeDown_Music");
        Send(myFxSound, "buttonPressed_Settings");
    }
    if (gui->Button({sx + 40, sy + 507, 48, 36}, " ")) {
        progressBar_Dec();
        Send(myFxSound, "VolumeDown_FX");
        Send(myFxSound, "buttonPressed_Settings");
    }
    gui->skin = plusSkin;
    if (gui->Button({sx + 416, sy + 434, 48, 36}, " ")) {
        isFromMusic = true;
        progressBar_Inc();
        Send(myMusic, "VolumeUp_Music");
        Send(myFxSound, "buttonPressed_Settings");
    }
    if (gui->Button({sx + 416, sy + 507, 48, 36}, " ")) {
        progressBar_Inc();
        Send(myFxSound, "VolumeUp_FX");
        Send(myFxSound, "buttonPressed_Settings");
    }

    gui->skin = updateSkin;
    if (updateSkin) updateSkin->button.fontSize = 20;
    // The indicators are drawn before the two buttons are handled, so a changed choice shows from
    // the next pass on.
    if (set_Auto_Texture) gui->DrawTexture({sx + 40, sy + 270, 48, 36}, set_Auto_Texture);
    if (set_Manual_Texture) gui->DrawTexture({sx + 370, sy + 270, 48, 36}, set_Manual_Texture);
    if (gui->Button({sx + 100, sy + 270, 136, 36}, "AutoMatic")) {
        Send(myFxSound, "buttonPressed_Settings");
        ShowAutomatic();
        if (engine().hasStore()) {
            // The two indicator keys are written as a pair, one 1 and the other 0, since
            // applyingSavedSettings reads them separately and the later test would win if both
            // were 1. The third key holds the choice as one number, 1 for automatic and 0 for
            // manual.
            engine().store().SetInt("set_Auto_Texture", 1);
            engine().store().SetInt("set_Manual_Texture", 0);
            engine().store().SetInt("tranmission", 1);
        }
    }
    if (gui->Button({sx + 430, sy + 270, 136, 36}, "Manual")) {
        Send(myFxSound, "buttonPressed_Settings");
        ShowManual();
        if (engine().hasStore()) {
            engine().store().SetInt("set_Manual_Texture", 1);
            engine().store().SetInt("set_Auto_Texture", 0);
            engine().store().SetInt("tranmission", 0);
        }
    }
}
