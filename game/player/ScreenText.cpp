#include "game/player/ScreenText.h"

#include <glm/gtc/matrix_transform.hpp>

void ScreenText::OnGUI() {
    if (!showByItself || text.empty()) return;
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    // Laid out on a canvas 768 units high with the screen's aspect, so the text keeps its
    // share of the screen at any resolution.
    const eng::Vec2 screen = gui->screenSize();
    if (screen.y <= 0) return;
    const float unit = screen.y / 768.0f;
    const eng::Mat4 saved = gui->matrix;
    gui->matrix = glm::scale(eng::Mat4(1.0f), eng::Vec3(unit, unit, 1));
    const float w = screen.x / unit, h = 768.0f;
    eng::GuiStyle style;
    style.name = "screen_text";
    style.font = font;
    style.alignment = anchor;
    style.normal.textColor = color;
    // A rectangle as large as the canvas, placed so that its anchor point sits on the spot.
    const eng::Vec2 spot{viewportPosition.x * w, viewportPosition.y * h};
    const int a = int(anchor);
    const float fx = float(a % 3) * 0.5f, fy = float(a / 3) * 0.5f;
    gui->Label({spot.x - fx * w, spot.y - fy * h, w, h}, text, style);
    gui->matrix = saved;
}
