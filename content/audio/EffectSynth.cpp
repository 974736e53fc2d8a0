// Environment, impact and interface sounds: wind, tunnel, tyre squeal, crashes and the
// five button clicks. Loops are built on a circular time line (whole cycles of every
// modulation, filters run to steady state) so they repeat without a seam; one-shots get
// soft edges so that many can be stacked.
//
// Depends on Synth.h.
#include <algorithm>
#include <cmath>

#include "content/audio/SoundSynthesis.h"

namespace sounds {
namespace {

using synth::FastSin;
using synth::kRate;
using synth::kTwoPi;
using synth::Rng;

synth::Pcm MonoPcm(std::vector<float> s) {
    synth::Pcm p;
    p.sampleRate = kRate;
    p.channels = 1;
    p.samples = std::move(s);
    return p;
}

// Runs `filter` over the loop twice and keeps the second pass (its steady state).
template <class F>
std::vector<float> Circular(const std::vector<float>& in, F filter) {
    std::vector<float> out(in.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < in.size(); ++i) out[i] = filter(in[i], i);
    return out;
}

// A smooth periodic wobble in -1..1 built from a few whole-cycle sines.
struct Wobble {
    float cycles[3], phase[3], weight[3];
    Wobble(Rng& rng, float loopSeconds, float rateHz) {
        for (int k = 0; k < 3; ++k) {
            cycles[k] =
                std::max(1.0f, std::round(rateHz * loopSeconds * (1.0f + 0.7f * float(k)) * rng.Range(0.8f, 1.2f)));
            phase[k] = rng.Uniform();
            weight[k] = 1.0f / float(k + 1);
        }
    }
    float At(float loopFraction) const {
        float v = 0;
        for (int k = 0; k < 3; ++k) v += weight[k] * FastSin(loopFraction * cycles[k] + phase[k]);
        return v / 1.833f;
    }
};

// One damped sine, added in place (the building block of impacts).
void AddMode(std::vector<float>& s, size_t at, float hz, float amp, float decaySeconds) {
    float phase = 0, env = amp;
    const float k = std::exp(-1.0f / (decaySeconds * kRate));
    for (size_t i = at; i < s.size() && env > 1e-4f; ++i) {
        s[i] += env * FastSin(phase);
        phase += hz / kRate;
        if (phase >= 1.0f) phase -= 1.0f;
        env *= k;
    }
}

// A burst of band-passed noise: a crunch, a scrape, a splinter.
void AddBurst(std::vector<float>& s, size_t at, float hz, float q, float amp, float decaySeconds, Rng& rng) {
    synth::Svf band;
    band.Set(hz, q);
    float env = amp;
    const float k = std::exp(-1.0f / (decaySeconds * kRate));
    for (size_t i = at; i < s.size() && env > 1e-4f; ++i) {
        s[i] += band.Band(rng.Bipolar()) * env;
        env *= k;
    }
}

// A thump: a sine sweeping down, the body of an impact.
void AddThump(std::vector<float>& s, size_t at, float fromHz, float toHz, float amp, float decaySeconds) {
    float phase = 0, env = amp, sweep = 1;
    const float k = std::exp(-1.0f / (decaySeconds * kRate)), ks = std::exp(-1.0f / (0.04f * kRate));
    for (size_t i = at; i < s.size() && env > 1e-4f; ++i) {
        s[i] += env * FastSin(phase) * std::min(1.0f, float(i - at) / 30.0f);
        phase += (toHz + (fromHz - toHz) * sweep) / kRate;
        env *= k;
        sweep *= ks;
    }
}

// A short sine blip with a pitch glide, for clicks.
void AddBlip(std::vector<float>& s, size_t at, float fromHz, float toHz, float glideSeconds, float amp,
             float decaySeconds, float harmonics = 0) {
    float phase = 0, env = 1;
    const float k = std::exp(-1.0f / (decaySeconds * kRate));
    const size_t glide = size_t(glideSeconds * kRate);
    for (size_t i = at; i < s.size() && env > 1e-4f; ++i) {
        const size_t t = i - at;
        const float g = glide ? std::min(1.0f, float(t) / float(glide)) : 1.0f;
        const float hz = fromHz * std::pow(toHz / fromHz, g);
        const float attack = std::min(1.0f, float(t) / 40.0f);
        float v = FastSin(phase);
        if (harmonics > 0) v += harmonics * (FastSin(phase * 2.0f) * 0.5f + FastSin(phase * 3.0f) * 0.25f);
        s[i] += amp * env * attack * v;
        phase += hz / kRate;
        if (phase >= 1.0f) phase -= 1.0f;
        env *= k;
    }
}

// Two-operator FM bell (a chime note).
void AddBell(std::vector<float>& s, size_t at, float hz, float amp, float decaySeconds) {
    float pc = 0, pm = 0, env = amp, index = 2.5f;
    const float k = std::exp(-1.0f / (decaySeconds * kRate)), ki = std::exp(-1.0f / (0.08f * kRate));
    for (size_t i = at; i < s.size() && env > 1e-4f; ++i) {
        const float mod = FastSin(pm) * (index + 0.3f);
        s[i] += env * FastSin(pc + mod * 0.16f) * std::min(1.0f, float(i - at) / 30.0f);
        pc += hz / kRate;
        pm += hz * 3.5f / kRate;
        if (pc >= 1.0f) pc -= 1.0f;
        if (pm >= 1.0f) pm -= 1.0f;
        env *= k;
        index *= ki;
    }
}

std::vector<float> Seconds(float s) { return std::vector<float>(size_t(s * kRate), 0.0f); }

// A tyre squeal: a tone wandering around `hz` with its harmonics and some scrub noise.
// `wander` gives the frequency deviation (-1..1) at a loop fraction. With `periodic`,
// everything repeats every `frames` samples (whole cycles, periodic noise, filters
// settled over a first pass), so the result loops without a seam.
template <class W>
std::vector<float> Squeal(size_t frames, float hz, W wander, Rng& rng, bool periodic) {
    std::vector<float> noise(frames);
    for (auto& v : noise) v = rng.Bipolar();
    const float seconds = float(frames) / kRate;
    const float judder = periodic ? std::round(27.0f * seconds) / seconds : 27.0f;  // the rubber's fast shake
    std::vector<float> s(frames);
    synth::Saw saw;
    synth::Svf shape, scrub;
    shape.Set(2200, 1.2f);
    scrub.Set(3000, 0.9f);
    float vib = 0;
    for (int pass = periodic ? 0 : 1; pass < 2; ++pass)
        for (size_t i = 0; i < frames; ++i) {
            const float frac = float(i) / float(frames);
            const float f = hz * (1.0f + 0.05f * wander(frac));
            vib += judder / kRate;
            if (vib >= 1.0f) vib -= 1.0f;
            const float x = saw.Next(f * (1.0f + 0.004f * FastSin(vib)) / kRate);
            s[i] = 0.8f * shape.Band(x) + 0.25f * scrub.Band(noise[i]);
        }
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Loops
// ---------------------------------------------------------------------------
synth::Pcm Wind(uint64_t seed) {
    const float seconds = 3.0f;
    const size_t frames = size_t(seconds * kRate);
    Rng rng(seed ^ 0x57A7Dull);
    std::vector<float> noise(frames);
    for (auto& v : noise) v = rng.Bipolar();
    const Wobble gust(rng, seconds, 0.4f), whistle(rng, seconds, 0.9f);
    synth::Svf body, hiss, pipe;
    auto s = Circular(noise, [&](float x, size_t i) {
        const float frac = float(i) / float(frames);
        if (i % 32 == 0) {
            body.Set(420 + 180 * gust.At(frac), 0.7f);
            pipe.Set(1150 + 260 * whistle.At(frac), 6.0f);  // a faint whistle round the mirrors
            hiss.Set(2600, 0.6f);
        }
        const float level = 0.75f + 0.25f * gust.At(frac);
        return level * (body.Low(x) + 0.35f * hiss.Band(x) + 0.12f * pipe.Band(x));
    });
    synth::NormalizeRms(s, 0.25f);
    return MonoPcm(std::move(s));
}

synth::Pcm Tunnel(uint64_t seed) {
    const float seconds = 3.0f;
    const size_t frames = size_t(seconds * kRate);
    Rng rng(seed ^ 0x70EEull);
    std::vector<float> noise(frames);
    for (auto& v : noise) v = rng.Bipolar();
    synth::Svf low, hum;
    low.Set(180, 0.7f);
    hum.Set(110, 4.0f);
    const Wobble drift(rng, seconds, 0.3f);
    auto rumble = Circular(noise, [&](float x, size_t i) {
        return (low.Low(x) + 0.5f * hum.Band(x)) * (0.85f + 0.15f * drift.At(float(i) / float(frames)));
    });
    // Walls close by: a few short reflections feeding back, run round the loop to settle.
    std::vector<float> s(frames, 0.0f);
    const size_t d1 = size_t(0.011f * kRate), d2 = size_t(0.017f * kRate), d3 = size_t(0.029f * kRate);
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < frames; ++i) {
            auto back = [&](size_t d) { return s[(i + frames - d) % frames]; };
            s[i] = rumble[i] + 0.35f * back(d1) + 0.25f * back(d2) + 0.2f * back(d3);
        }
    synth::NormalizeRms(s, 0.25f);
    return MonoPcm(std::move(s));
}

synth::Pcm SkidLoop(uint64_t seed) {
    const float seconds = 1.5f;
    const size_t frames = size_t(seconds * kRate);
    Rng rng(seed ^ 0x5C1Dull);
    const Wobble wander(rng, seconds, 2.5f);
    // A whole number of cycles of the base tone per loop keeps the phase continuous.
    const float hz = std::round(880.0f * seconds) / seconds;
    auto s = Squeal(
        frames, hz, [&](float frac) { return wander.At(frac); }, rng, true);
    synth::NormalizeRms(s, 0.2f);
    return MonoPcm(std::move(s));
}

// ---------------------------------------------------------------------------
// [SECTION] One-shots
// ---------------------------------------------------------------------------
synth::Pcm Skid(uint64_t seed) {
    // Short, with a slow start and end: the game starts one per skidding frame, and the
    // overlapping copies must blend into a continuous squeal rather than buzz.
    Rng rng(seed ^ 0x5C1Eull);
    const size_t frames = size_t(0.24f * kRate);
    const float start = rng.Uniform();
    auto s = Squeal(
        frames, 920.0f, [&](float frac) { return std::sin(kTwoPi * (start + frac * 0.7f)); }, rng, false);
    for (size_t i = 0; i < frames; ++i) {
        const float t = float(i) / float(frames);
        s[i] *= std::sin(synth::kPi * t);  // smooth hump, no edges
    }
    synth::Normalize(s, 0.8f);
    return MonoPcm(std::move(s));
}

synth::Pcm CrashLow(uint64_t seed) {
    Rng rng(seed ^ 0xC4A5ull);
    auto s = Seconds(0.9f);
    AddThump(s, 0, 110, 48, 0.9f, 0.14f);
    // Crumpling panels: a handful of crunches over the first quarter second.
    for (int i = 0; i < 7; ++i) {
        const size_t at = size_t(rng.Range(0.0f, 0.25f) * (i == 0 ? 0.0f : 1.0f) * kRate);
        AddBurst(s, at, rng.Range(500, 2400), rng.Range(1.0f, 2.5f), rng.Range(0.5f, 1.0f), rng.Range(0.02f, 0.06f),
                 rng);
    }
    for (int i = 0; i < 5; ++i)
        AddMode(s, size_t(rng.Range(0.0f, 0.03f) * kRate), rng.Range(280, 1400), rng.Range(0.08f, 0.2f),
                rng.Range(0.12f, 0.3f));
    // Bits settling.
    for (int i = 0; i < 10; ++i)
        AddBurst(s, size_t(rng.Range(0.25f, 0.8f) * kRate), rng.Range(2000, 5000), 3.0f, rng.Range(0.05f, 0.15f), 0.01f,
                 rng);
    synth::FadeEdges(s, 1, 44, int(0.1f * kRate));  // a millisecond in: a hit, not a click
    synth::Normalize(s, 0.9f);
    return MonoPcm(std::move(s));
}

synth::Pcm CrashHigh(uint64_t seed) {
    Rng rng(seed ^ 0xC4A6ull);
    auto s = Seconds(1.4f);
    AddThump(s, 0, 90, 38, 1.0f, 0.2f);
    for (int i = 0; i < 12; ++i) {
        const size_t at = size_t((i == 0 ? 0.0f : rng.Range(0.0f, 0.4f)) * kRate);
        AddBurst(s, at, rng.Range(300, 3000), rng.Range(0.8f, 2.5f), rng.Range(0.5f, 1.0f), rng.Range(0.03f, 0.09f),
                 rng);
    }
    // Bent metal ringing.
    for (int i = 0; i < 10; ++i)
        AddMode(s, size_t(rng.Range(0.0f, 0.05f) * kRate), rng.Range(200, 4200), rng.Range(0.06f, 0.18f),
                rng.Range(0.2f, 0.8f));
    // Glass: many tiny bright pings, thinning out.
    for (int i = 0; i < 40; ++i) {
        const float t = 0.03f + 0.9f * std::pow(rng.Uniform(), 2.0f);
        AddMode(s, size_t(t * kRate), rng.Range(3000, 9000), rng.Range(0.03f, 0.1f) * (1.0f - t),
                rng.Range(0.015f, 0.05f));
    }
    AddBurst(s, size_t(0.02f * kRate), 6000, 0.8f, 0.5f, 0.12f, rng);  // the shatter
    synth::FadeEdges(s, 1, 44, int(0.15f * kRate));
    synth::Normalize(s, 0.9f);
    return MonoPcm(std::move(s));
}

// ---------------------------------------------------------------------------
// [SECTION] Button clicks
// ---------------------------------------------------------------------------
synth::Pcm ButtonClick(Click click, uint64_t seed) {
    Rng rng(seed ^ (0xB077ull + uint64_t(click)));
    std::vector<float> s;
    switch (click) {
        case Click::Menu:  // a soft, quick tick: the everyday navigation sound
            s = Seconds(0.08f);
            AddBlip(s, 0, 1700, 1100, 0.03f, 0.8f, 0.018f, 0.3f);
            AddBurst(s, 0, 4000, 1.0f, 0.25f, 0.003f, rng);
            break;
        case Click::Settings:  // a two-step toggle "ti-tick"
            s = Seconds(0.14f);
            AddBlip(s, 0, 1400, 1400, 0, 0.6f, 0.015f, 0.5f);
            AddBlip(s, size_t(0.05f * kRate), 2100, 2100, 0, 0.7f, 0.02f, 0.5f);
            break;
        case Click::SetCar:  // a rising "whoop", like a car sliding into place
            s = Seconds(0.22f);
            AddBlip(s, 0, 320, 1300, 0.14f, 0.75f, 0.07f, 0.8f);
            AddBurst(s, 0, 2500, 0.8f, 0.15f, 0.05f, rng);
            break;
        case Click::Select:  // a bright two-note confirmation chime
            s = Seconds(0.6f);
            AddBell(s, 0, 1318.5f, 0.6f, 0.18f);
            AddBell(s, size_t(0.08f * kRate), 1975.5f, 0.55f, 0.25f);
            break;
        case Click::Race: {  // a big start stab: thump, power chord and a rush of air
            s = Seconds(0.75f);
            AddThump(s, 0, 140, 45, 0.9f, 0.12f);
            synth::Saw a, b, c;
            synth::Svf lp;
            synth::Svf air;
            air.Set(3000, 0.7f);
            for (size_t i = 0; i < s.size(); ++i) {
                const float t = float(i) / kRate;
                if (i % 32 == 0) lp.Set(400 + 3000 * std::exp(-t * 6.0f), 1.2f);
                const float chord = a.Next(110.0f / kRate) + b.Next(164.8f / kRate) + 0.7f * c.Next(220.0f / kRate);
                const float env = std::min(1.0f, t / 0.005f) * std::exp(-t * 4.5f);
                const float rush = air.Band(rng.Bipolar()) * std::exp(-t * 9.0f) * 0.6f;
                s[i] += (0.35f * lp.Low(chord) + rush) * env;
            }
            break;
        }
    }
    synth::FadeEdges(s, 1, 20, int(0.01f * kRate));
    synth::Normalize(s, 0.85f);
    return MonoPcm(std::move(s));
}

}  // namespace sounds
