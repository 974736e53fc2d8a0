// The music: a small seeded composer (chord progressions, motif-based melodies, bass
// lines, arpeggios, drum patterns) and a renderer with a handful of synth instruments,
// a reverb and a ping-pong delay. Each track is rendered with a tail that is folded back
// onto its start, so the loop point is seamless even through reverb and note releases.
//
// Depends on Synth.h. Seeds pick tempo, key, progression, motifs and small variations;
// the style of each track (instruments, form, groove) is fixed here.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>

#include "content/audio/SoundSynthesis.h"

namespace sounds {
namespace {

using synth::FastSin;
// Music is made at 32 kHz: it carries everything a game soundtrack needs (up to 16 kHz)
// and costs a quarter less to make than 44.1 kHz; OpenAL resamples it on playback.
constexpr int kRate = kMusicRate;
using synth::MidiToHz;
using synth::Rng;

// ---------------------------------------------------------------------------
// [SECTION] Harmony
// ---------------------------------------------------------------------------
using Scale = std::array<int, 7>;
constexpr Scale kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr Scale kMinor = {0, 2, 3, 5, 7, 8, 10};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Key {
    int tonic = 57;  // midi note of the tonic in the middle register
    Scale scale = kMinor;
    // Midi note of a scale degree counted from the tonic (7 = the tonic an octave up).
    int Midi(int degree) const {
        const int o = FloorDiv(degree, 7);
        return tonic + 12 * o + scale[size_t(degree - 7 * o)];
    }
};

struct Song {
    float bpm = 120;
    int bars = 16;
    Key key;
    std::vector<int> chord;     // root scale degree of each bar's chord (0..6)
    std::vector<bool> seventh;  // whether that chord carries its seventh
    double FramesPerBeat() const { return 60.0 / bpm * kRate; }
    size_t LoopFrames() const { return size_t(std::llround(bars * 4 * FramesPerBeat())); }
    int ChordAt(double beat) const { return chord[size_t(std::clamp(int(beat / 4), 0, bars - 1))]; }
    bool SeventhAt(double beat) const { return seventh[size_t(std::clamp(int(beat / 4), 0, bars - 1))]; }
};

bool IsChordTone(int degree, int root, bool seventh) {
    const int rel = ((degree - root) % 7 + 7) % 7;
    return rel == 0 || rel == 2 || rel == 4 || (seventh && rel == 6);
}

int NearestChordTone(int degree, int root, bool seventh, int preferDir) {
    for (int d = 0; d <= 3; ++d) {
        const int a = degree + (preferDir >= 0 ? d : -d), b = degree - (preferDir >= 0 ? d : -d);
        if (IsChordTone(a, root, seventh)) return a;
        if (IsChordTone(b, root, seventh)) return b;
    }
    return degree;
}

// ---------------------------------------------------------------------------
// [SECTION] Scores
// ---------------------------------------------------------------------------
struct Note {
    double beat = 0;
    double len = 0.25;
    float midi = 60;
    float vel = 1;
    float pan = 0;  // -1 left .. 1 right
};

struct Score {
    std::vector<Note> kick, snare, clap, hatClosed, hatOpen, crash, shaker;
    std::vector<Note> bass, pad, arp, lead, keys, drone;
};

// One bar of a drum part from a 16-step picture: 'X' accent, 'x' normal, 'g' ghost.
void Steps(std::vector<Note>& out, const char* pattern, int bar, float vel, Rng& rng, float swing = 0, float pan = 0) {
    for (int s = 0; s < 16 && pattern[s]; ++s) {
        const char c = pattern[s];
        if (c == '.') continue;
        const float v = vel * (c == 'X' ? 1.0f : c == 'x' ? 0.78f : 0.4f) * rng.Range(0.9f, 1.0f);
        double beat = bar * 4 + s * 0.25;
        if (s % 4 == 2) beat += swing;  // swung off-beat eighths
        out.push_back({beat, 0.25, 0, v, pan});
    }
}

// A melodic rhythm cell: start and length in sixteenths within a bar.
struct Cell {
    int step, len;
};
using Rhythm = std::vector<Cell>;

struct MelodyStyle {
    std::vector<Rhythm> calls;    // first bar of a two-bar motif
    std::vector<Rhythm> answers;  // second bar, sparser, landing on a long note
    int low = 0, high = 9;        // degree range
    int octave = 12;              // semitones above the key's tonic
    float vel = 0.8f;
};

// Motif-based melody over bars [first, first + count): a two-bar motif (call and
// answer) stated, restated over the new chords, varied, and resolved at the end.
std::vector<Note> Melody(Rng& rng, const Song& song, int first, int count, const MelodyStyle& st) {
    const Rhythm& call = rng.Pick(st.calls);
    const Rhythm& answer = rng.Pick(st.answers);
    const Rhythm& answer2 = rng.Pick(st.answers);
    // Contour: scale steps between consecutive notes of the motif.
    auto contour = [&rng](size_t n) {
        std::vector<int> c(n);
        static const int steps[] = {-2, -1, -1, 1, 1, 2, 0, 3, -3};
        for (auto& v : c) v = steps[rng.Int(0, 8)];
        return c;
    };
    const std::vector<int> callSteps = contour(call.size()), answerSteps = contour(answer.size());

    std::vector<Note> out;
    int degree = NearestChordTone((st.low + st.high) / 2, song.chord[size_t(first)], false, 1);
    for (int b = 0; b < count; ++b) {
        const int bar = first + b;
        const bool isCall = b % 2 == 0;
        const bool lastBar = b == count - 1;
        const Rhythm& r = isCall ? call : (b % 4 == 3 ? answer2 : answer);
        std::vector<int> steps = isCall ? callSteps : answerSteps;
        if (b >= 4 && !steps.empty()) steps[size_t(rng.Int(0, int(steps.size()) - 1))] += rng.Chance(0.5f) ? 1 : -1;
        if (steps.size() < r.size()) steps.resize(r.size(), 1);
        for (size_t i = 0; i < r.size(); ++i) {
            const Cell c = r[i];
            const double beat = bar * 4 + c.step * 0.25;
            const int root = song.ChordAt(beat);
            const bool sev = song.SeventhAt(beat);
            int target = degree + steps[i];
            // Keep inside the range by turning back rather than clamping (no repeated notes).
            if (target > st.high) target = degree - std::abs(steps[i]);
            if (target < st.low) target = degree + std::abs(steps[i]);
            const bool strong = c.step % 8 == 0 || c.len >= 6;
            if (strong) target = NearestChordTone(target, root, sev, steps[i]);
            if (lastBar && i + 1 == r.size()) target = NearestChordTone(target, root, false, -1);
            degree = std::clamp(target, st.low, st.high);
            const float accent = c.step % 4 == 0 ? 1.0f : 0.85f;
            out.push_back({beat, c.len * 0.25 * 0.92, float(song.key.Midi(degree) + st.octave),
                           st.vel * accent * rng.Range(0.9f, 1.0f), 0});
        }
    }
    return out;
}

// Chord voicing in a register, moving as little as possible from the previous voicing.
std::vector<int> VoiceChord(const Song& song, int bar, const std::vector<int>& previous, int low, int high) {
    const int root = song.chord[size_t(bar)];
    std::vector<int> tones = {root, root + 2, root + 4};
    if (song.seventh[size_t(bar)]) tones.push_back(root + 6);
    std::vector<int> best;
    int bestCost = 1 << 30;
    for (int inversion = 0; inversion < int(tones.size()); ++inversion)
        for (int octave = -2; octave <= 2; ++octave) {
            std::vector<int> v;
            for (size_t i = 0; i < tones.size(); ++i) {
                int d = tones[(size_t(inversion) + i) % tones.size()] + 7 * octave;
                if (i >= tones.size() - size_t(inversion)) d += 7;
                v.push_back(song.key.Midi(d));
            }
            std::sort(v.begin(), v.end());
            if (v.front() < low || v.back() > high) continue;
            int cost = 0;
            if (previous.empty()) {
                cost = std::abs((v.front() + v.back()) / 2 - (low + high) / 2);
            } else {
                for (size_t i = 0; i < v.size(); ++i)
                    cost += std::abs(v[i] - previous[std::min(i, previous.size() - 1)]);
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = v;
            }
        }
    if (best.empty()) best = {song.key.Midi(root), song.key.Midi(root + 2), song.key.Midi(root + 4)};
    return best;
}

// ---------------------------------------------------------------------------
// [SECTION] Voices: one note of one instrument, rendered on its own
// ---------------------------------------------------------------------------
// Music repeats itself (the same chord, bass note or drum hit comes back bar after bar),
// so each distinct voice is rendered once and placed many times. Oscillators start at
// fixed phases, so a cached voice is exactly what rendering it again would give.
struct Voice {
    std::vector<float> l, r;   // r empty: mono
    bool quarterRate = false;  // made at kRate / 4 (soft pads): mixed on the slow bus
};

// Per-sample multiplier that decays by 1/e in `seconds`.
float DecayPerSample(float seconds) { return std::exp(-1.0f / (seconds * float(kRate))); }

// Drops the tail once it stays below -50 dB of the voice's peak (well under the mix).
void TrimSilence(Voice& v) {
    float peak = 0;
    for (float x : v.l) peak = std::max(peak, std::fabs(x));
    for (float x : v.r) peak = std::max(peak, std::fabs(x));
    const float floor = peak * 0.003f;
    size_t end = v.l.size();
    while (end > 0 && std::fabs(v.l[end - 1]) < floor && (v.r.empty() || std::fabs(v.r[end - 1]) < floor)) --end;
    v.l.resize(end);
    v.l.shrink_to_fit();  // the bank keeps voices for the whole track
    if (!v.r.empty()) {
        v.r.resize(end);
        v.r.shrink_to_fit();
    }
}

Voice KickVoice() {
    Voice v;
    v.l.resize(size_t(0.4f * kRate));
    float phase = 0, env = 1, sweep = 1, clickEnv = 1;
    const float envK = DecayPerSample(0.12f), sweepK = DecayPerSample(0.03f), clickK = DecayPerSample(0.002f);
    for (size_t i = 0; i < v.l.size(); ++i) {
        phase += (44.0f + 120.0f * sweep) / kRate;
        const float attack = std::min(1.0f, float(i) / 40.0f);
        const float body = FastSin(phase) * env * attack;
        v.l[i] = synth::SoftClip(1.6f * body) + 0.35f * clickEnv * FastSin(phase * 9.0f);
        env *= envK;
        sweep *= sweepK;
        clickEnv *= clickK;
    }
    return v;
}

Voice SnareVoice(uint64_t seed) {
    Voice v;
    v.l.resize(size_t(0.3f * kRate));
    Rng rng(seed);
    synth::Svf band, high;
    band.Set(3200, 0.8f, kRate);
    high.Set(1200, 0.7f, kRate);
    float ph1 = 0, ph2 = 0, toneEnv = 1, noiseEnv = 1;
    const float toneK = DecayPerSample(0.045f), noiseK = DecayPerSample(0.075f);
    for (size_t i = 0; i < v.l.size(); ++i) {
        ph1 += 185.0f / kRate;
        ph2 += 330.0f / kRate;
        const float noise = rng.Bipolar();
        const float tone = (FastSin(ph1) + 0.5f * FastSin(ph2)) * toneEnv;
        const float snap = (band.Band(noise) * 1.4f + high.High(noise) * 0.5f) * noiseEnv;
        v.l[i] = 0.55f * tone + 0.9f * snap;
        toneEnv *= toneK;
        noiseEnv *= noiseK;
    }
    return v;
}

Voice ClapVoice(uint64_t seed) {
    Voice v;
    v.l.resize(size_t(0.35f * kRate));
    Rng rng(seed);
    synth::Svf band;
    band.Set(1300, 1.4f, kRate);
    for (size_t i = 0; i < v.l.size(); ++i) {
        const float t = float(i) / kRate;
        // Three quick hand hits, then the room.
        float env = 0;
        for (float at : {0.0f, 0.009f, 0.018f})
            if (t >= at) env = std::max(env, std::exp(-(t - at) * 180.0f));
        if (t >= 0.02f) env = std::max(env, 0.7f * std::exp(-(t - 0.02f) * 16.0f));
        v.l[i] = band.Band(rng.Bipolar()) * 2.2f * env;
    }
    return v;
}

// Metallic noise: six detuned square waves (the classic drum-machine cymbal) plus noise.
Voice CymbalVoice(float seconds, float decay, float hp, uint64_t seed) {
    Voice v;
    v.l.resize(size_t(seconds * kRate));
    Rng rng(seed);
    static const float freqs[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
    float phases[6] = {};
    synth::Svf high, band;
    high.Set(hp, 0.7f, kRate);
    band.Set(hp * 1.4f, 0.9f, kRate);
    float env = 1;
    const float k = DecayPerSample(decay);
    for (size_t i = 0; i < v.l.size(); ++i) {
        float metal = 0;
        for (int o = 0; o < 6; ++o) {
            phases[o] += freqs[o] * 2.1f / kRate;
            if (phases[o] >= 1.0f) phases[o] -= 1.0f;
            metal += phases[o] < 0.5f ? 1.0f : -1.0f;
        }
        const float x = metal * 0.12f + rng.Bipolar() * 0.6f;
        const float attack = std::min(1.0f, float(i) / 60.0f);
        v.l[i] = (high.High(x) + 0.5f * band.Band(x)) * env * attack;
        env *= k;
    }
    return v;
}

Voice ShakerVoice(uint64_t seed) {
    Voice v;
    v.l.resize(size_t(0.09f * kRate));
    Rng rng(seed);
    synth::Svf high;
    high.Set(6500, 0.8f, kRate);
    float env = 1;
    const float k = DecayPerSample(1.0f / 45.0f);
    for (size_t i = 0; i < v.l.size(); ++i) {
        const float attack = std::min(1.0f, float(i) / (0.012f * kRate));
        v.l[i] = high.High(rng.Bipolar()) * env * attack;
        env *= k;
    }
    return v;
}

struct BassTone {
    float cutoff = 300, envAmount = 1500, envSeconds = 0.09f, q = 1.1f, sub = 0.6f, saw = 1.0f;
};

Voice BassVoice(float midi, float hold, const BassTone& tone) {
    Voice v;
    v.l.resize(size_t((hold + 0.08f) * kRate));
    const float f = MidiToHz(midi);
    synth::Saw saw;
    synth::Sine sub;
    synth::Svf lp;
    float fenv = 1, rel = 1;
    const float fk = DecayPerSample(tone.envSeconds), rk = DecayPerSample(0.02f);
    const size_t holdFrames = size_t(hold * kRate), attack = size_t(0.004f * kRate);
    for (size_t i = 0; i < v.l.size(); ++i) {
        if (i % 32 == 0) lp.Set(tone.cutoff + tone.envAmount * fenv, tone.q, kRate);
        if (i >= holdFrames) rel *= rk;
        const float amp = std::min(1.0f, float(i) / float(attack)) * rel;
        const float x = tone.saw * saw.Next(f / kRate) + tone.sub * sub.Next(f * 0.5f / kRate) * 1.5f;
        v.l[i] = lp.Low(x) * amp;
        fenv *= fk;
    }
    return v;
}

// Sample j of `low` upsampled by 4 with cubic (Catmull-Rom) interpolation, made where it
// is used (no full-rate copy of the track).
float Upsample4At(const std::vector<float>& low, size_t j) {
    auto at = [&low](long i) { return low[size_t(std::clamp(i, 0L, long(low.size()) - 1))]; };
    const size_t i = j / 4;
    const float p0 = at(long(i) - 1), p1 = at(long(i)), p2 = at(long(i) + 1), p3 = at(long(i) + 2);
    const float t = float(j % 4) * 0.25f;
    return p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

// Soft pad: two detuned saws per side through a gentle low-pass, slow swell. Its sound
// lives below 2 kHz, so it is made at a quarter of the rate; the slow bus it is mixed on
// is interpolated up once for the whole track.
Voice PadVoice(float midi, float hold, float cutoff, float attack, float release) {
    const float rate = float(kRate) / 4;
    const size_t n = size_t((hold + release * 6) * rate);
    std::vector<float> l(n), r(n);
    const float f = MidiToHz(midi);
    synth::Saw a, b, c, d;
    b.phase = 0.31f, c.phase = 0.57f, d.phase = 0.83f;
    synth::Svf lpL, lpR;
    lpL.Set(cutoff, 0.6f, rate);
    lpR.Set(cutoff * 1.07f, 0.6f, rate);
    const float detune = 0.0046f;  // about 8 cents
    const size_t holdFrames = size_t(hold * rate);
    const float attackFrames = attack * rate, rk = std::exp(-1.0f / (release * rate));
    float env = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i < holdFrames) env = std::min(1.0f, float(i) / attackFrames);
        else env *= rk;
        const float xl = a.Next(f * (1 - detune) / rate) + 0.7f * b.Next(f * (1 + detune * 0.4f) / rate);
        const float xr = c.Next(f * (1 + detune) / rate) + 0.7f * d.Next(f * (1 - detune * 0.4f) / rate);
        l[i] = lpL.Low(xl) * env;
        r[i] = lpR.Low(xr) * env;
    }
    return Voice{std::move(l), std::move(r), true};
}

Voice PluckVoice(float midi, float bright) {
    Voice v;
    v.l.resize(size_t(0.3f * kRate));
    const float f = MidiToHz(midi);
    synth::Saw saw;
    synth::Pulse pulse;
    synth::Svf lp;
    float fenv = 1, env = 1;
    const float fk = DecayPerSample(0.06f), ak = DecayPerSample(0.1f);
    for (size_t i = 0; i < v.l.size(); ++i) {
        if (i % 32 == 0) lp.Set(350 + bright * fenv, 2.0f, kRate);
        const float x = saw.Next(f / kRate) + 0.4f * pulse.Next(f * 2.0f / kRate, 0.3f);
        const float attack = std::min(1.0f, float(i) / 30.0f);
        v.l[i] = lp.Low(x) * env * attack;
        fenv *= fk;
        env *= ak;
    }
    return v;
}

struct LeadTone {
    float cutoff = 1200, envAmount = 3000, q = 1.4f, vibrato = 0.22f, release = 0.12f, sub = 0.3f, rev = 0.3f,
          dly = 0.3f, attack = 0.006f;
    bool soft = false;  // rounder tone (menu)
};

// Upsamples by 2 with cubic (Catmull-Rom) interpolation.
std::vector<float> Upsample2(const std::vector<float>& low) {
    std::vector<float> out(low.size() * 2);
    auto at = [&low](long i) { return low[size_t(std::clamp(i, 0L, long(low.size()) - 1))]; };
    for (size_t i = 0; i < low.size(); ++i) {
        const float p0 = at(long(i) - 1), p1 = at(long(i)), p2 = at(long(i) + 1), p3 = at(long(i) + 2);
        out[i * 2] = p1;
        out[i * 2 + 1] = (-p0 + 9.0f * (p1 + p2) - p3) * (1.0f / 16.0f);
    }
    return out;
}

// The lead's sound is filtered below 6 kHz, so it is made at half the rate.
Voice LeadVoice(float midi, float hold, const LeadTone& tone) {
    const float rate = float(kRate) / 2;
    std::vector<float> out(size_t((hold + tone.release * 4.6f) * rate));
    const float f = MidiToHz(midi);
    synth::Saw a, b;
    b.phase = 0.5f;
    synth::Pulse sub;
    synth::Sine sine;
    synth::Svf lp;
    float fenv = 1, decay = 1, rel = 1, bend = 1;
    const float fk = std::exp(-1.0f / (0.18f * rate)), dk = std::exp(-6.0f / rate),
                rk = std::exp(-1.0f / (tone.release * rate));
    const size_t holdFrames = size_t(hold * rate);
    const float attackFrames = tone.attack * rate;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 16 == 0) {
            const float t = float(i) / rate;
            lp.Set(tone.cutoff + tone.envAmount * fenv, tone.q, rate);
            // Vibrato comes in after the attack, like a singer's.
            const float depth = tone.vibrato * std::clamp((t - 0.2f) * 3.0f, 0.0f, 1.0f);
            bend = std::exp2(depth * FastSin(t * 5.5f) / 12.0f);
        }
        const float inc = f * bend / rate;
        float x;
        if (tone.soft) {
            x = 0.8f * sine.Next(inc) + 0.35f * sub.Next(inc, 0.35f) + 0.15f * a.Next(inc * 2.0f);
        } else {
            x = a.Next(inc * 0.9965f) + b.Next(inc * 1.0035f) + tone.sub * sub.Next(inc * 0.5f);
        }
        if (i >= holdFrames) rel *= rk;
        const float env = std::min(1.0f, float(i) / attackFrames) * (0.8f + 0.2f * decay) * rel;
        out[i] = lp.Low(x) * env;
        fenv *= fk;
        decay *= dk;
    }
    Voice v;
    v.l = Upsample2(out);
    return v;
}

