// The static mesh grid of the wheel casts (see mesh_grid.h).
#include "mesh_grid.h"

#include <algorithm>
#include <cmath>

namespace eng::physics_detail {

void MeshGrid::Build(std::vector<Tri> tris) {
    tris_ = std::move(tris);
    start_.clear();
    items_.clear();
    seen_.assign(tris_.size(), 0);
    stamp_ = 0;
    if (tris_.empty()) return;
    glm::vec3 mn(tris_[0].mn), mx(tris_[0].mx);
    std::vector<float> sizes;
    sizes.reserve(tris_.size());
    for (const Tri& t : tris_) {
        mn = glm::min(mn, t.mn);
        mx = glm::max(mx, t.mx);
        sizes.push_back(std::max(t.mx.x - t.mn.x, t.mx.z - t.mn.z));
    }
    min_ = glm::vec2(mn.x, mn.z);
    max_ = glm::vec2(mx.x, mx.z);
    // Cells about twice the size of the finer triangles (a road is finer than the terrain
    // around it, and the wheels are on the road): a wheel's query touches one to four cells
    // holding a few triangles each. Capped so a huge sparse mesh stays small.
    const size_t fine = sizes.size() / 5;
    std::nth_element(sizes.begin(), sizes.begin() + long(fine), sizes.end());
    const float typical = std::max(sizes[fine], 1e-2f);
    const float extentX = std::max(max_.x - min_.x, 1e-3f), extentZ = std::max(max_.y - min_.y, 1e-3f);
    float cell = std::max(2.0f * typical, 0.5f);
    const float maxCells = 4.0f * float(tris_.size()) + 64.0f;
    if ((extentX / cell) * (extentZ / cell) > maxCells) cell = std::sqrt(extentX * extentZ / maxCells);
    inv_ = 1.0f / cell;
    nx_ = std::max(1, int(std::ceil(extentX * inv_)));
    nz_ = std::max(1, int(std::ceil(extentZ * inv_)));

    // Counting sort of (cell, triangle) pairs.
    start_.assign(size_t(nx_) * size_t(nz_) + 1, 0);
    auto forCells = [&](const Tri& t, auto&& f) {
        for (int z = CellZ(t.mn.z); z <= CellZ(t.mx.z); ++z)
            for (int x = CellX(t.mn.x); x <= CellX(t.mx.x); ++x) f(size_t(z) * size_t(nx_) + size_t(x));
    };
    for (const Tri& t : tris_) forCells(t, [&](size_t c) { ++start_[c + 1]; });
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t i = 0; i < tris_.size(); ++i) forCells(tris_[i], [&](size_t c) { items_[fill[c]++] = i; });
}

}  // namespace eng::physics_detail
