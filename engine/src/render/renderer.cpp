// The Renderer system: per frame one shadow map for the main camera, then every camera
// in depth order (opaque front to back, the sky into what is left, then transparent
// surfaces and 3D text back to front). Dynamic meshes and texts are streamed through
// one vertex buffer per camera pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_inverse.hpp>

#include "gpu.h"
#include "shaders.h"
#include "text_layout.h"
#include "view_math.h"

namespace eng {

using namespace detail;

namespace {

struct SurfaceProgram {
    GLuint id = 0;
    uint64_t viewStamp = 0;  // the camera pass whose per-view uniforms it holds
    GLint uModel, uNormalMatrix, uViewProj, uCameraPos, uColor, uTexST, uSunDir, uSunColor,
        uAmbientSky, uAmbientGround, uCameraForward, uShadowMatrix, uDynamicST, uDynamicMap, uNormalOffset, uSpecParams, uSkyZenith,
        uSkyHorizon, uMainTex, uShadowMap, uShadowParams, uCutoff, uEmission, uFogColor,
        uFogParams;
};

struct DepthProgram {
    GLuint id = 0;
    GLint uLightMVP, uTexST, uMainTex, uCutoff, uAlpha;
};

// Per registered MeshRenderer, refreshed once a frame.
struct Entry {
    MeshRenderer* r = nullptr;
    uint64_t version = 0;
    // Shadow bookkeeping: when it last moved, and whether the static map holds it (and as
    // what, so switching it off or swapping its mesh is noticed).
    int64_t movedFrame = -1;  // -1: never moved since it appeared
    bool inStatic = false;
    const Mesh* staticMesh = nullptr;
    uint64_t staticRevision = 0;
    Mat4 model{1.0f};
    glm::mat3 normal{1.0f};
    Mesh::Bounds bounds{};
    bool drawable = false;
    bool warmed = false;  // its materials' shader variants are compiled
    // Runs of a large mesh's triangles with their boxes, so the camera passes draw only
    // the runs in view; one set per mesh the renderer draws (main mesh, distant versions).
    struct Runs {
        const Mesh* mesh = nullptr;
        uint64_t revision = 0;
        size_t indices = 0;
        std::vector<std::vector<std::pair<uint32_t, Mesh::Bounds>>> submeshes;  // first index, box
    };
    mutable std::vector<Runs> runs;
};

struct DrawItem {
    const Entry* entry = nullptr;  // nullptr for streamed geometry
    Mesh* mesh = nullptr;
    int submesh = 0;
    const Material* material = nullptr;
    uint32_t features = 0;
    float sortKey = 0;
    // Streamed geometry (dynamic batches, texts): a range of the stream buffer.
    int streamFirst = 0, streamCount = 0;
    const Mat4* streamModel = nullptr;  // nullptr: world space already
    Color textColor{1};
    bool text = false;
    bool receiveShadows = true;
    // Part of a mesh's submesh: ranges [rangeFirst, rangeFirst + rangeCount) of the pass's
    // list of (first index in the submesh, index count); rangeFirst -1 draws it whole.
    int rangeFirst = -1, rangeCount = 0;
    size_t triangles = 0;
};

struct ViewInfo {
    Mat4 view{1.0f}, proj{1.0f}, viewProj{1.0f};
    Vec3 position{0.0f};
    Vec3 forward{0, 0, 1};
    int x = 0, y = 0, w = 0, h = 0;
};

const Mat4 kIdentity(1.0f);

// llvmpipe bins a whole pass on the calling thread and only rasterises it at a flush. A
// flush every few thousand triangles lets its raster threads work on what is binned
// while this thread goes on binning the rest: 40% off a frame of 80,000 triangles.
constexpr size_t kFlushTriangles = 6000;

// Moving casters whose bounding sphere's radius over their distance is below this (about
// six pixels at 720 lines and a 60 degree view) cast no shadow.
constexpr float kSmallCasterAngle = 0.01f;

// Meshes this large (the longest side of the box, in metres) and with submeshes of more
// than two runs are culled run by run in the camera passes: a terrain chunk the camera
// stands in is mostly behind it or beside the view. Triangles are taken in the order the
// mesh lists them, which for generated scenery follows its layout.
constexpr float kRunMeshSize = 60.0f;
constexpr size_t kRunTriangles = 128;

// How far a camera "sees" detail: distances grow with the field of view, so a chase
// camera widening at speed drops detail a little sooner.
float LodScale(const Camera& cam, float lodBias) {
    if (cam.orthographic) return 1.0f / std::max(lodBias, 1e-3f);
    const float t = std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    return t / (0.57735027f * std::max(lodBias, 1e-3f));
}

// Nearest and farthest depth of a box along a view direction.
Vec2 DepthRange(const Mesh::Bounds& b, const Vec3& eye, const Vec3& forward) {
    const float centre = glm::dot(b.center() - eye, forward);
    const float reach = glm::dot(b.extents(), glm::abs(forward));
    return Vec2(centre - reach, centre + reach);
}

// The mesh a renderer draws for a camera at `eye`, or nullptr beyond its cull distance.
Mesh* SelectMesh(const MeshRenderer& r, const Mesh::Bounds& bounds, const Vec3& eye, float scale) {
    if (r.lods.empty() && r.cullDistance <= 0) return r.mesh.get();
    const float d = DistanceToBounds(eye, bounds) * scale;
    if (r.cullDistance > 0 && d > r.cullDistance) return nullptr;
    Mesh* m = r.mesh.get();
    for (const MeshLod& lod : r.lods)
        if (d >= lod.distance && lod.mesh && !lod.mesh->vertices().empty()) m = lod.mesh.get();
    return m;
}

Vec3 Rgb(const Color& c) { return Vec3(c); }

}  // namespace

struct Renderer::Impl {
    RenderDef def;
    bool glReady = false;
    bool glFailed = false;

    std::vector<Entry> entries;  // index = MeshRenderer slot
    std::vector<Camera*> cameras;
    std::vector<TextMesh*> texts;

    std::unordered_map<uint32_t, SurfaceProgram> programs;
    DepthProgram depth, depthCutout;
    GLuint skyProgram = 0;
    GLint skyInvViewProj = -1, skyZenith = -1, skyHorizon = -1, skyGround = -1, skySunDir = -1,
          skySunGlow = -1;
    GLuint emptyVao = 0;
    GLuint streamVao = 0, streamVbo = 0;
    size_t streamCapacity = 0;
    // Shadows come from two maps over the same light box: scenery that has not moved,
    // drawn again only when the box moves on or that scenery changes, and whatever moves
    // (cars, wheels), drawn every frame into a smaller map fitted round it.
    GLuint shadowFbo = 0, shadowTex = 0;
    GLuint dynamicFbo = 0, dynamicTex = 0;
    int shadowSize = 0, dynamicSize = 0;
    bool staticValid = false;
    bool staticDirty = false;
    Vec3 staticCentre{0.0f}, staticDir{0.0f};
    float staticHalf = 0;
    Mat4 staticVP{1.0f};
    uint64_t frame = 0;
    bool dynamicReady = false;
    Vec4 dynamicST{1, 1, 0, 0};  // static map coordinates to dynamic ones
    Vec2 dynamicLo{0.0f}, dynamicHi{0.0f};  // its area in the static map's clip space
    GLuint whiteTex = 0;

