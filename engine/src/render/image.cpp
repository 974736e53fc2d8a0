// Read-back images and PNG writing (stb_image_write, implemented in libstb).
#include <cassert>

#include <stb_image_write.h>

#include "engine/render.h"

namespace eng {

// Pixels are four bytes each, row after row: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) *
// 4 = 36.
Color Image::Pixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height);
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

bool Image::SavePng(const std::string& path) const {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
        return false;
    // The flip flag is global in stb_image_write, so it is set before each write.
    stbi_flip_vertically_on_write(0);
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace eng
