#include "content/race/minimap_markers.h"

#include "content/scenes/TrackScene.h"

namespace content {

namespace {

// A flat arrow in the car's x-z plane, its tip forward: a head and a notched tail.
std::shared_ptr<eng::Mesh> ArrowMesh(float size) {
    const float l = size, w = size * 0.7f;
    eng::MeshDef def;
    def.name = "minimap_arrow";
    def.vertices = {{0, 0, l * 0.5f}, {w * 0.5f, 0, -l * 0.5f}, {0, 0, -l * 0.25f}, {-w * 0.5f, 0, -l * 0.5f}};
    def.triangles = {0, 1, 2, 0, 2, 3};
    def.normals.assign(4, eng::Vec3(0, 1, 0));
    return eng::Mesh::Create(std::move(def));
}

}  // namespace

eng::Object& AddMiniMapMarker(eng::Engine& engine, eng::Object& car, const eng::Color& colour, bool player,
                              float size) {
    eng::Object& marker = engine.CreateObject("MiniMap Marker", &car);
    marker.layer = kMiniMapLayer;
    // High over the car, the player's higher still, so that the track ribbon below never
    // hides them and the player's arrow covers an opponent's beside it.
    marker.transform().setLocalPosition({0, player ? 60.0f : 50.0f, 0});
    marker.Add<eng::MeshRenderer>(eng::MeshRendererDef{
        .mesh = ArrowMesh(player ? size * 1.25f : size),
        .materials = {eng::Material::Create(
            {.name = "minimap_marker", .color = colour, .unlit = true, .doubleSided = true, .fog = false})},
        .castShadows = false,
        .receiveShadows = false,
    });
    return marker;
}

}  // namespace content
