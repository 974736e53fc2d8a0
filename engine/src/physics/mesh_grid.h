// Private to the physics module: a grid over a static triangle mesh in world space, for the
// wheel casts. Every step each wheel asks for the few triangles under it; walking Bullet's
// tree for that (and its per-triangle callbacks) cost more than the casts themselves.
//
// Triangles are sorted into size classes (a road's metre-sized pieces, the terrain's larger
// ones), each with its own loose grid: a triangle lives in the one cell holding its centre,
// and a query widens its box by the largest half extent of the class. So a triangle is
// stored once, in the order of its cell, and a query reads each row of cells it covers as
// one contiguous run of triangles: no index lists, no duplicates to skip. Its bounding box
// is not stored: a query works it out from the corners it reads anyway (exactly, as min and
// max are), which spares a third of the grid's bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <type_traits>
#include <vector>

#include "simd_ops.h"

namespace eng::physics_detail {

class MeshGrid {
public:
    struct Tri {
        glm::vec3 a, b, c;
        glm::vec3 n;  // unit normal of the winding a, b, c (and the float read after c)
    };
    static_assert(sizeof(Tri) == 12 * sizeof(float), "the walks read a triangle's corners as floats in a row");

    // Triangles given in world space (a, b, c); the normals are filled in here. Degenerate
    // triangles are dropped: nothing can touch them.
    void Build(std::vector<Tri> tris);
    bool empty() const { return tris_.empty(); }
    size_t size() const { return tris_.size(); }
    // Whether o holds the very same triangles, cells, blocks and map, bit for bit (the cache
    // checks compare a grid with one built afresh).
    bool SameAs(const MeshGrid& o) const;

    using Bounds = simd::Box;
    // The box around every triangle (meaningless while empty).
    const Bounds& box() const { return box_; }

    // Calls f(tri) or f(tri, bounds) once for every triangle whose bounding box overlaps
    // [mn, mx], in a fixed order (size class, then row, then column).
    template <class F>
    void Query(const glm::vec3& mn, const glm::vec3& mx, F&& f) const {
        glm::vec3 lo = mn, hi = mx;
        Walk<false>(lo, hi, f);
    }

    // The same for a box that f may shrink as it goes (a cast that found a nearer hit): a
    // triangle is handed over only if it overlaps the box as it is when its turn comes, so
    // the walk gives what Query would, filtered by the box of the moment, in the same order.
    // f answers whether it changed the box, and must never grow it.
    template <class F>
    void QueryShrinking(glm::vec3& mn, glm::vec3& mx, F&& f) const {
        Walk<true>(mn, mx, f);
    }

