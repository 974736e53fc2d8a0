// The browser platform (see web_platform.h). The page (web/index.html) mounts IndexedDB
// over the store's folder before the game starts and resumes sound on the first touch.
#ifdef __EMSCRIPTEN__
#include "web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>

#include "engine/input.h"
#include "engine/scene.h"

namespace eng::web {

namespace {

class BrowserCalls final : public PlatformCalls {
public:
    void WriteLog(std::string_view text) override {
        std::fprintf(stderr, "torqueline: %.*s\n", int(text.size()), text.data());
    }
    // The only program the game starts is the address opener: a new tab here.
    bool StartProcess(const std::string&, const std::string& argument) override {
        // With noopener the browser hands back no window, so only a throw means failure.
        // The JavaScript inside EM_ASM is kept as written (the formatter would split ===).
        // clang-format off
        return EM_ASM_INT({
            try {
                window.open(UTF8ToString($0), '_blank', 'noopener');
                return 1;
            } catch (e) {
                return 0;
            }
        }, argument.c_str()) != 0;
        // clang-format on
    }
};

struct Motion {
    bool seen = false;  // a reading with numbers in it arrived
    float tilt = 0;
};
Motion g_motion;

EM_BOOL OnMotion(int, const EmscriptenDeviceMotionEvent* e, void*) {
    // Emscripten 3.1.6 never fills supportedFields: a missing reading comes as NaN.
    const double ax = e->accelerationIncludingGravityX, ay = e->accelerationIncludingGravityY;
    if (!std::isfinite(ax) || !std::isfinite(ay)) return EM_FALSE;
    // The browser reports, like SDL, the force holding the device up, in the device's
    // portrait axes. Turn it into the screen's x (the page may be shown rotated), the
    // other way round and in units of g: tipped to the right gives a positive tilt.
    // (Emscripten 3.1.6's orientation status puts an index where the angle belongs: ask
    // the page. The angle is how far the screen is turned from the device's natural way up.)
    // clang-format off
    const double angle = EM_ASM_DOUBLE({
        if (screen.orientation && typeof screen.orientation.angle === 'number') return screen.orientation.angle;
        return typeof window.orientation === 'number' ? window.orientation : 0;
    });
    // clang-format on
    const double a = angle * M_PI / 180.0;
    const double screenX = ax * std::cos(a) - ay * std::sin(a);
    g_motion.tilt = float(-screenX / 9.80665);
    g_motion.seen = true;
    return EM_FALSE;
}

bool TouchScreen() {
    // clang-format off
    return EM_ASM_INT({ return (navigator.maxTouchPoints || 0) > 0 || ('ontouchstart' in window) ? 1 : 0; }) != 0;
    // clang-format on
}

std::function<bool()> g_frame;

void Step(void*) {
    if (!g_frame()) {
        emscripten_cancel_main_loop();
        // clang-format off
        EM_ASM({ if (Module.onGameQuit) Module.onGameQuit(); });
        // clang-format on
    }
}

}  // namespace

PlatformCalls& BrowserPlatform() {
    static BrowserCalls calls;
    return calls;
}

void StartMotion() { emscripten_set_devicemotion_callback(nullptr, EM_FALSE, OnMotion); }

void FeedInput(Input& input, const std::string& browserPlatform) {
    if (g_motion.seen) input.SetTilt(g_motion.tilt);
    static const bool touch = TouchScreen();
    // The game knows one phone platform, the one it steers by tilt.
    const std::string name = touch && g_motion.seen ? "iPhone" : browserPlatform;
    if (input.platform() != name) input.SetPlatform(name);
}

void RequestStoreSync() {
    // clang-format off
    EM_ASM({
        if (Module.syncStore) Module.syncStore();
    });
    // clang-format on
}

void RunMainLoop(std::function<bool()> frame) {
    g_frame = std::move(frame);
    // 0: at the browser's animation-frame rate; true: does not return to the caller.
    emscripten_set_main_loop_arg(Step, nullptr, 0, true);
    __builtin_unreachable();
}

}  // namespace eng::web

#endif  // __EMSCRIPTEN__