// Electric piano: two-operator FM with a fading modulation index (bright attack, warm tail).
Voice KeysVoice(float midi, float hold) {
    Voice v;
    v.l.resize(size_t((hold + 0.4f) * kRate));
    const float f = MidiToHz(midi);
    float pc = 0, pt = 0, index = 1.6f, env = 1, rel = 1;
    const float ik = DecayPerSample(0.25f), ak = DecayPerSample(1.1f), rk = DecayPerSample(0.12f);
    const size_t holdFrames = size_t(hold * kRate);
    for (size_t i = 0; i < v.l.size(); ++i) {
        pc += f / kRate;
        pt += f * 4.0f / kRate;
        if (pc >= 1.0f) pc -= 1.0f;
        if (pt >= 1.0f) pt -= 1.0f;
        const float mod = FastSin(pc) * (index + 0.25f);
        const float tine = 0.12f * FastSin(pt) * index;  // the bell-like click of the tine
        if (i >= holdFrames) rel *= rk;
        v.l[i] = (FastSin(pc + mod * 0.16f) + tine) * env * rel * std::min(1.0f, float(i) / 90.0f);
        index *= ik;
        env *= ak;
    }
    return v;
}

// ---------------------------------------------------------------------------
// [SECTION] Mixing
// ---------------------------------------------------------------------------
struct Mix {
    explicit Mix(const Song& song, double tailSeconds)
        : framesPerBeat(song.FramesPerBeat()),
          loop(song.LoopFrames()),
          frames(loop + size_t(tailSeconds * kRate)),
          L(frames),
          R(frames),
          slowL(frames / 4 + 2),
          slowR(frames / 4 + 2) {}
    size_t At(double beat) const { return size_t(std::max(0.0, std::round(beat * framesPerBeat))); }

