// Font atlases baked with stb_truetype (the implementation lives in libstb) for 3D text.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "gpu.h"
#include "text_layout.h"

namespace eng {

namespace {

// Turns a font file into an alpha atlas texture plus a table of glyph metrics, and measures text
// against that table. Load reads the whole file, checks its leading bytes, packs two code point
// ranges into one bitmap, then stores atlas coordinates and sizes divided by the pixel height, so
// lengths are in ems. Find is a binary search, which depends on Load appending code points in
// ascending order, and Measure sums the advances Find returns. Load gives null when the file is
// unreadable or rejected, but still returns a font when some glyphs did not fit.
std::vector<uint8_t> ReadFile(const std::string& path) {
    // In one read: byte by byte through a stream buffer is slow in the browser build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // The stream was opened at its end, so tellg gives the file size; -1 on failure falls under
    // the same check as an empty file.
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(out.data()), size)) return {};
    return out;
}

}  // namespace

Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const FontDef& def) {
    std::vector<uint8_t> ttf = ReadFile(def.path);
    if (ttf.empty()) {
        std::fprintf(stderr, "[render] font %s cannot be read\n", def.path.c_str());
        return nullptr;
    }
    // stb_truetype trusts its input; only hand it something that starts like a font.
    auto tag = [&](const char* t) { return std::equal(t, t + 4, ttf.begin()); };
    const bool looksLikeFont =
        ttf.size() > 12 && (tag("\x00\x01\x00\x00") || tag("true") || tag("OTTO") || tag("ttcf"));
    stbtt_fontinfo info;
    // info keeps pointing into ttf's bytes, so ttf must stay alive and unmoved until the metrics
    // have been read below.
    if (!looksLikeFont || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        std::fprintf(stderr, "[render] %s is not a font stb_truetype reads\n", def.path.c_str());
        return nullptr;
    }
    const int size = def.atlasSize;
    std::vector<uint8_t> pixels(size_t(size) * size_t(size), 0);
    stbtt_pack_context pc;
    // Stride 0 means tightly packed rows; the 2 pixels of padding keep filtering from picking up a
    // neighbouring glyph.
    if (!stbtt_PackBegin(&pc, pixels.data(), size, size, 0, 2, nullptr)) return nullptr;

    struct Range {
        int first, count;
    };
    // Covers 32..126 and 160..255. Keep the ranges ascending for Find, and their counts adding up
    // to the size of packed.
    const Range ranges[] = {{32, 95}, {160, 96}};  // printable ASCII, Latin-1
    std::vector<stbtt_packedchar> packed(95 + 96);
    stbtt_pack_range pr[2];
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        pr[i] = {};
        pr[i].font_size = def.pixelHeight;
        pr[i].first_unicode_codepoint_in_range = ranges[i].first;
        pr[i].num_chars = ranges[i].count;
        pr[i].chardata_for_range = &packed[at];
        at += size_t(ranges[i].count);
    }
    const int allPacked = stbtt_PackFontRanges(&pc, ttf.data(), 0, pr, 2);
    stbtt_PackEnd(&pc);
    if (!allPacked)
        std::fprintf(stderr, "[render] atlas %d too small for %s at %.0f px; glyphs missing\n", size, def.path.c_str(),
                     double(def.pixelHeight));

    std::shared_ptr<Font> font(new Font());
    const float em = def.pixelHeight;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Ascent 1900, descent -500 and gap 0 at 48 px give scale 48 / 2400 = 0.02, so ascent_ is 0.79
    // and lineGap_ 1.0.
    const float scale = stbtt_ScaleForPixelHeight(&info, em);
    font->ascent_ = float(ascent) * scale / em;
    font->lineGap_ = float(ascent - descent + gap) * scale / em;
    const float inv = 1.0f / float(size);
    at = 0;
    for (const Range& r : ranges) {
        for (int i = 0; i < r.count; ++i, ++at) {
            const stbtt_packedchar& c = packed[at];
            Glyph g;
            // Atlas rows count downwards while v counts upwards, so the glyph's bottom row y1
            // gives the smaller v.
            g.uvMin = Vec2(c.x0 * inv, 1.0f - c.y1 * inv);
            g.uvMax = Vec2(c.x1 * inv, 1.0f - c.y0 * inv);
            g.offset = Vec2(c.xoff, c.yoff) / em;
            g.size = Vec2(c.xoff2 - c.xoff, c.yoff2 - c.yoff) / em;
            g.advance = c.xadvance / em;
            font->codepoints_.push_back(uint32_t(r.first + i));
            font->glyphs_.push_back(g);
        }
    }
    font->atlas_ = detail::TextureAccess::CreateAlpha("font atlas", size, size, std::move(pixels));
    return font;
}

const Font::Glyph* Font::Find(uint32_t cp) const {
    auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), cp);
    if (it == codepoints_.end() || *it != cp) return nullptr;
    return &glyphs_[size_t(it - codepoints_.begin())];
}

// Returns the widest line in ems and the number of lines. Empty text is one line of width 0, a
// trailing newline adds a line, and code points without a glyph add no width.
Vec2 Font::Measure(std::string_view utf8) const {
    float widest = 0, line = 0;
    int lines = 1;
    detail::ForEachCodepoint(utf8, [&](uint32_t cp) {
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            return;
        }
        if (const Glyph* g = Find(cp)) line += g->advance;
    });
    return Vec2(std::max(widest, line), float(lines));
}

}  // namespace eng
