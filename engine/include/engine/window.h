// The game window: an SDL2 window with an OpenGL 3.3 core context (drawn through
// libepoxy), DPI-aware, with F11 for borderless desktop fullscreen, and the event pump
// that turns keyboard, mouse, touch, gamepad and accelerometer events into Input calls.
//
// Depends on SDL2 (inside the module only) and Input.
//
// Screen coordinates are drawable pixels everywhere: on a high-DPI display the window's
// size in points and its drawable size differ, and behaviours and the GUI work in pixels.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace eng {

class Input;

struct WindowDef {
    std::string title = "torqueline";
    int width = 1280;  // in points; the drawable may have more pixels on a high-DPI screen
    int height = 720;
    bool fullscreen = false;  // borderless, at the desktop's resolution (never a mode change)
    bool vsync = true;
    bool resizable = true;
};

class Window {
public:
    // Opens the window and makes its GL context current. nullptr (and *error) when SDL
    // has no video device or the driver offers no OpenGL 3.3 core context.
    static std::unique_ptr<Window> Create(const WindowDef& def = {}, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles every pending event, feeding `input` (keys by Input's names, the mouse as
    // pointer 0, fingers as pointers 1.., game controllers through Input::SetPadAxis and
    // SetPadButton by SDL's names, the accelerometer as tilt) and keeping its screen size
    // at the drawable size. Controllers are opened as they are plugged in and let go of
    // (nothing they held stays held) as they are pulled out or the window loses focus.
    // False once the player has asked to quit (window closed).
    bool PumpEvents(Input& input);
    // The game controllers open now.
    int gamepadCount() const;

    // Shows the frame drawn into the default framebuffer.
    void Swap();

    glm::ivec2 drawableSize() const { return drawable_; }
    bool fullscreen() const { return fullscreen_; }
    // Borderless desktop fullscreen on or off (what F11 toggles).
    void SetFullscreen(bool on);
    void SetTitle(const std::string& title);
    // The SDL video driver in use ("x11", "wayland", "offscreen", ...).
    std::string videoDriver() const;
    bool hasAccelerometer() const { return accelerometer_ != nullptr; }

    // Called from PumpEvents when the drawable size changes (resize, fullscreen, DPI).
    std::function<void(int width, int height)> onResize;

private:
    Window() = default;
    struct State;  // open gamepads, fingers, held keys
    void UpdateDrawableSize(Input* input);
    glm::vec2 MouseToPixels(int x, int y) const;
    void ReleaseAllKeys(Input& input);

    void* window_ = nullptr;         // SDL_Window
    void* context_ = nullptr;        // SDL_GLContext
    void* accelerometer_ = nullptr;  // SDL_Sensor
    int accelerometerId_ = -1;
    std::unique_ptr<State> state_;
    glm::ivec2 drawable_{0};
    glm::ivec2 points_{0};
    bool fullscreen_ = false;
    bool mouseDown_ = false;
    bool platformSent_ = false;
    unsigned subsystems_ = 0;
};

}  // namespace eng
