// Implementation of the synthesis building blocks (see Synth.h).
#include "content/audio/Synth.h"

#include <algorithm>
#include <array>

namespace synth {

// ---------------------------------------------------------------------------
// [SECTION] Buffers
// ---------------------------------------------------------------------------
float PeakOf(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

void Normalize(std::vector<float>& s, float peak) {
    const float p = PeakOf(s);
    // Silence, and an empty buffer, have a peak of 0 and would divide by zero below.
    if (p <= 0) return;
    const float g = peak / p;
    for (float& v : s) v *= g;
}

void NormalizeRms(std::vector<float>& s, float rms) {
    if (s.empty()) return;
    // Summed in double, since a float total loses small squares over a long buffer.
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    const float cur = float(std::sqrt(sum / double(s.size())));
    if (cur <= 0) return;
    const float g = rms / cur;
    // Dividing by 0.98 before the clip and multiplying after puts the ceiling at 0.98. A sample
    // scaled to 0.98 comes out as 0.98 * 0.707 = 0.69, so loud material ends somewhat below the
    // requested RMS.
    for (float& v : s) v = 0.98f * SoftClip(v * g / 0.98f);
}

void FadeEdges(std::vector<float>& s, int channels, int fadeInFrames, int fadeOutFrames) {
    const size_t frames = s.size() / size_t(channels);
    for (size_t f = 0; f < frames && f < size_t(fadeInFrames); ++f)
        for (int c = 0; c < channels; ++c) s[f * size_t(channels) + size_t(c)] *= float(f) / float(fadeInFrames);
    // Counts back from the last frame, which gets gain 0; a fade of 4 frames gives 0, 0.25, 0.5,
    // 0.75 going inwards. A length of 0 skips the loop and its division. Where the two fades
    // overlap, both gains apply.
    for (size_t i = 0; i < frames && i < size_t(fadeOutFrames); ++i) {
        const size_t f = frames - 1 - i;
        for (int c = 0; c < channels; ++c) s[f * size_t(channels) + size_t(c)] *= float(i) / float(fadeOutFrames);
    }
}

void CrossfadeLoop(std::vector<float>& s, size_t overlap) {
    // The head and the tail must not share samples, so an overlap above half the buffer leaves it
    // unchanged.
    if (overlap == 0 || overlap * 2 > s.size()) return;
    const size_t n = s.size() - overlap;
    for (size_t i = 0; i < overlap; ++i) {
        // Equal-power fade: the tail fades out over the head fading in.
        const float t = (float(i) + 0.5f) / float(overlap);
        const float in = std::sin(t * kPi * 0.5f), out = std::cos(t * kPi * 0.5f);
        // On the wrap, s[n - 1] is followed by s[0], which is now almost entirely the old s[n],
        // its original successor. By the end of the overlap the head has taken over, so neither
        // joint jumps.
        s[i] = s[i] * in + s[n + i] * out;
    }
    s.resize(n);
}

Pcm Interleave(const std::vector<float>& left, const std::vector<float>& right, int rate) {
    Pcm p;
    p.sampleRate = rate;
    p.channels = 2;
    const size_t n = std::min(left.size(), right.size());
    p.samples.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        p.samples[2 * i] = left[i];
        p.samples[2 * i + 1] = right[i];
    }
    return p;
}

// ---------------------------------------------------------------------------
// [SECTION] Oscillators
// ---------------------------------------------------------------------------
namespace {
// The extra entry closes the period: FastSin interpolates towards i + 1, which is 4096 when i is
// 4095.
const std::array<float, detail::kSinTableSize + 1> g_sinTable = [] {
    std::array<float, detail::kSinTableSize + 1> t{};
    for (int i = 0; i <= detail::kSinTableSize; ++i)
        t[size_t(i)] = float(std::sin(2.0 * M_PI * i / detail::kSinTableSize));
    return t;
}();
}  // namespace

const float* const detail::kSinTable = g_sinTable.data();

// ---------------------------------------------------------------------------
// [SECTION] Filters and envelopes
// ---------------------------------------------------------------------------
void Svf::Set(float cutoffHz, float q, float rate) {
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 0.45 of it, 19845 Hz at 44100.
    cutoffHz = std::clamp(cutoffHz, 10.0f, rate * 0.45f);
    const float g = std::tan(kPi * cutoffHz / rate);
    k_ = 1.0f / std::max(q, 0.05f);
    // Only coefficients change here; the integrator state stays, so the cutoff can move in the
    // middle of a signal.
    a1_ = 1.0f / (1.0f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

float Adsr::At(float t, float hold) const {
    if (t < 0) return 0;
    auto held = [this](float u) {
        if (u < attack) return u / attack;
        const float d = (u - attack) / std::max(decay, 1e-4f);
        // After one decay time exp(-3) = 0.05 of the drop is left: with sustain 0.7 the level is
        // then about 0.715.
        return sustain + (1.0f - sustain) * std::exp(-3.0f * d);
    };
    if (t < hold) return held(t);
    // The release starts from the level actually reached, so a note let go during its attack does
    // not jump.
    const float level = held(hold);
    return level * std::exp(-(t - hold) / std::max(release, 1e-4f));
}

// ---------------------------------------------------------------------------
// [SECTION] Effects
// ---------------------------------------------------------------------------
Reverb::Reverb(float roomSize, float damping, int rate) : feedback_(0.7f + 0.28f * roomSize), damp_(damping) {
    static const int combTune[4] = {1116, 1277, 1422, 1557};
    static const int allTune[2] = {556, 341};
    // Scaling keeps the delay times the same at any rate: at 44100 the first comb is 1116 / 4 =
    // 279 steps, still about 25 ms.
    const float scale = float(rate) / 4.0f / 44100.0f;  // runs at a quarter rate (see Process)
    for (int i = 0; i < 4; ++i) combs_[i].buf.assign(size_t(float(combTune[i]) * scale), 0.0f);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 2; ++i) allpasses_[side][i].buf.assign(size_t(float(allTune[i] + side * 23) * scale), 0.0f);
}

namespace {
// One delay line held in locals for the inner loop (the compiler keeps them in registers).
struct Tap {
    float* buf;
    size_t len, pos;
    float Read() const { return buf[pos]; }
    void Write(float v) {
        buf[pos] = v;
        if (++pos == len) pos = 0;
    }
};
}  // namespace

void Reverb::Process(const float* inL, const float* inR, float* outL, float* outR, size_t n, float wet) {
    // One comb bank on the mid signal and a separate all-pass chain per side: the sides
    // decorrelate enough for width at half the cost of two full reverbs. It runs at a
    // quarter of the sample rate and is interpolated back up: a reverb's tail is dark and
    // diffuse, and the dry sound keeps the top end.
    auto tap = [](auto& line) { return Tap{line.buf.data(), line.buf.size(), line.pos}; };
    // The taps copy the positions, so these must be written back after the loop for the next block
    // to continue from them.
    Tap c0 = tap(combs_[0]), c1 = tap(combs_[1]), c2 = tap(combs_[2]), c3 = tap(combs_[3]);
    Tap l0 = tap(allpasses_[0][0]), l1 = tap(allpasses_[0][1]), r0 = tap(allpasses_[1][0]), r1 = tap(allpasses_[1][1]);
    float s0 = combs_[0].store, s1 = combs_[1].store, s2 = combs_[2].store, s3 = combs_[3].store;
    const float fb = feedback_, damp = damp_, keep = 1.0f - damp_;
    float prevL = prevL_, prevR = prevR_;
    // A remainder of one to three frames gets no reverb, and the state does not advance for it.
    for (size_t i = 0; i + 3 < n; i += 4) {
        const float x =
            (inL[i] + inL[i + 1] + inL[i + 2] + inL[i + 3] + inR[i] + inR[i + 1] + inR[i + 2] + inR[i + 3]) * 0.001875f;
        const float y0 = c0.Read(), y1 = c1.Read(), y2 = c2.Read(), y3 = c3.Read();
        // A low-pass inside the feedback path: higher damping makes the tail lose its treble
        // faster on each pass.
        s0 = y0 * keep + s0 * damp;
        s1 = y1 * keep + s1 * damp;
        s2 = y2 * keep + s2 * damp;
        s3 = y3 * keep + s3 * damp;
        c0.Write(x + s0 * fb);
        c1.Write(x + s1 * fb);
        c2.Write(x + s2 * fb);
        c3.Write(x + s3 * fb);
        const float acc = y0 + y1 + y2 + y3;
        // The read must come before the write, because the write moves the position on.
        auto allpass = [](Tap& t, float v) {
            const float b = t.Read();
            t.Write(v + b * 0.5f);
            return b - v;
        };
        const float vl = allpass(l1, allpass(l0, acc)) * wet;
        const float vr = allpass(r1, allpass(r0, acc)) * wet;
        // Ramps from the last wet value to the new one: from 0 to 1 the four frames get 0.25, 0.5,
        // 0.75 and 1. Jumping straight to the new value would put steps into the output.
        for (int k = 0; k < 4; ++k) {
            const float t = float(k + 1) * 0.25f;
            outL[i + size_t(k)] += prevL + (vl - prevL) * t;
            outR[i + size_t(k)] += prevR + (vr - prevR) * t;
        }
        prevL = vl;
        prevR = vr;
    }
    combs_[0].pos = c0.pos, combs_[1].pos = c1.pos, combs_[2].pos = c2.pos, combs_[3].pos = c3.pos;
    combs_[0].store = s0, combs_[1].store = s1, combs_[2].store = s2, combs_[3].store = s3;
    allpasses_[0][0].pos = l0.pos, allpasses_[0][1].pos = l1.pos, allpasses_[1][0].pos = r0.pos,
    allpasses_[1][1].pos = r1.pos;
    prevL_ = prevL;
    prevR_ = prevR;
}

PingPong::PingPong(size_t delayFrames, float feedback, float wet, float damping)
    : bl_(delayFrames, 0.0f), br_(delayFrames, 0.0f), feedback_(feedback), wet_(wet), damping_(damping) {}

void PingPong::Process(const float* inL, const float* inR, float* outL, float* outR, size_t n) {
    // A delay of 0 frames leaves no slot to read, so nothing is added.
    if (bl_.empty()) return;
    const size_t len = bl_.size();
    for (size_t i = 0; i < n; ++i) {
        // The slot is read before it is overwritten, so it holds what was written exactly one line
        // length ago.
        const float dl = bl_[pos_], dr = br_[pos_];
        // The filtered value goes only into the feedback; the echo heard is dl itself, so each
        // repeat is duller than the one before.
        lpL_ += (dl - lpL_) * (1.0f - damping_);
        lpR_ += (dr - lpR_) * (1.0f - damping_);
        // Left echo feeds the right line and back: the repeats bounce between sides.
        bl_[pos_] = 0.5f * (inL[i] + inR[i]) + lpR_ * feedback_;
        // The right line takes no direct input, so echoes come left after one delay, right after
        // two, left after three, each scaled by another factor of the feedback.
        br_[pos_] = lpL_ * feedback_;
        outL[i] += dl * wet_;
        outR[i] += dr * wet_;
        if (++pos_ == len) pos_ = 0;
    }
}

void PingPongDelay(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                   std::vector<float>& outR, size_t delayFrames, float feedback, float wet, float damping) {
    if (delayFrames == 0) return;
    // The shortest buffer sets the length, and echoes that would fall past its end are cut off.
    const size_t n = std::min({inL.size(), inR.size(), outL.size(), outR.size()});
    PingPong(delayFrames, feedback, wet, damping).Process(inL.data(), inR.data(), outL.data(), outR.data(), n);
}

}  // namespace synth
