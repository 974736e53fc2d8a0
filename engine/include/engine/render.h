// Rendering: meshes, textures, materials, fonts, the components that put them in a scene
// (MeshRenderer, Camera, TextMesh), the Renderer system that draws every camera with one
// sun, a shadow map, hemisphere ambient, fog and a sky gradient, an offscreen OpenGL
// context for headless runs, and screenshots.
//
// Depends on the scene core (Object, Transform, Component, System), OpenGL 3.3 core
// through libepoxy, EGL for the offscreen context and stb (truetype, image_write).
//
// The renderer is tuned for Mesa's llvmpipe as much as for GPUs: on the software
// renderer every covered pixel costs, and vertex work runs on one thread, so lighting is
// per vertex, the shadow map is sampled once per pixel (a 2x2 hardware-filtered
// compare), the sky only fills what geometry left empty, opaque geometry is drawn front
// to back and anisotropic filtering is never enabled there.
//
// Conventions: y up, x right, z forward (a camera looks along its +z). Front faces wind
// clockwise as seen by the camera, as scene meshes are authored. Texture coordinates put
// v = 0 at the bottom row of an image. Colours are plain RGBA (no sRGB conversion).
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene.h"

namespace eng {

using Color = Vec4;

namespace detail {
struct MeshAccess;
struct TextureAccess;
}  // namespace detail

// ---------------------------------------------------------------------------
// [SECTION] Offscreen OpenGL context
// ---------------------------------------------------------------------------
struct OffscreenDef {
    int width = 1280;
    int height = 720;
};

// An OpenGL 3.3 core context without a window (EGL; Mesa's surfaceless platform when
// present, else the default display) and an RGBA8 + depth framebuffer object to draw in.
class OffscreenContext {
public:
    // Creates the context and makes it current. nullptr (and *error set) on failure.
    static std::unique_ptr<OffscreenContext> Create(const OffscreenDef& def = {}, std::string* error = nullptr);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool MakeCurrent();
    // Reallocates the framebuffer's storage; its contents are lost.
    void Resize(int width, int height);
    uint32_t framebuffer() const { return fbo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string rendererName() const;

private:
    OffscreenContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    uint32_t fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] Images (screenshots and read-backs)
// ---------------------------------------------------------------------------
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel

    // x from the left, y from the top; each channel 0..1.
    Color Pixel(int x, int y) const;
    // The image as a PNG file's bytes; empty for an empty image.
    std::string EncodePng() const;
    // Writes the PNG through an OutputFile (whole or not at all). False, and *error
    // ("PATH: reason"), when the image is empty or the file cannot be written.
    bool SavePng(const std::string& path, std::string* error = nullptr) const;
};

// ---------------------------------------------------------------------------
// [SECTION] Meshes
// ---------------------------------------------------------------------------
struct MeshDef {
    std::string name{};
    std::vector<Vec3> vertices{};
    std::vector<uint32_t> triangles{};  // submesh 0, three indices a triangle
    std::vector<Vec2> uv{};             // empty or one per vertex
    std::vector<Vec3> normals{};        // empty or one per vertex
    std::vector<Color> colors{};        // empty or one per vertex (multiplies the material)
    bool recalculateNormals = false;    // compute normals from the triangles
    // Dynamic meshes (made and dropped by the hundred, like skid-mark segments) never get
    // GPU buffers of their own: each frame they are transformed on the CPU and drawn
    // together, one draw per material. They do not cast shadows.
    bool dynamic = false;
};

class Mesh {
public:
    struct Bounds {
        Vec3 min{0.0f};
        Vec3 max{0.0f};
        Vec3 center() const { return (min + max) * 0.5f; }
        Vec3 extents() const { return (max - min) * 0.5f; }
    };

    static std::shared_ptr<Mesh> Create(MeshDef def);
    Mesh();
    // A copy shares nothing on the GPU with the original.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    std::string name;

    // Setting vertices drops per-vertex attributes whose count no longer matches.
    void SetVertices(std::vector<Vec3> vertices);
    void SetNormals(std::vector<Vec3> normals);
    void SetUV(std::vector<Vec2> uv);
    void SetColors(std::vector<Color> colors);
    void SetSubMeshCount(int count);
    void SetTriangles(std::vector<uint32_t> triangles, int submesh = 0);
    void Clear();

