/*
 * Places a textured quad once at creation, then picks its sprite cell from game time every frame.
 * Awake looks up the screen size in a fixed table and deactivates the object when there is no
 * entry. Update passes the designer fields through SetSpriteAnimation to CellAt, and the resulting
 * offset and scale go to the quad's material.
 */
#include "game/shell/AnimateLoadingSprite.h"

#include "engine/input.h"
#include "engine/render.h"

namespace {

constexpr float kDepth = -11.69556f;
constexpr eng::Vec3 kSmall{0.1218887f, 0.06080846f, 0.1203403f};
constexpr eng::Vec3 kLarge{0.1175097f, 0.05862383f, 0.1160169f};

AnimateLoadingSprite::Placement Place(float x, float y, float e, eng::Vec3 s) {
    return {{x, y, kDepth}, {e, 335.4656f, 354.8839f}, s};
}

}  // namespace

// Width selects the entry; height matters only for 960 and 1280, where any height other than the
// one tested takes the second placement.
std::optional<AnimateLoadingSprite::Placement> AnimateLoadingSprite::PlacementFor(int w, int h) {
    switch (w) {
        case 320: return Place(-11.38742f, -10.61001f, 86.01125f, kSmall);
        case 400: return Place(-13.15789f, -10.21675f, 86.01119f, kSmall);
        case 480: return Place(-12.34816f, -10.39562f, 86.01125f, kSmall);
        case 640: return Place(-13.95541f, -10.05379f, 86.01125f, kLarge);
        case 800: return Place(-13.27549f, -10.22759f, 86.01125f, kLarge);
        case 854: return Place(-13.82722f, -10.12659f, 86.01125f, kLarge);
        case 960:
            if (h == 540) return Place(-13.95541f, -10.05379f, 86.01125f, kLarge);
            return Place(-12.34338f, -10.42896f, 86.01125f, kLarge);
        case 1024: return Place(-11.38306f, -10.5882f, 86.01125f, kLarge);
        case 1136: return Place(-13.86692f, -10.03457f, 86.01125f, kLarge);
        case 2048: return Place(-11.38306f, -10.5882f, 86.01125f, kLarge);
        case 1280:
            if (h == 800) return Place(-12.83874f, -10.25376f, 86.01125f, kLarge);
            return Place(-13.89738f, -10.06541f, 86.01125f, kLarge);
        default: return std::nullopt;
    }
}

// The cell comes from absolute time, not a frame count, so slow frames skip cells without slowing
// the animation. With the default fields, time 0.73 gives n = 7, column 3, row 1, hence offset
// (0.75, 0.5) and size (0.25, 0.25).
AnimateLoadingSprite::Cell AnimateLoadingSprite::CellAt(double time, int cols, int rows, int rowNumber, int colNumber,
                                                        int totalCells, int fps) {
    int n = int(time * double(fps));  // truncated
    if (totalCells > 0) n %= totalCells;
    const eng::Vec2 size(1.0f / float(cols), 1.0f / float(rows));
    // Guards the integer modulo and division against a zero column count.
    const int u = cols > 0 ? n % cols : 0;
    const int v = cols > 0 ? n / cols : 0;
    // Texture offsets grow upwards while rows are counted from the top, so y is flipped: row 0 of
    // four starts at 0.75. The starting row and column are added after the wrap by totalCells.
    return {{float(u + colNumber) * size.x, 1.0f - size.y - float(v + rowNumber) * size.y}, size};
}

void AnimateLoadingSprite::Awake() {
    const eng::Input* input = engine().system<eng::Input>();
    // Without an input system, 1280 by 720 selects the second 1280 placement.
    const int w = input ? input->screenWidth() : 1280, h = input ? input->screenHeight() : 720;
    const std::optional<Placement> place = PlacementFor(w, h);
    if (!place) {
        object().SetActive(false);
        return;
    }
    transform().setLocalPosition(place->localPosition);
    transform().setLocalEulerAngles(place->eulerAngles);
    transform().setLocalScale(place->localScale);
}

void AnimateLoadingSprite::Update() { SetSpriteAnimation(colCount, rowCount, rowNumber, colNumber, totalCells, fps); }

void AnimateLoadingSprite::SetSpriteAnimation(int cols, int rows, int row, int col, int total, int rate) {
    const Cell cell = CellAt(time().time, cols, rows, row, col, total, rate);
    offset = cell.offset;
    // The offset field is updated even when there is no renderer or material to receive it.
    eng::MeshRenderer* quad = object().Get<eng::MeshRenderer>();
    if (eng::Material* m = quad ? quad->material() : nullptr) {
        m->SetTextureOffset("_MainTex", offset);
        m->SetTextureScale("_MainTex", cell.size);
    }
}
