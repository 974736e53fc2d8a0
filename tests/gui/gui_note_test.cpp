// The short note over the screen (what F12 saved): drawn over every widget, for its time
// in real frame time even while the game is paused, and never a widget of the trace.
#include <gtest/gtest.h>

#include <string>

#include "gui_harness.h"

using namespace eng;
using gui_test::Harness;

namespace {

// The note's text command in the last pass, or nullptr.
const Gui::DrawCommand* NoteText(const Gui& gui, const std::string& text) {
    for (const auto& c : gui.drawCommands())
        if (c.kind == Gui::DrawCommand::Kind::Text && c.text == text) return &c;
    return nullptr;
}

TEST(GuiNoteTest, ShowsOverEverythingForItsTimeWhilePausedAndLeavesNoWidgetLine) {
    Harness h(1280, 720, /*traceGui=*/true);
    h.onGui = [&] { h.gui->Box({0, 0, 1280, 720}, "backdrop"); };
    h.engine.time().timeScale = 0;  // the pause menu: game time stands still
    const std::string text = "Screenshot saved: torqueline-20270104-123456-789.png";
    h.gui->ShowNote(text, 0.1);
    for (int frame = 0; frame < 6; ++frame) {  // 0.1 s at 60 frames a second
        SCOPED_TRACE(frame);
        h.Frame();
        const Gui::DrawCommand* note = NoteText(*h.gui, text);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(&h.gui->drawCommands().back(), note) << "drawn last, over the behaviours' widgets";
        EXPECT_GT(note->area.y, 360) << "in the lower half";
        EXPECT_NEAR(note->area.x + note->area.width * 0.5f, 640, 1) << "centred";
        EXPECT_GE(note->area.x, 0);
        EXPECT_EQ(h.gui->note(), frame < 5 ? text : "");
    }
    h.Frame();
    EXPECT_EQ(NoteText(*h.gui, text), nullptr);
    EXPECT_EQ(h.gui->note(), "");
    for (const std::string& line : h.WidgetLines()) EXPECT_EQ(line.find("Screenshot"), std::string::npos) << line;
}

TEST(GuiNoteTest, ANewNoteReplacesTheOldAndTakesItsStyle) {
    Harness h;
    h.gui->noteStyle.font = GuiFont{"DejaVuSans.ttf", 30};
    h.gui->noteStyle.normal.textColor = {1, 0.5f, 0, 1};
    h.gui->ShowNote("first", 5);
    h.Frame();
    h.gui->ShowNote("second", 5);
    h.Frame();
    EXPECT_EQ(NoteText(*h.gui, "first"), nullptr);
    const Gui::DrawCommand* note = NoteText(*h.gui, "second");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->font.size, 30);
    EXPECT_EQ(note->color.g, 0.5f);
    h.gui->ShowNote("", 5);
    h.Frame();
    EXPECT_EQ(NoteText(*h.gui, "second"), nullptr);
}

}  // namespace
