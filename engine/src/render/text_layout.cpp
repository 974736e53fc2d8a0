// Glyph-quad layout of 3D text.
#include "text_layout.h"

#include <algorithm>
#include <string>

namespace eng::detail {

std::vector<float> LayoutText(const Font& font, std::string_view utf8, float lineSpacing, TextAnchor anchor,
                              TextAlignment alignment) {
    // Split into lines of code points first: alignment needs each line's width.
    std::vector<std::vector<uint32_t>> lines(1);
    // A newline always opens another line, so a trailing one adds an empty line that still counts
    // towards the height.
    ForEachCodepoint(utf8, [&](uint32_t cp) {
        if (cp == '\n') lines.emplace_back();
        else lines.back().push_back(cp);
    });
    std::vector<float> widths;
    float widest = 0;
    for (auto& line : lines) {
        float w = 0;
        // Glyphs the font lacks add no width here and are skipped below too; the two loops must
        // agree or alignment drifts.
        for (uint32_t cp : line)
            if (const Font::Glyph* g = font.Find(cp)) w += g->advance;
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    const float advanceY = font.lineGap() * lineSpacing;
    const float height = advanceY * float(lines.size());

    // Reads the anchor as row * 3 + column: 4 gives column 1, row 1, the middle of the block.
    const int col = int(anchor) % 3, row = int(anchor) / 3;
    const float originX = col == 0 ? 0.0f : col == 1 ? -widest * 0.5f : -widest;
    const float originY = row == 0 ? 0.0f : row == 1 ? height * 0.5f : height;

    std::vector<float> out;
    for (size_t li = 0; li < lines.size(); ++li) {
        float pen = originX;
        // Lines shift within the widest one: widths 3 and 5 move the shorter by 1 when centred, by
        // 2 when right-aligned.
        if (alignment == TextAlignment::Center) pen += (widest - widths[li]) * 0.5f;
        if (alignment == TextAlignment::Right) pen += widest - widths[li];
        // originY is the block's top edge, so the first baseline lies one ascent below it.
        const float baseline = originY - font.ascent() - advanceY * float(li);
        for (uint32_t cp : lines[li]) {
            const Font::Glyph* g = font.Find(cp);
            if (!g) continue;
            // A glyph without area, such as a space, emits no quad but still advances the pen.
            if (g->size.x > 0 && g->size.y > 0) {
                const float x0 = pen + g->offset.x, x1 = x0 + g->size.x;
                const float y1 = baseline - g->offset.y, y0 = y1 - g->size.y;
                // Both triangles run clockwise with y up.
                const float q[6][4] = {
                    {x0, y0, g->uvMin.x, g->uvMin.y}, {x0, y1, g->uvMin.x, g->uvMax.y},
                    {x1, y1, g->uvMax.x, g->uvMax.y}, {x1, y1, g->uvMax.x, g->uvMax.y},
                    {x1, y0, g->uvMax.x, g->uvMin.y}, {x0, y0, g->uvMin.x, g->uvMin.y},
                };
                for (auto& v : q) out.insert(out.end(), v, v + 4);
            }
            pen += g->advance;
        }
    }
    return out;
}

}  // namespace eng::detail
