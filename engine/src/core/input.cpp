// Input state: key edges, the "Horizontal" game axis, pointers and tilt.
#include "engine/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Input::SetKey(std::string_view name, bool down) {
    std::string k(name);
    if (down) {
        if (held_.insert(k).second) pressed_.insert(k);
    } else {
        if (held_.erase(k)) released_.insert(k);
    }
}

void Input::PointerDown(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            p.position = pos;
            p.phase = PointerPhase::Began;
            return;
        }
    pointers_.push_back({id, pos, PointerPhase::Began});
}

void Input::PointerMove(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            p.position = pos;
            if (p.phase != PointerPhase::Began) p.phase = PointerPhase::Moved;
            return;
        }
}

void Input::PointerUp(int id, glm::vec2 pos) {
    for (auto& p : pointers_)
        if (p.id == id) {
            p.position = pos;
            p.phase = PointerPhase::Ended;
            return;
        }
}

void Input::SetAxisOverride(std::string_view axis, float value) {
    override_[std::string(axis)] = std::clamp(value, -1.0f, 1.0f);
}

void Input::ClearAxisOverride(std::string_view axis) { override_.erase(std::string(axis)); }

void Input::SetGamepadAxis(std::string_view axis, float value) {
    gamepad_[std::string(axis)] = std::clamp(value, -1.0f, 1.0f);
}

bool Input::GetKey(std::string_view name) const { return held_.count(std::string(name)) > 0; }
bool Input::GetKeyDown(std::string_view name) const { return pressed_.count(std::string(name)) > 0; }
bool Input::GetKeyUp(std::string_view name) const { return released_.count(std::string(name)) > 0; }

float Input::GetAxis(std::string_view axis) const {
    if (auto it = override_.find(std::string(axis)); it != override_.end()) return it->second;
    float v = axis == "Horizontal" ? horizontal_ : 0.0f;
    if (auto it = gamepad_.find(std::string(axis)); it != gamepad_.end()) {
        float g = it->second;
        if (std::fabs(g) < stickDeadzone) g = 0;
        else g = (g - std::copysign(stickDeadzone, g)) / (1.0f - stickDeadzone);
        if (std::fabs(g) > std::fabs(v)) v = g;
    }
    return v;
}

void Input::BeginFrame() {
    if (engine()) frameDt_ = engine()->time().unscaledDeltaTime;
    // Keyboard axis: move toward the target at the sensitivity; fall back at the gravity;
    // reversing snaps through zero, so a counter-steer answers at once.
    const bool neg = GetKey("Left") || GetKey("A");
    const bool pos = GetKey("Right") || GetKey("D");
    const float target = float(pos) - float(neg);
    if (target != 0) {
        if (horizontal_ * target < 0) horizontal_ = 0;
        horizontal_ += target * axisSensitivity * frameDt_;
        horizontal_ = std::clamp(horizontal_, -1.0f, 1.0f);
    } else if (horizontal_ != 0) {
        float step = axisGravity * frameDt_;
        horizontal_ = std::fabs(horizontal_) <= step ? 0.0f : horizontal_ - std::copysign(step, horizontal_);
    }
}

void Input::EndFrame() {
    pressed_.clear();
    released_.clear();
    pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                   [](const Pointer& p) { return p.phase == PointerPhase::Ended; }),
                    pointers_.end());
    for (auto& p : pointers_) p.phase = PointerPhase::Stationary;
}

}  // namespace eng
