// The game's synthesised sounds: deterministic in their seed, the right shape (lengths,
// channels, loops that join without a seam, one-shots with quiet edges), distinct clicks,
// music with bass, body and drums, and the race background lining up with the race music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/audio/GameSounds.h"
#include "content/audio/SoundSynthesis.h"
#include "support/signal.h"

namespace sig = signal_test;

namespace {

std::vector<float> Floats(const eng::AudioClip& c) {
    std::vector<float> out(c.pcm().size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(c.pcm()[i]) / 32767.0f;
    return out;
}

// How far the step across the loop point stands out from the steps inside the clip:
// the seam's jump over the 99.9th percentile of all sample-to-sample jumps (per channel).
double SeamRatio(const eng::AudioClip& c) {
    const auto s = Floats(c);
    double worst = 0;
    for (int ch = 0; ch < c.channels(); ++ch) {
        const auto x = sig::Channel(s, c.channels(), ch);
        std::vector<float> d(x.size() - 1);
        for (size_t i = 0; i + 1 < x.size(); ++i) d[i] = std::fabs(x[i + 1] - x[i]);
        std::nth_element(d.begin(), d.begin() + long(d.size() * 999 / 1000), d.end());
        const float p999 = d[d.size() * 999 / 1000];
        worst = std::max(worst, double(std::fabs(x.front() - x.back())) / std::max(p999, 1e-6f));
    }
    return worst;
}

// Energy of one channel between lo and hi Hz, relative to all of it (dB).
double BandDb(const std::vector<float>& mono, int rate, double lo, double hi) {
    const auto mag = sig::Spectrum(mono, 1 << 16);
    double band = 0, total = 0;
    for (size_t i = 1; i < mag.size(); ++i) {
        const double hz = double(i) * rate / double(1 << 16), e = mag[i] * mag[i];
        total += e;
        if (hz >= lo && hz < hi) band += e;
    }
    return 10 * std::log10(std::max(band, 1e-30) / total);
}

const sounds::GameSounds& Sounds() { return sounds::SharedGameSounds(); }

}  // namespace

TEST(SoundSynthesis, SameSeedSameSoundOtherSeedOtherSound) {
    struct Case {
        const char* what;
        synth::Pcm (*make)(uint64_t);
    } cases[] = {
        {"race background", sounds::RaceBackground},
        {"simple engine", sounds::SimpleEngineLoop},
        {"wind", sounds::Wind},
        {"crash", sounds::CrashHigh},
        {"engine E", [](uint64_t s) { return sounds::EngineLayerSound(sounds::EngineLayer::E, s); }},
        {"race click", [](uint64_t s) { return sounds::ButtonClick(sounds::Click::Race, s); }},
    };
    for (const Case& c : cases) {
        const synth::Pcm a = c.make(7), b = c.make(7), other = c.make(8);
        EXPECT_EQ(a.samples, b.samples) << c.what;
        EXPECT_NE(a.samples, other.samples) << c.what;
    }
}

TEST(SoundSynthesis, SongsMadeOnDemandAreTheirRendersSampleForSample) {
    // The game's songs are made when first heard; what they promise beforehand (length,
    // rate, channels) and what they then hold must be the render itself.
    constexpr uint64_t seed = 7;
    const sounds::GameSounds lazy = sounds::BuildGameSounds(seed);
    struct Case {
        const eng::ClipRef& clip;
        synth::Pcm (*render)(uint64_t);
    } cases[] = {{lazy.menuMusic, sounds::MenuMusic},
                 {lazy.raceMusic, sounds::RaceMusic},
                 {lazy.raceBackground, sounds::RaceBackground}};
    for (const Case& c : cases) {
        EXPECT_FALSE(c.clip->ready()) << c.clip->name();
        const eng::ClipRef eager = sounds::MakeClip("eager", c.render(seed));
        EXPECT_EQ(c.clip->frames(), eager->frames()) << c.clip->name();
        EXPECT_EQ(c.clip->sampleRate(), eager->sampleRate()) << c.clip->name();
        EXPECT_EQ(c.clip->channels(), eager->channels()) << c.clip->name();
        EXPECT_TRUE(std::ranges::equal(c.clip->pcm(), eager->pcm())) << c.clip->name();
    }
}

TEST(SoundSynthesis, MusicLoopsAreLongStereoAndLevelled) {
    for (const auto* clip : {Sounds().menuMusic.get(), Sounds().raceMusic.get()}) {
        EXPECT_GE(clip->length(), 30.0f) << clip->name();
        EXPECT_EQ(clip->channels(), 2) << clip->name();
        const auto s = Floats(*clip);
        EXPECT_LT(sig::Peak(s), 0.95f) << clip->name();
        const double db = sig::Dbfs(sig::Rms(s));
        EXPECT_GT(db, -20.0) << clip->name();
        EXPECT_LT(db, -6.0) << clip->name();
        // Both sides carry their own signal (panning, reverb), not one copied twice.
        EXPECT_NE(sig::Channel(s, 2, 0), sig::Channel(s, 2, 1)) << clip->name();
    }
}

TEST(SoundSynthesis, MusicHasBassBodyAndDrums) {
    for (const auto* clip : {Sounds().menuMusic.get(), Sounds().raceMusic.get()}) {
        const auto s = Floats(*clip);
        const auto left = sig::Channel(s, 2, 0);
        // A stretch from the middle of the loop, where every part plays.
        const std::vector<float> mid(left.begin() + long(left.size() / 2), left.end());
        const int rate = clip->sampleRate();
        EXPECT_GT(BandDb(mid, rate, 35, 160), -12.0) << clip->name() << ": bass and kick";
        EXPECT_GT(BandDb(mid, rate, 250, 2500), -15.0) << clip->name() << ": chords and melody";
        EXPECT_GT(BandDb(mid, rate, 5000, 15000), -45.0) << clip->name() << ": cymbals";
    }
}

TEST(SoundSynthesis, LoopsJoinWithoutASeam) {
    const auto& s = Sounds();
    for (const auto* clip : {s.menuMusic.get(), s.raceMusic.get(), s.raceBackground.get(), s.carLoop.get(),
                             s.engine[0].get(), s.engine[1].get(), s.engine[2].get(), s.engine[3].get(),
                             s.engine[4].get(), s.wind.get(), s.tunnel.get(), s.skidLoop.get()})
        EXPECT_LT(SeamRatio(*clip), 1.0) << clip->name();
}

TEST(SoundSynthesis, RaceBackgroundFitsTheRaceMusicLoopExactly) {
    const auto& s = Sounds();
    EXPECT_EQ(s.raceBackground->sampleRate(), s.raceMusic->sampleRate());
    const double ratio = double(s.raceMusic->frames()) / double(s.raceBackground->frames());
    EXPECT_NEAR(ratio, std::round(ratio), 5.0 / double(s.raceBackground->frames()));
    EXPECT_GE(std::round(ratio), 2.0);
}

TEST(SoundSynthesis, OneShotsStartAndEndQuietly) {
    const auto& s = Sounds();
    for (const auto* clip : {s.skid.get(), s.crashLow.get(), s.crashHigh.get(), s.clickMenu.get(),
                             s.clickSettings.get(), s.clickSetCar.get(), s.clickSelect.get(), s.clickRace.get()}) {
        const auto x = Floats(*clip);
        ASSERT_GT(x.size(), 100u) << clip->name();
        EXPECT_LT(std::fabs(x.front()), 0.01f) << clip->name();
        EXPECT_LT(std::fabs(x.back()), 0.01f) << clip->name();
        EXPECT_GT(sig::Peak(x), 0.3f) << clip->name();
    }
    EXPECT_GT(s.crashHigh->length(), s.crashLow->length());
    EXPECT_LT(s.skid->length(), 0.5f);  // one per skidding frame: short voices keep the pile small
}

TEST(SoundSynthesis, TheFiveClicksAreEachRecognisable) {
    const auto& s = Sounds();
    const eng::AudioClip* clicks[] = {s.clickMenu.get(), s.clickSettings.get(), s.clickSetCar.get(),
                                      s.clickSelect.get(), s.clickRace.get()};
    struct Feature {
        double length, centroid, pitch;
    };
    std::vector<Feature> f;
    for (const auto* c : clicks) {
        const auto x = Floats(*c);
        f.push_back(
            {c->length(), sig::SpectralCentroid(x, c->sampleRate()), sig::DominantFrequency(x, c->sampleRate())});
        EXPECT_LT(c->length(), 1.0f) << c->name();
    }
    auto differs = [](double a, double b) { return std::fabs(a - b) > 0.15 * std::max(a, b); };
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = i + 1; j < f.size(); ++j)
            EXPECT_TRUE(differs(f[i].length, f[j].length) || differs(f[i].centroid, f[j].centroid) ||
                        differs(f[i].pitch, f[j].pitch))
                << clicks[i]->name() << " and " << clicks[j]->name() << " sound alike";
}

TEST(SoundSynthesis, EngineLayersShareOneFiringFrequencyAndKIsUnpitched) {
    const auto& s = Sounds();
    for (size_t i : {1u, 2u, 4u}) {  // E, F, L: the firing frequency dominates
        const auto x = Floats(*s.engine[i]);
        EXPECT_NEAR(sig::DominantFrequency(x, 44100, 40, 4000), sounds::kEngineFiringHz, 1.5) << s.engine[i]->name();
    }
    // D screams at a harmonic of the same firing.
    const double d = sig::DominantFrequency(Floats(*s.engine[0]), 44100, 40, 8000);
    EXPECT_NEAR(d / sounds::kEngineFiringHz, std::round(d / sounds::kEngineFiringHz), 0.05);
    // K is road noise: no single line stands far out of its spectrum.
    const auto k = Floats(*s.engine[3]);
    const auto mag = sig::Spectrum(k, 1 << 15);
    const double peak = *std::max_element(mag.begin() + 10, mag.end());
    double mean = 0;
    for (size_t i = 10; i < 2000; ++i) mean += mag[i];
    mean /= 1990;
    EXPECT_LT(peak / mean, 30.0);
}
