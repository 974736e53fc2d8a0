// The GUI matrix (the canvas scaling every screen uses), the current event and scroll
// views: where rectangles land in pixels, where pointers land in canvas units, clamping
// and dragging.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <tuple>

#include "gui_harness.h"

namespace {

using eng::Rect;
using eng::Vec2;
using eng::Vec3;
using gui_test::Harness;

struct MatrixCase {
    // The screen size in pixels; the canvas stays 1024 x 768 in all cases, so width and height
    // here set the two scale factors independently.
    int width, height;
    std::vector<double> pixels;  // the accelerator's rectangle on the screen
};

// The offset added to the rectangle is the scale itself, so it is scaled once more on its way to
// the screen. At 2048 x 1536 the scale is 2, and x becomes (885 + 2) * 2 = 1774 while the width
// becomes 95 * 2 = 190. At 1280 x 720 the two axes differ, 1.25 across and 0.9375 down, which
// would expose a swapped axis.
TEST(GuiMatrix, CanvasRectangleLandsOnTheRightPixels) {
    // The accelerator of the race HUD: (885, 570, 95, 173) + scale on the 1024 x 768 canvas.
    const MatrixCase cases[] = {
        {1024, 768, {886, 571, 95, 173}},
        {1280, 720, {(885 + 1.25) * 1.25, (570 + 0.9375) * 0.9375, 95 * 1.25, 173 * 0.9375}},
        {2048, 1536, {1774, 1144, 190, 346}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Harness h(c.width, c.height, /*traceGui=*/true);
        std::vector<bool> held;
        h.onGui = [&] {
            eng::GuiCanvas canvas(*h.gui, 1024, 768);
            const float sx = canvas.scale().x, sy = canvas.scale().y;
            held.push_back(h.gui->RepeatButton({885 + sx, 570 + sy, 95, 173}, ""));
        };
        const double px = c.pixels[0], py = c.pixels[1], pw = c.pixels[2], ph = c.pixels[3];
        // Pixels just inside each corner press it; pixels just outside do not.
        const Vec2 probes[] = {
            {px + 0.5, py + 0.5},    {px + pw - 0.5, py + ph - 0.5},  // inside
            {px - 0.5, py + ph / 2}, {px + pw + 0.5, py + ph / 2},    // left, right of it
            {px + pw / 2, py - 0.5}, {px + pw / 2, py + ph + 0.5},    // above, below it
        };
        // Two passes per probe, one with the finger down and one after it lifts, make twelve
        // answers from six probes. The even entries are the presses, and of these just the first
        // two probes are inside. Lifting in between keeps one probe from being a slide out of the
        // last.
        for (const Vec2& p : probes) {
            h.input->PointerDown(1, p);
            h.Frame();
            h.input->PointerUp(1, p);
            h.Frame();
        }
        const auto lines = h.WidgetLines();
        ASSERT_FALSE(lines.empty());
        // The trace gives the rectangle in screen pixels, after the matrix. The first line is
        // enough, as the same rectangle is drawn in each pass.
        const auto rect = gui_test::RectField(lines[0], "rect");
        ASSERT_EQ(rect.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], c.pixels[i], 1e-3) << "component " << i;
        const std::vector<bool> expected = {true,  false, true,  false, false, false,
                                            false, false, false, false, false, false};
        EXPECT_EQ(held, expected);
    }
}

TEST(GuiMatrix, RestoredMatrixAndFreshPassesDrawInPixels) {
    Harness h(1280, 720, /*traceGui=*/true);
    // Starts as a zero matrix, so the identity expected below can only have been read during a
    // pass.
    eng::Mat4 atStart(0.0f);
    h.onGui = [&] {
        atStart = h.gui->matrix;
        {
            eng::GuiCanvas canvas(*h.gui, 2048, 1536);
            h.gui->Label({1560, 1420, 1000, 1000}, "Loading");
        }
        h.gui->Box({0, 0, 1280, 720}, "");
        h.gui->matrix = glm::scale(eng::Mat4(1.0f), Vec3(3, 3, 1));  // left set: next pass resets it
    };
    h.Frame();
    h.Frame();
    EXPECT_EQ(atStart, eng::Mat4(1.0f));
    const auto lines = h.WidgetLines();
    // Label and box in two passes. The label lands at (975, 665.625), scaled by 1280 / 2048 and
    // 720 / 1536. The last line is the box of the second pass, which would be three times as large
    // if the matrix left set by the first pass had survived.
    ASSERT_EQ(lines.size(), 4u);
    const auto label = gui_test::RectField(lines[0], "rect");
    ASSERT_EQ(label.size(), 4u);
    EXPECT_NEAR(label[0], 1560 * 1280.0 / 2048, 1e-3);
    EXPECT_NEAR(label[1], 1420 * 720.0 / 1536, 1e-3);
    EXPECT_EQ(gui_test::RectField(lines[1], "rect"), (std::vector<double>{0, 0, 1280, 720}));
    EXPECT_EQ(gui_test::RectField(lines[3], "rect"), (std::vector<double>{0, 0, 1280, 720}));
}

// The text command keeps its font size and area in canvas units, and carries the scale of 2 apart
// from them in its transform. Multiplying the size as well would scale the text twice.
TEST(GuiMatrix, TextIsRasterisedForTheScaledSize) {
    Harness h(2048, 1536);
    h.onGui = [&] {
        eng::GuiCanvas canvas(*h.gui, 1024, 768);
        eng::GuiStyle big = h.gui->defaultSkin->label;
        big.fontSize = 30;
        h.gui->Label({100, 100, 200, 50}, "12", big);
    };
    h.Frame();
    const auto& cmds = h.gui->drawCommands();
    // The default label adds no fill of its own, so the text is the single command.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].kind, eng::Gui::DrawCommand::Kind::Text);
    EXPECT_EQ(cmds[0].font.size, 30);
    // Padding 2 of the default label, in canvas units; the transform doubles it.
    EXPECT_EQ(cmds[0].area, (Rect{102, 102, 196, 46}));
    EXPECT_EQ(cmds[0].transform, glm::scale(eng::Mat4(1.0f), Vec3(2, 2, 1)));
}

// ---------------------------------------------------------------------------
// The current event
// ---------------------------------------------------------------------------
TEST(GuiEvent, TypeAndCanvasPositionFollowThePointer) {
    // The scale is 1.25 across and 0.9375 down, so the pixel (640, 360) reads as (640 / 1.25, 360
    // / 0.9375) = (512, 384) on the canvas.
    Harness h(1280, 720);
    std::vector<eng::EventType> types;
    std::vector<Vec2> positions;
    h.onGui = [&] {
        eng::GuiCanvas canvas(*h.gui, 1024, 768);
        types.push_back(h.gui->currentEvent().type());
        positions.push_back(h.gui->currentEvent().mousePosition());
    };
    h.Frame();
    h.input->PointerDown(0, {640, 360});
    h.Frame();
    // The finger is still down but has not moved: the pass gets Repaint, not a second MouseDown or
    // a MouseDrag.
    h.Frame();
    h.input->PointerMove(0, {1280, 0});
    h.Frame();
    h.input->PointerUp(0, {1280, 0});
    h.Frame();
    using T = eng::EventType;
    EXPECT_EQ(types, (std::vector<T>{T::Repaint, T::MouseDown, T::Repaint, T::MouseDrag, T::MouseUp}));
    EXPECT_EQ(positions[1], Vec2(512, 384));
    EXPECT_EQ(positions[3], Vec2(1024, 0));
}

// The event is read twice in one pass, before and after the button. Taking the press changes the
// event for the rest of that pass, which is how later code can tell that it is spoken for.
TEST(GuiEvent, PressTakenByAButtonIsUsed) {
    Harness h;
    eng::EventType before{}, after{};
    h.onGui = [&] {
        before = h.gui->currentEvent().type();
        h.gui->Button({0, 0, 100, 100}, "");
        after = h.gui->currentEvent().type();
    };
    h.input->PointerDown(0, {50, 50});
    h.Frame();
    EXPECT_EQ(before, eng::EventType::MouseDown);
    EXPECT_EQ(after, eng::EventType::Used);
}

// The reverse order: the press is consumed before the button is called. The button then has no
// press to remember, so the release over it in the second pass does not fire either.
TEST(GuiEvent, UsedPressReachesNoButton) {
    Harness h;
    std::vector<bool> got;
    h.onGui = [&] {
        if (h.gui->currentEvent().type() == eng::EventType::MouseDown) h.gui->currentEvent().Use();
        got.push_back(h.gui->Button({0, 0, 100, 100}, ""));
    };
    h.input->PointerDown(0, {50, 50});
    h.Frame();
    h.input->PointerUp(0, {50, 50});
    h.Frame();
    EXPECT_EQ(got, (std::vector<bool>{false, false}));
}

// ---------------------------------------------------------------------------
// Scroll views
// ---------------------------------------------------------------------------
// The credits screen's view: a 1550-high viewport on 2280-high content whose origin
// shows 80 right of and 150 below the viewport's corner at scroll 0.
const Rect kViewport{0, 0, 1140, 1550};
const Rect kContent{-80, -150, 1024, 2280};

// The scroll runs from 0 to the content size less the viewport size, or stays at 0 where the
// content is smaller. Down the page that is 2280 - 1550 = 730, so 5000 becomes 730. Across, 1024
// is less than 1140, so 300 becomes 0.
TEST(GuiScrollView, ClampsTheScrollPosition) {
    struct Case {
        Vec2 in, out;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},     {{0, -50}, {0, 0}},    {{0, 400}, {0, 400}},
        {{0, 730}, {0, 730}}, {{0, 5000}, {0, 730}}, {{300, 100}, {0, 100}},  // content is narrower
    };
    for (const Case& c : cases) {
        Harness h(1024, 768);
        Vec2 got{-1};
        h.onGui = [&] {
            got = h.gui->BeginScrollView(kViewport, c.in, kContent);
            h.gui->EndScrollView();
        };
        h.Frame();
        EXPECT_EQ(got, c.out) << "in " << c.in.x << "," << c.in.y;
    }
    // A view wider than tall content scrolls sideways only.
    Harness h(1024, 768);
    Vec2 got{-1};
    h.onGui = [&] {
        // Across there are 1000 - 200 = 800 units to scroll, so 900 is cut to 800. Down, 100 fits
        // in 200 and the position is 0.
        got = h.gui->BeginScrollView({0, 0, 200, 200}, {900, 900}, {0, 0, 1000, 100});
        h.gui->EndScrollView();
    };
    h.Frame();
    EXPECT_EQ(got, Vec2(800, 0));
}

