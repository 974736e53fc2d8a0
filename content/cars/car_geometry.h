// Geometry tools for the procedural cars: a triangle builder with one triangle list per
// car part, lofts of cross-sections, decals projected onto a surface, flat-shaded boxes
// and cylinders, and the wheel (tyre and spoked rim).
//
// Winding: a triangle (a, b, c) faces the side cross(b - a, c - a) points to, which is
// the renderer's clockwise-from-the-front convention. Depends on glm and car_style.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "content/cars/car_style.h"

namespace content::cargeo {

using glm::vec2;
using glm::vec3;
using glm::vec4;

// Triangles grouped by part, over one shared vertex list. Vertices keep a hint normal;
// Finish() replaces every free normal by the area-weighted average of its faces (the hint
// stays where the faces give nothing) and leaves pinned normals as they are.
class MeshBuilder {
public:
    uint32_t AddVertex(const vec3& p, const vec3& hintNormal, bool pinned = false, const vec4& colour = vec4(1.0f));
    void AddTriangle(CarPart part, uint32_t a, uint32_t b, uint32_t c);
    // Quad a-b-c-d in order round its edge, facing like the triangle (a, b, c).
    void AddQuad(CarPart part, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

    // Appends another builder, moved by `transform`; `mirrorX` reflects it through x = 0
    // (and turns its triangles round so they still face outwards).
    void Append(const MeshBuilder& other, const glm::mat4& transform = glm::mat4(1.0f), bool mirrorX = false);

    void Finish();

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const;

    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec3> hints;
    std::vector<vec4> colours;
    std::vector<bool> pinned;
    std::array<std::vector<uint32_t>, kCarPartCount> parts;
};

// A loft through closed rings of equal size. Each ring lies in a plane of constant z,
// runs counter-clockwise seen from +z (x right, y up), and the rings come in increasing z.
// partOf(i, j) picks the part of the quad between rings i, i+1 and ring points j, j+1.
// Caps close the first and last ring with flat fans (their own vertices, flat normals).
struct LoftDef {
    std::vector<std::vector<vec3>> rings;
    std::function<CarPart(int ring, int point)> partOf;
    bool capStart = true;
    bool capEnd = true;
    bool faceted = false;  // every quad flat, with its own vertices
    CarPart capPart = CarPart::Paint;
    // Optional part of each cap (overrides capPart).
    std::optional<CarPart> startCapPart, endCapPart;
};
void AddLoft(MeshBuilder& mb, const LoftDef& def);

// The right half of a superellipse section from its bottom middle (0, bottom) round the
// widest point (halfWidth, crease) to its top middle (0, top), as nHalf + 1 points spread
// by length and by turning (so corners get points and flat runs do not waste them).
std::vector<vec2> SuperSectionHalf(float halfWidth, float bottom, float crease, float top, float topSquareness,
                                   float bottomSquareness, int nHalf);
// Height of the section's top surface at |x| (superellipse above the crease).
float SuperTopAt(float x, float halfWidth, float crease, float top, float squareness);

// Redistributes a dense open polyline into n + 1 points by the same length-and-turning
// measure.
std::vector<vec2> ResamplePolyline(const std::vector<vec2>& dense, int n);

// A triangle soup with the builder's smoothed normals at its corners, for ray casts.
struct Surface {
    std::vector<vec3> corners;  // three a triangle
    std::vector<vec3> normals;  // one a corner
    // The triangles of `mb` in the vertex range [firstVertex, lastVertex).
    static Surface FromBuilder(const MeshBuilder& mb, uint32_t firstVertex, uint32_t lastVertex);
};

struct SurfaceHit {
    vec3 point{0.0f};
    vec3 normal{0.0f};  // interpolated smooth normal
    float distance = 0;
};
// Nearest hit of a ray on the surface (either side of a triangle).
std::optional<SurfaceHit> Raycast(const Surface& surface, const vec3& origin, const vec3& direction,
                                  float maxDistance = 100.0f);

// Lays a decal onto the surface along its view. Grid points whose ray misses, or meets
// the surface too obliquely, are left out with the triangles that use them.
void AddDecal(MeshBuilder& mb, const CarDecal& decal, const Surface& surface);

// Convex outline helpers.
std::vector<vec2> RoundOutline(const std::vector<vec2>& outline, float rounding);
std::vector<vec2> Rectangle(vec2 min, vec2 max);
std::vector<vec2> Ellipse(vec2 centre, vec2 radii, int segments = 16);

void AddBox(MeshBuilder& mb, const CarBox& box);
void AddCylinder(MeshBuilder& mb, const CarCylinder& cylinder);

// A wheel turning about x: tyre, spoked rim and the dark disc behind the spokes. The rim
// faces +x (a right-hand wheel); mirror it for the left side.
MeshBuilder BuildWheel(const CarWheelShape& wheel, int segments = 16);
// A far wheel: a drum of `segments` sides with a flat rim face at +x whose colour is
// scaled by `spokeCover`, the share of the rim the spokes and lip cover. Without `closed`
// it is the tread and one face, the rim's colour all over (the body hides the rest from
// the distances it is for).
MeshBuilder BuildSimpleWheel(const CarWheelShape& wheel, int segments, float spokeCover, bool closed = true);
// A tyre about x, open at its beads, or `closed` with a plain rim face at +x and a back
// (the spare wheel on a tailgate).
void AddTyre(MeshBuilder& mb, float radius, float width, float rimRadius, int segments, bool closed);

}  // namespace content::cargeo
