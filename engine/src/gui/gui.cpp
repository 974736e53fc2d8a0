// The immediate-mode GUI: pointer tracking, widget logic, the command list and the trace.
// Drawing itself is in gui_painter.cpp; nothing here touches OpenGL, so a headless run
// takes exactly this path.
#include "engine/gui.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/input.h"
#include "engine/trace.h"
#include "gui_painter.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Styles and skins
// ---------------------------------------------------------------------------
const GuiStyle& GuiStyle::None() {
    // Built on first use and kept until the program ends, so Style() can return a reference to it
    // for an unknown name.
    static const GuiStyle none{.name = "none"};
    return none;
}

// The built-in names are tested first, so a custom style called "button" is not found here. Among
// custom styles with equal names the first wins.
const GuiStyle* GuiSkin::FindStyle(std::string_view styleName) const {
    if (styleName == "box") return &box;
    if (styleName == "label") return &label;
    if (styleName == "button") return &button;
    for (const GuiStyle& s : customStyles)
        if (s.name == styleName) return &s;
    return nullptr;
}

GuiStyle* GuiSkin::FindStyle(std::string_view styleName) {
    // The const overload does the search; casting const away is allowed because this object is not
    // const here.
    return const_cast<GuiStyle*>(static_cast<const GuiSkin*>(this)->FindStyle(styleName));
}

GuiSkin GuiSkin::Default(std::string name) {
    GuiSkin s;
    s.name = std::move(name);
    s.font = GuiFont{};
    const Color white{1, 1, 1, 1};

    s.box.normal = {.background = {0.08f, 0.09f, 0.11f, 0.75f}, .textColor = white};
    s.box.outlineColor = {1, 1, 1, 0.25f};
    s.box.outlineWidth = 1;
    s.box.padding = {6, 6, 4, 4};
    s.box.alignment = TextAnchor::UpperCenter;

    s.label.normal = {.textColor = white};
    s.label.padding = {2, 2, 2, 2};

    s.button.normal = {.background = {0.20f, 0.23f, 0.29f, 0.92f}, .textColor = white};
    s.button.hover = {.background = {0.28f, 0.32f, 0.40f, 0.95f}, .textColor = white};
    s.button.active = {.background = {0.45f, 0.52f, 0.66f, 1.0f}, .textColor = white};
    s.button.outlineColor = {1, 1, 1, 0.35f};
    s.button.outlineWidth = 1;
    s.button.padding = {6, 6, 4, 4};
    s.button.alignment = TextAnchor::MiddleCenter;
    return s;
}

// ---------------------------------------------------------------------------
// [SECTION] Events
// ---------------------------------------------------------------------------
Vec2 GuiEvent::mousePosition() const { return gui_ ? gui_->ScreenToGui(screen_) : screen_; }

// Has two effects: code that looks at the event later in the pass sees Used, and the touch behind
// it is marked consumed, so that no later button captures its press. EndGui clears that mark.
void GuiEvent::Use() {
    if (type_ == EventType::Used) return;
    type_ = EventType::Used;
    if (!gui_) return;
    if (Gui::Touch* t = gui_->FindTouch(pointer_)) t->consumed = true;
}

// ---------------------------------------------------------------------------
// [SECTION] Set-up and frame hooks
// ---------------------------------------------------------------------------
Gui::Gui() : defaultSkin(std::make_shared<GuiSkin>(GuiSkin::Default())) {
    skin = defaultSkin;
    // Through this pointer mousePosition() converts coordinates and Use() finds its touch.
    // BeginGui sets it again whenever it resets the event.
    event_.gui_ = this;
}

Gui::~Gui() = default;

Input* Gui::input() const { return engine() ? engine()->system<Input>() : nullptr; }

Vec2 Gui::screenSize() const {
    if (const Input* in = input()) return {float(in->screenWidth()), float(in->screenHeight())};
    // Without an Input system the layout still needs a size that is not zero.
    return {1280, 720};
}

