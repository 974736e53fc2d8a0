// Meshes and materials of a car, built from its CarStyle: the body (lower body, cabin,
// decals and extra solids in one mesh with a submesh per part), the left and right wheel,
// and a material per part, among them the car's own brake-light material.
//
// Everything is generated from the style alone, so the same style always gives the same
// vertices. Depends on the renderer's public API (render.h) and car_geometry.h.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "cars/car_geometry.h"
#include "cars/car_style.h"
#include "engine/render.h"

namespace content {

// One material per part. Materials are made fresh on each call, so every car has its own
// brake lights (one car braking lights no other).
using CarMaterials = std::array<std::shared_ptr<eng::Material>, kCarPartCount>;
CarMaterials CreateCarMaterials(const CarStyle& style);

// Levels of detail: 0 is the full car; 1 and 2 sample its lofts and wheels more coarsely
// for cars seen from the distances below on (metres, at a 60 degree view).
constexpr int kCarDetailLevels = 3;
constexpr float kCarDetailDistances[kCarDetailLevels] = {0.0f, 20.0f, 55.0f};

// The body as triangles by part, with normals and the shading colours finished.
cargeo::MeshBuilder BuildCarBodyGeometry(const CarStyle& style, int detail = 0);
// One wheel with the rim facing +x (right side) or -x (left side), centred on its axle.
cargeo::MeshBuilder BuildCarWheelGeometry(const CarStyle& style, bool leftSide, int detail = 0);

struct CarModel {
    std::shared_ptr<eng::Mesh> body;
    std::vector<CarPart> bodyParts;  // the part of each submesh of `body`
    std::vector<std::shared_ptr<eng::Material>> bodyMaterials;  // one a submesh
    std::shared_ptr<eng::Mesh> wheelLeft, wheelRight;
    // The coarser levels, for the renderers' LOD lists.
    std::vector<eng::MeshLod> bodyLods, wheelLeftLods, wheelRightLods;
    std::vector<CarPart> wheelParts;
    std::vector<std::shared_ptr<eng::Material>> wheelMaterials;
    std::shared_ptr<eng::Material> brakeLights;  // float "_Intensity": 0 off, 1 lit
    // Points whose convex hull wraps the body (lower body and cabin), for its collider.
    std::vector<glm::vec3> hullPoints;
};
CarModel BuildCarModel(const CarStyle& style);
std::vector<glm::vec3> CarHullPoints(const CarStyle& style);

// A mesh with one submesh for each non-empty part of the builder; `parts` receives the
// part of each submesh.
std::shared_ptr<eng::Mesh> CreateCarMesh(const cargeo::MeshBuilder& mb, const std::string& name,
                                         std::vector<CarPart>& parts);
// The same with the submeshes given: one for each of `parts`, in that order, empty where
// the builder has no triangles of the part; triangles of other parts are left out.
std::shared_ptr<eng::Mesh> CreateCarMeshWithParts(const cargeo::MeshBuilder& mb, const std::string& name,
                                                  const std::vector<CarPart>& parts);

}  // namespace content
