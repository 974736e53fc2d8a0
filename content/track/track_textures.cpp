// Procedural textures for the track (see track_textures.h). Each painter works on a small
// float canvas; noise that must tile uses a lattice period that divides the canvas.
#include "content/track/track_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/track/track_noise.h"
#include "content/track/track_palette.h"

namespace content {
namespace {

using glm::vec3;
using glm::vec4;

constexpr float kTwoPi = 6.2831853f;

struct Canvas {
    int w, h;
    std::vector<vec4> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), vec4(0, 0, 0, 1)) {}
    vec4& at(int x, int y) { return px[size_t(y * w + x)]; }

    // Scales the colour so that its mean is exactly `mean` (alpha untouched).
    void NormaliseMean(const vec3& mean) {
        vec3 sum(0.0f);
        for (const auto& p : px) sum += vec3(p);
        vec3 m = sum / float(px.size());
        vec3 k = mean / glm::max(m, vec3(1e-4f));
        for (auto& p : px) p = vec4(glm::clamp(vec3(p) * k, vec3(0.0f), vec3(1.0f)), p.a);
    }

    TrackTexture Finish(std::string name, bool repeat = true) const {
        TrackTexture t;
        t.name = std::move(name);
        t.width = w;
        t.height = h;
        t.repeat = repeat;
        t.rgba.resize(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            vec4 c = glm::clamp(px[i], vec4(0.0f), vec4(1.0f));
            for (int k = 0; k < 4; ++k) t.rgba[i * 4 + size_t(k)] = uint8_t(c[k] * 255.0f + 0.5f);
        }
        return t;
    }
};

// A noise layer sampled at the resolution its finest detail needs and read back with
// wrapping bilinear filtering. Low-frequency layers then cost a small fraction of a
// per-pixel evaluation, and they tile whenever the function does.
class Layer {
public:
    template <class F>
    Layer(int w, int h, int rw, int rh, F&& f) : w_(w), h_(h), rw_(std::min(w, rw)), rh_(std::min(h, rh)) {
        v_.resize(size_t(rw_ * rh_));
        for (int j = 0; j < rh_; ++j)
            for (int i = 0; i < rw_; ++i) v_[size_t(j * rw_ + i)] = f(float(i) / float(rw_), float(j) / float(rh_));
    }
    float At(int x, int y) const {
        float fx = float(x) * float(rw_) / float(w_), fy = float(y) * float(rh_) / float(h_);
        int i = int(fx), j = int(fy);
        float u = fx - float(i), v = fy - float(j);
        if (i >= rw_) i -= rw_;
        if (j >= rh_) j -= rh_;
        int i1 = i + 1 == rw_ ? 0 : i + 1, j1 = j + 1 == rh_ ? 0 : j + 1;
        auto g = [&](int a, int b) { return v_[size_t(b * rw_ + a)]; };
        return Mix(Mix(g(i, j), g(i1, j), u), Mix(g(i, j1), g(i1, j1), u), v);
    }

private:
    int w_, h_, rw_, rh_;
    std::vector<float> v_;
};

// Tileable fractal noise with `cells` lattice cells across an n x n canvas, sampled four
// times per cell of its finest octave. Narrow canvases read a square layer of their longer
// side (they need not tile across the short side: kerbs and rails span it once).
Layer Fbm(uint64_t seed, int n, int cells, int octaves, float gain = 0.5f) {
    const int res = cells << (octaves + 1);
    return Layer(n, n, res, res, [=](float u, float v) {
        return FractalNoise(seed, u * float(cells), v * float(cells), octaves, gain, cells);
    });
}

Layer Ridged(uint64_t seed, int n, int cells, int octaves, int res) {
    return Layer(n, n, res, res, [=](float u, float v) {
        return RidgedNoise(seed, u * float(cells), v * float(cells), octaves, cells);
    });
}

