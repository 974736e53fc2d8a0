// Coherent noise for the track generator (see track_noise.h).
#include "content/track/track_noise.h"

namespace content {
namespace {

// Evaluates repeatable noise on an integer lattice, keeping no state between calls. Each sample
// floors its point to a cell, wraps the cell coordinates when a period is given, and hashes them
// with the seed to get a gradient or a feature point. The fractal and ridged sums call the
// gradient noise once per octave, while the two cellular functions search the 3 x 3 cells round
// the sample. A period of zero or less leaves the lattice unwrapped.
inline int Wrap(int v, int period) {
    if (period <= 0) return v;
    int m = v % period;
    return m < 0 ? m + period : m;
}

// Expects v already wrapped into [0, period), so one comparison replaces a second modulo: with
// period 4, 3 goes to 0.
inline int Next(int v, int period) { return (period > 0 && v + 1 >= period) ? 0 : v + 1; }

// Lattice hash: one round of multiply-xorshift is plenty for picking gradients, and it
// is several times cheaper than HashCoords, which noise calls four times a sample.
inline uint32_t LatticeHash(uint64_t seed, int x, int y) {
    uint32_t h = uint32_t(seed) ^ uint32_t(seed >> 32);
    h ^= uint32_t(x) * 0x27D4EB2Du;
    h ^= uint32_t(y) * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline int FastFloor(float v) {
    int i = int(v);
    // The cast truncates towards zero, so negative fractions need one step down: -1.25 casts to -1
    // and becomes -2.
    return (v < float(i)) ? i - 1 : i;
}

// First and second derivatives are zero at 0 and 1, so neighbouring cells join without visible
// creases.
inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// One of 16 unit gradients; the table avoids a sin/cos per lattice corner.
inline float Grad(uint64_t seed, int ix, int iy, float dx, float dy) {
    static const float kDirs[16][2] = {
        {1.0f, 0.0f},  {0.9239f, 0.3827f},   {0.7071f, 0.7071f},   {0.3827f, 0.9239f},
        {0.0f, 1.0f},  {-0.3827f, 0.9239f},  {-0.7071f, 0.7071f},  {-0.9239f, 0.3827f},
        {-1.0f, 0.0f}, {-0.9239f, -0.3827f}, {-0.7071f, -0.7071f}, {-0.3827f, -0.9239f},
        {0.0f, -1.0f}, {0.3827f, -0.9239f},  {0.7071f, -0.7071f},  {0.9239f, -0.3827f},
    };
    const float* g = kDirs[LatticeHash(seed, ix, iy) & 15];
    return g[0] * dx + g[1] * dy;
}

}  // namespace

float GradientNoise(uint64_t seed, float x, float y, int period) {
    int ix = FastFloor(x), iy = FastFloor(y);
    // Offsets come from the unwrapped cell, which keeps them in the cell whatever the period.
    float dx = x - float(ix), dy = y - float(iy);
    int x0 = Wrap(ix, period), x1 = Next(x0, period);
    int y0 = Wrap(iy, period), y1 = Next(y0, period);
    float n00 = Grad(seed, x0, y0, dx, dy);
    float n10 = Grad(seed, x1, y0, dx - 1, dy);
    float n01 = Grad(seed, x0, y1, dx, dy - 1);
    float n11 = Grad(seed, x1, y1, dx - 1, dy - 1);
    float u = Fade(dx), v = Fade(dy);
    // Scaled so that the result fills about [-1, 1].
    return 1.4142f * Mix(Mix(n00, n10, u), Mix(n01, n11, u), v);
}

float FractalNoise(uint64_t seed, float x, float y, int octaves, float gain, int period) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * GradientNoise(seed + uint64_t(o) * 7919u, x, y, period);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        // The period doubles with the frequency, so every octave repeats over the same input span:
        // 4 cells, then 8, then 16.
        if (period > 0) period *= 2;
    }
    // Dividing by the summed amplitudes (1.75 for three octaves at gain 0.5) keeps the range
    // independent of the octave count; at least one octave is needed.
    return sum / norm;
}

float RidgedNoise(uint64_t seed, float x, float y, int octaves, int period) {
    float sum = 0, amp = 1, norm = 0, weight = 1;
    for (int o = 0; o < octaves; ++o) {
        // Zero crossings of the noise become the crests, where n reaches 1.
        float n = 1.0f - std::fabs(GradientNoise(seed + uint64_t(o) * 104729u, x, y, period));
        n *= n;
        // Lower octaves steer the higher ones: detail gathers on the crests.
        n *= weight;
        // Full weight is reached from n = 0.625; n = 0.25 passes on only 0.4.
        weight = Clamp(n * 1.6f, 0.0f, 1.0f);
        sum += amp * n;
        norm += amp;
        amp *= 0.5f;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / norm;
}

float CellNoise(uint64_t seed, float x, float y, int period) {
    int ix = FastFloor(x), iy = FastFloor(y);
    float best = 8.0f;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            int cx = ix + ox, cy = iy + oy;
            int hx = Wrap(cx, period), hy = Wrap(cy, period);
            uint32_t h = LatticeHash(seed, hx, hy);
            // The hash uses wrapped coordinates but the position unwrapped ones, so distances stay
            // right across the tile seam.
            float px = float(cx) + float(h & 0xFFFF) * (1.0f / 65536.0f);
            float py = float(cy) + float(h >> 16) * (1.0f / 65536.0f);
            float d = (px - x) * (px - x) + (py - y) * (py - y);
            if (d < best) best = d;
        }
    }
    return Clamp(std::sqrt(best), 0.0f, 1.0f);
}

CellSample CellNoiseFull(uint64_t seed, float x, float y, int period) {
    int ix = FastFloor(x), iy = FastFloor(y);
    CellSample r;
    float best = 8.0f, second = 8.0f;
    uint32_t bestHash = 0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            int cx = ix + ox, cy = iy + oy;
            int hx = Wrap(cx, period), hy = Wrap(cy, period);
            uint32_t h = LatticeHash(seed, hx, hy);
            float px = float(cx) + float(h & 0xFFFF) * (1.0f / 65536.0f);
            float py = float(cy) + float(h >> 16) * (1.0f / 65536.0f);
            float d = (px - x) * (px - x) + (py - y) * (py - y);
            if (d < best) {
                // The old nearest moves down to second, keeping f1 <= f2; a tie lands in the other
                // branch and gives f2 - f1 = 0.
                second = best;
                best = d;
                bestHash = h;
            } else if (d < second) {
                second = d;
            }
        }
    }
    r.f1 = Clamp(std::sqrt(best), 0.0f, 1.5f);
    r.f2 = Clamp(std::sqrt(second), 0.0f, 1.5f);
    // Multiplying remixes the hash that also placed the point; the top 24 bits fit a float
    // exactly, so id stays below 1.
    r.id = float((bestHash * 0x9E3779B9u) >> 8) * (1.0f / 16777216.0f);
    return r;
}

}  // namespace content
