// Primitive meshes for content, tests and tools. Every triangle is wound clockwise seen
// from outside, checked against the face normal as it is built.
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/render.h"

namespace eng {

namespace {

// Collects vertices and triangles for one mesh. The vertices go in first, because Triangle reads
// their positions to settle the winding.
struct Builder {
    MeshDef def;
    // The three arrays grow together, so one index is valid in all of them. The returned index is
    // what Triangle and Quad take.
    uint32_t Vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
        def.vertices.push_back(p);
        def.normals.push_back(n);
        def.uv.push_back(uv);
        return uint32_t(def.vertices.size() - 1);
    }
    // A triangle facing `outward`: flipped if its winding says otherwise.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, const Vec3& outward) {
        const auto& v = def.vertices;
        const Vec3 n = glm::cross(v[b] - v[a], v[c] - v[a]);
        // Swapping two corners reverses the cross product, so afterwards it never points against
        // outward. Callers may therefore list corners in either direction, as the box does for its
        // opposite faces.
        if (glm::dot(n, outward) < 0) std::swap(b, c);
        def.triangles.insert(def.triangles.end(), {a, b, c});
    }
    // The corners must run around the edge of the quad, since it is split along the diagonal from
    // a to c.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const Vec3& outward) {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }
};

}  // namespace

// Each face gets four vertices of its own, 24 in all, because a corner shared by three faces could
// not hold three flat normals.
std::shared_ptr<Mesh> CreateBoxMesh(const Vec3& size) {
    Builder b;
    b.def.name = "box";
    const Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            const Vec3 n = axes[axis] * sign;
            // The other two axes follow cyclically: for the y face, axis 1, they are z and x. They
            // stay the same for both signs, so one face of each pair comes out reversed and Quad
            // turns it round.
            const Vec3 u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
            uint32_t idx[4];
            const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i) {
                // The sum is a corner of the cube from -1 to 1, which h scales to size. For the +x
                // face the first corner is (1, -1, -1) * h, with texture coordinate (0, 0).
                const Vec3 p = (n + u * corners[i].x + w * corners[i].y) * h;
                idx[i] = b.Vertex(p, n, corners[i] * 0.5f + 0.5f);
            }
            b.Quad(idx[0], idx[1], idx[2], idx[3], n);
        }
    }
    return Mesh::Create(std::move(b.def));
}

// Lays a grid centred on the origin in the xz plane, facing up. Cell counts below 1 are raised to
// 1, which also keeps the divisions by sx and sz valid.
std::shared_ptr<Mesh> CreatePlaneMesh(const Vec2& size, int sx, int sz) {
    sx = std::max(1, sx);
    sz = std::max(1, sz);
    Builder b;
    b.def.name = "plane";
    // Both loops include their end value, as n cells need n + 1 lines of vertices.
    for (int z = 0; z <= sz; ++z)
        for (int x = 0; x <= sx; ++x) {
            const Vec2 t(float(x) / float(sx), float(z) / float(sz));
            b.Vertex(Vec3((t.x - 0.5f) * size.x, 0, (t.y - 0.5f) * size.y), Vec3(0, 1, 0), t);
        }
    const uint32_t row = uint32_t(sx + 1);
    for (int z = 0; z < sz; ++z)
        for (int x = 0; x < sx; ++x) {
            // Vertices lie row after row. With sx = 2 a row has 3, so cell x = 1, z = 0 uses 1, 2,
            // 5 and 4.
            const uint32_t a = uint32_t(z) * row + uint32_t(x);
            b.Quad(a, a + 1, a + row + 1, a + row, Vec3(0, 1, 0));
        }
    return Mesh::Create(std::move(b.def));
}

// The axis runs along x, with width as the length. Fewer than 3 segments would enclose no volume,
// so 3 is the minimum.
std::shared_ptr<Mesh> CreateCylinderMesh(float radius, float width, int segments) {
    segments = std::max(3, segments);
    Builder b;
    b.def.name = "cylinder";
    const float hw = width * 0.5f;
    // The last step repeats the position of the first, so that the texture coordinate can end at 1
    // instead of running back to 0 across the final segment.
    for (int i = 0; i <= segments; ++i) {
        const float a = float(i) / float(segments) * glm::two_pi<float>();
        const Vec3 n(0, std::cos(a), std::sin(a));
        b.Vertex(Vec3(-hw, 0, 0) + n * radius, n, Vec2(0, float(i) / float(segments)));
        b.Vertex(Vec3(hw, 0, 0) + n * radius, n, Vec2(1, float(i) / float(segments)));
    }
    for (int i = 0; i < segments; ++i) {
        // Every step added a left and a right vertex, so left ones are even and right ones odd.
        // Segment 2 joins 4, 5, 7 and 6.
        const uint32_t a = uint32_t(i) * 2;
        // The sum of the normals at both edges points out through the middle of the segment; its
        // length does not matter to the winding test.
        const Vec3 out = b.def.normals[a] + b.def.normals[a + 2];
        b.Quad(a, a + 1, a + 3, a + 2, out);
    }
    // The caps repeat the rim positions with a normal along the axis, which keeps the edge between
    // side and cap sharp.
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 n(side, 0, 0);
        const uint32_t centre = b.Vertex(Vec3(side * hw, 0, 0), n, Vec2(0.5f, 0.5f));
        const uint32_t first = uint32_t(b.def.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            const float a = float(i) / float(segments) * glm::two_pi<float>();
            const Vec2 c(std::cos(a), std::sin(a));
            b.Vertex(Vec3(side * hw, c.x * radius, c.y * radius), n, c * 0.5f + 0.5f);
        }
        // A fan around the centre. The rim also has segments + 1 vertices, so the last triangle
        // needs no wrap back to first.
        for (int i = 0; i < segments; ++i) b.Triangle(centre, first + uint32_t(i), first + uint32_t(i) + 1, n);
    }
    return Mesh::Create(std::move(b.def));
}

