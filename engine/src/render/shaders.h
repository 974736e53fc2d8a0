// GLSL sources of the renderer (module-private). The surface shader is one source
// specialised by #defines; every feature a material lacks is compiled out, because on
// llvmpipe each instruction of the fragment shader is paid for every covered pixel.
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
    kFog = 1u << 5,
    kEmission = 1u << 6,
    kDynamicShadows = 1u << 7,  // a second shadow map for what moves
};

std::string SurfaceVertexSource(uint32_t features);
std::string SurfaceFragmentSource(uint32_t features);
std::string DepthVertexSource(bool cutout);
std::string DepthFragmentSource(bool cutout);
std::string SkyVertexSource();
std::string SkyFragmentSource();

}  // namespace eng::detail
