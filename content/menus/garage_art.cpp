#include "content/menus/garage_art.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "content/menus/menu_art.h"
#include "content/menus/tracks_art.h"

namespace content {

namespace {

using paint::Circle;
using paint::Color;
using paint::RoundBox;
using paint::Vec2;

const Color kGold{1.0f, 0.80f, 0.25f, 1};

// The rows of the car's data (label tops on the canvas) and their captions.
constexpr float kDataRows[4] = {530, 565, 595, 630};
const char* const kDataCaptions[4] = {"ABS", "ENGINE", "POWER", "TOP SPEED"};

// A vertical fade of colour `c` over the box lo..hi: alpha a0 at the top, a1 at the bottom.
void Fade(paint::Canvas& p, Vec2 lo, Vec2 hi, const Color& c, float a0, float a1) {
    for (int y = std::max(0, int(lo.y)); y < std::min(p.height(), int(hi.y)); ++y) {
        const float t = (float(y) + 0.5f - lo.y) / std::max(hi.y - lo.y, 1.0f);
        const float a = a0 + (a1 - a0) * t;
        for (int x = std::max(0, int(lo.x)); x < std::min(p.width(), int(hi.x)); ++x)
            p.Blend(x, y, Color(c.r, c.g, c.b, a), 1);
    }
}

// A padlock centred on `c`, `s` times its 60-pixel size; open lifts the shackle aside.
void Padlock(paint::Canvas& p, Vec2 c, float s, const Color& metal, bool open) {
    const Vec2 lo = c - Vec2(40 * s, 50 * s), hi = c + Vec2(40 * s, 40 * s);
    const Vec2 ring = c + Vec2(open ? 14 * s : 0, -14 * s - (open ? 6 * s : 0));
    FillIn(p, lo, hi, metal, [&](Vec2 q) {
        const Vec2 d = q - ring;
        return std::max(std::fabs(glm::length(d) - 15 * s) - 4.5f * s, d.y - (open ? 2 : 12) * s);
    });
    if (open)
        FillIn(p, lo, hi, metal,
               [&](Vec2 q) { return RoundBox(q, ring + Vec2(15 * s, 6 * s), Vec2(4.5f * s, 8 * s), 2 * s); });
    FillIn(p, lo, hi, metal, [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 10 * s), Vec2(24 * s, 19 * s), 6 * s); });
    FillIn(p, lo, hi, Color(0.12f, 0.08f, 0.03f, 1), [&](Vec2 q) {
        return std::min(Circle(q, c + Vec2(0, 6 * s), 5 * s),
                        RoundBox(q, c + Vec2(0, 14 * s), Vec2(2.2f * s, 7 * s), 1.5f * s));
    });
}

// A gold coin centred on `c`.
void Coin(paint::Canvas& p, Vec2 c, float r) {
    FillIn(p, c - Vec2(r + 3), c + Vec2(r + 3), Color(0.78f, 0.50f, 0.05f, 1), [&](Vec2 q) { return Circle(q, c, r); });
    FillIn(p, c - Vec2(r + 3), c + Vec2(r + 3), Color(1.0f, 0.80f, 0.22f, 1),
           [&](Vec2 q) { return Circle(q, c, r * 0.80f); });
    p.Text("$", kMenuBoldFont, r * 1.25f, c + Vec2(0, r * 0.03f), Color(0.70f, 0.42f, 0.02f, 1));
}