    // Whether pred(tri) holds for some triangle whose bounding box overlaps [mn, mx]; stops at
    // the first that does. The order is unspecified: cells are visited by blocks, and a block
    // whose triangles' bounds all miss the box is passed over whole (a chassis over the road
    // mostly clears everything under it).
    template <class F>
    bool FindAny(const glm::vec3& mn, const glm::vec3& mx, F&& pred) const;

private:
    template <bool kLive, class F>
    void Walk(glm::vec3& mn, glm::vec3& mx, F& f) const {
        simd::ops::BoxQuery query(mn, mx);
        // The levels with a triangle over the box's part of the map; a query near the road
        // then skips the classes that only exist elsewhere (kerbs, walls, props).
        uint32_t mask = ~0u;  // bit per level
        if (!map_.empty()) {
            if (mx.x < mapMin_.x || mx.z < mapMin_.y || mn.x > mapMax_.x || mn.z > mapMax_.y) return;
            const int x0 = MapX(mn.x), x1 = MapX(mx.x), z0 = MapZ(mn.z), z1 = MapZ(mx.z);
            if ((x1 - x0 + 1) * (z1 - z0 + 1) <= kMapCellsRead) {
                mask = 0;
                for (int z = z0; z <= z1; ++z)
                    for (int x = x0; x <= x1; ++x) mask |= map_[size_t(z) * size_t(mapNx_) + size_t(x)];
            }
        }
        // The arrays' starts kept apart from `this`: f writes floats, and through the members
        // the compiler would have to fetch them again after every call.
        const Tri* const tris = tris_.data();
        const Level* const levels = levels_.data();
        const size_t levelCount = levels_.size();
        for (size_t li = 0; li < levelCount; ++li) {
            if (!((mask >> li) & 1u)) continue;
            if constexpr (kLive)
                if (!(mn.x <= mx.x && mn.y <= mx.y && mn.z <= mx.z)) return;  // shrunk to nothing
            const Level& l = levels[li];
            // Centres that can matter lie within the class's half extent of the box.
            const float lox = mn.x - l.half.x, hix = mx.x + l.half.x;
            const float loz = mn.z - l.half.y, hiz = mx.z + l.half.y;
            if (hix < l.min.x || hiz < l.min.y || lox > l.max.x || loz > l.max.y) continue;
            const int x0 = l.CellX(lox), x1 = l.CellX(hix), z0 = l.CellZ(loz), z1 = l.CellZ(hiz);
            // The rows' runs first, each fetched ahead: the runs lie apart in memory, and
            // waiting for them one after the other is most of a query's time.
            constexpr int kAhead = 8;
            uint32_t runs[kAhead][2];
            const int ahead = std::min(z1 - z0 + 1, kAhead);
            for (int k = 0; k < ahead; ++k) {
                Run(l, z0 + k, x0, x1, runs[k][0], runs[k][1]);
                __builtin_prefetch(tris + runs[k][0]);
            }
            for (int z = z0; z <= z1; ++z) {
                uint32_t begin, end;
                if (z - z0 < ahead) {
                    begin = runs[z - z0][0];
                    end = runs[z - z0][1];
                } else {
                    Run(l, z, x0, x1, begin, end);
                }
                for (uint32_t i = begin; i < end; ++i) {
                    const Tri& t = tris[i];
                    if (query.MissesTriangle(&t.a)) continue;
                    if constexpr (kLive) {
                        bool shrunk;
                        if constexpr (std::is_invocable_v<F&, const Tri&, const Bounds&>) {
                            const Bounds b = simd::TriangleBox(t.a, t.b, t.c);
                            shrunk = f(t, b);
                        } else {
                            shrunk = f(t);
                        }
                        // The triangles still to come meet the new box.
                        if (shrunk) query = simd::ops::BoxQuery(mn, mx);
                    } else if constexpr (std::is_invocable_v<F&, const Tri&, const Bounds&>) {
                        const Bounds b = simd::TriangleBox(t.a, t.b, t.c);
                        f(t, b);
                    } else {
                        f(t);
                    }
                }
            }
        }
    }

    struct Level {
        glm::vec2 min{0.0f}, max{0.0f};  // of the centres, x and z
        glm::vec2 half{0.0f};            // largest half extent in x and z
        float inv = 1.0f;                // cells per metre
        int nx = 1, nz = 1;
        bool wide = false;       // its cells' starts in wideStart_, not as offsets
        size_t first = 0;        // its cells' first entry in cellOffset_ (or wideStart_)
        size_t rowFirst = 0;     // its rows' first entry in rowStart_
        uint32_t trisBegin = 0;  // its triangles
        uint32_t trisEnd = 0;
        int bnx = 1, bnz = 1;   // blocks of kBlock x kBlock cells
        size_t blockFirst = 0;  // its blocks' bounds in blocks_
        int CellX(float x) const { return glm::clamp(int((x - min.x) * inv), 0, nx - 1); }
        int CellZ(float z) const { return glm::clamp(int((z - min.y) * inv), 0, nz - 1); }
    };

    // The map: a coarse grid over the whole mesh, each cell a bit per level that has a
    // triangle whose box reaches into the cell. Only kept for three to 16 levels, and small (a
    // hundred kilobytes at most) so that the cells a step reads stay in the cache; a query over
    // more cells than kMapCellsRead visits every level instead of reading them all.
    static constexpr int kMapCellsRead = 16;
    void BuildMap();
    int MapX(float x) const { return std::clamp(int((x - mapMin_.x) * mapInv_), 0, mapNx_ - 1); }
    int MapZ(float z) const { return std::clamp(int((z - mapMin_.y) * mapInv_), 0, mapNz_ - 1); }
    std::vector<uint16_t> map_;
    glm::vec2 mapMin_{0.0f}, mapMax_{0.0f};  // of the triangles' boxes, x and z
    float mapInv_ = 1.0f;
    int mapNx_ = 1, mapNz_ = 1;

