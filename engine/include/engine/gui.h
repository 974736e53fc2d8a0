// The immediate-mode GUI that behaviours draw with inside Behaviour::OnGUI(): rectangles in
// GUI units, skins made of styles, boxes, labels, buttons, repeat buttons, textures, scroll
// views, the GUI matrix and the current event.
//
// One code path for every run: the widgets react to the pointers and keys of Input (fed by
// the window or by a headless input script) and record what they are into a command list.
// At the end of the GUI pass the list is drawn through Dear ImGui's draw lists and font
// atlas when a GL context is attached (StartDrawing), and each widget is written to the
// trace when engine.trace().gui is set. ImGui is only the drawing back end; the input logic
// is our own, so a repeat button can be held by several fingers at once and a widget
// behaves the same with and without a screen.
//
// Depends on the scene core (System, Engine, Trace), Input, the renderer's Texture and
// TextAnchor, and Dear ImGui 1.86 with its OpenGL 3 back end (inside the module only).
//
// Reach it from a behaviour with `Gui& gui = *engine().system<Gui>();`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render.h"
#include "engine/scene.h"

namespace eng {

class Input;

// ---------------------------------------------------------------------------
// [SECTION] Geometry
// ---------------------------------------------------------------------------

// x, y of the top-left corner, then width and height; y grows downward.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 position() const { return {x, y}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges are half-open: a point on the right or bottom edge is outside.
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;

    // The rectangle shrunk by these edges.
    Rect Remove(const Rect& r) const {
        return {r.x + left, r.y + top, r.width - left - right, r.height - top - bottom};
    }
    bool operator==(const RectOffset&) const = default;
};

// ---------------------------------------------------------------------------
// [SECTION] Skins and styles
// ---------------------------------------------------------------------------

// A GUI font: a TrueType file and its size in GUI units. A file without a directory is
// one of the DejaVu fonts in /usr/share/fonts/truetype/dejavu/. Sizes are rasterised on
// request, at the pixel size the GUI matrix gives them, so scaled text stays sharp.
struct GuiFont {
    std::string file = "DejaVuSans.ttf";
    int size = 16;
    bool operator==(const GuiFont&) const = default;
};

// The look of a style in one state. A hover or active state with neither a fill nor a
// texture draws as the normal state, text colour included.
struct GuiStyleState {
    Color background{0, 0, 0, 0};        // filled behind the content when alpha > 0
    std::shared_ptr<Texture> texture{};  // drawn over the fill, nine-sliced by GuiStyle::border
    Color textColor{0, 0, 0, 1};
};

// How a style fits a content image into its padded rectangle.
enum class ImageFit {
    ShrinkToFit,    // native size, shrunk (keeping its aspect) when it does not fit
    ScaleToFit,     // as large as fits, keeping its aspect
    StretchToFill,  // exactly the rectangle
};

struct GuiStyle {
    std::string name{};
    GuiStyleState normal{}, hover{}, active{};  // hover: a free pointer over it; active: held
    RectOffset border{};                        // texture pixels kept unscaled at the edges
    Color outlineColor{0, 0, 0, 0};             // a frame drawn inside the rectangle ...
    float outlineWidth = 0;                     // ... this many GUI units wide
    RectOffset padding{};                       // content (text and image) area inside the rectangle
    std::optional<GuiFont> font{};              // none: the skin's font
    int fontSize = 0;                           // 0: the font's own size
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool clipping = false;  // false: text may run past the rectangle (HUD numbers do)
    ImageFit imageFit = ImageFit::ShrinkToFit;

    // A style that draws nothing but its content, at the rectangle's top left.
    static const GuiStyle& None();
};

struct GuiSkin {
    std::string name{};
    std::optional<GuiFont> font{};  // none: GuiFont{} (DejaVu Sans, 16)
    GuiStyle box{.name = "box"};
    GuiStyle label{.name = "label"};
    GuiStyle button{.name = "button"};
    std::vector<GuiStyle> customStyles{};

    // "box", "label", "button" or a custom style by name; nullptr when there is none.
    const GuiStyle* FindStyle(std::string_view styleName) const;
    GuiStyle* FindStyle(std::string_view styleName);

