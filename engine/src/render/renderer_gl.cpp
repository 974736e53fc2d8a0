// GL objects of the renderer: the shadow targets, the stream buffer, the shader programs
// and the variants a material needs.
#include <algorithm>
#include <cstdio>

#include "renderer_impl.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] GL set-up
// ---------------------------------------------------------------------------
// A depth texture sampled with hardware comparison, and the framebuffer drawing it. 16
// bits a texel: llvmpipe keeps a 24-bit depth in 32, and over the light box's depth (a
// few hundred metres) 16 bits still resolve about a centimetre, far finer than the
// normal offset that keeps lit faces from shadowing themselves.
static bool MakeShadowTarget(int size, GLuint& tex, GLuint& fbo) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // One LINEAR compare gives a 2x2 filtered shadow edge for the price of one tap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#ifdef __EMSCRIPTEN__
    // WebGL has no border colour: the shader treats lookups outside the map as lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
#else
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1, 1, 1, 1};  // outside the map: lit
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
#endif
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
#ifdef __EMSCRIPTEN__
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearDepthf(1.0f);
#else
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearDepth(1.0);
#endif
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        glDeleteFramebuffers(1, &fbo);
        fbo = 0;
    }
    return ok;
}

bool Renderer::Impl::EnsureGl() {
    if (glReady) return true;
    if (glFailed) return false;
    DetectCaps(def.allowAnisotropic);

    depth.id = BuildProgram(DepthVertexSource(false), DepthFragmentSource(false), "shadow depth");
    depthCutout.id = BuildProgram(DepthVertexSource(true), DepthFragmentSource(true), "shadow depth cutout");
    skyProgram = BuildProgram(SkyVertexSource(), SkyFragmentSource(), "sky");
    if (!depth.id || !depthCutout.id || !skyProgram) {
        glFailed = true;
        return false;
    }
    for (DepthProgram* p : {&depth, &depthCutout}) {
        p->uLightMVP = glGetUniformLocation(p->id, "uLightMVP");
        p->uTexST = glGetUniformLocation(p->id, "uTexST");
        p->uMainTex = glGetUniformLocation(p->id, "uMainTex");
        p->uCutoff = glGetUniformLocation(p->id, "uCutoff");
        p->uAlpha = glGetUniformLocation(p->id, "uAlpha");
    }
    skyInvViewProj = glGetUniformLocation(skyProgram, "uInvViewProj");
    skyZenith = glGetUniformLocation(skyProgram, "uZenith");
    skyHorizon = glGetUniformLocation(skyProgram, "uHorizon");
    skyGround = glGetUniformLocation(skyProgram, "uGround");
    skySunDir = glGetUniformLocation(skyProgram, "uSunDir");
    skySunGlow = glGetUniformLocation(skyProgram, "uSunGlow");

    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &streamVao);
    glGenBuffers(1, &streamVbo);
    glBindVertexArray(streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
    SetPackedVertexLayout();
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTex);
    glBindTexture(GL_TEXTURE_2D, whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    shadowSize = std::max(256, def.shadowMapSize);
    dynamicSize = std::max(256, shadowSize / 2);
    // No surface programs up front: WarmPrograms compiles the ones a scene's renderers can
    // need before they are first drawn, and a scene of GUI alone (the menus) needs none.
    glReady = true;
    return true;
}

bool Renderer::Impl::EnsureShadowTargets() {
    if (!shadowTargetsMade) {
        shadowTargetsMade = true;
        if (!MakeShadowTarget(shadowSize, shadowTex, shadowFbo) ||
            !MakeShadowTarget(dynamicSize, dynamicTex, dynamicFbo))
            std::fprintf(stderr, "[render] shadow framebuffer incomplete; shadows off\n");
    }
    return shadowFbo && dynamicFbo;
}