    double framesPerBeat;
    size_t loop, frames;
    std::vector<float> L, R;                     // the whole track
    std::vector<float> slowL, slowR;             // quarter-rate bus for pads, the whole track
    static constexpr float kSlowReverb = 0.55f;  // every pad is sent to the reverb alike
    // The reverb and delay sends (mono; the effects spread them) of one block of frames
    // from `blockStart`: the effects run a block at a time behind the mixing, so the
    // sends are never held for the whole track.
    static constexpr size_t kBlock = 8192;  // a whole number of 4 frames (the reverb's step)
    size_t blockStart = 0;
    std::vector<float> rev = std::vector<float>(kBlock), dly = std::vector<float>(kBlock);

    // Brings the slow bus up to the full rate onto the main bus and reverb send, for
    // frames [b0, b1) of the current block.
    void MergeSlowBus(size_t b0, size_t b1) {
        const size_t n = std::min(b1, slowL.size() * 4);
        for (size_t i = b0; i < n; ++i) {
            const float l = Upsample4At(slowL, i), r = Upsample4At(slowR, i);
            L[i] += l;
            R[i] += r;
            rev[i - blockStart] += (l + r) * (0.5f * kSlowReverb);
        }
    }
};

// out += in * g, four samples at a time (the bulk of the mixing work).
void AddScaled(float* out, const float* in, float g, size_t n) {
    using V4 = float __attribute__((vector_size(16)));
    size_t i = 0;
    const V4 gv = {g, g, g, g};
    for (; i + 4 <= n; i += 4) {
        V4 o, x;
        std::memcpy(&o, out + i, sizeof o);
        std::memcpy(&x, in + i, sizeof x);
        o += x * gv;
        std::memcpy(out + i, &o, sizeof o);
    }
    for (; i < n; ++i) out[i] += in[i] * g;
}

