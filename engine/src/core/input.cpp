// Input state: key edges, the "Horizontal" game axis, pointers and tilt.
#include "engine/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Linear search with exact, case-sensitive names; the key lists hold only what is down or changed
// since the last EndFrame.
bool Has(const std::vector<std::string>& keys, std::string_view k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}
void Add(std::vector<std::string>& keys, std::string_view k) {
    if (!Has(keys, k)) keys.emplace_back(k);
}
// Null means no entry, which differs from a stored 0. The pointer leads into the vector, so use it
// before anything is added or erased.
const float* Find(const std::vector<std::pair<std::string, float>>& axes, std::string_view name) {
    for (const auto& [n, v] : axes)
        if (n == name) return &v;
    return nullptr;
}
// Overwrites an existing entry, so a name occurs once and Find has a single answer.
void Put(std::vector<std::pair<std::string, float>>& axes, std::string_view name, float value) {
    for (auto& [n, v] : axes)
        if (n == name) {
            v = value;
            return;
        }
    axes.emplace_back(std::string(name), value);
}
}  // namespace

void Input::SetKey(std::string_view name, bool down) {
    if (down) {
        // A repeated down for a held key is dropped here, so key repeat makes no new press edge.
        if (!Has(held_, name)) {
            held_.emplace_back(name);
            Add(pressed_, name);
        }
    } else if (auto it = std::find(held_.begin(), held_.end(), name); it != held_.end()) {
        held_.erase(it);
        // A key pressed and released between two EndFrame calls is no longer held, but stays in
        // both edge lists, so a quick tap is still seen.
        Add(released_, name);
    }
}

void Input::PointerDown(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            // A known id is restarted in place, which keeps one entry per id.
            p.position = pos;
            p.phase = PointerPhase::Began;
            p.pressed = true;
            return;
        }
    pointers_.push_back({id, pos, PointerPhase::Began, true});
}

void Input::PointerMove(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            p.position = pos;
            // A move in the same frame as the touch must not hide Began from whoever reads the
            // phase later.
            if (p.phase != PointerPhase::Began) p.phase = PointerPhase::Moved;
            return;
        }
}

void Input::PointerUp(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            p.position = pos;
            // The entry stays until EndFrame so that the lift can be read; pressed is left alone,
            // so a tap within one frame shows both.
            p.phase = PointerPhase::Ended;
            return;
        }
}

void Input::SetAxisOverride(std::string_view axis, float value) {
    Put(override_, axis, std::clamp(value, -1.0f, 1.0f));
}

// Hands the axis back to gamepad and keyboard. An override of 0 would instead hold it at the
// centre.
void Input::ClearAxisOverride(std::string_view axis) {
    std::erase_if(override_, [&](const auto& a) { return a.first == axis; });
}

void Input::SetGamepadAxis(std::string_view axis, float value) { Put(gamepad_, axis, std::clamp(value, -1.0f, 1.0f)); }

namespace {
struct PadName {
    std::string_view sdl, game;
};
constexpr PadName kPadButtons[] = {
    {"a", "Pad A"},
    {"b", "Pad B"},
    {"x", "Pad X"},
    {"y", "Pad Y"},
    {"back", "Pad Back"},
    {"start", "Pad Start"},
    {"leftshoulder", "Pad LB"},
    {"rightshoulder", "Pad RB"},
    {"dpup", "Pad Up"},
    {"dpdown", "Pad Down"},
    {"dpleft", "Pad Left"},
    {"dpright", "Pad Right"},
};
// The triggers are listed under two spellings that lead to the same game axis. "leftx" shares its
// name with the keyboard axis, so GetAxis weighs the two against each other.
constexpr PadName kPadAxes[] = {
    {"leftx", "Horizontal"},   {"lefty", "Vertical"},      {"rightx", "Pad RX"},      {"righty", "Pad RY"},
    {"lefttrigger", "Pad LT"}, {"righttrigger", "Pad RT"}, {"triggerleft", "Pad LT"}, {"triggerright", "Pad RT"},
};
template <size_t N>
std::string_view Lookup(const PadName (&table)[N], std::string_view sdl) {
    for (const PadName& p : table)
        if (p.sdl == sdl) return p.game;
    // An empty view means not found, which works because no table entry has an empty game name.
    return {};
}
}  // namespace

