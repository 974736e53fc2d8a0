// The centre-line and the layout builder: laps close and measure what the data asks,
// heights follow their keys without overshoot, and the road frame banks into bends.
#include "content/track/centre_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/track/track_layout.h"
#include "track_fixture.h"

namespace content::test {
namespace {

TEST(CentreLine, MountainValleyLapMeasuresExactlyTheDataLength) {
    const CentreLine& cl = MountainValley().centre;
    EXPECT_NEAR(cl.length(), 2050.0f, 0.05f);
    // Samples are a metre apart, measured along the curve, and the loop closes.
    const auto& s = cl.samples();
    ASSERT_EQ(s.size(), 2050u);
    for (size_t i = 0; i < s.size(); ++i) {
        float d = glm::length(s[(i + 1) % s.size()].position - s[i].position);
        ASSERT_NEAR(d, cl.step(), 0.02f) << "sample " << i;
    }
    // Control point 0 is the finish line.
    EXPECT_LT(glm::length(s[0].position - cl.points()[0].position), 1e-3f);
}

TEST(CentreLine, FrameIsOrthonormalAndBanksIntoBends) {
    const CentreLine& cl = MountainValley().centre;
    int bankedRight = 0, bankedLeft = 0;
    for (const auto& c : cl.samples()) {
        ASSERT_NEAR(glm::length(c.forward), 1.0f, 1e-3f);
        ASSERT_NEAR(glm::length(c.right), 1.0f, 1e-3f);
        ASSERT_NEAR(glm::dot(c.forward, c.right), 0.0f, 1e-3f);
        ASSERT_NEAR(glm::dot(c.up, c.right), 0.0f, 1e-3f);
        ASSERT_GT(c.up.y, 0.9f);
        // A right-hand bend lowers the right edge (the inside), a left-hand bend the left.
        if (c.curvature > 1.0f / 30.0f) {
            EXPECT_LT(c.right.y, 0.0f) << "s " << c.s;
            ++bankedRight;
        }
        if (c.curvature < -1.0f / 60.0f) {
            EXPECT_GT(c.right.y, 0.0f) << "s " << c.s;
            ++bankedLeft;
        }
    }
    EXPECT_GT(bankedRight, 50);
    EXPECT_GT(bankedLeft, 50);
}

TEST(CentreLine, AtInterpolatesAndWrapsRoundTheLap) {
    const CentreLine& cl = MountainValley().centre;
    const float L = cl.length();
    struct Case {
        float s, same;
    };
    for (Case k : {Case{-10.0f, L - 10.0f}, Case{L + 3.5f, 3.5f}, Case{2 * L + 100.0f, 100.0f}}) {
        EXPECT_LT(glm::length(cl.At(k.s).position - cl.At(k.same).position), 1e-2f) << k.s;
        EXPECT_NEAR(cl.Wrap(k.s), k.same, 1e-2f);
    }
    EXPECT_NEAR(cl.Delta(L - 5.0f, 5.0f), 10.0f, 1e-3f);
    EXPECT_NEAR(cl.Delta(5.0f, L - 5.0f), -10.0f, 1e-3f);
    // Halfway between two samples lies halfway between them.
    glm::vec3 mid = (cl.samples()[10].position + cl.samples()[11].position) * 0.5f;
    EXPECT_LT(glm::length(cl.At(10.5f * cl.step()).position - mid), 1e-3f);
}

// ---------------------------------------------------------------------------
TEST(TrackLayoutBuilder, ClosesLapsOfManyShapes) {
    struct Case {
        const char* name;
        void (*build)(TrackLayoutBuilder&);
        float turning;  // net heading change, degrees
    };
    const Case cases[] = {
        {"rounded square, rough lengths",
         [](TrackLayoutBuilder& b) {
             for (int i = 0; i < 4; ++i) b.Straight(100.0f + 17.0f * i, true).Turn(30.0f, 90.0f);
         },
         360.0f},
        {"anticlockwise with a hairpin pair",
         [](TrackLayoutBuilder& b) {
             b.Straight(150, true).Turn(20, -180).Straight(60, true).Turn(15, 180).Straight(80, true).Turn(60, -270);
             b.Straight(40, true).Turn(50, -90);
         },
         -360.0f},
        {"triangle-ish",
         [](TrackLayoutBuilder& b) {
             b.Straight(300, true).Turn(40, 120).Straight(250, true).Turn(40, 120).Straight(200, true).Turn(40, 120);
         },
         360.0f},
    };
    for (const Case& k : cases) {
        TrackLayoutBuilder b;
        k.build(b);
        auto pts = b.Close();
        EXPECT_LT(b.closingError(), 0.01f) << k.name;
        EXPECT_LT(b.headingError(), 0.01f) << k.name;
        ASSERT_GE(pts.size(), 8u) << k.name;
        // The control points are spaced evenly enough for the spline.
        for (size_t i = 0; i < pts.size(); ++i) {
            float d = glm::length(pts[(i + 1) % pts.size()].position - pts[i].position);
            EXPECT_LT(d, 8.5f) << k.name << " point " << i;
            EXPECT_GT(d, 0.3f) << k.name << " point " << i;
        }
        // Net turning tells clockwise from anticlockwise.
        TrackData data;
        data.points = pts;
        CentreLine cl = CentreLine::Build(data);
        float sum = 0;
        for (const auto& c : cl.samples()) sum += glm::degrees(c.curvature) * cl.step();
        EXPECT_NEAR(sum, k.turning, 3.0f) << k.name;
    }
}

TEST(TrackLayoutBuilder, HeightsPassThroughTheirKeysWithoutOvershoot) {
    TrackLayoutBuilder b(2.0f, 4.0f);
    b.Straight(100, true).Height(10.0f).Turn(40, 90).Height(30.0f);
    const int levelFrom = b.Mark();
    b.Straight(100, true).Height(30.0f);
    const int levelTo = b.Mark();
    b.Turn(40, 90).Height(12.0f).Straight(100, true).Turn(40, 90).Height(2.0f).Straight(100, true).Turn(40, 90);
    auto pts = b.Close();
    float lo = 1e9f, hi = -1e9f;
    for (const auto& p : pts) {
        lo = std::min(lo, p.position.y);
        hi = std::max(hi, p.position.y);
    }
    EXPECT_NEAR(pts[0].position.y, 2.0f, 1e-3f);
    EXPECT_GE(lo, 2.0f - 1e-3f);
    EXPECT_LE(hi, 30.0f + 1e-3f);
    EXPECT_NEAR(hi, 30.0f, 1e-3f);
    // Between two equal keys the road stays level: no dip, no hump.
    for (int i = b.PointOfMark(levelFrom); i <= b.PointOfMark(levelTo); ++i)
        EXPECT_NEAR(pts[size_t(i)].position.y, 30.0f, 1e-3f) << "point " << i;
}

TEST(TrackLayoutBuilder, MarksNameTheControlPointWhereTheyWereMade) {
    TrackLayoutBuilder b;
    b.Straight(120, true);
    int bend = b.Mark();
    b.Turn(50, 90).Straight(120, true);
    int after = b.Mark();
    b.Turn(50, 90).Straight(120, true).Turn(50, 90).Straight(120, true).Turn(50, 90);
    auto pts = b.Close();
    TrackData data;
    data.points = pts;
    CentreLine cl = CentreLine::Build(data);
    // The first mark sits where the first bend begins: straight before, curving after.
    float s = cl.PointDistance(b.PointOfMark(bend));
    EXPECT_NEAR(std::fabs(cl.At(s - 20).curvature), 0.0f, 1e-3f);
    EXPECT_GT(std::fabs(cl.At(s + 30).curvature), 1.0f / 60.0f);
    // The second lies a bend and a straight later.
    float s2 = cl.PointDistance(b.PointOfMark(after));
    EXPECT_GT(s2 - s, 120.0f);
}

}  // namespace
}  // namespace content::test
