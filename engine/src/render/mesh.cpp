// Meshes: CPU-side vertex data, normals from triangles, bounds, and the GPU copy of
// static meshes (one interleaved vertex buffer, one index buffer for all submeshes).
#include <cassert>
#include <cmath>
#include <limits>

#include "gpu.h"

namespace eng {

using detail::Gpu;

namespace {

// Arrays built up by push_back arrive with up to twice the room they need; a mesh keeps
// its data for the life of the scene, so it keeps only what it holds.
template <class T>
std::vector<T> Fitted(std::vector<T> v) {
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
    std::vector<From>().swap(from);
}

}  // namespace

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

Mesh::Mesh(const Mesh& o)
    : name(o.name),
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

Mesh::~Mesh() {
    detail::MeshAccess::Release(*this);
    detail::RemoveFrom(Gpu().meshes, this);
}

void Mesh::SetVertices(std::vector<Vec3> v) {
    vertices_ = Fitted(std::move(v));
    const size_t n = vertices_.size();
    if (normals_.size() != n) normals_.clear();
    if (packedNormals_.size() != n) packedNormals_.clear();
    if (uv_.size() != n) uv_.clear();
    if (colors_.size() != n) colors_.clear();
    if (packedColors_.size() != n) packedColors_.clear();
    RecalculateBounds();
    dirty_ = true;
    ++revision_;
}

void Mesh::SetNormals(std::vector<Vec3> n) {
    assert(n.empty() || n.size() == vertices_.size());
    normals_ = Fitted(std::move(n));
    packedNormals_.clear();
    dirty_ = true;
    ++revision_;
}

void Mesh::SetUV(std::vector<Vec2> uv) {
    assert(uv.empty() || uv.size() == vertices_.size());
    uv_ = Fitted(std::move(uv));
    dirty_ = true;
    ++revision_;
}

void Mesh::SetColors(std::vector<Color> c) {
    assert(c.empty() || c.size() == vertices_.size());
    colors_ = Fitted(std::move(c));
    packedColors_.clear();
    dirty_ = true;
    ++revision_;
}

void Mesh::SetSubMeshCount(int count) {
    submeshes_.resize(size_t(std::max(1, count)));
    dirty_ = true;
    ++revision_;
}

void Mesh::SetTriangles(std::vector<uint32_t> tris, int submesh) {
    assert(submesh >= 0);
    assert(tris.size() % 3 == 0 && "three indices a triangle");
    if (size_t(submesh) >= submeshes_.size()) submeshes_.resize(size_t(submesh) + 1);
#ifndef NDEBUG
    for (uint32_t i : tris) assert(i < vertices_.size() && "triangle index out of range");
#endif
    submeshes_[size_t(submesh)] = Fitted(std::move(tris));
    dirty_ = true;
    ++revision_;
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    packedNormals_.clear();
    packedColors_.clear();
    submeshes_.assign(1, {});
    bounds_ = {};
    dirty_ = true;
    ++revision_;
}

const std::vector<Vec3>& Mesh::normals() const {
    Convert(packedNormals_, normals_, detail::UnpackNormal);
    return normals_;
}

const std::vector<Color>& Mesh::colors() const {
    Convert(packedColors_, colors_, detail::UnpackColor);
    return colors_;
}

const std::vector<uint32_t>& Mesh::triangles(int submesh) const {
    assert(submesh >= 0 && size_t(submesh) < submeshes_.size());
    return submeshes_[size_t(submesh)];
}

size_t Mesh::triangleCount() const {
    size_t n = 0;
    for (auto& s : submeshes_) n += s.size() / 3;
    return n;
}

void Mesh::RecalculateNormals() {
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
        v = len > 1e-20f ? v / len : Vec3(0, 1, 0);
    }
    normals_ = Fitted(std::move(n));
    packedNormals_.clear();
    dirty_ = true;
    ++revision_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_ = {lo, hi};
}

