// Pictures of the three tracks for the menus: a map of each one's centre-line (the road
// as the race drives it, the start line chequered, the race direction marked).
//
// Depends on the track data and centre-line (read only), the renderer and the paint canvas.
#pragma once

#include <memory>

#include "engine/render.h"

namespace content {

// Track 0..2 in `width` × `height` pixels; made once per size, painted when first shown
// or, `ahead`, at once on a worker (eng::TextureDef::paintAhead).
std::shared_ptr<eng::Texture> TrackPictureTexture(int track, int width, int height, bool ahead = false);

}  // namespace content
