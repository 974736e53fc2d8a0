// Meshes: CPU-side vertex data, normals from triangles, bounds, and the GPU copy of
// static meshes (one interleaved vertex buffer, one index buffer for all submeshes),
// which once made is the only copy until something reads or changes the data.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu.h"

namespace eng {

using detail::Gpu;

namespace {

// Arrays built up by push_back arrive with up to twice the room they need; a mesh keeps
// its data for the life of the scene, so it keeps only what it holds.
template <class T>
std::vector<T> Fitted(std::vector<T> v) {
    // Shrinking reallocates, so slack up to a sixteenth is tolerated: 1000 items in room for 1024
    // stay put, in room for 2048 they are refitted.
    if (v.capacity() - v.size() > v.size() / 16) v.shrink_to_fit();
    return v;
}

// Moves a vertex attribute between its unpacked and packed forms: `to` gets every value of
// `from` converted, and `from` gives back its memory. Nothing happens while `from` is empty.
template <class From, class To, class F>
void Convert(std::vector<From>& from, std::vector<To>& to, F convert) {
    if (from.empty()) return;
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) to[i] = convert(from[i]);
    // Swapping with an empty vector frees the storage, where clear() would keep the capacity. The
    // emptied side also shows which form now holds the data.
    std::vector<From>().swap(from);
}

}  // namespace

// Vertices go first because the UV, normal and colour setters check their lengths against them,
// and triangles go before RecalculateNormals, which reads them. Normals of the wrong count are
// replaced by computed ones.
std::shared_ptr<Mesh> Mesh::Create(MeshDef def) {
    auto m = std::make_shared<Mesh>();
    m->name = std::move(def.name);
    m->dynamic_ = def.dynamic;
    m->SetVertices(std::move(def.vertices));
    m->SetUV(std::move(def.uv));
    m->SetColors(std::move(def.colors));
    m->SetTriangles(std::move(def.triangles));
    if (def.recalculateNormals || def.normals.size() != m->vertices_.size()) m->RecalculateNormals();
    else m->SetNormals(std::move(def.normals));
    return m;
}

Mesh::Mesh() { Gpu().meshes.push_back(this); }

// The comma expression brings the source's data back from the GPU before the vectors are copied,
// so name must stay declared ahead of them. GL names are not copied; the new mesh uploads its own
// buffers.
Mesh::Mesh(const Mesh& o)
    : name((o.Restore(), o.name)),
      vertices_(o.vertices_),
      normals_(o.normals_),
      uv_(o.uv_),
      colors_(o.colors_),
      packedNormals_(o.packedNormals_),
      packedColors_(o.packedColors_),
      submeshes_(o.submeshes_),
      bounds_(o.bounds_),
      dynamic_(o.dynamic_) {
    Gpu().meshes.push_back(this);
}

// Uses Forget rather than Release: the data is going away, so nothing is read back, and the GL
// names are only queued.
Mesh::~Mesh() {
    detail::MeshAccess::Forget(*this);
    detail::RemoveFrom(Gpu().meshes, this);
}

// Each edit of the data ends here. dirty_ makes the next Prepare upload again, and the runs go
// because their boxes described the old triangles.
void Mesh::Changed() {
    dirty_ = true;
    ++revision_;
    runs_.clear();
    runsBuilt_ = false;
}