Layer Cells(uint64_t seed, int n, int cells) {
    return Layer(n, n, cells * 8, cells * 8,
                 [=](float u, float v) { return CellNoise(seed, u * float(cells), v * float(cells), cells); });
}

float Grain(uint64_t seed, int x, int y) { return HashUnit(seed, x, y, 77) - 0.5f; }

// ---------------------------------------------------------------------------
// [SECTION] Road
// ---------------------------------------------------------------------------
TrackTexture Asphalt(uint64_t seed) {
    const int n = 256;
    Canvas c(n, n);
    const Layer patch = Fbm(seed, n, 4, 3), fine = Fbm(seed + 1, n, 32, 1);
    const Layer cracks = Ridged(seed + 2, n, 4, 3, 128);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float g = 0.30f + 0.035f * patch.At(x, y) + 0.03f * fine.At(x, y) + 0.07f * Grain(seed, x, y);
            // Aggregate: pale chips and dark pits scattered through the binder.
            float h = HashUnit(seed, x, y, 5);
            if (h > 0.972f) g += 0.16f * (h - 0.972f) / 0.028f + 0.05f;
            if (h < 0.03f) g -= 0.08f;
            // Hairline cracks.
            float r = cracks.At(x, y);
            if (r > 0.9f) g -= 0.1f * (r - 0.9f) / 0.1f;
            c.at(x, y) = vec4(g * 0.98f, g, g * 1.03f, 1);
        }
    return c.Finish("asphalt");
}

// Paving slabs for the city's squares and pavements, round the mean colour `mean`.
TrackTexture Paving(uint64_t seed, const vec3& mean) {
    const int n = 256;
    Canvas c(n, n);
    const Layer patch = Fbm(seed, n, 4, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Slabs of 32 pixels, each a shade of its own, with dark joints between them.
            const int sx = x / 32, sy = y / 32;
            float slab = 0.06f * (HashUnit(seed, sx, sy, 3) - 0.5f);
            float g = 1.013f + slab + 0.04f * patch.At(x, y) + 0.05f * Grain(seed, x, y);
            if (x % 32 == 0 || y % 32 == 0) g -= 0.22f;
            c.at(x, y) = vec4(mean * g, 1);
        }
    return c.Finish("paving");
}

TrackTexture Kerb(uint64_t seed) {
    // v runs along the road: one red and one white block per repeat.
    const int w = 64, h = 128;
    Canvas c(w, h);
    const Layer dirt = Fbm(seed, h, 8, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool red = y < h / 2;
            vec3 col = red ? vec3(0.80f, 0.10f, 0.08f) : vec3(0.93f, 0.93f, 0.91f);
            float d = 0.05f * dirt.At(x, y) + 0.04f * Grain(seed, x, y);
            // The block edges are slightly rounded over: darker right at the joint.
            int yy = y % (h / 2);
            float joint = (yy < 2 || yy > h / 2 - 3) ? 0.82f : 1.0f;
            float outer = x > w - 6 ? 0.85f : 1.0f;
            c.at(x, y) = vec4((col + d) * joint * outer, 1);
        }
    return c.Finish("kerb");
}

TrackTexture Markings(uint64_t seed) {
    // Left half: white paint. Right half: a chequer of 8 x 8 squares.
    const int n = 128;
    Canvas c(n, n);
    const Layer wearL = Fbm(seed, n, 8, 2);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float wear = 0.04f * wearL.At(x, y) + 0.03f * Grain(seed, x, y);
            float v;
            if (x < n / 2) {
                v = 0.93f + wear;
            } else {
                int col = (x - n / 2) / 8, row = y / 16;
                v = ((col + row) % 2 == 0) ? 0.94f + wear : 0.07f + wear * 0.5f;
            }
            c.at(x, y) = vec4(v, v, v, 1);
        }
    return c.Finish("markings");
}

