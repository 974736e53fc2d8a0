// Buttons and repeat buttons under scripted pointers and keys: when they fire, with one
// finger and with several, and through key bindings.
#include <gtest/gtest.h>

#include "gui_harness.h"

namespace {

using eng::Rect;
using eng::Vec2;
using gui_test::Harness;

// One pointer action applied before a frame.
struct Act {
    // The position goes to the input as it stands, in screen pixels. It matters for Up as well,
    // because the spot where a finger lifts decides whether a button fires.
    enum Op { Down, Move, Up } op;
    int id;
    Vec2 pos;
};
using Frame = std::vector<Act>;

// Hands the acts to the input in list order without running a GUI pass. Whatever one Frame holds
// has already happened when the next pass runs, so a Down and an Up in the same list reach a
// single pass. An empty list changes nothing: the pass after it sees a finger that stays as it
// was.
void Apply(eng::Input& in, const Frame& frame) {
    for (const Act& a : frame) {
        if (a.op == Act::Down) in.PointerDown(a.id, a.pos);
        if (a.op == Act::Move) in.PointerMove(a.id, a.pos);
        if (a.op == Act::Up) in.PointerUp(a.id, a.pos);
    }
}

const Rect kButton{100, 100, 200, 100};
const Rect kOther{400, 100, 200, 100};
// kIn and kIn2 both lie in kButton, which spans 100 to 300 across and 100 to 200 down.
// kJustOutside sits at x = 300, exactly 100 + 200, to pin down that the right edge does not belong
// to the rectangle.
const Vec2 kIn{150, 150}, kIn2{290, 195}, kOut{50, 50}, kJustOutside{300, 150};

// One script, played to both kinds of button. Both answer lists need one entry per frame, since
// the tests compare whole vectors: a missing or extra pass fails just as a wrong answer does.
struct PointerCase {
    const char* name;
    std::vector<Frame> frames;
    std::vector<bool> button;  // what Button answers in each frame
    std::vector<bool> repeat;  // what RepeatButton answers in each frame
};

// A plain button answers in the pass that sees the release, a repeat button in the passes where
// its finger is on it. In the "slides off and back" case the repeat button gives true, false,
// true, false while the button stays silent until the fourth pass: leaving the rectangle suspends
// the press but does not cancel it. A press that began elsewhere does not count, even when it is
// released over the button.
const std::vector<PointerCase> kPointerCases = {
    {"press and release inside",
     {{{Act::Down, 0, kIn}}, {}, {{Act::Up, 0, kIn}}, {}},
     {false, false, true, false},
     {true, true, false, false}},
    {"release after sliding off",
     {{{Act::Down, 0, kIn}}, {{Act::Move, 0, kOut}}, {{Act::Up, 0, kOut}}},
     {false, false, false},
     {true, false, false}},
    {"right edge is outside",
     {{{Act::Down, 0, kIn}}, {{Act::Move, 0, kJustOutside}}, {{Act::Up, 0, kJustOutside}}},
     {false, false, false},
     {true, false, false}},
    {"pressed elsewhere, released over it",
     {{{Act::Down, 0, kOut}}, {{Act::Move, 0, kIn}}, {}, {{Act::Up, 0, kIn}}},
     {false, false, false, false},
     {false, false, false, false}},
    {"slides off and back before release",
     {{{Act::Down, 0, kIn}}, {{Act::Move, 0, kOut}}, {{Act::Move, 0, kIn2}}, {{Act::Up, 0, kIn2}}},
     {false, false, false, true},
     {true, false, true, false}},
    {"down and up between two passes", {{{Act::Down, 0, kIn}, {Act::Up, 0, kIn}}, {}}, {true, false}, {true, false}},
    {"tap outside", {{{Act::Down, 0, kOut}, {Act::Up, 0, kOut}}, {}}, {false, false}, {false, false}},
    {"a second press after a release",
     {{{Act::Down, 0, kIn}}, {{Act::Up, 0, kIn}}, {{Act::Down, 0, kIn2}}, {{Act::Up, 0, kIn2}}},
     {false, true, false, true},
     {true, false, true, false}},
};

// Plays the table with a new Harness for each case, so a press left over from one script cannot
// reach the next.
TEST(GuiButton, FiresOnReleaseOverItAfterPressingIt) {
    for (const PointerCase& c : kPointerCases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<bool> got;
        h.onGui = [&] { got.push_back(h.gui->Button(kButton, "OK")); };
        for (const Frame& f : c.frames) {
            Apply(*h.input, f);
            h.Frame();
        }
        EXPECT_EQ(got, c.button);
    }
}

// Plays the same scripts against the other answer list. The tap that goes down and up between two
// passes is the case to watch: the finger is already gone when the pass runs, yet the repeat
// button must answer true once, or quick taps would be lost.
TEST(GuiRepeatButton, TrueInEveryPassWhileHeldOverIt) {
    for (const PointerCase& c : kPointerCases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<bool> got;
        h.onGui = [&] { got.push_back(h.gui->RepeatButton(kButton, "")); };
        for (const Frame& f : c.frames) {
            Apply(*h.input, f);
            h.Frame();
        }
        EXPECT_EQ(got, c.repeat);
    }
}

// The point (200, 150) lies in both rectangles, and the button called first takes the press. Call
// order decides, not what is painted on top: "over" is drawn later and still gets nothing when the
// finger lifts.
TEST(GuiButton, FirstOverlappingButtonTakesThePress) {
    Harness h;
    std::vector<std::pair<bool, bool>> got;
    h.onGui = [&] {
        const bool first = h.gui->Button({100, 100, 200, 100}, "under");
        const bool second = h.gui->Button({150, 120, 200, 100}, "over");
        got.emplace_back(first, second);
    };
    h.input->PointerDown(0, {200, 150});
    h.Frame();
    h.input->PointerUp(0, {200, 150});
    h.Frame();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::make_pair(true, false));
}

