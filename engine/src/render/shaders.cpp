// GLSL sources (see shaders.h). Lighting is evaluated per vertex: one sun (diffuse and
// an optional highlight and sky reflection) plus hemisphere ambient; the fragment shader
// only multiplies the texture in, takes the two shadow maps' hardware-filtered compares
// and adds fog.
#include "shaders.h"

namespace eng::detail {

namespace {

// WebGL 2 speaks GLSL ES 3.00: same language, precision stated, and no shadow border
// colour (the fragment shader tests the map's bounds itself).
#ifdef __EMSCRIPTEN__
const char* kVersion =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n"
    "#define NO_SHADOW_BORDER\n";
#else
// The newline at the end matters: a preprocessor directive runs to the end of its line, and the
// text appended next starts with a #define or with the shader body.
const char* kVersion = "#version 330 core\n";
#endif

// Builds the text a shader starts with. GLSL wants #version ahead of everything else, so the
// defines follow it and the callers append the body last. Flags 5 (kTextured | kShadows), for
// example, give the version line, then TEXTURED and SHADOWS.
std::string Header(uint32_t f) {
    std::string s = kVersion;
    if (f & kTextured) s += "#define TEXTURED\n";
    if (f & kCutout) s += "#define CUTOUT\n";
    if (f & kShadows) s += "#define SHADOWS\n";
    if (f & kSpecular) s += "#define SPECULAR\n";
    if (f & kUnlit) s += "#define UNLIT\n";
    if (f & kNoFog) s += "#define NO_FOG\n";
    return s;
}

// The ambient term blends by the normal's height: straight up takes the sky colour, sideways half
// of each, straight down the ground colour. The share k given to the reflection is taken out of
// base and sun, so it replaces light instead of adding to it: with a reflectivity of 0.4, k is
// 0.06 seen head-on and 0.4 at a grazing angle. The tint is multiplied in before the reflection
// and highlight are added, so they keep their own colours. The SHADOWS and SPECULAR parts read n,
// which exists only without UNLIT; ProgramFeatures keeps those sets apart.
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
uniform vec3 uEmission;     // zero for a surface that does not glow

// Every interpolated float costs set-up time per triangle on llvmpipe, so the light is
// packed: vBase is what the surface gets regardless of shadow (ambient, emission, sky
// reflection; alpha in w), vSun what the sun adds where it is not shadowed (depth along
// the view in w). Without a texture the surface colour is folded in here too.
out vec4 vBase;
out vec4 vSun;
#ifdef TEXTURED
out vec2 vUV;
#ifdef SPECULAR
out vec3 vHighlight;             // highlight and reflection do not take the texture's colour
out vec3 vReflect;
#endif
#endif
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
uniform float uNormalOffset;
out vec3 vShadowPos;
#endif
#ifdef SPECULAR
uniform vec3 uSpecParams;   // strength, exponent, reflectivity (zeros: a matte surface)
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
#endif

void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vec4 tint = uColor * aColor;
    vec3 toCamera = uCameraPos - world.xyz;
    // Depth along the view, not the distance: it is affine in the position, so it
    // interpolates exactly across big triangles (a ground quad) where a per-vertex
    // distance would be far off in the middle.
    float depth = -dot(toCamera, uCameraForward);
#ifdef TEXTURED
    vUV = aUV * uTexST.xy + uTexST.zw;
#endif
#ifdef UNLIT
    vec3 base = vec3(1.0);
    vec3 sun = vec3(0.0);
#else
    vec3 n = normalize(uNormalMatrix * aNormal.xyz);
    float ndl = dot(n, uSunDir);
    vec3 base = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 sun = uSunColor * max(ndl, 0.0);
#endif
    base += uEmission;
    base *= tint.rgb;
    sun *= tint.rgb;
#ifdef SHADOWS
    // Pushing the lookup along the normal keeps lit faces from shadowing themselves.
    vShadowPos = (uShadowMatrix * vec4(world.xyz + n * uNormalOffset, 1.0)).xyz;
#endif
#ifdef SPECULAR
    vec3 v = normalize(toCamera);
    vec3 h = normalize(uSunDir + v);
    float facing = ndl > 0.0 ? 1.0 : 0.0;
    vec3 highlight = uSunColor * (uSpecParams.x * facing * pow(max(dot(n, h), 0.0), uSpecParams.y));
    vec3 r = reflect(-v, n);
    vec3 sky = mix(uSkyHorizon, uSkyZenith, clamp(r.y, 0.0, 1.0));
    float rim = 1.0 - max(dot(n, v), 0.0);
    float k = uSpecParams.z * (0.15 + 0.85 * rim * rim * rim);
    base *= 1.0 - k;
    sun *= 1.0 - k;
#ifdef TEXTURED
    vHighlight = highlight;
    vReflect = sky * k;
#else
    base += sky * k;
    sun += highlight;
#endif
#endif
    vBase = vec4(base, tint.a);
    vSun = vec4(sun, depth);
    gl_Position = uViewProj * world;
}
)";

