// A text on the screen that behaviours fill (the race clock, lap, running order, speed and
// the "Wrong Way" warning). Most holders are only read by the race HUD, which draws their
// text in its own labels; a holder with `showByItself` also draws itself, anchored at a
// point given as fractions of the screen, so its size follows the screen like the HUD's.
//
// Depends on the scene core and the GUI.
#pragma once

#include <string>

#include "engine/gui.h"
#include "engine/scene.h"

class ScreenText : public eng::Cloneable<ScreenText, eng::Behaviour> {
public:
    std::string text;
    bool showByItself = false;
    eng::Vec2 viewportPosition{0.5f, 0.5f};  // from the top-left corner, fractions of the screen
    eng::TextAnchor anchor = eng::TextAnchor::MiddleCenter;
    eng::GuiFont font{"DejaVuSans-Bold.ttf", 40};  // size in units of a 768-pixel-high screen
    eng::Color color{1, 1, 1, 1};

    void OnGUI() override;
};
