// The engine sounds: a four-cylinder firing model (one pressure pulse per firing, with
// fixed per-cylinder differences and a little cycle-to-cycle jitter) shaped by exhaust
// and intake resonances. Every layer is built on one circular time line whose length
// holds a whole number of firings, and every filter is run over the loop twice so it is
// in its steady state: the loops join without a seam at any playback pitch.
//
// Depends on Synth.h.
#include <algorithm>
#include <cmath>

#include "content/audio/SoundSynthesis.h"

namespace sounds {
namespace {

using synth::kRate;
using synth::Rng;

constexpr float kLoopSeconds = 1.5f;

struct Firing {
    float firingHz = kEngineFiringHz;
    float pulseMs = 0.7f;                            // rise time of one pressure pulse
    float cylinder[4] = {1.0f, 0.88f, 1.1f, 0.93f};  // the cylinders are never quite equal
    float jitter = 0.1f;                             // cycle-to-cycle amplitude variation
    float timing = 0.03f;                            // cycle-to-cycle timing variation, in periods
};

// A periodic pulse train: one smooth pulse (t/τ)·e^(1 − t/τ) per firing, laid on a
// circular buffer of `frames` samples. The firing rate is adjusted so a whole number
// of firings fits the loop.
std::vector<float> PulseTrain(size_t frames, const Firing& f, Rng& rng) {
    std::vector<float> out(frames, 0.0f);
    const int count = std::max(1, int(std::lround(f.firingHz * float(frames) / kRate)));
    const double period = double(frames) / count;
    const float tau = f.pulseMs * 0.001f * kRate;
    const int span = int(tau * 9);
    for (int k = 0; k < count; ++k) {
        const float amp = f.cylinder[k % 4] * (1.0f + f.jitter * rng.Bipolar());
        const double at = k * period + f.timing * period * rng.Bipolar();
        const long first = long(std::ceil(at));
        for (int s = 0; s < span; ++s) {
            const float t = float(double(first + s) - at) / tau;
            const float v = amp * t * std::exp(1.0f - t);
            long idx = (first + s) % long(frames);
            if (idx < 0) idx += long(frames);
            out[size_t(idx)] += v;
        }
    }
    return out;
}

// Noise that repeats exactly every `frames` samples.
std::vector<float> PeriodicNoise(size_t frames, Rng& rng) {
    std::vector<float> n(frames);
    for (auto& v : n) v = rng.Bipolar();
    return n;
}

// Runs `filter` over the loop twice and keeps the second pass (its steady state).
template <class F>
std::vector<float> Circular(const std::vector<float>& in, F filter) {
    std::vector<float> out(in.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < in.size(); ++i) out[i] = filter(in[i]);
    return out;
}

struct Resonance {
    float hz, q, gain;
};

// Sum of band-passes (exhaust pipe and body modes) plus some of the low-passed direct sound.
std::vector<float> Resonate(const std::vector<float>& in, std::initializer_list<Resonance> modes, float lowpassHz,
                            float direct) {
    std::vector<float> out(in.size(), 0.0f);
    for (const Resonance& m : modes) {
        synth::Svf f;
        f.Set(m.hz, m.q);
        const auto band = Circular(in, [&f](float x) { return f.Band(x); });
        for (size_t i = 0; i < out.size(); ++i) out[i] += band[i] * m.gain;
    }
    if (direct > 0) {
        synth::Svf lp;
        lp.Set(lowpassHz, 0.7f);
        const auto low = Circular(in, [&lp](float x) { return lp.Low(x); });
        for (size_t i = 0; i < out.size(); ++i) out[i] += low[i] * direct;
    }
    return out;
}

void Saturate(std::vector<float>& s, float drive) {
    for (float& v : s) v = synth::SoftClip(v * drive);
}

// Removes any DC (a pulse train is all positive) with a steady-state high-pass.
void RemoveDc(std::vector<float>& s, float hz = 25.0f) {
    synth::Svf hp;
    hp.Set(hz, 0.7f);
    s = Circular(s, [&hp](float x) { return hp.High(x); });
}

synth::Pcm Mono(std::vector<float> s, float rms) {
    synth::NormalizeRms(s, rms);
    synth::Pcm p;
    p.sampleRate = kRate;
    p.channels = 1;
    p.samples = std::move(s);
    return p;
}

// ---------------------------------------------------------------------------
// [SECTION] The five layers
// ---------------------------------------------------------------------------

// Exhaust body: the engine's main voice, round and full.
std::vector<float> ExhaustBody(size_t frames, float firingHz, Rng& rng) {
    Firing f;
    f.firingHz = firingHz;
    auto pulses = PulseTrain(frames, f, rng);
    RemoveDc(pulses);
    auto s = Resonate(pulses, {{firingHz * 1.5f, 2.5f, 1.0f}, {firingHz * 3.4f, 4.0f, 0.7f}, {1150, 5.0f, 0.35f}}, 500,
                      0.5f);
    Saturate(s, 1.3f);
    return s;
}

// Intake growl: breathy noise chopped by the firing rhythm.
std::vector<float> IntakeGrowl(size_t frames, float firingHz, Rng& rng) {
    Firing f;
    f.firingHz = firingHz;
    f.pulseMs = 1.6f;
    f.jitter = 0.15f;
    auto env = PulseTrain(frames, f, rng);
    auto noise = PeriodicNoise(frames, rng);
    std::vector<float> chopped(frames);
    for (size_t i = 0; i < frames; ++i) chopped[i] = noise[i] * env[i] + 0.35f * env[i];
    RemoveDc(chopped);
    auto s = Resonate(chopped, {{620, 1.3f, 1.0f}, {1500, 2.2f, 0.6f}, {firingHz * 2.0f, 2.0f, 0.5f}}, 400, 0.3f);
    Saturate(s, 1.6f);
    return s;
}

// High-rev scream: sharp pulses, bright resonances.
std::vector<float> HighRevScream(size_t frames, float firingHz, Rng& rng) {
    Firing f;
    f.firingHz = firingHz;
    f.pulseMs = 0.22f;
    f.jitter = 0.03f;
    auto pulses = PulseTrain(frames, f, rng);
    RemoveDc(pulses, 400);
    auto s = Resonate(pulses, {{firingHz * 6.0f, 3.5f, 1.0f}, {2300, 4.0f, 0.8f}, {3600, 5.0f, 0.45f}}, 0, 0);
    Saturate(s, 3.0f);
    synth::Svf lp;
    lp.Set(7000, 0.7f);
    return Circular(s, [&lp](float x) { return lp.Low(x); });
}

// Low mechanical rumble: the uneven cylinders give the half- and quarter-order burble.
std::vector<float> LowRumble(size_t frames, float firingHz, Rng& rng) {
    Firing f;
    f.firingHz = firingHz;
    f.pulseMs = 1.2f;
    f.cylinder[0] = 1.0f, f.cylinder[1] = 0.55f, f.cylinder[2] = 1.2f, f.cylinder[3] = 0.7f;
    f.jitter = 0.12f;
    auto pulses = PulseTrain(frames, f, rng);
    RemoveDc(pulses);
    auto s = Resonate(pulses, {{firingHz * 0.5f, 2.5f, 1.6f}, {firingHz * 0.25f, 2.0f, 1.0f}, {firingHz, 1.8f, 0.7f}},
                      260, 0.6f);
    Saturate(s, 1.2f);
    return s;
}

// Road and drivetrain roar: unpitched; tyres on asphalt and a faint gear whine.
std::vector<float> RoadRoar(size_t frames, Rng& rng) {
    auto noise = PeriodicNoise(frames, rng);
    // Brown-ish noise for the tyre rumble.
    synth::Svf lp1, lp2, band;
    lp1.Set(380, 0.6f);
    lp2.Set(140, 0.9f);
    band.Set(900, 1.5f);
    auto rumble = Circular(noise, [&](float x) { return lp1.Low(x) + 0.8f * lp2.Low(x) + 0.12f * band.Band(x); });
    // Slow surface texture: the road is never uniform. Whole cycles per loop keep it seamless.
    const float loopSeconds = float(frames) / kRate;
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const float t = float(i) / float(frames);
        const float texture = 1.0f + 0.18f * std::sin(synth::kTwoPi * t * std::round(7 * loopSeconds)) +
                              0.1f * std::sin(synth::kTwoPi * t * std::round(13 * loopSeconds) + 1.3f);
        const float whine = 0.05f * synth::FastSin(t * std::round(740 * loopSeconds));
        out[i] = rumble[i] * texture + whine;
    }
    return out;
}

}  // namespace