    // Once a static mesh is uploaded its data lives on the GPU only (the renderer keeps
    // what it culls with: the bounds, the counts, boxes of a large mesh's runs); reading
    // it here, changing it, or the GPU copy being released or its context ending reads it
    // back, so a current context of the era that uploaded it is needed then. Normals and
    // colours come back at the precision the GPU has them (10 bits a normal axis, 8 bits
    // a colour channel).
    const std::vector<Vec3>& vertices() const;
    const std::vector<Vec3>& normals() const;
    const std::vector<Vec2>& uv() const;
    const std::vector<Color>& colors() const;
    const std::vector<uint32_t>& triangles(int submesh = 0) const;
    int subMeshCount() const { return int(submeshes_.size()); }
    size_t triangleCount() const;  // all submeshes
    // Without reading anything back.
    size_t vertexCount() const { return gpuOnly_ ? gpuVertices_ : vertices_.size(); }
    size_t indexCount(int submesh) const;

    // Smooth, area-weighted normals from the triangles (front faces clockwise).
    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }

    bool dynamic() const { return dynamic_; }
    void MarkDynamic(bool dynamic = true);
    // Keeps normals and colours at the GPU's precision from now on, as an upload does, for
    // a mesh whose data is final but that may not be drawn for a while (a car waiting in
    // the garage, a far level of detail): a third of their bytes. Nothing for dynamic meshes.
    void Compact();

    // True while a copy of this mesh lives on the GPU.
    bool uploaded() const;
    // Counts changes to the mesh's data, so caches built from it can tell they are stale.
    uint64_t revision() const { return revision_; }

private:
    friend struct detail::MeshAccess;
    // The data changed: upload again, caches built from it are stale.
    void Changed();
    // Reads the data back from the GPU copy if only the GPU has it.
    void Restore() const;

    mutable std::vector<Vec3> vertices_;
    mutable std::vector<Vec3> normals_;
    mutable std::vector<Vec2> uv_;
    mutable std::vector<Color> colors_;
    // Normals and colours at the GPU's precision (after Compact; the float arrays above
    // are then empty until read).
    mutable std::vector<uint32_t> packedNormals_, packedColors_;
    mutable std::vector<std::vector<uint32_t>> submeshes_{1};
    Bounds bounds_{};
    bool dynamic_ = false;
    bool dirty_ = true;
    uint64_t revision_ = 0;
    // GPU copy (renderer-private).
    uint32_t vao_ = 0, vbo_ = 0, ibo_ = 0;
    uint64_t gpuGeneration_ = 0;
    bool wideIndices_ = false;
    std::vector<uint32_t> submeshFirst_;  // first index of each submesh in the index buffer
    std::vector<uint32_t> submeshSize_;   // and its number of indices
    size_t gpuBytes_ = 0;                 // vertex and index buffers as last uploaded
    // Only the GPU copy holds the data: the arrays above are empty, these say what it has.
    mutable bool gpuOnly_ = false;
    size_t gpuVertices_ = 0;
    bool gpuNormals_ = false, gpuUV_ = false, gpuColors_ = false;
    // Runs of a large mesh's triangles with their boxes (renderer-private), built with the
    // upload; one list per submesh, each entry its first index and box.
    mutable std::vector<std::vector<std::pair<uint32_t, Bounds>>> runs_;
    mutable bool runsBuilt_ = false;
};

// Primitive shapes with normals and texture coordinates, centred on the origin.
// Box faces map the whole texture each; the plane lies in x-z facing +y with uv 0..1
// over its extent; the cylinder's axis is x (a wheel) with caps, uv wrapping round it.
std::shared_ptr<Mesh> CreateBoxMesh(const Vec3& size);
std::shared_ptr<Mesh> CreatePlaneMesh(const Vec2& size, int segmentsX = 1, int segmentsZ = 1);
std::shared_ptr<Mesh> CreateCylinderMesh(float radius, float width, int segments = 24);
std::shared_ptr<Mesh> CreateSphereMesh(float radius, int segments = 16);

