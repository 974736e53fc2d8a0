/*
 * Paints 2D art on the CPU into float RGBA pixels and wraps it as textures, either at once through
 * Finish or through a paint function run later. Deferred builds that function in layers: draw on a
 * new canvas, guard it against shutdown, then perhaps hand it to an early worker. Two process-wide
 * states, each under its own mutex, steer this: the worker queue and the shutdown gate.
 * FinishPainting closes the gate before it drains the queue.
 */
#include "content/art/paint.h"

#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace content::paint {

namespace {

// A font file's bytes, read once per process: the menus draw hundreds of texts at start-up
// from two or three files, and reading a font is far dearer than drawing a line with it.
std::shared_ptr<const std::vector<unsigned char>> ReadFont(const std::string& file) {
    // The lock is held through the read, so threads asking for the same font wait and share one
    // copy. A file that cannot be opened is cached as empty bytes, is not tried again, and fails
    // the length check in Text.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::vector<unsigned char>>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[file];
    if (!slot) {
        const std::string path =
            file.find('/') == std::string::npos ? "/usr/share/fonts/truetype/dejavu/" + file : file;
        std::ifstream in(path, std::ios::binary);
        slot = std::make_shared<const std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                                  std::istreambuf_iterator<char>());
    }
    return slot;
}

}  // namespace

// Turns distance into coverage over one pixel: -0.5 or less gives 1, 0 gives 0.5, and 0.5 or more
// gives 0.
float Canvas::Coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Pixels off the canvas are dropped, so shapes and glyphs may overhang the edges.
void Canvas::Blend(int x, int y, const Color& c, float cover) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    cover *= c.a;
    if (cover <= 0) return;
    Color& dst = px_[size_t(y) * size_t(w_) + size_t(x)];
    const float outA = cover + dst.a * (1 - cover);
    // Dividing by the new alpha returns the weighted sum to straight colour: white at cover 0.5
    // over an empty pixel stays white with alpha 0.5, not grey. The floor keeps the division
    // finite when alpha is nearly zero.
    const eng::Vec3 rgb = (eng::Vec3(c) * cover + eng::Vec3(dst) * dst.a * (1 - cover)) / std::max(outA, 1e-6f);
    dst = Color(rgb, outA);
}

bool Canvas::Text(std::string_view text, const std::string& fontFile, float pixelHeight, Vec2 centre, const Color& c) {
    // The font info points into these bytes, so the shared pointer must live until the last glyph
    // is drawn.
    const auto bytes = ReadFont(fontFile);
    const std::vector<unsigned char>& ttf = *bytes;
    stbtt_fontinfo font;
    // stb_truetype trusts its input: only a file that starts like a TrueType font goes in.
    if (ttf.size() < 12 || !(ttf[0] == 0 && ttf[1] == 1 && ttf[2] == 0 && ttf[3] == 0)) return false;
    if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    // Width first, to centre the line.
    float width = 0;
    // This must add up advances and kerning just as the drawing loop moves the pen, or the line
    // drifts off centre. Each byte is looked up as one codepoint.
    for (size_t i = 0; i < text.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, text[i], &advance, &bearing);
        width += float(advance) * scale;
        if (i + 1 < text.size()) width += float(stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1])) * scale;
    }
    float penX = centre.x - width * 0.5f;
    // Descent is negative and y runs down. With ascent 1900, descent -500 and scale 0.01 the
    // baseline sits 7 below the centre, so the line reaches from 12 above it to 12 below.
    const float baseline = centre.y + (float(ascent) + float(descent)) * 0.5f * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        int w = 0, h = 0, xoff = 0, yoff = 0;
        // The pen's fraction goes into the rasteriser and its whole part into x0, so letter
        // spacing is not rounded: 10.3 draws at column 10 with a 0.3 shift. The baseline is
        // rounded to a whole row.
        const float shiftX = penX - std::floor(penX);
        // A space gives a bitmap of zero size: nothing is blended and only the pen moves.
        unsigned char* bitmap =
            stbtt_GetCodepointBitmapSubpixel(&font, scale, scale, shiftX, 0, text[i], &w, &h, &xoff, &yoff);
        const int x0 = int(std::floor(penX)) + xoff, y0 = int(std::lround(baseline)) + yoff;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Blend(x0 + x, y0 + y, c, float(bitmap[y * w + x]) / 255.0f);
        stbtt_FreeBitmap(bitmap, nullptr);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, text[i], &advance, &bearing);
        penX += float(advance) * scale;
        if (i + 1 < text.size()) penX += float(stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1])) * scale;
    }
    return true;
}

