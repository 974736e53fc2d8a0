/*
 * Stops a running race and draws the pause menu over it. While showPauseMenu is true, Update holds
 * the game still and OnGUI draws either the three choices or the confirmation. The ways out are
 * Resume and "CONFIRM", and both restore the time scale and MyCar::gamePause. openLastPass and
 * backArmed carry the state of the back keys from one GUI pass to the next.
 */
#include "game/menus/PauseController.h"

#include "engine/input.h"
#include "engine/store.h"
#include "game/audio/FXSound.h"
#include "game/audio/Music.h"
#include "game/menus/SideMenu.h"
#include "game/player/MyCar.h"

bool PauseController::showPauseMenu = false;

const char* PauseController::RaceSceneOf(int selectedTrack) {
    switch (selectedTrack) {
        case 0: return "CarScene";
        case 1: return "desrt";
        case 2: return "Map3";
        default: return "CarScene";
    }
}

void PauseController::Start() {
    myFxSound = FindFirst<FXSound>();
    // The flag is static, so one left true by an earlier scene would open the menu as soon as this
    // one starts.
    showPauseMenu = false;
}

void PauseController::Update() {
    // Looked up in each frame, menu open or not, so SendToMusic reaches a Music that appeared
    // after Start.
    myMusic = FindFirst<Music>();
    if (!showPauseMenu) return;
    engine().time().timeScale = 0;
    MyCar::gamePause = true;
    // Goes out in every frame while the menu is open, so the receiver has to bear repeats.
    if (eng::Object* cam = myCamer.get()) Send(cam, "Pause");
}

void PauseController::Click() const {
    if (const eng::Behaviour* fx = myFxSound.get()) Send(&fx->object(), "buttonPressed_Menu");
}

void PauseController::SendToMusic(std::string_view message) const {
    if (const eng::Behaviour* music = myMusic.get()) Send(&music->object(), message);
}

void PauseController::LoadMainMenu() { menus::LoadViaLoading(engine(), "MainMenu"); }

void PauseController::Resume() {
    MyCar::gamePause = false;
    // Has to fall together with the time scale, or the next Update would set the scale back to 0.
    showPauseMenu = false;
    engine().time().timeScale = 1;
    SendToMusic("adjustCarFX");
    if (eng::Object* cam = myCamer.get()) Send(cam, "Resume");
}

// The key that opened the menu is still coming up as the menu shows: only a press that
// went down with the menu already up counts, once it is let go (so the pause key, which
// opens the menu while it is held, does not open it again at once).
bool PauseController::BackKeyReleased() {
    const eng::Input* in = engine().system<eng::Input>();
    if (!in) return false;
    bool released = false;
    for (const char* key : {"Escape", "Pad Start"}) {
        if (in->GetKeyDown(key) && openLastPass) backArmed = true;
        if (backArmed && in->GetKeyUp(key) && !in->GetKey(key)) released = true;
    }
    // Uses up the press: the next step back needs a key to go down again.
    if (released) backArmed = false;
    return released;
}

void PauseController::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui || !showPauseMenu) {
        // Closing disarms the back keys, so the next opening does not act on a press from this
        // one.
        openLastPass = backArmed = false;
        return;
    }
    const bool back = BackKeyReleased();
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;
    gui->focusable = true;
    gui->skin = pauseSkin;
    gui->Box({0, 0, 1024, 768}, "");
    if (!confirm) {
        if (gui->Button({422 + sx, 250 + sy, 200, 65}, "RESUME")) {
            Click();
            Resume();
        }
        if (gui->Button({422 + sx, 330 + sy, 200, 65}, "RESTART")) {
            Click();
            confirm = true;
            action = 1;
        }
        if (gui->Button({422 + sx, 410 + sy, 200, 65}, "MAIN MENU")) {
            Click();
            confirm = true;
            action = 2;
        }
    } else {
        if (gui->Button({422 + sx, 330 + sy, 200, 65}, "CANCEL")) {
            Click();
            confirm = false;
        }
        if (gui->Button({422 + sx, 410 + sy, 200, 65}, "CONFIRM")) {
            Click();
            // Both MyCar flags are class-wide and would carry over into the next scene, so they
            // are reset before any load.
            MyCar::gamePause = false;
            MyCar::Go = false;
            engine().time().timeScale = 1;
            showPauseMenu = false;
            if (action == 1) {
                if (eng::Object* cam = myCamer.get()) Send(cam, "Resume");
                SendToMusic("adjustVolume");
                const int track = engine().hasStore() ? engine().store().GetInt("SelectedTrack") : 0;
                const char* scene = RaceSceneOf(track);
                // A track whose scene is not in the game yet restarts the race being run.
                if (engine().SceneIndexOf(scene) >= 0) engine().LoadScene(scene);
                else engine().ReloadScene();
            } else if (action == 2) {
                SendToMusic("adjustVolume");
                SendToMusic("menuSound");
                LoadMainMenu();
            }
        }
        gui->skin = pauseSkin1;
        gui->Box({280 + sx, 150 + sy, 480, 130}, "");
    }
    // showPauseMenu is tested again because a button above may have closed the menu in this pass.
    // From a confirmation it takes two presses to get back to the race.
    if (back && showPauseMenu) {
        Click();
        if (confirm) confirm = false;
        else Resume();
    }
    openLastPass = showPauseMenu;
}