// The pointer leads into touches_, so it is valid only until that vector is added to, erased from
// or sorted.
Gui::Touch* Gui::FindTouch(int id) {
    for (Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

// Puts back the settings that drawing code may have changed, so they do not carry over to what is
// drawn next. Open scroll views are not touched.
void Gui::BeginBehaviourGui() {
    skin = defaultSkin;
    matrix = Mat4(1.0f);
    interactive = true;
    focusable = false;
}

std::optional<Rect> Gui::focusedRect() const { return focusedRect_; }

// Picks from the buttons registered in focusables_ during the pass, with direction in screen
// terms, where y grows downwards. If nothing lies ahead, the focus stays where it is.
void Gui::MoveFocus(Vec2 direction) {
    if (focusables_.empty()) return;
    auto current =
        std::find_if(focusables_.begin(), focusables_.end(), [&](const Focusable& f) { return f.id == focus_; });
    if (current == focusables_.end()) {
        focus_ = focusables_.front().id;  // the first press only shows where the focus is
        focusedRect_ = focusables_.front().screen;
        return;
    }
    // The nearest button ahead, a sideways step counting double, so a column is walked
    // down rather than left for the next column's nearer top.
    const Vec2 from = current->screen.center();
    float best = std::numeric_limits<float>::max();
    for (const Focusable& f : focusables_) {
        // Moving down from (0,0), a button at (0,100) scores 100. One at (80,60) is 60 ahead and
        // 80 aside and scores 60 + 160 = 220, so the first is chosen.
        const Vec2 d = f.screen.center() - from;
        const float along = glm::dot(d, direction);
        // Leaves out the current button and those behind it or less than one pixel ahead.
        if (f.id == current->id || along < 1.0f) continue;
        const float score = along + 2.0f * std::fabs(d.x * direction.y - d.y * direction.x);
        // The strict comparison lets the button drawn first win a tie.
        if (score < best) {
            best = score;
            focus_ = f.id;
            focusedRect_ = f.screen;
        }
    }
}

// Opens a pass; DoButton asserts that it runs between this and EndGui. Touches must be up to date
// before the focus reset, the recapture marks and the event below, which are all worked out from
// them.
void Gui::BeginGui() {
    inPass_ = true;
    skin = defaultSkin;
    matrix = Mat4(1.0f);
    clips_.clear();
    // The counts must start afresh, or a widget would get a different id in each pass and lose the
    // finger that holds it.
    idUses_.clear();
    commands_.clear();

    // Bring the touches up to date with this frame's pointers. A pointer that went down
    // and up between two passes shows up only as ended: it is a press and a release in
    // one pass, so a quick tap still clicks.
    std::vector<int>& seen = seenPointers_;
    seen.clear();
    if (const Input* in = input()) {
        for (const Pointer& p : in->pointers()) {
            seen.push_back(p.id);
            Touch* t = FindTouch(p.id);
            // Read before t is replaced below: it tells a release of a press seen earlier from one
            // whose press went unseen.
            const bool known = t && t->down;
            if (!t) {
                touches_.push_back(
                    Touch{.id = p.id, .position = p.position, .previous = p.position, .pressPosition = p.position});
                t = &touches_.back();
            }
            t->position = p.position;
            switch (p.phase) {
                // The whole record is replaced, so a pointer id that is used again inherits no
                // capture or consumed mark from its last press.
                case PointerPhase::Began:
                    *t = Touch{.id = p.id,
                               .position = p.position,
                               .previous = p.position,
                               .pressPosition = p.position,
                               .down = true,
                               .pressedThisPass = true};
                    break;
                case PointerPhase::Moved:
                case PointerPhase::Stationary:
                    // A pointer already down when the GUI first saw it holds nothing.
                    t->down = true;
                    // previous was set at the end of the last pass, so a pointer reported as moved
                    // but back at the same spot is not a drag.
                    t->moved = p.phase == PointerPhase::Moved && t->position != t->previous;
                    break;
                case PointerPhase::Ended:
                    // A touch already known keeps its capture, so its release can click the widget
                    // that holds it. An unknown one gets a fresh record marked as pressed, free to
                    // be captured in this same pass.
                    if (!known) {
                        *t = Touch{.id = p.id,
                                   .position = p.position,
                                   .previous = p.position,
                                   .pressPosition = p.position,
                                   .pressedThisPass = true};
                    }
                    t->down = false;
                    t->releasedThisPass = true;
                    break;
            }
        }
    }
    // A pointer that Input no longer lists disappears along with its capture and clicks nothing.
    std::erase_if(touches_, [&](const Touch& t) { return std::find(seen.begin(), seen.end(), t.id) == seen.end(); });
    // Widgets are known by where they are on the screen. When the screen changes size
    // (a window resized, a phone's drawing resolution lowered) every one moves: a finger
    // held on one is given to the widget of its kind now under it, so a held pedal stays.
    const Vec2 screenNow = screenSize();
    // A last size of zero means there is nothing to compare with. Touches that hold nothing, and
    // those SceneUnloaded() has marked with all bits set, are not passed on to a new widget.
    if (lastPassScreen_ != Vec2(0) && screenNow != lastPassScreen_)
        for (Touch& t : touches_) t.recapture = t.capture != 0 && t.capture != ~uint64_t(0) && t.down;
    lastPassScreen_ = screenNow;
    // With a fixed order, the touch picked for the event, and the one that reaches a widget first,
    // do not depend on how Input lists the pointers. Pointers from FindTouch do not survive this.
    std::sort(touches_.begin(), touches_.end(), [](const Touch& a, const Touch& b) { return a.id < b.id; });

    // The D-pad moves the focus once this pass has shown which buttons there are.
    focusables_.clear();
    focusSeen_ = false;
    focusMove_.reset();
    // A touch or click takes the focus away. WidgetId never returns 0, so no button matches it,
    // and EndGui then clears focusedRect_.
    if (std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) { return t.pressedThisPass; })) focus_ = 0;
    if (const Input* in = input()) {
        const std::pair<const char*, Vec2> steps[] = {
            {"Pad Up", {0, -1}}, {"Pad Down", {0, 1}}, {"Pad Left", {-1, 0}}, {"Pad Right", {1, 0}}};
        // If several directions are pressed in the same frame, the last in the table wins.
        for (const auto& [key, dir] : steps)
            if (in->GetKeyDown(key)) focusMove_ = dir;
    }

    event_ = GuiEvent{};
    event_.gui_ = this;
    // Fills in the event from the first touch that fits, which after the sort is the one with the
    // lowest id.
    auto pick = [&](EventType type, auto&& pred) {
        for (const Touch& t : touches_)
            if (pred(t)) {
                event_.type_ = type;
                event_.pointer_ = t.id;
                event_.screen_ = t.position;
                return true;
            }
        return false;
    };
    // A pass carries a single event: a press goes before a release, and a release before a drag.
    // Buttons read touches_ themselves, so what other fingers do in the same pass still reaches
    // them.
    if (!pick(EventType::MouseDown, [](const Touch& t) { return t.pressedThisPass; }) &&
        !pick(EventType::MouseUp, [](const Touch& t) { return t.releasedThisPass; }) &&
        !pick(EventType::MouseDrag, [](const Touch& t) { return t.moved && t.down; })) {
        event_.type_ = EventType::Repaint;
        // A pass without pointer action still gives the event a position if there is a touch.
        if (!touches_.empty()) {
            event_.pointer_ = touches_.front().id;
            event_.screen_ = touches_.front().position;
        }
    }
}

