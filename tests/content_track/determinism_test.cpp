// Generation is a pure function of the track data: equal data, equal bytes; a different
// seed changes the scenery but not the road. Textures tile and average to their palette.
// The generator also serves the other scenery styles.
#include <gtest/gtest.h>

#include <cmath>

#include "content/track/track_layout.h"
#include "content/track/track_palette.h"
#include "content/track/track_textures.h"
#include "track_fixture.h"

namespace content::test {
namespace {

// A small lap for the styles the game's first track does not use.
TrackData SmallTrack(TerrainStyle style, TreeStyle trees, uint64_t seed) {
    TrackLayoutBuilder b(0.0f, 8.0f);
    b.Width(14.0f);
    b.Straight(180, true).Turn(40, 90).Height(6).Straight(120, true).Turn(35, 90).Straight(160, true).Height(3);
    b.Turn(45, 90).Straight(110, true).Turn(40, 90);
    TrackData d;
    d.name = "Test";
    d.seed = seed;
    d.points = b.Close();
    d.scenery.terrain = style;
    d.scenery.trees = trees;
    d.scenery.buildings = style == TerrainStyle::City;
    d.scenery.terrainMargin = 200.0f;
    d.race.checkpointCount = 40;
    d.race.checkpointSpacing = 18.0f;
    d.race.midwayAfterCheckpoint = 30;
    d.race.waypointCount = 24;
    d.race.waypointAnchors = {{1, 2}};
    return d;
}

TEST(Determinism, SameDataGivesIdenticalOutput) {
    const uint64_t first = HashGeneratedTrack(MountainValley());
    const GeneratedTrack again = GenerateTrack(MountainValleyTrack());
    EXPECT_EQ(HashGeneratedTrack(again), first);
    // Spot checks of the bytes themselves, in case the hash missed something.
    ASSERT_EQ(again.meshes.size(), MountainValley().meshes.size());
    for (size_t i = 0; i < again.meshes.size(); ++i) {
        ASSERT_EQ(again.meshes[i].positions, MountainValley().meshes[i].positions) << again.meshes[i].name;
        ASSERT_EQ(again.meshes[i].colours, MountainValley().meshes[i].colours) << again.meshes[i].name;
    }
    ASSERT_EQ(again.trees.size(), MountainValley().trees.size());
}

TEST(Determinism, TheSeedChangesTheSceneryButNotTheRoad) {
    TrackData other = MountainValleyTrack();
    other.seed += 1;
    const GeneratedTrack g = GenerateTrack(other);
    EXPECT_NE(HashGeneratedTrack(g), HashGeneratedTrack(MountainValley()));
    // Same lap, same checkpoints.
    ASSERT_EQ(g.centre.samples().size(), MountainValley().centre.samples().size());
    EXPECT_EQ(g.centre.samples()[777].position, MountainValley().centre.samples()[777].position);
    EXPECT_EQ(g.checkpoints[50].centre, MountainValley().checkpoints[50].centre);
    // Different forest.
    bool differs =
        g.trees.size() != MountainValley().trees.size() || g.trees[0].position != MountainValley().trees[0].position;
    EXPECT_TRUE(differs);
}

TEST(Textures, AreDeterministicTileAndMatchTheirPalette) {
    const TrackData& d = MountainValleyData();
    const TrackTextureSet a = GenerateTrackTextures(d);
    const TrackTextureSet b = GenerateTrackTextures(d);
    const TerrainPalette pal = PaletteFor(d.scenery.terrain);
    struct Case {
        TrackMaterial m;
        glm::vec3 mean;
    };
    for (Case k : {Case{TrackMaterial::Grass, pal.low}, Case{TrackMaterial::Rock, pal.steep},
                   Case{TrackMaterial::Snow, pal.high}}) {
        const TrackTexture& t = a[k.m];
        glm::vec3 m = MeanColour(t);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c], k.mean[c], 2.5f / 255.0f) << t.name;
    }
    for (size_t i = 0; i < kTrackMaterialCount; ++i) {
        const TrackTexture& t = a.byMaterial[i];
        EXPECT_EQ(t.rgba, b.byMaterial[i].rgba) << t.name;
        if (t.rgba.empty()) continue;
        ASSERT_EQ(t.rgba.size(), size_t(t.width * t.height * 4)) << t.name;
    }
    // Ground textures wrap without a seam: across the wrap the step from the last column to
    // the first is no bigger than between neighbouring columns inside the picture.
    for (TrackMaterial m : {TrackMaterial::Asphalt, TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow}) {
        const TrackTexture& t = a[m];
        auto lum = [&](int x, int y) {
            const uint8_t* p = &t.rgba[size_t((y * t.width + x) * 4)];
            return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
        };
        for (int axis = 0; axis < 2; ++axis) {
            double wrap = 0, inner = 0;
            const int n = axis == 0 ? t.width : t.height, other = axis == 0 ? t.height : t.width;
            // Low-pass first: single pixels are noise on purpose.
            auto band = [&](int k) {
                double s = 0;
                for (int o = 0; o < other; ++o) s += axis == 0 ? lum(k, o) : lum(o, k);
                return s / other;
            };
            wrap = std::fabs(band(n - 1) - band(0));
            for (int k = 1; k < n; ++k) inner += std::fabs(band(k) - band(k - 1));
            inner /= (n - 1);
            EXPECT_LT(wrap, inner * 4 + 1.0) << t.name << " axis " << axis;
        }
    }
    // The pine's tiers are cut out at their hem (the bottom rows), solid at the top.
    const TrackTexture& leaves = a[TrackMaterial::TreeLeaves];
    int holesBottom = 0, holesTop = 0;
    for (int x = 0; x < leaves.width; ++x) {
        holesBottom += leaves.rgba[size_t(((leaves.height - 3) * leaves.width + x) * 4 + 3)] < 128;
        holesTop += leaves.rgba[size_t((3 * leaves.width + x) * 4 + 3)] < 128;
    }
    EXPECT_GT(holesBottom, leaves.width / 2);
    EXPECT_EQ(holesTop, 0);
}