// A point in the view moves by the viewport corner less the content origin less the scroll. The
// label at (0, 0) lands at (80, 150 - 100) = (80, 50) in canvas units, and the matrix then makes
// that (100, 46.875) pixels.
TEST(GuiScrollView, PlacesContentByOffsetAndScrollUnderTheMatrix) {
    Harness h(1280, 720, /*traceGui=*/true);
    Vec2 scroll{0, 100};
    h.onGui = [&] {
        eng::GuiCanvas canvas(*h.gui, 1024, 768);
        scroll = h.gui->BeginScrollView(kViewport, scroll, kContent);
        h.gui->Label({0, 0, 1024, 2280}, "credits");
        h.gui->EndScrollView();
        h.gui->Label({0, 0, 10, 10}, "after");  // back outside: no offset
    };
    h.Frame();
    const auto lines = h.WidgetLines();
    // The view writes a line of its own ahead of its content, and EndScrollView writes none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(gui_test::StrField(lines[0], "kind"), "scroll_view");
    EXPECT_NE(lines[0].find("\"scroll_y\":100"), std::string::npos);
    const auto inside = gui_test::RectField(lines[1], "rect");
    ASSERT_EQ(inside.size(), 4u);
    EXPECT_NEAR(inside[0], 80 * 1.25, 1e-3);
    EXPECT_NEAR(inside[1], (150 - 100) * 0.9375, 1e-3);
    EXPECT_EQ(gui_test::RectField(lines[2], "rect"), (std::vector<double>{0, 0, 12.5, 9.375}));
}

