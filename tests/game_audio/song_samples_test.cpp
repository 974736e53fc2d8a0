// The songs' samples, as the player hears them (their 16-bit clips), held to what they
// were when each song was synthesised whole: making them in pieces, straight into the
// clip, must give exactly the same songs.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "content/audio/GameSounds.h"

namespace {

uint64_t Fnv1a(std::span<const int16_t> pcm) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t v : pcm) {
        for (int b = 0; b < 2; ++b) {
            h ^= uint8_t(uint16_t(v) >> (8 * b));
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(SongSamples, EverySongIsTheOneSynthesisedWhole) {
    struct Case {
        uint64_t seed;
        const char* song;
        size_t frames;
        uint64_t hash;
    } cases[] = {
        {sounds::kDefaultSoundSeed, "menuMusic", 1170286, 0xfcf6f14eb87bc82cull},
        {sounds::kDefaultSoundSeed, "raceMusic", 1066667, 0x4226e4ce0c623d9aull},
        {sounds::kDefaultSoundSeed, "raceBackground", 213333, 0x76351edd4887d981ull},
        {7, "menuMusic", 1193010, 0x5b9dbd70aa04dbc1ull},
        {7, "raceBackground", 211862, 0xf1a895caf157bc87ull},
    };
    for (const Case& c : cases) {
        const sounds::GameSounds set = sounds::BuildGameSounds(c.seed);
        const eng::ClipRef& clip = std::string(c.song) == "menuMusic"   ? set.menuMusic
                                   : std::string(c.song) == "raceMusic" ? set.raceMusic
                                                                        : set.raceBackground;
        const auto pcm = clip->pcm();
        EXPECT_EQ(clip->frames(), c.frames) << c.song << " " << c.seed;
        EXPECT_EQ(Fnv1a(pcm), c.hash) << c.song << " " << c.seed;
    }
}

}  // namespace
