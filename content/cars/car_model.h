// Meshes and materials of a car, built from its CarStyle: the body (lower body, cabin,
// decals and extra solids in one mesh with a submesh per part), the left and right wheel,
// and a material per part, among them the car's own brake-light material.
//
// Everything is generated from the style alone, so the same style always gives the same
// vertices. Depends on the renderer's public API (render.h) and car_geometry.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "content/cars/car_geometry.h"
#include "content/cars/car_style.h"
#include "engine/render.h"

namespace content {

// One material per part. Materials are made fresh on each call, so every car has its own
// brake lights (one car braking lights no other).
using CarMaterials = std::array<std::shared_ptr<eng::Material>, kCarPartCount>;
CarMaterials CreateCarMaterials(const CarStyle& style);

// Levels of detail: 0 is the full car; 1 to 3 sample its lofts and wheels more coarsely
// for cars seen from the distances below on (metres, at a 60 degree view), and leave out
// what is too small to see from there. The far and distant wheels are plain drums; a
// wheel is small beside its body and takes each level sooner. The last level, a car on
// the horizon, is little more than its lofts: it is also what the moving shadows use
// (they switch detail at an eighth of the distances), where windows and trim would only
// cost triangles.
constexpr int kCarDetailLevels = 5;
constexpr float kCarDetailDistances[kCarDetailLevels] = {0.0f, 15.0f, 32.0f, 80.0f, 200.0f};
constexpr float kCarWheelDetailDistances[kCarDetailLevels] = {0.0f, 12.0f, 24.0f, 60.0f, 150.0f};

// Past the full level most parts are drawn through two shared materials with their own
// colours baked into the vertices, so a far car is a few draws: a glossy one (paint,
// chrome, lights, and glass from the far level on) and a matte one (trim, grille, tyres,
// underbody). They are the last two submeshes of every car mesh, empty at the full level.
enum class CarSlot { Own, Gloss, Matte };
constexpr int kCarBakedSlots = 2;
// Where a part's triangles go at a level of detail (a wheel's parts with `wheel`).
CarSlot CarPartSlot(const CarStyle& style, CarPart part, int detail, bool wheel);

// The body as triangles by part, with normals and the shading colours finished.
cargeo::MeshBuilder BuildCarBodyGeometry(const CarStyle& style, int detail = 0);
// One wheel with the rim facing +x (right side) or -x (left side), centred on its axle.
cargeo::MeshBuilder BuildCarWheelGeometry(const CarStyle& style, bool leftSide, int detail = 0);

struct CarModel {
    std::shared_ptr<eng::Mesh> body;
    // The part of each submesh of `body` but the baked ones that follow them.
    std::vector<CarPart> bodyParts;
    std::vector<std::shared_ptr<eng::Material>> bodyMaterials;  // one a submesh, gloss and matte last
    std::shared_ptr<eng::Mesh> wheelLeft, wheelRight;
    // The coarser levels, for the renderers' LOD lists.
    std::vector<eng::MeshLod> bodyLods, wheelLeftLods, wheelRightLods;
    std::vector<CarPart> wheelParts;
    std::vector<std::shared_ptr<eng::Material>> wheelMaterials;
    std::shared_ptr<eng::Material> brakeLights;   // float "_Intensity": 0 off, 1 lit
    std::shared_ptr<eng::Material> gloss, matte;  // the baked slots' materials
    // Points whose convex hull wraps the body (lower body and cabin), for its collider.
    std::vector<glm::vec3> hullPoints;
};
CarModel BuildCarModel(const CarStyle& style);
std::vector<glm::vec3> CarHullPoints(const CarStyle& style);

// A mesh with one submesh for each non-empty part of the builder and `extraSubmeshes`
// empty ones after them; `parts` receives the part of each of the first.
std::shared_ptr<eng::Mesh> CreateCarMesh(const cargeo::MeshBuilder& mb, const std::string& name,
                                         std::vector<CarPart>& parts, int extraSubmeshes = 0);
// The same with the submeshes given: one for each of `parts`, in that order, empty where
// the builder has no triangles of the part; triangles of other parts are left out.
std::shared_ptr<eng::Mesh> CreateCarMeshWithParts(const cargeo::MeshBuilder& mb, const std::string& name,
                                                  const std::vector<CarPart>& parts, int extraSubmeshes = 0);
// A coarser level: one submesh for each of `parts` (those slotOf keeps as their own) and
// the two baked ones after them, whose vertices carry their part's colour from `materials`.
std::shared_ptr<eng::Mesh> CreateBakedCarMesh(const cargeo::MeshBuilder& mb, const std::string& name,
                                              const std::vector<CarPart>& parts, const CarMaterials& materials,
                                              const std::function<CarSlot(CarPart)>& slotOf);

}  // namespace content