// Static batching: many placed copies of meshes merged into one, submesh i of every
// instance into submesh i of the result (e.g. trunks and leaves of all trees of a patch).
// On the software renderer each draw call costs several microseconds of driver time, so
// scenery made of hundreds of small pieces should be combined per area.
struct CombineInstance {
    std::shared_ptr<Mesh> mesh{};
    Mat4 transform{1.0f};
    Color color{1, 1, 1, 1};  // multiplies the instance's vertex colours
};
std::shared_ptr<Mesh> CombineMeshes(const std::vector<CombineInstance>& instances, std::string name = "combined");

// ---------------------------------------------------------------------------
// [SECTION] Textures
// ---------------------------------------------------------------------------
enum class TextureWrap { Repeat, Clamp, Mirror };
enum class TextureFilter { Point, Bilinear, Trilinear };

struct TextureDef {
    std::string name{};
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels{};  // RGBA8, width*height*4 bytes, top row first
    bool mipmaps = true;
    TextureWrap wrap = TextureWrap::Repeat;
    TextureFilter filter = TextureFilter::Trilinear;
    // Wanted anisotropy (1 = off). Always 1 on llvmpipe, where more freezes the renderer.
    float anisoLevel = 1;
    // With `pixels` empty: makes them (width*height*4 bytes) when first needed, on upload
    // or when read, and not before; for art that may never be shown (the pause menu's).
    std::function<std::vector<uint8_t>()> paint{};
    // With `paint`, for art about to be shown: while a renderer exists, painting starts at
    // once on a worker thread, so a scene's pictures are painted side by side while it is
    // set up and are ready (or nearly) by their first draw. `paint` must then touch nothing
    // another thread changes. Without a renderer (headless) it stays on demand.
    bool paintAhead = false;
};

class Texture {
public:
    static std::shared_ptr<Texture> Create(TextureDef def);
    explicit Texture(TextureDef def);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    const std::string& name() const { return def_.name; }
    int width() const { return def_.width; }
    int height() const { return def_.height; }
    // Once uploaded, the pixels live on the GPU only; reading them here (or the GPU copy
    // being released or its context ending) reads them back, so a current context of the
    // era that uploaded them is needed then.
    const std::vector<uint8_t>& pixels() const;
    // Same size as before; the GPU copy is refreshed on its next use.
    void SetPixels(std::vector<uint8_t> rgba);
    // x from the left, y from the top.
    Color GetPixel(int x, int y) const;

    TextureWrap wrap() const { return def_.wrap; }
    TextureFilter filter() const { return def_.filter; }
    void SetWrap(TextureWrap w);
    void SetFilter(TextureFilter f);

    // The OpenGL texture name, uploaded on demand (needs a current context). For drawing
    // with other GL code (the GUI): its first row is the image's bottom row, so an image
    // drawn top-left to bottom-right uses texture coordinates (0,1) to (1,0).
    uint32_t glTexture();
    bool uploaded() const;

private:
    friend struct detail::TextureAccess;
    // Brings the pixels back from the GPU when only it has them, or paints them the
    // first time.
    void RestorePixels() const;
    void PaintPixels() const;
    mutable TextureDef def_;
    mutable std::future<std::vector<uint8_t>> painting_;  // paintAhead's worker
    mutable bool gpuOnly_ = false;                        // def_.pixels dropped after the upload
    bool dirty_ = true;
    bool paramsDirty_ = true;
    uint32_t tex_ = 0;
    uint64_t gpuGeneration_ = 0;
    // Single-channel textures (font atlases) are made inside the module.
    bool alphaOnly_ = false;
    size_t gpuBytes_ = 0;  // all mip levels as last uploaded
};

// What the live meshes and textures hold, for memory figures: bytes of their CPU-side data
// and of the GPU copies uploaded in the current context (on a software renderer, GPU
// memory is process memory too).
struct AssetMemory {
    size_t meshes = 0, meshCpuBytes = 0, meshGpuBytes = 0;
    size_t textures = 0, textureCpuBytes = 0, textureGpuBytes = 0;
};
AssetMemory MeasureAssetMemory();

