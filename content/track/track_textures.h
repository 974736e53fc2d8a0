// Procedural textures for the track materials and the sky, as RGBA8 pixel arrays (top row
// first). Deterministic from the track's seed and scenery; every ground texture tiles
// seamlessly and averages to its palette colour (track_palette.h), which the terrain's
// vertex tints rely on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/track/track_data.h"
#include "content/track/track_mesh.h"

namespace content {

struct TrackTexture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool repeat = true;  // false: clamp (the sky's top and bottom, the banner)
};

struct TrackTextureSet {
    // Indexed by TrackMaterial; TrackMaterial::Sky holds the sky dome's picture.
    std::array<TrackTexture, kTrackMaterialCount> byMaterial;
    const TrackTexture& operator[](TrackMaterial m) const { return byMaterial[size_t(m)]; }
};

TrackTextureSet GenerateTrackTextures(const TrackData& data);

// Mean colour of a texture (0..1 per channel), for tests and tints.
glm::vec3 MeanColour(const TrackTexture& t);

}  // namespace content