std::shared_ptr<eng::Texture> Frame() {
    paint::Canvas p(1024, 768);
    // Shades that keep the title bar, the side menu and the bottom row readable over the
    // showroom, fading into it.
    Fade(p, Vec2(0, 0), Vec2(1024, 150), Color(0.01f, 0.015f, 0.03f, 1), 0.78f, 0.0f);
    Fade(p, Vec2(0, 660), Vec2(775, 768), Color(0.01f, 0.015f, 0.03f, 1), 0.0f, 0.70f);
    for (int x = 740; x < 1024; ++x) {
        const float a = 0.62f * std::clamp((float(x) - 740.0f) / 50.0f, 0.0f, 1.0f);
        for (int y = 0; y < 768; ++y) p.Blend(x, y, Color(0.02f, 0.025f, 0.04f, a), 1);
    }
    PaintScreenTitle(p, "GARAGE");
    TextLeft(p, "CHOOSE YOUR CAR", kMenuBoldFont, 16, Vec2(37, 124), kMenuAccent);
    PaintCounterBadges(p);

    // The name plate under the car's name (the name's label starts at y 160, left edges
    // 265 to 345, so the names centre on about x 405).
    PaintPanel(p, Vec2(408, 174), Vec2(182, 24), 22, Color(0.04f, 0.05f, 0.08f, 0.70f));
    FillIn(p, Vec2(220, 194), Vec2(600, 202), kMenuAccent,
           [](Vec2 q) { return RoundBox(q, Vec2(408, 198), Vec2(60, 1.8f), 1.5f); });

    // The data panel: a heading, then caption, value and a faint rule on each row.
    PaintPanel(p, Vec2(605, 574), Vec2(150, 84), 20, Color(0.04f, 0.05f, 0.08f, 0.74f));
    TextLeft(p, "PERFORMANCE", kMenuBoldFont, 14, Vec2(475, 510), kMenuAccent);
    for (int i = 0; i < 4; ++i) {
        const float y = kDataRows[i] + 13;
        TextLeft(p, kDataCaptions[i], kMenuBoldFont, 15, Vec2(475, y), kMenuDimText);
        if (i < 3)
            FillIn(p, Vec2(470, y + 14), Vec2(742, y + 20), Color(1, 1, 1, 0.08f),
                   [&](Vec2 q) { return std::fabs(q.y - (y + 16.5f)) - 0.6f; });
    }

    // A hint at the bottom left.
    TextLeft(p, "Browse with the arrows. Cars are bought with the coins", kMenuFont, 14, Vec2(28, 712), kMenuDimText);
    TextLeft(p, "you win in races.", kMenuFont, 14, Vec2(28, 732), kMenuDimText);
    return p.Finish("garage_frame");
}

// The veil over a locked car (780 × 250 from y 165): clear along the top, where the
// car's name stands, darker towards the left, where the price plate is.
std::shared_ptr<eng::Texture> Veil() {
    paint::Canvas p(780, 250);
    const float top = 38, bottom = 250;
    for (int y = int(top); y < int(bottom); ++y) {
        const float fy = std::min({(float(y) - top) / 22.0f, (bottom - float(y)) / 22.0f, 1.0f});
        for (int x = 0; x < 780; ++x) {
            const float fx = std::min(float(x) / 30.0f, 1.0f) * std::min((780.0f - float(x)) / 30.0f, 1.0f);
            const float left = std::clamp((360.0f - float(x)) / 200.0f, 0.0f, 1.0f);
            p.Blend(x, y, Color(0.01f, 0.015f, 0.03f, (0.42f + 0.2f * left) * fy * fx), 1);
        }
    }
    // The price plate (the price label is centred in x 10..310, y 65..165 of this box).
    PaintPanel(p, Vec2(160, 115), Vec2(146, 62), 18, Color(0.03f, 0.04f, 0.07f, 0.86f));
    Padlock(p, Vec2(160, 78), 0.62f, kGold, false);
    TextLeft(p, "LOCKED", kMenuBoldFont, 13, Vec2(135, 152), kMenuDimText);
    return p.Finish("garage_lock");
}

// The unlock button, painted at twice its 236 × 66.
std::shared_ptr<eng::Texture> UnlockButton(bool pressed) {
    const float W = 472, H = 132;
    paint::Canvas p{int(W), int(H)};
    const Vec2 c(W * 0.5f, H * 0.5f), half(W * 0.5f - 10, H * 0.5f - 12);
    const Color face = pressed ? Color(1.0f, 0.86f, 0.45f, 1) : kMenuAccent;
    FillIn(p, Vec2(0), Vec2(W, H), Color(0, 0, 0, 0.45f),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 7), half, 30); });
    FillIn(p, Vec2(0), Vec2(W, H), Color(0.75f, 0.36f, 0.02f, 1),
           [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 3), half, 30); });
    FillIn(p, Vec2(0), Vec2(W, H), face, [&](Vec2 q) { return RoundBox(q, c, half, 30); });
    FillIn(p, Vec2(0), Vec2(W, H), Color(1, 0.9f, 0.6f, 0.4f),
           [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(6), 24), q.y - c.y + 4); });
    Padlock(p, Vec2(92, 68), 0.9f, Color(1, 1, 1, 1), true);
    p.Text("UNLOCK", kMenuBoldFont, 54, Vec2(272, 70), Color(0.35f, 0.14f, 0.0f, 0.6f));
    p.Text("UNLOCK", kMenuBoldFont, 54, Vec2(270, 66), Color(1, 1, 1, 1));
    return Resampled(p, 236, 66, pressed ? "unlock_button_pressed" : "unlock_button");
}