void Renderer::Impl::DestroyGl() {
    if (!glReady) return;
    for (auto& [f, p] : programs) glDeleteProgram(p.id);
    programs.clear();
    glDeleteProgram(depth.id);
    glDeleteProgram(depthCutout.id);
    glDeleteProgram(skyProgram);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteVertexArrays(1, &streamVao);
    glDeleteBuffers(1, &streamVbo);
    glDeleteTextures(1, &whiteTex);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (dynamicTex) glDeleteTextures(1, &dynamicTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (dynamicFbo) glDeleteFramebuffers(1, &dynamicFbo);
    shadowTex = dynamicTex = shadowFbo = dynamicFbo = 0;
    shadowTargetsMade = false;
    glReady = false;
}

SurfaceProgram* Renderer::Impl::Program(uint32_t features) {
    features = ProgramFeatures(features);
    auto it = programs.find(features);
    if (it != programs.end()) return it->second.id ? &it->second : nullptr;
    SurfaceProgram p{};
    p.id = BuildProgram(SurfaceVertexSource(features), SurfaceFragmentSource(features), "surface");
    if (p.id) {
        auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
        p.uModel = loc("uModel");
        p.uNormalMatrix = loc("uNormalMatrix");
        p.uViewProj = loc("uViewProj");
        p.uCameraPos = loc("uCameraPos");
        p.uCameraForward = loc("uCameraForward");
        p.uColor = loc("uColor");
        p.uTexST = loc("uTexST");
        p.uSunDir = loc("uSunDir");
        p.uSunColor = loc("uSunColor");
        p.uAmbientSky = loc("uAmbientSky");
        p.uAmbientGround = loc("uAmbientGround");
        p.uShadowMatrix = loc("uShadowMatrix");
        p.uNormalOffset = loc("uNormalOffset");
        p.uSpecParams = loc("uSpecParams");
        p.uSkyZenith = loc("uSkyZenith");
        p.uSkyHorizon = loc("uSkyHorizon");
        p.uMainTex = loc("uMainTex");
        p.uShadowMap = loc("uShadowMap");
        p.uDynamicMap = loc("uDynamicMap");
        p.uDynamicST = loc("uDynamicST");
        p.uShadowParams = loc("uShadowParams");
        p.uCutoff = loc("uCutoff");
        p.uEmission = loc("uEmission");
        p.uFogColor = loc("uFogColor");
        p.uFogParams = loc("uFogParams");
        glUseProgram(p.id);
        glUniform1i(p.uMainTex, 0);
        glUniform1i(p.uShadowMap, 1);
        glUniform1i(p.uDynamicMap, 2);
    }
    if (p.id) ++programsBuilt;
    auto& stored = programs[features] = p;
    return stored.id ? &stored : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Shader variants
// ---------------------------------------------------------------------------
// Compiling a shader variant on llvmpipe takes tens of milliseconds: a frame that meets a
// new one would stall. A material needs at most three programs: with and without the
// shadow lookups (lit receivers beyond the shadow distance go without), and for the
// ground's and road's kind of material a shadowed one without fog for what lies short of
// it. Emission and the moving casters' map are uniforms (fog too elsewhere), so brake
// lights and a car driving into the moving casters' map need nothing new. All are
// compiled the first frame a renderer is drawn, which for a scene is its loading.
void Renderer::Impl::WarmPrograms() {
    for (Entry& e : entries) {
        if (e.warmed || !e.drawable) continue;
        e.warmed = true;
        const MeshRenderer& r = *e.r;
        std::vector<const Material*> mats;
        for (const auto& m : r.materials) mats.push_back(m ? m.get() : defaultMaterial.get());
        if (mats.empty()) mats.push_back(defaultMaterial.get());
        for (const Material* m : mats) {
            const uint32_t f = MaterialFeatures(*m);
            Program(f);
            if (!(f & kUnlit) && r.receiveShadows) {
                Program(f | kShadows);
                Program(f | kShadows | kNoFog);  // the same program where no fog-free one pays
            }
        }
    }
}

uint32_t Renderer::Impl::MaterialFeatures(const Material& m) {
    uint32_t f = 0;
    if (m.mainTexture) f |= kTextured;
    if (m.blend == BlendMode::Cutout) f |= kCutout;
    if (m.unlit) f |= kUnlit;
    else if (m.specular > 0 || m.reflectivity > 0) f |= kSpecular;
    return ProgramFeatures(f);
}

uint32_t Renderer::Impl::FeaturesFor(const Material& m, bool receiveShadows) const {
    uint32_t f = MaterialFeatures(m);
    if (!(f & kUnlit) && receiveShadows && shadowsReady) f |= kShadows;
    return f;
}

}  // namespace eng
