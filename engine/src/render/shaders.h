// GLSL sources of the renderer (module-private). The surface shader is one source
// specialised by #defines for what costs per pixel or per triangle: the texture, the
// alpha test, the shadow lookups and the highlight's extra interpolants of a textured
// surface. What costs only a few instructions (emission, fog, an untextured surface's
// highlight) is always compiled in and switched off by its uniforms: each program costs
// llvmpipe about a MB of compiled code, plus a variant per draw state it meets, and a
// variant first met mid-race stalls that frame.
#pragma once

#include <cstdint>
#include <string>

namespace eng::detail {

enum ShaderFeature : uint32_t {
    kTextured = 1u << 0,
    kCutout = 1u << 1,
    kShadows = 1u << 2,
    kSpecular = 1u << 3,
    kUnlit = 1u << 4,
    kNoFog = 1u << 5,  // a surface wholly short of the fog (only where it pays: see ProgramFeatures)
};

// The program a set of features is drawn with: an untextured lit surface always has the
// highlight (it lands in the same interpolants), and an unlit one has no lighting at all.
// Fog is compiled out only of the shadowed, textured, opaque programs the ground and the
// road draw with, which cover most of a frame's pixels: there its few instructions are
// 4-8% of the frame's fragment work; anywhere else a second program would cost more
// memory than it saves time.
uint32_t ProgramFeatures(uint32_t features);

std::string SurfaceVertexSource(uint32_t features);
std::string SurfaceFragmentSource(uint32_t features);
std::string DepthVertexSource(bool cutout);
std::string DepthFragmentSource(bool cutout);
std::string SkyVertexSource();
std::string SkyFragmentSource();

}  // namespace eng::detail
