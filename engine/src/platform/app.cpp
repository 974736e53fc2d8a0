// The application shell: options, engine set-up and the main loop, in a window or
// headless with a fixed frame time (the same input then gives the same trace).
#include "engine/app.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/audio.h"
#include "engine/gui.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "engine/window.h"

namespace eng {

namespace {

const char* kUsage =
    "usage: torqueline [options]\n"
    "  --headless              no window and no audio device; fixed frame time\n"
    "  --scene NAME            start in this scene instead of the first one\n"
    "  --frames N              (headless) stop after N frames\n"
    "  --seconds S             (headless) stop after S seconds of run time\n"
    "  --frame-dt SECONDS      (headless) frame time, default 1/60\n"
    "  --size WxH              window or offscreen size, default 1280x720\n"
    "  --fullscreen            borderless fullscreen (F11 toggles)\n"
    "  --store PATH            settings and progress file\n"
    "  --input FILE            (headless) input script\n"
    "  --trace FILE            write a JSON-lines trace\n"
    "  --trace-gui             add widget lines to the trace\n"
    "  --screenshot FILE.png   (headless) save a screenshot\n"
    "  --screenshot-at SECONDS (headless) when to take it, default the end of the run\n"
    "  --audio-out FILE.wav    (headless) write the rendered sound\n";

bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& gameFlags,
                  AppOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](double& out, double min) {
            std::string v;
            if (!value(v)) return false;
            if (!ParseNumber(v, out) || out < min) {
                error = a + ": bad number '" + v + "'";
                return false;
            }
            return true;
        };
        std::string v;
        double d = 0;
        if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--trace-gui") o.traceGui = true;
        else if (a == "--scene") { if (!value(o.scene)) return false; }
        else if (a == "--store") { if (!value(o.storePath)) return false; }
        else if (a == "--input") { if (!value(o.inputPath)) return false; }
        else if (a == "--trace") { if (!value(o.tracePath)) return false; }
        else if (a == "--screenshot") { if (!value(o.screenshotPath)) return false; }
        else if (a == "--audio-out") { if (!value(o.audioOut)) return false; }
        else if (a == "--frames") {
            if (!number(d, 0) || d != std::floor(d)) { if (error.empty()) error = "--frames: whole number needed"; return false; }
            o.frames = (long long)d;
        } else if (a == "--seconds") {
            if (!number(o.seconds, 0)) return false;
        } else if (a == "--frame-dt") {
            if (!number(o.frameDt, 0)) return false;
            if (o.frameDt <= 0 || o.frameDt > 1) { error = "--frame-dt must be in (0, 1]"; return false; }
        } else if (a == "--screenshot-at") {
            if (!number(o.screenshotAt, 0)) return false;
        } else if (a == "--size") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 16 || h < 16 ||
                w > 16384 || h > 16384) {
                error = "--size: expected WxH, e.g. 1280x720";
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (gameFlags.count(a)) {
            o.gameFlags.insert(a);
        } else if (a == "--help" || a == "-h") {
            error = "help";
            return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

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
    bool draw = false;
    void Render() override {
        if (draw) Renderer::Render();
    }
};

struct Headless {
    std::unique_ptr<OffscreenContext> context;
    CaptureRenderer* renderer = nullptr;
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
        if (!hl.renderer->SaveScreenshot(opt.screenshotPath))
            engine.Log("could not write the screenshot " + opt.screenshotPath);
    };
    for (;;) {
        if (opt.frames >= 0 && frame >= opt.frames) { reason = "frames"; break; }
        if (opt.seconds >= 0 && runTime + 1e-9 >= opt.seconds) { reason = "seconds"; break; }
        if (opt.frames < 0 && opt.seconds < 0 && script && script->finished() && frame > 0) {
            reason = "script";
            break;
        }
        if (script && input) script->Apply(frame, runTime, *input, engine);
        if (input && QuitKeysPressed(*input)) engine.Quit("quit");
        if (engine.quitRequested()) { reason = engine.quitReason(); break; }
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
        if (engine.quitRequested()) { reason = engine.quitReason(); break; }
        if (opt.frames < 0 && opt.seconds < 0 && !script) { reason = "frames"; break; }
    }
    if (captureEveryFrame) capture();  // the last frame drawn
    // The scene goes first (its sources stop, its behaviours end), so `end` is the last line.
    const uint64_t frames = engine.time().frameCount;
    const double time = engine.time().time;
    engine.Shutdown();
    engine.trace().SetClock(frames, time);
    engine.trace().Begin("end").Int("frames", frame).Str("reason", reason);
    return 0;
}

std::string ScreenshotName() {
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    std::filesystem::path dir = std::filesystem::path(SettingsStore::DefaultPath()).parent_path() / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / (std::string("torqueline-") + stamp + ".png")).string();
}

int RunWindowed(Engine& engine, Window& window, Renderer& renderer) {
    Input* input = engine.system<Input>();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!engine.quitRequested()) {
        if (!window.PumpEvents(*input) || QuitKeysPressed(*input)) break;
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // Read before the frame: the frame's end clears the keys pressed since the last one.
        const bool screenshot = input->GetKeyDown("F12");
        engine.Frame(dt);
        if (screenshot) {
            std::string path = ScreenshotName();
            if (renderer.SaveScreenshot(path)) engine.Log("screenshot saved to " + path);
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

    std::unique_ptr<InputScript> script;
    if (!opt.inputPath.empty()) {
        std::ifstream in(opt.inputPath);
        if (!in) {
            std::fprintf(stderr, "torqueline: cannot read input script '%s'\n", opt.inputPath.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<ScriptEvent> events;
        if (!ParseInputScript(ss.str(), events, error)) {
            std::fprintf(stderr, "torqueline: %s: %s\n", opt.inputPath.c_str(), error.c_str());
            return 2;
        }
        script = std::make_unique<InputScript>(std::move(events));
    }

    Engine engine;
    engine.SetPlatform(&DesktopPlatform());
    engine.headless = opt.headless;
    if (!opt.tracePath.empty() && !engine.trace().Open(opt.tracePath)) {
        std::fprintf(stderr, "torqueline: cannot write trace '%s'\n", opt.tracePath.c_str());
        return 2;
    }
    engine.trace().gui = opt.traceGui;

    SettingsStore store(opt.storePath.empty() ? SettingsStore::DefaultPath() : opt.storePath,
                        [&engine](std::string_view line) { engine.Log(line); });
    store.onSet = [&engine](std::string_view key, bool isFloat, double value) {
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

    std::unique_ptr<Window> window;
    Headless hl;
    Renderer* renderer = nullptr;
    if (opt.headless) {
        std::string why;
        hl.context = OffscreenContext::Create(OffscreenDef{.width = opt.width, .height = opt.height}, &why);
        if (hl.context) {
            hl.renderer = &engine.AddSystem<CaptureRenderer>(RenderDef{
                .width = opt.width, .height = opt.height, .framebuffer = hl.context->framebuffer()});
            renderer = hl.renderer;
        } else if (!opt.screenshotPath.empty()) {
            std::fprintf(stderr, "torqueline: no offscreen OpenGL context for the screenshot: %s\n", why.c_str());
            return 2;
        }
    } else {
        std::string why;
        window = Window::Create(WindowDef{.width = opt.width, .height = opt.height, .fullscreen = opt.fullscreen}, &why);
        if (!window) {
            std::fprintf(stderr, "torqueline: cannot open a window: %s\n(try --headless)\n", why.c_str());
            return 1;
        }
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
    engine.AddSystem<Audio>(engine, audioDef);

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
    return status;
}

}  // namespace eng