// A purchase dialog, painted at twice its 400 × 240; the buttons sit in its bottom strip
// (y 180 to 230), so the message stays above them.
std::shared_ptr<eng::Texture> Dialog(bool warning) {
    paint::Canvas p(800, 480);
    const Vec2 c(400, 240), half(384, 224);
    for (int k = 4; k >= 1; --k)
        FillIn(p, Vec2(0), Vec2(800, 480), Color(0, 0, 0, 0.12f),
               [&](Vec2 q) { return RoundBox(q, c + Vec2(0, 6), half + Vec2(float(k) * 3 - 12), 30); });
    const Color rim = warning ? Color(0.92f, 0.26f, 0.18f, 1) : kMenuAccent;
    FillIn(p, Vec2(0), Vec2(800, 480), rim, [&](Vec2 q) { return RoundBox(q, c, half, 30); });
    FillIn(p, Vec2(0), Vec2(800, 480), Color(0.06f, 0.075f, 0.11f, 0.97f),
           [&](Vec2 q) { return RoundBox(q, c, half - Vec2(5), 26); });
    // A coloured band behind the heading.
    FillIn(p, Vec2(0), Vec2(800, 200), Color(rim.r, rim.g, rim.b, 0.16f),
           [&](Vec2 q) { return std::max(RoundBox(q, c, half - Vec2(5), 26), q.y - 178); });
    if (warning) {
        // A warning sign: a rounded triangle with an exclamation mark.
        const Vec2 s(400, 76);
        FillIn(p, s - Vec2(50), s + Vec2(50), rim,
               [&](Vec2 q) { return paint::Triangle(q, s + Vec2(0, -38), s + Vec2(40, 32), s + Vec2(-40, 32)) - 5; });
        FillIn(p, s - Vec2(50), s + Vec2(50), Color(1, 1, 1, 1),
               [&](Vec2 q) { return RoundBox(q, s + Vec2(0, -2), Vec2(4.5f, 16), 3); });
        FillIn(p, s - Vec2(50), s + Vec2(50), Color(1, 1, 1, 1),
               [&](Vec2 q) { return Circle(q, s + Vec2(0, 24), 5.5f); });
        p.Text("NOT ENOUGH COINS", kMenuBoldFont, 44, Vec2(400, 152), kMenuText);
        p.Text("Win races to earn the coins for this car.", kMenuFont, 27, Vec2(400, 232), kMenuDimText);
        p.Text("First place pays 1500 coins.", kMenuFont, 27, Vec2(400, 272), kMenuDimText);
    } else {
        Coin(p, Vec2(400, 74), 36);
        p.Text("UNLOCK THIS CAR?", kMenuBoldFont, 44, Vec2(400, 152), kMenuText);
        p.Text("Its price is taken from your coins,", kMenuFont, 27, Vec2(400, 232), kMenuDimText);
        p.Text("and it is yours to race for good.", kMenuFont, 27, Vec2(400, 272), kMenuDimText);
    }
    return Resampled(p, 400, 240, warning ? "garage_warning" : "garage_confirmation");
}

eng::SkinRef DialogSkin(std::string name, std::shared_ptr<eng::Texture> box, std::shared_ptr<eng::Texture> normal,
                        std::shared_ptr<eng::Texture> pressed) {
    eng::SkinRef s = MenuTextSkin(std::move(name), 22);
    s->box.normal.texture = std::move(box);
    s->button.normal.texture = normal;
    s->button.hover.texture = normal;
    s->button.active.texture = std::move(pressed);
    s->button.active.textColor = Color(0.08f, 0.06f, 0.04f, 1);
    // The price stays on its plate while a dialog is open, smaller and left of the box.
    s->label.fontSize = 13;
    s->label.alignment = eng::TextAnchor::MiddleLeft;
    s->label.padding = {14, 0, 0, 0};
    s->label.normal.textColor = kGold;
    return s;
}