bool Input::IsPadAxis(std::string_view name) { return !Lookup(kPadAxes, name).empty(); }
bool Input::IsPadButton(std::string_view name) { return !Lookup(kPadButtons, name).empty(); }

bool Input::SetPadAxis(std::string_view name, float value) {
    const std::string_view axis = Lookup(kPadAxes, name);
    if (axis.empty()) return false;
    if (axis == "Vertical") value = -value;
    SetGamepadAxis(axis, value);
    const int trigger = axis == "Pad LT" ? 0 : axis == "Pad RT" ? 1 : -1;
    if (trigger >= 0) {
        // Two thresholds keep a trigger resting near the middle from flickering: it goes down
        // above 0.5 and up at 0.4 or less, so 0.45 leaves the state as it was.
        const bool down = triggerDown_[trigger] ? value > 0.4f : value > 0.5f;
        if (down != triggerDown_[trigger]) {
            triggerDown_[trigger] = down;
            SetKey(axis, down);
        }
    }
    return true;
}

bool Input::SetPadButton(std::string_view name, bool down) {
    const std::string_view key = Lookup(kPadButtons, name);
    if (key.empty()) return false;
    SetKey(key, down);
    return true;
}

void Input::ReleasePad() {
    // Going through SetPadAxis also lets go of the keys that held triggers had pressed, with their
    // release edges.
    for (const PadName& a : kPadAxes) SetPadAxis(a.sdl, 0);
    for (const PadName& b : kPadButtons) SetKey(b.game, false);
}

bool Input::GetKey(std::string_view name) const { return Has(held_, name); }
bool Input::GetKeyDown(std::string_view name) const { return Has(pressed_, name); }
bool Input::GetKeyUp(std::string_view name) const { return Has(released_, name); }

float Input::GetAxis(std::string_view axis) const {
    // An override wins outright and skips the deadzone, even when it is 0.
    if (const float* o = Find(override_, axis)) return *o;
    float v = axis == "Horizontal" ? horizontal_ : 0.0f;
    if (const float* gp = Find(gamepad_, axis)) {
        float g = *gp;
        // The rest of the range is stretched so the value starts from 0 at the deadzone's edge:
        // with a deadzone of 0.2, 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
        if (std::fabs(g) < stickDeadzone) g = 0;
        else g = (g - std::copysign(stickDeadzone, g)) / (1.0f - stickDeadzone);
        // The stronger input wins instead of the sum, so the result stays within -1 to 1; on a tie
        // the keyboard value stays.
        if (std::fabs(g) > std::fabs(v)) v = g;
    }
    return v;
}

void Input::BeginFrame() {
    // Unscaled time keeps the axis moving while the game's time scale is 0. Without an engine the
    // last frameDt_ stays in use.
    if (engine()) frameDt_ = engine()->time().unscaledDeltaTime;
    // Keyboard axis: move toward the target at the sensitivity; fall back at the gravity;
    // reversing snaps through zero, so a counter-steer answers at once.
    const bool neg = GetKey("Left") || GetKey("A");
    const bool pos = GetKey("Right") || GetKey("D");
    // Both directions held cancel to 0, and the axis falls back as if neither were.
    const float target = float(pos) - float(neg);
    if (target != 0) {
        if (horizontal_ * target < 0) horizontal_ = 0;
        horizontal_ += target * axisSensitivity * frameDt_;
        horizontal_ = std::clamp(horizontal_, -1.0f, 1.0f);
    } else if (horizontal_ != 0) {
        float step = axisGravity * frameDt_;
        // Stops at 0 when the step would pass it: 0.05 with a step of 0.1 becomes 0, not -0.05.
        horizontal_ = std::fabs(horizontal_) <= step ? 0.0f : horizontal_ - std::copysign(step, horizontal_);
    }
}

void Input::EndFrame() {
    // Edges last until here, so this must run after the frame's last reader.
    pressed_.clear();
    released_.clear();
    pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                   [](const Pointer& p) { return p.phase == PointerPhase::Ended; }),
                    pointers_.end());
    // Pointers still down count as resting until the next event; without this reset Began would
    // last and PointerMove could never report Moved.
    for (auto& p : pointers_) {
        p.phase = PointerPhase::Stationary;
        p.pressed = false;
    }
}

}  // namespace eng