std::vector<uint8_t> Canvas::Rgba() const {
    std::vector<uint8_t> rgba(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i)
        for (int k = 0; k < 4; ++k)
            rgba[i * 4 + size_t(k)] = uint8_t(std::lround(std::clamp(px_[i][k], 0.0f, 1.0f) * 255.0f));
    return rgba;
}

namespace {

// Settings shared by Finish and Deferred, so both kinds of texture sample alike.
eng::TextureDef ArtTexture(std::string name, int w, int h) {
    eng::TextureDef def;
    def.name = std::move(name);
    def.width = w;
    def.height = h;
    def.wrap = eng::TextureWrap::Clamp;
    def.filter = eng::TextureFilter::Bilinear;
    def.mipmaps = false;
    return def;
}

}  // namespace

std::shared_ptr<eng::Texture> Canvas::Finish(std::string name) const {
    eng::TextureDef def = ArtTexture(std::move(name), w_, h_);
    def.pixels = Rgba();
    return eng::Texture::Create(std::move(def));
}

std::shared_ptr<eng::Texture> Deferred(std::string name, int w, int h, std::function<void(Canvas&)> draw, bool ahead) {
    eng::TextureDef def = ArtTexture(std::move(name), w, h);
    def.paintAhead = ahead;
    // `draw` may run much later and on a worker thread, so whatever it captures must still be
    // alive and fit to be read there.
    def.paint = [w, h, draw = std::move(draw)] {
        Canvas p(w, h);
        draw(p);
        return p.Rgba();
    };
    // The guard goes inside the early task, so the gate is checked when a worker starts the
    // picture, not when its result is fetched. Tasks still queued at shutdown then turn blank
    // quickly.
    def.paint = Guarded(w, h, std::move(def.paint));
    if (ahead && PaintingEarly()) {
        def.paint = PaintEarly(std::move(def.paint));
        def.paintAhead = false;  // already on its way
    }
    return eng::Texture::Create(std::move(def));
}

// ---------------------------------------------------------------------------
// [SECTION] Early painting
// ---------------------------------------------------------------------------
namespace {

// Two workers, like the renderer's painters: the full-screen canvases are floats, four
// times the texture, and more of them at once would only pile up in memory. The state is
// never destroyed, so a worker still running at exit touches nothing freed.
struct EarlyPainters {
    static constexpr int kMax = 2;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::packaged_task<std::vector<uint8_t>()>> queue;
    // Worker threads alive, not pictures left; a worker leaves only when it finds the queue empty.
    int running = 0;
    int open = 0;  // EarlyPainting scopes
};

EarlyPainters& TheEarlyPainters() {
    static EarlyPainters* p = new EarlyPainters;
    return *p;
}

}  // namespace

EarlyPainting::EarlyPainting() {
    std::lock_guard lock(TheEarlyPainters().mutex);
    ++TheEarlyPainters().open;
}

// Closing the scope neither waits for nor cancels pictures already queued.
EarlyPainting::~EarlyPainting() {
    std::lock_guard lock(TheEarlyPainters().mutex);
    --TheEarlyPainters().open;
}

bool PaintingEarly() {
    std::lock_guard lock(TheEarlyPainters().mutex);
    return TheEarlyPainters().open > 0;
}

std::function<std::vector<uint8_t>()> PaintEarly(std::function<std::vector<uint8_t>()> paint) {
    std::packaged_task<std::vector<uint8_t>()> task(std::move(paint));
    // std::function needs a copyable callable and a future can only be moved, hence the shared
    // pointer. An exception thrown while painting comes out of get().
    auto result = std::make_shared<std::future<std::vector<uint8_t>>>(task.get_future());
#ifdef __EMSCRIPTEN__
    task();  // no threads in the browser build
#else
    EarlyPainters& p = TheEarlyPainters();
    std::lock_guard lock(p.mutex);
    p.queue.push_back(std::move(task));
    // Three pictures queued in quick succession start two workers; the third waits for whichever
    // is free first.
    if (p.running < EarlyPainters::kMax) {
        ++p.running;
        std::thread([&p] {
            for (;;) {
                std::packaged_task<std::vector<uint8_t>()> next;
                {
                    std::lock_guard lock(p.mutex);
                    // The empty check and the count drop happen under the lock PaintEarly pushes
                    // with. Otherwise a picture could be queued behind a worker that is about to
                    // leave, and nobody would paint it.
                    if (p.queue.empty()) {
                        --p.running;
                        p.idle.notify_all();
                        return;
                    }
                    next = std::move(p.queue.front());
                    p.queue.pop_front();
                }
                // Runs outside the lock, so the other worker and new requests are not held up by a
                // painting.
                next();
            }
        }).detach();
    }
#endif
    return [result] { return result->get(); };
}

