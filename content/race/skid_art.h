// What the skid marks are made of: the strip's material (a dark, see-through rubber tread,
// u across the strip and v along it) and the skid effect object, an inactive puff of tyre
// smoke that the wheels copy to their contact patch.
//
// Depends on the engine (renderer, scene) and the visuals behaviours.
#pragma once

#include <memory>

#include "engine/render.h"
#include "engine/scene.h"

namespace content {

struct SkidAssets {
    std::shared_ptr<eng::Material> markMaterial;
    eng::ObjectRef smoke;  // inactive template
};

std::shared_ptr<eng::Texture> MakeSkidTexture();
std::shared_ptr<eng::Texture> MakeSmokeTexture();
// Creates the smoke template object in the current scene.
SkidAssets MakeSkidAssets(eng::Engine& engine);

}  // namespace content