// The extra button is inserted ahead of the held one between press and release, so the held button
// becomes the second call of the pass instead of the first. A press remembered by call order alone
// would move to the extra button and the release would fire nothing here.
TEST(GuiButton, PressKeptWhenOtherWidgetsAppearBeforeIt) {
    // The garage hides its arrows when a dialog opens: the button that is held must keep
    // its finger although the widgets before it changed.
    Harness h;
    bool showExtra = false;
    std::vector<bool> got;
    h.onGui = [&] {
        if (showExtra) h.gui->Button({600, 600, 50, 50}, "extra");
        got.push_back(h.gui->Button(kButton, "OK"));
    };
    h.input->PointerDown(0, kIn);
    h.Frame();
    showExtra = true;
    h.Frame();
    h.input->PointerUp(0, kIn);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, false, true}));
}

// Makes a 2 x 2 picture with all its bytes at 255; the 16 bytes are 4 for each of its 4 pixels.
// The name is what differs between two such textures.
std::shared_ptr<eng::Texture> Plain(const char* name) {
    eng::TextureDef def;
    def.name = name;
    def.width = def.height = 2;
    def.pixels.assign(16, 255);
    return eng::Texture::Create(std::move(def));
}

// The picture changes in the very pass that sees the release, so the button is pressed with one
// texture and released with another. It must still fire, which means the press cannot be tied to
// the content the button shows.
TEST(GuiButton, PressKeptWhenItsPictureChanges) {
    // The main menu swaps its own entry's picture for the highlighted one after a pass.
    Harness h;
    auto plain = Plain("entry"), lit = Plain("entry lit");
    bool highlighted = false;
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->Button(kButton, highlighted ? lit : plain, eng::GuiStyle::None())); };
    h.input->PointerDown(0, kIn);
    h.Frame();
    highlighted = true;
    h.input->PointerUp(0, kIn);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, true}));
}