    std::shared_ptr<Font> font;
    bool fontTried = false;
    std::shared_ptr<Material> defaultMaterial = Material::Create({.name = "default"});

    uint64_t viewCounter = 0;
    // This frame's shadow map.
    bool shadowsReady = false;
    Mat4 shadowMatrix{1.0f};
    float normalOffset = 0;

    // Scratch, kept to avoid reallocating every frame.
    std::vector<DrawItem> opaque, transparent;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<PackedVertex> stream;

    bool EnsureGl();
    void DestroyGl();
    SurfaceProgram* Program(uint32_t features);
    void RefreshEntries();
    void WarmPrograms(const RenderSettings& s);
    bool RenderShadowMap(const Camera& cam, float aspect, const RenderSettings& s,
                         RenderStats& stats);
    void DrawCamera(const Camera& cam, const ViewInfo& v, const RenderSettings& s,
                    RenderStats& stats, Renderer& self);
    void SetViewUniforms(SurfaceProgram& p, const ViewInfo& v, const RenderSettings& s);
    void DrawItemNow(const DrawItem& item, const ViewInfo& v, const RenderSettings& s,
                     SurfaceProgram*& current, GLuint& boundTex);
    uint32_t FeaturesFor(const Material& m, bool receiveShadows, const RenderSettings& s) const;
    // The runs of a large mesh an entry draws (nullptr for small ones), built on first use.
    const Entry::Runs* RunsFor(const Entry& e, const Mesh& mesh) const;
    // The moving casters' pass (staticPass false) takes only what lies in `lightBox`, the
    // scenery map's frustum: its own frustum can reach past that box, and scenery out there
    // shadows nothing the scenery map covers.
    void DrawCasters(const Mat4& lightVP, const Frustum& frustum, const Frustum& lightBox,
                     const Camera& cam, const Vec3& camPos, float lodScale, bool staticPass,
                     RenderStats& stats);
};

// ---------------------------------------------------------------------------
// [SECTION] GL set-up
// ---------------------------------------------------------------------------
// A depth texture sampled with hardware comparison, and the framebuffer drawing it.
static bool MakeShadowTarget(int size, GLuint& tex, GLuint& fbo) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // One LINEAR compare gives a 2x2 filtered shadow edge for the price of one tap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1, 1, 1, 1};  // outside the map: lit
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearDepth(1.0);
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
    depthCutout.id =
        BuildProgram(DepthVertexSource(true), DepthFragmentSource(true), "shadow depth cutout");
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
    if (!MakeShadowTarget(shadowSize, shadowTex, shadowFbo) ||
        !MakeShadowTarget(dynamicSize, dynamicTex, dynamicFbo))
        std::fprintf(stderr, "[render] shadow framebuffer incomplete; shadows off\n");

