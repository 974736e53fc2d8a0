// Art painted early, before a window and its renderer exist (the launch's first screen):
// the same pixels as art painted when first shown, painted without being asked for, and
// only for the pictures made ahead inside the early scope.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "content/art/paint.h"
#include "content/menus/menu_art.h"

namespace {

using content::paint::Canvas;
using content::paint::Color;

void Scene(Canvas& p) {
    p.Fill(Color(0.9f, 0.4f, 0.1f, 0.8f), [](content::paint::Vec2 q) {
        return content::paint::RoundBox(q, {24, 16}, {18, 10}, 5);
    });
    p.Text("GO", content::kMenuBoldFont, 14, {24, 16}, Color(1, 1, 1, 1));
}

TEST(EarlyArt, PaintsAtOnceTheSamePixelsAsOnDemand) {
    std::atomic<int> calls{0};
    auto counted = [&calls](Canvas& p) {
        ++calls;
        Scene(p);
    };
    const auto onDemand = content::paint::Deferred("early_test_plain", 48, 32, Scene, /*ahead=*/true);
    std::shared_ptr<eng::Texture> early, resampled, notAhead;
    {
        content::paint::EarlyPainting scope;
        EXPECT_TRUE(content::paint::PaintingEarly());
        early = content::paint::Deferred("early_test", 48, 32, counted, /*ahead=*/true);
        resampled = content::DeferredResampled("early_test_resampled", 24, 16, /*ahead=*/true, [] {
            Canvas p(48, 32);
            Scene(p);
            return content::ResampledPixels(p, 24, 16);
        });
        // Art a screen does not show at once waits to be shown, early scope or not.
        notAhead = content::paint::Deferred("early_test_later", 48, 32, counted, /*ahead=*/false);
    }
    EXPECT_FALSE(content::paint::PaintingEarly());
    content::paint::FinishEarlyPainting();
    EXPECT_EQ(calls.load(), 1) << "the early picture is painted without being asked for, the other one not";

    EXPECT_EQ(early->pixels(), onDemand->pixels());
    EXPECT_EQ(calls.load(), 1) << "reading it takes the early pixels, it does not paint again";
    Canvas p(48, 32);
    Scene(p);
    EXPECT_EQ(resampled->pixels(), content::ResampledPixels(p, 24, 16));
    EXPECT_EQ(notAhead->pixels(), onDemand->pixels());
    EXPECT_EQ(calls.load(), 2);
}

// Outside an early scope nothing changes: without a renderer, art made ahead is painted
// only when asked for (the headless runs).
TEST(EarlyArt, OutsideTheScopeAheadArtWaitsForARenderer) {
    std::atomic<int> calls{0};
    const auto tex = content::paint::Deferred(
        "early_test_outside", 8, 8,
        [&calls](Canvas& p) {
            ++calls;
            Scene(p);
        },
        /*ahead=*/true);
    content::paint::FinishEarlyPainting();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(tex->pixels().size(), 8u * 8u * 4u);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
