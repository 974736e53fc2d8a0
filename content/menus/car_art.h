// Side-view pictures of the six garage cars for the menus, drawn from each car's CarStyle
// (body and cabin outlines, windows, lights, wheels, paint): the car faces right on a soft
// floor shadow, with a transparent background.
//
// Depends on the car styles (read only), the renderer (Texture) and the paint canvas.
#pragma once

#include <memory>

#include "engine/render.h"

namespace content {

// The picture of car `carNumber` (0..5) in `width` × `height` pixels; made once per size,
// painted when first shown or, `ahead`, at once on a worker (eng::TextureDef::paintAhead).
std::shared_ptr<eng::Texture> CarSideViewTexture(int carNumber, int width, int height, bool ahead = false);

}  // namespace content