    // The common variants up front, so the first frames of a scene do not stall on
    // shader compilation.
    for (uint32_t f : {kFog | kShadows, kFog | kShadows | kTextured, kFog | kTextured | kUnlit,
                       kFog | kShadows | kSpecular})
        Program(f);
    glReady = true;
    return true;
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
    glDeleteTextures(1, &shadowTex);
    glDeleteTextures(1, &dynamicTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (dynamicFbo) glDeleteFramebuffers(1, &dynamicFbo);
    glReady = false;
}

SurfaceProgram* Renderer::Impl::Program(uint32_t features) {
    auto it = programs.find(features);
    if (it != programs.end()) return it->second.id ? &it->second : nullptr;
    SurfaceProgram p{};
    p.id = BuildProgram(SurfaceVertexSource(features), SurfaceFragmentSource(features),
                        "surface");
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
    auto& stored = programs[features] = p;
    return stored.id ? &stored : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Renderer: construction and registration
// ---------------------------------------------------------------------------
Renderer::Renderer(RenderDef def)
    : settings(def.settings),
      impl_(std::make_unique<Impl>()),
      framebuffer_(def.framebuffer),
      width_(def.width),
      height_(def.height) {
    impl_->def = std::move(def);
    // Pick up renderers of a scene that is already running (normally the renderer exists
    // before any scene and components join as they activate).
    if (Engine* e = CurrentEngine()) {
        for (Object* o : e->objects()) {
            if (o->destroyed() || !o->activeInHierarchy() || e->buildingScene()) continue;
            for (auto* r : o->GetAll<MeshRenderer>()) Register(r);
            for (auto* c : o->GetAll<Camera>()) Register(c);
            for (auto* t : o->GetAll<TextMesh>()) Register(t);
        }
    }
}

Renderer::~Renderer() {
    for (Entry& e : impl_->entries) e.r->slot_.Reset();
    for (Camera* c : impl_->cameras) c->slot_.Reset();
    for (TextMesh* t : impl_->texts) t->slot_.Reset();
    impl_->font.reset();
    impl_->DestroyGl();
    EndGpuEra();
}

void Renderer::Register(MeshRenderer* r) {
    if (r->slot_.renderer) return;
    r->slot_.renderer = this;
    r->slot_.index = int(impl_->entries.size());
    Entry entry;
    entry.r = r;
    impl_->entries.push_back(std::move(entry));
}

void Renderer::Unregister(MeshRenderer* r) {
    if (r->slot_.renderer != this) return;
    auto& list = impl_->entries;
    const int i = r->slot_.index;
    if (list[size_t(i)].inStatic) impl_->staticDirty = true;  // its shadow must go
    list[size_t(i)] = list.back();
    list[size_t(i)].r->slot_.index = i;
    list.pop_back();
    r->slot_.Reset();
}

namespace {
template <class T>
void RegisterIn(std::vector<T*>& list, T* c, Renderer* self, detail::RenderSlot& slot) {
    if (slot.renderer) return;
    slot.renderer = self;
    list.push_back(c);
}
template <class T>
void UnregisterFrom(std::vector<T*>& list, T* c, Renderer* self, detail::RenderSlot& slot) {
    if (slot.renderer != self) return;
    // Order matters for cameras of equal depth, so no swap-remove here.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    slot.Reset();
}
}  // namespace

void Renderer::Register(Camera* c) { RegisterIn(impl_->cameras, c, this, c->slot_); }
void Renderer::Unregister(Camera* c) { UnregisterFrom(impl_->cameras, c, this, c->slot_); }
void Renderer::Register(TextMesh* t) { RegisterIn(impl_->texts, t, this, t->slot_); }
void Renderer::Unregister(TextMesh* t) { UnregisterFrom(impl_->texts, t, this, t->slot_); }

void Renderer::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

void Renderer::SetTarget(uint32_t framebuffer, int width, int height) {
    framebuffer_ = framebuffer;
    Resize(width, height);
}

bool Renderer::softwareRenderer() const {
    DetectCaps(impl_->def.allowAnisotropic);
    return Gpu().software;
}

const std::shared_ptr<Font>& Renderer::defaultFont() {
    if (!impl_->fontTried) {
        impl_->fontTried = true;
        impl_->font = Font::Load(impl_->def.defaultFont);
    }
    return impl_->font;
}

// ---------------------------------------------------------------------------
// [SECTION] Per-frame preparation
// ---------------------------------------------------------------------------
void Renderer::Impl::RefreshEntries() {
    for (Entry& e : entries) {
        MeshRenderer* r = e.r;
        e.drawable = r->enabled && r->mesh && !r->mesh->vertices().empty();
        if (e.inStatic && (!e.drawable || !r->castShadows || r->mesh.get() != e.staticMesh ||
                           r->mesh->revision() != e.staticRevision))
            staticDirty = true;
        if (!e.drawable) continue;
        const uint64_t v = r->transform().version();
        if (v != e.version) {
            if (e.version != 0) {
                e.movedFrame = int64_t(frame);
                if (e.inStatic) staticDirty = true;
            }
            e.version = v;
            e.model = r->transform().localToWorldMatrix();
            e.normal = glm::inverseTranspose(glm::mat3(e.model));
        }
        // Bounds follow the mesh too (dynamic meshes are rewritten in place).
        e.bounds = TransformBounds(r->mesh->bounds(), e.model);
    }
}

// Compiling a shader variant on llvmpipe takes tens of milliseconds: a frame that meets a
// new one (the first braking car lights its emissive brake lights, a car drives into the
// moving casters' map) would stall. So the variants a renderer's materials can need, lit
// or not, in fog or not, under either shadow map or none, are compiled the first frame it
// is drawn, which for a scene is its loading.
void Renderer::Impl::WarmPrograms(const RenderSettings& s) {
    for (Entry& e : entries) {
        if (e.warmed || !e.drawable) continue;
        e.warmed = true;
        const MeshRenderer& r = *e.r;
        std::vector<const Material*> mats;
        for (const auto& m : r.materials) mats.push_back(m ? m.get() : defaultMaterial.get());
        if (mats.empty()) mats.push_back(defaultMaterial.get());
        for (const Material* m : mats) {
            uint32_t f = 0;
            if (m->mainTexture) f |= kTextured;
            if (m->blend == BlendMode::Cutout) f |= kCutout;
            if (m->unlit) f |= kUnlit;
            else if (m->specular > 0 || m->reflectivity > 0) f |= kSpecular;
            const bool emissive = Rgb(m->emissionColor) != Vec3(0.0f) && m->HasFloat("_Intensity");
            for (uint32_t emission : {0u, emissive ? uint32_t(kEmission) : 0u})
                for (uint32_t fog : {0u, (m->fog && s.fog) ? uint32_t(kFog) : 0u})
                    for (uint32_t shadow : {0u, uint32_t(kShadows), uint32_t(kShadows | kDynamicShadows)}) {
                        if (shadow && (m->unlit || !r.receiveShadows)) continue;
                        Program(f | emission | fog | shadow);
                    }
        }
    }
}

uint32_t Renderer::Impl::FeaturesFor(const Material& m, bool receiveShadows,
                                     const RenderSettings& s) const {
    uint32_t f = 0;
    if (m.mainTexture) f |= kTextured;
    if (m.blend == BlendMode::Cutout) f |= kCutout;
    if (m.unlit) {
        f |= kUnlit;
    } else {
        if (receiveShadows && shadowsReady) f |= kShadows | (dynamicReady ? kDynamicShadows : 0u);
        if (m.specular > 0 || m.reflectivity > 0) f |= kSpecular;
    }
    if (m.fog && s.fog) f |= kFog;
    const float intensity = m.GetFloat("_Intensity");
    if (intensity != 0 && Rgb(m.emissionColor) != Vec3(0.0f)) f |= kEmission;
    return f;
}

// ---------------------------------------------------------------------------
// [SECTION] Shadow map
// ---------------------------------------------------------------------------
void Renderer::Impl::DrawCasters(const Mat4& lightVP, const Frustum& frustum,
                                 const Frustum& lightBox, const Camera& cam, const Vec3& camPos,
                                 float lodScale, bool staticPass, RenderStats& stats) {
    // Objects that have stood still this long count as scenery.
    constexpr int64_t kStillFrames = 30;
    const float viewScale = LodScale(cam, 1.0f);  // a wider view makes things look smaller
    DepthProgram* current = nullptr;
    size_t sinceFlush = 0;
    for (Entry& e : entries) {
        if (staticPass) e.inStatic = false;
        if (!e.drawable || !e.r->castShadows || e.r->mesh->dynamic()) continue;
        const bool still = e.movedFrame < 0 || int64_t(frame) - e.movedFrame >= kStillFrames;
        if (!staticPass && e.inStatic) continue;
        if (staticPass && !still) continue;
        if (!(cam.cullingMask & (1u << (e.r->object().layer & 31)))) continue;
        if (!frustum.Intersects(e.bounds)) continue;
        if (!staticPass && !lightBox.Intersects(e.bounds)) continue;
        // The moving casters' map is drawn every frame: a caster that looks small from the
        // camera (a wheel beyond a few dozen metres) throws a shadow of a few pixels, mostly
        // inside its car's, and is left out.
        if (!staticPass && glm::length(e.bounds.extents()) <
                               kSmallCasterAngle * DistanceToBounds(camPos, e.bounds) * viewScale)
            continue;
        Mesh* chosen = SelectMesh(*e.r, e.bounds, camPos, lodScale);
        if (!chosen) continue;
        Mesh& mesh = *chosen;
        if (!MeshAccess::Prepare(mesh)) continue;
        if (staticPass) {
            e.inStatic = true;
            e.staticMesh = e.r->mesh.get();
            e.staticRevision = e.r->mesh->revision();
        }
        const Mat4 mvp = lightVP * e.model;
        glBindVertexArray(MeshAccess::vao(mesh));
        const bool wide = MeshAccess::wideIndices(mesh);
        // Plain opaque submeshes lie one after another in the index buffer and need no
        // state of their own in a depth pass: each run of them is one draw.
        size_t runFirst = 0, runCount = 0;
        auto flushRun = [&] {
            if (!runCount) return;
            if (current != &depth) {
                glUseProgram(depth.id);
                current = &depth;
            }
            glUniformMatrix4fv(depth.uLightMVP, 1, GL_FALSE, &mvp[0][0]);
            glDrawElements(GL_TRIANGLES, GLsizei(runCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(runFirst * (wide ? 4u : 2u)));
            stats.shadowDrawCalls++;
            stats.shadowTriangles += runCount / 3;
            sinceFlush += runCount / 3;
            runCount = 0;
            if (sinceFlush >= kFlushTriangles) {
                glFlush();
                sinceFlush = 0;
            }
        };
        for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
            const auto& tris = mesh.triangles(sm);
            if (tris.empty()) continue;
            const Material* mat = e.r->materials.empty()
                                      ? defaultMaterial.get()
                                      : e.r->materials[size_t(std::min<int>(
                                                           sm, int(e.r->materials.size()) - 1))]
                                            .get();
            if (!mat) mat = defaultMaterial.get();
            if (mat->blend == BlendMode::Transparent || mat->blend == BlendMode::Additive) {
                flushRun();
                continue;
            }
            const bool cutout = mat->blend == BlendMode::Cutout && mat->mainTexture;
            const size_t first = MeshAccess::firstIndex(mesh, sm);
            if (!cutout && !mat->doubleSided) {
                if (runCount && runFirst + runCount != first) flushRun();
                if (!runCount) runFirst = first;
                runCount += tris.size();
                continue;
            }
            flushRun();
            DepthProgram* p = cutout ? &depthCutout : &depth;
            if (p != current) {
                glUseProgram(p->id);
                current = p;
            }
            glUniformMatrix4fv(p->uLightMVP, 1, GL_FALSE, &mvp[0][0]);
            if (cutout) {
                const Vec2 sc = mat->GetTextureScale("_MainTex");
                const Vec2 of = mat->GetTextureOffset("_MainTex");
                glUniform4f(p->uTexST, sc.x, sc.y, of.x, of.y);
                glUniform1f(p->uCutoff, mat->alphaCutoff);
                glUniform1f(p->uAlpha, mat->color.a);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, mat->mainTexture->glTexture());
            }
            if (mat->doubleSided) glDisable(GL_CULL_FACE);
            glDrawElements(GL_TRIANGLES, GLsizei(tris.size()),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(first * (wide ? 4u : 2u)));
            if (mat->doubleSided) glEnable(GL_CULL_FACE);
            stats.shadowDrawCalls++;
            stats.shadowTriangles += tris.size() / 3;
            sinceFlush += tris.size() / 3;
            if (sinceFlush >= kFlushTriangles) {
                glFlush();
                sinceFlush = 0;
            }
        }
        flushRun();
    }
}

bool Renderer::Impl::RenderShadowMap(const Camera& cam, float aspect, const RenderSettings& s,
                                     RenderStats& stats) {
    if (!shadowFbo || !dynamicFbo) return false;
    const float reach = std::min(s.shadowDistance, cam.farClipPlane);
    if (reach <= cam.nearClipPlane) return false;

    // Bounding sphere of the camera's view between the near plane and the shadow reach.
    const Transform& ct = cam.transform();
    const Vec3 camPos = ct.position();
    const Quat camRot = ct.rotation();
    Vec3 corners[8];
    int n = 0;
    for (float z : {cam.nearClipPlane, reach}) {
        const float hh = cam.orthographic ? cam.orthographicSize
                                          : z * std::tan(glm::radians(cam.fieldOfView) * 0.5f);
        const float hw = hh * aspect;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) corners[n++] = camPos + camRot * Vec3(sx * hw, sy * hh, z);
    }
    Vec3 centre(0.0f);
    for (const Vec3& c : corners) centre += c;
    centre /= 8.0f;
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    // In steps of 8 m, so a field of view widening with speed does not redraw the map.
    radius = std::ceil(radius / 8.0f) * 8.0f;

