// The pictures the game shows of itself outside the game: the application icon (painted at
// build time in every size the package installs, and wrapped in the scalable SVG) and the
// README's screenshots, which the AppStream metainfo lists too. Each must be a real
// picture of the game, not an empty or single-coloured image.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/menus/icon_art.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Picture Decode(const unsigned char* bytes, size_t size) {
    Picture p;
    int n = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px(
        stbi_load_from_memory(bytes, int(size), &p.width, &p.height, &n, 4), stbi_image_free);
    if (!px) return {};
    p.rgba.assign(px.get(), px.get() + size_t(p.width) * size_t(p.height) * 4);
    return p;
}

using test_files::Slurp;

Picture Load(const fs::path& path) {
    const std::string bytes = Slurp(path);
    return Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Picture FromImage(const eng::Image& im) { return {im.width, im.height, im.rgba}; }

// How much there is to see in the opaque part of a picture: the standard deviation of the
// luminance (0..1) and the number of distinct colours at 4 bits a channel.
struct Detail {
    double opaqueShare = 0, lumaSpread = 0;
    size_t colours = 0;
};

Detail Measure(const Picture& p) {
    double n = 0, sum = 0, sumSq = 0;
    std::set<int> colours;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = p.at(x, y);
            if (c[3] < 250) continue;
            const double l = (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0;
            n += 1;
            sum += l;
            sumSq += l * l;
            colours.insert((c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
        }
    Detail d;
    if (n == 0) return d;
    d.opaqueShare = n / (double(p.width) * double(p.height));
    d.lumaSpread = std::sqrt(std::max(0.0, sumSq / n - (sum / n) * (sum / n)));
    d.colours = colours.size();
    return d;
}

// Pixels of the icon car's red paint (strong red, little green or blue).
size_t RedPixels(const Picture& p) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        if (p.rgba[i + 3] > 200 && p.rgba[i] > 150 && p.rgba[i + 1] < 60 && p.rgba[i + 2] < 60) ++n;
    return n;
}

// The icon is a rounded plate: see-through corners, an opaque middle, the red car on it.
void ExpectIcon(const Picture& p, int size, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(p.width, size);
    ASSERT_EQ(p.height, size);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
        EXPECT_LT(p.at(x, y)[3], 10) << "corner " << x << "," << y;
    EXPECT_EQ(p.at(size / 2, size / 2)[3], 255);
    const Detail d = Measure(p);
    EXPECT_GT(d.opaqueShare, 0.75);
    EXPECT_GT(d.lumaSpread, 0.08);
    EXPECT_GT(d.colours, size_t(size >= 128 ? 150 : 60));
    // The car takes a good part of the plate at every size.
    EXPECT_GT(double(RedPixels(p)) / double(size * size), 0.03);
}

std::vector<unsigned char> Base64Decode(const std::string& text) {
    std::vector<unsigned char> out;
    unsigned bits = 0;
    int count = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else continue;  // line breaks and the '=' padding
        bits = bits << 6 | unsigned(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back((unsigned char)((bits >> count) & 0xff));
        }
    }
    return out;
}

const fs::path kIcons = TORQUELINE_ICON_DIR;
const fs::path kSource = TORQUELINE_SOURCE_DIR;

TEST(AppIcon, PaintedAtEveryInstalledSize) {
    for (int size : {48, 128, 256}) ExpectIcon(FromImage(content::PaintAppIcon(size)), size, std::to_string(size));
}

TEST(AppIcon, BuildWritesThePaintedIcons) {
    for (int size : {48, 128, 256}) {
        const fs::path file = kIcons / ("torqueline-" + std::to_string(size) + ".png");
        const Picture p = Load(file);
        ExpectIcon(p, size, file.string());
        // The file is this build's art, pixel for pixel, not a leftover from an older one.
        EXPECT_TRUE(p.rgba == content::PaintAppIcon(size).rgba) << file;
    }
}

TEST(AppIcon, ScalableIconCarriesTheArt) {
    const std::string svg = Slurp(kIcons / "torqueline.svg");
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
    const std::string tag = "data:image/png;base64,";
    const size_t from = svg.find(tag);
    ASSERT_NE(from, std::string::npos);
    const size_t to = svg.find('"', from);
    ASSERT_NE(to, std::string::npos);
    const std::vector<unsigned char> png = Base64Decode(svg.substr(from + tag.size(), to - from - tag.size()));
    const Picture p = Decode(png.data(), png.size());
    ExpectIcon(p, 512, "svg payload");
    EXPECT_TRUE(p.rgba == content::PaintAppIcon(512).rgba);
}

// The screenshots the metainfo lists, by file name.
std::vector<std::string> MetainfoScreenshots() {
    const std::string xml = Slurp(kSource / "packaging/io.github.torqueline.Torqueline.metainfo.xml");
    std::vector<std::string> names;
    const std::string open = "<image", close = "</image>", folder = "/docs/images/";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t text = xml.find('>', at), end = xml.find(close, at);
        if (text == std::string::npos || end == std::string::npos || text > end) break;
        const std::string url = xml.substr(text + 1, end - text - 1);
        const size_t dir = url.rfind(folder);
        names.push_back(dir == std::string::npos ? url : url.substr(dir + folder.size()));
    }
    return names;
}

TEST(Screenshots, EveryListedOneIsAPictureOfTheGame) {
    const std::vector<std::string> names = MetainfoScreenshots();
    // The main menu, the garage and a race on each of the three tracks.
    ASSERT_EQ(names, (std::vector<std::string>{"main-menu.png", "garage.png", "mountain-valley.png", "desert.png",
                                               "city.png"}));
    const std::string readme = Slurp(kSource / "README.md");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Picture p = Load(kSource / "docs/images" / name);
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        const Detail d = Measure(p);
        EXPECT_DOUBLE_EQ(d.opaqueShare, 1.0);
        EXPECT_GT(d.lumaSpread, 0.10);
        EXPECT_GT(d.colours, size_t(200));
        EXPECT_NE(readme.find("](docs/images/" + name + ")"), std::string::npos) << "the README shows it";
    }
}

}  // namespace
