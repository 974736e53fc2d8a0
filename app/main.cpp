// torqueline: the game's executable. Everything else lives in the engine (runtime),
// game (behaviours) and content (assets and scene set-ups).
#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "content/audio/GameSounds.h"
#include "content/scenes/Scenes.h"
#include "engine/app.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The start-up's big buffers (the songs' synthesis, the art's float canvases, the
    // tracks' build) are made on workers and freed within a second. glibc raises its mmap
    // threshold to the size of each big block freed, so the next ones come from the
    // workers' heaps and stay there once freed: some 45 MB of a windowed menu's resident
    // set were such free heap. A fixed threshold keeps blocks of 1 MB and more mapped on
    // their own, returned to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // The sound set is synthesised on a worker while the window, the GL context and the
    // first scene are made (and the menu song on another, StartLaunch); the main menu
    // then finds them ready.
    sounds::StartBuildingGameSounds();
    eng::AppHooks hooks;
    hooks.starting = content::StartLaunch;
    hooks.registerScenes = content::RegisterScenes;
    hooks.configure = content::ConfigureEngine;
    hooks.gameFlags = content::GameFlags();
    hooks.usage = content::GameUsage();
    const int status = eng::RunApp(argc, argv, hooks);
    // A run refused at its options (or without a display) ends before the sounds and the
    // art are made: let the workers finish before the exit takes down the tables they read.
    content::FinishLaunch();
    return status;
}