TEST(GuiButton, FingerHeldThroughAResizeKeepsItsButton) {
    // The game lays its screens out on a 1024 x 768 canvas scaled to the screen; a phone
    // may lower its drawing resolution mid-race, with the accelerator held. The finger
    // stays on the same spot of the glass, which is the same button.
    const Rect pedal{100, 100, 200, 100};
    const Vec2 at{200, 150};  // canvas units
    // Turns a canvas point into pixels of a given screen. The pedal point (200, 150) is (250,
    // 140.6) at 1280 x 720 but about (164.8, 76.2) at 844 x 390. Read on the new scale, the old
    // pixels would be about (303, 277) in canvas units, which is off the pedal.
    auto pixels = [](Vec2 p, Vec2 screen) { return Vec2(p.x * screen.x / 1024, p.y * screen.y / 768); };
    struct Case {
        const char* name;
        bool repeat;
        Vec2 after;               // the finger's spot after the resize, in canvas units
        std::vector<bool> fired;  // pressed; resized; released (a button fires then)
    };
    const Case cases[] = {
        {"a held repeat button", true, at, {true, true, false}},
        {"a button released after the resize", false, at, {false, false, true}},
        {"a finger that slid off meanwhile", true, {600, 600}, {true, false, false}},
    };
    // Each case runs three passes: press, resize with the finger's new position, and release. The
    // new size is set before the move, so that the move's pixels are already those of the new
    // screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(1280, 720);
        std::vector<bool> got;
        // The canvas is built anew inside the pass, so its scale follows the screen size of that
        // pass. The third case moves the finger to (600, 600), which is on neither widget.
        h.onGui = [&] {
            eng::GuiCanvas canvas(*h.gui, 1024, 768);
            h.gui->Button({600, 100, 200, 100}, "other");  // a widget of the same kind elsewhere
            got.push_back(c.repeat ? h.gui->RepeatButton(pedal, "") : h.gui->Button(pedal, "pedal"));
        };
        h.input->PointerDown(1, pixels(at, {1280, 720}));
        h.Frame();
        h.input->SetScreenSize(844, 390);
        h.input->PointerMove(1, pixels(c.after, {844, 390}));
        h.Frame();
        h.input->PointerUp(1, pixels(c.after, {844, 390}));
        h.Frame();
        EXPECT_EQ(got, c.fired);
    }
}

// Unloading the scene drops the press that is under way. The same button is drawn at the same
// place afterwards, as a new scene might do, and the release over it must not fire it: all three
// passes answer false.
TEST(GuiButton, FingerHeldThroughSceneChangeClicksNothing) {
    Harness h;
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->Button(kButton, "OK")); };
    h.input->PointerDown(0, kIn);
    h.Frame();
    h.gui->SceneUnloaded();
    h.Frame();
    h.input->PointerUp(0, kIn);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, false, false}));
}

// ---------------------------------------------------------------------------
// Several fingers
// ---------------------------------------------------------------------------
TEST(GuiRepeatButton, EachFingerHoldsItsOwnButton) {
    // Finger 1 stays on the accelerator for six passes while finger 2 presses the brake, lifts and
    // then taps reset. Neither the second finger's presses nor its releases may disturb the first.
    // Id 2 is used twice, so its second press has to count as a new one and not as a return to the
    // brake.
    Harness h;
    const Rect accel{900, 500, 100, 150}, brake{50, 500, 100, 150}, reset{500, 100, 100, 50};
    std::vector<bool> a, b, r;
    h.onGui = [&] {
        a.push_back(h.gui->RepeatButton(accel, ""));
        b.push_back(h.gui->RepeatButton(brake, ""));
        r.push_back(h.gui->Button(reset, ""));
    };
    h.input->PointerDown(1, {950, 600});  // accelerator
    h.Frame();
    h.input->PointerDown(2, {100, 600});  // brake as well
    h.Frame();
    h.Frame();
    h.input->PointerUp(2, {100, 600});  // let go of the brake only
    h.Frame();
    h.input->PointerDown(2, {550, 120});  // tap reset while still accelerating
    h.Frame();
    h.input->PointerUp(2, {550, 120});
    h.Frame();
    h.input->PointerUp(1, {950, 600});
    h.Frame();
    // Read the three lists by column, one per pass. In the sixth, reset fires on its release while
    // the accelerator is still true; the accelerator goes false in the seventh, where its own
    // finger lifts.
    EXPECT_EQ(a, (std::vector<bool>{true, true, true, true, true, true, false}));
    EXPECT_EQ(b, (std::vector<bool>{false, true, true, false, false, false, false}));
    EXPECT_EQ(r, (std::vector<bool>{false, false, false, false, false, true, false}));
}