// Brings back the CPU arrays that Prepare dropped; readers and setters call it before touching
// them. It costs one test when the data is already here, otherwise it needs the copy's context
// current. If that era has ended the triangle lists are left empty, and Prepare then returns false
// for the mesh.
void Mesh::Restore() const {
    if (!gpuOnly_) return;
    gpuOnly_ = false;
    if (!uploaded()) {
        // Its context ended unannounced: the data went with it.
        for (auto& tris : submeshes_) tris.clear();
        return;
    }
    const size_t n = gpuVertices_;
    std::vector<detail::PackedVertex> verts(n);
    size_t indices = 0;
    for (uint32_t count : submeshSize_) indices += count;
    std::vector<uint8_t> raw(indices * (wideIndices_ ? 4u : 2u));
    // The copy-read target: binding the index buffer as such would change the bound VAO.
    GLint bound = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &bound);
    glBindBuffer(GL_COPY_READ_BUFFER, vbo_);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(n * sizeof(detail::PackedVertex)), verts.data());
    glBindBuffer(GL_COPY_READ_BUFFER, ibo_);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(raw.size()), raw.data());
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(bound));

    vertices_.resize(n);
    for (size_t i = 0; i < n; ++i) vertices_[i] = Vec3(verts[i].px, verts[i].py, verts[i].pz);
    // Prepare writes default values for missing attributes, so the buffer alone cannot show what
    // the mesh had. These flags keep a mesh without UVs, normals or colours from gaining them.
    if (gpuUV_) {
        uv_.resize(n);
        for (size_t i = 0; i < n; ++i) uv_[i] = Vec2(verts[i].u, verts[i].v);
    }
    // Normals and colours return in packed form, and uploading them again gives the same bits; the
    // accessors unpack on demand.
    if (gpuNormals_) {
        packedNormals_.resize(n);
        for (size_t i = 0; i < n; ++i) packedNormals_[i] = verts[i].normal;
    }
    if (gpuColors_) {
        packedColors_.resize(n);
        for (size_t i = 0; i < n; ++i) packedColors_[i] = verts[i].color;
    }
    for (size_t sm = 0; sm < submeshes_.size(); ++sm) {
        std::vector<uint32_t>& tris = submeshes_[sm];
        tris.resize(submeshSize_[sm]);
        // Counted in indices, not bytes, hence the factor 4 or 2 below.
        const size_t first = submeshFirst_[sm];
        for (size_t i = 0; i < tris.size(); ++i) {
            if (wideIndices_) std::memcpy(&tris[i], &raw[(first + i) * 4], 4);
            else {
                uint16_t v = 0;
                std::memcpy(&v, &raw[(first + i) * 2], 2);
                tris[i] = v;
            }
        }
    }
}

// Other attributes survive when the vertex count stays the same and are dropped when it changes.
// Triangles are kept, so a caller that shortens the list must also supply indices that fit.
void Mesh::SetVertices(std::vector<Vec3> v) {
    Restore();
    vertices_ = Fitted(std::move(v));
    const size_t n = vertices_.size();
    if (normals_.size() != n) normals_.clear();
    if (packedNormals_.size() != n) packedNormals_.clear();
    if (uv_.size() != n) uv_.clear();
    if (colors_.size() != n) colors_.clear();
    if (packedColors_.size() != n) packedColors_.clear();
    RecalculateBounds();
    Changed();
}

void Mesh::SetNormals(std::vector<Vec3> n) {
    Restore();
    assert(n.empty() || n.size() == vertices_.size());
    normals_ = Fitted(std::move(n));
    // Prepare prefers the packed form, so a stale packed array would win over the new normals.
    packedNormals_.clear();
    Changed();
}

void Mesh::SetUV(std::vector<Vec2> uv) {
    Restore();
    assert(uv.empty() || uv.size() == vertices_.size());
    uv_ = Fitted(std::move(uv));
    Changed();
}

void Mesh::SetColors(std::vector<Color> c) {
    Restore();
    assert(c.empty() || c.size() == vertices_.size());
    colors_ = Fitted(std::move(c));
    packedColors_.clear();
    Changed();
}

void Mesh::SetSubMeshCount(int count) {
    Restore();
    // At least one submesh remains, even for a count of 0 or less. Lowering the count discards the
    // triangles of the last ones.
    submeshes_.resize(size_t(std::max(1, count)));
    Changed();
}

