// The GUI's drawing back end: turns the pass's command list into one Dear ImGui draw list
// and hands it to ImGui's OpenGL 3 renderer. Owns a private ImGui context (so it never
// disturbs anyone else's) whose font atlas holds every font size the GUI asked for.
//
// Text layout lives here too, because it needs the atlas's glyph metrics; it also runs
// without GL (LayoutText), which keeps it testable headless.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui.h"

struct ImGuiContext;
struct ImFont;
struct ImDrawList;
struct ImDrawListSharedData;

namespace eng {

// One glyph quad in GUI units (before the command's transform).
struct GlyphQuad {
    Vec2 min{0}, max{0};
    Vec2 uvMin{0}, uvMax{0};
};

class GuiPainter {
public:
    // Needs a current OpenGL 3.3 core context. nullptr (and *error) when the back end fails.
    static std::unique_ptr<GuiPainter> Create(std::string* error = nullptr);
    ~GuiPainter();
    GuiPainter(const GuiPainter&) = delete;
    GuiPainter& operator=(const GuiPainter&) = delete;

    // Draws into the bound framebuffer, a screen of width x height pixels.
    void Paint(const std::vector<Gui::DrawCommand>& commands, int width, int height);

private:
    GuiPainter();
    ImFont* FontFor(const Gui::DrawCommand& text, bool* missing);
    bool EnsureFonts(const std::vector<Gui::DrawCommand>& commands);

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<ImDrawListSharedData> shared_;
    std::unique_ptr<ImDrawList> list_;
    struct FontEntry {
        std::string path;
        int pixels = 0;
        ImFont* font = nullptr;
    };
    std::vector<FontEntry> fonts_;
    // Each TrueType file's bytes, read once and shared by every size of it in the atlas
    // (which would otherwise keep a copy of the file per size).
    std::map<std::string, std::vector<unsigned char>> fontFiles_;
};

// --- shared with the painter's tests ---

// The full path of a GUI font file (DejaVu directory for bare names), falling back to
// DejaVu Sans when the file does not exist; empty when no font file is available at all.
std::string ResolveFontPath(const std::string& file);

// The pixel size text of `guiSize` units is rasterised at under `transform`.
int RasterPixels(int guiSize, const Mat4& transform);

// Lays `text` out inside `area` (GUI units) with `font` scaled to `size` units: lines
// broken at '\n' and, when wordWrap, at the area's width; each line placed by `alignment`.
std::vector<GlyphQuad> LayoutText(ImFont* font, float size, std::string_view text, const Rect& area,
                                  TextAnchor alignment, bool wordWrap);

}  // namespace eng