// --- the showroom ---

// A small integer hash, for the floor's grain (the same every run).
float Grain(int x, int y) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65535.0f;
}

std::shared_ptr<eng::Texture> SceneTexture(const paint::Canvas& p, std::string name, bool repeat) {
    eng::TextureDef def;
    def.name = std::move(name);
    def.width = p.width();
    def.height = p.height();
    def.pixels.resize(size_t(p.width()) * size_t(p.height()) * 4);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const Color& c = p.at(x, y);
            const size_t i = (size_t(y) * size_t(p.width()) + size_t(x)) * 4;
            for (int k = 0; k < 4; ++k)
                def.pixels[i + size_t(k)] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        }
    def.wrap = repeat ? eng::TextureWrap::Repeat : eng::TextureWrap::Clamp;
    def.filter = eng::TextureFilter::Trilinear;
    def.mipmaps = true;
    return eng::Texture::Create(std::move(def));
}

std::shared_ptr<eng::Texture> FloorTiles() {
    paint::Canvas p(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Polished dark stone with a faint grain and a slightly lighter diagonal sheen.
            const float g = Grain(x, y) * 0.035f + Grain(x / 8, y / 8) * 0.03f;
            const float sheen = 0.02f * std::sin((float(x) + float(y)) * 0.02f);
            const float v = 0.22f + g + sheen;
            p.Blend(x, y, Color(v, v * 1.01f, v * 1.05f, 1), 1);
        }
    // The joints round the tile.
    FillIn(p, Vec2(0), Vec2(256), Color(0.10f, 0.10f, 0.11f, 1), [](Vec2 q) {
        const float dx = std::min(q.x, 256 - q.x), dy = std::min(q.y, 256 - q.y);
        return std::min(dx, dy) - 1.2f;
    });
    return SceneTexture(p, "showroom_floor", true);
}

std::shared_ptr<eng::Texture> LightPool() {
    paint::Canvas p(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float r = glm::length(Vec2(float(x) + 0.5f, float(y) + 0.5f) - Vec2(128)) / 128.0f;
            const float k = std::clamp(1.0f - r, 0.0f, 1.0f);
            const float glow = k * k * (3 - 2 * k);
            p.Blend(x, y, Color(1.0f, 0.93f, 0.82f, glow), 1);
        }
    return SceneTexture(p, "showroom_light_pool", false);
}

std::shared_ptr<eng::Texture> BackWall() {
    const int W = 1024, H = 256;
    paint::Canvas p(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float t = float(y) / float(H);
            // Darker up high, lit from the floor's glow low down.
            const float v = 0.06f + 0.10f * t * t + Grain(x / 2, y / 2) * 0.012f;
            p.Blend(x, y, Color(v, v * 1.02f, v * 1.10f, 1), 1);
        }
    // Tall panels with seams, every 64 pixels (about 2.75 m).
    for (int k = 0; k <= W / 64; ++k) {
        const float x = float(k) * 64.0f;
        FillIn(p, Vec2(x - 3, 0), Vec2(x + 3, float(H)), Color(0, 0, 0, 0.5f),
               [&](Vec2 q) { return std::fabs(q.x - x) - 0.8f; });
    }
    // Two light strips along the wall and a warm glow where they meet the panels.
    for (float y : {84.0f, 238.0f}) {
        for (int yy = int(y) - 14; yy < int(y) + 14; ++yy)
            for (int x = 0; x < W; ++x) {
                const float d = std::fabs(float(yy) + 0.5f - y);
                p.Blend(x, yy, Color(1.0f, 0.85f, 0.60f, 0.22f * std::exp(-d * d / 30.0f)), 1);
            }
        FillIn(p, Vec2(0, y - 3), Vec2(float(W), y + 3), Color(1.0f, 0.96f, 0.88f, 1),
               [&](Vec2 q) { return std::fabs(q.y - y) - 1.3f; });
    }
    // Down-lights over the strips: soft cones.
    for (int k = 0; k < 16; ++k) {
        const float x = 32.0f + float(k) * 64.0f;
        for (int y = 0; y < 90; ++y)
            for (int xx = int(x) - 30; xx < int(x) + 30; ++xx) {
                const float spread = 4.0f + float(y) * 0.28f;
                const float d = std::fabs(float(xx) + 0.5f - x) / spread;
                p.Blend(xx, y, Color(1.0f, 0.92f, 0.80f, 0.16f * std::exp(-d * d) * (1.0f - float(y) / 90.0f)), 1);
            }
        FillIn(p, Vec2(x - 6, 0), Vec2(x + 6, 8), Color(1, 0.97f, 0.9f, 1),
               [&](Vec2 q) { return RoundBox(q, Vec2(x, 3), Vec2(4, 2), 1); });
    }
    return SceneTexture(p, "showroom_wall", false);
}