GuiStyle Gui::DefaultNoteStyle() {
    GuiStyle s{.name = "note"};
    s.normal.background = {0, 0, 0, 0.6f};
    s.normal.textColor = {1, 1, 1, 1};
    s.padding = {14, 14, 8, 8};
    s.font = GuiFont{"DejaVuSans-Bold.ttf", 18};
    s.alignment = TextAnchor::MiddleCenter;
    return s;
}

// Replaces a note still on show together with its remaining time; an empty text takes the note
// away.
void Gui::ShowNote(std::string text, double seconds) {
    note_ = std::move(text);
    noteLeft_ = note_.empty() ? 0 : seconds;
}

// The order matters: the focus moves once the buttons are registered, the note is added after the
// widgets so that it lies on top, painting comes next, and only then are the marks of this pass
// cleared.
void Gui::EndGui() {
    // A focused button that no pass drew (its screen went, or its dialog closed) lets go.
    if (!focusSeen_) {
        focus_ = 0;
        focusedRect_.reset();
    }
    // The buttons are already drawn by now, so the new focus is outlined from the next pass on.
    if (focusMove_) MoveFocus(*focusMove_);
    if (!clips_.empty()) {
        if (engine()) engine()->Log("gui: BeginScrollView without EndScrollView");
        // Besides ending the pass cleanly, this keeps the note below from being clipped and
        // shifted by a view left open.
        clips_.clear();
    }
    if (!note_.empty()) {
        // In screen pixels over everything the behaviours drew; sized by the text's length
        // (the font's average advance is about 0.55 of its size), never past the screen.
        const SkinRef kept = skin;
        const Mat4 keptMatrix = matrix;
        skin = defaultSkin;
        matrix = Mat4(1.0f);
        const Vec2 size = screenSize();
        const GuiStyle& st = noteStyle;
        // The style's own size comes first, then its font's size, then the default font's.
        const float fontPx = float(st.fontSize > 0 ? st.fontSize : st.font ? st.font->size : GuiFont{}.size);
        // With the values of DefaultNoteStyle(), 20 characters at size 18 give 20 * 18 * 0.55 =
        // 198, plus 28 of padding: 226 pixels. size() counts bytes, so text with multi-byte
        // characters gets a wider box.
        const float w =
            std::min(size.x - 16, float(note_.size()) * fontPx * 0.55f + st.padding.left + st.padding.right);
        const float h = fontPx * 1.5f + st.padding.top + st.padding.bottom;
        // Centred, with its lower edge 6% of the screen height above the bottom: 43.2 pixels on a
        // screen 720 high.
        DrawStyle({(size.x - w) * 0.5f, size.y - h - size.y * 0.06f, w, h}, GuiContent(note_), st, st.normal);
        skin = kept;
        matrix = keptMatrix;
        // Counted in unscaled time, and only after drawing, so even a very short note appears for
        // one pass. Without an engine the time does not run down.
        noteLeft_ -= engine() ? double(engine()->time().unscaledDeltaTime) : 0.0;
        if (noteLeft_ <= 0) note_.clear();
    }
    if (painter_) {
        const Vec2 size = screenSize();
        painter_->Paint(commands_, int(size.x), int(size.y));
    }
    // Released touches are kept until now so that widgets called late in the pass could still see
    // the release.
    std::erase_if(touches_, [](const Touch& t) { return t.releasedThisPass; });
    for (Touch& t : touches_) {
        // The next pass measures drags from here.
        t.previous = t.position;
        t.recapture = false;  // nothing of its kind under it: it holds nothing now
        t.pressedThisPass = false;
        t.moved = false;
        t.consumed = false;
    }
    inPass_ = false;
}

// The marker with all bits set is not 0, so the touch counts as taken: it cannot press, hover or
// scroll. It stays that way until the pointer goes away or a new press replaces the record.
void Gui::SceneUnloaded() {
    // A finger held through a scene change must not click the new scene's widgets.
    for (Touch& t : touches_) t.capture = ~uint64_t(0);
    focus_ = 0;
    focusedRect_.reset();
    focusables_.clear();
}

// Can be called again once a painter exists. On failure the reason is logged and the GUI goes on
// without painting, since EndGui tests painter_.
bool Gui::StartDrawing() {
    if (painter_) return true;
    std::string error;
    painter_ = GuiPainter::Create(&error);
    if (!painter_ && engine()) engine()->Log("gui: cannot start drawing: " + error);
    return painter_ != nullptr;
}

void Gui::StopDrawing() { painter_.reset(); }

// ---------------------------------------------------------------------------
// [SECTION] Coordinates
// ---------------------------------------------------------------------------
// Absolute GUI units are what the matrix maps to pixels; widget rectangles inside a
// scroll view are offset into absolute units first.