void Mesh::SetTriangles(std::vector<uint32_t> tris, int submesh) {
    Restore();
    assert(submesh >= 0);
    assert(tris.size() % 3 == 0 && "three indices a triangle");
    // Setting submesh 3 on a mesh with one creates 1 and 2 as empty submeshes.
    if (size_t(submesh) >= submeshes_.size()) submeshes_.resize(size_t(submesh) + 1);
#ifndef NDEBUG
    for (uint32_t i : tris) assert(i < vertices_.size() && "triangle index out of range");
#endif
    submeshes_[size_t(submesh)] = Fitted(std::move(tris));
    Changed();
}

void Mesh::Clear() {
    // Clearing the flag without Restore skips a read-back of data that is about to be thrown away.
    gpuOnly_ = false;
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    packedNormals_.clear();
    packedColors_.clear();
    submeshes_.assign(1, {});
    bounds_ = {};
    Changed();
}

// The reference is to the mesh's own array, which Prepare empties for a static mesh, so don't hold
// it across a draw.
const std::vector<Vec3>& Mesh::vertices() const {
    Restore();
    return vertices_;
}

// Unpacking moves the data: packedNormals_ is empty afterwards, until Compact packs the normals
// again.
const std::vector<Vec3>& Mesh::normals() const {
    Restore();
    Convert(packedNormals_, normals_, detail::UnpackNormal);
    return normals_;
}

const std::vector<Vec2>& Mesh::uv() const {
    Restore();
    return uv_;
}

const std::vector<Color>& Mesh::colors() const {
    Restore();
    Convert(packedColors_, colors_, detail::UnpackColor);
    return colors_;
}

const std::vector<uint32_t>& Mesh::triangles(int submesh) const {
    assert(submesh >= 0 && size_t(submesh) < submeshes_.size());
    Restore();
    return submeshes_[size_t(submesh)];
}

size_t Mesh::indexCount(int submesh) const {
    assert(submesh >= 0 && size_t(submesh) < submeshes_.size());
    // The recorded sizes answer while only the GPU has the data, so counting never causes a
    // read-back.
    return gpuOnly_ ? submeshSize_[size_t(submesh)] : submeshes_[size_t(submesh)].size();
}

size_t Mesh::triangleCount() const {
    size_t n = 0;
    for (int sm = 0; sm < subMeshCount(); ++sm) n += indexCount(sm) / 3;
    return n;
}

void Mesh::RecalculateNormals() {
    Restore();
    std::vector<Vec3> n(vertices_.size(), Vec3(0.0f));
    for (auto& tris : submeshes_) {
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
            // The cross product's length is twice the area: larger faces weigh more.
            const Vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    }
    for (auto& v : n) {
        const float len = glm::length(v);
        // A vertex that no triangle uses, or whose faces cancel out, has a sum near zero; it gets
        // the up vector instead of a division by zero.
        v = len > 1e-20f ? v / len : Vec3(0, 1, 0);
    }
    normals_ = Fitted(std::move(n));
    packedNormals_.clear();
    Changed();
}

void Mesh::RecalculateBounds() {
    Restore();
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from an inverted box lets the first vertex set both corners. The upper one needs
    // -max(), since min() is the smallest positive float.
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_ = {lo, hi};
}

void Mesh::MarkDynamic(bool dynamic) {
    // A mesh turning dynamic gets its data back on the CPU and gives up its static buffers.
    // Turning static again only marks it dirty, so the next Prepare uploads it.
    if (dynamic && !dynamic_) detail::MeshAccess::Release(*this);
    dynamic_ = dynamic;
    dirty_ = true;
    runs_.clear();
    runsBuilt_ = false;
}

// Trades precision for memory: normals keep 10 bits a component, colours 8 bits within 0..1.
// Dynamic meshes keep their floats, and a GPU-only mesh has nothing here to pack.
void Mesh::Compact() {
    if (dynamic_ || gpuOnly_) return;
    Convert(normals_, packedNormals_, detail::PackNormal);
    Convert(colors_, packedColors_, detail::PackColor);
}

