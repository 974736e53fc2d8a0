// Building blocks of the game's sound synthesis: a seeded random source, band-limited
// oscillators, filters, envelopes, a stereo reverb and a few buffer helpers.
//
// Everything is plain float DSP with no hidden global state, so each sound is a pure
// function of its seed. Depends on the standard library only.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace synth {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr int kRate = 44100;

// ---------------------------------------------------------------------------
// [SECTION] Random numbers (splitmix64: tiny, fast, and the same on every machine)
// ---------------------------------------------------------------------------
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return float(Next() >> 40) * (1.0f / 16777216.0f); }  // [0, 1)
    float Bipolar() { return Uniform() * 2.0f - 1.0f; }                     // [-1, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }  // inclusive
    bool Chance(float p) { return Uniform() < p; }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[size_t(Int(0, int(v.size()) - 1))];
    }

private:
    uint64_t s_;
};

// ---------------------------------------------------------------------------
// [SECTION] PCM buffers
// ---------------------------------------------------------------------------

// Mono or interleaved stereo floats, nominally -1..1.
struct Pcm {
    int sampleRate = kRate;
    int channels = 1;
    std::vector<float> samples;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    float seconds() const { return float(double(frames()) / sampleRate); }
};

// Scales so that the largest magnitude is `peak` (nothing for silence).
void Normalize(std::vector<float>& s, float peak);
// Scales so that the RMS level is `rms`, then limits peaks softly at 0.98.
void NormalizeRms(std::vector<float>& s, float rms);
float PeakOf(const std::vector<float>& s);
// Gentle saturation: linear for small values, approaching ±1.
inline float SoftClip(float x) { return x / std::sqrt(1.0f + x * x); }
// Short linear fades at both ends (no clicks at the start and end of a one-shot).
void FadeEdges(std::vector<float>& s, int channels, int fadeInFrames, int fadeOutFrames);
// Makes a mono loop seamless: the last `overlap` frames are cross-faded into the
// start, and the buffer is shortened by `overlap`.
void CrossfadeLoop(std::vector<float>& s, size_t overlap);
Pcm Interleave(const std::vector<float>& left, const std::vector<float>& right, int rate);

// ---------------------------------------------------------------------------
// [SECTION] Oscillators (phase in turns, increment = frequency / rate)
// ---------------------------------------------------------------------------
namespace detail {
constexpr int kSinTableSize = 4096;
extern const float* const kSinTable;  // kSinTableSize + 1 entries
}  // namespace detail

// sin(2π·turns), table-based with linear interpolation, error < 2e-5.
inline float FastSin(float turns) {
    if (turns < 0.0f || turns >= 1.0f) turns -= std::floor(turns);
    const float x = turns * float(detail::kSinTableSize);
    int i = int(x);
    if (i >= detail::kSinTableSize) i = detail::kSinTableSize - 1;
    const float f = x - float(i);
    const float a = detail::kSinTable[i];
    return a + (detail::kSinTable[i + 1] - a) * f;
}

// Polynomial band-limited step correction (PolyBLEP).
inline float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

struct Saw {
    float phase = 0;
    float Next(float inc) {
        float v = 2.0f * phase - 1.0f - PolyBlep(phase, inc);
        phase += inc;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

struct Pulse {
    float phase = 0;
    float Next(float inc, float width = 0.5f) {
        float v = phase < width ? 1.0f : -1.0f;
        v += PolyBlep(phase, inc);
        float t2 = phase - width;
        if (t2 < 0) t2 += 1.0f;
        v -= PolyBlep(t2, inc);
        phase += inc;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

struct Sine {
    float phase = 0;
    float Next(float inc) {
        float v = FastSin(phase);
        phase += inc;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Filters
// ---------------------------------------------------------------------------

// Topology-preserving state-variable filter (stable under fast cutoff changes).
class Svf {
public:
    void Set(float cutoffHz, float q, float rate = float(kRate));
    // Call Set first; then one of these per sample.
    float Low(float x) {
        Tick(x);
        return lp_;
    }
    float Band(float x) {
        Tick(x);
        return bp_;
    }
    float High(float x) {
        Tick(x);
        return x - k_ * bp_ - lp_;
    }
    void Reset() { ic1_ = ic2_ = 0; }

private:
    void Tick(float v0) {
        const float v3 = v0 - ic2_;
        const float v1 = a1_ * ic1_ + a2_ * v3;
        const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        bp_ = v1;
        lp_ = v2;
    }
    float a1_ = 1, a2_ = 0, a3_ = 0, k_ = 1;
    float ic1_ = 0, ic2_ = 0, lp_ = 0, bp_ = 0;
};

struct OnePoleLow {
    float a = 0, z = 0;
    void Set(float cutoffHz, float rate = float(kRate)) { a = 1.0f - std::exp(-kTwoPi * cutoffHz / rate); }
    float Next(float x) { return z += a * (x - z); }
};

// DC blocker / gentle high-pass.
struct DcBlock {
    float r = 0.995f, x1 = 0, y1 = 0;
    float Next(float x) {
        float y = x - x1 + r * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Envelopes
// ---------------------------------------------------------------------------

// Attack-decay-sustain-release with linear attack and exponential-ish decay/release,
// evaluated at time t (seconds) of a note held for `hold` seconds.
struct Adsr {
    float attack = 0.005f, decay = 0.1f, sustain = 0.7f, release = 0.1f;
    float At(float t, float hold) const;
    float Length(float hold) const { return hold + release * 5.0f; }  // when it has died away
};

// ---------------------------------------------------------------------------
// [SECTION] Effects
// ---------------------------------------------------------------------------

// A compact Schroeder/Moorer reverb: four damped combs shared by both sides and two
// all-passes per side with spread lengths for width.
class Reverb {
public:
    Reverb(float roomSize, float damping, int rate = kRate);
    // Adds the wet signal of (inL, inR) into outL/outR, `wet` times. Successive calls go
    // on with one signal (a track made in blocks), as long as every block but the last is
    // a whole number of 4 frames.
    void Process(const float* inL, const float* inR, float* outL, float* outR, size_t n, float wet);

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0;
    };
    struct AllPass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    Comb combs_[4];
    AllPass allpasses_[2][2];
    float feedback_, damp_;
    float prevL_ = 0, prevR_ = 0;  // the last wet output, for the interpolation up
};

// Stereo feedback delay (ping-pong): out += echoes of in, one block after another.
class PingPong {
public:
    PingPong(size_t delayFrames, float feedback, float wet, float damping);
    void Process(const float* inL, const float* inR, float* outL, float* outR, size_t n);

private:
    std::vector<float> bl_, br_;
    size_t pos_ = 0;
    float lpL_ = 0, lpR_ = 0;
    float feedback_, wet_, damping_;
};

// The same over whole buffers, in place: out += echoes of in.
void PingPongDelay(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                   std::vector<float>& outR, size_t delayFrames, float feedback, float wet, float damping);

inline float MidiToHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

}  // namespace synth
