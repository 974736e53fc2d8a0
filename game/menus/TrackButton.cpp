/*
 * Runs the track selection screen around two fields: counter2, the track shown, and Lapcounter,
 * the laps chosen. Start fills both from the store. OnGUI draws the frame, the side menu and the
 * arrows, and hands the track's details and the lap buttons to DisplayTracks. Lap presses are
 * stored at once, whereas the shown track is stored only when selectTracks runs. OnGUI must set
 * scale before it calls the other two, as they place their drawing by it.
 */
#include "game/menus/TrackButton.h"

#include <string>

#include "engine/store.h"
#include "game/audio/FXSound.h"
#include "game/race/StoredChoices.h"

namespace {

// What differs between the tracks on the panel. The label sizes vary with the text, while the
// label positions are fixed in DisplayTracks.
struct TrackPanel {
    const char* name;
    eng::Vec2 nameSize;
    const char* length;
    eng::Rect picture;  // before sx, sy
    eng::Vec2 lapSize, fourSize;
};
// Indexed by counter2, so the order must match the stored track numbers and trackTextures.
const TrackPanel kPanels[3] = {
    {"Mountain Valley", {300, 50}, "2.05 Km", {275, 220, 450, 450}, {20, 50}, {20, 50}},
    {"Desert", {100, 50}, "3.5 Km", {275, 190, 420, 420}, {20, 50}, {50, 50}},
    {"City ", {50, 50}, "4.5 Km", {275, 220, 450, 450}, {50, 50}, {50, 50}},
};

}  // namespace

void TrackButton::Start() {
    myFxSound = FindFirst<FXSound>();
    // Without a store the fields keep their initial zeros: track 0 is shown and the lap count
    // starts at 0.
    if (!engine().hasStore()) return;
    // Comes before the read of the laps, so that Lapcounter takes its value after this step.
    stored_choices::EnsureLaps(engine());
    Lapcounter = stored_choices::Laps(engine());
    counter2 = stored_choices::SelectedTrack(engine());
}

void TrackButton::Click(std::string_view message) const { menus::SendTo(this, myFxSound.get(), message); }

// Without a store only track 0 can be chosen. A number outside 0 to 2 is never available.
bool TrackButton::Available(int track) const {
    if (track == 0) return true;
    if (!engine().hasStore()) return false;
    if (track == 1) return engine().store().GetInt("2ndTrack") == 1;
    if (track == 2) return engine().store().GetInt("3rdTrack") == 1;
    return false;
}

void TrackButton::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    gui->focusable = true;  // the D-pad and the pad's A work the screen
    gui->skin = skin;
    if (skin) skin->font = textFont;
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;

    gui->skin = bgSkin;
    gui->Box({0, 0, 1024, 768}, "");

    // The select button is left out for a locked track, which is what keeps OnGUI from selecting
    // one.
    if (Available(counter2) && selectBtnTexture) {
        const eng::GuiStyle& style = bgSkin ? bgSkin->button : gui->Style("button");
        if (gui->RepeatButton({sx + 530, sy + 660, float(selectBtnTexture->width()), float(selectBtnTexture->height())},
                              eng::GuiContent(selectBtnTexture), style))
            selectTracks();
    }

    const int pressed = menus::DrawSideMenu(*gui, sx + 795, sy, {texture1, texture2, ctexture3, texture4, texture5},
                                            {texture1, texture2, ctexture3, texture1, texture1});
    switch (pressed) {
        case 1: menus::LoadDirect(engine(), "MainMenu"); break;
        case 2: menus::LoadDirect(engine(), "Car Garage"); break;
        case 4: menus::LoadDirect(engine(), "Settings"); break;
        case 5: menus::LoadDirect(engine(), "Credits"); break;
        default: break;  // entry 3 is this screen: the click alone
    }
    if (pressed) Click("buttonPressed_Menu");

    if (backgroundFrameTexture2)
        gui->Box({sx, 0, float(backgroundFrameTexture2->width()), float(backgroundFrameTexture2->height())},
                 eng::GuiContent(backgroundFrameTexture2), eng::GuiStyle::None());
    if (frameTexture2)
        gui->Box({sx + 760, sy + 78, float(frameTexture2->width()), float(frameTexture2->height())},
                 eng::GuiContent(frameTexture2), eng::GuiStyle::None());

    // Draws with the scale set above and leaves another skin current, so the arrows below set
    // their own.
    DisplayTracks();

    // No arrow leads past the last track. The test for the other arrow comes after this press is
    // handled: going from 0 to 1 here already draws the previous arrow in the same pass.
    if (counter2 != 2) {
        gui->skin = btnSkin;
        if (gui->Button({sx + 700, sy + 390, 54, 64}, "")) {
            ShowNext();
            Click("buttonPressed_SetCar");
        }
    }
    if (counter2 != 0) {
        gui->skin = btnSkin2;
        if (gui->Button({sx + 250, sy + 390, 54, 64}, "")) {
            ShowPrevious();
            Click("buttonPressed_SetCar");
        }
    }
}

