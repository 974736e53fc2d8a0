/*
 * Holds the drawing and scene-changing steps shared by the menu screens, keeping no state of its
 * own apart from the level name it hands to Loading.
 */
#include "game/menus/SideMenu.h"

#include <string>

#include "engine/store.h"
#include "game/shell/Loading.h"

namespace menus {

int DrawSideMenu(eng::Gui& gui, float x, float sy, const std::array<TextureRef, 5>& images,
                 const std::array<TextureRef, 5>& sizes) {
    int pressed = 0;
    // Looked up in the skin that is current now, so the caller sets its skin first.
    const eng::GuiStyle& style = gui.Style("");
    for (size_t k = 0; k < 5; ++k) {
        // A missing size texture gives a button of zero width and height instead of a null access.
        const float w = sizes[k] ? float(sizes[k]->width()) : 0, h = sizes[k] ? float(sizes[k]->height()) : 0;
        if (gui.Button({x, sy + kSideMenuRows[k], w, h}, eng::GuiContent(images[k]), style)) pressed = int(k) + 1;
    }
    return pressed;
}

void DrawCounters(eng::Gui& gui, const eng::Engine& engine, float sx, float sy) {
    // Without a store both counters show 0.
    const int coins = engine.hasStore() ? engine.store().GetInt("Toatal Coins") : 0;
    const int wins = engine.hasStore() ? engine.store().GetInt("Race Wins") : 0;
    gui.Label({sx + 900, sy + 15, 350, 200}, std::to_string(coins));
    gui.Label({sx + 960, sy + 60, 350, 200}, std::to_string(wins));
}

void LoadDirect(eng::Engine& engine, std::string_view scene) {
    if (engine.SceneIndexOf(scene) >= 0) engine.LoadScene(scene);
}

void LoadViaLoading(eng::Engine& engine, std::string_view scene) {
    // Set before the check, so the name changes even when no scene is loaded.
    Loading::levelName = std::string(scene);
    if (engine.SceneIndexOf(scene) >= 0 && engine.SceneIndexOf("Loading") >= 0) engine.LoadScene("Loading");
}

void SendTo(const eng::Behaviour* from, const eng::Behaviour* target, std::string_view message) {
    if (from && target) from->Send(&target->object(), message);
}

}  // namespace menus
