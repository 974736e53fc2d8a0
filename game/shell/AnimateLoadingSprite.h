// The loading screen's spinner: a textured quad that shows one cell of a sprite sheet a
// frame, stepping through the cells at `fps`. At creation it is placed for the screen size
// (the placement table below, for the loading scene's camera); on screens the table does
// not know, it is switched off.
//
// Depends on the scene core, Input (screen size) and the renderer (the quad's material).
#pragma once

#include <optional>

#include "engine/scene.h"

class AnimateLoadingSprite : public eng::Cloneable<AnimateLoadingSprite, eng::Behaviour> {
public:
    // --- designer fields ---
    int colCount = 4;
    int rowCount = 4;
    int rowNumber = 0;
    int colNumber = 0;
    int totalCells = 16;
    int fps = 10;
    eng::Vec2 offset{0, 0};  // the last texture offset

    struct Placement {
        eng::Vec3 localPosition;
        eng::Vec3 eulerAngles;  // degrees
        eng::Vec3 localScale;
    };
    // Where the quad goes on a screen of this size; nothing for sizes it is not made for.
    static std::optional<Placement> PlacementFor(int screenWidth, int screenHeight);

    struct Cell {
        eng::Vec2 offset;  // texture offset of the cell
        eng::Vec2 size;    // texture scale: one cell
    };
    // The cell shown at game time `time`.
    static Cell CellAt(double time, int colCount, int rowCount, int rowNumber, int colNumber, int totalCells, int fps);

    void Awake() override;
    void Update() override;

    void SetSpriteAnimation(int colCount, int rowCount, int rowNumber, int colNumber, int totalCells, int fps);
};
