// The application shell: options, engine set-up and the main loop, in a window or
// headless with a fixed frame time (the same input then gives the same trace).
#include "engine/app.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/audio.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/printable.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "engine/window.h"
#include "web_platform.h"

namespace eng {

namespace {

const char* kUsage =
    "usage: torqueline [options]\n"
    "  --headless              no window and no audio device; fixed frame time\n"
    "  --scene NAME            start in this scene instead of the first one\n"
    "  --frames N              (headless) stop after N frames\n"
    "  --seconds S             (headless) stop after S seconds of run time\n"
    "  --frame-dt SECONDS      (headless) frame time, 0.0001 to 1, default 1/60\n"
    "  --size WxH              window or offscreen size (1 to 16384 each), default 1280x720\n"
    "  --fullscreen            borderless fullscreen (F11 toggles)\n"
    "  --store PATH            settings and progress file\n"
    "  --input FILE            (headless) input script\n"
    "  --trace FILE            write a JSON-lines trace\n"
    "  --trace-gui             add widget lines to the trace\n"
    "  --screenshot FILE.png   (headless) save a screenshot\n"
    "  --screenshot-at SECONDS (headless) when to take it, default the end of the run\n"
    "  --audio-out FILE.wav    (headless) write the rendered sound\n";

}  // namespace

namespace {

// Ctrl+Q quits from any screen, as it does in desktop programs; the run then ends as a
// closed window does, so the store is closed cleanly on the way out.
bool QuitKeysPressed(const Input& in) {
    return in.GetKeyDown("Q") && (in.GetKey("LeftControl") || in.GetKey("RightControl"));
}

// In a headless run the renderer draws only the frames that are captured: the software
// renderer is the slowest part of a frame, and nothing else needs the pixels.
class CaptureRenderer : public Renderer {
public:
    using Renderer::Renderer;
    // RunHeadless sets this before each engine.Frame; while it is false the renderer stays in the
    // system list but its Render does nothing.
    bool draw = false;
    void Render() override {
        if (draw) Renderer::Render();
    }
};

volatile std::sig_atomic_t g_interrupt = 0;

// While a headless run lasts, Ctrl-C or a kill ends it like a quit, so the outputs are
// still finished and moved into place (the trace's `end` says "interrupted").
class InterruptGuard {
public:
    InterruptGuard() {
        g_interrupt = 0;
        struct sigaction sa {};
        sa.sa_handler = [](int sig) { g_interrupt = sig; };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction oldInt_ {
    }, oldTerm_{};
};

struct Headless {
    std::unique_ptr<OffscreenContext> context;
    CaptureRenderer* renderer = nullptr;
    std::vector<std::string> failedOutputs;  // "PATH: reason" of each output not written
};

int RunHeadless(Engine& engine, const AppOptions& opt, InputScript* script, Headless& hl) {
    Input* input = engine.system<Input>();
    Gui* gui = engine.system<Gui>();
    long long frame = 0;
    double runTime = 0;
    std::string reason = "frames";
    // The frame to capture: the one reaching --screenshot-at, else the last one.
    long long captureFrame = -1;
    if (!opt.screenshotPath.empty()) {
        if (opt.screenshotAt >= 0) captureFrame = (long long)std::ceil(opt.screenshotAt / opt.frameDt - 1e-9) - 1;
        else if (opt.frames >= 0) captureFrame = opt.frames - 1;
        else if (opt.seconds >= 0) captureFrame = (long long)std::ceil(opt.seconds / opt.frameDt - 1e-9) - 1;
        if (captureFrame < 0 && (opt.screenshotAt >= 0 || opt.frames >= 0 || opt.seconds >= 0)) captureFrame = 0;
    }
    const bool captureEveryFrame = !opt.screenshotPath.empty() && captureFrame < 0;
    bool captured = false;
    auto capture = [&]() {
        if (captured || !hl.renderer) return;
        captured = true;
        std::string why;
        if (!hl.renderer->SaveScreenshot(opt.screenshotPath, &why)) hl.failedOutputs.push_back(why);
    };
    for (;;) {
        if (g_interrupt) {
            reason = "interrupted";
            break;
        }
        if (opt.frames >= 0 && frame >= opt.frames) {
            reason = "frames";
            break;
        }
        if (opt.seconds >= 0 && runTime + 1e-9 >= opt.seconds) {
            reason = "seconds";
            break;
        }
        if (opt.frames < 0 && opt.seconds < 0 && script && script->finished() && frame > 0) {
            reason = "script";
            break;
        }
        if (script && input) script->Apply(frame, runTime, *input, engine);
        if (input && QuitKeysPressed(*input)) engine.Quit("quit");
        if (engine.quitRequested()) {
            reason = engine.quitReason();
            break;
        }
        const bool draw = hl.renderer && (captureEveryFrame || frame == captureFrame);
        if (hl.renderer) hl.renderer->draw = draw;
        if (gui && hl.renderer) {
            if (draw && !gui->drawing()) gui->StartDrawing();
            if (!draw && gui->drawing()) gui->StopDrawing();
        }
        engine.Frame(float(opt.frameDt));
        if (draw && frame == captureFrame) capture();
        ++frame;
        runTime += opt.frameDt;
        if (engine.quitRequested()) {
            reason = engine.quitReason();
            break;
        }
        if (opt.frames < 0 && opt.seconds < 0 && !script) {
            reason = "frames";
            break;
        }
    }
    if (captureEveryFrame) capture();  // the last frame drawn
    if (!opt.screenshotPath.empty() && !captured && hl.renderer)
        hl.failedOutputs.push_back(opt.screenshotPath + ": not taken, the run ended before frame " +
                                   std::to_string(captureFrame));
    // The recorded sound is complete: its file goes into place before the systems go.
    if (Audio* audio = engine.system<Audio>(); audio && !audio->FinishRecording())
        hl.failedOutputs.push_back(audio->recordingError());
    // The scene goes first (its sources stop, its behaviours end), so `end` is the last line.
    const uint64_t frames = engine.time().frameCount;
    const double time = engine.time().time;
    engine.Shutdown();
    engine.trace().SetClock(frames, time);
    engine.trace().Begin("end").Int("frames", frame).Str("reason", reason);
    return g_interrupt ? 128 + int(g_interrupt) : 0;
}

int RunWindowed(Engine& engine, Window& window, Renderer& renderer) {
    Input* input = engine.system<Input>();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
#ifdef __EMSCRIPTEN__
    // The browser calls us once a frame; the frame must return to it. No screenshots key:
    // the browser has its own.
    (void)renderer;
    web::RunMainLoop([&engine, &window, input, last]() mutable {
        if (engine.quitRequested() || !window.PumpEvents(*input)) return false;
        auto now = Clock::now();
        // A tab in the background gets no frames: do not make up the time it lost.
        const float dt = std::min(std::chrono::duration<float>(now - last).count(), 0.25f);
        last = now;
        engine.Frame(dt);
        return !engine.quitRequested();
    });
#endif
    while (!engine.quitRequested()) {
        if (!window.PumpEvents(*input) || QuitKeysPressed(*input)) break;
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // Read before the frame: the frame's end clears the keys pressed since the last one.
        const bool screenshot = input->GetKeyDown("F12");
        engine.Frame(dt);
        if (screenshot) {
            const std::filesystem::path dir =
                std::filesystem::path(SettingsStore::DefaultPath()).parent_path() / "screenshots";
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            std::string why;
            const std::string path =
                SaveNewScreenshot(renderer.ReadPixels(), dir.string(), std::chrono::system_clock::now(), &why);
            Gui* gui = engine.system<Gui>();
            if (!path.empty()) {
                engine.Log("screenshot saved to " + path);
                if (gui) gui->ShowNote("Screenshot saved: " + std::filesystem::path(path).filename().string());
            } else {
                engine.Log("could not save the screenshot: " + why);
                if (gui) gui->ShowNote("Screenshot not saved");
            }
        }
        window.Swap();
    }
    return 0;
}

}  // namespace

int RunApp(int argc, char** argv, const AppHooks& hooks) {
    std::vector<std::string> args(argv + 1, argv + argc);
    AppOptions opt;
    std::string error;
    if (!ParseOptions(args, hooks.gameFlags, opt, error)) {
        if (error == "help") {
            std::fputs(kUsage, stdout);
            std::fputs(hooks.usage.c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "torqueline: %s\n%s%s", error.c_str(), kUsage, hooks.usage.c_str());
        return 2;
    }

    std::optional<InterruptGuard> interrupts;
    if (opt.headless) interrupts.emplace();

    std::unique_ptr<InputScript> script;
    if (!opt.inputPath.empty()) {
        std::ifstream in(opt.inputPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "torqueline: cannot read input script '%s'\n", PrintableText(opt.inputPath).c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<ScriptEvent> events;
        if (!ParseInputScript(ss.str(), events, error)) {
            std::fprintf(stderr, "torqueline: %s: %s\n", PrintableText(opt.inputPath).c_str(), error.c_str());
            return 2;
        }
        script = std::make_unique<InputScript>(std::move(events));
    }

    // The run goes ahead: what the first screen needs can start beside the window.
    if (hooks.starting) hooks.starting(opt);

    // The window first: without a display there is nothing to do, and nothing (the store,
    // the trace) should be touched.
    std::unique_ptr<Window> window;
    if (!opt.headless) {
        std::string why;
        window =
            Window::Create(WindowDef{.width = opt.width, .height = opt.height, .fullscreen = opt.fullscreen}, &why);
        if (!window) {
            std::fprintf(stderr, "torqueline: cannot open a window: %s; use --headless to run without one\n",
                         why.c_str());
            return 1;
        }
    }

    Engine engine;
#ifdef __EMSCRIPTEN__
    engine.SetPlatform(&web::BrowserPlatform());
#else
    engine.SetPlatform(&DesktopPlatform());
#endif
    engine.headless = opt.headless;
    if (!opt.tracePath.empty() && !engine.trace().Open(opt.tracePath)) {
        std::fprintf(stderr, "torqueline: cannot write the trace: %s\n", PrintableText(engine.trace().error()).c_str());
        return 2;
    }
    engine.trace().gui = opt.traceGui;

    SettingsStore store(opt.storePath.empty() ? SettingsStore::DefaultPath() : opt.storePath,
                        [&engine](std::string_view line) { engine.Log(line); });
    store.onSet = [&engine](std::string_view key, bool isFloat, double value) {
#ifdef __EMSCRIPTEN__
        web::RequestStoreSync();  // the browser keeps the file only once copied to IndexedDB
#endif
        auto line = engine.trace().Begin("store");
        line.Str("key", key).Str("kind", isFloat ? "float" : "int");
        if (isFloat) line.Num("value", value);
        else line.Int("value", (long long)value);
    };
    engine.SetStore(&store);

    Input& input = engine.AddSystem<Input>();
    input.SetScreenSize(opt.width, opt.height);
    input.SetPlatform("Linux");

    // Systems in frame order: input, physics (its interpolation comes before drawing),
    // rendering, the GUI drawn over it, then audio.
    engine.AddSystem<PhysicsWorld>();

    Headless hl;
    Renderer* renderer = nullptr;
    if (opt.headless) {
        // Only a run that saves a screenshot draws anything: without one there is no GL
        // context, renderer or GPU copy at all (the driver alone is tens of MB).
        if (!opt.screenshotPath.empty()) {
            std::string why;
            hl.context = OffscreenContext::Create(OffscreenDef{.width = opt.width, .height = opt.height}, &why);
            if (!hl.context) {
                std::fprintf(stderr, "torqueline: no offscreen OpenGL context for the screenshot: %s\n", why.c_str());
                return 2;
            }
            hl.renderer = &engine.AddSystem<CaptureRenderer>(
                RenderDef{.width = opt.width, .height = opt.height, .framebuffer = hl.context->framebuffer()});
            renderer = hl.renderer;
        }
    } else {
        glm::ivec2 size = window->drawableSize();
        input.SetScreenSize(size.x, size.y);
        renderer = &engine.AddSystem<Renderer>(RenderDef{.width = size.x, .height = size.y});
        window->onResize = [renderer, &input](int w, int h) {
            renderer->Resize(w, h);
            input.SetScreenSize(w, h);
        };
    }

    Gui& gui = engine.AddSystem<Gui>();
    if (window && !gui.StartDrawing()) engine.Log("the GUI cannot draw in this OpenGL context");

    AudioDef audioDef;
    if (opt.headless) {
        audioDef.mode = AudioMode::Loopback;
        audioDef.wavPath = opt.audioOut;
    }
    const Audio& audio = engine.AddSystem<Audio>(engine, audioDef);
    if (!audio.recordingError().empty()) {
        std::fprintf(stderr, "torqueline: cannot write the sound: %s\n", PrintableText(audio.recordingError()).c_str());
        engine.Shutdown();
        return 2;
    }

    if (hooks.configure) hooks.configure(engine, opt);
    if (hooks.registerScenes) hooks.registerScenes(engine);

    int first = 0;
    if (!opt.scene.empty()) {
        first = engine.SceneIndexOf(opt.scene);
        if (first < 0) {
            std::fprintf(stderr, "torqueline: no scene named '%s'\n", opt.scene.c_str());
            engine.Shutdown();
            return 2;
        }
    }
    engine.LoadSceneNow(first);

    int status = opt.headless ? RunHeadless(engine, opt, script.get(), hl) : RunWindowed(engine, *window, *renderer);
    // Scene objects hold GPU and audio resources: free them while the context is current.
    engine.Shutdown();
    // The systems are gone. The output files appear now, whole, or the run says which could not be written.
    std::vector<std::string> failed = std::move(hl.failedOutputs);
    if (!engine.trace().Close()) failed.push_back(engine.trace().error());
    for (const std::string& f : failed)
        std::fprintf(stderr, "torqueline: could not write %s\n", PrintableText(f).c_str());
    if (!failed.empty() && status == 0) status = 1;
    return status;
}

}  // namespace eng