// ---------------------------------------------------------------------------
// [SECTION] Ground
// ---------------------------------------------------------------------------
TrackTexture Grass(uint64_t seed, const vec3& mean) {
    const int n = 256;
    Canvas c(n, n);
    const vec3 dry(1.18f, 1.08f, 0.62f), lush(0.82f, 1.04f, 0.86f);
    const Layer big = Fbm(seed, n, 4, 4), mid = Fbm(seed + 1, n, 16, 2);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Blades: streaks a few pixels tall.
            float blade = HashUnit(seed, x, y / 3, 9) - 0.5f;
            vec3 col = mean * glm::mix(lush, dry, Smoothstep(-0.4f, 0.6f, big.At(x, y)));
            col *= 1.0f + 0.16f * mid.At(x, y) + 0.22f * blade;
            float fleck = HashUnit(seed, x, y, 11);
            if (fleck > 0.9975f) col = vec3(0.95f, 0.9f, 0.45f);     // buttercups
            else if (fleck < 0.002f) col = vec3(0.9f, 0.9f, 0.92f);  // daisies
            else if (fleck < 0.02f) col *= 0.7f;                     // soil between blades
            c.at(x, y) = vec4(col, 1);
        }
    c.NormaliseMean(mean);
    return c.Finish("grass");
}

TrackTexture Rock(uint64_t seed, const vec3& mean) {
    const int n = 256;
    Canvas c(n, n);
    const Layer warpL = Fbm(seed, n, 4, 3), lichen = Fbm(seed + 4, n, 16, 2);
    const Layer cracks = Ridged(seed + 2, n, 6, 3, 256);
    // Facets: each cell of a cellular pattern is one face of broken rock with its own
    // brightness, with dark joints where two faces meet. Worked out at half resolution.
    // The lookup is pushed about by tileable noise, which bends the faces out of their
    // polygon shapes.
    const int facetCells = 7;
    const Layer pushX = Fbm(seed + 5, n, 4, 2), pushY = Fbm(seed + 6, n, 4, 2);
    std::vector<vec3> facet(size_t((n / 2) * (n / 2)));
    for (int y = 0; y < n / 2; ++y)
        for (int x = 0; x < n / 2; ++x) {
            float u = float(x) / float(n / 2) + 0.22f * pushX.At(2 * x, 2 * y);
            float v = float(y) / float(n / 2) + 0.22f * pushY.At(2 * x, 2 * y);
            u -= std::floor(u);
            v -= std::floor(v);
            CellSample cs = CellNoiseFull(seed + 1, u * facetCells, v * facetCells, facetCells);
            facet[size_t(y * (n / 2) + x)] = vec3(cs.id, cs.f2 - cs.f1, cs.f1);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float warp = warpL.At(x, y);
            // Strata: a whole number of bands per tile, bent by the warp.
            float strata = std::sin(kTwoPi * (float(y) / n * 5.0f + warp * 0.6f));
            float crack = cracks.At(x, y);
            const vec3& f = facet[size_t((y / 2) * (n / 2) + x / 2)];
            float joint = Smoothstep(0.0f, 0.08f, f.y);
            float v = (0.86f + 0.28f * f.x) * (0.7f + 0.3f * joint) * (1.0f - 0.2f * f.z) + 0.1f * strata +
                      0.12f * Grain(seed, x, y);
            if (crack > 0.85f) v -= 0.4f * (crack - 0.85f) / 0.15f;
            vec3 tint = glm::mix(vec3(1.08f, 1.0f, 0.9f), vec3(0.92f, 0.97f, 1.07f), 0.5f + 0.5f * warp);
            // Pale lichen on the exposed faces.
            float l = Smoothstep(0.35f, 0.6f, lichen.At(x, y));
            tint = glm::mix(tint, vec3(1.15f, 1.17f, 1.05f), l * 0.5f);
            c.at(x, y) = vec4(mean * tint * v, 1);
        }
    c.NormaliseMean(mean);
    return c.Finish("rock");
}

