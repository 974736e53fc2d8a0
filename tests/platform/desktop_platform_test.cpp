// The desktop's platform calls: the log line on stderr, and a process started with its
// argument passed whole, without a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/app.h"
#include "engine/scene.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

TEST(DesktopPlatformTest, WritesTheLogToStderrWithTheGamesPrefix) {
    testing::internal::CaptureStderr();
    DesktopPlatform().WriteLog("no scene named \"x\"");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "torqueline: no scene named \"x\"\n");
}

TEST(DesktopPlatformTest, StartsAProgramWithOneArgumentAndNoShell) {
    const fs::path dir = fs::path(TORQUELINE_TEST_TMP) / "desktop_platform";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Through a shell this would make "a", "b" and run "c"; as one argument it is one file.
    const fs::path file = dir / "a b;c $(d)";
    ASSERT_TRUE(DesktopPlatform().StartProcess("touch", file.string()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(file));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    fs::remove_all(dir);
}

TEST(DesktopPlatformTest, AProgramThatDoesNotExistIsNotStarted) {
    EXPECT_FALSE(DesktopPlatform().StartProcess("torqueline-no-such-opener", "https://example.org"));
}

}  // namespace