    Vec3 f = s.sunDirection;
    if (glm::length(f) < 1e-6f) f = Vec3(0, -1, 0);
    f = glm::normalize(f);
    const Vec3 up = std::abs(f.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Vec3 right = glm::normalize(glm::cross(up, f));
    const Vec3 u = glm::cross(f, right);
    const glm::mat3 rot(right, u, f);

    // The light box is larger than the view's sphere by a margin and stays where it is
    // while it still holds the sphere: the scenery's map is redrawn when the camera has
    // moved about that margin, not once a frame, and not when the view widens with speed
    // unless the box no longer holds it (or has grown a good deal larger than needed, which
    // costs detail). A redraw costs its frame a few milliseconds on the software renderer.
    const float margin = std::max(16.0f, std::ceil(0.25f * radius / 8.0f) * 8.0f);
    const Vec3 sphere = glm::transpose(rot) * centre;  // in the light's axes
    bool keep = staticValid && !staticDirty && f == staticDir && staticHalf <= 1.3f * (radius + margin);
    if (keep) {
        const Vec3 off = glm::abs(sphere - glm::transpose(rot) * staticCentre) + Vec3(radius);
        keep = off.x <= staticHalf && off.y <= staticHalf && off.z <= staticHalf;
    }
    const float half = keep ? staticHalf : radius + margin;
    // A new box is centred on the sphere, on the map's texel grid.
    const float texel = 2.0f * half / float(shadowSize);
    const Vec3 boxCentre = keep ? staticCentre : rot * (glm::round(sphere / texel) * texel);

    const float lodScale = 2.0f * LodScale(cam, s.lodBias);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);

    if (!keep) {
        // Casters behind the box (towards the sun) still throw shadows into it.
        const float behind = half + 250.0f;
        const Vec3 eye = boxCentre - f * behind;
        Mat4 lightWorld(rot);
        lightWorld[3] = Vec4(eye, 1.0f);
        const Mat4 view = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(lightWorld);
        staticVP = glm::ortho(-half, half, -half, half, 0.0f, behind + half) * view;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        const Frustum box(staticVP);
        DrawCasters(staticVP, box, box, cam, camPos, lodScale, true, stats);
        staticValid = true;
        staticDirty = false;
        staticCentre = boxCentre;
        staticHalf = half;
        staticDir = f;
        stats.shadowMapRedrawn = true;
    }
    const Frustum frustum(staticVP);

