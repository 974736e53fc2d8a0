// GLSL sources (see shaders.h). Lighting is evaluated per vertex: one sun (diffuse and
// an optional highlight and sky reflection) plus hemisphere ambient; the fragment shader
// only multiplies the texture in, takes one hardware-filtered shadow compare and adds
// fog.
#include "shaders.h"

namespace eng::detail {

namespace {

std::string Header(uint32_t f) {
    std::string s = "#version 330 core\n";
    if (f & kTextured) s += "#define TEXTURED\n";
    if (f & kCutout) s += "#define CUTOUT\n";
    if (f & kShadows) s += "#define SHADOWS\n";
    if (f & kSpecular) s += "#define SPECULAR\n";
    if (f & kUnlit) s += "#define UNLIT\n";
    if (f & kFog) s += "#define FOG\n";
    if (f & kEmission) s += "#define EMISSION\n";
    return s;
}

const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;
uniform vec4 uColor;
uniform vec4 uTexST;        // xy scale, zw offset
uniform vec3 uSunDir;       // towards the sun
uniform vec3 uSunColor;     // colour x intensity
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;

out vec4 vColor;
out float vDist;         // depth in front of the camera
#ifdef TEXTURED
out vec2 vUV;
#endif
#ifndef UNLIT
out vec3 vAmbient;
out vec3 vSun;
#endif
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
uniform float uNormalOffset;
out vec3 vShadowPos;
#endif
#ifdef SPECULAR
uniform vec3 uSpecParams;   // strength, exponent, reflectivity
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
out vec3 vSpec;
out vec4 vReflect;          // rgb sky colour, a how much of it
#endif

void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vColor = uColor * aColor;
    vec3 toCamera = uCameraPos - world.xyz;
    // Depth along the view, not the distance: it is affine in the position, so it
    // interpolates exactly across big triangles (a ground quad) where a per-vertex
    // distance would be far off in the middle.
    vDist = -dot(toCamera, uCameraForward);
#ifdef TEXTURED
    vUV = aUV * uTexST.xy + uTexST.zw;
#endif
#if !defined(UNLIT) || defined(SHADOWS) || defined(SPECULAR)
    vec3 n = normalize(uNormalMatrix * aNormal.xyz);
#endif
#ifndef UNLIT
    float ndl = dot(n, uSunDir);
    vAmbient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vSun = uSunColor * max(ndl, 0.0);
#endif
#ifdef SHADOWS
    // Pushing the lookup along the normal keeps lit faces from shadowing themselves.
    vShadowPos = (uShadowMatrix * vec4(world.xyz + n * uNormalOffset, 1.0)).xyz;
#endif
#ifdef SPECULAR
    vec3 v = normalize(toCamera);
    vec3 h = normalize(uSunDir + v);
    float facing = ndl > 0.0 ? 1.0 : 0.0;
    vSpec = uSunColor * (uSpecParams.x * facing * pow(max(dot(n, h), 0.0), uSpecParams.y));
    vec3 r = reflect(-v, n);
    float up = clamp(r.y, 0.0, 1.0);
    vec3 sky = mix(uSkyHorizon, uSkyZenith, up);
    float rim = 1.0 - max(dot(n, v), 0.0);
    vReflect = vec4(sky, uSpecParams.z * (0.15 + 0.85 * rim * rim * rim));
#endif
    gl_Position = uViewProj * world;
}
)";

const char* kSurfaceFragment = R"(
in vec4 vColor;
in float vDist;
#ifdef TEXTURED
in vec2 vUV;
uniform sampler2D uMainTex;
#endif
#ifndef UNLIT
in vec3 vAmbient;
in vec3 vSun;
#endif
#ifdef SHADOWS
in vec3 vShadowPos;
uniform sampler2DShadow uShadowMap;
uniform vec3 uShadowParams;  // strength, distance, 1 / fade length
#endif
#ifdef SPECULAR
in vec3 vSpec;
in vec4 vReflect;
#endif
#ifdef CUTOUT
uniform float uCutoff;
#endif
#ifdef EMISSION
uniform vec3 uEmission;
#endif
#ifdef FOG
uniform vec3 uFogColor;
uniform vec3 uFogParams;     // start, 1 / (end - start), most fog
#endif

