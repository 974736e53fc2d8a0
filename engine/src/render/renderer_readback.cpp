// Pixels back from the renderer's framebuffer: images and screenshots.
#include <cstring>

#include "renderer_impl.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Read-back
// ---------------------------------------------------------------------------
Image Renderer::ReadPixels() const {
    Image img;
    img.width = width_;
    img.height = height_;
    std::vector<uint8_t> raw(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    if (framebuffer_ == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    img.rgba.resize(raw.size());
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = &img.rgba[size_t(y) * row];
        std::memcpy(dst, &raw[size_t(height_ - 1 - y) * row], row);
        // A window shows no alpha; blending leaves partial alpha in the buffer.
        for (size_t x = 3; x < row; x += 4) dst[x] = 255;
    }
    return img;
}

bool Renderer::SaveScreenshot(const std::string& path, std::string* error) const {
    return ReadPixels().SavePng(path, error);
}

}  // namespace eng
