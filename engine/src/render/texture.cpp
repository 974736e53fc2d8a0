// Textures from RGBA pixels the content code makes: uploaded bottom row first (so v = 0
// is the image's bottom), mipmapped on request, never anisotropic on llvmpipe.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "gpu.h"

namespace eng {

using detail::Gpu;

namespace {

// Art painted ahead (TextureDef::paintAhead) goes to at most two worker threads, in the
// order it was made: enough to paint a screen's pictures beside its set-up, and few
// enough that their canvases (floats, four times the texture) never pile up in memory.
// The workers end when the queue is empty; the state is never destroyed, so a worker
// finishing while the process exits touches nothing freed.
struct Painters {
    static constexpr int kMax = 2;
    std::mutex mutex;
    std::deque<std::packaged_task<std::vector<uint8_t>()>> queue;
    int running = 0;
};

Painters& ThePainters() {
    static Painters* p = new Painters;
    return *p;
}

std::future<std::vector<uint8_t>> PaintOnWorker(std::function<std::vector<uint8_t>()> paint) {
    std::packaged_task<std::vector<uint8_t>()> task(std::move(paint));
    std::future<std::vector<uint8_t>> result = task.get_future();
#ifdef __EMSCRIPTEN__
    // No threads in the browser build: paint now.
    task();
    return result;
#endif
    Painters& p = ThePainters();
    std::lock_guard lock(p.mutex);
    p.queue.push_back(std::move(task));
    if (p.running < Painters::kMax) {
        ++p.running;
        std::thread([&p] {
            for (;;) {
                std::packaged_task<std::vector<uint8_t>()> next;
                {
                    std::lock_guard lock(p.mutex);
                    if (p.queue.empty()) {
                        --p.running;
                        return;
                    }
                    next = std::move(p.queue.front());
                    p.queue.pop_front();
                }
                next();
            }
        }).detach();
    }
    return result;
}

}  // namespace

std::shared_ptr<Texture> Texture::Create(TextureDef def) { return std::make_shared<Texture>(std::move(def)); }

Texture::Texture(TextureDef def) : def_(std::move(def)) {
    assert(def_.width > 0 && def_.height > 0);
    assert(
        (def_.pixels.size() == size_t(def_.width) * size_t(def_.height) * 4 || (def_.pixels.empty() && def_.paint)) &&
        "RGBA8 pixels, width*height*4 bytes, or a paint function");
    Gpu().textures.push_back(this);
    if (def_.paint && def_.pixels.empty() && def_.paintAhead && Gpu().liveRenderers > 0) {
        painting_ = PaintOnWorker(std::move(def_.paint));
        def_.paint = nullptr;
    }
}

Texture::~Texture() {
    if (painting_.valid()) painting_.wait();  // what it paints may belong to us
    detail::TextureAccess::Forget(*this);
    detail::RemoveFrom(Gpu().textures, this);
}

void Texture::SetPixels(std::vector<uint8_t> rgba) {
    const size_t channels = alphaOnly_ ? 1 : 4;
    assert(rgba.size() == size_t(def_.width) * size_t(def_.height) * channels);
    (void)channels;
    if (painting_.valid()) painting_.wait();  // its pixels are not wanted any more
    painting_ = {};
    def_.pixels = std::move(rgba);
    def_.paint = nullptr;
    gpuOnly_ = false;
    dirty_ = true;
}

void Texture::PaintPixels() const {
    if (painting_.valid()) {
        def_.pixels = painting_.get();
        assert(def_.pixels.size() == size_t(def_.width) * size_t(def_.height) * 4 &&
               "paint makes width*height*4 bytes");
        return;
    }
    if (!def_.paint || !def_.pixels.empty()) return;
    def_.pixels = def_.paint();
    def_.paint = nullptr;  // and what it holds
    assert(def_.pixels.size() == size_t(def_.width) * size_t(def_.height) * 4 && "paint makes width*height*4 bytes");
}

const std::vector<uint8_t>& Texture::pixels() const {
    RestorePixels();
    return def_.pixels;
}

void Texture::RestorePixels() const {
    PaintPixels();
    if (!gpuOnly_) return;
    gpuOnly_ = false;
    if (!uploaded()) return;  // its context ended unannounced: nothing to read back
    const int w = def_.width, h = def_.height;
    const size_t row = size_t(w) * (alphaOnly_ ? 1 : 4);
    std::vector<uint8_t> flipped(row * size_t(h));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // WebGL cannot read a texture directly: read it through a framebuffer. An alpha-only
    // texture was uploaded as white RGBA there; its alpha is the fourth channel.
    {
        GLint boundFbo = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFbo);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(boundFbo));
        glDeleteFramebuffers(1, &fbo);
        if (alphaOnly_)
            for (size_t i = 0; i < flipped.size(); ++i) flipped[i] = rgba[i * 4 + 3];
        else flipped = std::move(rgba);
    }
#else
    glGetTexImage(GL_TEXTURE_2D, 0, alphaOnly_ ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
#endif
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    def_.pixels.resize(flipped.size());
    for (int y = 0; y < h; ++y) std::memcpy(&def_.pixels[size_t(y) * row], &flipped[size_t(h - 1 - y) * row], row);
}