TrackTexture Snow(uint64_t seed, const vec3& mean) {
    const int n = 256;
    Canvas c(n, n);
    const Layer driftL = Fbm(seed, n, 4, 4), crust = Cells(seed + 1, n, 16);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float drift = driftL.At(x, y);
            vec3 col = mean * (1.0f + 0.035f * drift - 0.03f * crust.At(x, y));
            // Hollows take the sky's blue.
            col = glm::mix(col, col * vec3(0.88f, 0.93f, 1.05f), Smoothstep(0.1f, -0.5f, drift));
            if (HashUnit(seed, x, y, 3) > 0.998f) col = vec3(1.0f);
            c.at(x, y) = vec4(col, 1);
        }
    c.NormaliseMean(mean);
    return c.Finish("snow");
}

TrackTexture Sand(uint64_t seed, const vec3& mean) {
    const int n = 256;
    Canvas c(n, n);
    const Layer warpL = Fbm(seed, n, 4, 3), fine = Fbm(seed + 1, n, 16, 2);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float ripple = std::sin(kTwoPi * (float(x) / n * 9.0f + float(y) / n * 2.0f + warpL.At(x, y) * 0.8f));
            float v = 1.0f + 0.06f * ripple + 0.05f * fine.At(x, y) + 0.08f * Grain(seed, x, y);
            c.at(x, y) = vec4(mean * v, 1);
        }
    c.NormaliseMean(mean);
    return c.Finish("sand");
}

// ---------------------------------------------------------------------------
// [SECTION] Roadside and scenery
// ---------------------------------------------------------------------------
TrackTexture Barrier(uint64_t seed) {
    // u along the rail, v across its height (three rows at v = 0, 0.5, 1).
    const int w = 128, h = 64;
    Canvas c(w, h);
    const Layer dirt = Fbm(seed, w, 8, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = float(y) / float(h - 1);
            float groove = 0.5f + 0.5f * std::cos(kTwoPi * v * 2.0f);
            float g = 0.58f + 0.16f * groove + 0.04f * dirt.At(x, y) + 0.03f * Grain(seed, x, y);
            // Bolts at the panel splices.
            int bx = x % 64;
            if (bx >= 2 && bx <= 5 && (std::abs(y - h / 2) < 3)) g = 0.35f;
            c.at(x, y) = vec4(g, g * 1.01f, g * 1.04f, 1);
        }
    return c.Finish("barrier");
}

TrackTexture Bark(uint64_t seed) {
    const int n = 128;
    Canvas c(n, n);
    const vec3 brown(0.36f, 0.26f, 0.17f);
    // Furrows run up the trunk: noise stretched eightfold along it.
    const Layer furrows(n, n, 128, 32,
                        [=](float u, float v) { return FractalNoise(seed, u * 16.0f, v * 16.0f / 8.0f, 3, 0.5f, 16); });
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float ridge = 1.0f - std::fabs(furrows.At(x, y));
            float v = 0.7f + 0.45f * ridge * ridge + 0.1f * Grain(seed, x, y);
            c.at(x, y) = vec4(brown * v, 1);
        }
    return c.Finish("bark");
}

TrackTexture Leaves(uint64_t seed, TreeStyle style) {
    // Pine tiers: v = 0 (the bottom row) is the hem of a tier, cut into jagged points so
    // that the cut-out edge reads as branch tips; v = 1 is the tip of the cone.
    const int n = 256;
    Canvas c(n, n);
    const vec3 green = style == TreeStyle::Cactus ? vec3(0.28f, 0.45f, 0.22f)
                       : style == TreeStyle::Palm ? vec3(0.25f, 0.42f, 0.14f)
                                                  : vec3(0.12f, 0.27f, 0.11f);
    const Layer clumps = Fbm(seed + 1, n, 8, 3), hemNoise = Fbm(seed + 2, n, 32, 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fromBottom = float(n - 1 - y);
            // Needles: short diagonal strokes.
            float needles = HashUnit(seed, (x + y) / 2, (x - y + 4 * n) / 6, 13) - 0.5f;
            float v = 0.85f + 0.3f * needles + 0.25f * clumps.At(x, y) + 0.08f * Grain(seed, x, y);
            // Lighter towards the tips, darker deep inside the tier.
            v *= 0.75f + 0.45f * Smoothstep(float(n) * 0.9f, 0.0f, fromBottom);
            float alpha = 1.0f;
            if (style == TreeStyle::Pine || style == TreeStyle::Palm) {
                float tooth = std::fabs(std::fmod(float(x) * 16.0f / n, 1.0f) - 0.5f) * 2.0f;  // 16 points
                float hem = 6.0f + 30.0f * tooth + 10.0f * hemNoise.At(x, 0);
                if (fromBottom < hem) alpha = 0.0f;
            }
            c.at(x, y) = vec4(green * v, alpha);
        }
    return c.Finish("leaves");
}

