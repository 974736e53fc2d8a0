/*
 * Draws the credits screen anew on each OnGUI call: a scrolling texture, a button that opens a web
 * page and a back button that loads the main menu. Start looks up the FXSound once, and both
 * buttons reach it through Click by message name. The scroll position is kept between calls.
 */
#include "game/menus/Credits.h"

#include "game/audio/FXSound.h"

void Credits::Start() {
    myFxSound = FindFirst<FXSound>();
    engine().StopActivityIndicator();
}

void Credits::Click() const { menus::SendTo(this, myFxSound.get(), "buttonPressed_Menu"); }

void Credits::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    gui->focusable = true;  // the D-pad and the pad's A work the screen
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    const float sx = scale.x, sy = scale.y;

    gui->skin = skin;
    gui->Box({0, 0, 1024, 768}, "");

    // The finger's height picks the scroll position directly.
    scrollBounds = {0, 0, 1140, 1550};
    eng::GuiEvent& event = gui->currentEvent();
    if (event.type() == eng::EventType::MouseDrag && scrollBounds.Contains(event.mousePosition())) {
        scrollPosition.y = event.mousePosition().y;
        // Marks the drag as used before the scroll view begins, so the view below already draws at
        // the new position: a finger at y = 300 scrolls to 300.
        event.Use();
    }
    scrollPosition = gui->BeginScrollView({0, 0, 1140, 1550}, scrollPosition, {-80, -150, 1024, 2280});
    if (creditsTexture)
        gui->DrawTexture({0, 0, float(creditsTexture->width()), float(creditsTexture->height())}, creditsTexture);
    gui->EndScrollView();

    gui->skin = skin2;
    if (gui->Button({590 + sx, 685 + sy, 256, 76}, "More Applications")) {
        Click();
        engine().OpenURL(kMakerPage);
    }
    gui->skin = backButtonSkin;
    if (gui->Button({940 + sx, 700 + sy, 64, 55}, "")) {
        Click();
        menus::LoadDirect(engine(), "MainMenu");
    }
}
