// The static mesh grid of the wheel casts (see mesh_grid.h).
#include "mesh_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>

namespace eng::physics_detail {

namespace {

struct Box {
    glm::vec3 mn, mx;
};

// The longer horizontal side only: height is ignored, so a tall thin wall is classed by its length
// along the ground.
float FootprintOf(const Box& t) { return std::max(t.mx.x - t.mn.x, t.mx.z - t.mn.z); }

template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // Floats and integers packed without gaps, so equal values mean equal bytes (a NaN is
    // equal to itself here, as it should be for a copy).
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) % sizeof(float) == 0 || sizeof(T) == 2));
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
}  // namespace

bool MeshGrid::SameAs(const MeshGrid& o) const {
    if (!SameBits(tris_, o.tris_) || !SameBits(rowStart_, o.rowStart_) || !SameBits(cellOffset_, o.cellOffset_) ||
        !SameBits(wideStart_, o.wideStart_) || !SameBits(blocks_, o.blocks_) || !SameBits(map_, o.map_) ||
        levels_.size() != o.levels_.size())
        return false;
    if (std::memcmp(&box_, &o.box_, sizeof(box_)) != 0 || mapMin_ != o.mapMin_ || mapMax_ != o.mapMax_ ||
        mapInv_ != o.mapInv_ || mapNx_ != o.mapNx_ || mapNz_ != o.mapNz_)
        return false;
    for (size_t i = 0; i < levels_.size(); ++i) {
        const Level& a = levels_[i];
        const Level& b = o.levels_[i];
        if (a.min != b.min || a.max != b.max || a.half != b.half || a.inv != b.inv || a.nx != b.nx || a.nz != b.nz ||
            a.first != b.first || a.rowFirst != b.rowFirst || a.wide != b.wide || a.trisBegin != b.trisBegin ||
            a.trisEnd != b.trisEnd || a.bnx != b.bnx || a.bnz != b.bnz || a.blockFirst != b.blockFirst)
            return false;
    }
    return true;
}