// 5 x 7 capitals for the banner, one row a byte (bit 4 is the left column).
const uint8_t* Glyph(char ch) {
    static const uint8_t S[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
    static const uint8_t T[7] = {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04};
    static const uint8_t A[7] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    static const uint8_t R[7] = {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
    static const uint8_t F[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};
    static const uint8_t I[7] = {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E};
    static const uint8_t N[7] = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
    static const uint8_t H[7] = {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
    switch (ch) {
        case 'S': return S;
        case 'T': return T;
        case 'A': return A;
        case 'R': return R;
        case 'F': return F;
        case 'I': return I;
        case 'N': return N;
        case 'H': return H;
        default: return nullptr;
    }
}

void DrawText(Canvas& c, const char* text, int top, int height, const vec3& colour) {
    const int scale = std::max(1, height / 9);
    const int len = int(std::strlen(text));
    const int advance = 6 * scale;
    int x0 = (c.w - len * advance + scale) / 2;
    int y0 = top + (height - 7 * scale) / 2;
    for (int i = 0; i < len; ++i) {
        const uint8_t* g = Glyph(text[i]);
        if (!g) continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (!(g[row] & (0x10 >> col))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        int x = x0 + i * advance + col * scale + dx, y = y0 + row * scale + dy;
                        if (x >= 0 && y >= 0 && x < c.w && y < c.h) c.at(x, y) = vec4(colour, 1);
                    }
            }
    }
}

TrackTexture Banner(uint64_t seed) {
    // Top half "FINISH" (v 0.5..1), bottom half "START" (v 0..0.5).
    const int w = 512, h = 128;
    Canvas c(w, h);
    const vec3 blue(0.07f, 0.13f, 0.42f), red(0.78f, 0.09f, 0.07f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int yy = y % (h / 2);
            vec3 col = blue * (1.0f + 0.08f * Grain(seed, x, y));
            if (yy < 5 || yy >= h / 2 - 5) col = red;
            if (x < 56 || x >= w - 56) {
                int cx = (x < 56 ? x : x - (w - 56)) / 9, cy = (yy - 5) / 9;
                if (yy >= 5 && yy < h / 2 - 5) col = ((cx + cy) % 2 == 0) ? vec3(0.95f) : vec3(0.05f);
            }
            c.at(x, y) = vec4(col, 1);
        }
    DrawText(c, "FINISH", 5, h / 2 - 10, vec3(0.97f));
    DrawText(c, "START", h / 2 + 5, h / 2 - 10, vec3(0.97f));
    return c.Finish("gantry", false);
}

TrackTexture Concrete(uint64_t seed) {
    const int n = 256;
    Canvas c(n, n);
    const Layer mottle = Fbm(seed, n, 4, 4), stains = Fbm(seed + 1, n, 8, 2);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float v = 0.6f + 0.05f * mottle.At(x, y) + 0.05f * Grain(seed, x, y);
            // Panel joints.
            if (x % 128 < 2 || y % 64 < 2) v *= 0.6f;
            float stain = stains.At(x, y);
            if (stain > 0.3f) v *= 1.0f - 0.15f * (stain - 0.3f);
            c.at(x, y) = vec4(v * 1.02f, v, v * 0.96f, 1);
        }
    return c.Finish("tunnel");
}

TrackTexture Crowd() {
    // One seated spectator, cut out: a shirt (white, so that the vertex colour shows) under
    // a darker head. v = 0 is the bottom row.
    const int n = 32;
    Canvas c(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fx = (float(x) + 0.5f) / n - 0.5f, fy = 1.0f - (float(y) + 0.5f) / n;  // fy up
            bool head = fx * fx + (fy - 0.8f) * (fy - 0.8f) < 0.018f;
            bool body = fy < 0.66f && std::fabs(fx) < 0.38f - 0.25f * std::max(0.0f, fy - 0.5f);
            vec4 px(0, 0, 0, 0);
            if (body) px = vec4(vec3(0.95f - 0.2f * fy), 1);
            if (head) px = vec4(0.55f, 0.45f, 0.38f, 1);
            c.at(x, y) = px;
        }
    return c.Finish("crowd", false);
}

TrackTexture Light() {
    Canvas c(16, 16);
    for (auto& p : c.px) p = vec4(1.0f, 0.94f, 0.78f, 1);
    return c.Finish("tunnel_light");
}

TrackTexture Building(uint64_t seed) {
    // Four by four windows a tile.
    const int n = 256;
    Canvas c(n, n);
    const Layer mottle = Fbm(seed, n, 8, 2);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int wx = x % 64, wy = y % 64;
            float facade = 0.72f + 0.05f * mottle.At(x, y) + 0.04f * Grain(seed, x, y);
            vec3 col(facade, facade * 0.97f, facade * 0.9f);
            if (wx > 10 && wx < 54 && wy > 12 && wy < 52) {
                float sky = 1.0f - float(wy - 12) / 40.0f;
                bool lit = HashUnit(seed, x / 64, y / 64, 4) > 0.8f;
                col = lit ? vec3(0.9f, 0.82f, 0.55f)
                          : glm::mix(vec3(0.12f, 0.16f, 0.22f), vec3(0.45f, 0.55f, 0.68f), sky * 0.6f);
                if (wx == 32) col *= 0.5f;  // mullion
            }
            c.at(x, y) = vec4(col, 1);
        }
    return c.Finish("building");
}