// Stacks rings from the top pole to the bottom one, half as many as segments, rounded down. The
// minimum of 4 segments leaves 2 rings, so there is always one between the poles.
std::shared_ptr<Mesh> CreateSphereMesh(float radius, int segments) {
    segments = std::max(4, segments);
    const int rings = segments / 2;
    Builder b;
    b.def.name = "sphere";
    for (int r = 0; r <= rings; ++r) {
        const float phi = float(r) / float(rings) * glm::pi<float>();
        // The seam is doubled as on the cylinder, and each pole is a whole row of vertices at one
        // point with differing texture coordinates.
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(s) / float(segments) * glm::two_pi<float>();
            const Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            b.Vertex(n * radius, n, Vec2(float(s) / float(segments), 1.0f - float(r) / float(rings)));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r) * row + uint32_t(s);
            const Vec3 out = b.def.normals[a] + b.def.normals[a + row + 1];
            // At a pole two corners of the cell coincide, so one of its triangles has no area and
            // is left out. With 4 segments and 2 rings each ring of cells yields 4 triangles, 8 in
            // all.
            if (r > 0) b.Triangle(a, a + 1, a + row + 1, out);
            if (r < rings - 1) b.Triangle(a, a + row + 1, a + row, out);
        }
    return Mesh::Create(std::move(b.def));
}

}  // namespace eng

namespace eng {

// Bakes the instances into one new mesh, moving their vertices by their transforms. Submesh s of
// every source lands in submesh s of the result, so sources should agree on what each submesh
// number means. Instances without a mesh are skipped.
std::shared_ptr<Mesh> CombineMeshes(const std::vector<CombineInstance>& instances, std::string name) {
    std::vector<Vec3> verts, normals;
    std::vector<Vec2> uv;
    std::vector<Color> colors;
    std::vector<std::vector<uint32_t>> subs;
    for (const CombineInstance& in : instances) {
        if (!in.mesh) continue;
        const Mesh& m = *in.mesh;
        // Source indices count from 0, so they are shifted by the vertices already present: after
        // a mesh of 24, index 5 becomes 29.
        const uint32_t base = uint32_t(verts.size());
        // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
        // where the plain matrix would tilt them.
        const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(in.transform)));
        for (size_t i = 0; i < m.vertices().size(); ++i) {
            verts.push_back(Vec3(in.transform * Vec4(m.vertices()[i], 1.0f)));
            const Vec3 n = m.normals().empty() ? Vec3(0, 1, 0) : nm * m.normals()[i];
            const float len = glm::length(n);
            // Scaling changes the length of a normal, so it is brought back to 1; one too short to
            // divide by becomes straight up.
            normals.push_back(len > 1e-20f ? n / len : Vec3(0, 1, 0));
            uv.push_back(m.uv().empty() ? Vec2(0) : m.uv()[i]);
            // A source without colours counts as white, so the instance colour shows unchanged.
            // Every array thus gets one value per vertex, whatever the sources lack.
            colors.push_back((m.colors().empty() ? Color(1) : m.colors()[i]) * in.color);
        }
        // A mirroring transform turns the winding inside out; undo that.
        const bool mirrored = glm::determinant(glm::mat3(in.transform)) < 0;
        if (subs.size() < size_t(m.subMeshCount())) subs.resize(size_t(m.subMeshCount()));
        for (int s = 0; s < m.subMeshCount(); ++s) {
            const auto& tris = m.triangles(s);
            auto& out = subs[size_t(s)];
            // Takes whole triangles only; one or two indices left over at the end are dropped.
            for (size_t t = 0; t + 2 < tris.size(); t += 3) {
                out.push_back(base + tris[t]);
                out.push_back(base + tris[mirrored ? t + 2 : t + 1]);
                out.push_back(base + tris[mirrored ? t + 1 : t + 2]);
            }
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::move(name);
    mesh->SetVertices(std::move(verts));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetColors(std::move(colors));
    // The result has at least one submesh, even when nothing was combined.
    mesh->SetSubMeshCount(int(std::max<size_t>(1, subs.size())));
    for (size_t s = 0; s < subs.size(); ++s) mesh->SetTriangles(std::move(subs[s]), int(s));
    return mesh;
}

}  // namespace eng
