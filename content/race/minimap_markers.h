// The cars on the minimap: an arrow over each car, pointing where it heads, on the layer
// only the minimap's camera sees. The player's is the HUD's orange, a little larger and
// drawn over the others; each opponent has a bright colour of its own.
//
// Depends on the renderer and the track's minimap layer.
#pragma once

#include "engine/render.h"
#include "engine/scene.h"

namespace content {

// Adds the marker as a child of the car object. `size` is the arrow's length in metres.
eng::Object& AddMiniMapMarker(eng::Engine& engine, eng::Object& car, const eng::Color& colour, bool player,
                              float size = 28.0f);

}  // namespace content
