// The SDL2 window and its event pump. Everything SDL stays in this file: the rest of the
// engine sees only Window and the Input calls it makes.
#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/input.h"
#include "engine/window.h"
#include "web_platform.h"

namespace eng {

struct Window::State {
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    std::map<SDL_FingerID, int> fingers;         // SDL finger -> pointer id (1..)
    std::map<SDL_FingerID, glm::vec2> fingerAt;  // where each is, 0..1 across the window
    std::set<std::string> heldKeys;              // to let go of them when the window loses focus
};

namespace {

// Physical keys (scancodes), so WASD sits under the same fingers on every layout.
const char* KeyName(SDL_Scancode sc) {
    // The three tables are indexed by distance from the first scancode, which works because SDL
    // numbers these keys in unbroken runs. The digits run from 1 to 9 and then 0, so "0" is the
    // last entry and the range test ends at SDL_SCANCODE_0.
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    static const char* const fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return digits[sc - SDL_SCANCODE_1];
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return fkeys[sc - SDL_SCANCODE_F1];
    switch (sc) {
        case SDL_SCANCODE_LEFT: return "Left";
        case SDL_SCANCODE_RIGHT: return "Right";
        case SDL_SCANCODE_UP: return "Up";
        case SDL_SCANCODE_DOWN: return "Down";
        case SDL_SCANCODE_SPACE: return "Space";
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return "Return";
        case SDL_SCANCODE_ESCAPE: return "Escape";
        case SDL_SCANCODE_BACKSPACE: return "Backspace";
        case SDL_SCANCODE_TAB: return "Tab";
        case SDL_SCANCODE_LSHIFT: return "LeftShift";
        case SDL_SCANCODE_RSHIFT: return "RightShift";
        case SDL_SCANCODE_LCTRL: return "LeftControl";
        case SDL_SCANCODE_RCTRL: return "RightControl";
        // Keys without a name give null, which setKey in PumpEvents ignores.
        default: return nullptr;
    }
}

// The raw range is not symmetric: -32768 / 32767 is slightly below -1, so the result is clamped.
// Triggers report 0 to 32767 and come out as 0 to 1.
float StickValue(Sint16 v) { return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f); }

// SDL's video start-up asks for the D-Bus session bus (for input methods and the screen
// saver). With none running, libdbus "autolaunches" one: it forks a helper to start a
// bus for the display, which costs the launch tens of milliseconds where the helper is
// missing and leaves a stray daemon behind where it is not. The game needs no session
// bus of its own making: when none runs, say so before SDL asks.
void NoSessionBusAutolaunch() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const char* address = SDL_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Creation
// ---------------------------------------------------------------------------
std::unique_ptr<Window> Window::Create(const WindowDef& def, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    // Touch must not also arrive as a mouse (it would press twice), nor the mouse as touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

    NoSessionBusAutolaunch();

    std::unique_ptr<Window> w(new Window());
    w->state_ = std::make_unique<State>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");
    w->subsystems_ = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    // With no display SDL falls back to a driver that shows nothing (and the game would
    // run unseen at full cost); only someone who asked for it by name gets it.
    const std::string driver = w->videoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver.empty()) && !(asked && driver == asked)) {
        if (error) *error = "no display found (SDL video driver '" + driver + "')";
        return nullptr;
    }
    // Gamepads and sensors are extras: a machine without them still gets a window.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) w->subsystems_ |= SDL_INIT_GAMECONTROLLER;
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) w->subsystems_ |= SDL_INIT_SENSOR;

#ifdef __EMSCRIPTEN__
    // WebGL 2, which is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    const int kNeededGl = 30;
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const int kNeededGl = 33;
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* win = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       std::max(16, def.width), std::max(16, def.height), flags);
    if (!win) return fail("SDL_CreateWindow");
    w->window_ = win;
    w->fullscreen_ = def.fullscreen;

    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) return fail("OpenGL 3.3 core context");
    w->context_ = ctx;
    if (SDL_GL_MakeCurrent(win, ctx) != 0) return fail("SDL_GL_MakeCurrent");
    if (epoxy_gl_version() < kNeededGl) {
        if (error) *error = "the driver gave OpenGL " + std::to_string(epoxy_gl_version()) + ", 3.3 is needed";
        return nullptr;
    }
    SDL_GL_SetSwapInterval(def.vsync ? 1 : 0);

    if (w->subsystems_ & SDL_INIT_SENSOR) {
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
            if (SDL_Sensor* s = SDL_SensorOpen(i)) {
                w->accelerometer_ = s;
                w->accelerometerId_ = SDL_SensorGetInstanceID(s);
                break;
            }
        }
    }
#ifdef __EMSCRIPTEN__
    web::StartMotion();  // SDL has no sensors in a browser
#endif
    w->UpdateDrawableSize(nullptr);
    return w;
}

// Also runs on a window that Create gave up on half-way, so each member is tested first. The order
// matters: devices and the context go before the window, and the subsystems they all depend on go
// last.
Window::~Window() {
    if (state_)
        for (auto& [id, pad] : state_->pads) SDL_GameControllerClose(pad);
    if (accelerometer_) SDL_SensorClose(static_cast<SDL_Sensor*>(accelerometer_));
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (subsystems_) SDL_QuitSubSystem(subsystems_);
}

