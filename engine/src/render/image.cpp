// Read-back images and PNG writing (stb_image_write, implemented in libstb).
#include <stb_image_write.h>

#include <cassert>

#include "engine/output_file.h"
#include "engine/render.h"

namespace eng {

// Reads single pixels from an RGBA byte image and writes the image as PNG. SavePng passes the
// bytes from EncodePng to WriteOutputFile; an empty string is how EncodePng reports dimensions
// that do not match the data, or a failed encode.
Color Image::Pixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height);
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

std::string Image::EncodePng() const {
    std::string png;
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return png;
    // The flip setting is global to stb_image_write, so it is set before each encode.
    stbi_flip_vertically_on_write(0);
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) png.clear();
    return png;
}

bool Image::SavePng(const std::string& path, std::string* error) const {
    const std::string png = EncodePng();
    if (png.empty()) {
        if (error) *error = path + ": no image to write";
        return false;
    }
    return WriteOutputFile(path, png, error);
}

}  // namespace eng