// out += (a + b) * g, four samples at a time.
void AddMid(float* out, const float* a, const float* b, float g, size_t n) {
    using V4 = float __attribute__((vector_size(16)));
    size_t i = 0;
    const V4 gv = {g, g, g, g};
    for (; i + 4 <= n; i += 4) {
        V4 o, x, y;
        std::memcpy(&o, out + i, sizeof o);
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        o += (x + y) * gv;
        std::memcpy(out + i, &o, sizeof o);
    }
    for (; i < n; ++i) out[i] += (a[i] + b[i]) * g;
}

// A voice put at `start` with a gain, a pan (-1..1) and reverb and delay sends. A voice
// made at a quarter rate goes onto the slow bus (its reverb send is the bus's own).
struct Placement {
    const Voice* v;
    size_t start;
    float gain, gl, gr, rev, dly;
};

Placement Place(const Voice& v, size_t start, float gain, float pan, float rev, float dly) {
    const float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * synth::kPi * 0.25f;
    const float gl = std::cos(a) * 1.41421356f * gain, gr = std::sin(a) * 1.41421356f * gain;
    return {&v, start, gain, gl, gr, rev, dly};
}

void AddToSlowBus(Mix& m, const Placement& p) {
    const Voice& v = *p.v;
    const size_t start = p.start / 4;
    if (start >= m.slowL.size()) return;
    const size_t n = std::min(v.l.size(), m.slowL.size() - start);
    AddScaled(m.slowL.data() + start, v.l.data(), p.gl, n);
    AddScaled(m.slowR.data() + start, v.r.empty() ? v.l.data() : v.r.data(), p.gr, n);
}

// The part of a full-rate voice that falls in frames [b0, b1) (the current block).
void AddToBlock(Mix& m, const Placement& p, size_t b0, size_t b1) {
    const Voice& v = *p.v;
    if (p.start >= m.frames) return;
    const size_t end = p.start + std::min(v.l.size(), m.frames - p.start);
    const size_t from = std::max(p.start, b0), to = std::min(end, b1);
    if (from >= to) return;
    const size_t n = to - from, at = from - p.start;
    const float* vl = v.l.data() + at;
    const float* vr = (v.r.empty() ? v.l.data() : v.r.data()) + at;
    AddScaled(m.L.data() + from, vl, p.gl, n);
    AddScaled(m.R.data() + from, vr, p.gr, n);
    if (p.rev > 0) AddMid(m.rev.data() + (from - m.blockStart), vl, vr, p.gain * p.rev * 0.5f, n);
    if (p.dly > 0) AddMid(m.dly.data() + (from - m.blockStart), vl, vr, p.gain * p.dly * 0.5f, n);
}