// ---------------------------------------------------------------------------
// [SECTION] Materials
// ---------------------------------------------------------------------------
enum class BlendMode {
    Opaque,
    Cutout,       // alpha below alphaCutoff is not drawn (foliage, fences)
    Transparent,  // alpha blended, drawn after opaque geometry, back to front
    Additive,
};

struct MaterialDef {
    std::string name{};
    Color color{1, 1, 1, 1};
    std::shared_ptr<Texture> mainTexture{};
    Vec2 mainTextureOffset{0, 0};
    Vec2 mainTextureScale{1, 1};
    BlendMode blend = BlendMode::Opaque;
    float alphaCutoff = 0.5f;
    bool unlit = false;  // colour and texture only, no light, no shadow
    bool doubleSided = false;
    bool fog = true;
    // Per-vertex sun highlight and sky reflection (car paint, glass): 0 = off.
    float specular = 0;
    float glossiness = 0.5f;  // 0..1, tightness of the highlight
    float reflectivity = 0;   // 0..1, how much sky the surface mirrors at grazing angles
    // Emitted light = surface colour x emissionColor x float "_Intensity" (0 unless set).
    Color emissionColor{1, 1, 1, 1};
    // Initial float properties by name, e.g. {{"_Intensity", 0}}.
    std::vector<std::pair<std::string, float>> floats{};
};

class Material {
public:
    static std::shared_ptr<Material> Create(MaterialDef def = {});
    explicit Material(MaterialDef def = {});
    // A copy (e.g. a per-car brake-light material) starts with the same properties.
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    std::string name;
    Color color{1, 1, 1, 1};
    std::shared_ptr<Texture> mainTexture;
    BlendMode blend = BlendMode::Opaque;
    float alphaCutoff = 0.5f;
    bool unlit = false;
    bool doubleSided = false;
    bool fog = true;
    float specular = 0;
    float glossiness = 0.5f;
    float reflectivity = 0;
    Color emissionColor{1, 1, 1, 1};

    // Float properties by name; absent ones read as 0. The shaders use "_Intensity".
    void SetFloat(std::string_view property, float value);
    float GetFloat(std::string_view property) const;
    bool HasFloat(std::string_view property) const;

    // Texture slots by name. Only "_MainTex" is drawn; other names are kept for game code.
    void SetTexture(std::string_view property, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(std::string_view property) const;
    void SetTextureOffset(std::string_view property, Vec2 offset);
    Vec2 GetTextureOffset(std::string_view property) const;
    void SetTextureScale(std::string_view property, Vec2 scale);
    Vec2 GetTextureScale(std::string_view property) const;

    // "_Color" is color; "_EmissionColor" is emissionColor; other names are kept.
    void SetColor(std::string_view property, Color c);
    Color GetColor(std::string_view property) const;

private:
    struct TextureSlot {
        std::string name;
        std::shared_ptr<Texture> texture;
        Vec2 offset{0, 0};
        Vec2 scale{1, 1};
    };
    TextureSlot* FindSlot(std::string_view property, bool create);
    const TextureSlot* FindSlot(std::string_view property) const;
    Vec2 mainOffset_{0, 0};
    Vec2 mainScale_{1, 1};
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, Color>> colors_;
    std::vector<TextureSlot> slots_;  // other than "_MainTex"
};

// ---------------------------------------------------------------------------
// [SECTION] Fonts
// ---------------------------------------------------------------------------
struct FontDef {
    std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    float pixelHeight = 64;  // glyph size baked into the atlas
    int atlasSize = 1024;
};

// A baked atlas of printable ASCII and Latin-1 glyphs.
class Font {
public:
    // nullptr when the file cannot be read or is no font.
    static std::shared_ptr<Font> Load(const FontDef& def = {});
    ~Font();