void MeshGrid::Build(std::vector<Tri> tris) {
    levels_.clear();
    map_.clear();
    rowStart_.clear();
    cellOffset_.clear();
    wideStart_.clear();
    blocks_.clear();
    tris_.clear();
    box_ = Bounds{glm::vec3(0.0f), glm::vec3(0.0f)};
    // Normals; drop what has no area. The triangles are then put in cell order where they
    // are (the grid keeps this vector): a second copy of them is what a big mesh's build
    // would otherwise peak at.
    size_t kept = 0;
    for (Tri& t : tris) {
        const glm::vec3 n = glm::cross(t.b - t.a, t.c - t.a);
        const float nl = glm::length(n);
        if (!(nl >= 1e-12f)) continue;
        t.n = n / nl;
        tris[kept++] = t;
    }
    tris.resize(kept);
    if (tris.empty()) return;
    auto boxOf = [&](uint32_t i) { return simd::TriangleBox(tris[i].a, tris[i].b, tris[i].c); };
    std::vector<float> footprint(tris.size());
    box_ = boxOf(0);
    for (uint32_t i = 0; i < uint32_t(tris.size()); ++i) {
        const Bounds bx = boxOf(i);
        footprint[i] = FootprintOf(Box{bx.mn, bx.mx});
        box_.mn = glm::min(box_.mn, bx.mn);
        box_.mx = glm::max(box_.mx, bx.mx);
    }

    // Size classes: each spans a factor of two in footprint, starting at the smallest.
    std::vector<uint32_t> order(tris.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return footprint[a] < footprint[b]; });
    std::vector<std::pair<size_t, size_t>> classes;  // ranges of `order`
    for (size_t i = 0; i < order.size();) {
        const float top = 2.0f * std::max(footprint[order[i]], 0.05f);
        size_t j = i;
        while (j < order.size() && footprint[order[j]] <= top) ++j;
        classes.emplace_back(i, j);
        i = j;
    }
    std::vector<float>().swap(footprint);

    // The classes' grids first, so that the tables below are sized once (grown level by
    // level they would keep up to twice their size).
    size_t rows = 0, cellOffsets = 0, blockCount = 1;  // the spare block
    for (const auto& [from, to] : classes) {
        Level l;
        glm::vec2 mn(std::numeric_limits<float>::max()), mx(-std::numeric_limits<float>::max());
        for (size_t k = from; k < to; ++k) {
            const Bounds t = boxOf(order[k]);
            const glm::vec2 c(0.5f * (t.mn.x + t.mx.x), 0.5f * (t.mn.z + t.mx.z));
            mn = glm::min(mn, c);
            mx = glm::max(mx, c);
            l.half = glm::max(l.half, 0.5f * glm::vec2(t.mx.x - t.mn.x, t.mx.z - t.mn.z));
        }
        l.min = mn;
        l.max = mx;
        // Cells of about half the class's largest footprint: a wheel's query then reads three
        // or four short rows. Capped so a sparse class keeps a small table.
        const float extentX = std::max(mx.x - mn.x, 1e-3f), extentZ = std::max(mx.y - mn.y, 1e-3f);
        float cell = std::max(std::max(l.half.x, l.half.y), 0.05f);
        const float maxCells = 8.0f * float(to - from) + 64.0f;
        if ((extentX / cell) * (extentZ / cell) > maxCells) cell = std::sqrt(extentX * extentZ / maxCells);
        l.inv = 1.0f / cell;
        l.nx = std::max(1, int(std::ceil(extentX * l.inv)));
        l.nz = std::max(1, int(std::ceil(extentZ * l.inv)));
        l.rowFirst = rows;
        rows += size_t(l.nz);
        cellOffsets += (size_t(l.nx) + 1) * size_t(l.nz);
        l.bnx = (l.nx + kBlock - 1) / kBlock;
        l.bnz = (l.nz + kBlock - 1) / kBlock;
        blockCount += size_t(l.bnx) * size_t(l.bnz);
        levels_.push_back(l);
    }
    rowStart_.assign(rows, 0);
    cellOffset_.reserve(cellOffsets);  // exact unless a level is wide
    blocks_.reserve(blockCount);

    // Where each triangle goes: by class, then cell, then mesh order. A counting sort of
    // each class's triangles by cell (stable: mesh order within a cell).
    std::vector<uint32_t> dest(tris.size());
    std::vector<uint32_t> s;  // a class's cell starts, and the end
    for (size_t li = 0; li < levels_.size(); ++li) {
        Level& l = levels_[li];
        const auto [from, to] = classes[li];
        const size_t cells = size_t(l.nx) * size_t(l.nz);
        s.assign(cells + 1, 0);
        auto cellOf = [&](uint32_t i) {
            const Bounds t = boxOf(i);
            return size_t(l.CellZ(0.5f * (t.mn.z + t.mx.z))) * size_t(l.nx) + size_t(l.CellX(0.5f * (t.mn.x + t.mx.x)));
        };
        std::sort(order.begin() + long(from), order.begin() + long(to));
        for (size_t k = from; k < to; ++k) ++s[cellOf(order[k]) + 1];
        s[0] = uint32_t(from);
        for (size_t c = 1; c <= cells; ++c) s[c] += s[c - 1];
        l.trisBegin = uint32_t(from);
        l.trisEnd = uint32_t(to);
        // Each row's cells as 16-bit offsets from the row's start, unless a row holds more
        // triangles than that counts.
        l.wide = false;
        for (int z = 0; z < l.nz && !l.wide; ++z)
            l.wide = s[size_t(z + 1) * size_t(l.nx)] - s[size_t(z) * size_t(l.nx)] > 0xFFFFu;
        const size_t rowEntries = size_t(l.nx) + 1;
        if (l.wide) {
            l.first = wideStart_.size();
            wideStart_.insert(wideStart_.end(), s.begin(), s.end());
        } else {
            l.first = cellOffset_.size();
            for (int z = 0; z < l.nz; ++z) {
                const uint32_t* row = &s[size_t(z) * size_t(l.nx)];
                for (size_t x = 0; x < rowEntries; ++x) cellOffset_.push_back(uint16_t(row[x] - row[0]));
            }
        }
        for (int z = 0; z < l.nz; ++z) rowStart_[l.rowFirst + size_t(z)] = s[size_t(z) * size_t(l.nx)];
        // The starts are kept now: they serve as each cell's next free place.
        for (size_t k = from; k < to; ++k) dest[order[k]] = s[cellOf(order[k])]++;
    }
    std::vector<uint32_t>().swap(s);
    std::vector<uint32_t>().swap(order);
    // Each triangle to its place, cycle by cycle.
    for (uint32_t i = 0; i < uint32_t(tris.size()); ++i)
        while (dest[i] != i) {
            const uint32_t j = dest[i];
            std::swap(tris[i], tris[j]);
            std::swap(dest[i], dest[j]);
        }
    std::vector<uint32_t>().swap(dest);
    tris_ = std::move(tris);
    for (Level& l : levels_) BuildBlocks(l);
    blocks_.push_back(Bounds{glm::vec3(0.0f), glm::vec3(0.0f)});  // the spare
    BuildMap();
}