// The third pass is the point of the test: the finger that pressed first lifts, and the button
// stays held by the second. It lets go in the fourth, when the remaining finger slides off
// although it is still down.
TEST(GuiRepeatButton, StaysHeldWhileAnyOfTwoFingersIsOnIt) {
    Harness h;
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->RepeatButton(kButton, "")); };
    h.input->PointerDown(1, kIn);
    h.Frame();
    h.input->PointerDown(2, kIn2);
    h.Frame();
    h.input->PointerUp(1, kIn);
    h.Frame();
    h.input->PointerMove(2, kOut);  // the second finger slides off
    h.Frame();
    h.input->PointerUp(2, kOut);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{true, true, true, false, false}));
}

// A click needs one finger to press and release over the same button. Here each button is pressed
// by one finger and has the other one lifted over it, so a check that looked just for "some press
// here, some release here" would wrongly fire both.
TEST(GuiButton, SecondFingerOnOtherButtonDoesNotStealTheFirst) {
    Harness h;
    const Rect left{0, 0, 100, 100}, right{200, 0, 100, 100};
    std::vector<std::pair<bool, bool>> got;
    h.onGui = [&] { got.emplace_back(h.gui->Button(left, "L"), h.gui->Button(right, "R")); };
    h.input->PointerDown(1, {50, 50});
    h.Frame();
    h.input->PointerDown(2, {250, 50});
    h.Frame();
    // Both fingers swap places and lift: neither release is over the button it pressed.
    h.input->PointerMove(1, {250, 60});
    h.input->PointerMove(2, {50, 60});
    h.Frame();
    h.input->PointerUp(1, {250, 60});
    h.input->PointerUp(2, {50, 60});
    h.Frame();
    for (auto [l, r] : got) {
        EXPECT_FALSE(l);
        EXPECT_FALSE(r);
    }
}

// ---------------------------------------------------------------------------
// Key bindings
// ---------------------------------------------------------------------------
TEST(GuiKeyBinding, BoundRepeatButtonIsHeldWhileAnyBoundKeyIsHeld) {
    // The binding lists three keys for one name, and the button is held as long as at least one of
    // them is down. No pointer is used, so the answers come from the keys alone.
    Harness h;
    h.gui->BindKeys("accelerate", {"Up", "W", "Pad RT"});
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->RepeatButton(kButton, "", eng::Bind{"accelerate"})); };
    struct KeyStep {
        const char* key;
        bool down;
        bool expected;
    };
    // A null key is a frame without a key change. W and Up overlap on purpose: letting go of W
    // leaves the answer true because Up is still down, and it turns false when Up goes too. S
    // stays down at the end to show that a key outside the binding has no effect.
    const KeyStep steps[] = {
        {nullptr, false, false}, {"W", true, true},        {nullptr, false, true},
        {"Up", true, true},      {"W", false, true},       {"Up", false, false},
        {"Pad RT", true, true},  {"Pad RT", false, false}, {"S", true, false},  // not bound
    };
    std::vector<bool> expected;
    for (const KeyStep& s : steps) {
        if (s.key) h.input->SetKey(s.key, s.down);
        h.Frame();
        expected.push_back(s.expected);
    }
    EXPECT_EQ(got, expected);
}

