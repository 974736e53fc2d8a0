// F12 screenshots: every shot a new file, however fast they come, and never one written
// over an existing file or through a link planted at its name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/app.h"
#include "engine/render.h"
#include "support/test_files.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

using test_files::Slurp;

class ScreenshotsTest : public ::testing::Test {
protected:
    fs::path dir;
    Image image;
    // 2027-01-04 12:34:56.789 UTC
    std::chrono::system_clock::time_point when =
        std::chrono::system_clock::from_time_t(1799066096) + std::chrono::milliseconds(789);
    void SetUp() override {
        dir = fs::path(TORQUELINE_TEST_TMP) /
              (std::string("screenshots_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        image.width = 4;
        image.height = 2;
        // Four bytes a pixel, 4 * 2 * 4 = 32 in all; the buffer's length has to agree with the
        // width and height set above.
        image.rgba.assign(4 * 2 * 4, 200);
    }
};

TEST_F(ScreenshotsTest, NamesCarryTheMillisecondAndThenACounter) {
    const std::string first = ScreenshotFileName(when);
    ASSERT_EQ(first.size(), std::string("torqueline-20270104-123456-789.png").size()) << first;
    // The prefix stops before the last digit of the day, and the hour is not checked, so the test
    // holds whether the name is in UTC or local time.
    EXPECT_EQ(first.rfind("torqueline-2027010", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 8), "-789.png") << first;
    // The counter goes between the millisecond and the extension: cutting the four characters of
    // ".png" and adding "-2.png" gives a name ending in "-789-2.png".
    EXPECT_EQ(ScreenshotFileName(when, 2), first.substr(0, first.size() - 4) + "-2.png");
    EXPECT_NE(ScreenshotFileName(when + std::chrono::milliseconds(1)), first);
    EXPECT_EQ(ScreenshotFileName(std::chrono::system_clock::from_time_t(1799066096)).substr(first.size() - 8),
              "-000.png");
}

// The same time is passed for each shot, so all of them start from one name and only the counter
// can keep them apart. The set would merge a path returned twice and its size would fall below 16.
TEST_F(ScreenshotsTest, ABurstInOneMillisecondGivesOneFileEach) {
    std::set<std::string> paths;
    for (int i = 0; i < 16; ++i) {
        std::string error;
        const std::string path = SaveNewScreenshot(image, dir.string(), when, &error);
        ASSERT_FALSE(path.empty()) << error;
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 16u);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++files;
        // A PNG file has the letters "PNG" in its second to fourth bytes, so this shows that each
        // file holds an image and is not just a reserved name.
        EXPECT_EQ(Slurp(e.path()).substr(1, 3), "PNG") << e.path();
    }
    EXPECT_EQ(files, 16u) << "no temporary file is left";
}

// The plain name and counter 2 are both taken, so the shot must land on counter 3. The folder is
// passed with a trailing slash, which must not be doubled in the returned path.
TEST_F(ScreenshotsTest, APlantedLinkOrFileAtTheNameIsPassedOver) {
    std::ofstream(dir / "victim.txt") << "precious";
    fs::create_symlink(dir / "victim.txt", dir / ScreenshotFileName(when));
    std::ofstream(dir / ScreenshotFileName(when, 2)) << "an earlier shot";
    std::string error;
    const std::string path = SaveNewScreenshot(image, (dir.string() + "/"), when, &error);
    EXPECT_EQ(path, (dir / ScreenshotFileName(when, 3)).string()) << error;
    EXPECT_EQ(Slurp(dir / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / ScreenshotFileName(when)));
    EXPECT_EQ(Slurp(dir / ScreenshotFileName(when, 2)), "an earlier shot");
}

TEST_F(ScreenshotsTest, AFolderThatCannotTakeItSaysWhy) {
    std::string error;
    EXPECT_EQ(SaveNewScreenshot(image, (dir / "missing").string(), when, &error), "");
    EXPECT_NE(error.find("cannot create: No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(SaveNewScreenshot(Image{}, dir.string(), when, &error), "");
    EXPECT_EQ(error, "no image to save");
    // "missing" would lie inside this folder, so being empty shows both that the absent folder was
    // not created and that the refused image left nothing behind.
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