synth::Pcm EngineLayerSound(EngineLayer layer, uint64_t seed) {
    const size_t frames = size_t(kLoopSeconds * kRate);
    Rng rng(seed * 0x2545F4914F6CDD1Dull + uint64_t(layer) + 1);
    switch (layer) {
        case EngineLayer::D: return Mono(HighRevScream(frames, kEngineFiringHz, rng), 0.22f);
        case EngineLayer::E: return Mono(ExhaustBody(frames, kEngineFiringHz, rng), 0.3f);
        case EngineLayer::F: return Mono(IntakeGrowl(frames, kEngineFiringHz, rng), 0.25f);
        case EngineLayer::K: return Mono(RoadRoar(frames, rng), 0.25f);
        case EngineLayer::L: return Mono(LowRumble(frames, kEngineFiringHz, rng), 0.3f);
    }
    return {};
}

synth::Pcm SimpleEngineLoop(uint64_t seed) {
    // One loop that sounds like a whole engine on its own: body, rumble and some intake.
    const size_t frames = size_t(kLoopSeconds * kRate);
    Rng rng(seed * 0x9E3779B97F4A7C15ull + 77);
    auto body = ExhaustBody(frames, kSimpleEngineFiringHz, rng);
    auto low = LowRumble(frames, kSimpleEngineFiringHz, rng);
    auto intake = IntakeGrowl(frames, kSimpleEngineFiringHz, rng);
    std::vector<float> mix(frames);
    for (size_t i = 0; i < frames; ++i) mix[i] = body[i] + 0.8f * low[i] + 0.35f * intake[i];
    return Mono(std::move(mix), 0.3f);
}

}  // namespace sounds