// Key and finger are separate holds on one button. In the third pass the key is released while the
// finger is still down, and the answer stays true without a gap; it goes false once both are gone.
TEST(GuiKeyBinding, KeyAndFingerTogether) {
    Harness h;
    h.gui->BindKeys("brake", {"Down"});
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->RepeatButton(kButton, "", eng::Bind{"brake"})); };
    h.input->SetKey("Down", true);
    h.Frame();
    h.input->PointerDown(1, kIn);
    h.Frame();
    h.input->SetKey("Down", false);
    h.Frame();  // the finger still holds it
    h.input->PointerUp(1, kIn);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{true, true, true, false}));
}

// A bound plain button follows the rule for fingers: nothing while the key goes down and stays
// down, true in the pass that sees it released, then false again. Firing on the key press would
// act once too early.
TEST(GuiKeyBinding, BoundButtonFiresOnceWhenItsKeyIsReleased) {
    Harness h;
    h.gui->BindKeys("reset", {"R", "Pad Y"});
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->Button(kButton, "", eng::Bind{"reset"})); };
    h.input->SetKey("R", true);
    h.Frame();
    h.Frame();
    h.input->SetKey("R", false);
    h.Frame();
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, false, true, false}));
}

TEST(GuiKeyBinding, AKeyTappedBetweenTwoFramesStillCounts) {
    // A quick key press can go down and up before the next frame: a window delivers both
    // events in one poll. The repeat button is held for that frame, the button fires once.
    Harness h;
    h.gui->BindKeys("pause", {"Escape"});
    h.gui->BindKeys("reset", {"R"});
    std::vector<bool> held, fired;
    h.onGui = [&] {
        held.push_back(h.gui->RepeatButton(kButton, "", eng::Bind{"pause"}));
        fired.push_back(h.gui->Button(kOther, "", eng::Bind{"reset"}));
    };
    // A pass with no input comes first, to show that both widgets start out false. Both keys then
    // go down and up before the second pass, and the third proves that neither tap is reported
    // twice.
    h.Frame();
    h.input->SetKey("Escape", true);
    h.input->SetKey("Escape", false);
    h.input->SetKey("R", true);
    h.input->SetKey("R", false);
    h.Frame();
    h.Frame();
    EXPECT_EQ(held, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(fired, (std::vector<bool>{false, true, false}));
}

// W is already down in the first pass and gives false, because the second BindKeys call replaced
// the list instead of adding to it. Space is still down when the name is unbound, so the last
// false comes from the missing binding and not from a released key.
TEST(GuiKeyBinding, RebindingReplacesAndUnbindingRemoves) {
    Harness h;
    h.gui->BindKeys("accelerate", {"W"});
    h.gui->BindKeys("accelerate", {"Space"});
    // An unbound name gives a null pointer, so this has to stop the test before the next line
    // dereferences the result.
    ASSERT_NE(h.gui->BoundKeys("accelerate"), nullptr);
    EXPECT_EQ(*h.gui->BoundKeys("accelerate"), (std::vector<std::string>{"Space"}));
    std::vector<bool> got;
    h.onGui = [&] { got.push_back(h.gui->RepeatButton(kButton, "", eng::Bind{"accelerate"})); };
    h.input->SetKey("W", true);
    h.Frame();
    h.input->SetKey("Space", true);
    h.Frame();
    h.gui->UnbindKeys("accelerate");
    EXPECT_EQ(h.gui->BoundKeys("accelerate"), nullptr);
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, true, false}));
}

// ---------------------------------------------------------------------------
// What is drawn for each state, and the trace
// ---------------------------------------------------------------------------
eng::Color FirstFillColor(const eng::Gui& gui) {
    for (const auto& c : gui.drawCommands())
        if (c.kind == eng::Gui::DrawCommand::Kind::Fill) return c.color;
    // With no fill in the list, the answer is a color that none of the styles here uses, so a
    // comparison fails instead of matching by chance.
    return eng::Color(-1);
}

