// torqueline-icons: writes the game's icon for the desktop into a folder: torqueline-48.png,
// torqueline-128.png, torqueline-256.png (the hicolor sizes the package installs) and
// torqueline.svg, the scalable icon, which carries a 512-pixel painting of the same art.
//
//   torqueline-icons OUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/menus/icon_art.h"

namespace {

// Turns each group of three bytes into four digits of six bits, with '=' filling up a short last
// group. Empty input gives an empty string.
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes, plus a line break for every 57 bytes,
    // which is 19 full groups.
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 57 + 1);
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero bits, so a last group of one or two bytes can be cut
        // into digits the same way.
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0u);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        // A single byte 0x4D gives digits 19 and 16, then two fillers: "TQ==".
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
        if (++line == 19) {  // 76 characters a line
            out += '\n';
            line = 0;
        }
    }
    return out;
}

// Embeds the PNG read back from disk, so that file must be complete before the call. A missing or
// empty one returns false before the SVG is opened.
bool WriteSvg(const std::filesystem::path& svg, const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    std::ofstream out(svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
           "     width=\"256\" height=\"256\" viewBox=\"0 0 256 256\" version=\"1.1\">\n"
           "  <title>Torqueline</title>\n"
           "  <image width=\"256\" height=\"256\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,\n"
        << Base64(bytes) << "\"/>\n</svg>\n";
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: torqueline-icons OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // With an error_code this does not throw; ec is not read, and the result of each SavePng below
    // decides instead.
    std::filesystem::create_directories(dir, ec);
    // 512 is there for the SVG, which is built from that file after the loop; the PNG stays in the
    // folder.
    for (int size : {48, 128, 256, 512}) {
        const std::filesystem::path png = dir / ("torqueline-" + std::to_string(size) + ".png");
        if (!content::PaintAppIcon(size).SavePng(png.string())) {
            std::fprintf(stderr, "torqueline-icons: could not write %s\n", png.c_str());
            return 1;
        }
    }
    if (!WriteSvg(dir / "torqueline.svg", dir / "torqueline-512.png")) {
        std::fprintf(stderr, "torqueline-icons: could not write %s\n", (dir / "torqueline.svg").c_str());
        return 1;
    }
    return 0;
}