    // The moving casters' extent in the static map's clip space (x, y in -1..1).
    Vec2 lo(1e9f), hi(-1e9f);
    for (const Entry& e : entries) {
        if (e.inStatic || !e.drawable || !e.r->castShadows || e.r->mesh->dynamic()) continue;
        if (!frustum.Intersects(e.bounds)) continue;
        const Mesh::Bounds b = TransformBounds(e.bounds, staticVP);
        lo = glm::min(lo, Vec2(b.min));
        hi = glm::max(hi, Vec2(b.max));
    }
    dynamicReady = false;
    if (lo.x < hi.x) {
        lo = glm::max(lo, Vec2(-1.0f));
        hi = glm::min(hi, Vec2(1.0f));
        // A power-of-two share of the static box, placed on its own texel grid, so the
        // moving shadows keep their texels while their casters move.
        const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
        float size = 2.0f;
        while (size * 0.5f > extent * 1.05f + 8.0f * 2.0f / float(dynamicSize) && size > 1.0f / 64)
            size *= 0.5f;
        const float texel = size / float(dynamicSize);
        const Vec2 mid = (lo + hi) * 0.5f;
        const Vec2 origin = glm::floor((mid - Vec2(size * 0.5f)) / texel) * texel;
        // Clip space of the static map -> clip space of the dynamic one.
        const Vec2 scale(2.0f / size);
        const Vec2 offset = -origin * scale - Vec2(1.0f);
        Mat4 toDynamic(1.0f);
        toDynamic[0][0] = scale.x;
        toDynamic[1][1] = scale.y;
        toDynamic[3] = Vec4(offset, 0, 1);
        const Mat4 dynamicVP = toDynamic * staticVP;
        glBindFramebuffer(GL_FRAMEBUFFER, dynamicFbo);
        glViewport(0, 0, dynamicSize, dynamicSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        const size_t before = stats.shadowTriangles;
        // Moving casters are drawn again every frame, and a car's shadow keeps its outline
        // with a coarser mesh: their detail switches at a quarter of the distances.
        DrawCasters(dynamicVP, Frustum(dynamicVP), frustum, cam, camPos, 4.0f * lodScale, false,
                    stats);
        dynamicReady = stats.shadowTriangles > before;
        dynamicLo = origin;
        dynamicHi = origin + Vec2(size);
        // In texture coordinates: uv' = uv * scale + (0.5 - 0.5 * scale + offset / 2).
        dynamicST = Vec4(scale, Vec2(0.5f) - 0.5f * scale + 0.5f * offset);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);

    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    shadowMatrix = bias * staticVP;
    normalOffset = 2.0f * half / float(shadowSize) * 1.5f;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Camera passes
// ---------------------------------------------------------------------------
const Entry::Runs* Renderer::Impl::RunsFor(const Entry& e, const Mesh& mesh) const {
    const Vec3 size = mesh.bounds().max - mesh.bounds().min;
    if (std::max(size.x, std::max(size.y, size.z)) < kRunMeshSize || mesh.dynamic()) return nullptr;
    size_t indices = 0;
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) indices += mesh.triangles(sm).size();
    for (const Entry::Runs& r : e.runs)
        if (r.mesh == &mesh) {
            if (r.revision == mesh.revision() && r.indices == indices) return &r;
            e.runs.erase(e.runs.begin() + (&r - e.runs.data()));
            break;
        }
    Entry::Runs runs;
    runs.mesh = &mesh;
    runs.revision = mesh.revision();
    runs.indices = indices;
    runs.submeshes.resize(size_t(mesh.subMeshCount()));
    const auto& verts = mesh.vertices();
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
        const auto& tris = mesh.triangles(sm);
        if (tris.size() / 3 <= 2 * kRunTriangles) continue;  // drawn whole
        for (size_t first = 0; first < tris.size(); first += 3 * kRunTriangles) {
            Mesh::Bounds b{Vec3(1e30f), Vec3(-1e30f)};
            const size_t end = std::min(tris.size(), first + 3 * kRunTriangles);
            for (size_t i = first; i < end; ++i) {
                b.min = glm::min(b.min, verts[tris[i]]);
                b.max = glm::max(b.max, verts[tris[i]]);
            }
            runs.submeshes[size_t(sm)].emplace_back(uint32_t(first), b);
        }
    }
    // Entries hold a few (main mesh and distant versions); the oldest goes first.
    if (e.runs.size() >= 4) e.runs.erase(e.runs.begin());
    e.runs.push_back(std::move(runs));
    return &e.runs.back();
}

void Renderer::Impl::SetViewUniforms(SurfaceProgram& p, const ViewInfo& v,
                                     const RenderSettings& s) {
    p.viewStamp = viewCounter;
    glUniformMatrix4fv(p.uViewProj, 1, GL_FALSE, &v.viewProj[0][0]);
    glUniform3fv(p.uCameraPos, 1, &v.position[0]);
    glUniform3fv(p.uCameraForward, 1, &v.forward[0]);
    Vec3 toSun = -s.sunDirection;
    toSun = glm::length(toSun) > 1e-6f ? glm::normalize(toSun) : Vec3(0, 1, 0);
    glUniform3fv(p.uSunDir, 1, &toSun[0]);
    const Vec3 sun = Rgb(s.sunColor) * s.sunIntensity;
    glUniform3fv(p.uSunColor, 1, &sun[0]);
    glUniform3f(p.uAmbientSky, s.ambientSky.r, s.ambientSky.g, s.ambientSky.b);
    glUniform3f(p.uAmbientGround, s.ambientGround.r, s.ambientGround.g, s.ambientGround.b);
    if (p.uShadowMatrix >= 0) {
        glUniformMatrix4fv(p.uShadowMatrix, 1, GL_FALSE, &shadowMatrix[0][0]);
        glUniform1f(p.uNormalOffset, normalOffset);
        glUniform4fv(p.uDynamicST, 1, &dynamicST[0]);
        const float fadeLength = std::max(0.05f * s.shadowDistance, 0.5f);
        glUniform3f(p.uShadowParams, std::clamp(s.shadowStrength, 0.0f, 1.0f), s.shadowDistance,
                    1.0f / fadeLength);
    }
    glUniform3f(p.uSkyZenith, s.skyZenith.r, s.skyZenith.g, s.skyZenith.b);
    glUniform3f(p.uSkyHorizon, s.skyHorizon.r, s.skyHorizon.g, s.skyHorizon.b);
    glUniform3f(p.uFogColor, s.fogColor.r, s.fogColor.g, s.fogColor.b);
    const float range = std::max(s.fogEnd - s.fogStart, 1e-3f);
    glUniform3f(p.uFogParams, s.fogStart, 1.0f / range, std::clamp(s.fogMax, 0.0f, 1.0f));
}