void MeshGrid::BuildBlocks(Level& l) {
    l.blockFirst = blocks_.size();
    const float inf = std::numeric_limits<float>::infinity();
    blocks_.resize(l.blockFirst + size_t(l.bnx) * size_t(l.bnz), Bounds{glm::vec3(inf), glm::vec3(-inf)});
    for (int z = 0; z < l.nz; ++z)
        for (int x = 0; x < l.nx; ++x) {
            Bounds& b = blocks_[l.blockFirst + size_t(z / kBlock) * size_t(l.bnx) + size_t(x / kBlock)];
            uint32_t begin, end;
            Run(l, z, x, x, begin, end);
            for (uint32_t i = begin; i < end; ++i) {
                const Bounds t = simd::TriangleBox(tris_[i].a, tris_[i].b, tris_[i].c);
                b.mn = glm::min(b.mn, t.mn);
                b.mx = glm::max(b.mx, t.mx);
            }
        }
}

void MeshGrid::BuildMap() {
    map_.clear();
    // With one or two classes a query visits them about as cheaply as it would read the map.
    if (levels_.size() < 3 || levels_.size() > 16) return;
    const glm::vec2 mn(box_.mn.x, box_.mn.z), mx(box_.mx.x, box_.mx.z);
    // Cells of a few metres (a wheel's query reads one to four), at most 64k of them.
    const float extentX = std::max(mx.x - mn.x, 1e-3f), extentZ = std::max(mx.y - mn.y, 1e-3f);
    constexpr float kMapCell = 4.0f, kMapCells = 65536.0f;
    const float cell = std::max(kMapCell, std::sqrt(extentX * extentZ / kMapCells));
    mapMin_ = mn;
    mapMax_ = mx;
    mapInv_ = 1.0f / cell;
    mapNx_ = std::max(1, int(std::ceil(extentX * mapInv_)));
    mapNz_ = std::max(1, int(std::ceil(extentZ * mapInv_)));
    map_.assign(size_t(mapNx_) * size_t(mapNz_), uint16_t(0));
    for (size_t li = 0; li < levels_.size(); ++li) {
        const Level& l = levels_[li];
        for (uint32_t i = l.trisBegin; i < l.trisEnd; ++i) {
            const Bounds b = simd::TriangleBox(tris_[i].a, tris_[i].b, tris_[i].c);
            const int x0 = MapX(b.mn.x), x1 = MapX(b.mx.x), z0 = MapZ(b.mn.z), z1 = MapZ(b.mx.z);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) map_[size_t(z) * size_t(mapNx_) + size_t(x)] |= uint16_t(1u << li);
        }
    }
}

}  // namespace eng::physics_detail