// One press followed by moves, with a pass run after each. With useDragFirst the callback consumes
// the drag before the view is called, so the view must leave the scroll alone.
struct DragCase {
    const char* name;
    Vec2 press;
    std::vector<Vec2> moves;
    Vec2 expected;
    bool useDragFirst = false;
};

// The content moves with the finger, so moving up raises the scroll: from y = 600 to 500 gives
// 100. The range is 1498 - 768 = 730 down and none across, as 1000 is narrower than 1024. The drag
// that starts at x = 1100 is outside the 1024-wide viewport.
TEST(GuiScrollView, DragInsideScrollsAndIsClamped) {
    const DragCase cases[] = {
        {"drag up by 100 shows further content", {500, 600}, {{500, 550}, {500, 500}}, {0, 100}},
        {"drag down from the top stays at 0", {500, 300}, {{500, 700}}, {0, 0}},
        {"a long drag stops at the end", {500, 700}, {{500, 400}, {500, -3000}}, {0, 730}},
        {"sideways drag changes nothing (content is narrower)", {500, 500}, {{100, 500}}, {0, 0}},
        {"a drag that began outside the viewport", {1100, 700}, {{1100, 100}}, {0, 0}},
        {"a drag that someone consumed", {500, 600}, {{500, 500}}, {0, 0}, true},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(1024, 768);
        Vec2 scroll{0, 0};
        h.onGui = [&] {
            if (c.useDragFirst && h.gui->currentEvent().type() == eng::EventType::MouseDrag)
                h.gui->currentEvent().Use();
            // The caller keeps the scroll position: it passes in the last result and must store
            // what comes back, or a drag would be forgotten after its pass.
            scroll = h.gui->BeginScrollView({0, 0, 1024, 768}, scroll, {0, 0, 1000, 1498});
            h.gui->EndScrollView();
        };
        h.input->PointerDown(0, c.press);
        h.Frame();
        for (Vec2 m : c.moves) {
            h.input->PointerMove(0, m);
            h.Frame();
        }
        EXPECT_EQ(scroll, c.expected);  // already clamped in the pass of the drag
        // The release must not move the content again, so the same value is expected after one
        // more pass.
        h.input->PointerUp(0, c.moves.back());
        h.Frame();
        EXPECT_EQ(scroll, c.expected);
    }
}