void Mesh::MarkDynamic(bool dynamic) {
    if (dynamic && !dynamic_) detail::MeshAccess::Release(*this);
    dynamic_ = dynamic;
    dirty_ = true;
}

void Mesh::Compact() {
    if (dynamic_) return;
    Convert(normals_, packedNormals_, detail::PackNormal);
    Convert(colors_, packedColors_, detail::PackColor);
}

bool Mesh::uploaded() const { return vao_ != 0 && gpuGeneration_ == Gpu().generation; }

namespace detail {

size_t MeshAccess::cpuBytes(const Mesh& m) {
    size_t n = m.vertices_.capacity() * sizeof(Vec3) + m.normals_.capacity() * sizeof(Vec3) +
               m.uv_.capacity() * sizeof(Vec2) + m.colors_.capacity() * sizeof(Color) +
               (m.packedNormals_.capacity() + m.packedColors_.capacity()) * sizeof(uint32_t);
    for (const auto& tris : m.submeshes_) n += tris.capacity() * sizeof(uint32_t);
    return n;
}

void MeshAccess::Release(Mesh& m) {
    if (m.vao_) {
        QueueDelete(GlKind::VertexArray, m.vao_, m.gpuGeneration_);
        QueueDelete(GlKind::Buffer, m.vbo_, m.gpuGeneration_);
        QueueDelete(GlKind::Buffer, m.ibo_, m.gpuGeneration_);
    }
    m.vao_ = m.vbo_ = m.ibo_ = 0;
    m.gpuBytes_ = 0;
    m.dirty_ = true;
}

bool MeshAccess::Prepare(Mesh& m) {
    if (m.vertices_.empty() || m.triangleCount() == 0) return false;
    if (m.vao_ && m.gpuGeneration_ != Gpu().generation) {
        // Names of a past context: nothing to delete, just forget them.
        m.vao_ = m.vbo_ = m.ibo_ = 0;
        m.dirty_ = true;
    }
    if (!m.dirty_ && m.vao_) return true;

    const size_t n = m.vertices_.size();
    std::vector<PackedVertex> verts(n);
    const uint32_t up = PackNormal(Vec3(0, 1, 0));
    const uint32_t white = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        PackedVertex& p = verts[i];
        p.px = m.vertices_[i].x;
        p.py = m.vertices_[i].y;
        p.pz = m.vertices_[i].z;
        p.normal = !m.packedNormals_.empty() ? m.packedNormals_[i]
                   : m.normals_.empty()      ? up
                                             : PackNormal(m.normals_[i]);
        p.u = m.uv_.empty() ? 0.0f : m.uv_[i].x;
        p.v = m.uv_.empty() ? 0.0f : m.uv_[i].y;
        p.color = !m.packedColors_.empty() ? m.packedColors_[i] : m.colors_.empty() ? white : PackColor(m.colors_[i]);
    }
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
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo_);
    if (m.wideIndices_) glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(wide.size() * 4), wide.data(), GL_STATIC_DRAW);
    else glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.gpuBytes_ = verts.size() * sizeof(PackedVertex) + (m.wideIndices_ ? wide.size() * 4 : narrow.size() * 2);
    m.dirty_ = false;
    // The GPU has them now: keep normals and colours in its form, a third of the floats.
    // Nothing but a later upload or a rare read (which unpacks them again) needs them.
    if (!m.dynamic_ && !m.normals_.empty()) {
        m.packedNormals_.resize(n);
        for (size_t i = 0; i < n; ++i) m.packedNormals_[i] = verts[i].normal;
        std::vector<Vec3>().swap(m.normals_);
    }
    if (!m.dynamic_ && !m.colors_.empty()) {
        m.packedColors_.resize(n);
        for (size_t i = 0; i < n; ++i) m.packedColors_[i] = verts[i].color;
        std::vector<Color>().swap(m.colors_);
    }
    return true;
}

}  // namespace detail
}  // namespace eng