void FinishEarlyPainting() {
    EarlyPainters& p = TheEarlyPainters();
    std::unique_lock lock(p.mutex);
    // No running worker also means an empty queue, so this one test covers both.
    p.idle.wait(lock, [&p] { return p.running == 0; });
}

namespace {

struct Guard {
    std::mutex mutex;
    std::condition_variable idle;
    int painting = 0;
    bool closed = false;
};

Guard& TheGuard() {
    static Guard* g = new Guard;  // never destroyed: workers may still ask it at exit
    return *g;
}

}  // namespace

std::function<std::vector<uint8_t>()> Guarded(int w, int h, std::function<std::vector<uint8_t>()> paint) {
    return [w, h, paint = std::move(paint)] {
        Guard& g = TheGuard();
        {
            // Checking the gate and counting the painting are one step: FinishPainting either sees
            // this painting and waits for it, or has already closed the gate and it comes out
            // blank.
            std::lock_guard lock(g.mutex);
            if (g.closed) return std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0);
            ++g.painting;
        }
        std::vector<uint8_t> pixels = paint();
        std::lock_guard lock(g.mutex);
        if (--g.painting == 0) g.idle.notify_all();
        return pixels;
    };
}

void FinishPainting() {
    Guard& g = TheGuard();
    {
        std::unique_lock lock(g.mutex);
        // Closed before waiting, so the count can only fall from here. The gate does not open
        // again.
        g.closed = true;
        g.idle.wait(lock, [&g] { return g.painting == 0; });
    }
    FinishEarlyPainting();
}

float RoundBox(Vec2 p, Vec2 centre, Vec2 half, float r) {
    // Measures to a box shrunk by r, then takes r off again, which rounds the corners; r should
    // not exceed the smaller half size. For half (10, 5), r 2 and a point 12 to the right, q is
    // (4, -3) and the result 4 - 2 = 2.
    const Vec2 q = glm::abs(p - centre) - half + Vec2(r);
    return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float Circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float Arc(Vec2 p, Vec2 c, float r, float width, float from, float to) {
    const Vec2 d = p - c;
    // y is negated because rows run down while angles run counter-clockwise.
    const float a = std::atan2(-d.y, d.x);
    auto inside = [&](float ang) {
        // Angles are measured on from `from` and wrapped into one turn, so an arc may cross zero:
        // from 5.5 to 0.5 spans about 1.28, and angle 0 lies 0.78 into it. Equal angles give a
        // zero span, not a full ring.
        float t = std::fmod(ang - from, 6.2831853f);
        if (t < 0) t += 6.2831853f;
        return t <= std::fmod(to - from + 6.2831853f, 6.2831853f);
    };
    if (inside(a)) return std::fabs(glm::length(d) - r) - width * 0.5f;
    // Beyond the sweep the nearer end point counts, as a disc of half the width, which makes the
    // round ends.
    const Vec2 e0 = c + Vec2(std::cos(from), -std::sin(from)) * r;
    const Vec2 e1 = c + Vec2(std::cos(to), -std::sin(to)) * r;
    return std::min(glm::length(p - e0), glm::length(p - e1)) - width * 0.5f;
}

float Triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    auto edge = [&](Vec2 u, Vec2 v) {
        const Vec2 e = v - u, w = p - u;
        // Clamping keeps the nearest point on the segment instead of its endless line. The corners
        // must differ, since the squared edge length is the divisor.
        const Vec2 proj = u + e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        return glm::length(p - proj);
    };
    const float d = std::min({edge(a, b), edge(b, c), edge(c, a)});
    auto side = [&](Vec2 u, Vec2 v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
    const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
    // Inside means the same side of all three edges; accepting both signs lets the corners come in
    // either winding.
    const bool in = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    return in ? -d : d;
}

}  // namespace content::paint
