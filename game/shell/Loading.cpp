#include "game/shell/Loading.h"

#include "game/audio/Music.h"

std::string Loading::levelName;

void Loading::Start() { bg_Music = FindFirst<Music>(); }

void Loading::Update() {
    // One attempt a frame; the first one that finds the scene available loads it, and the
    // scene change ends the others.
    StartRoutine(loadLevelAfterWait());
    if (eng::Behaviour* music = bg_Music.get()) Send(&music->object(), "adjustVolume");
}

eng::Routine Loading::loadLevelAfterWait() {
    if (engine().StreamProgress(levelName) != 1.0f) co_return;
    co_await eng::Wait{timeDelay};
    engine().LoadScene(levelName);
}

void Loading::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    if (skin) {
        gui->skin = skin;
        skin->font = textFont;
    }
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    if (skin) skin->label.fontSize = 80;
    gui->Label({1560 + scale.x, 1420 + scale.y, 1000, 1000}, "Loading");
}