    // A plain, readable skin: grey boxes, white labels, buttons that light up when held.
    static GuiSkin Default(std::string name = "default");
};

using SkinRef = std::shared_ptr<GuiSkin>;

// ---------------------------------------------------------------------------
// [SECTION] Content, events, bindings
// ---------------------------------------------------------------------------

// What a widget shows: a text, an image, or both (the image left of the text).
struct GuiContent {
    std::string_view text;
    std::shared_ptr<Texture> image;

    GuiContent() = default;
    GuiContent(const char* t) : text(t) {}                               // NOLINT: implicit, as widgets take texts
    GuiContent(std::string_view t) : text(t) {}                          // NOLINT
    GuiContent(const std::string& t) : text(t) {}                        // NOLINT
    GuiContent(std::shared_ptr<Texture> img) : image(std::move(img)) {}  // NOLINT
    GuiContent(std::string_view t, std::shared_ptr<Texture> img) : text(t), image(std::move(img)) {}
};

// Names a key binding made with Gui::BindKeys: the widget also counts as held while one
// of the bound keys is held.
struct Bind {
    std::string_view action;
};

enum class EventType {
    MouseDown,  // a pointer went down this pass
    MouseUp,    // a pointer went up this pass
    MouseDrag,  // a held pointer moved this pass
    Repaint,    // nothing happened to the pointers
    Used,       // consumed by a widget or by Use()
};

// The event of the current GUI pass. One pass runs per frame; its event is the most
// telling thing the pointers did (a press, else a release, else a drag).
class GuiEvent {
public:
    EventType type() const { return type_; }
    // The pointer in GUI units under the GUI matrix and scroll views in force now.
    Vec2 mousePosition() const;
    Vec2 screenPosition() const { return screen_; }  // pixels from the top left
    int pointerId() const { return pointer_; }       // -1 when no pointer is involved
    // Marks the event consumed: later widgets and scroll views ignore it.
    void Use();

private:
    friend class Gui;
    class Gui* gui_ = nullptr;
    EventType type_ = EventType::Repaint;
    Vec2 screen_{0};
    int pointer_ = -1;
};

// ---------------------------------------------------------------------------
// [SECTION] The GUI system
// ---------------------------------------------------------------------------
enum class ScaleMode { StretchToFill, ScaleAndCrop, ScaleToFit };

class GuiPainter;  // the ImGui drawing back end (module-private)

class Gui : public System {
public:
    Gui();
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // --- state that game code sets and reads; both reset at the start of every pass ---
    SkinRef skin;       // the skin widgets draw with; null draws with defaultSkin
    Mat4 matrix{1.0f};  // GUI units to screen pixels
    // The skin in force at the start of every pass. Game code may change it (its font);
    // the change lasts.
    SkinRef defaultSkin;

    // While false, buttons draw in their normal state and answer nothing (no pointer, key
    // or focus): what a screen draws under its own dialog. True at the start of every pass.
    bool interactive = true;
    // Buttons drawn while this is set can take the focus, so a menu works from a gamepad:
    // the D-pad ("Pad Up" .. "Pad Right") moves the focus to the nearest such button in
    // its direction (among those the pass drew; the frame shows from the next pass; the
    // first press goes to the first button), and "Pad A" presses the focused one as a
    // bound key would (a button
    // fires as it comes up, a repeat button while it is held). Nothing has the focus until
    // the D-pad is first used; a pointer going down or a scene change takes it away, so a
    // screen looks as it always does to the mouse and to fingers. The focused button is
    // framed in `focusColor`. False at the start of every pass.
    bool focusable = false;
    Color focusColor{1.0f, 0.85f, 0.35f, 1.0f};
    // The screen rectangle of the button that has the focus, if one has.
    std::optional<Rect> focusedRect() const;

    // The current skin's style by name ("" is a valid custom style name); GuiStyle::None()
    // when the skin has no such style.
    const GuiStyle& Style(std::string_view styleName) const;