// ---------------------------------------------------------------------------
// [SECTION] Window state
// ---------------------------------------------------------------------------
void Window::UpdateDrawableSize(Input* input) {
    SDL_Window* win = static_cast<SDL_Window*>(window_);
    glm::ivec2 px{0}, pt{0};
    SDL_GL_GetDrawableSize(win, &px.x, &px.y);
    SDL_GetWindowSize(win, &pt.x, &pt.y);
    const bool changed = px != drawable_;
    drawable_ = px;
    points_ = pt;
    if (input) input->SetScreenSize(px.x, px.y);
    // A finger held through a resize stays where it is on the glass: move its pixel
    // position with the new size, or a held button would lose it.
    if (input && changed)
        for (const auto& [finger, id] : state_->fingers)
            input->PointerMove(id, state_->fingerAt[finger] * glm::vec2(px));
    if (changed && onResize) onResize(px.x, px.y);
}

// SDL gives the mouse in window points, while the engine works in pixels. With 1280 points across
// 2560 pixels, x = 100 becomes 200. A size of zero points falls back to a scale of 1 and avoids
// the division.
glm::vec2 Window::MouseToPixels(int x, int y) const {
    const float sx = points_.x > 0 ? float(drawable_.x) / float(points_.x) : 1.0f;
    const float sy = points_.y > 0 ? float(drawable_.y) / float(points_.y) : 1.0f;
    return {float(x) * sx, float(y) * sy};
}

// fullscreen_ follows only a successful switch, so the F11 toggle keeps working from the real
// state after a failure.
void Window::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
}

void Window::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

std::string Window::videoDriver() const {
    // SDL returns null when no video driver is running, and a std::string must not be built from
    // null.
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

int Window::gamepadCount() const { return int(state_->pads.size()); }

void Window::Swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void Window::ReleaseAllKeys(Input& input) {
    // Calls Input directly and clears the set afterwards; going through the pump's setKey would
    // erase entries from the set while this loop walks it.
    for (const std::string& k : state_->heldKeys) input.SetKey(k, false);
    state_->heldKeys.clear();
}

// ---------------------------------------------------------------------------
// [SECTION] Events
// ---------------------------------------------------------------------------
bool Window::PumpEvents(Input& input) {
    if (!platformSent_) {
        input.SetPlatform(SDL_GetPlatform());
        platformSent_ = true;
    }
    State& st = *state_;
    auto setKey = [&](const char* name, bool down) {
        if (!name) return;
        if (down) st.heldKeys.insert(name);
        else st.heldKeys.erase(name);
        input.SetKey(name, down);
    };
    bool keepRunning = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: keepRunning = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) keepRunning = false;
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                         e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
                    UpdateDrawableSize(&input);
                else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys released while another window has focus never reach us, nor
                    // does the pad (SDL keeps background pad events from a windowed game).
                    ReleaseAllKeys(input);
                    input.ReleasePad();
                }
                break;

            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                const bool down = e.type == SDL_KEYDOWN;
                if (down && e.key.keysym.scancode == SDL_SCANCODE_F11) SetFullscreen(!fullscreen_);
                setKey(KeyName(e.key.keysym.scancode), down);
                break;
            }

            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                mouseDown_ = true;
                input.PointerDown(0, MouseToPixels(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
                input.PointerMove(0, MouseToPixels(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
                mouseDown_ = false;
                input.PointerUp(0, MouseToPixels(e.button.x, e.button.y));
                break;

            case SDL_FINGERDOWN: {
                // Each finger takes the lowest free pointer id from 1, as fingers on a phone do.
                int id = 1;
                while (std::any_of(st.fingers.begin(), st.fingers.end(), [&](auto& f) { return f.second == id; })) ++id;
                st.fingers[e.tfinger.fingerId] = id;
                st.fingerAt[e.tfinger.fingerId] = {e.tfinger.x, e.tfinger.y};
                input.PointerDown(id, {e.tfinger.x * float(drawable_.x), e.tfinger.y * float(drawable_.y)});
                break;
            }
            case SDL_FINGERMOTION: {
                auto it = st.fingers.find(e.tfinger.fingerId);
                if (it != st.fingers.end()) st.fingerAt[e.tfinger.fingerId] = {e.tfinger.x, e.tfinger.y};
                if (it != st.fingers.end())
                    input.PointerMove(it->second, {e.tfinger.x * float(drawable_.x), e.tfinger.y * float(drawable_.y)});
                break;
            }
            case SDL_FINGERUP: {
                auto it = st.fingers.find(e.tfinger.fingerId);
                if (it == st.fingers.end()) break;
                input.PointerUp(it->second, {e.tfinger.x * float(drawable_.x), e.tfinger.y * float(drawable_.y)});
                st.fingers.erase(it);
                st.fingerAt.erase(e.tfinger.fingerId);
                break;
            }

            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                    if (st.pads.count(id)) SDL_GameControllerClose(pad);  // already open (start-up duplicates)
                    else st.pads[id] = pad;
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED: {
                auto it = st.pads.find(e.cdevice.which);
                if (it == st.pads.end()) break;
                SDL_GameControllerClose(it->second);
                st.pads.erase(it);
                // An unplugged pad leaves nothing held.
                input.ReleasePad();
                break;
            }
            case SDL_CONTROLLERAXISMOTION:
                if (const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(e.caxis.axis)))
                    input.SetPadAxis(name, StickValue(e.caxis.value));
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button)))
                    input.SetPadButton(name, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;

            case SDL_SENSORUPDATE:
                if (e.sensor.which == accelerometerId_) {
                    // SDL reports the force that holds the device up (+g toward the sky);
                    // the game reads acceleration the other way round and in units of g,
                    // so a device tipped to its right gives a positive x.
                    input.SetTilt(-e.sensor.data[0] / SDL_STANDARD_GRAVITY);
                }
                break;
            default: break;
        }
    }
#ifdef __EMSCRIPTEN__
    web::FeedInput(input, SDL_GetPlatform());
#endif
    UpdateDrawableSize(&input);
    return keepRunning;
}

}  // namespace eng