// The button takes the press, so the 100-unit move up belongs to it and not to the view. The
// finger then lifts at (150, 50), above the button, which therefore does not fire.
TEST(GuiScrollView, DragFromAButtonInsideDoesNotScroll) {
    Harness h(1024, 768);
    Vec2 scroll{0, 0};
    bool fired = false;
    h.onGui = [&] {
        scroll = h.gui->BeginScrollView({0, 0, 1024, 768}, scroll, {0, 0, 1024, 2000});
        // With |= the button is called in each pass whatever fired holds; a short-circuiting ||
        // could skip the call once it was true.
        fired |= h.gui->Button({100, 100, 200, 100}, "in the list");
        h.gui->EndScrollView();
    };
    h.input->PointerDown(0, {150, 150});
    h.Frame();
    h.input->PointerMove(0, {150, 50});
    h.Frame();
    h.input->PointerUp(0, {150, 50});
    h.Frame();
    EXPECT_EQ(scroll, Vec2(0, 0));
    EXPECT_FALSE(fired);
}

TEST(GuiScrollView, WidgetsOutsideTheViewportCannotBePressed) {
    Harness h(1024, 768);
    std::vector<bool> got;
    h.onGui = [&] {
        // The viewport covers 100 to 400 both ways, so the button's content range 250 to 350 down
        // appears at 350 to 450 on the screen. The part from 400 on is cut off.
        h.gui->BeginScrollView({100, 100, 300, 300}, {0, 0}, {0, 0, 300, 1000});
        // Stands half inside the viewport: only its visible half is pressable.
        got.push_back(h.gui->RepeatButton({0, 250, 100, 100}, ""));
        h.gui->EndScrollView();
    };
    h.input->PointerDown(0, {150, 375});  // content y 275: visible
    h.Frame();
    h.input->PointerUp(0, {150, 375});
    h.Frame();
    h.input->PointerDown(0, {150, 425});  // content y 325: inside the button, below the viewport
    h.Frame();
    h.input->PointerUp(0, {150, 425});
    h.Frame();
    // Presses and releases alternate. Just the first press is in the visible half; the second is
    // within the button's rectangle but below the viewport, and gives false.
    EXPECT_EQ(got, (std::vector<bool>{true, false, false, false}));
    // Its drawing is clipped to the viewport too.
    h.Frame();
    for (const auto& c : h.gui->drawCommands()) EXPECT_EQ(c.clip, (Rect{100, 100, 300, 300}));
}