    // --- widgets: rectangles in GUI units; styles default to the current skin's ---
    void Box(const Rect& r, const GuiContent& c);
    void Box(const Rect& r, const GuiContent& c, const GuiStyle& style);
    void Label(const Rect& r, const GuiContent& c);
    void Label(const Rect& r, const GuiContent& c, const GuiStyle& style);
    // True in the pass in which a pointer that went down on it goes up over it, or a bound
    // key is released.
    bool Button(const Rect& r, const GuiContent& c, Bind bind = {});
    bool Button(const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind = {});
    // True in every pass while a pointer that went down on it is over it (each finger holds
    // its own), or a bound key is held. A tap shorter than a pass still counts once.
    bool RepeatButton(const Rect& r, const GuiContent& c, Bind bind = {});
    bool RepeatButton(const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind = {});
    void DrawTexture(const Rect& r, const std::shared_ptr<Texture>& texture, ScaleMode mode = ScaleMode::StretchToFill);

    // A clipped viewport onto a content rectangle: widgets until EndScrollView are placed in
    // content coordinates (content.x, content.y shows at the viewport's top left at scroll
    // 0). Answers the scroll position clamped to 0 .. content size - viewport size; a drag
    // that went down inside the viewport and is not consumed scrolls it.
    Vec2 BeginScrollView(const Rect& viewport, Vec2 scrollPosition, const Rect& content);
    void EndScrollView();

    // The event of this pass. Valid until the pass ends.
    GuiEvent& currentEvent() { return event_; }
    const GuiEvent& currentEvent() const { return event_; }

    // --- a note over everything (what F12 saved, say) ---
    // Shows `text` at the bottom centre of the screen for `seconds` of real frame time (a
    // paused game does not hold it), drawn after every behaviour's GUI in noteStyle. It is
    // not a widget: pointers pass through it and the trace does not list it. A new note
    // replaces the one shown.
    void ShowNote(std::string text, double seconds = 2.0);
    const std::string& note() const { return note_; }  // empty when none is shown
    // The note's look; the game may give it its menus' font and colours.
    GuiStyle noteStyle = DefaultNoteStyle();
    static GuiStyle DefaultNoteStyle();

    // --- key bindings (kept across scenes) ---
    // Binds an action name to keys and gamepad buttons by Input's names, replacing an
    // earlier binding of that name.
    void BindKeys(std::string action, std::vector<std::string> keys);
    void UnbindKeys(std::string_view action);
    const std::vector<std::string>* BoundKeys(std::string_view action) const;

    // --- drawing ---
    // Creates the GL objects of the drawing back end in the current context (OpenGL 3.3
    // core). From then on every pass is drawn into the framebuffer bound at the end of the
    // pass, over the whole screen. False when the back end cannot start.
    bool StartDrawing();
    // Frees the GL objects; needs the same context current. Passes go on undrawn.
    void StopDrawing();
    bool drawing() const { return painter_ != nullptr; }

    // Screen size in pixels, as Input has it.
    Vec2 screenSize() const;
    // GUI units to screen pixels and back under the GUI matrix and scroll views in force.
    Vec2 GuiToScreen(Vec2 p) const;
    Vec2 ScreenToGui(Vec2 p) const;

    // --- frame hooks ---
    void BeginGui() override;
    // Every behaviour's GUI pass starts with the default skin and an identity matrix.
    void BeginBehaviourGui() override;
    void EndGui() override;
    void SceneUnloaded() override;

    // What the last pass drew, in screen pixels (tests and tools). An undrawn pass (no
    // StartDrawing: a headless run) builds none of it unless keepDrawCommands is set; the
    // widgets' logic and the trace are the same either way.
    bool keepDrawCommands = false;
    struct DrawCommand {
        enum class Kind { Fill, Image, Text } kind = Kind::Fill;
        Vec2 corners[4]{};  // top-left, top-right, bottom-right, bottom-left
        Vec2 uv[4]{};
        Color color{1, 1, 1, 1};
        std::shared_ptr<Texture> texture;  // Image
        Rect clip;                         // screen pixels
        // Text: laid out in GUI units inside `area`, mapped to the screen by `transform`.
        std::string text;
        GuiFont font;
        TextAnchor alignment = TextAnchor::UpperLeft;
        bool wordWrap = false;
        Rect area;
        Mat4 transform{1.0f};
    };
    const std::vector<DrawCommand>& drawCommands() const { return commands_; }

private:
    friend class GuiEvent;
    enum class Kind { Box, Label, Button, RepeatButton, Texture, ScrollView };