// Cache of rendered voices, keyed by instrument, pitches, length and variant.
class VoiceBank {
public:
    using Key = std::vector<int>;
    template <class Make>
    const Voice& Get(const Key& key, Make make) {
        auto it = voices_.find(key);
        if (it != voices_.end()) return it->second;
        Voice v = make();
        TrimSilence(v);
        return voices_.emplace(key, std::move(v)).first->second;
    }

    // Frees the samples of the voices made at a quarter rate, once they are on the slow bus.
    void DropQuarterRate() {
        for (auto& [key, v] : voices_)
            if (v.quarterRate) {
                std::vector<float>().swap(v.l);
                std::vector<float>().swap(v.r);
            }
    }

private:
    std::map<Key, Voice> voices_;
};

// ---------------------------------------------------------------------------
// [SECTION] Rendering a score
// ---------------------------------------------------------------------------
struct Levels {
    float kick = 0.9f, snare = 0.5f, clap = 0.35f, hat = 0.16f, openHat = 0.12f, crash = 0.18f, shaker = 0.07f;
    float bass = 0.42f, pad = 0.07f, arp = 0.16f, lead = 0.2f, keys = 0.16f, drone = 0.1f;
    BassTone bassTone;
    LeadTone leadTone;
    float padCutoff = 1800, padAttack = 0.25f, padRelease = 0.5f, arpBright = 2600;
    float reverbWet = 1.0f, room = 0.6f, delayWet = 0.45f, delayBeats = 0.75f;
    float drive = 1.5f;  // loudest peak into the master soft clipper
};

enum Instrument { kKick, kSnare, kClap, kHat, kOpenHat, kCrash, kShaker, kBass, kPad, kDrone, kArp, kKeys, kLead };

// Renders a score into `out`, a piece at a time (interleaved stereo, in order, the loop's
// frames in all). The track is mixed a block at a time with the delay and reverb running
// right behind, so their sends are never held whole; the master is worked out in passes
// over the mix and handed out without a second full copy. `normalizeTo` > 0 brings the
// finished loop's peak to that level too.
void Render(const Song& song, const Score& sc, const Levels& lv, uint64_t seed, const SampleSink& out,
            float normalizeTo = 0) {
    const double tail = 2.5;
    Mix m(song, tail);
    auto bank = std::make_unique<VoiceBank>();
    std::vector<Placement> placed;  // full-rate voices, in the order they are mixed
    auto place = [&](const Voice& v, size_t start, float gain, float pan, float rev, float dly) {
        const Placement p = Place(v, start, gain, pan, rev, dly);
        if (v.quarterRate) AddToSlowBus(m, p);
        else placed.push_back(p);
    };
    const double secondsPerBeat = 60.0 / song.bpm;
    // Noisy drums rotate through a few takes so repeated hits do not sound stamped.
    int hit = 0;
    auto drum = [&](const std::vector<Note>& notes, int inst, int takes, float gain, float rev, auto make) {
        for (auto& n : notes) {
            const int take = hit++ % takes;
            const Voice& v = bank->Get({inst, take}, [&] { return make(seed * 131 + uint64_t(inst * 16 + take)); });
            place(v, m.At(n.beat), gain * n.vel, n.pan, rev, 0);
        }
    };
    drum(sc.kick, kKick, 1, lv.kick, 0.02f, [](uint64_t) { return KickVoice(); });
    drum(sc.snare, kSnare, 4, lv.snare, 0.22f, [](uint64_t s) { return SnareVoice(s); });
    drum(sc.clap, kClap, 3, lv.clap, 0.35f, [](uint64_t s) { return ClapVoice(s); });
    drum(sc.hatClosed, kHat, 4, lv.hat, 0.05f, [](uint64_t s) { return CymbalVoice(0.08f, 0.018f, 7000, s); });
    drum(sc.hatOpen, kOpenHat, 2, lv.openHat, 0.1f, [](uint64_t s) { return CymbalVoice(0.4f, 0.12f, 6500, s); });
    drum(sc.crash, kCrash, 2, lv.crash, 0.4f, [](uint64_t s) { return CymbalVoice(2.2f, 0.7f, 4500, s); });
    drum(sc.shaker, kShaker, 4, lv.shaker, 0.1f, [](uint64_t s) { return ShakerVoice(s); });

    // Pitched voices are cached per note: the same note of the same length recurs across
    // chords and bars far more often than whole chords do.
    auto pitched = [&](const std::vector<Note>& notes, int inst, float gain, float rev, float dly, auto make) {
        for (const Note& n : notes) {
            const float hold = float(n.len * secondsPerBeat);
            const Voice& v = bank->Get({inst, int(std::lround(n.midi * 8)), int(std::lround(hold * 1000))},
                                       [&] { return make(n.midi, hold); });
            place(v, m.At(n.beat), gain * n.vel, n.pan, rev, dly);
        }
    };
    pitched(sc.bass, kBass, lv.bass, 0, 0, [&](float midi, float hold) { return BassVoice(midi, hold, lv.bassTone); });
    pitched(sc.pad, kPad, lv.pad, Mix::kSlowReverb, 0,
            [&](float midi, float hold) { return PadVoice(midi, hold, lv.padCutoff, lv.padAttack, lv.padRelease); });
    pitched(sc.drone, kDrone, lv.drone, Mix::kSlowReverb, 0,
            [&](float midi, float hold) { return PadVoice(midi, hold, lv.padCutoff * 0.5f, 1.5f, 0.8f); });
    pitched(sc.arp, kArp, lv.arp, 0.25f, 0.35f, [&](float midi, float) { return PluckVoice(midi, lv.arpBright); });
    pitched(sc.keys, kKeys, lv.keys, 0.35f, 0.1f, [](float midi, float hold) { return KeysVoice(midi, hold); });
    pitched(sc.lead, kLead, lv.lead, lv.leadTone.rev, lv.leadTone.dly,
            [&](float midi, float hold) { return LeadVoice(midi, hold, lv.leadTone); });

    bank->DropQuarterRate();  // all on the slow bus already

    // Block by block: every voice's part in it (in the order they were placed, so each
    // frame sums them as a whole-track mix would), the slow bus, then the echoes and the
    // reverb of the block's sends. A voice is dropped from the list once it has ended.
    const size_t delay = size_t(std::round(lv.delayBeats * m.framesPerBeat));
    synth::PingPong echoes(delay, 0.38f, lv.delayWet, 0.35f);
    synth::Reverb reverb(lv.room, 0.35f, kRate);
    // The placements by start (a stable sort: ties keep their placing order).
    std::vector<size_t> byStart(placed.size());
    for (size_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&placed](size_t a, size_t b) { return placed[a].start < placed[b].start; });
    std::vector<size_t> live;  // indices into `placed` of the voices sounding in the block
    size_t next = 0;
    for (size_t b0 = 0; b0 < m.frames; b0 += Mix::kBlock) {
        const size_t b1 = std::min(m.frames, b0 + Mix::kBlock);
        m.blockStart = b0;
        std::fill(m.rev.begin(), m.rev.end(), 0.0f);
        std::fill(m.dly.begin(), m.dly.end(), 0.0f);
        bool added = false;
        while (next < byStart.size() && placed[byStart[next]].start < b1) {
            live.push_back(byStart[next++]);
            added = true;
        }
        if (added) std::sort(live.begin(), live.end());  // placing order
        for (size_t i : live) AddToBlock(m, placed[i], b0, b1);
        std::erase_if(live, [&](size_t i) { return placed[i].start + placed[i].v->l.size() <= b1; });
        m.MergeSlowBus(b0, b1);
        echoes.Process(m.dly.data(), m.dly.data(), m.L.data() + b0, m.R.data() + b0, b1 - b0);
        reverb.Process(m.rev.data(), m.rev.data(), m.L.data() + b0, m.R.data() + b0, b1 - b0, lv.reverbWet);
    }
    // The voices, the placements and the slow bus are done with: only the mix is left.
    bank.reset();
    std::vector<Placement>().swap(placed);
    std::vector<float>().swap(m.slowL);
    std::vector<float>().swap(m.slowR);

    // Fold the tail (releases, echoes, reverb running past the end) onto the start: the
    // loop then sounds as if it had always been playing.
    for (size_t i = m.loop; i < m.frames; ++i) {
        m.L[(i - m.loop) % m.loop] += m.L[i];
        m.R[(i - m.loop) % m.loop] += m.R[i];
    }
    synth::DcBlock dcL, dcR;
    for (size_t i = 0; i < m.loop; ++i) {  // settle the blockers on the end of the loop
        dcL.Next(m.L[i]);
        dcR.Next(m.R[i]);
    }
    // Master: bring the loudest peak to `drive` into a soft clipper, which rounds off only
    // the top few decibels of the hardest hits, then normalise. The clipped loop's peak
    // is found in one pass and the samples made again, the same, in the next.
    float in = 0;
    for (size_t i = 0; i < m.loop; ++i) in = std::max({in, std::fabs(m.L[i]), std::fabs(m.R[i])});
    const float g = in > 0 ? lv.drive / in : 1.0f;
    float peak = 0;
    {
        synth::DcBlock l = dcL, r = dcR;
        for (size_t i = 0; i < m.loop; ++i)
            peak = std::max(
                {peak, std::fabs(synth::SoftClip(l.Next(m.L[i]) * g)), std::fabs(synth::SoftClip(r.Next(m.R[i]) * g))});
    }
    const float level = peak > 0 ? 0.89f / peak : 1.0f;
    // Scaling by a positive factor keeps the order of magnitudes (rounding is monotonic),
    // so the normalised loop's peak is the clipped peak scaled.
    float again = 1.0f;
    if (normalizeTo > 0) {
        const float p = peak > 0 ? peak * level : peak;
        if (p > 0) again = normalizeTo / p;
    }
    std::vector<float> piece;
    piece.reserve(Mix::kBlock * 2);
    for (size_t i = 0; i < m.loop; ++i) {
        float l = synth::SoftClip(dcL.Next(m.L[i]) * g), r = synth::SoftClip(dcR.Next(m.R[i]) * g);
        if (peak > 0) l *= level, r *= level;
        if (normalizeTo > 0 && again != 1.0f) l *= again, r *= again;
        piece.push_back(l);
        piece.push_back(r);
        if (piece.size() == Mix::kBlock * 2 || i + 1 == m.loop) {
            out(piece);
            piece.clear();
        }
    }
}

