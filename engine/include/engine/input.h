// Input state for one frame: keys by name, game axes, pointers (mouse and fingers), tilt
// and the platform. A platform backend (SDL in a window) or the headless input script
// feeds it at the start of each frame; behaviours and the GUI read it.
//
// Key names: "Left", "Right", "Up", "Down", "A" .. "Z", "0" .. "9", "Space", "Return",
// "Escape", "Backspace", "Tab", "F1" .. "F12", "LeftShift", "LeftControl", and gamepad
// buttons "Pad A", "Pad B", "Pad X", "Pad Y", "Pad Start", "Pad Back", "Pad LB", "Pad RB",
// "Pad Up", "Pad Down", "Pad Left", "Pad Right" (the D-pad) and the triggers past half-way,
// "Pad LT", "Pad RT".
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/scene.h"

namespace eng {

enum class PointerPhase { Began, Moved, Stationary, Ended };

struct Pointer {
    int id = 0;             // 0 is the mouse / first finger
    glm::vec2 position{0};  // screen pixels from the top left
    PointerPhase phase = PointerPhase::Began;
    // Went down since the last frame. Stays true when it also came up before this frame
    // (phase Ended): a quick tap is both a press and a release.
    bool pressed = true;
};

class Input : public System {
public:
    // --- fed by the backend or script, between frames ---
    void SetKey(std::string_view name, bool down);
    void PointerDown(int id, glm::vec2 pos);
    void PointerMove(int id, glm::vec2 pos);
    void PointerUp(int id, glm::vec2 pos);
    void SetAxisOverride(std::string_view axis, float value);  // script "axis": holds the value
    void ClearAxisOverride(std::string_view axis);
    void SetGamepadAxis(std::string_view axis, float value);  // raw stick / trigger, -1..1
    // A game controller's axes and buttons by SDL's names (what the window's pump and the
    // script's "pad" lines call). Axes: "leftx" steers ("Horizontal"), "lefty" is
    // "Vertical" (SDL's down is +1, the game's up is), "rightx" and "righty" are kept as
    // "Pad RX" / "Pad RY", and the triggers "lefttrigger" and "righttrigger" (0..1; also
    // spelt "triggerleft" and "triggerright") are the axes "Pad LT" / "Pad RT" and, past
    // half-way (let go below 0.4, so a trigger resting there does not chatter), the keys
    // of those names. Buttons "a", "b", "x", "y", "back", "start", "leftshoulder",
    // "rightshoulder", "dpup", "dpdown", "dpleft", "dpright" are the keys "Pad A" ..
    // "Pad Right". False (and nothing changes) for any other name.
    bool SetPadAxis(std::string_view name, float value);
    bool SetPadButton(std::string_view name, bool down);
    // The pad went away (unplugged, or the window lost focus): every pad axis to 0, every
    // pad key up.
    void ReleasePad();
    static bool IsPadAxis(std::string_view name);
    static bool IsPadButton(std::string_view name);
    void SetTilt(float x) { tilt_ = x; }
    void SetPlatform(std::string name) { platform_ = std::move(name); }
    void SetScreenSize(int w, int h) {
        screenW_ = w;
        screenH_ = h;
    }

    // --- read by behaviours ---
    bool GetKey(std::string_view name) const;
    bool GetKeyDown(std::string_view name) const;  // pressed this frame
    bool GetKeyUp(std::string_view name) const;    // released this frame
    // "Horizontal": keys Left/Right and A/D move it toward -1/+1 at `axisSensitivity` per
    // second and back to 0 at `axisGravity`; a pressed opposite key snaps through 0; the
    // gamepad's left stick (past its deadzone) wins when it is further from 0.
    float GetAxis(std::string_view axis) const;
    float tiltX() const { return tilt_; }  // device acceleration x, 0 with no accelerometer
    const std::string& platform() const { return platform_; }
    const std::vector<Pointer>& pointers() const { return pointers_; }  // this frame
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }

    float axisSensitivity = 3.0f;
    float axisGravity = 3.0f;
    float stickDeadzone = 0.2f;

    // --- frame bookkeeping (called by the engine through System) ---
    void BeginFrame() override;  // advances axes by the unscaled frame time
    void EndFrame() override;    // drops ended pointers, clears per-frame edges
    void SetFrameTime(float dt) { frameDt_ = dt; }

private:
    // A handful of keys and axes at a time: flat lists, looked up without building a
    // string (behaviours and the GUI's key bindings ask many times a frame).
    std::vector<std::string> held_, pressed_, released_;
    std::vector<std::pair<std::string, float>> override_, gamepad_;
    bool triggerDown_[2] = {false, false};  // "Pad LT", "Pad RT" as keys
    float horizontal_ = 0;
    float tilt_ = 0;
    float frameDt_ = 1.0f / 60.0f;
    std::string platform_ = "Linux";
    std::vector<Pointer> pointers_;
    int screenW_ = 1280, screenH_ = 720;
};

// ---------------------------------------------------------------------------
// The headless input script: "at SECONDS EVENT" or "frame N EVENT" per line, '#' comments.
// ---------------------------------------------------------------------------
// One scripted input event, applied before the frame it names.
struct ScriptEvent {
    int line = 0;
    double at = -1;        // run time in seconds (when >= 0)
    long long frame = -1;  // frame number counted from 0 (when >= 0)
    enum class Kind {
        Down,
        Move,
        Up,
        Tap,
        KeyDown,
        KeyUp,
        Axis,
        Tilt,
        Quit,
        PadAxis,
        PadDown,
        PadUp
    } kind = Kind::Quit;
    glm::vec2 pos{0};
    int finger = 0;
    std::string name;  // key or axis name; a pad axis or button by SDL's name
    float value = 0;
};

// Parses an input script; false with "line N: ..." in `error` on a bad line.
bool ParseInputScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error);

// Feeds script events into the input state frame by frame.
class InputScript {
public:
    explicit InputScript(std::vector<ScriptEvent> events);
    // Applies every event due before frame `frame` at run time `runTime`.
    void Apply(long long frame, double runTime, Input& input, Engine& engine);
    bool finished() const { return next_ >= events_.size() && pendingUps_.empty(); }

private:
    std::vector<ScriptEvent> events_;
    std::vector<bool> applied_;
    size_t next_ = 0;  // every event before this one has been applied
    struct PendingUp {
        long long frame;
        ScriptEvent ev;
    };
    std::vector<PendingUp> pendingUps_;
};

}  // namespace eng
