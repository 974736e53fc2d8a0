// Escaping of outside text for the log and error messages (see printable.h).
#include "engine/printable.h"

#include <cstdint>

namespace eng {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] that encodes a printable code
// point, or 0 when the byte there has to be escaped.
size_t PrintableSequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t b = byte(i);
    if (b >= 0x20 && b < 0x7F) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07u;
    } else return 0;  // C0, DEL, a continuation byte, C0/C1 lead bytes, F5..FF
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls (CSI among them)
    return n;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (const size_t n = PrintableSequence(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const uint8_t b = uint8_t(text[i++]);
        out += "\\x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace eng
