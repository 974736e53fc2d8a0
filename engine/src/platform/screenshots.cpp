// F12 screenshots: each one a new file, named after the moment it was taken.
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "engine/app.h"
#include "engine/output_file.h"
#include "engine/render.h"

namespace eng {

std::string ScreenshotFileName(std::chrono::system_clock::time_point when, int attempt) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[48];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[96];
    if (attempt > 1)
        std::snprintf(name, sizeof name, "torqueline-%s-%03lld-%d.png", stamp, ms < 0 ? ms + 1000 : ms, attempt);
    else std::snprintf(name, sizeof name, "torqueline-%s-%03lld.png", stamp, ms < 0 ? ms + 1000 : ms);
    return name;
}

std::string SaveNewScreenshot(const Image& image, const std::string& dir, std::chrono::system_clock::time_point when,
                              std::string* error) {
    const std::string png = image.EncodePng();
    if (png.empty()) {
        if (error) *error = "no image to save";
        return {};
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // A taken name (an earlier shot in the same millisecond, or anything planted there,
    // a link included) is never written over: the next attempt gets the next number.
    constexpr int kAttempts = 1000;
    std::string why;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::string path = prefix + ScreenshotFileName(when, attempt);
        int code = 0;
        if (WriteOutputFile(path, png, &why, OutputFile::Existing::Keep, &code)) return path;
        if (code != EEXIST) break;
    }
    if (error) *error = why;
    return {};
}

}  // namespace eng