// A non-zero vao_ is not enough: after an era ends, the old number may linger though its object is
// gone.
bool Mesh::uploaded() const { return vao_ != 0 && gpuGeneration_ == Gpu().generation; }

namespace detail {

// Reads the members directly, since the accessors would pull the data back from the GPU and change
// the figure. Capacity is counted, not size.
size_t MeshAccess::cpuBytes(const Mesh& m) {
    size_t n = m.vertices_.capacity() * sizeof(Vec3) + m.normals_.capacity() * sizeof(Vec3) +
               m.uv_.capacity() * sizeof(Vec2) + m.colors_.capacity() * sizeof(Color) +
               (m.packedNormals_.capacity() + m.packedColors_.capacity()) * sizeof(uint32_t);
    for (const auto& tris : m.submeshes_) n += tris.capacity() * sizeof(uint32_t);
    for (const auto& runs : m.runs_) n += runs.capacity() * sizeof(runs[0]);
    return n;
}

// Restore must come first: it reads through the buffer names that Forget sets to zero.
void MeshAccess::Release(Mesh& m) {
    m.Restore();  // the mesh lives on and may upload again
    Forget(m);
}

void MeshAccess::Forget(Mesh& m) {
    m.gpuOnly_ = false;
    if (m.vao_) {
        // The names are queued under the generation they were made in, so a flush in a later era
        // skips them rather than deleting new objects that reuse the numbers.
        QueueDelete(GlKind::VertexArray, m.vao_, m.gpuGeneration_);
        QueueDelete(GlKind::Buffer, m.vbo_, m.gpuGeneration_);
        QueueDelete(GlKind::Buffer, m.ibo_, m.gpuGeneration_);
    }
    m.vao_ = m.vbo_ = m.ibo_ = 0;
    m.gpuBytes_ = 0;
    m.dirty_ = true;
}

bool MeshAccess::Prepare(Mesh& m) {
    if (m.vao_ && m.gpuGeneration_ != Gpu().generation) {
        // Names of a past context: nothing to delete, just forget them (and what only
        // they held).
        m.Restore();
        m.vao_ = m.vbo_ = m.ibo_ = 0;
        m.dirty_ = true;
    }
    // Both counts are checked before Restore, so an unchanged mesh returns below without a
    // read-back.
    if (m.vertexCount() == 0 || m.triangleCount() == 0) return false;
    if (!m.dirty_ && m.vao_) return true;
    m.Restore();

    const size_t n = m.vertices_.size();
    std::vector<PackedVertex> verts(n);
    const uint32_t up = PackNormal(Vec3(0, 1, 0));
    const uint32_t white = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        PackedVertex& p = verts[i];
        p.px = m.vertices_[i].x;
        p.py = m.vertices_[i].y;
        p.pz = m.vertices_[i].z;
        // Takes packed normals as they are, else packs the float ones, else points up. Missing UVs
        // become 0 and missing colours white.
        p.normal = !m.packedNormals_.empty() ? m.packedNormals_[i]
                   : m.normals_.empty()      ? up
                                             : PackNormal(m.normals_[i]);
        p.u = m.uv_.empty() ? 0.0f : m.uv_[i].x;
        p.v = m.uv_.empty() ? 0.0f : m.uv_[i].y;
        p.color = !m.packedColors_.empty() ? m.packedColors_[i] : m.colors_.empty() ? white : PackColor(m.colors_[i]);
    }
    // With 65535 vertices the highest index is 65534 and fits in 16 bits; from 65536 vertices on,
    // indices take 32.
    m.wideIndices_ = n > 65535;
    m.submeshFirst_.clear();
    std::vector<uint32_t> wide;
    std::vector<uint16_t> narrow;
    for (auto& tris : m.submeshes_) {
        m.submeshFirst_.push_back(uint32_t(m.wideIndices_ ? wide.size() : narrow.size()));
        if (m.wideIndices_) wide.insert(wide.end(), tris.begin(), tris.end());
        else
            for (uint32_t i : tris) narrow.push_back(uint16_t(i));
    }