// The whole loop at once, for the callers that want its samples as floats.
synth::Pcm Whole(size_t frames, const std::function<void(const SampleSink&)>& render) {
    synth::Pcm pcm;
    pcm.sampleRate = kRate;
    pcm.channels = 2;
    pcm.samples.reserve(frames * 2);
    render([&pcm](std::span<const float> piece) { pcm.samples.insert(pcm.samples.end(), piece.begin(), piece.end()); });
    return pcm;
}

// ---------------------------------------------------------------------------
// [SECTION] The race track
// ---------------------------------------------------------------------------
Song RaceSong(uint64_t seed) {
    Rng rng(seed ^ 0xA11CE5ull);
    Song s;
    s.bpm = float(rng.Int(138, 146));
    s.bars = 20;                                   // verse, chorus, and a four-bar return to the verse tune
    static const int tonics[] = {57, 52, 50, 55};  // A, E, D, G minor
    s.key = Key{tonics[rng.Int(0, 3)], kMinor};
    // Progressions as root degrees of natural minor: i VI III VII and friends.
    static const std::vector<std::array<int, 4>> verses = {{0, 5, 2, 6}, {0, 6, 5, 6}, {0, 5, 6, 4}, {0, 3, 5, 6}};
    static const std::vector<std::array<int, 4>> choruses = {{5, 6, 0, 0}, {5, 2, 6, 0}, {3, 5, 6, 6}, {5, 6, 2, 4}};
    const auto& verse = rng.Pick(verses);
    const auto& chorus = rng.Pick(choruses);
    for (int bar = 0; bar < s.bars; ++bar) {
        const int section = bar / 8;
        const auto& prog = section == 1 ? chorus : verse;
        int root = prog[size_t(bar % 4)];
        if (bar == s.bars - 1) root = 6;  // lead back into the top of the loop
        s.chord.push_back(root);
        s.seventh.push_back(false);
    }
    return s;
}

MelodyStyle RaceMelodyStyle() {
    MelodyStyle st;
    st.calls = {{{0, 3}, {3, 3}, {6, 2}, {8, 4}, {12, 2}, {14, 2}},
                {{0, 2}, {2, 2}, {4, 4}, {10, 2}, {12, 4}},
                {{0, 6}, {6, 2}, {8, 2}, {10, 2}, {12, 4}},
                {{0, 3}, {3, 3}, {6, 4}, {12, 2}, {14, 2}}};
    st.answers = {{{0, 4}, {4, 2}, {6, 2}, {8, 8}}, {{0, 2}, {2, 2}, {4, 2}, {6, 10}}, {{0, 3}, {3, 3}, {6, 10}}};
    st.low = 0;
    st.high = 10;
    st.octave = 12;
    return st;
}