// The ins must match the vertex shader's outs, define for define. The darker of the two shadow
// maps wins, so a spot shadowed in both is not darkened twice. With strength 0.8, distance 100 and
// a fade length of 20, a fully shadowed pixel at depth 90 has fade 0.5 and lit 0.6. Only vSun and
// the highlight are scaled by lit; ambient, emission and reflection stay. Alpha equal to the
// cutoff is kept. Fog is mixed in last, over the finished colour, and its cap of zero turns it
// off.
const char* kSurfaceFragment = R"(
in vec4 vBase;
in vec4 vSun;
#ifdef TEXTURED
in vec2 vUV;
uniform sampler2D uMainTex;
#ifdef SPECULAR
in vec3 vHighlight;
in vec3 vReflect;
#endif
#endif
#ifdef SHADOWS
in vec3 vShadowPos;
uniform sampler2DShadow uShadowMap;
uniform vec3 uShadowParams;  // strength, distance, 1 / fade length
uniform sampler2DShadow uDynamicMap;
uniform vec4 uDynamicST;     // static map coordinates -> moving casters' map (outside it: lit)
#endif
#ifdef CUTOUT
uniform float uCutoff;
#endif
uniform vec3 uFogColor;
uniform vec3 uFogParams;     // start, 1 / (end - start), most fog (0: none)

out vec4 oColor;

void main() {
    float lit = 1.0;
#ifdef SHADOWS
    // Shadows fade out over the last stretch before the shadow distance, gone beyond it.
    float fade = clamp((uShadowParams.y - vSun.w) * uShadowParams.z, 0.0, 1.0);
    float light = texture(uShadowMap, vShadowPos);
#ifdef NO_SHADOW_BORDER
    if (any(lessThan(vShadowPos.xy, vec2(0.0))) || any(greaterThan(vShadowPos.xy, vec2(1.0)))) light = 1.0;
#endif
    vec3 moving = vec3(vShadowPos.xy * uDynamicST.xy + uDynamicST.zw, vShadowPos.z);
#ifdef NO_SHADOW_BORDER
    if (all(greaterThanEqual(moving.xy, vec2(0.0))) && all(lessThanEqual(moving.xy, vec2(1.0))))
#endif
    light = min(light, texture(uDynamicMap, moving));
    lit = 1.0 - uShadowParams.x * fade * (1.0 - light);
#endif
#ifdef TEXTURED
    vec4 tex = texture(uMainTex, vUV);
    float alpha = vBase.a * tex.a;
#ifdef CUTOUT
    if (alpha < uCutoff) discard;
#endif
    vec3 c = tex.rgb * (vBase.rgb + vSun.rgb * lit);
#ifdef SPECULAR
    c += vReflect + vHighlight * lit;
#endif
#else
    float alpha = vBase.a;
#ifdef CUTOUT
    if (alpha < uCutoff) discard;
#endif
    vec3 c = vBase.rgb + vSun.rgb * lit;
#endif
#ifndef NO_FOG
    float f = clamp((vSun.w - uFogParams.x) * uFogParams.y, 0.0, uFogParams.z);
    c = mix(c, uFogColor, f);
#endif
    oColor = vec4(c, alpha);
}
)";

// Position and texture coordinates sit at the same locations, 0 and 2, as in the surface shader,
// so one vertex array serves both passes. uLightMVP already includes the model matrix.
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

// No colour is written: the depth comes from rasterisation, and the cutout variant only punches
// holes by discarding. Texture alpha 0.8 with uAlpha 0.5 gives 0.4, which a cutoff of 0.5 drops.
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

// Needs no vertex buffer: vertex IDs 0, 1 and 2 give the corners (-1,-1), (3,-1) and (-1,3). Both
// points are divided by w before they are subtracted, since only then is the difference a
// direction. With depth at exactly 1, the depth test has to accept equal values for the sky to
// show on a buffer cleared to 1.
const char* kSkyVertex = R"(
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

// Cubing a keeps the horizon colour low: at h = 0.5 only an eighth of it is left. Below the
// horizon the ground colour takes over fully by h = -1/6. The glow sums three lobes of rising
// sharpness, their powers built by repeated multiplication, and peaks at 2.85 times uSunGlow.
const char* kSkyFragment = R"(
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

// Maps several feature sets to one program, and applying it again changes nothing. kShadows |
// kNoFog becomes kShadows | kSpecular, while kTextured | kShadows | kNoFog stays as it is.
uint32_t ProgramFeatures(uint32_t f) {
    // Has to return before the next line, which would give an untextured unlit surface the
    // highlight back. Texture and cutout survive.
    if (f & kUnlit) return f & ~uint32_t(kSpecular | kShadows | kNoFog);
    if (!(f & kTextured)) f |= kSpecular;
    // kCutout is in the mask but not in the value compared with, so it must be absent; kSpecular
    // is not tested and may be either.
    if ((f & (kTextured | kShadows | kCutout)) != (kTextured | kShadows)) f &= ~uint32_t(kNoFog);
    return f;
}

// The flags are used as given, so they should come from ProgramFeatures, and both stages of a
// program need the same set.
std::string SurfaceVertexSource(uint32_t f) { return Header(f) + kSurfaceVertex; }
std::string SurfaceFragmentSource(uint32_t f) { return Header(f) + kSurfaceFragment; }
std::string DepthVertexSource(bool cutout) { return Header(cutout ? uint32_t(kCutout) : 0u) + kDepthVertex; }
std::string DepthFragmentSource(bool cutout) { return Header(cutout ? uint32_t(kCutout) : 0u) + kDepthFragment; }
// The sky has no variants, so it skips Header and its defines.
std::string SkyVertexSource() { return std::string(kVersion) + kSkyVertex; }
std::string SkyFragmentSource() { return std::string(kVersion) + kSkyFragment; }

}  // namespace eng::detail