    static_assert(sizeof(Bounds) == 6 * sizeof(float), "FindAny reads a block's Bounds as floats");
    // By level, then cell.
    std::vector<Tri> tris_;
    Bounds box_{glm::vec3(0.0f), glm::vec3(0.0f)};
    std::vector<Level> levels_;
    // Where the cells' triangles are. Per level a row's start, and each row nx + 1 offsets
    // from it (the last its end): most cells are empty or hold a few triangles, so 16 bits
    // do and a 32-bit start per cell would be half the table wasted. A level with a row of
    // more triangles than that has nx × nz + 1 plain starts in wideStart_ instead.
    std::vector<uint32_t> rowStart_;    // per level nz
    std::vector<uint16_t> cellOffset_;  // per level (nx + 1) × nz, narrow levels
    std::vector<uint32_t> wideStart_;   // per level nx × nz + 1, wide levels
    // The triangles [begin, end) of the cells x0 to x1 of row z.
    void Run(const Level& l, int z, int x0, int x1, uint32_t& begin, uint32_t& end) const {
        if (__builtin_expect(l.wide, 0)) {
            const uint32_t* row = wideStart_.data() + l.first + size_t(z) * size_t(l.nx);
            begin = row[x0];
            end = row[x1 + 1];
            return;
        }
        const uint32_t base = rowStart_[l.rowFirst + size_t(z)];
        const uint16_t* row = cellOffset_.data() + l.first + size_t(z) * (size_t(l.nx) + 1);
        begin = base + row[x0];
        end = base + row[x1 + 1];
    }
    // Per level bnx × bnz boxes, each around every triangle of its block's cells (inside out
    // for an empty block, so that nothing meets it), and a spare entry past the last for the
    // query's wide reads.
    static constexpr int kBlock = 4;
    std::vector<Bounds> blocks_;
    void BuildBlocks(Level& l);
};

template <class F>
bool MeshGrid::FindAny(const glm::vec3& mn, const glm::vec3& mx, F&& pred) const {
    if (tris_.empty() || !(mn.x <= mx.x && mn.y <= mx.y && mn.z <= mx.z)) return false;
    const simd::ops::BoxQuery query(mn, mx);
    for (const Level& l : levels_) {
        const float lox = mn.x - l.half.x, hix = mx.x + l.half.x;
        const float loz = mn.z - l.half.y, hiz = mx.z + l.half.y;
        if (hix < l.min.x || hiz < l.min.y || lox > l.max.x || loz > l.max.y) continue;
        const int x0 = l.CellX(lox), x1 = l.CellX(hix), z0 = l.CellZ(loz), z1 = l.CellZ(hiz);
        for (int bz = z0 / kBlock; bz <= z1 / kBlock; ++bz) {
            for (int bx = x0 / kBlock; bx <= x1 / kBlock; ++bx) {
                const Bounds& block = blocks_[l.blockFirst + size_t(bz) * size_t(l.bnx) + size_t(bx)];
                // blocks_ has its own spare entry for the query's wide reads.
                if (query.Misses(block)) continue;
                const int za = std::max(z0, bz * kBlock), zb = std::min(z1, bz * kBlock + kBlock - 1);
                const int xa = std::max(x0, bx * kBlock), xb = std::min(x1, bx * kBlock + kBlock - 1);
                for (int z = za; z <= zb; ++z) {
                    uint32_t begin, end;
                    Run(l, z, xa, xb, begin, end);
                    for (uint32_t i = begin; i < end; ++i) {
                        if (query.MissesTriangle(&tris_[i].a)) continue;
                        if (pred(tris_[i])) return true;
                    }
                }
            }
        }
    }
    return false;
}

}  // namespace eng::physics_detail