void Renderer::Impl::DrawItemNow(const DrawItem& it, const ViewInfo& v, const RenderSettings& s,
                                 SurfaceProgram*& current, GLuint& boundTex) {
    SurfaceProgram* p = Program(it.features);
    if (!p) return;
    if (p != current) {
        glUseProgram(p->id);
        current = p;
    }
    if (p->viewStamp != viewCounter) SetViewUniforms(*p, v, s);

    const Mat4& model = it.entry ? it.entry->model : it.streamModel ? *it.streamModel : kIdentity;
    glUniformMatrix4fv(p->uModel, 1, GL_FALSE, &model[0][0]);
    if (p->uNormalMatrix >= 0) {
        const glm::mat3 nm = it.entry ? it.entry->normal : glm::inverseTranspose(glm::mat3(model));
        glUniformMatrix3fv(p->uNormalMatrix, 1, GL_FALSE, &nm[0][0]);
    }
    const Material& m = *it.material;
    const Color color = it.text ? it.textColor : m.color;
    glUniform4fv(p->uColor, 1, &color[0]);
    if (it.features & kTextured) {
        const Vec2 sc = it.text ? Vec2(1) : m.GetTextureScale("_MainTex");
        const Vec2 of = it.text ? Vec2(0) : m.GetTextureOffset("_MainTex");
        glUniform4f(p->uTexST, sc.x, sc.y, of.x, of.y);
        const GLuint tex = m.mainTexture->glTexture();
        if (tex != boundTex) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            boundTex = tex;
        }
    }
    if (it.features & kCutout) glUniform1f(p->uCutoff, m.alphaCutoff);
    if (it.features & kEmission) {
        const Vec3 e = Rgb(m.emissionColor) * m.GetFloat("_Intensity");
        glUniform3fv(p->uEmission, 1, &e[0]);
    }
    if (it.features & kSpecular) {
        const float g = std::clamp(m.glossiness, 0.0f, 1.0f);
        glUniform3f(p->uSpecParams, m.specular, 4.0f + g * g * 250.0f,
                    std::clamp(m.reflectivity, 0.0f, 1.0f));
    }

    const bool twoSided = m.doubleSided || it.text;
    if (twoSided) glDisable(GL_CULL_FACE);
    if (it.mesh) {
        const auto& tris = it.mesh->triangles(it.submesh);
        const bool wide = MeshAccess::wideIndices(*it.mesh);
        const uintptr_t first = MeshAccess::firstIndex(*it.mesh, it.submesh) * (wide ? 4u : 2u);
        glBindVertexArray(MeshAccess::vao(*it.mesh));
        const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        if (it.rangeFirst < 0) {
            glDrawElements(GL_TRIANGLES, GLsizei(tris.size()), type, reinterpret_cast<void*>(first));
        } else {
            for (int k = it.rangeFirst; k < it.rangeFirst + it.rangeCount; ++k) {
                const auto& [from, count] = ranges[size_t(k)];
                glDrawElements(GL_TRIANGLES, GLsizei(count), type,
                               reinterpret_cast<void*>(first + uintptr_t(from) * (wide ? 4u : 2u)));
            }
        }
    } else {
        glBindVertexArray(streamVao);
        glDrawArrays(GL_TRIANGLES, it.streamFirst, it.streamCount);
    }
    if (twoSided) glEnable(GL_CULL_FACE);
}