    if (!m.vao_) {
        glGenVertexArrays(1, &m.vao_);
        glGenBuffers(1, &m.vbo_);
        glGenBuffers(1, &m.ibo_);
        m.gpuGeneration_ = Gpu().generation;
    }
    glBindVertexArray(m.vao_);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(PackedVertex)), verts.data(), GL_STATIC_DRAW);
    SetPackedVertexLayout();
    // The vertex array records this binding, so it has to be made while m.vao_ is bound. Unbinding
    // the array afterwards keeps later index buffer binds out of it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo_);
    if (m.wideIndices_) glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(wide.size() * 4), wide.data(), GL_STATIC_DRAW);
    else glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.gpuBytes_ = verts.size() * sizeof(PackedVertex) + (m.wideIndices_ ? wide.size() * 4 : narrow.size() * 2);
    m.dirty_ = false;
    // Recorded before the lists are freed: indexCount and Restore rely on these sizes once the
    // mesh is GPU-only.
    m.submeshSize_.clear();
    for (const auto& tris : m.submeshes_) m.submeshSize_.push_back(uint32_t(tris.size()));
    // The GPU has the data now, and a drawn static mesh needs only its bounds, counts and
    // runs: the rest goes (read back on the rare read or change).
    if (!m.dynamic_) {
        // Must run while the vertices and triangles are still here; built later, the runs would
        // need a read-back.
        Runs(m);
        m.gpuVertices_ = n;
        m.gpuNormals_ = !m.normals_.empty() || !m.packedNormals_.empty();
        m.gpuUV_ = !m.uv_.empty();
        m.gpuColors_ = !m.colors_.empty() || !m.packedColors_.empty();
        std::vector<Vec3>().swap(m.vertices_);
        std::vector<Vec3>().swap(m.normals_);
        std::vector<Vec2>().swap(m.uv_);
        std::vector<Color>().swap(m.colors_);
        std::vector<uint32_t>().swap(m.packedNormals_);
        std::vector<uint32_t>().swap(m.packedColors_);
        for (auto& tris : m.submeshes_) std::vector<uint32_t>().swap(tris);
        // Set only after the sizes and attribute flags are stored, as Restore needs them to
        // rebuild the arrays.
        m.gpuOnly_ = true;
    }
    return true;
}

// Built on first use and kept until the mesh changes. runsBuilt_ is separate from the lists
// because those can rightly be empty for small submeshes.
const MeshAccess::RunList* MeshAccess::Runs(const Mesh& m) {
    const Vec3 size = m.bounds_.max - m.bounds_.min;
    if (std::max(size.x, std::max(size.y, size.z)) < kRunMeshSize || m.dynamic_) return nullptr;
    if (!m.runsBuilt_) {
        m.Restore();
        m.runsBuilt_ = true;
        m.runs_.assign(m.submeshes_.size(), {});
        for (size_t sm = 0; sm < m.submeshes_.size(); ++sm) {
            const auto& tris = m.submeshes_[sm];
            if (tris.size() / 3 <= 2 * kRunTriangles) continue;  // drawn whole
            // A submesh of 300 triangles has 900 indices, so its runs start at 0, 384 and 768; the
            // last holds the remaining 132 indices, or 44 triangles.
            for (size_t first = 0; first < tris.size(); first += 3 * kRunTriangles) {
                Mesh::Bounds b{Vec3(1e30f), Vec3(-1e30f)};
                const size_t end = std::min(tris.size(), first + 3 * kRunTriangles);
                for (size_t i = first; i < end; ++i) {
                    b.min = glm::min(b.min, m.vertices_[tris[i]]);
                    b.max = glm::max(b.max, m.vertices_[tris[i]]);
                }
                m.runs_[sm].emplace_back(uint32_t(first), b);
            }
        }
    }
    return &m.runs_;
}

}  // namespace detail
}  // namespace eng