// ---------------------------------------------------------------------------
// [SECTION] Sky
// ---------------------------------------------------------------------------
TrackTexture Sky(uint64_t seed, const SceneryChoice& sc) {
    // The dome's u goes twice round the horizon; v = 0 (bottom row) is 8 degrees below it,
    // v = 1 the zenith.
    const int w = 512, h = 256;
    Canvas c(w, h);
    const float below = -8.0f;
    auto elevation = [&](float v) { return below + (90.0f - below) * v; };
    // Cumulus, squashed towards the horizon where clouds are seen edge on. Soft shapes:
    // half the texture's resolution is plenty.
    auto squashed = [&](uint64_t sd, int octaves, float lift, int shrink) {
        return Layer(w, h, w / shrink, h / shrink, [=](float u, float yFromTop) {
            float up = std::sin(glm::radians(std::max(elevation(1.0f - yFromTop), 0.0f)));
            float squash = 1.0f + 3.0f * (1.0f - up);
            return FractalNoise(sd, u * 8.0f, yFromTop * 4.0f * squash - lift, octaves, 0.55f, 8);
        });
    };
    const Layer clouds = squashed(seed, 5, 0.0f, 2), light = squashed(seed + 1, 3, 0.05f, 4);
    for (int y = 0; y < h; ++y) {
        float v = 1.0f - float(y) / float(h - 1);
        float elev = elevation(v);
        float up = std::sin(glm::radians(std::max(elev, 0.0f)));
        vec3 sky = glm::mix(sc.skyHorizon, sc.skyZenith, std::pow(up, 0.55f));
        if (elev < 0) sky = glm::mix(sc.fogColour, sc.skyHorizon, 1.0f + elev / 8.0f);
        // Thin out overhead and fade into the haze at the horizon.
        float band = Smoothstep(0.0f, 4.0f, elev) * (1.0f - 0.55f * Smoothstep(35.0f, 85.0f, elev));
        for (int x = 0; x < w; ++x) {
            float n = clouds.At(x, y);
            float cover = Smoothstep(0.02f, 0.42f, n) * band;
            // Bellies are grey, tops lit.
            vec3 cloud = glm::mix(vec3(0.72f, 0.74f, 0.80f), vec3(1.0f, 0.99f, 0.97f),
                                  Smoothstep(-0.3f, 0.4f, light.At(x, y) - n * 0.3f));
            c.at(x, y) = vec4(glm::mix(sky, cloud, cover * 0.92f), 1);
        }
    }
    return c.Finish("sky", true);
}

}  // namespace

