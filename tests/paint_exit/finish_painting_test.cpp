// The end of the program and the art's painters: FinishPainting waits for a painting
// under way and turns the ones not yet started into blank pictures, so no worker paints
// into the exit. (Its own executable: the end of painting cannot be undone in a process.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "content/art/paint.h"

namespace {

TEST(FinishPainting, WaitsForThePaintingUnderWayAndBlanksTheRest) {
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    std::atomic<int> painted{0};
    auto slow = content::paint::Guarded(2, 1, [&] {
        started.set_value();
        go.wait();
        ++painted;
        return std::vector<uint8_t>(8, 7);
    });
    auto later = content::paint::Guarded(3, 2, [&] {
        ++painted;
        return std::vector<uint8_t>(24, 9);
    });
    // Before the end, a guarded function paints as its own would.
    EXPECT_EQ(content::paint::Guarded(1, 1,
                                      [] {
                                          return std::vector<uint8_t>{1, 2, 3, 4};
                                      })(),
              (std::vector<uint8_t>{1, 2, 3, 4}));

    auto worker = std::async(std::launch::async, slow);
    started.get_future().wait();
    auto finishing = std::async(std::launch::async, [] { content::paint::FinishPainting(); });
    EXPECT_EQ(finishing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the end waits for the painting under way";
    release.set_value();
    finishing.wait();
    EXPECT_EQ(worker.get(), std::vector<uint8_t>(8, 7));
    // After it, a painting not yet started gives a blank picture of its size.
    EXPECT_EQ(later(), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(painted.load(), 1);
}

}  // namespace
