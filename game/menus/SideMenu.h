// What the four menu screens share: the side menu (a column of five image buttons: main
// menu, garage, track selection, settings, credits), the coin and win counters, and the
// ways a screen moves on to another scene.
//
// Depends on the scene core, the GUI, the settings store and the loading screen.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "engine/gui.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace menus {

using TextureRef = std::shared_ptr<eng::Texture>;

// The rows of the column's entries 1..5 on the 1024 × 768 canvas (before sy is added).
inline constexpr std::array<float, 5> kSideMenuRows{132, 243, 355, 468, 580};

// Draws the five entries at x (sx already added), each showing images[k] at the size of
// sizes[k], in the current skin's style of empty name. Answers the pressed entry (1..5),
// 0 when none was.
int DrawSideMenu(eng::Gui& gui, float x, float sy, const std::array<TextureRef, 5>& images,
                 const std::array<TextureRef, 5>& sizes);

// The coin and win counters: "Toatal Coins" and "Race Wins" as labels, read now.
void DrawCounters(eng::Gui& gui, const eng::Engine& engine, float sx, float sy);

// Loads a scene directly. A scene that is not part of the game yet is simply not loaded,
// so its button does nothing rather than leading nowhere.
void LoadDirect(eng::Engine& engine, std::string_view scene);
// Through the loading screen: sets Loading::levelName, then loads "Loading" (when both
// the loading screen and the scene exist).
void LoadViaLoading(eng::Engine& engine, std::string_view scene);

// Sends a named message to the object of a behaviour (when there is one).
void SendTo(const eng::Behaviour* from, const eng::Behaviour* target, std::string_view message);

}  // namespace menus
