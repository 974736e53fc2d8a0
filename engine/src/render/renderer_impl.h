// Private to the render module: the renderer's state behind Renderer (Renderer::Impl) and
// the records its passes share. Split by stage:
//   renderer.cpp           construction, registration, the frame (Renderer::Render)
//   renderer_gl.cpp        GL objects and shader programs, the variants a material needs
//   renderer_shadows.cpp   the two shadow maps (scenery, moving casters)
//   renderer_culling.cpp   level of detail, depth ranges and the runs of large meshes
//   renderer_camera.cpp    one camera's pass: collecting, sorting and drawing
//   renderer_readback.cpp  pixels back from the framebuffer, screenshots
//
// Per frame: one shadow map for the main camera, then every camera in depth order (opaque
// front to back, the sky into what is left, then transparent surfaces and 3D text back to
// front). Dynamic meshes and texts are streamed through one vertex buffer per camera pass.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gpu.h"
#include "shaders.h"
#include "view_math.h"

namespace eng {

namespace render_detail {

using namespace detail;

struct SurfaceProgram {
    GLuint id = 0;
    uint64_t viewStamp = 0;  // the camera pass whose per-view uniforms it holds
    float fogMax = -1;       // the most fog it was last given (materials may opt out)
    GLint uModel, uNormalMatrix, uViewProj, uCameraPos, uColor, uTexST, uSunDir, uSunColor, uAmbientSky, uAmbientGround,
        uCameraForward, uShadowMatrix, uDynamicST, uDynamicMap, uNormalOffset, uSpecParams, uSkyZenith, uSkyHorizon,
        uMainTex, uShadowMap, uShadowParams, uCutoff, uEmission, uFogColor, uFogParams;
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

// Dynamic meshes of one camera pass that share a material, shadow receiving and submesh:
// streamed and drawn together.
struct Batch {
    const Material* material;
    bool receive;
    std::vector<const Entry*> members;
    int submesh;
};

// One camera's pass, from collecting what it sees to its last draw. Streamed text items
// point into textModels, and the text materials live as long as the pass.
struct CameraPass {
    const Camera& cam;
    const ViewInfo& v;
    const RenderSettings& s;
    RenderStats& stats;
    Frustum frustum;
    std::vector<Batch> batches{};
    std::vector<Mat4> textModels{};
    std::vector<std::shared_ptr<Material>> textMaterials{};
    // GL state carried from one draw to the next.
    SurfaceProgram* current = nullptr;
    GLuint boundTex = 0;
};

inline const Mat4 kIdentity(1.0f);

// llvmpipe bins a whole pass on the calling thread and only rasterises it at a flush. A
// flush every few thousand triangles lets its raster threads work on what is binned
// while this thread goes on binning the rest: 40% off a frame of 80,000 triangles.
constexpr size_t kFlushTriangles = 6000;

// Moving casters whose bounding sphere's radius over their distance is below this (about
// six pixels at 720 lines and a 60 degree view) cast no shadow.
constexpr float kSmallCasterAngle = 0.01f;

// How far a camera "sees" detail: distances grow with the field of view, so a chase
// camera widening at speed drops detail a little sooner.
float LodScale(const Camera& cam, float lodBias);

// Nearest and farthest depth of a box along a view direction.
Vec2 DepthRange(const Mesh::Bounds& b, const Vec3& eye, const Vec3& forward);

// The mesh a renderer draws for a camera at `eye`, or nullptr beyond its cull distance.
Mesh* SelectMesh(const MeshRenderer& r, const Mesh::Bounds& bounds, const Vec3& eye, float scale);

inline Vec3 Rgb(const Color& c) { return Vec3(c); }

}  // namespace render_detail

using namespace render_detail;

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
    GLint skyInvViewProj = -1, skyZenith = -1, skyHorizon = -1, skyGround = -1, skySunDir = -1, skySunGlow = -1;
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
    // The shadow maps, made when a scene with something to shadow is first drawn (the
    // menus never need their tens of MB); false when they cannot be had.
    bool EnsureShadowTargets();
    bool shadowTargetsMade = false;
    void DestroyGl();
    SurfaceProgram* Program(uint32_t features);
    void RefreshEntries();
    void WarmPrograms();
    int programsBuilt = 0;  // surface programs compiled, ever
    bool RenderShadowMap(const Camera& cam, float aspect, const RenderSettings& s, RenderStats& stats);
    void DrawCamera(const Camera& cam, const ViewInfo& v, const RenderSettings& s, RenderStats& stats, Renderer& self);
    // The stages of a camera pass, in order (renderer_camera.cpp).
    void CollectMeshes(CameraPass& pass);
    void AddToBatches(CameraPass& pass, const Entry& e, const Mesh& mesh);
    void CollectMeshItems(CameraPass& pass, const Entry& e, Mesh& mesh);
    void StreamBatches(CameraPass& pass);
    void CollectTexts(CameraPass& pass, Renderer& self);
    void UploadStream();
    void SortItems();
    void ClearView(const Camera& cam, const ViewInfo& v, uint32_t framebuffer);
    void DrawOpaque(CameraPass& pass);
    void DrawSky(CameraPass& pass);
    void DrawTransparent(CameraPass& pass);
    const Material* MaterialOf(const MeshRenderer& r, int submesh) const;
    void Push(CameraPass& pass, DrawItem&& item, const Mesh::Bounds& b);
    void SetViewUniforms(SurfaceProgram& p, const ViewInfo& v, const RenderSettings& s);
    void DrawItemNow(const DrawItem& item, const ViewInfo& v, const RenderSettings& s, SurfaceProgram*& current,
                     GLuint& boundTex);
    // The program features of a material, and of a draw of it (shadows in force or not).
    static uint32_t MaterialFeatures(const Material& m);
    uint32_t FeaturesFor(const Material& m, bool receiveShadows) const;
    // The moving casters' pass (staticPass false) takes only what lies in `lightBox`, the
    // scenery map's frustum: its own frustum can reach past that box, and scenery out there
    // shadows nothing the scenery map covers.
    void DrawMovingCasters(const Frustum& lightBox, const Camera& cam, const Vec3& camPos, float lodScale,
                           RenderStats& stats);
    void DrawCasters(const Mat4& lightVP, const Frustum& frustum, const Frustum& lightBox, const Camera& cam,
                     const Vec3& camPos, float lodScale, bool staticPass, RenderStats& stats);
};

}  // namespace eng