TEST(Styles, DesertAndCityTracksGenerateTheirOwnScenery) {
    struct Case {
        TerrainStyle style;
        TreeStyle trees;
        TrackMaterial ground;  // must appear
        TrackMaterial absent;  // must not
    };
    const Case cases[] = {
        {TerrainStyle::Desert, TreeStyle::Cactus, TrackMaterial::Sand, TrackMaterial::Snow},
        {TerrainStyle::City, TreeStyle::None, TrackMaterial::Building, TrackMaterial::Snow},
        {TerrainStyle::Alpine, TreeStyle::Palm, TrackMaterial::Grass, TrackMaterial::Sand},
    };
    for (const Case& k : cases) {
        const TrackData d = SmallTrack(k.style, k.trees, 99);
        const GeneratedTrack g = GenerateTrack(d);
        EXPECT_EQ(HashGeneratedTrack(g), HashGeneratedTrack(GenerateTrack(d)));
        bool has = false, hasAbsent = false;
        for (const auto& m : g.meshes)
            for (const auto& sub : m.submeshes) {
                has |= sub.material == k.ground && !sub.indices.empty();
                hasAbsent |= sub.material == k.absent && !sub.indices.empty();
            }
        EXPECT_TRUE(has) << TrackMaterialName(k.ground);
        EXPECT_FALSE(hasAbsent) << TrackMaterialName(k.absent);
        EXPECT_EQ(g.trees.empty(), k.trees == TreeStyle::None);
        // The race furniture follows the data, not Mountain Valley's numbers.
        EXPECT_EQ(g.checkpoints.size(), 40u);
        EXPECT_EQ(g.waypoints[0].nodes.size(), 24u);
        EXPECT_TRUE(g.shadowSwitches.empty());
        const TrackTextureSet tex = GenerateTrackTextures(d);
        EXPECT_FALSE(tex[k.ground].rgba.empty()) << TrackMaterialName(k.ground);
    }
}

}  // namespace
}  // namespace content::test
