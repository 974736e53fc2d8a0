// Clips and WAV files.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "engine/audio.h"

using namespace eng;

TEST(AudioClip, KeepsPcmAndKnowsItsLength) {
    auto stereo = AudioClip::Create(
        {.name = "st", .sampleRate = 22050, .channels = 2, .samples = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.0f}});
    EXPECT_EQ(stereo->name(), "st");
    // Six interleaved samples over two channels make three frames, and the length counts frames,
    // not samples.
    EXPECT_EQ(stereo->frames(), 3u);
    EXPECT_FLOAT_EQ(stereo->length(), 3.0f / 22050);
    // Full scale is 32767 on both sides: 0.5 becomes 16383.5 and rounds to 16384, while 2 and -3
    // are held at the limits.
    const std::vector<int16_t> want = {0, 32767, -32767, 16384, 32767, -32767};  // clipped
    EXPECT_EQ(std::vector<int16_t>(stereo->pcm().begin(), stereo->pcm().end()), want);
    EXPECT_NE(stereo->id(), AudioClip::Create({.name = "other"})->id());
}

// Each case breaks one rule: too many channels, three samples that do not divide into stereo
// frames, or a rate of zero, by which no length can be computed. Create must still return a clip
// that can be queried.
TEST(AudioClip, MalformedDefinitionGivesAnEmptyClip) {
    struct Case {
        const char* what;
        AudioClipDef def;
    } cases[] = {
        {"three channels", {.name = "a", .channels = 3, .samples = {0, 0, 0}}},
        {"odd stereo", {.name = "b", .channels = 2, .samples = {0, 0, 0}}},
        {"no rate", {.name = "c", .sampleRate = 0, .samples = {0, 0}}},
    };
    for (auto& c : cases) {
        auto clip = AudioClip::Create(c.def);
        EXPECT_EQ(clip->frames(), 0u) << c.what;
        EXPECT_EQ(clip->length(), 0.0f) << c.what;
    }
}

// Runs each case through both ways of supplying samples. The promised frame count wins over what
// the callback delivers, so frames() and length() stay true before and after the samples are made.
TEST(AudioClip, MadeOnDemandOnceWithTheLengthItPromised) {
    struct Case {
        const char* what;
        std::vector<float> made;
        std::vector<int16_t> want;  // two stereo frames
    } cases[] = {
        {"as promised", {0.5f, -0.5f, 1.0f, 0.0f}, {16384, -16383, 32767, 0}},
        {"too short: padded with silence", {0.5f, -0.5f}, {16384, -16383, 0, 0}},
        {"too long: cut", {0.5f, -0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, {16384, -16383, 32767, 0}},
    };
    // Made whole, or streamed in pieces of 1 or 3 samples (a piece across the promised end).
    for (int piece : {0, 1, 3})
        for (auto& c : cases) {
            SCOPED_TRACE(piece);
            int calls = 0;
            // Two frames of two channels promise four samples; the cases deliver four, two and
            // six.
            AudioClipDef def{.name = "song", .sampleRate = 32000, .channels = 2, .frames = 2};
            // Piece 0 stands for the make callback, which returns all samples at once; other
            // values are the chunk size for stream.
            if (piece == 0) {
                def.make = [&] {
                    ++calls;
                    return c.made;
                };
            } else {
                def.stream = [&](const AudioClipDef::SampleSink& out) {
                    ++calls;
                    // With pieces of 3, the six-sample case sends samples 0 to 2 and then 3 to 5,
                    // so the cut falls inside the second piece. The min shortens the last piece
                    // when the count does not divide evenly.
                    for (size_t i = 0; i < c.made.size(); i += size_t(piece))
                        out(std::span<const float>(c.made).subspan(i, std::min(size_t(piece), c.made.size() - i)));
                };
            }
            auto clip = AudioClip::Create(std::move(def));
            // Its shape is known before anything is made.
            EXPECT_EQ(clip->frames(), 2u) << c.what;
            EXPECT_FLOAT_EQ(clip->length(), 2.0f / 32000) << c.what;
            EXPECT_FALSE(clip->ready()) << c.what;
            // Create and the shape queries must not run the callback; the pcm() call below is what
            // triggers it.
            EXPECT_EQ(calls, 0) << c.what;
            EXPECT_EQ(std::vector<int16_t>(clip->pcm().begin(), clip->pcm().end()), c.want) << c.what;
            EXPECT_TRUE(clip->ready()) << c.what;
            EXPECT_EQ(clip->frames(), 2u) << c.what;
            // Neither a second read nor a late Prepare may run the callback again, so the count
            // stays at 1.
            clip->pcm();
            clip->Prepare();  // nothing left to make
            EXPECT_EQ(calls, 1) << c.what;
        }
}

// Compares a clip prepared in the background with one built directly from the same samples; both
// must hold identical PCM.
TEST(AudioClip, PreparedClipIsMadeOnAWorkerAndReadTheSame) {
    std::vector<float> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 100) / 100.0f;
    auto eager = AudioClip::Create({.name = "a", .samples = samples});
    // Atomic because the callback may run on a worker thread while the count belongs to the test's
    // thread.
    std::atomic<int> calls{0};
    auto lazy = AudioClip::Create({.name = "b", .frames = samples.size(), .make = [&] {
                                       ++calls;
                                       return samples;
                                   }});
    lazy->Prepare();
    // The second request may arrive while the first is still running and must not start another
    // making.
    lazy->Prepare();
    const auto got = lazy->pcm();  // waits for the worker
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.end()),
              std::vector<int16_t>(eager->pcm().begin(), eager->pcm().end()));
    EXPECT_EQ(calls.load(), 1);
}

TEST(Wav, RoundTripsSixteenBitPcm) {
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "/roundtrip.wav";
    std::vector<float> s;
    // The 0.8 amplitude stays below full scale, so clipping cannot disturb the comparison.
    for (int i = 0; i < 1000; ++i) s.push_back(float(std::sin(i * 0.05)) * 0.8f);
    ASSERT_TRUE(WriteWav(path, s, 2, 32000));
    const WavData w = ReadWav(path);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.sampleRate, 32000);
    ASSERT_EQ(w.samples.size(), s.size());
    // Allows one 16-bit step, since the floats are quantized when written.
    for (size_t i = 0; i < s.size(); ++i) ASSERT_NEAR(w.samples[i], s[i], 1.0f / 32767) << i;
    // A 44-byte header, then 1000 samples of two bytes each; the 1000 count both channels
    // together, so this is 500 stereo frames.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 2000u);
}

TEST(Wav, ReadingSomethingElseGivesNothing) {
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "/not_a.wav";
    std::filesystem::create_directories(TORQUELINE_TEST_TMP);
    FILE* f = std::fopen(path.c_str(), "wb");
    // The RIFF and WAVE marks are in their places but no format or data chunk follows, so checking
    // the marks alone would not be enough.
    std::fputs("RIFF....WAVEjunk", f);
    std::fclose(f);
    // Zero channels is how ReadWav reports failure, for a malformed file and a missing one alike.
    EXPECT_EQ(ReadWav(path).channels, 0);
    EXPECT_EQ(ReadWav(path + ".missing").channels, 0);
    EXPECT_FALSE(WriteWav("/nonexistent-dir/x.wav", std::vector<float>{0.0f}, 1, 44100));
}