void TrackButton::DisplayTracks() {
    eng::Gui& gui = *engine().system<eng::Gui>();
    const float sx = scale.x, sy = scale.y;
    gui.skin = bgSkin;
    menus::DrawCounters(gui, engine(), sx, sy);

    bool showDecrease = true;
    // Increasing is offered up to 3, so the count stops at 4. At 4 this whole block is skipped and
    // only the decrease button is drawn.
    if (Lapcounter <= 3) {
        gui.skin = incSkin;
        if (gui.Button({sx + 700, sy + 530, 50, 50}, "")) {
            ++Lapcounter;
            if (engine().hasStore()) engine().store().SetInt("NumberofLap", Lapcounter);
            Click("buttonPressed_Settings");
        }
        // Tested after the increase, so a press that takes 1 to 2 brings up the decrease button in
        // the same pass. At 1 it stays hidden, which keeps the count from falling to 0.
        if (Lapcounter < 2) showDecrease = false;
    }
    if (showDecrease) {
        gui.skin = decSkin;
        if (gui.Button({sx + 645, sy + 530, 50, 50}, "")) {
            --Lapcounter;
            if (engine().hasStore()) engine().store().SetInt("NumberofLap", Lapcounter);
            Click("buttonPressed_Settings");
        }
    }

    // Guards the two array accesses below, since counter2 comes from the store.
    if (counter2 < 0 || counter2 > 2) return;
    const TrackPanel& t = kPanels[counter2];
    gui.Label({sx + 35, sy + 157, t.nameSize.x, t.nameSize.y}, t.name);
    // Read after the lap buttons have stored their change, so the label can follow a press within
    // this pass.
    const int laps = stored_choices::Laps(engine());
    gui.Label({sx + 560, sy + 530, t.lapSize.x, t.lapSize.y}, std::to_string(laps));
    gui.Label({sx + 550, sy + 577, t.fourSize.x, t.fourSize.y}, "4");
    gui.Label({sx + 540, sy + 620, 100, 50}, t.length);
    gui.skin = skin;
    gui.Box({sx + t.picture.x, sy + t.picture.y, t.picture.width, t.picture.height},
            eng::GuiContent(trackTextures[size_t(counter2)]));
    // For track 0 the key picked here is not used, because locked requires counter2 to be above 0.
    const char* unlockKey = counter2 == 1 ? "2ndTrack" : "3rdTrack";
    const bool locked = counter2 > 0 && (!engine().hasStore() || engine().store().GetInt(unlockKey) == 0);
    if (locked && lockedTexture) gui.DrawTexture({sx + 350, sy + 220, 300, 165}, lockedTexture);
}

void TrackButton::ShowNext() {
    // Together with ShowPrevious this keeps counter2 within 0 to 2 and does not wrap round: 2
    // stays 2 here, and 0 stays 0 there.
    if (counter2 <= 1) ++counter2;
}

void TrackButton::ShowPrevious() {
    if (counter2 > 0) --counter2;
}

void TrackButton::selectTracks() {
    Click("buttonPressed_Select");
    eng::Gui& gui = *engine().system<eng::Gui>();
    // Drawn over the select button, slightly inset and smaller than its texture: 200 by 60 becomes
    // 175 by 52.
    if (sBtnSelector)
        gui.DrawTexture(
            {scale.x + 542, scale.y + 665, float(sBtnSelector->width()) - 25, float(sBtnSelector->height()) - 8},
            sBtnSelector);
    // Stored before the scene change, since the choice otherwise lives only in this behaviour's
    // fields.
    if (engine().hasStore()) {
        engine().store().SetInt("NumberofLap", Lapcounter);
        engine().store().SetInt("SelectedTrack", counter2);
    }
    menus::LoadDirect(engine(), "MainMenu");
}