std::shared_ptr<eng::Texture> Turntable() {
    paint::Canvas p(512, 512);
    const Vec2 c(256);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float r = glm::length(Vec2(float(x) + 0.5f, float(y) + 0.5f) - c);
            if (r > 254) continue;
            // Brushed metal: fine concentric rings.
            const float ring = 0.5f + 0.5f * std::sin(r * 1.7f);
            const float v = 0.16f + 0.03f * ring + 0.02f * Grain(int(r * 3), 7);
            p.Blend(x, y, Color(v, v, v * 1.04f, 1), std::clamp(254.5f - r, 0.0f, 1.0f));
        }
    // The rim and an inner ring in the accent colour.
    FillIn(p, Vec2(0), Vec2(512), kMenuAccent, [&](Vec2 q) { return std::fabs(Circle(q, c, 246)) - 3.0f; });
    FillIn(p, Vec2(0), Vec2(512), Color(1, 1, 1, 0.18f), [&](Vec2 q) { return std::fabs(Circle(q, c, 232)) - 1.0f; });
    return SceneTexture(p, "showroom_turntable", false);
}

}  // namespace

GarageArt MakeGarageArt() {
    struct Textures {
        std::shared_ptr<eng::Texture> frame, veil, unlock, unlockDown, confirm, warn;
        std::shared_ptr<eng::Texture> button, buttonDown, warnButton, warnButtonDown;
    };
    static const Textures t = [] {
        Textures x;
        x.frame = Frame();
        x.veil = Veil();
        x.unlock = UnlockButton(false);
        x.unlockDown = UnlockButton(true);
        x.confirm = Dialog(false);
        x.warn = Dialog(true);
        x.button = MenuDialogButton(false, false);
        x.buttonDown = MenuDialogButton(true, false);
        x.warnButton = MenuDialogButton(false, true);
        x.warnButtonDown = MenuDialogButton(true, true);
        return x;
    }();
    // The select button and the arrows are the track screen's, so the two screens match.
    const TracksArt tracks = MakeTracksArt();
    GarageArt a;
    a.backgroundFrameTexture2 = t.frame;
    a.frameTexture2 = SideMenuSeparator();
    a.selectBtnTexture = tracks.selectBtnTexture;
    a.sBtnSelector = tracks.sBtnSelector;
    a.btnSkin = tracks.btnSkin;
    a.btnSkin2 = tracks.btnSkin2;

    a.skin = MenuTextSkin("garage", 22);
    // The side menu's entries use the style of empty name: the picture alone.
    eng::GuiStyle image = a.skin->button;
    image.name = "";
    image.active.textColor = {0.8f, 0.8f, 0.8f, 1};
    a.skin->customStyles.push_back(image);

    a.unLockSkin = MenuTextSkin("garage_unlock", 22);
    a.unLockSkin->box.normal.texture = t.veil;
    a.unLockSkin->button.normal.texture = t.unlock;
    a.unLockSkin->button.hover.texture = t.unlock;
    a.unLockSkin->button.active.texture = t.unlockDown;
    a.unLockSkin->label.alignment = eng::TextAnchor::MiddleCenter;
    a.unLockSkin->label.normal.textColor = kGold;

    a.confirmationSkin = DialogSkin("garage_confirmation", t.confirm, t.button, t.buttonDown);
    a.warningSkin = DialogSkin("garage_warning", t.warn, t.warnButton, t.warnButtonDown);
    return a;
}

ShowroomArt MakeShowroomArt() {
    static const ShowroomArt shared = [] {
        ShowroomArt a;
        a.floorTiles = FloorTiles();
        a.lightPool = LightPool();
        a.backWall = BackWall();
        a.turntable = Turntable();
        return a;
    }();
    return shared;
}

}  // namespace content