Score RaceScore(const Song& s, uint64_t seed) {
    Rng rng(seed ^ 0xD121E5ull);
    Score sc;
    std::vector<int> voicing;
    for (int bar = 0; bar < s.bars; ++bar) {
        const int section = bar / 8, inSection = bar % 8;
        const bool intro = bar < 2;
        const bool fill = inSection == 7 || bar == s.bars - 1;
        const int root = s.chord[size_t(bar)];
        // Drums
        if (!intro) {
            Steps(sc.kick, fill ? "X...X...X...X.x." : "X...X...X...X...", bar, 1.0f, rng);
            Steps(sc.clap, "....X.......X...", bar, 0.9f, rng);
        } else {
            Steps(sc.kick, bar == 1 ? "X.......X...X.x." : "X.......X.......", bar, 0.9f, rng);
        }
        Steps(sc.snare, fill ? "....X.......XxXX" : (section == 1 ? "....X..g....X..g" : "....X.......X..."), bar, 0.8f,
              rng);
        Steps(sc.hatClosed, section == 1 ? "xgXgxgXgxgXgxgXg" : "x.X.x.X.x.X.x.X.", bar, 0.9f, rng, 0, 0.3f);
        if (section != 0 || bar >= 4)
            Steps(sc.hatOpen, inSection % 2 ? "..............x." : "", bar, 0.8f, rng, 0, 0.3f);
        if (inSection == 0) sc.crash.push_back({bar * 4.0, 1, 0, 0.9f, -0.3f});
        // Bass: driving eighths on the root; octave jumps in the chorus; a walk-up at fills.
        const int bassNote = s.key.Midi(root) - 24 + (s.key.Midi(root) - 24 < 36 ? 12 : 0);
        for (int e = 0; e < 8; ++e) {
            int note = bassNote;
            if (section == 1 && e % 2 == 1) note += 12;
            if (fill && e >= 6) note = bassNote + (e == 6 ? 3 : 5);
            const float vel = (e % 2 == 0 ? 1.0f : 0.8f) * rng.Range(0.92f, 1.0f);
            sc.bass.push_back({bar * 4 + e * 0.5, 0.42, float(note), vel, 0});
        }
        // Pad: the chord held through the bar.
        voicing = VoiceChord(s, bar, voicing, 55, 74);
        for (size_t i = 0; i < voicing.size(); ++i)
            sc.pad.push_back({bar * 4.0, 4.0, float(voicing[i]), 0.8f, i % 2 ? 0.4f : -0.4f});

        // Arpeggio: sixteenths over two octaves of chord tones, in the chorus and the last section.
        if (section >= 1) {
            static const int shape[16] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 5, 4, 3, 2};
            for (int st = 0; st < 16; ++st) {
                const int deg = root + 2 * shape[st];
                const float vel = (st % 4 == 0 ? 1.0f : 0.7f) * rng.Range(0.9f, 1.0f);
                sc.arp.push_back({bar * 4 + st * 0.25, 0.2, float(s.key.Midi(deg) + 12), vel, st % 2 ? 0.45f : -0.45f});
            }
        }
    }
    // Lead melody: the verse tune in the first and third sections, a higher answer in the chorus.
    const MelodyStyle st = RaceMelodyStyle();
    auto verse = Melody(rng, s, 0, 8, st);
    for (auto& n : verse)
        if (n.beat >= 8) sc.lead.push_back(n);  // the first two bars are drums and bass only
    MelodyStyle chorus = st;
    chorus.low = 3;
    chorus.high = 12;
    chorus.vel = 0.9f;
    for (auto& n : Melody(rng, s, 8, 8, chorus)) sc.lead.push_back(n);
    // The last section restates the start of the verse tune over its own chords.
    for (auto n : verse) {
        n.beat += 16 * 4;
        if (n.beat >= s.bars * 4) break;
        const int root = s.ChordAt(n.beat);
        // Re-fit the long notes to the new chord; passing notes keep their shape.
        if (n.len >= 0.9) {
            for (int d = -2; d <= 2; ++d) {
                bool hit = false;
                for (int deg = -7; deg < 21; ++deg)
                    if (s.key.Midi(deg) + 12 == int(n.midi) + d && IsChordTone(deg, root, false)) hit = true;
                if (hit) {
                    n.midi += float(d);
                    break;
                }
            }
        }
        sc.lead.push_back(n);
    }
    return sc;
}

// ---------------------------------------------------------------------------
// [SECTION] The menu track
// ---------------------------------------------------------------------------
Song MenuSong(uint64_t seed) {
    Rng rng(seed ^ 0x3E2Bull);
    Song s;
    s.bpm = float(rng.Int(100, 106));
    s.bars = 16;
    static const int tonics[] = {53, 55, 50, 52};  // F, G, D, E major
    s.key = Key{tonics[rng.Int(0, 3)], kMajor};
    static const std::vector<std::array<int, 4>> verses = {{0, 5, 3, 4}, {0, 4, 5, 3}, {5, 3, 0, 4}, {0, 2, 3, 4}};
    static const std::vector<std::array<int, 4>> bridges = {{3, 4, 2, 5}, {1, 4, 0, 5}, {3, 0, 1, 4}};
    const auto& verse = rng.Pick(verses);
    const auto& bridge = rng.Pick(bridges);
    for (int bar = 0; bar < s.bars; ++bar) {
        const auto& prog = bar >= 8 && bar < 12 ? bridge : verse;
        int root = prog[size_t(bar % 4)];
        if (bar == 15) root = 4;  // the dominant leads back to the top
        s.chord.push_back(root);
        s.seventh.push_back(root == 1 || root == 4 || rng.Chance(0.4f));
    }
    return s;
}