// Red, green and blue stand for normal, hover and active, so the first fill color tells which
// state was drawn. The draw list is looked at right after a pass and shows that pass.
TEST(GuiButton, DrawsNormalHoverAndActiveStates) {
    Harness h;
    eng::GuiStyle style;
    style.normal.background = {1, 0, 0, 1};
    style.hover.background = {0, 1, 0, 1};
    style.active.background = {0, 0, 1, 1};
    h.gui->BindKeys("go", {"G"});
    h.onGui = [&] { h.gui->Button(kButton, "", style, eng::Bind{"go"}); };
    h.Frame();
    EXPECT_EQ(FirstFillColor(*h.gui), style.normal.background);
    h.input->PointerDown(0, kIn);
    h.Frame();
    EXPECT_EQ(FirstFillColor(*h.gui), style.active.background);
    h.input->PointerUp(0, kIn);
    h.input->PointerDown(1, kOut);  // pressed elsewhere, then moved over: hover only
    h.Frame();
    h.input->PointerMove(1, kIn);
    h.Frame();
    EXPECT_EQ(FirstFillColor(*h.gui), style.hover.background);
    h.input->PointerUp(1, kIn);
    // The finger lifts and the key goes down before the same pass, so the active color here comes
    // from the bound key, with no pointer held.
    h.input->SetKey("G", true);
    h.Frame();
    EXPECT_EQ(FirstFillColor(*h.gui), style.active.background);
}

// The style sets a background for normal alone. The button is held, which would call for the
// active one, and must fall back to normal instead of drawing no fill.
TEST(GuiButton, UnsetStatesDrawAsNormal) {
    Harness h;
    eng::GuiStyle style;
    style.normal.background = {1, 0, 0, 1};
    h.onGui = [&] { h.gui->RepeatButton(kButton, "", style); };
    h.input->PointerDown(0, kIn);
    h.Frame();
    EXPECT_EQ(FirstFillColor(*h.gui), style.normal.background);
}

TEST(GuiTrace, RecordsEachWidgetWithWhetherItFired) {
    Harness h(1280, 720, /*traceGui=*/true);
    auto skin = std::make_shared<eng::GuiSkin>(eng::GuiSkin::Default("hud"));
    skin->customStyles.push_back({.name = "pedal"});
    h.onGui = [&] {
        // Set ahead of the widgets, since their lines are expected to carry this skin's name and
        // "pedal" is one of its custom styles.
        h.gui->skin = skin;
        h.gui->Box({0, 0, 1280, 720}, "");
        h.gui->Label({10, 10, 100, 30}, "1/5");
        h.gui->Button(kButton, "REPLAY");
        h.gui->RepeatButton({400, 400, 50, 50}, "", h.gui->Style("pedal"));
    };
    h.Frame();
    h.input->PointerDown(0, {410, 410});
    h.Frame();
    const auto lines = h.WidgetLines();
    ASSERT_EQ(lines.size(), 8u);
    const char* kinds[] = {"box", "label", "button", "repeat_button"};
    const char* styles[] = {"box", "label", "button", "pedal"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(gui_test::StrField(lines[i], "kind"), kinds[i % 4]);
        EXPECT_EQ(gui_test::StrField(lines[i], "skin"), "hud");
        EXPECT_EQ(gui_test::StrField(lines[i], "style"), styles[i % 4]);
    }
    EXPECT_EQ(gui_test::StrField(lines[2], "text"), "REPLAY");
    EXPECT_EQ(gui_test::RectField(lines[2], "rect"), (std::vector<double>{100, 100, 200, 100}));
    EXPECT_EQ(lines[0].find("\"fired\""), std::string::npos);  // boxes do not fire
    EXPECT_NE(lines[2].find("\"fired\":false"), std::string::npos);
    EXPECT_NE(lines[3].find("\"fired\":false"), std::string::npos);
    EXPECT_NE(lines[7].find("\"fired\":true"), std::string::npos);
}

}  // namespace