void Renderer::Impl::DrawCamera(const Camera& cam, const ViewInfo& v, const RenderSettings& s,
                                RenderStats& stats, Renderer& self) {
    ++viewCounter;
    const Frustum frustum(v.viewProj);
    opaque.clear();
    transparent.clear();
    stream.clear();
    ranges.clear();

    auto materialOf = [&](const MeshRenderer& r, int sm) -> const Material* {
        if (r.materials.empty()) return defaultMaterial.get();
        const Material* m = r.materials[size_t(std::min<int>(sm, int(r.materials.size()) - 1))].get();
        return m ? m : defaultMaterial.get();
    };
    auto push = [&](DrawItem&& item, const Mesh::Bounds& b) {
        const BlendMode blend = item.material->blend;
        if (blend == BlendMode::Transparent || blend == BlendMode::Additive || item.text) {
            item.sortKey = glm::length(b.center() - v.position);
            transparent.push_back(std::move(item));
        } else {
            item.sortKey = DistanceToBounds(v.position, b);
            opaque.push_back(std::move(item));
        }
    };

    // Dynamic meshes collected per (material, shadow receiving), drawn as one batch each.
    struct Batch {
        const Material* material;
        bool receive;
        std::vector<const Entry*> members;
        int submesh;
    };
    std::vector<Batch> batches;

    const float lodScale = LodScale(cam, s.lodBias);
    for (const Entry& e : entries) {
        if (!e.drawable) continue;
        const MeshRenderer& r = *e.r;
        if (!(cam.cullingMask & (1u << (r.object().layer & 31)))) continue;
        Mesh* chosen = frustum.Intersects(e.bounds) ? SelectMesh(r, e.bounds, v.position, lodScale)
                                                    : nullptr;
        if (!chosen) {
            stats.culled++;
            continue;
        }
        Mesh& mesh = *chosen;
        if (mesh.dynamic()) {
            for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
                if (mesh.triangles(sm).empty()) continue;
                const Material* mat = materialOf(r, sm);
                auto it = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) {
                    return b.material == mat && b.receive == r.receiveShadows && b.submesh == sm;
                });
                if (it == batches.end()) {
                    batches.push_back(Batch{mat, r.receiveShadows, {}, sm});
                    it = batches.end() - 1;
                }
                it->members.push_back(&e);
            }
            continue;
        }
        if (!MeshAccess::Prepare(mesh)) continue;
        const Entry::Runs* runs = RunsFor(e, mesh);
        for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
            if (mesh.triangles(sm).empty()) continue;
            DrawItem item;
            item.entry = &e;
            item.mesh = &mesh;
            item.submesh = sm;
            item.triangles = mesh.triangles(sm).size() / 3;
            if (runs && !runs->submeshes[size_t(sm)].empty()) {
                // The runs in view, neighbours merged into one draw.
                const auto& list = runs->submeshes[size_t(sm)];
                const uint32_t total = uint32_t(mesh.triangles(sm).size());
                item.rangeFirst = int(ranges.size());
                item.triangles = 0;
                for (size_t k = 0; k < list.size(); ++k) {
                    const Mesh::Bounds world = TransformBounds(list[k].second, e.model);
                    if (!frustum.Intersects(world)) continue;
                    const uint32_t first = list[k].first;
                    const uint32_t end = k + 1 < list.size() ? list[k + 1].first : total;
                    if (int(ranges.size()) > item.rangeFirst && ranges.back().first + ranges.back().second == first)
                        ranges.back().second += end - first;
                    else
                        ranges.emplace_back(first, end - first);
                    item.triangles += (end - first) / 3;
                }
                item.rangeCount = int(ranges.size()) - item.rangeFirst;
                if (item.rangeCount == 0) continue;
            }
            item.material = materialOf(r, sm);
            item.receiveShadows = r.receiveShadows;
            item.features = FeaturesFor(*item.material, r.receiveShadows, s);
            // Features the whole object is out of range of are compiled out for it: no
            // shadow lookup beyond the shadow distance, no fog before the fog starts.
            const Vec2 depth = DepthRange(e.bounds, v.position, v.forward);
            if (depth.x > s.shadowDistance) item.features &= ~uint32_t(kShadows | kDynamicShadows);
            // Only what lies under the moving casters' map pays for its second lookup.
            if (item.features & kDynamicShadows) {
                const Mesh::Bounds inLight = TransformBounds(e.bounds, staticVP);
                if (inLight.max.x < dynamicLo.x || inLight.min.x > dynamicHi.x ||
                    inLight.max.y < dynamicLo.y || inLight.min.y > dynamicHi.y)
                    item.features &= ~uint32_t(kDynamicShadows);
            }
            if (depth.y < s.fogStart) item.features &= ~uint32_t(kFog);
            stats.triangles += item.triangles;
            push(std::move(item), e.bounds);
            if (r.background && !opaque.empty() && opaque.back().entry == &e)
                opaque.back().sortKey = std::numeric_limits<float>::max();
        }
    }

    for (const Batch& b : batches) {
        DrawItem item;
        item.material = b.material;
        item.features = FeaturesFor(*b.material, b.receive, s);
        item.streamFirst = int(stream.size());
        Mesh::Bounds all{Vec3(1e30f), Vec3(-1e30f)};
        for (const Entry* e : b.members) {
            const Mesh& mesh = *e->r->mesh;
            const auto& verts = mesh.vertices();
            const auto& normals = mesh.normals();
            const auto& uv = mesh.uv();
            const auto& colors = mesh.colors();
            for (uint32_t i : mesh.triangles(b.submesh)) {
                const Vec3 p = Vec3(e->model * Vec4(verts[i], 1.0f));
                const Vec3 nrm = normals.empty() ? Vec3(0, 1, 0) : e->normal * normals[i];
                const float len = glm::length(nrm);
                PackedVertex pv;
                pv.px = p.x;
                pv.py = p.y;
                pv.pz = p.z;
                pv.normal = PackNormal(len > 1e-12f ? nrm / len : Vec3(0, 1, 0));
                pv.u = uv.empty() ? 0.0f : uv[i].x;
                pv.v = uv.empty() ? 0.0f : uv[i].y;
                pv.color = colors.empty() ? 0xffffffffu : PackColor(colors[i]);
                stream.push_back(pv);
            }
            all.min = glm::min(all.min, e->bounds.min);
            all.max = glm::max(all.max, e->bounds.max);
            stats.triangles += mesh.triangles(b.submesh).size() / 3;
            stats.dynamicMeshes++;
        }
        item.streamCount = int(stream.size()) - item.streamFirst;
        if (item.streamCount > 0) push(std::move(item), all);
    }

    // 3D text: laid out once per change, drawn as glyph quads from the stream.
    std::vector<Mat4> textModels;
    textModels.reserve(texts.size());
    const std::shared_ptr<Font>& fallbackFont = self.defaultFont();
    std::vector<std::shared_ptr<Material>> textMaterials;
    for (TextMesh* t : texts) {
        if (!t->enabled || t->text.empty()) continue;
        if (!(cam.cullingMask & (1u << (t->object().layer & 31)))) continue;
        const Font* font = t->font ? t->font.get() : fallbackFont.get();
        if (!font) continue;
        if (t->laidOutText_ != t->text || t->laidOutFont_ != font ||
            t->laidOutSpacing_ != t->lineSpacing || t->laidOutAnchor_ != t->anchor ||
            t->laidOutAlignment_ != t->alignment) {
            t->quads_ = LayoutText(*font, t->text, t->lineSpacing, t->anchor, t->alignment);
            t->laidOutText_ = t->text;
            t->laidOutFont_ = font;
            t->laidOutSpacing_ = t->lineSpacing;
            t->laidOutAnchor_ = t->anchor;
            t->laidOutAlignment_ = t->alignment;
        }
        if (t->quads_.empty()) continue;
        Mesh::Bounds local{Vec3(1e30f), Vec3(-1e30f)};
        for (size_t i = 0; i + 3 < t->quads_.size(); i += 4) {
            local.min = glm::min(local.min, Vec3(t->quads_[i], t->quads_[i + 1], 0));
            local.max = glm::max(local.max, Vec3(t->quads_[i], t->quads_[i + 1], 0));
        }
        const Mat4 model = t->transform().localToWorldMatrix() *
                           glm::scale(Mat4(1.0f), Vec3(t->characterSize));
        const Mesh::Bounds world = TransformBounds(local, model);
        if (!frustum.Intersects(world)) {
            stats.culled++;
            continue;
        }
        textModels.push_back(model);
        auto mat = std::make_shared<Material>(MaterialDef{
            .name = "text", .mainTexture = font->atlas(), .blend = BlendMode::Transparent,
            .unlit = true, .fog = true});
        textMaterials.push_back(mat);
        DrawItem item;
        item.material = mat.get();
        item.text = true;
        item.textColor = t->color;
        item.features = FeaturesFor(*mat, false, s);
        item.streamModel = &textModels.back();
        item.streamFirst = int(stream.size());
        const uint32_t normal = PackNormal(Vec3(0, 0, -1));
        for (size_t i = 0; i + 3 < t->quads_.size(); i += 4) {
            PackedVertex pv{t->quads_[i], t->quads_[i + 1], 0, normal, t->quads_[i + 2],
                            t->quads_[i + 3], 0xffffffffu};
            stream.push_back(pv);
        }
        item.streamCount = int(stream.size()) - item.streamFirst;
        stats.texts++;
        stats.triangles += size_t(item.streamCount / 3);
        push(std::move(item), world);
    }

    if (!stream.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        const size_t bytes = stream.size() * sizeof(PackedVertex);
        if (bytes > streamCapacity) streamCapacity = std::max(bytes, streamCapacity * 2);
        // Orphan the old storage so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streamCapacity), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), stream.data());
    }

    std::sort(opaque.begin(), opaque.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.sortKey > b.sortKey; });

    glBindFramebuffer(GL_FRAMEBUFFER, self.framebuffer());
    glViewport(v.x, v.y, v.w, v.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.w, v.h);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (cam.clearFlags) {
    case CameraClear::Sky:
        // The sky pass fills every pixel the geometry leaves, so colour needs no clear.
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
    case CameraClear::SolidColor:
        glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClear::Nothing: break;
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, dynamicTex);
    glActiveTexture(GL_TEXTURE0);

    SurfaceProgram* current = nullptr;
    GLuint boundTex = 0;
    size_t sinceFlush = 0;
    for (const DrawItem& it : opaque) {
        DrawItemNow(it, v, s, current, boundTex);
        stats.drawCalls += it.rangeFirst < 0 ? 1 : it.rangeCount;
        sinceFlush += it.mesh ? it.triangles : size_t(it.streamCount / 3);
        if (sinceFlush >= kFlushTriangles) {
            glFlush();
            sinceFlush = 0;
        }
    }

    if (cam.clearFlags == CameraClear::Sky) {
        glUseProgram(skyProgram);
        current = nullptr;
        const Mat4 inv = glm::inverse(v.viewProj);
        glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, &inv[0][0]);
        glUniform3f(skyZenith, s.skyZenith.r, s.skyZenith.g, s.skyZenith.b);
        glUniform3f(skyHorizon, s.skyHorizon.r, s.skyHorizon.g, s.skyHorizon.b);
        glUniform3f(skyGround, s.skyGround.r, s.skyGround.g, s.skyGround.b);
        Vec3 toSun = -s.sunDirection;
        toSun = glm::length(toSun) > 1e-6f ? glm::normalize(toSun) : Vec3(0, 1, 0);
        glUniform3fv(skySunDir, 1, &toSun[0]);
        const Vec3 glow = Rgb(s.sunColor) * s.sunGlow;
        glUniform3fv(skySunGlow, 1, &glow[0]);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
        stats.drawCalls++;
    }

    if (!transparent.empty()) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        BlendMode currentBlend = BlendMode::Opaque;
        for (const DrawItem& it : transparent) {
            const BlendMode b = it.text ? BlendMode::Transparent : it.material->blend;
            if (b != currentBlend) {
                if (b == BlendMode::Additive)
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                else
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                        GL_ONE_MINUS_SRC_ALPHA);
                currentBlend = b;
            }
            DrawItemNow(it, v, s, current, boundTex);
            stats.drawCalls += it.rangeFirst < 0 ? 1 : it.rangeCount;
        }
        glDisable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------------------
