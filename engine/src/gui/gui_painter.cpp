// Drawing the GUI's command list with Dear ImGui: one ImDrawList of untextured and
// textured quads and glyphs, rendered by ImGui's OpenGL 3 back end into the bound
// framebuffer. We never call ImGui::NewFrame: ImGui's widgets and input are not used, only
// its draw lists, its font atlas and its renderer.
#include "gui_painter.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace eng {

namespace {

// Turns a list of GUI draw commands into one ImGui draw list and hands it to the OpenGL back end.
// Text takes two steps that share a key of resolved font path and pixel size: EnsureFonts bakes
// missing pairs into the atlas, then Paint finds them with FontFor, lays the glyphs out in GUI
// units and transforms their corners. Fonts must be ready before Paint reads the atlas texture,
// because adding one rebuilds it. The painter owns a private ImGui context, made current only
// during its own calls and then swapped back for the caller's.
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
constexpr size_t kMaxFontEntries = 24;  // beyond this the atlas starts over with this pass's fonts

bool FileExists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

ImU32 ToImColor(Color c) {
    // Clamping first keeps out-of-range colours from spilling into a neighbouring channel; 0.5
    // becomes 127.5 and rounds to 128.
    auto b = [](float v) { return ImU32(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

ImVec2 ToIm(Vec2 v) { return {v.x, v.y}; }

Vec2 Transform2(const Mat4& m, Vec2 p) {
    // A w of 1 makes the matrix's translation apply. The result's w is dropped, so there is no
    // perspective divide.
    const Vec4 r = m * Vec4(p, 0, 1);
    return {r.x, r.y};
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Fonts and text layout
// ---------------------------------------------------------------------------
std::string ResolveFontPath(const std::string& file) {
    // A bare name is looked up in the DejaVu folder, while anything with a slash is used as given.
    // An empty name goes straight to the fallback, and an empty result means no font file could be
    // opened.
    std::string path = file.find('/') == std::string::npos ? kDejaVuDir + file : file;
    if (!file.empty() && FileExists(path)) return path;
    const std::string fallback = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    return FileExists(fallback) ? fallback : std::string();
}

int RasterPixels(int guiSize, const Mat4& transform) {
    // Column 1 is where the matrix sends the y axis, so its length is the vertical scale even
    // under rotation. Size 14 with a scale of 2 gives 28 pixels; horizontal scale plays no part.
    const float yScale = glm::length(Vec2(transform[1][0], transform[1][1]));
    const int px = int(std::lround(float(guiSize) * yScale));
    return std::clamp(px, 4, 320);
}

std::vector<GlyphQuad> LayoutText(ImFont* font, float size, std::string_view text, const Rect& area,
                                  TextAnchor alignment, bool wordWrap) {
    std::vector<GlyphQuad> quads;
    if (!font || text.empty() || size <= 0) return quads;
    // Converts baked pixels back to GUI units. A size of 14 baked at 28 pixels gives 0.5, and a
    // transform that scales by 2 then brings the glyphs back to their baked size.
    const float scale = size / font->FontSize;
    const char* const begin = text.data();
    const char* const end = begin + text.size();

    // Break into lines first: explicit newlines, then word wrap inside each.
    struct Line {
        const char* b;
        const char* e;
        float width;
    };
    std::vector<Line> lines;
    // The test includes end so that text finishing in a newline still gets its last, empty line:
    // "a\n" makes two lines. The break below ends the loop.
    for (const char* s = begin; s <= end;) {
        const char* nl = std::find(s, end, '\n');
        const char* cur = s;
        do {
            const char* lineEnd = nl;
            if (wordWrap && area.width > 0) {
                lineEnd = font->CalcWordWrapPositionA(scale, cur, nl, area.width);
                if (lineEnd <= cur) {  // not even one character fits: take one anyway
                    unsigned int c = 0;
                    // At least one byte is always taken, otherwise an area narrower than a
                    // character would loop forever.
                    lineEnd = cur + std::max(1, ImTextCharFromUtf8(&c, cur, nl));
                }
                // The forced step above can pass the newline when the line is empty, so it is
                // pulled back to nl.
                lineEnd = std::min(lineEnd, nl);
            }
            const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, cur, lineEnd).x;
            lines.push_back({cur, lineEnd, w});
            cur = lineEnd;
            // A wrapped line drops the blanks it broke at.
            while (cur < nl && (*cur == ' ' || *cur == '\t')) ++cur;
        } while (cur < nl);
        if (nl == end) break;
        s = nl + 1;
    }

    const int a = int(alignment);
    // The alignment value is read as row * 3 + column. Value 5 gives column 2 and row 1, so hx is
    // 1 (right) and vy is 0.5 (middle).
    const float hx = float(a % 3) * 0.5f, vy = float(a / 3) * 0.5f;
    const float blockHeight = size * float(lines.size());
    // Spare height is shared out by vy: two lines of 20 in an area of 100 leave 60, so centred
    // text starts 30 down. A block taller than its area gives a negative offset and overflows.
    float y = area.y + (area.height - blockHeight) * vy;
    for (const Line& line : lines) {
        float x = area.x + (area.width - line.width) * hx;
        for (const char* p = line.b; p < line.e;) {
            unsigned int c = 0;
            p += std::max(1, ImTextCharFromUtf8(&c, p, line.e));
            if (c == '\r' || c == '\n') continue;
            const ImFontGlyph* g = font->FindGlyph(ImWchar(c));
            if (!g) continue;
            // Glyphs with nothing to draw, such as spaces, add no quad but still move the pen
            // below.
            if (g->Visible) {
                quads.push_back({{x + g->X0 * scale, y + g->Y0 * scale},
                                 {x + g->X1 * scale, y + g->Y1 * scale},
                                 {g->U0, g->V0},
                                 {g->U1, g->V1}});
            }
            x += g->AdvanceX * scale;
        }
        y += size;
    }
    return quads;
}

// ---------------------------------------------------------------------------
// [SECTION] The painter
// ---------------------------------------------------------------------------
GuiPainter::GuiPainter() = default;

// Needs a current OpenGL context. On failure it returns null and fills error if given; either way
// the caller's ImGui context is restored.
std::unique_ptr<GuiPainter> GuiPainter::Create(std::string* error) {
    std::unique_ptr<GuiPainter> p(new GuiPainter());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    p->context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(p->context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.Fonts->Flags |= ImFontAtlasFlags_NoMouseCursors;
#ifdef __EMSCRIPTEN__
    const char* glsl = "#version 300 es";
#else
    const char* glsl = "#version 330 core";
#endif
    // Creating the device objects here, not at the first draw, makes a shader or context problem
    // show up as a failed Create.
    const bool ok = ImGui_ImplOpenGL3_Init(glsl) && ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui::SetCurrentContext(previous);
    if (!ok) {
        if (error) *error = "the ImGui OpenGL 3 back end did not start (no OpenGL 3.3 context current?)";
        return nullptr;  // the destructor shuts down what did start
    }
    // The draw list gets its own shared data, separate from the context's, so Paint has to fill in
    // the white pixel and clip rectangle itself.
    p->shared_ = std::make_unique<ImDrawListSharedData>();
    p->shared_->SetCircleTessellationMaxError(0.30f);
    p->shared_->CurveTessellationTol = 1.25f;
    // No anti-aliasing fringes: GUI quads are axis-aligned and should land on whole pixels.
    p->shared_->InitialFlags = ImDrawListFlags_AllowVtxOffset;
    p->list_ = std::make_unique<ImDrawList>(p->shared_.get());
    return p;
}

GuiPainter::~GuiPainter() {
    if (!context_) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    list_.reset();
    // The back end sets this pointer when it initialises, so a failed start is not shut down twice
    // or without cause. Shutdown must come before the context is destroyed, since its state hangs
    // off that context.
    if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
    // If our own context was current on entry it no longer exists, so null is restored in its
    // place.
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

// Looks up only and never loads. A miss returns null, for which LayoutText yields no quads.
ImFont* GuiPainter::FontFor(const Gui::DrawCommand& text, bool* missing) {
    const std::string path = ResolveFontPath(text.font.file);
    const int px = RasterPixels(text.font.size, text.transform);
    for (const FontEntry& f : fonts_)
        if (f.pixels == px && f.path == path) return f.font;
    if (missing) *missing = true;
    return nullptr;
}

// Returns true only when the atlas was rebuilt. Must run with context_ current, because it works
// on that context's atlas and back end.
bool GuiPainter::EnsureFonts(const std::vector<Gui::DrawCommand>& commands) {
    struct Need {
        std::string path;
        int pixels;
    };
    std::vector<Need> needed;
    for (const auto& c : commands) {
        if (c.kind != Gui::DrawCommand::Kind::Text) continue;
        bool missing = false;
        FontFor(c, &missing);
        if (!missing) continue;
        Need n{ResolveFontPath(c.font.file), RasterPixels(c.font.size, c.transform)};
        if (std::none_of(needed.begin(), needed.end(),
                         [&](const Need& o) { return o.pixels == n.pixels && o.path == n.path; }))
            needed.push_back(std::move(n));
    }
    if (needed.empty()) return false;

    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // With 22 fonts held and 3 missing, 25 exceeds 24 and the atlas is emptied. A single pass that
    // needs more than the limit still gets all its fonts.
    if (fonts_.size() + needed.size() > kMaxFontEntries) {
        // Start over with what this pass uses (a window resized many times would
        // otherwise collect every size it ever had).
        atlas->Clear();
        // Clearing the atlas destroyed the ImFont objects these entries point to. The file bytes
        // in fontFiles_ stay and are reused.
        fonts_.clear();
        for (const auto& c : commands)
            if (c.kind == Gui::DrawCommand::Kind::Text) {
                Need n{ResolveFontPath(c.font.file), RasterPixels(c.font.size, c.transform)};
                // needed already holds the missing fonts; this adds those that were cached until
                // the clear.
                if (std::none_of(needed.begin(), needed.end(),
                                 [&](const Need& o) { return o.pixels == n.pixels && o.path == n.path; }))
                    needed.push_back(std::move(n));
            }
    }
    for (const Need& n : needed) {
        ImFontConfig cfg;
        // Small glyphs gain most from horizontal oversampling, while large ones would take up too
        // much atlas space.
        cfg.OversampleH = n.pixels <= 24 ? 2 : 1;
        cfg.OversampleV = 1;
        cfg.PixelSnapH = true;
        ImFont* font = nullptr;
        if (!n.path.empty()) {
            // Each file is read once and shared by all its sizes. The atlas points into this
            // buffer, so it must not be changed or freed while fonts use it.
            std::vector<unsigned char>& bytes = fontFiles_[n.path];
            if (bytes.empty()) {
                std::ifstream in(n.path, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            cfg.FontDataOwnedByAtlas = false;  // fontFiles_ keeps it for the atlas' life
            if (!bytes.empty())
                font = atlas->AddFontFromMemoryTTF(bytes.data(), int(bytes.size()), float(n.pixels), &cfg);
        }
        if (!font) {
            // No TrueType file at all: ImGui's built-in bitmap font still shows the text.
            ImFontConfig def;
            def.SizePixels = float(n.pixels);
            font = atlas->AddFontDefault(&def);
        }
        // The built-in font is stored under the requested key too, so the next pass finds it
        // instead of rebuilding the atlas every time.
        fonts_.push_back({n.path, n.pixels, font});
    }
    // The old texture is released first; creating the new one bakes every font in the atlas and
    // updates TexID.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // The atlas lives on the GPU now; its CPU pixels (alpha and an RGBA copy) are only
    // made again, from the fonts' data, when sizes are added.
    atlas->ClearTexData();
    return true;
}

void GuiPainter::Paint(const std::vector<Gui::DrawCommand>& commands, int width, int height) {
    if (commands.empty() || width <= 0 || height <= 0) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    // Must come before the reads of TexID and TexUvWhitePixel below, as a rebuild changes both.
    EnsureFonts(commands);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));

    shared_->TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
    shared_->ClipRectFullscreen = ImVec4(0, 0, float(width), float(height));
    ImDrawList& dl = *list_;
    dl._ResetForNewFrame();
    dl.PushTextureID(io.Fonts->TexID);
    dl.PushClipRect(ImVec2(0, 0), ImVec2(float(width), float(height)), false);
    // Tracks the clip in force, so runs of commands with the same clip can share one draw call.
    Rect clip{0, 0, float(width), float(height)};
    // Fills sample this opaque white texel of the font atlas, which lets them batch with text
    // without a texture change.
    const ImVec2 white = io.Fonts->TexUvWhitePixel;

    for (const Gui::DrawCommand& c : commands) {
        if (c.clip.width <= 0 || c.clip.height <= 0) continue;
        if (!(c.clip == clip)) {
            clip = c.clip;
            dl.PopClipRect();
            // The false makes the new rectangle replace the old one rather than intersect with it.
            dl.PushClipRect(ImVec2(clip.x, clip.y), ImVec2(clip.xMax(), clip.yMax()), false);
        }
        const ImU32 col = ToImColor(c.color);
        switch (c.kind) {
            case Gui::DrawCommand::Kind::Fill:
                // Each quad is two triangles, 6 indices over 4 vertices, and the space must be
                // reserved before PrimQuadUV writes to it.
                dl.PrimReserve(6, 4);
                dl.PrimQuadUV(ToIm(c.corners[0]), ToIm(c.corners[1]), ToIm(c.corners[2]), ToIm(c.corners[3]), white,
                              white, white, white, col);
                break;
            case Gui::DrawCommand::Kind::Image: {
                const uint32_t tex = c.texture ? c.texture->glTexture() : 0;
                if (!tex) break;
                dl.PushTextureID(ImTextureID(intptr_t(tex)));
                dl.PrimReserve(6, 4);
                dl.PrimQuadUV(ToIm(c.corners[0]), ToIm(c.corners[1]), ToIm(c.corners[2]), ToIm(c.corners[3]),
                              ToIm(c.uv[0]), ToIm(c.uv[1]), ToIm(c.uv[2]), ToIm(c.uv[3]), col);
                // Puts the font atlas back, which the fill and text cases rely on.
                dl.PopTextureID();
                break;
            }
            case Gui::DrawCommand::Kind::Text: {
                ImFont* font = FontFor(c, nullptr);
                for (const GlyphQuad& q :
                     LayoutText(font, float(c.font.size), c.text, c.area, c.alignment, c.wordWrap)) {
                    dl.PrimReserve(6, 4);
                    // All four corners are transformed, not just two, so rotated text keeps its
                    // shape.
                    dl.PrimQuadUV(
                        ToIm(Transform2(c.transform, q.min)), ToIm(Transform2(c.transform, {q.max.x, q.min.y})),
                        ToIm(Transform2(c.transform, q.max)), ToIm(Transform2(c.transform, {q.min.x, q.max.y})),
                        ImVec2(q.uvMin.x, q.uvMin.y), ImVec2(q.uvMax.x, q.uvMin.y), ImVec2(q.uvMax.x, q.uvMax.y),
                        ImVec2(q.uvMin.x, q.uvMax.y), col);
                }
                break;
            }
        }
    }
    dl._PopUnusedDrawCmd();

    ImDrawList* lists[] = {&dl};
    // Filled by hand, as ImGui::Render would do after a normal frame. A framebuffer scale of 1
    // means coordinates are framebuffer pixels.
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = dl.VtxBuffer.Size;
    data.TotalIdxCount = dl.IdxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = io.DisplaySize;
    data.FramebufferScale = ImVec2(1, 1);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    ImGui::SetCurrentContext(previous);
}

}  // namespace eng
