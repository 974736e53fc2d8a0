// Gamepad focus over the buttons of focusable passes (the D-pad moves it, the pad's A
// presses), and passes whose buttons answer nothing (a screen under its dialog).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_harness.h"

namespace {

using gui_test::Harness;

// A column of three buttons and one to the right of the middle one.
const eng::Rect kTop{100, 100, 200, 50}, kMiddle{100, 200, 200, 50}, kBottom{100, 300, 200, 50};
// Its centre is at y 235, against 225 for the middle button, so the side button sits slightly
// lower than the middle one. The walk below still expects down from the middle to reach the bottom
// button, and up from the bottom to reach the middle, although the side button is closer in
// height.
const eng::Rect kSide{500, 210, 200, 50};

// The pass code captures this, so a Menu must stay where it was built: a copy's callback would
// still use the first one's members. Tests change focusable or buttons between frames, and the
// next pass picks the change up.
struct Menu {
    Menu() {
        h.onGui = [this] {
            // Set in every pass because the flag does not carry over; the last test in this file
            // checks that it starts out false again.
            h.gui->focusable = focusable;
            fired.clear();
            for (const auto& [name, r] : buttons)
                if (h.gui->Button(r, name)) fired.push_back(name);
        };
    }
    // Runs two frames, one with the key down and one with it up. As each pass clears fired, only
    // what the release frame fired is left afterwards.
    void Press(const char* key) {
        h.input->SetKey(key, true);
        h.Frame();
        h.input->SetKey(key, false);
        h.Frame();
    }
    std::optional<eng::Rect> focus() const { return h.gui->focusedRect(); }