    struct Glyph {
        Vec2 uvMin{0}, uvMax{0};  // atlas coordinates (v up)
        Vec2 offset{0};           // top-left corner from the pen position, in em units (y down)
        Vec2 size{0};             // em units
        float advance = 0;        // em units
    };
    // nullptr for code points the atlas lacks.
    const Glyph* Find(uint32_t codepoint) const;
    float ascent() const { return ascent_; }    // em units
    float lineGap() const { return lineGap_; }  // baseline to baseline, em units
    // Width of the widest line and number of lines of a UTF-8 text, one em = 1.
    Vec2 Measure(std::string_view utf8) const;
    const std::shared_ptr<Texture>& atlas() const { return atlas_; }

private:
    Font() = default;
    std::vector<uint32_t> codepoints_;
    std::vector<Glyph> glyphs_;
    float ascent_ = 0.8f, lineGap_ = 1.2f;
    std::shared_ptr<Texture> atlas_;
};

// ---------------------------------------------------------------------------
// [SECTION] Components
// ---------------------------------------------------------------------------
class Renderer;

namespace detail {
// Where a component sits in the renderer's lists; copies start unregistered.
struct RenderSlot {
    Renderer* renderer = nullptr;
    int index = -1;
    RenderSlot() = default;
    RenderSlot(const RenderSlot&) {}
    RenderSlot& operator=(const RenderSlot&) { return *this; }
    void Reset() {
        renderer = nullptr;
        index = -1;
    }
};
}  // namespace detail

// A coarser mesh drawn from `distance` on (metres from the camera to the renderer's box,
// at a 60 degree field of view; wider views switch sooner). Same submesh layout as the
// main mesh.
struct MeshLod {
    std::shared_ptr<Mesh> mesh{};
    float distance = 0;
};

struct MeshRendererDef {
    std::shared_ptr<Mesh> mesh{};
    std::vector<std::shared_ptr<Material>> materials{};  // one a submesh; the last repeats
    bool castShadows = true;
    bool receiveShadows = true;
    std::vector<MeshLod> lods{};  // increasing distance
    float cullDistance = 0;       // not drawn beyond this distance (0 = always drawn)
    bool background = false;      // drawn after all other opaque geometry (see MeshRenderer)
};

class MeshRenderer : public Cloneable<MeshRenderer> {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(MeshRendererDef def);
    MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material);
    ~MeshRenderer() override;

    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;
    bool enabled = true;
    // Every triangle that reaches the software rasteriser costs serial set-up time, so
    // distant scenery should switch to coarser meshes and small props disappear.
    std::vector<MeshLod> lods;
    float cullDistance = 0;
    // Sky domes and the like: drawn after every other opaque surface, so they only shade
    // the pixels the scene left uncovered instead of being painted over.
    bool background = false;

    // The first material (nullptr when there is none).
    Material* material() const { return materials.empty() ? nullptr : materials[0].get(); }
    void SetMaterial(std::shared_ptr<Material> m) { materials.assign(1, std::move(m)); }
    // World-space box of the mesh as currently placed.
    Mesh::Bounds worldBounds() const;

    void OnActivate() override;
    void OnDeactivate() override;
    void OnRemove() override;

private:
    friend class Renderer;
    detail::RenderSlot slot_;
};

struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;  // fractions of the screen, origin bottom-left
};

enum class CameraClear { Sky, SolidColor, DepthOnly, Nothing };

class Camera : public Cloneable<Camera> {
public:
    Camera() = default;
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in world units
    float depth = 0;             // cameras draw in increasing depth
    ViewportRect rect{};
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    uint32_t cullingMask = 0xffffffffu;  // object layers drawn
    bool enabled = true;

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    // Screen pixels of the given target size, x from the left, y from the bottom; z is the
    // distance in front of the camera (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world, int screenWidth, int screenHeight) const;

    void OnActivate() override;
    void OnDeactivate() override;
    void OnRemove() override;

private:
    friend class Renderer;
    detail::RenderSlot slot_;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
enum class TextAlignment { Left, Center, Right };

// Text standing in the scene (the object's x-y plane, read by a camera looking along the
// object's +z), unlit, alpha-blended, depth-tested.
class TextMesh : public Cloneable<TextMesh> {
public:
    TextMesh() = default;
    ~TextMesh() override;

    std::string text;  // UTF-8; '\n' starts a line
    Color color{1, 1, 1, 1};
    float characterSize = 1;  // height of one em in local units
    float lineSpacing = 1;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;
    std::shared_ptr<Font> font;  // nullptr: the renderer's default font
    bool enabled = true;