Rect Gui::ToAbsolute(const Rect& r) const {
    // The innermost offset is enough: BeginScrollView works it out from an absolute rectangle, so
    // the outer views' offsets are already in it.
    const Vec2 o = clips_.empty() ? Vec2(0) : clips_.back().offset;
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// Drops z and w, so the matrix is expected to keep w at 1, as scaling, moving and rotating do.
Vec2 Gui::AbsoluteToScreen(Vec2 p) const {
    const Vec4 s = matrix * Vec4(p, 0, 1);
    return {s.x, s.y};
}

Vec2 Gui::ScreenToAbsolute(Vec2 p) const {
    const Mat4& m = matrix;
    // Scale and offset only (what the screens use): divide, so that a pixel maps back to
    // exactly the canvas point that maps onto it.
    if (m[0][1] == 0 && m[1][0] == 0 && m[0][3] == 0 && m[1][3] == 0 && m[3][3] == 1 && m[0][0] != 0 && m[1][1] != 0)
        return {(p.x - m[3][0]) / m[0][0], (p.y - m[3][1]) / m[1][1]};
    // Reached with a rotated or skewed matrix, for example; it must be invertible.
    const Vec4 g = glm::inverse(m) * Vec4(p, 0, 1);
    return {g.x, g.y};
}

Vec2 Gui::GuiToScreen(Vec2 p) const {
    const Vec2 o = clips_.empty() ? Vec2(0) : clips_.back().offset;
    return AbsoluteToScreen(p + o);
}

// The steps of GuiToScreen backwards: the matrix is undone first, and the scroll offset, which is
// in absolute units, is taken off after it.
Vec2 Gui::ScreenToGui(Vec2 p) const {
    const Vec2 o = clips_.empty() ? Vec2(0) : clips_.back().offset;
    return ScreenToAbsolute(p) - o;
}

// All four corners are mapped, because under a rotation any of them can be the outermost. The
// result is then larger than the widget itself.
Rect Gui::ScreenBounds(const Rect& abs) const {
    const Vec2 c[4] = {AbsoluteToScreen({abs.x, abs.y}), AbsoluteToScreen({abs.xMax(), abs.y}),
                       AbsoluteToScreen({abs.xMax(), abs.yMax()}), AbsoluteToScreen({abs.x, abs.yMax()})};
    Vec2 lo = c[0], hi = c[0];
    for (const Vec2& p : c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Both tests are made in absolute units, so they stay exact under a rotated matrix. The clip test
// keeps a widget scrolled out of its view from being pressed.
bool Gui::PointerOver(const Touch& t, const Rect& abs) const {
    const Vec2 p = ScreenToAbsolute(t.position);
    if (!clips_.empty() && !clips_.back().rect.Contains(p)) return false;
    return abs.Contains(p);
}

// ---------------------------------------------------------------------------
// [SECTION] Widget identity
// ---------------------------------------------------------------------------
// A widget is known from pass to pass by what it is and where it stands on the screen
// (plus how many identical ones came before it in this pass), not by call order, so a
// held button keeps its finger when other widgets appear or vanish around it.
namespace {
// The result depends on the order of the values, so a rectangle with x and y swapped gets a
// different key.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
uint64_t HashText(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}
}  // namespace

// Call this once per widget and pass, since each call counts as a use. A button whose text or
// screen rectangle changes gets a new id and so lets go of its finger; recapture in BeginGui makes
// up for that when the screen changes size.
uint64_t Gui::WidgetId(Kind kind, const Rect& abs, const GuiContent& c) {
    const Rect s = ScreenBounds(abs);
    // The image is left out: screens swap a button's picture from one pass to the next
    // (the side menu's highlighted entry) without it becoming another button.
    uint64_t key = Mix(uint64_t(kind) + 1, HashText(c.text));
    // Coordinates are compared in half pixels, so tiny rounding differences seldom change the id:
    // 10.1 and 10.2 both become 20, while 10.3 becomes 21.
    for (float v : {s.x, s.y, s.width, s.height}) key = Mix(key, uint64_t(int64_t(std::lround(v * 2))));
    int n = 0;
    for (auto& [k, count] : idUses_)
        if (k == key) {
            n = ++count;
            break;
        }
    // The first widget with a key keeps n at 0 and adds the entry; the second identical one gets
    // 1, the third 2.
    if (n == 0) idUses_.emplace_back(key, 0);
    key = Mix(key, uint64_t(n));
    return key == 0 ? 1 : key;  // 0 means "captured by nothing"
}

// ---------------------------------------------------------------------------
// [SECTION] Key bindings
// ---------------------------------------------------------------------------
void Gui::BindKeys(std::string action, std::vector<std::string> keys) {
    for (auto& [name, k] : bindings_)
        if (name == action) {
            k = std::move(keys);
            return;
        }
    bindings_.emplace_back(std::move(action), std::move(keys));
}

void Gui::UnbindKeys(std::string_view action) {
    std::erase_if(bindings_, [&](const auto& b) { return b.first == action; });
}

// The pointer leads into bindings_ and is good only until the next BindKeys or UnbindKeys.
const std::vector<std::string>* Gui::BoundKeys(std::string_view action) const {
    for (auto& [name, k] : bindings_)
        if (name == action) return &k;
    return nullptr;
}

bool Gui::KeysHeld(Bind bind) const {
    const Input* in = input();
    const auto* keys = bind.action.empty() ? nullptr : BoundKeys(bind.action);
    if (!in || !keys) return false;
    // A key pressed and let go between two frames still counts as held for this one: a
    // quick tap of a pause or reset key must not slip through.
    return std::any_of(keys->begin(), keys->end(),
                       [&](const std::string& k) { return in->GetKey(k) || in->GetKeyDown(k); });
}

// Unlike KeysHeld this leaves out GetKeyDown: a key tapped within one frame is no longer down, and
// DoButton relies on that to fire for it.
bool Gui::KeysDown(Bind bind) const {
    const Input* in = input();
    const auto* keys = bind.action.empty() ? nullptr : BoundKeys(bind.action);
    if (!in || !keys) return false;
    return std::any_of(keys->begin(), keys->end(), [&](const std::string& k) { return in->GetKey(k); });
}

// One key coming up is enough. DoButton pairs this with KeysDown, so with two keys bound, letting
// one go while the other is held does not fire.
bool Gui::KeysReleased(Bind bind) const {
    const Input* in = input();
    const auto* keys = bind.action.empty() ? nullptr : BoundKeys(bind.action);
    if (!in || !keys) return false;
    return std::any_of(keys->begin(), keys->end(), [&](const std::string& k) { return in->GetKeyUp(k); });
}

// ---------------------------------------------------------------------------
// [SECTION] Widgets
// ---------------------------------------------------------------------------
const GuiSkin& Gui::activeSkin() const {
    if (skin) return *skin;
    if (defaultSkin) return *defaultSkin;
    static const GuiSkin fallback = GuiSkin::Default();
    return fallback;
}

const GuiStyle& Gui::Style(std::string_view styleName) const {
    const GuiStyle* s = activeSkin().FindStyle(styleName);
    // An unknown name draws with the empty style instead of failing.
    return s ? *s : GuiStyle::None();
}

void Gui::Box(const Rect& r, const GuiContent& c) { Box(r, c, activeSkin().box); }

void Gui::Box(const Rect& r, const GuiContent& c, const GuiStyle& style) {
    const Rect abs = ToAbsolute(r);
    DrawStyle(abs, c, style, style.normal);
    // The null pointer leaves "fired" out of the trace. Boxes and labels do not look at the
    // touches, so a press on them still reaches a button called later.
    TraceWidget(Kind::Box, abs, c, style, nullptr);
}

void Gui::Label(const Rect& r, const GuiContent& c) { Label(r, c, activeSkin().label); }

void Gui::Label(const Rect& r, const GuiContent& c, const GuiStyle& style) {
    const Rect abs = ToAbsolute(r);
    DrawStyle(abs, c, style, style.normal);
    TraceWidget(Kind::Label, abs, c, style, nullptr);
}

bool Gui::Button(const Rect& r, const GuiContent& c, Bind bind) {
    return DoButton(Kind::Button, r, c, activeSkin().button, bind);
}
bool Gui::Button(const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind) {
    return DoButton(Kind::Button, r, c, style, bind);
}
bool Gui::RepeatButton(const Rect& r, const GuiContent& c, Bind bind) {
    return DoButton(Kind::RepeatButton, r, c, activeSkin().button, bind);
}
bool Gui::RepeatButton(const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind) {
    return DoButton(Kind::RepeatButton, r, c, style, bind);
}

// The common path of both button kinds. Focus, touches and bound keys can each set fired; the look
// is chosen and the trace written after all three. A Button fires on release, a RepeatButton for
// as long as it is held.
bool Gui::DoButton(Kind kind, const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind) {
    assert(inPass_ && "widgets are drawn inside OnGUI");
    const Rect abs = ToAbsolute(r);
    // Taken before the interactive test, so a disabled button still counts among identical ones
    // and the ids of those after it do not shift.
    const uint64_t id = WidgetId(kind, abs, c);
    // A touch that holds this button keeps its capture meanwhile, but a release in this pass
    // clicks nothing.
    if (!interactive) {
        const bool fired = false;
        DrawStyle(abs, c, style, style.normal);
        TraceWidget(kind, abs, c, style, &fired);
        return false;
    }

    bool held = false, fired = false, hover = false;
    bool focused = false, focusHeld = false;
    if (focusable) {
        // The order of calls is kept; the first button registered is where MoveFocus starts.
        focusables_.push_back({id, ScreenBounds(abs)});
        if (id == focus_ && !focusSeen_) {
            focused = focusSeen_ = true;
            // Renewed in each pass in which the button is drawn with the focus.
            focusedRect_ = ScreenBounds(abs);
            const Input* in = input();
            focusHeld = in && (in->GetKey("Pad A") || in->GetKeyDown("Pad A"));
            if (kind == Kind::RepeatButton && focusHeld) fired = true;
            // Like a bound key, the pad fires as it comes up, and a tap within a single frame
            // counts too.
            if (kind == Kind::Button && in && in->GetKeyUp("Pad A") && !in->GetKey("Pad A")) fired = true;
        }
    }
    // All touches are checked, not just the one in the event, so two fingers can work two buttons
    // at once.
    for (Touch& t : touches_) {
        const bool over = PointerOver(t, abs);
        // The first widget under a fresh press takes it, as the topmost-called one would
        // take the click in a call-ordered GUI.
        if (t.pressedThisPass && t.capture == 0 && !t.consumed && over) {
            t.capture = id;
            t.captureKind = int(kind);
            t.reportedHeld = false;
            // The capture already keeps other buttons away; using the event tells code that reads
            // it directly that the press is taken.
            if (event_.pointer_ == t.id && event_.type_ == EventType::MouseDown) event_.Use();
        }
        // Set by BeginGui after a change of screen size: the first widget of the same kind under
        // the finger takes it over.
        if (t.recapture && over && t.captureKind == int(kind)) {
            t.capture = id;
            t.recapture = false;
        }
        if (t.capture == id) {
            if (event_.pointer_ == t.id && (event_.type_ == EventType::MouseUp || event_.type_ == EventType::MouseDrag))
                event_.Use();
            // A finger that slides off keeps its capture, so the button stops looking held but
            // resumes when the finger returns. Letting go elsewhere clicks nothing.
            if (t.down && over) {
                held = true;
                if (kind == Kind::RepeatButton) {
                    fired = true;
                    // Remembered across passes so that the release does not fire a RepeatButton
                    // once more.
                    t.reportedHeld = true;
                }
            }
            if (t.releasedThisPass && over) {
                if (kind == Kind::Button) fired = true;
                else if (!t.reportedHeld) fired = true;  // went down and up between passes
            }
        } else if (t.capture == 0 && t.down && over) {
            // Only a touch that holds nothing can hover, such as one already down when the GUI
            // first saw it.
            hover = true;
        }
    }

    const bool keyHeld = KeysHeld(bind);
    if (kind == Kind::RepeatButton && keyHeld) fired = true;
    // A button fires as its key comes up, including a key that went down in the same frame.
    if (kind == Kind::Button && KeysReleased(bind) && !KeysDown(bind)) fired = true;

    const GuiStyleState* state = &style.normal;
    // A state with neither a visible background nor a texture counts as not set, and the normal
    // look is used instead.
    auto set = [](const GuiStyleState& s) { return s.background.a > 0 || s.texture != nullptr; };
    if ((held || keyHeld || focusHeld) && set(style.active)) state = &style.active;
    else if (hover && !held && !keyHeld && set(style.hover)) state = &style.hover;
    DrawStyle(abs, c, style, *state);
    if (focused && Recording()) {
        // The frame lies inside the button's rectangle and goes in after its style, so it is on
        // top.
        const float w = 3;
        AddFill({abs.x, abs.y, abs.width, w}, focusColor);
        AddFill({abs.x, abs.yMax() - w, abs.width, w}, focusColor);
        AddFill({abs.x, abs.y + w, w, abs.height - 2 * w}, focusColor);
        AddFill({abs.xMax() - w, abs.y + w, w, abs.height - 2 * w}, focusColor);
    }
    TraceWidget(kind, abs, c, style, &fired);
    return fired;
}

void Gui::DrawTexture(const Rect& r, const std::shared_ptr<Texture>& texture, ScaleMode mode) {
    const Rect abs = ToAbsolute(r);
    // The size checks also protect the divisions below; a texture that is not drawn is still
    // traced.
    if (Recording() && texture && texture->width() > 0 && texture->height() > 0 && abs.width > 0 && abs.height > 0) {
        const float texAspect = float(texture->width()) / float(texture->height());
        const float rectAspect = abs.width / abs.height;
        Rect dst = abs;
        // The renderer's textures keep the image's bottom row first: v = 1 is the top.
        Vec2 uvMin{0, 1}, uvMax{1, 0};
        // A 200x100 texture in a 100x100 rectangle has aspect 2 against 1: the height becomes 50
        // and y moves down by 25.
        if (mode == ScaleMode::ScaleToFit) {
            if (texAspect > rectAspect) dst.height = abs.width / texAspect;
            else dst.width = abs.height * texAspect;
            dst.x = abs.x + (abs.width - dst.width) * 0.5f;
            dst.y = abs.y + (abs.height - dst.height) * 0.5f;
        } else if (mode == ScaleMode::ScaleAndCrop) {
            if (texAspect > rectAspect) {
                // The same texture cropped gives f = 0.5, so u runs from 0.25 to 0.75 and the
                // middle half fills the rectangle.
                const float f = rectAspect / texAspect;  // visible fraction of the width
                uvMin.x = 0.5f - f * 0.5f;
                uvMax.x = 0.5f + f * 0.5f;
            } else {
                const float f = texAspect / rectAspect;  // visible fraction of the height
                // v falls from top to bottom, so uvMin takes the larger value: with f = 0.5, v
                // goes from 0.75 to 0.25.
                uvMin.y = 0.5f + f * 0.5f;
                uvMax.y = 0.5f - f * 0.5f;
            }
        }
        AddImage(dst, texture, uvMin, uvMax, Color(1));
    }
    TraceWidget(Kind::Texture, abs, GuiContent{}, GuiStyle::None(), nullptr, texture);
}

// The position is not stored here: the caller must keep the returned value and pass it in again
// next pass, or dragging has no lasting effect. Needs a matching EndScrollView in the same pass.
Vec2 Gui::BeginScrollView(const Rect& viewport, Vec2 scrollPosition, const Rect& content) {
    const Rect abs = ToAbsolute(viewport);
    // Content smaller than the viewport cannot scroll, so the limit stops at 0.
    const Vec2 maxScroll = glm::max(Vec2(0), content.size() - viewport.size());
    Vec2 scroll = glm::clamp(scrollPosition, Vec2(0), maxScroll);

    if (event_.type_ == EventType::MouseDrag) {
        Touch* t = FindTouch(event_.pointer_);
        // A touch held by a button does not scroll, so a drag that starts on a button stays with
        // it.
        if (t && t->capture == 0 && !t->consumed) {
            // Where the press began decides, not where the finger is now, so scrolling goes on
            // when the finger leaves the viewport.
            const Vec2 press = ScreenToAbsolute(t->pressPosition);
            const bool inClip = clips_.empty() || clips_.back().rect.Contains(press);
            if (inClip && abs.Contains(press)) {
                // The content follows the finger.
                const Vec2 delta = ScreenToAbsolute(t->position) - ScreenToAbsolute(t->previous);
                scroll = glm::clamp(scroll - delta, Vec2(0), maxScroll);
                // Taking the event keeps a view begun later in this pass from scrolling by the
                // same drag.
                event_.Use();
            }
        }
    }

    TraceWidget(Kind::ScrollView, abs, GuiContent{}, GuiStyle::None(), nullptr, nullptr, &scroll);

    Clip clip;
    clip.rect = abs;
    if (!clips_.empty()) {
        const Rect& p = clips_.back().rect;
        const float x0 = std::max(abs.x, p.x), y0 = std::max(abs.y, p.y);
        const float x1 = std::min(abs.xMax(), p.xMax()), y1 = std::min(abs.yMax(), p.yMax());
        // A nested view shows only where it overlaps the outer one. Without an overlap the size is
        // held at 0 instead of going negative.
        clip.rect = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    // With the viewport at (100,50), content starting at (0,0) and a scroll of (0,30), the offset
    // is (100,20), so content point (0,30) lands on the viewport's top left corner.
    clip.offset = abs.position() - content.position() - scroll;
    clips_.push_back(clip);
    return scroll;
}

void Gui::EndScrollView() {
    if (clips_.empty()) {
        if (engine()) engine()->Log("gui: EndScrollView without BeginScrollView");
        return;
    }
    clips_.pop_back();
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing into the command list
// ---------------------------------------------------------------------------
namespace {
bool Visible(Color c) { return c.a > 0; }
}  // namespace

void Gui::AddFill(const Rect& abs, Color color) {
    if (!Visible(color) || abs.width <= 0 || abs.height <= 0) return;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Fill;
    // Corners run top left, top right, bottom right, bottom left. Each goes through the matrix, so
    // a rotated rectangle stays rotated.
    cmd.corners[0] = AbsoluteToScreen({abs.x, abs.y});
    cmd.corners[1] = AbsoluteToScreen({abs.xMax(), abs.y});
    cmd.corners[2] = AbsoluteToScreen({abs.xMax(), abs.yMax()});
    cmd.corners[3] = AbsoluteToScreen({abs.x, abs.yMax()});
    cmd.color = color;
    const Vec2 size = screenSize();
    // Clips are upright screen rectangles, so a scroll view under a rotated matrix is clipped to
    // its bounds.
    cmd.clip = clips_.empty() ? Rect{0, 0, size.x, size.y} : ScreenBounds(clips_.back().rect);
    commands_.push_back(std::move(cmd));
}

void Gui::AddImage(const Rect& abs, const std::shared_ptr<Texture>& tex, Vec2 uvMin, Vec2 uvMax, Color tint) {
    if (!tex || abs.width <= 0 || abs.height <= 0) return;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Image;
    cmd.corners[0] = AbsoluteToScreen({abs.x, abs.y});
    cmd.corners[1] = AbsoluteToScreen({abs.xMax(), abs.y});
    cmd.corners[2] = AbsoluteToScreen({abs.xMax(), abs.yMax()});
    cmd.corners[3] = AbsoluteToScreen({abs.x, abs.yMax()});
    // Same order as the corners: uvMin belongs to the top left one, so v may well be larger there
    // than in uvMax.
    cmd.uv[0] = uvMin;
    cmd.uv[1] = {uvMax.x, uvMin.y};
    cmd.uv[2] = uvMax;
    cmd.uv[3] = {uvMin.x, uvMax.y};
    cmd.color = tint;
    cmd.texture = tex;
    const Vec2 size = screenSize();
    cmd.clip = clips_.empty() ? Rect{0, 0, size.x, size.y} : ScreenBounds(clips_.back().rect);
    commands_.push_back(std::move(cmd));
}

void Gui::AddNineSlice(const Rect& abs, const std::shared_ptr<Texture>& tex, const RectOffset& b) {
    const float tw = float(tex->width()), th = float(tex->height());
    // Without borders there is nothing to keep unstretched, and one image does.
    if (b == RectOffset{} || tw <= 0 || th <= 0) {
        AddImage(abs, tex, {0, 1}, {1, 0}, Color(1));
        return;
    }
    // Edges keep their texture size in GUI units, shrunk evenly when the rectangle is
    // smaller than both edges together.
    const float sx = std::min(1.0f, abs.width / std::max(1e-6f, b.left + b.right));
    // With top and bottom at 10 each in a height of 10, sy is 0.5: each edge gets 5 and the middle
    // row nothing. The small lower bound prevents a division by zero when both are 0.
    const float sy = std::min(1.0f, abs.height / std::max(1e-6f, b.top + b.bottom));
    const float xs[4] = {abs.x, abs.x + b.left * sx, abs.xMax() - b.right * sx, abs.xMax()};
    const float ys[4] = {abs.y, abs.y + b.top * sy, abs.yMax() - b.bottom * sy, abs.yMax()};
    // A left border of 8 in a texture 32 wide puts the first cut at u = 0.25.
    const float us[4] = {0, b.left / tw, 1 - b.right / tw, 1};
    const float vs[4] = {1, 1 - b.top / th, b.bottom / th, 0};  // v = 1 is the image's top
    // Cells that come out without width or height are dropped by AddImage.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            AddImage({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, tex, {us[i], vs[j]}, {us[i + 1], vs[j + 1]},
                     Color(1));
}

void Gui::AddText(const Rect& absArea, std::string_view text, const GuiStyle& style, Color color) {
    if (text.empty() || !Visible(color)) return;
    const GuiSkin& sk = activeSkin();
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Text;
    cmd.text = std::string(text);
    // The style's font goes before the skin's, and fontSize below overrides the size of whichever
    // was chosen.
    cmd.font = style.font ? *style.font : sk.font ? *sk.font : GuiFont{};
    if (style.fontSize > 0) cmd.font.size = style.fontSize;
    cmd.alignment = style.alignment;
    cmd.wordWrap = style.wordWrap;
    // Text keeps its area in absolute units together with the matrix, instead of mapped corners,
    // which leaves the layout to the painter.
    cmd.area = absArea;
    cmd.transform = matrix;
    cmd.color = color;
    const Vec2 size = screenSize();
    cmd.clip = clips_.empty() ? Rect{0, 0, size.x, size.y} : ScreenBounds(clips_.back().rect);
    // Narrows the clip to the part of the text's own area that the surrounding view still shows.
    if (style.clipping) {
        const Rect a = ScreenBounds(absArea);
        const float x0 = std::max(a.x, cmd.clip.x), y0 = std::max(a.y, cmd.clip.y);
        const float x1 = std::min(a.xMax(), cmd.clip.xMax()), y1 = std::min(a.yMax(), cmd.clip.yMax());
        cmd.clip = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    commands_.push_back(std::move(cmd));
}

// Commands are added from back to front: background, texture, outline, image and then text.
// Changing the order changes what covers what.
void Gui::DrawStyle(const Rect& abs, const GuiContent& c, const GuiStyle& style, const GuiStyleState& state) {
    if (!Recording()) return;  // nothing will paint it
    AddFill(abs, state.background);
    if (state.texture) AddNineSlice(abs, state.texture, style.border);
    if (style.outlineWidth > 0 && Visible(style.outlineColor)) {
        // Capped at half the smaller side so that opposite strips do not overlap. On a 100x40
        // widget with width 1 the sides are only 38 high, because the corners belong to the top
        // and bottom strips; drawn twice, a translucent colour would show darker there.
        const float w = std::min({style.outlineWidth, abs.width * 0.5f, abs.height * 0.5f});
        AddFill({abs.x, abs.y, abs.width, w}, style.outlineColor);
        AddFill({abs.x, abs.yMax() - w, abs.width, w}, style.outlineColor);
        AddFill({abs.x, abs.y + w, w, abs.height - 2 * w}, style.outlineColor);
        AddFill({abs.xMax() - w, abs.y + w, w, abs.height - 2 * w}, style.outlineColor);
    }

    Rect area = style.padding.Remove(abs);
    if (c.image && c.image->width() > 0 && c.image->height() > 0 && area.width > 0 && area.height > 0) {
        const Vec2 native{float(c.image->width()), float(c.image->height())};
        Vec2 size = native;
        // A 64x64 image in a 100x32 area has fit 0.5 and is drawn 32x32. A 16x16 one has fit 2:
        // ShrinkToFit leaves it at 16, ScaleToFit makes it 32.
        const float fit = std::min(area.width / native.x, area.height / native.y);
        switch (style.imageFit) {
            case ImageFit::ShrinkToFit: size = native * std::min(1.0f, fit); break;
            case ImageFit::ScaleToFit: size = native * fit; break;
            case ImageFit::StretchToFill: size = area.size(); break;
        }
        // With a text beside it the image stands at the left; alone it follows the alignment.
        const int a = int(style.alignment);
        // Relies on TextAnchor being numbered row by row, three to a row: value 4 gives 0.5 both
        // ways, the centre.
        const float hx = c.text.empty() ? float(a % 3) * 0.5f : 0.0f;
        const float vy = float(a / 3) * 0.5f;
        const Rect dst{area.x + (area.width - size.x) * hx, area.y + (area.height - size.y) * vy, size.x, size.y};
        AddImage(dst, c.image, {0, 1}, {1, 0}, Color(1));
        // The text gets only the room to the right of the image, which is nothing if the image
        // fills the area.
        if (!c.text.empty()) area = {dst.xMax(), area.y, area.xMax() - dst.xMax(), area.height};
    }
    AddText(area, c.text, style, state.textColor);
}

// ---------------------------------------------------------------------------
// [SECTION] Trace
// ---------------------------------------------------------------------------
void Gui::TraceWidget(Kind kind, const Rect& abs, const GuiContent& c, const GuiStyle& style, const bool* fired,
                      const std::shared_ptr<Texture>& texture, const Vec2* scroll) {
    // Tested first, so that widgets cost almost nothing here while tracing is off.
    if (!engine() || !engine()->trace().gui || !engine()->trace().enabled()) return;
    // Indexed by the value of kind, so a change to the order of Kind must be repeated here.
    static constexpr const char* kKinds[] = {"box", "label", "button", "repeat_button", "texture", "scroll_view"};
    const Rect s = ScreenBounds(abs);
    // The line is written when it goes out of scope at the end of this function, so optional
    // fields can still be added below.
    auto line = engine()->trace().Begin("widget");
    line.Str("kind", kKinds[int(kind)]).Str("text", c.text).Rect("rect", s.x, s.y, s.width, s.height);
    line.Str("skin", activeSkin().name).Str("style", style.name);
    const std::shared_ptr<Texture>& img = texture ? texture : c.image;
    if (img) line.Str("texture", img->name());
    if (fired) line.Bool("fired", *fired);
    if (scroll) line.Num("scroll_x", scroll->x).Num("scroll_y", scroll->y);
}

GuiCanvas::GuiCanvas(Gui& gui, float width, float height) : gui_(gui), saved_(gui.matrix) {
    const Vec2 screen = gui.screenSize();
    // The axes are scaled separately: a canvas of 800x600 on a 1280x720 screen gives 1.6 across
    // and 1.2 down, so shapes stretch. Width and height must not be 0.
    scale_ = {screen.x / width, screen.y / height, 1};
    // Replaces the matrix instead of multiplying it, so a canvas opened inside another does not
    // add up the scales.
    gui.matrix = glm::scale(Mat4(1.0f), scale_);
}

}  // namespace eng