out vec4 oColor;

void main() {
    vec4 albedo = vColor;
#ifdef TEXTURED
    albedo *= texture(uMainTex, vUV);
#endif
#ifdef CUTOUT
    if (albedo.a < uCutoff) discard;
#endif
#ifdef UNLIT
    vec3 c = albedo.rgb;
#else
    float lit = 1.0;
#ifdef SHADOWS
    // Shadows fade out over the last stretch before the shadow distance, gone beyond it.
    float fade = clamp((uShadowParams.y - vDist) * uShadowParams.z, 0.0, 1.0);
    lit = 1.0 - uShadowParams.x * fade * (1.0 - texture(uShadowMap, vShadowPos));
#endif
    vec3 c = albedo.rgb * (vAmbient + vSun * lit);
#ifdef SPECULAR
    c = mix(c, vReflect.rgb, vReflect.a) + vSpec * lit;
#endif
#endif
#ifdef EMISSION
    c += albedo.rgb * uEmission;
#endif
#ifdef FOG
    float f = clamp((vDist - uFogParams.x) * uFogParams.y, 0.0, uFogParams.z);
    c = mix(c, uFogColor, f);
#endif
    oColor = vec4(c, albedo.a);
}
)";

const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUV;
uniform mat4 uLightMVP;
#ifdef CUTOUT
uniform vec4 uTexST;
out vec2 vUV;
#endif
void main() {
#ifdef CUTOUT
    vUV = aUV * uTexST.xy + uTexST.zw;
#endif
    gl_Position = uLightMVP * vec4(aPos, 1.0);
}
)";

const char* kDepthFragment = R"(
#ifdef CUTOUT
in vec2 vUV;
uniform sampler2D uMainTex;
uniform float uCutoff;
uniform float uAlpha;
#endif
void main() {
#ifdef CUTOUT
    if (texture(uMainTex, vUV).a * uAlpha < uCutoff) discard;
#endif
}
)";

const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;   // clip space to a world direction (no translation)
out vec3 vRay;
void main() {
    // One triangle that covers the screen.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
    vRay = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(p, 1.0, 1.0);   // on the far plane: only empty pixels pass
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;      // towards the sun
uniform vec3 uSunGlow;     // sun colour x glow
out vec4 oColor;
void main() {
    vec3 d = normalize(vRay);
    float h = d.y;
    float a = 1.0 - clamp(h, 0.0, 1.0);
    vec3 sky = mix(uZenith, uHorizon, a * a * a);
    sky = h < 0.0 ? mix(uHorizon, uGround, clamp(-h * 6.0, 0.0, 1.0)) : sky;
    float s = max(dot(d, uSunDir), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16;
    float s64 = s32 * s32, s256 = s64 * s64 * s64 * s64;
    sky += uSunGlow * (0.35 * s8 + 0.5 * s64 + 2.0 * s256);
    oColor = vec4(sky, 1.0);
}
)";

}  // namespace

std::string SurfaceVertexSource(uint32_t f) { return Header(f) + kSurfaceVertex; }
std::string SurfaceFragmentSource(uint32_t f) { return Header(f) + kSurfaceFragment; }
std::string DepthVertexSource(bool cutout) {
    return Header(cutout ? uint32_t(kCutout) : 0u) + kDepthVertex;
}
std::string DepthFragmentSource(bool cutout) {
    return Header(cutout ? uint32_t(kCutout) : 0u) + kDepthFragment;
}
std::string SkyVertexSource() { return kSkyVertex; }
std::string SkyFragmentSource() { return kSkyFragment; }

}  // namespace eng::detail
