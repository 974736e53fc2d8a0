// Pictures of the three tracks for the menus: Mountain Valley as a map of its centre-line
// (the road as the race drives it, the start line chequered, the race direction marked);
// the desert and city tracks, which are not built yet, as a scene of their land under a
// "COMING SOON" banner.
//
// Depends on the track data and centre-line (read only), the renderer and the paint canvas.
#pragma once

#include <memory>

#include "engine/render.h"

namespace content {

// Track 0..2 in `width` × `height` pixels; made once per size.
std::shared_ptr<eng::Texture> TrackPictureTexture(int track, int width, int height);
// Whether the track's picture is its map (false: the coming-soon picture).
bool TrackHasMap(int track);

}  // namespace content
