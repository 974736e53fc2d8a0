// Measurements on rendered audio for the tests: level, peak and dominant frequency.
// Shared by the engine audio tests and the game sound tests (include "support/signal.h").
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>
#include <vector>

namespace signal_test {

// One channel of interleaved samples.
inline std::vector<float> Channel(std::span<const float> interleaved, int channels, int which) {
    std::vector<float> out;
    out.reserve(interleaved.size() / size_t(channels));
    for (size_t i = size_t(which); i < interleaved.size(); i += size_t(channels)) out.push_back(interleaved[i]);
    return out;
}

inline double Rms(std::span<const float> s) {
    if (s.empty()) return 0;
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
}

inline float Peak(std::span<const float> s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

// Decibels relative to full scale of an RMS value (-inf for digital silence).
inline double Dbfs(double rms) { return 20.0 * std::log10(std::max(rms, 1e-12)); }

inline void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Magnitude spectrum (Hann window) of the first 2^k samples; bin i is i * rate / size.
inline std::vector<double> Spectrum(std::span<const float> s, size_t size) {
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < size && i < s.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(size - 1));
        a[i] = double(s[i]) * w;
    }
    Fft(a);
    std::vector<double> mag(size / 2);
    for (size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(a[i]);
    return mag;
}

// The frequency of the strongest spectral peak between lo and hi Hz, refined by
// parabolic interpolation between neighbouring bins.
inline double DominantFrequency(std::span<const float> s, int rate, double lo = 20, double hi = 20000) {
    size_t size = 1;
    while (size * 2 <= s.size() && size < (1u << 17)) size *= 2;
    if (size < 256) return 0;
    const auto mag = Spectrum(s, size);
    const double binHz = double(rate) / double(size);
    size_t best = 0;
    for (size_t i = std::max<size_t>(1, size_t(lo / binHz)); i + 1 < mag.size() && double(i) * binHz <= hi; ++i)
        if (best == 0 || mag[i] > mag[best]) best = i;
    if (best == 0) return 0;
    const double a = mag[best - 1], b = mag[best], c = mag[best + 1];
    const double d = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    return (double(best) + d) * binHz;
}

// Amplitude-weighted mean frequency: a single figure for "how bright" a sound is.
inline double SpectralCentroid(std::span<const float> s, int rate) {
    size_t size = 1;
    while (size * 2 <= s.size() && size < (1u << 16)) size *= 2;
    if (size < 256) return 0;
    const auto mag = Spectrum(s, size);
    double num = 0, den = 0;
    for (size_t i = 1; i < mag.size(); ++i) {
        num += mag[i] * double(i);
        den += mag[i];
    }
    return den > 0 ? num / den * double(rate) / double(size) : 0;
}

}  // namespace signal_test