    struct Touch {
        int id = 0;
        Vec2 position{0}, previous{0}, pressPosition{0};
        bool down = false;
        bool pressedThisPass = false;
        bool releasedThisPass = false;
        bool moved = false;
        bool consumed = false;  // its event of this pass was used
        uint64_t capture = 0;   // the widget it went down on
        bool reportedHeld = false;
        int captureKind = 0;     // and that widget's kind
        bool recapture = false;  // the screen changed size: its widget has a new id
    };
    struct Clip {
        Rect rect;       // absolute GUI units (before the matrix)
        Vec2 offset{0};  // added to widget rectangles inside it
    };

    Input* input() const;
    const GuiSkin& activeSkin() const;
    Rect ToAbsolute(const Rect& r) const;
    Rect ScreenBounds(const Rect& abs) const;
    Vec2 AbsoluteToScreen(Vec2 p) const;
    Vec2 ScreenToAbsolute(Vec2 p) const;
    bool PointerOver(const Touch& t, const Rect& abs) const;
    uint64_t WidgetId(Kind kind, const Rect& abs, const GuiContent& c);
    bool Recording() const { return painter_ || keepDrawCommands; }
    bool KeysHeld(Bind bind) const;
    bool KeysDown(Bind bind) const;  // a bound key is down now
    bool KeysReleased(Bind bind) const;
    bool DoButton(Kind kind, const Rect& r, const GuiContent& c, const GuiStyle& style, Bind bind);
    void DrawStyle(const Rect& abs, const GuiContent& c, const GuiStyle& style, const GuiStyleState& state);
    void AddFill(const Rect& abs, Color color);
    void AddImage(const Rect& abs, const std::shared_ptr<Texture>& tex, Vec2 uvMin, Vec2 uvMax, Color tint);
    void AddNineSlice(const Rect& abs, const std::shared_ptr<Texture>& tex, const RectOffset& border);
    void AddText(const Rect& absArea, std::string_view text, const GuiStyle& style, Color color);
    void TraceWidget(Kind kind, const Rect& abs, const GuiContent& c, const GuiStyle& style, const bool* fired,
                     const std::shared_ptr<Texture>& texture = nullptr, const Vec2* scroll = nullptr);
    Touch* FindTouch(int id);
    void MoveFocus(Vec2 direction);

    struct Focusable {
        uint64_t id;
        Rect screen;
    };
    std::vector<Focusable> focusables_;  // drawn in this pass, in call order
    uint64_t focus_ = 0;                 // 0: nothing has it
    bool focusSeen_ = false;             // focus_ was drawn in this pass
    std::optional<Vec2> focusMove_;      // the D-pad's direction pressed for this pass
    std::optional<Rect> focusedRect_;

    std::vector<Touch> touches_;
    std::vector<int> seenPointers_;  // BeginGui's scratch list
    Vec2 lastPassScreen_{0};         // the screen size of the last pass
    std::vector<Clip> clips_;
    std::vector<std::pair<uint64_t, int>> idUses_;  // widget keys seen this pass
    std::vector<std::pair<std::string, std::vector<std::string>>> bindings_;
    std::vector<DrawCommand> commands_;
    GuiEvent event_;
    bool inPass_ = false;
    std::unique_ptr<GuiPainter> painter_;
    std::string note_;
    double noteLeft_ = 0;  // seconds
};

// A screen drawn on a canvas of a fixed size (1024 x 768, say) scaled to the screen: sets
// the GUI matrix to the scale and puts the previous matrix back when it goes.
class GuiCanvas {
public:
    GuiCanvas(Gui& gui, float width, float height);
    ~GuiCanvas() { gui_.matrix = saved_; }
    GuiCanvas(const GuiCanvas&) = delete;
    GuiCanvas& operator=(const GuiCanvas&) = delete;
    // (screen width / width, screen height / height, 1)
    Vec3 scale() const { return scale_; }

private:
    Gui& gui_;
    Mat4 saved_;
    Vec3 scale_;
};

}  // namespace eng
