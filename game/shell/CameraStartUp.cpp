#include "game/shell/CameraStartUp.h"

#include "engine/render.h"
#include "engine/store.h"

void CameraStartUp::Awake() {
    // Headless runs without a GL context have no renderer; they keep the default reach.
    const eng::Renderer* renderer = engine().system<eng::Renderer>();
    const float distance = renderer ? renderer->settings.shadowDistance : eng::RenderSettings{}.shadowDistance;
    engine().store().SetInt("Quality Settings", int(distance));  // truncated toward zero
    engine().LoadScene(nextScene);
}

void CameraStartUp::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    if (splashSkin) gui->skin = splashSkin;
    // In pixels, over the whole screen, without the canvas scaling.
    const eng::Vec2 screen = gui->screenSize();
    gui->Box(eng::Rect{0, 0, screen.x, screen.y}, "");
}