    void OnActivate() override;
    void OnDeactivate() override;
    void OnRemove() override;

private:
    friend class Renderer;
    detail::RenderSlot slot_;
    // Quads cached for the last laid-out text.
    std::string laidOutText_;
    const Font* laidOutFont_ = nullptr;
    float laidOutSpacing_ = -1;
    TextAnchor laidOutAnchor_{};
    TextAlignment laidOutAlignment_{};
    std::vector<float> quads_;  // x, y, u, v per vertex, six vertices a glyph, em units
};

// ---------------------------------------------------------------------------
// [SECTION] Renderer
// ---------------------------------------------------------------------------

// The global render settings; changes apply from the next frame on.
struct RenderSettings {
    Vec3 sunDirection{-0.45f, -0.70f, 0.55f};  // where sunlight travels (need not be unit)
    Color sunColor{1.0f, 0.95f, 0.86f, 1};
    float sunIntensity = 1.05f;
    Color ambientSky{0.50f, 0.58f, 0.70f, 1};     // ambient from above
    Color ambientGround{0.32f, 0.29f, 0.25f, 1};  // ambient from below
    // Shadows are drawn only up to this distance from the camera, measured along its view
    // (0 = no shadows). Fog distances are measured the same way.
    float shadowDistance = 150;
    float shadowStrength = 0.8f;  // 1 = shadowed surfaces get no sunlight at all
    bool fog = true;
    Color fogColor{0.74f, 0.82f, 0.90f, 1};
    float fogStart = 120;
    float fogEnd = 900;
    float fogMax = 0.85f;  // the most fog a far surface gets
    Color skyZenith{0.20f, 0.42f, 0.78f, 1};
    Color skyHorizon{0.74f, 0.82f, 0.90f, 1};
    Color skyGround{0.42f, 0.40f, 0.37f, 1};  // below the horizon, where nothing is drawn
    float sunGlow = 0.6f;                     // brightness of the halo round the sun in the sky
    float lodBias = 1;                        // > 1 keeps detailed meshes (and culled props) further out
};

struct RenderDef {
    int width = 1280;  // target size in pixels (the window's drawable size)
    int height = 720;
    uint32_t framebuffer = 0;  // GL framebuffer cameras draw into; 0 = the window's
    int shadowMapSize = 2048;
    bool allowAnisotropic = true;  // still never on llvmpipe
    RenderSettings settings{};
    FontDef defaultFont{};
};

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int shadowDrawCalls = 0;
    size_t triangles = 0;  // main passes, all cameras
    size_t shadowTriangles = 0;
    int culled = 0;  // renderers outside every camera's view
    int dynamicMeshes = 0;
    int texts = 0;
    bool shadowMapRedrawn = false;  // the scenery's shadow map was drawn again this frame
    int programsCompiled = 0;       // surface shader programs compiled this frame (a stall on llvmpipe)
};

class Renderer : public System {
public:
    explicit Renderer(RenderDef def = {});
    ~Renderer() override;  // needs its context current, like every other call that draws
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    RenderSettings settings;

    // The size of the target (the window's drawable size after a resize).
    void Resize(int width, int height);
    void SetTarget(uint32_t framebuffer, int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t framebuffer() const { return framebuffer_; }

    // Draws every enabled camera on an active object, in increasing depth.
    void Render() override;

    // What the target holds now. Call after the GUI has drawn and before the buffers are
    // swapped, so the image is what the window shows.
    Image ReadPixels() const;
    bool SaveScreenshot(const std::string& path, std::string* error = nullptr) const;

    // Releases the GPU copies of meshes and textures that no active renderer, text or
    // material in use refers to (they upload again if used later) and the GPU memory of
    // assets already freed. Answers how many GPU copies were released.
    int FreeUnreferencedAssets();

    const RenderStats& stats() const { return stats_; }
    bool softwareRenderer() const;  // llvmpipe or another CPU rasteriser
    const std::shared_ptr<Font>& defaultFont();

    // Component bookkeeping (called by the components).
    void Register(MeshRenderer* r);
    void Unregister(MeshRenderer* r);
    void Register(Camera* c);
    void Unregister(Camera* c);
    void Register(TextMesh* t);
    void Unregister(TextMesh* t);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t framebuffer_ = 0;
    int width_ = 0, height_ = 0;
    RenderStats stats_{};
};

}  // namespace eng