Score MenuScore(const Song& s, uint64_t seed) {
    Rng rng(seed ^ 0x9A1Dull);
    Score sc;
    const float swing = 0.06f;
    std::vector<int> voicing;
    for (int bar = 0; bar < s.bars; ++bar) {
        const int root = s.chord[size_t(bar)];
        const bool fill = bar % 4 == 3;
        Steps(sc.kick, fill ? "X......xX.x....." : "X......xX.......", bar, 0.8f, rng, swing);
        Steps(sc.snare, fill ? "....X.......X.gg" : "....X.......X...", bar, 0.55f, rng, swing);
        Steps(sc.hatClosed, "x.g.x.g.x.g.x.gx", bar, 0.8f, rng, swing, 0.25f);
        Steps(sc.shaker, "gxgxgxgxgxgxgxgx", bar, 0.9f, rng, swing * 0.5f, -0.35f);
        if (bar % 8 == 0) sc.crash.push_back({bar * 4.0, 1, 0, 0.6f, -0.3f});
        // Bass: root on one, fifth and octave syncopated, an approach note into the next bar.
        const int r = s.key.Midi(root) - 24 + (s.key.Midi(root) - 24 < 36 ? 12 : 0);
        const int next = s.key.Midi(s.chord[size_t((bar + 1) % s.bars)]) - 24;
        sc.bass.push_back({bar * 4.0, 1.4, float(r), 1.0f, 0});
        sc.bass.push_back({bar * 4 + 1.5, 0.45, float(r + 7), 0.75f, 0});
        sc.bass.push_back({bar * 4 + 2.0, 1.0, float(r + 12), 0.8f, 0});
        sc.bass.push_back({bar * 4 + 3.5, 0.45, float(next + (next < 36 ? 12 : 0) - 1), 0.7f, 0});
        // Keys: a syncopated comp of the chord; pad underneath.
        voicing = VoiceChord(s, bar, voicing, 57, 76);
        for (double at : {0.0, 1.5, 2.5}) {
            const double len = at == 0.0 ? 1.3 : 0.8;
            const float vel = (at == 0.0 ? 0.9f : 0.7f) * rng.Range(0.9f, 1.0f);  // one touch for the chord
            for (size_t i = 0; i < voicing.size(); ++i)
                sc.keys.push_back({bar * 4 + at + (swing * (at == 2.5 ? 1 : 0)), len, float(voicing[i]), vel,
                                   float(i) * 0.3f - 0.45f});
        }
        for (size_t i = 0; i < voicing.size(); ++i)
            sc.pad.push_back({bar * 4.0, 4.0, float(voicing[i] - 12), 0.7f, i % 2 ? 0.5f : -0.5f});
    }
    MelodyStyle st;
    st.calls = {{{0, 4}, {4, 2}, {6, 2}, {8, 6}, {14, 2}},
                {{0, 6}, {6, 2}, {8, 4}, {12, 4}},
                {{2, 2}, {4, 4}, {8, 2}, {10, 6}},
                {{0, 3}, {3, 3}, {6, 2}, {8, 8}}};
    st.answers = {{{0, 8}, {8, 8}}, {{0, 4}, {4, 4}, {8, 8}}, {{0, 2}, {2, 2}, {4, 12}}};
    st.low = 2;
    st.high = 11;
    st.octave = 12;
    st.vel = 0.75f;
    for (auto& n : Melody(rng, s, 0, 8, st))
        if (n.beat >= 8) sc.lead.push_back(n);  // two bars of groove before the tune
    MelodyStyle bridge = st;
    bridge.low = 4;
    bridge.high = 13;
    for (auto& n : Melody(rng, s, 8, 8, bridge)) sc.lead.push_back(n);
    return sc;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Public entry points
// ---------------------------------------------------------------------------
void MenuMusic(uint64_t seed, const SampleSink& out) {
    const Song song = MenuSong(seed);
    Levels lv;
    lv.kick = 0.75f;
    lv.snare = 0.32f;
    lv.hat = 0.11f;
    lv.bass = 0.4f;
    lv.bassTone = BassTone{.cutoff = 220, .envAmount = 700, .envSeconds = 0.15f, .q = 0.8f, .sub = 0.9f, .saw = 0.5f};
    lv.leadTone = LeadTone{.cutoff = 1500,
                           .envAmount = 1500,
                           .q = 0.9f,
                           .vibrato = 0.18f,
                           .release = 0.15f,
                           .sub = 0,
                           .rev = 0.45f,
                           .dly = 0.35f,
                           .attack = 0.02f,
                           .soft = true};
    lv.lead = 0.3f;
    lv.pad = 0.05f;
    lv.padCutoff = 1300;
    lv.room = 0.7f;
    lv.delayBeats = 0.75f;
    lv.drive = 1.3f;
    Render(song, MenuScore(song, seed), lv, seed, out);
}

void RaceMusic(uint64_t seed, const SampleSink& out) {
    const Song song = RaceSong(seed);
    Levels lv;
    lv.leadTone.vibrato = 0.25f;
    lv.delayBeats = 0.75f;
    Render(song, RaceScore(song, seed), lv, seed, out);
}

synth::Pcm MenuMusic(uint64_t seed) {
    return Whole(MenuMusicFrames(seed), [seed](const SampleSink& out) { MenuMusic(seed, out); });
}
synth::Pcm RaceMusic(uint64_t seed) {
    return Whole(RaceMusicFrames(seed), [seed](const SampleSink& out) { RaceMusic(seed, out); });
}
synth::Pcm RaceBackground(uint64_t seed) {
    return Whole(RaceBackgroundFrames(seed), [seed](const SampleSink& out) { RaceBackground(seed, out); });
}

size_t MenuMusicFrames(uint64_t seed) { return MenuSong(seed).LoopFrames(); }
size_t RaceMusicFrames(uint64_t seed) { return RaceSong(seed).LoopFrames(); }
size_t RaceBackgroundFrames(uint64_t seed) {
    Song song = RaceSong(seed);
    song.bars = 4;
    return song.LoopFrames();
}

void RaceBackground(uint64_t seed, const SampleSink& out) {
    // The race music's key and tempo (same seed), four bars long: five loops of it fill
    // one loop of the race music exactly. It holds only the tonic and the fifth, which sit
    // well under every chord of the race progressions.
    Song song = RaceSong(seed);
    song.bars = 4;
    song.chord.assign(4, 0);
    song.seventh.assign(4, false);
    Rng rng(seed ^ 0xB6ull);
    Score sc;
    const int tonic = song.key.Midi(0) - 12, fifth = song.key.Midi(4) - 12;
    for (int bar = 0; bar < song.bars; bar += 2) {
        for (int note : {tonic, fifth, tonic + 12})
            sc.drone.push_back({bar * 4.0, 8.0, float(note), 0.8f, note == fifth ? 0.5f : -0.3f});
    }
    for (int bar = 0; bar < song.bars; ++bar) {
        // A soft pulse on the eighths, like a distant sequencer.
        for (int e = 0; e < 8; ++e) {
            const int note = e % 4 == 3 ? fifth + 12 : (e == 6 ? tonic + 24 : tonic + 12);
            sc.arp.push_back({bar * 4 + e * 0.5, 0.2, float(note), (e % 2 ? 0.45f : 0.7f) * rng.Range(0.9f, 1.0f),
                              e % 2 ? 0.6f : -0.6f});
        }
        Steps(sc.shaker, "x.g.x.g.x.g.x.g.", bar, 0.7f, rng, 0, 0.2f);
        sc.bass.push_back({bar * 4.0, 3.8, float(tonic - 12 + (tonic - 12 < 36 ? 12 : 0)), 0.7f, 0});
    }
    Levels lv;
    lv.drone = 0.22f;
    lv.arp = 0.1f;
    lv.arpBright = 1200;
    lv.shaker = 0.05f;
    lv.bass = 0.3f;
    lv.bassTone = BassTone{.cutoff = 160, .envAmount = 200, .envSeconds = 0.3f, .q = 0.7f, .sub = 1.0f, .saw = 0.3f};
    lv.padCutoff = 1600;
    lv.room = 0.85f;
    lv.drive = 1.0f;
    Render(song, sc, lv, seed ^ 0xB6ull, out, /*normalizeTo=*/0.35f);  // a bed under the engine and the music
}

}  // namespace sounds
