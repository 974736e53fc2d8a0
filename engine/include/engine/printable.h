// Text from outside (an input script, a command line) made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace eng {

// `text` with every byte that a terminal could take for a command or that is not part of
// valid UTF-8 written as \xNN: control characters (C0, DEL and the C1 range U+0080..U+009F),
// stray or overlong bytes, surrogates and code points past U+10FFFF. A backslash is
// doubled, so the escapes cannot be confused with the text. Printable ASCII and
// well-formed UTF-8 letters pass as they are.
std::string PrintableText(std::string_view text);

}  // namespace eng
