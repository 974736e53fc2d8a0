// Outside text shown on the terminal: control bytes and broken UTF-8 escaped, letters kept.
#include "engine/printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.h"

using namespace eng;

namespace {

TEST(PrintableTextTest, EscapesWhatATerminalWouldObeyOrMisreadAndKeepsTheRest) {
    using namespace std::string_literals;
    const struct {
        std::string in, out;
    } cases[] = {
        {"key down Up 12.5 #x", "key down Up 12.5 #x"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8F\x81",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x8F\x81"},
        {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},  // ANSI colour
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},      // OSC window title
        {"a\rb\nc\td\x7F", "a\\x0Db\\x0Ac\\x09d\\x7F"},
        {"nul\0byte"s, "nul\\x00byte"},
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},          // C1 CSI, well-formed UTF-8
        {"\xC2\xA0", "\xC2\xA0"},  // the first printable past C1
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong '/'
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // overlong, three bytes
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"cut \xE2\x82", "cut \\xE2\\x82"},            // a sequence cut short
        {"\xE2(x", "\\xE2(x"},
        {"\x80", "\\x80"},             // a stray continuation byte
        {"back\\x1B", "back\\\\x1B"},  // a backslash in the text itself
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
}

TEST(PrintableTextTest, AnInputScriptsErrorQuotesItsWordsEscaped) {
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {"at 0.1 \x1B[2Jjunk\n", "line 1: unknown event '\\x1B[2Jjunk'"},
        {"# fine\nfr\xFFme 3 quit\n", "line 2: a line starts with 'at' or 'frame', not 'fr\\xFFme'"},
        {"at 1\x07 quit\n", "line 1: bad time '1\\x07'"},
        {"at 0 key down Up\nat 0 axis Vert\xC2\x9B"
         "1 0.5\n",
         "line 2: unknown axis 'Vert\\xC2\\x9B1'"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> ev;
        std::string err;
        EXPECT_FALSE(ParseInputScript(c.script, ev, err));
        EXPECT_EQ(err, c.message);
    }
}

}  // namespace
