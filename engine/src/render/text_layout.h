// UTF-8 decoding and the glyph-quad layout of 3D text (module-private).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/render.h"

namespace eng::detail {

// Calls f(codepoint) for each code point; malformed bytes come out as U+FFFD.
template <class F>
void ForEachCodepoint(std::string_view s, F&& f) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = (uint32_t(c & 0x1f) << 6) | (uint8_t(s[i + 1]) & 0x3f);
            len = 2;
        } else if ((c >> 4) == 0xe && i + 2 < s.size()) {
            cp = (uint32_t(c & 0x0f) << 12) | (uint32_t(uint8_t(s[i + 1]) & 0x3f) << 6) | (uint8_t(s[i + 2]) & 0x3f);
            len = 3;
        } else if ((c >> 3) == 0x1e && i + 3 < s.size()) {
            cp = (uint32_t(c & 0x07) << 18) | (uint32_t(uint8_t(s[i + 1]) & 0x3f) << 12) |
                 (uint32_t(uint8_t(s[i + 2]) & 0x3f) << 6) | (uint8_t(s[i + 3]) & 0x3f);
            len = 4;
        }
        f(cp);
        i += len;
    }
}

// Lays a text out as quads in em units in the x-y plane (y up), anchored at the origin:
// x, y, u, v per vertex, two triangles (six vertices) a visible glyph.
std::vector<float> LayoutText(const Font& font, std::string_view utf8, float lineSpacing, TextAnchor anchor,
                              TextAlignment alignment);

}  // namespace eng::detail