TEST(GuiScrollView, CreditsStyleDragSetsTheScrollFromThePointer) {
    // The credits screen consumes a drag inside its bounds and takes the pointer's canvas y
    // as the scroll position; the view clamps it.
    Harness h(1280, 720);
    Vec2 scroll{0, 0};
    h.onGui = [&] {
        eng::GuiCanvas canvas(*h.gui, 1024, 768);
        eng::GuiEvent& e = h.gui->currentEvent();
        if (e.type() == eng::EventType::MouseDrag && kViewport.Contains(e.mousePosition())) {
            scroll.y = e.mousePosition().y;
            // Consumed so that the view does not apply the same drag itself. It would otherwise
            // count the finger's way from canvas y 384 to 400 on top of the position just set.
            e.Use();
        }
        scroll = h.gui->BeginScrollView(kViewport, scroll, kContent);
        h.gui->EndScrollView();
    };
    h.input->PointerDown(0, {640, 360});
    h.Frame();
    EXPECT_EQ(scroll, Vec2(0, 0));  // a tap does not scroll
    // The pixel is written as canvas y times the vertical scale: 400 * 0.9375 = 375 pixels reads
    // back as 400. The later 760 is past the end of the range and is held at 730.
    h.input->PointerMove(0, {640, 400 * 0.9375f});
    h.Frame();
    EXPECT_FLOAT_EQ(scroll.y, 400);
    h.input->PointerMove(0, {640, 760 * 0.9375f});
    h.Frame();
    EXPECT_FLOAT_EQ(scroll.y, 730);
}

}  // namespace

// ---------------------------------------------------------------------------
// An undrawn pass (a headless run) builds no draw commands, and nothing else changes
// ---------------------------------------------------------------------------
TEST(GuiUndrawn, SkipsTheDrawListButButtonsAndTheTraceAreTheSame) {
    // Runs one scripted click on a fresh Harness and returns copies of what it produced, since the
    // Harness is gone when the lambda ends. The flag is set before the first pass, so both passes
    // run under it.
    auto run = [](bool keep) {
        Harness h(1280, 720, /*traceGui=*/true);
        h.gui->keepDrawCommands = keep;
        std::vector<bool> fired;
        h.onGui = [&] {
            eng::GuiCanvas canvas(*h.gui, 640, 360);
            h.gui->Box({10, 10, 200, 100}, "Lap 1/3");
            h.gui->Label({20, 20, 100, 30}, "00:12");
            fired.push_back(h.gui->Button({300, 200, 100, 50}, "Go"));
        };
        h.input->PointerDown(0, {700, 450});  // (350, 225) on the canvas: on the button
        h.Frame();
        h.input->PointerUp(0, {700, 450});
        h.Frame();
        const size_t commands = h.gui->drawCommands().size();
        return std::make_tuple(fired, h.WidgetLines(), commands);
    };
    const auto [firedKept, linesKept, commandsKept] = run(true);
    const auto [firedUndrawn, linesUndrawn, commandsUndrawn] = run(false);
    EXPECT_EQ(firedKept, (std::vector<bool>{false, true}));
    EXPECT_EQ(firedUndrawn, firedKept);
    // Three widgets with more than three commands between them in the last pass, so the drawn run
    // does build a list and the zero below means something.
    EXPECT_GT(commandsKept, 3u);
    EXPECT_EQ(commandsUndrawn, 0u);
    // Three widgets in two passes. This fixes the size first, so that two empty traces could not
    // pass as equal.
    ASSERT_EQ(linesKept.size(), 6u);
    // Frame and time stamps are the same in both runs, so the lines match as written.
    EXPECT_EQ(linesUndrawn, linesKept);
}
