// The mean colours of the ground textures of each terrain style. The textures are painted
// round these colours and the terrain's vertex tints are worked out from them, so both
// sides must agree; keeping them in one place makes that hard to get wrong.
#pragma once

#include <glm/glm.hpp>

#include "content/track/track_data.h"

namespace content {

struct TerrainPalette {
    glm::vec3 low;    // grass or sand: level ground
    glm::vec3 steep;  // rock
    glm::vec3 high;   // snow, or sand again where there is none
};

inline TerrainPalette PaletteFor(TerrainStyle style) {
    switch (style) {
        case TerrainStyle::Desert: return {{0.80f, 0.66f, 0.45f}, {0.63f, 0.44f, 0.31f}, {0.80f, 0.66f, 0.45f}};
        case TerrainStyle::City: return {{0.42f, 0.42f, 0.41f}, {0.55f, 0.55f, 0.53f}, {0.42f, 0.42f, 0.41f}};
        case TerrainStyle::Alpine: break;
    }
    return {{0.30f, 0.44f, 0.17f}, {0.46f, 0.44f, 0.41f}, {0.92f, 0.94f, 0.97f}};
}

// Light bounced up from the ground: the hemisphere ambient's lower colour.
inline glm::vec3 PaletteGround(TerrainStyle style) {
    switch (style) {
        case TerrainStyle::Desert: return {0.52f, 0.42f, 0.30f};
        case TerrainStyle::City: return {0.36f, 0.35f, 0.33f};
        case TerrainStyle::Alpine: break;
    }
    return {0.30f, 0.32f, 0.22f};
}

}  // namespace content
