// The pause menu of a race. The HUD's pause button opens it; while it is open the game's
// time scale is 0 (physics, the race clock, the cars and timed waits stand still; the music
// plays on). "RESUME" closes it; "RESTART" and "MAIN MENU" ask "CONFIRM" or "CANCEL" first,
// then reload the selected track's race or go back to the main menu. On a desktop Escape
// (or the pad's Start) goes back a step: it cancels a confirmation, else it resumes.
// The D-pad moves the focus over the buttons and the pad's A presses them.
//
// Depends on the scene core, the GUI, the settings store, the player car's class-wide race
// flags and the sound behaviours.
#pragma once

#include "engine/gui.h"
#include "engine/scene.h"

class PauseController : public eng::Cloneable<PauseController, eng::Behaviour> {
public:
    // The menu is open; set by the HUD's pause button. Class-wide.
    static bool showPauseMenu;

    eng::ObjectRef myCamer;  // the chase camera's object: gets "Pause" and "Resume"
    eng::SkinRef pauseSkin, pauseSkin1;

    void Start() override;
    void Update() override;
    void OnGUI() override;

    bool confirming() const { return confirm; }
    int pendingAction() const { return action; }

    // The race scene of a stored "SelectedTrack": "CarScene", "desrt" or "Map3".
    static const char* RaceSceneOf(int selectedTrack);

private:
    void Click() const;
    void SendToMusic(std::string_view message) const;
    void LoadMainMenu();
    void Resume();
    bool BackKeyReleased();

    bool openLastPass = false;  // the menu was up in the last GUI pass
    bool backArmed = false;     // a back key went down while the menu was up

    bool confirm = false;
    int action = 0;  // what CONFIRM does: 1 restart, 2 main menu
    eng::Ref<eng::Behaviour> myMusic, myFxSound;
    float originalWidth = 1024, originalHeight = 768;
    eng::Vec3 scale{1, 1, 1};
};