TrackTextureSet GenerateTrackTextures(const TrackData& data) {
    const uint64_t s = data.seed * 0x94D049BB133111EBull + 11;
    const SceneryChoice& sc = data.scenery;
    const TerrainPalette pal = PaletteFor(sc.terrain);
    TrackTextureSet set;
    auto put = [&](TrackMaterial m, TrackTexture t) { set.byMaterial[size_t(m)] = std::move(t); };
    put(TrackMaterial::Asphalt, Asphalt(s + 1));
    put(TrackMaterial::Kerb, Kerb(s + 2));
    put(TrackMaterial::Markings, Markings(s + 3));
    // Only the ground textures the terrain style uses; the road side always has grass, or
    // in the city the paving of squares and pavements in the grass's place.
    if (sc.terrain == TerrainStyle::City) put(TrackMaterial::Grass, Paving(s + 4, PaletteFor(TerrainStyle::City).low));
    else put(TrackMaterial::Grass, Grass(s + 4, PaletteFor(TerrainStyle::Alpine).low));
    put(TrackMaterial::Rock, Rock(s + 5, pal.steep));
    if (sc.terrain == TerrainStyle::Alpine) put(TrackMaterial::Snow, Snow(s + 6, pal.high));
    if (sc.terrain == TerrainStyle::Desert) put(TrackMaterial::Sand, Sand(s + 7, pal.low));
    put(TrackMaterial::Barrier, Barrier(s + 8));
    put(TrackMaterial::TreeTrunk, Bark(s + 9));
    put(TrackMaterial::TreeLeaves, Leaves(s + 10, sc.trees));
    put(TrackMaterial::Gantry, Banner(s + 11));
    put(TrackMaterial::Tunnel, Concrete(s + 12));
    put(TrackMaterial::TunnelLight, Light());
    if (sc.grandstand) put(TrackMaterial::Crowd, Crowd());
    if (sc.buildings) put(TrackMaterial::Building, Building(s + 13));
    put(TrackMaterial::Sky, Sky(s + 14, sc));
    if (sc.trees == TreeStyle::Pine) {
        // The far crowns are the near ones' picture drawn solid: their cones stop where
        // the cut-out hem would be on average.
        TrackTexture far = set[TrackMaterial::TreeLeaves];
        far.name = "leaves_far";
        for (size_t i = 3; i < far.rgba.size(); i += 4) far.rgba[i] = 255;
        put(TrackMaterial::TreeLeavesFar, std::move(far));
    }
    return set;
}

glm::vec3 MeanColour(const TrackTexture& t) {
    glm::dvec3 sum(0.0);
    const size_t n = size_t(t.width) * size_t(t.height);
    for (size_t i = 0; i < n; ++i) sum += glm::dvec3(t.rgba[i * 4], t.rgba[i * 4 + 1], t.rgba[i * 4 + 2]);
    return glm::vec3(sum / (double(n) * 255.0));
}

}  // namespace content
