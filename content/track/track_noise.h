// Deterministic random numbers and coherent noise for the track generator.
//
// Everything the generator places or paints comes from here, seeded by the track's seed,
// so the same track data always gives the same bytes. The standard library's
// distributions are avoided on purpose: their output differs between library versions.
// Depends on nothing but the standard library.
#pragma once

#include <cmath>
#include <cstdint>

namespace content {

// SplitMix64: tiny, fast, and good enough for placing trees and jittering pixels.
class TrackRng {
public:
    explicit TrackRng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float Unit() { return float(Next() >> 40) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int Int(int lo, int hiInclusive) { return lo + int(Next() % uint64_t(hiInclusive - lo + 1)); }

private:
    uint64_t state_;
};

// Stateless hash of integer lattice coordinates: the basis of every noise function, and
// the way to give each terrain cell its own random numbers independent of visiting order.
inline uint64_t HashCoords(uint64_t seed, int64_t x, int64_t y, int64_t z = 0) {
    uint64_t h = seed ^ 0x51ED270B27AD3C5Full;
    h ^= uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    h ^= uint64_t(z) * 0x165667B19E3779F9ull;
    h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

inline float HashUnit(uint64_t seed, int64_t x, int64_t y, int64_t z = 0) {
    return float(HashCoords(seed, x, y, z) >> 40) * (1.0f / 16777216.0f);
}

// 2D gradient noise in about [-1, 1]. With period > 0 the lattice wraps every `period`
// cells, which makes tileable textures.
float GradientNoise(uint64_t seed, float x, float y, int period = 0);

// Fractal sum of `octaves` gradient noises, each twice the frequency and `gain` times the
// amplitude of the one before; normalised to about [-1, 1].
float FractalNoise(uint64_t seed, float x, float y, int octaves, float gain = 0.5f, int period = 0);

// Ridged fractal noise in [0, 1]: sharp crests, the shape of mountain ranges and cracks.
float RidgedNoise(uint64_t seed, float x, float y, int octaves, int period = 0);

// Cellular (Worley) noise: distance to the nearest jittered feature point, about [0, 1].
// Gives stones in asphalt, snow crust and rock facets.
float CellNoise(uint64_t seed, float x, float y, int period = 0);

// Cellular noise in full: distances to the nearest and second-nearest feature points and
// a random number of the nearest one's cell. f2 - f1 is small along cell borders, which
// makes crack networks and the edges of rock facets.
struct CellSample {
    float f1 = 1, f2 = 1;
    float id = 0;  // 0..1
};
CellSample CellNoiseFull(uint64_t seed, float x, float y, int period = 0);

inline float Smoothstep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Mix(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace content