Color Texture::GetPixel(int x, int y) const {
    // Has to come first: after an upload def_.pixels is empty.
    RestorePixels();
    assert(x >= 0 && y >= 0 && x < def_.width && y < def_.height);
    if (alphaOnly_) {
        const float a = def_.pixels[size_t(y) * size_t(def_.width) + size_t(x)] / 255.0f;
        return Color(1, 1, 1, a);
    }
    // y = 0 is the top row. At width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = &def_.pixels[(size_t(y) * size_t(def_.width) + size_t(x)) * 4];
    return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

void Texture::SetWrap(TextureWrap w) {
    def_.wrap = w;
    // Applied by the next glTexture(), which leaves the pixels alone if just the parameters
    // changed.
    paramsDirty_ = true;
}

void Texture::SetFilter(TextureFilter f) {
    def_.filter = f;
    paramsDirty_ = true;
}

// A GL name means something only in the context that made it; the generation tells whether that is
// still the current one.
bool Texture::uploaded() const { return tex_ != 0 && gpuGeneration_ == Gpu().generation; }

uint32_t Texture::glTexture() {
    detail::DetectCaps(true);
    if (tex_ && gpuGeneration_ != Gpu().generation) {
        tex_ = 0;  // from a context that is gone
        dirty_ = paramsDirty_ = true;
    }
    if (!tex_) {
        glGenTextures(1, &tex_);
        gpuGeneration_ = Gpu().generation;
        dirty_ = paramsDirty_ = true;
    }
    if (!dirty_ && !paramsDirty_) return tex_;

    glBindTexture(GL_TEXTURE_2D, tex_);
    const bool mips = def_.mipmaps;
    if (dirty_) {
        PaintPixels();
        const int w = def_.width, h = def_.height;
        const size_t channels = alphaOnly_ ? 1 : 4;
        const size_t row = size_t(w) * channels;
        // GL's first row is the bottom one; images come top row first. (No pixels: a GPU
        // copy lost with a context that ended unannounced; the storage stays undefined.)
        std::vector<uint8_t> flipped(def_.pixels.size());
        if (!flipped.empty())
            for (int y = 0; y < h; ++y)
                std::memcpy(&flipped[size_t(y) * row], &def_.pixels[size_t(h - 1 - y) * row], row);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (alphaOnly_) {
#ifdef __EMSCRIPTEN__
            // WebGL has no texture swizzle: widen the atlas to white with its alpha.
            std::vector<uint8_t> rgba(flipped.size() * 4, 255);
            for (size_t i = 0; i < flipped.size(); ++i) rgba[i * 4 + 3] = flipped[i];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.empty() ? nullptr : rgba.data());
#else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE,
                         flipped.empty() ? nullptr : flipped.data());
            // Sampled as white with the atlas in alpha, like any RGBA texture.
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         flipped.empty() ? nullptr : flipped.data());
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (mips) glGenerateMipmap(GL_TEXTURE_2D);
        gpuBytes_ = 0;
        for (int lw = w, lh = h;; lw = std::max(1, lw / 2), lh = std::max(1, lh / 2)) {
#ifdef __EMSCRIPTEN__
            gpuBytes_ += size_t(lw) * size_t(lh) * 4;  // alpha-only atlases go up as white RGBA
#else
            gpuBytes_ += size_t(lw) * size_t(lh) * channels;
#endif
            if (!mips || (lw == 1 && lh == 1)) break;
        }
        // Nothing on the CPU reads textures while racing; the GPU copy is the one kept,
        // read back if the pixels are asked for or the copy is released.
        std::vector<uint8_t>().swap(def_.pixels);
        gpuOnly_ = true;
        dirty_ = false;
    }
    if (paramsDirty_) {
        GLint wrap = GL_REPEAT;
        if (def_.wrap == TextureWrap::Clamp) wrap = GL_CLAMP_TO_EDGE;
        if (def_.wrap == TextureWrap::Mirror) wrap = GL_MIRRORED_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        GLint mag = def_.filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
        GLint min = mag;
        if (mips) {
            switch (def_.filter) {
                case TextureFilter::Point: min = GL_NEAREST_MIPMAP_NEAREST; break;
                case TextureFilter::Bilinear: min = GL_LINEAR_MIPMAP_NEAREST; break;
                case TextureFilter::Trilinear: min = GL_LINEAR_MIPMAP_LINEAR; break;
            }
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        if (Gpu().anisotropicAllowed) {
            const float level = std::min(std::max(def_.anisoLevel, 1.0f), Gpu().maxAnisotropy);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
        }
        paramsDirty_ = false;
    }
    return tex_;
}

namespace detail {

void TextureAccess::Release(Texture& t) {
    // Has to run before Forget, since reading back needs tex_ and its generation.
    if (t.gpuOnly_) t.RestorePixels();  // the texture lives on and may upload again
    Forget(t);
}

// Setting both dirty flags makes the next glTexture() build the texture anew.
void TextureAccess::Forget(Texture& t) {
    if (t.tex_) QueueDelete(GlKind::Texture, t.tex_, t.gpuGeneration_);
    t.tex_ = 0;
    t.gpuBytes_ = 0;
    t.dirty_ = t.paramsDirty_ = true;
}

std::shared_ptr<Texture> TextureAccess::CreateAlpha(std::string name, int w, int h, std::vector<uint8_t> alpha) {
    assert(alpha.size() == size_t(w) * size_t(h));
    // Build through a placeholder RGBA def to keep the constructor's checks simple.
    TextureDef def{.name = std::move(name),
                   .width = 1,
                   .height = 1,
                   .pixels = {0, 0, 0, 0},
                   .mipmaps = true,
                   .wrap = TextureWrap::Clamp,
                   .filter = TextureFilter::Trilinear};
    auto t = std::make_shared<Texture>(std::move(def));
    t->def_.width = w;
    t->def_.height = h;
    t->def_.pixels = std::move(alpha);
    t->alphaOnly_ = true;
    return t;
}

}  // namespace detail
}  // namespace eng