    Harness h;
    bool focusable = true;
    std::vector<std::pair<std::string, eng::Rect>> buttons{
        {"top", kTop}, {"middle", kMiddle}, {"bottom", kBottom}, {"side", kSide}};
    std::vector<std::string> fired;  // in the last pass
};

TEST(GuiFocus, DPadWalksTheNearestButtonInItsDirection) {
    Menu m;
    m.h.Frame();
    EXPECT_FALSE(m.focus()) << "nothing has the focus before the D-pad is used";
    struct Step {
        const char* key;
        eng::Rect expected;
    };
    const Step steps[] = {
        {"Pad Down", kTop},                                                  // the first press shows the first button
        {"Pad Down", kMiddle}, {"Pad Right", kSide},  {"Pad Right", kSide},  // nothing further right
        {"Pad Left", kMiddle}, {"Pad Down", kBottom}, {"Pad Down", kBottom}, {"Pad Up", kMiddle}, {"Pad Up", kTop},
    };
    for (const Step& s : steps) {
        m.Press(s.key);
        ASSERT_TRUE(m.focus()) << s.key;
        EXPECT_EQ(*m.focus(), s.expected) << s.key;
    }
}

TEST(GuiFocus, PadAPressesTheFocusedButtonAsItComesUp) {
    Menu m;
    m.Press("Pad Down");
    m.Press("Pad Down");  // "middle"
    m.h.input->SetKey("Pad A", true);
    m.h.Frame();
    EXPECT_TRUE(m.fired.empty()) << "a button fires as the key comes up";
    m.h.input->SetKey("Pad A", false);
    m.h.Frame();
    EXPECT_EQ(m.fired, std::vector<std::string>{"middle"});
    m.h.Frame();
    EXPECT_TRUE(m.fired.empty());
}

TEST(GuiFocus, PadAWithoutFocusPressesNothing) {
    Menu m;
    m.h.Frame();
    // A button would fire in the release frame, which is the one fired still describes after
    // Press.
    m.Press("Pad A");
    EXPECT_TRUE(m.fired.empty());
}

TEST(GuiFocus, RepeatButtonIsHeldWhileAIsHeld) {
    Harness h;
    std::vector<bool> got;
    h.onGui = [&] {
        h.gui->focusable = true;
        got.push_back(h.gui->RepeatButton(kTop, "hold"));
    };
    h.Frame();
    h.input->SetKey("Pad Down", true);
    h.Frame();
    h.input->SetKey("Pad Down", false);
    // The focus already moved in the frame before, so A can go down in the same frame as the D-pad
    // key comes up.
    h.input->SetKey("Pad A", true);
    h.Frame();
    h.Frame();
    h.input->SetKey("Pad A", false);
    h.Frame();
    // One entry a frame: no focus yet, D-pad down, A down, A still down, A up. Unlike Button, it
    // answers while the key is held and not on release.
    EXPECT_EQ(got, (std::vector<bool>{false, false, true, true, false}));
}

TEST(GuiFocus, PointerPressTakesTheFocusAway) {
    Menu m;
    m.Press("Pad Down");
    ASSERT_TRUE(m.focus());
    m.h.input->PointerDown(0, {5, 5});  // on nothing
    m.h.Frame();
    EXPECT_FALSE(m.focus());
    m.h.input->PointerUp(0, {5, 5});
    m.h.Frame();
    m.Press("Pad A");
    EXPECT_TRUE(m.fired.empty());
}

TEST(GuiFocus, GoesWhenItsButtonIsNoLongerDrawn) {
    Menu m;
    m.Press("Pad Down");
    m.Press("Pad Down");  // "middle"
    // Index 1 is the focused "middle"; the other three are still drawn, yet none of them inherits
    // the focus.
    m.buttons.erase(m.buttons.begin() + 1);
    m.h.Frame();
    EXPECT_FALSE(m.focus());
    m.Press("Pad Down");
    ASSERT_TRUE(m.focus());
    EXPECT_EQ(*m.focus(), kTop) << "a fresh press starts again at the first button";
}

TEST(GuiFocus, PassesThatAreNotFocusableAreLeftOut) {
    Menu m;
    m.focusable = false;
    m.Press("Pad Down");
    m.Press("Pad A");
    EXPECT_FALSE(m.focus());
    EXPECT_TRUE(m.fired.empty());
}

TEST(GuiFocus, FocusedButtonIsFramedAndOthersDrawAsBefore) {
    Menu m;
    m.h.Frame();
    // Counted before anything has the focus, as the baseline for the four extra commands of the
    // frame.
    const size_t plain = m.h.gui->drawCommands().size();
    m.Press("Pad Down");
    std::vector<eng::Gui::DrawCommand> frame;
    for (const auto& c : m.h.gui->drawCommands())
        if (c.kind == eng::Gui::DrawCommand::Kind::Fill && c.color == m.h.gui->focusColor) frame.push_back(c);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(m.h.gui->drawCommands().size(), plain + 4);
    // The four fills stay within the button's rectangle, so the frame does not spill onto its
    // neighbours.
    for (const auto& c : frame) {
        EXPECT_GE(c.corners[0].x, kTop.x);
        EXPECT_LE(c.corners[2].x, kTop.xMax());
        EXPECT_GE(c.corners[0].y, kTop.y);
        EXPECT_LE(c.corners[2].y, kTop.yMax());
    }
}

TEST(GuiInteractive, ButtonsOfAnInertPassDrawButAnswerNothing) {
    Harness h;
    h.gui->BindKeys("go", {"Return"});
    bool inert = true;
    std::vector<bool> got;
    h.onGui = [&] {
        h.gui->interactive = !inert;
        got.push_back(h.gui->Button(kTop, "go", eng::Bind{"go"}));
        // Switched back within the same pass: the flag counts for the widgets that come after it,
        // so one pass can hold both an inert screen and a live dialog.
        h.gui->interactive = true;
        got.push_back(h.gui->Button(kBottom, "dialog"));
    };
    const eng::Vec2 onTop = kTop.center(), onBottom = kBottom.center();
    auto tap = [&](eng::Vec2 at) {
        h.input->PointerDown(0, at);
        h.Frame();
        h.input->PointerUp(0, at);
        h.Frame();
    };
    tap(onTop);
    h.input->SetKey("Return", true);
    h.Frame();
    h.input->SetKey("Return", false);
    h.Frame();
    tap(onBottom);
    // Two answers a frame over six frames, "go" before "dialog". The single true is the last
    // entry: the dialog button in the frame where the pointer comes up.
    EXPECT_EQ(got, (std::vector<bool>{false, false, false, false, false, false, false, false,  //
                                      false, false, false, true}))
        << "the inert button ignores the tap and its key; the one after it still works";
    got.clear();
    inert = false;
    tap(onTop);
    EXPECT_EQ(got, (std::vector<bool>{false, false, true, false}));
}

TEST(GuiInteractive, IsTrueAgainInTheNextPass) {
    Harness h;
    std::vector<bool> seen;
    h.onGui = [&] {
        // Evaluated before the pass flips both flags, so the second true shows that they were
        // reset between the frames.
        seen.push_back(h.gui->interactive && !h.gui->focusable);
        h.gui->interactive = false;
        h.gui->focusable = true;
    };
    h.Frame();
    h.Frame();
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

}  // namespace