// [SECTION] The frame
// ---------------------------------------------------------------------------
void Renderer::Render() {
    Impl& m = *impl_;
    stats_ = {};
    if (!m.EnsureGl()) return;
    FlushDeletes();

    std::vector<Camera*> cams;
    for (Camera* c : m.cameras)
        if (c->enabled) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (cams.empty()) {
        // Nothing looks at the scene: show black rather than last frame's leftovers.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    m.frame++;
    m.RefreshEntries();
    m.WarmPrograms(settings);

    auto viewOf = [&](const Camera& c, ViewInfo& v) {
        const float x0 = std::clamp(c.rect.x, 0.0f, 1.0f), y0 = std::clamp(c.rect.y, 0.0f, 1.0f);
        const float x1 = std::clamp(c.rect.x + c.rect.width, 0.0f, 1.0f);
        const float y1 = std::clamp(c.rect.y + c.rect.height, 0.0f, 1.0f);
        v.x = int(std::lround(x0 * float(width_)));
        v.y = int(std::lround(y0 * float(height_)));
        v.w = int(std::lround(x1 * float(width_))) - v.x;
        v.h = int(std::lround(y1 * float(height_))) - v.y;
        if (v.w <= 0 || v.h <= 0) return false;
        v.view = c.viewMatrix();
        v.proj = c.projectionMatrix(float(v.w) / float(v.h));
        v.viewProj = v.proj * v.view;
        v.position = c.transform().position();
        v.forward = glm::normalize(c.transform().forward());
        return true;
    };

    // The shadow map follows the camera that covers most of the screen; smaller views
    // (the minimap) reuse it.
    Camera* main = nullptr;
    int mainArea = -1;
    std::vector<ViewInfo> views(cams.size());
    std::vector<bool> visible(cams.size());
    for (size_t i = 0; i < cams.size(); ++i) {
        visible[i] = viewOf(*cams[i], views[i]);
        const int area = visible[i] ? views[i].w * views[i].h : -1;
        if (visible[i] && area > mainArea) {
            mainArea = area;
            main = cams[i];
        }
    }
    m.shadowsReady = false;
    if (main && settings.shadowDistance > 0 && settings.shadowStrength > 0) {
        const size_t i = size_t(std::find(cams.begin(), cams.end(), main) - cams.begin());
        m.shadowsReady = m.RenderShadowMap(*main, float(views[i].w) / float(views[i].h), settings,
                                           stats_);
    }
    for (size_t i = 0; i < cams.size(); ++i) {
        if (!visible[i]) continue;
        m.DrawCamera(*cams[i], views[i], settings, stats_, *this);
        stats_.cameras++;
    }

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width_, height_);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// [SECTION] Read-back and asset housekeeping
// ---------------------------------------------------------------------------
Image Renderer::ReadPixels() const {
    Image img;
    img.width = width_;
    img.height = height_;
    std::vector<uint8_t> raw(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    if (framebuffer_ == 0) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    img.rgba.resize(raw.size());
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = &img.rgba[size_t(y) * row];
        std::memcpy(dst, &raw[size_t(height_ - 1 - y) * row], row);
        // A window shows no alpha; blending leaves partial alpha in the buffer.
        for (size_t x = 3; x < row; x += 4) dst[x] = 255;
    }
    return img;
}

bool Renderer::SaveScreenshot(const std::string& path) const { return ReadPixels().SavePng(path); }

int Renderer::FreeUnreferencedAssets() {
    std::unordered_set<const Mesh*> meshes;
    std::unordered_set<const Texture*> textures;
    auto useMaterial = [&](const Material* m) {
        if (!m) return;
        if (m->mainTexture) textures.insert(m->mainTexture.get());
    };
    for (const Entry& e : impl_->entries) {
        if (e.r->mesh) meshes.insert(e.r->mesh.get());
        for (const MeshLod& lod : e.r->lods)
            if (lod.mesh) meshes.insert(lod.mesh.get());
        for (auto& m : e.r->materials) useMaterial(m.get());
    }
    for (const TextMesh* t : impl_->texts)
        if (t->font) textures.insert(t->font->atlas().get());
    if (impl_->font && !impl_->texts.empty()) textures.insert(impl_->font->atlas().get());

    int released = 0;
    for (Mesh* m : Gpu().meshes)
        if (m->uploaded() && !meshes.count(m)) {
            MeshAccess::Release(*m);
            ++released;
        }
    for (Texture* t : Gpu().textures)
        if (t->uploaded() && !textures.count(t)) {
            TextureAccess::Release(*t);
            ++released;
        }
    FlushDeletes();
    return released;
}

}  // namespace eng
