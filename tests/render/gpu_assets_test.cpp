// GPU side of assets: uploads on first draw, FreeUnreferencedAssets, dynamic meshes made
// and dropped by the hundred, and anisotropic filtering kept off on llvmpipe.
#include <atomic>
#include <thread>

#include "render_fixture.h"

namespace eng::test {
namespace {

std::shared_ptr<Mesh> Segment(float x, float z) {
    MeshDef def;
    def.vertices = {
        {x + 0.2f, 0.01f, z}, {x - 0.2f, 0.01f, z}, {x - 0.2f, 0.01f, z + 0.5f}, {x + 0.2f, 0.01f, z + 0.5f}};
    def.triangles = {0, 1, 2, 2, 3, 0};
    def.uv = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    def.recalculateNormals = true;
    def.dynamic = true;
    return Mesh::Create(def);
}

TEST_F(RenderTest, FreeUnreferencedAssetsReleasesOnlyWhatNoActiveObjectUses) {
    AddCamera({0, 3, -6}, {0, 0, 0});
    auto tex = Texture::Create({.width = 1, .height = 1, .pixels = {200, 200, 200, 255}});
    MaterialDef texturedDef;
    texturedDef.mainTexture = tex;
    auto textured = Material::Create(texturedDef);
    auto kept = CreateBoxMesh({1, 1, 1});
    auto dropped = CreateBoxMesh({1, 1, 1});
    AddMesh("Kept", kept, Flat({1, 1, 1, 1}), {-1, 0, 0});
    Object& gone = AddMesh("Gone", dropped, textured, {1, 0, 0});
    renderer_->Render();
    ASSERT_TRUE(kept->uploaded());
    ASSERT_TRUE(dropped->uploaded());
    ASSERT_TRUE(tex->uploaded());

    // Nothing is unreferenced yet: nothing goes.
    EXPECT_EQ(renderer_->FreeUnreferencedAssets(), 0);
    EXPECT_TRUE(dropped->uploaded());

    // The object is gone; the game still holds the mesh and material (a designer field).
    engine_->DestroyImmediate(&gone);
    EXPECT_EQ(renderer_->FreeUnreferencedAssets(), 2);  // the box and its texture
    EXPECT_TRUE(kept->uploaded());
    EXPECT_FALSE(dropped->uploaded());
    EXPECT_FALSE(tex->uploaded());
    EXPECT_EQ(renderer_->FreeUnreferencedAssets(), 0);  // nothing left to release

    // Used again later: uploaded again and drawn.
    AddMesh("Back", dropped, textured, {1, 0, 0});
    renderer_->Render();
    EXPECT_TRUE(dropped->uploaded());
    EXPECT_TRUE(tex->uploaded());
    EXPECT_EQ(renderer_->stats().triangles, 24u);
}

TEST_F(RenderTest, MeshEditsReachTheGpuOnTheNextDraw) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    MaterialDef def;
    def.unlit = true;
    auto mesh = CreateBoxMesh({1, 1, 1});
    AddMesh("Box", mesh, Material::Create(def), {});
    const Camera& c = *cam.Get<Camera>();
    const Vec2 right = ScreenPixel(c, {1.5f, 0, 0});
    EXPECT_LT(Luma(Draw().Pixel(int(right.x), int(right.y))), 0.05f);
    // Stretch the box to x = 2: it now covers the pixel, and culling uses the new bounds.
    std::vector<Vec3> v = mesh->vertices();
    for (Vec3& p : v)
        if (p.x > 0) p.x = 2;
    mesh->SetVertices(v);
    EXPECT_GT(Luma(Draw().Pixel(int(right.x), int(right.y))), 0.9f);
}

TEST_F(RenderTest, DynamicMeshesAreBatchedAndNeverOwnGpuBuffers) {
    Object& cam = AddCamera({0, 12, -6}, {0, 0, 4});
    renderer_->settings.shadowDistance = 0;
    AddMesh("Road", CreatePlaneMesh({60, 60}), Flat({0.6f, 0.6f, 0.6f, 1}), {});
    MaterialDef skid;
    skid.color = {0.05f, 0.05f, 0.05f, 0.8f};
    skid.blend = BlendMode::Transparent;
    auto skidMaterial = Material::Create(skid);

    // Four strips of 75 segments, like four skidding wheels over a second or so.
    std::vector<Object*> marks;
    std::vector<std::shared_ptr<Mesh>> meshes;
    for (int strip = 0; strip < 4; ++strip)
        for (int i = 0; i < 75; ++i) {
            meshes.push_back(Segment(-3.0f + 2.0f * float(strip), float(i) * 0.1f));
            Object& m = engine_->CreateObject("Mark");
            m.Add<MeshRenderer>(meshes.back(), skidMaterial);
            marks.push_back(&m);
        }
    const Vec2 onMark = ScreenPixel(*cam.Get<Camera>(), {-3, 0, 3});
    const Vec2 between = ScreenPixel(*cam.Get<Camera>(), {-2, 0, 3});
    const Image img = Draw();
    const RenderStats st = renderer_->stats();
    EXPECT_EQ(st.dynamicMeshes, 300);
    EXPECT_EQ(st.drawCalls, 1 + 1 + 1);  // road, sky, one batch for all the marks
    EXPECT_LT(Luma(img.Pixel(int(onMark.x), int(onMark.y))), 0.5f * Luma(img.Pixel(int(between.x), int(between.y))));
    for (auto& m : meshes) EXPECT_FALSE(m->uploaded());

    // The marks remove themselves: the road is clean again in the next frame.
    for (Object* m : marks) engine_->DestroyImmediate(m);
    const Image clean = Draw();
    EXPECT_NEAR(Luma(clean.Pixel(int(onMark.x), int(onMark.y))), Luma(clean.Pixel(int(between.x), int(between.y))),
                0.02f);
    EXPECT_EQ(renderer_->stats().dynamicMeshes, 0);
}

TEST_F(RenderTest, MaterialsPerSubmeshAndTheLastRepeats) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    // Three quads side by side, each its own submesh.
    auto mesh = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    for (float x : {-1.5f, -0.5f, 0.5f})
        for (Vec3 c : {Vec3(0, -0.5f, 0), Vec3(1, -0.5f, 0), Vec3(1, 0.5f, 0), Vec3(0, 0.5f, 0)})
            v.push_back(c + Vec3(x, 0, 0));
    mesh->SetVertices(v);
    for (uint32_t q = 0; q < 3; ++q) {
        const uint32_t b = q * 4;
        mesh->SetTriangles({b + 3, b + 2, b + 1, b + 3, b + 1, b}, int(q));
    }
    mesh->RecalculateNormals();
    MaterialDef red, green;
    red.unlit = green.unlit = true;
    red.color = {1, 0, 0, 1};
    green.color = {0, 1, 0, 1};
    Object& o = engine_->CreateObject("Quads");
    o.Add<MeshRenderer>(MeshRendererDef{.mesh = mesh, .materials = {Material::Create(red), Material::Create(green)}});
    const Camera& c = *cam.Get<Camera>();
    const Image img = Draw();
    auto at = [&](float x) {
        const Vec2 p = ScreenPixel(c, {x, 0, 0});
        return img.Pixel(int(p.x), int(p.y));
    };
    EXPECT_EQ(at(-1.0f), Color(1, 0, 0, 1));
    EXPECT_EQ(at(0.0f), Color(0, 1, 0, 1));
    EXPECT_EQ(at(1.0f), Color(0, 1, 0, 1));  // no third material: the last one again
}

// The memory figures count what went to the GPU: 28 bytes a vertex, 16-bit indices up to
// 65535 vertices and 32-bit ones beyond, every mip level of a mipmapped texture; released
// copies count no more.
TEST_F(RenderTest, MemoryFiguresCountWhatWasUploaded) {
    AddCamera({0, 3, -6}, {0, 0, 0});
    renderer_->Render();  // the renderer's own assets first
    const AssetMemory base = MeasureAssetMemory();

    auto box = CreateBoxMesh({1, 1, 1});  // 24 vertices, 36 indices
    // A strip too long for 16-bit indices, seen from far enough to stay in view.
    MeshDef big;
    const uint32_t n = 70000;
    for (uint32_t i = 0; i < n; ++i) big.vertices.push_back({float(i % 2) * 0.1f, float(i / 2) * 1e-5f, 0});
    for (uint32_t i = 0; i + 2 < n; i += 2) big.triangles.insert(big.triangles.end(), {i, i + 1, i + 2});
    const size_t bigIndices = big.triangles.size();
    auto strip = Mesh::Create(std::move(big));
    MaterialDef mipped, flat;
    mipped.mainTexture = Texture::Create({.width = 8, .height = 2, .pixels = std::vector<uint8_t>(64, 200)});
    flat.mainTexture =
        Texture::Create({.width = 8, .height = 2, .pixels = std::vector<uint8_t>(64, 100), .mipmaps = false});
    Object& a = AddMesh("Box", box, Material::Create(mipped), {-1, 0, 0});
    AddMesh("Strip", strip, Material::Create(flat), {1, 0, 0});
    renderer_->Render();
    ASSERT_TRUE(box->uploaded());
    ASSERT_TRUE(strip->uploaded());

    const AssetMemory up = MeasureAssetMemory();
    EXPECT_EQ(up.meshGpuBytes - base.meshGpuBytes, (24 + n) * 28u + 36 * 2u + bigIndices * 4u);
    // 8x2, 4x1, 2x1, 1x1 RGBA levels, then one level of the other.
    EXPECT_EQ(up.textureGpuBytes - base.textureGpuBytes, (16 + 4 + 2 + 1) * 4u + 64u);

    engine_->DestroyImmediate(&a);
    renderer_->FreeUnreferencedAssets();
    const AssetMemory freed = MeasureAssetMemory();
    EXPECT_EQ(freed.meshGpuBytes - base.meshGpuBytes, n * 28u + bigIndices * 4u);
    EXPECT_EQ(freed.textureGpuBytes - base.textureGpuBytes, 64u);
}

// Once a static mesh is on the GPU its normals and colours are kept as the vertex buffer
// has them: a third of the bytes, read back to within the GPU's precision, and drawn the
// same after a new renderer uploads the mesh again from them.
// An uploaded static mesh's data lives on the GPU only; it comes back when read, when its
// GPU copy goes (a new GPU era) or when it changes, with normals and colours at the GPU's
// precision and everything else exact.
TEST_F(RenderTest, UploadedMeshesLiveOnTheGpuAndComeBackAtItsPrecision) {
    const Color paint{0.3f, 0.6f, 0.9f, 1};
    auto box = CreateBoxMesh({2, 2, 2});
    const std::vector<Vec3> vertices = box->vertices();
    const std::vector<Vec3> normals = box->normals();
    const std::vector<Vec2> uv = box->uv();
    const std::vector<uint32_t> triangles = box->triangles();
    box->SetColors(std::vector<Color>(box->vertices().size(), paint));
    const size_t verts = box->vertices().size(), indices = box->triangles().size();
    ASSERT_EQ(verts, 24u);

    auto scene = [&] {
        Object& cam = AddCamera({0, 0, -6}, {0, 0, 0});
        cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
        cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
        MaterialDef def;
        def.unlit = true;
        AddMesh("Box", box, Material::Create(def), {});
        return Draw().Pixel(kWidth / 2, kHeight / 2);
    };
    const size_t full = verts * (12 + 12 + 8 + 16) + indices * 4, packed = verts * (12 + 8 + 4 + 4) + indices * 4;
    const size_t base = MeasureAssetMemory().meshCpuBytes - full;
    const Color first = scene();
    ASSERT_TRUE(box->uploaded());
    EXPECT_NEAR(first.r, paint.r, 1.5f / 255);
    EXPECT_NEAR(first.b, paint.b, 1.5f / 255);
    EXPECT_EQ(MeasureAssetMemory().meshCpuBytes - base, 0u);
    EXPECT_EQ(box->vertexCount(), verts);
    EXPECT_EQ(box->indexCount(0), indices);
    EXPECT_EQ(box->triangleCount(), indices / 3);

    // A new renderer (a new GPU era): the old copy is read back as it goes, in the GPU's
    // form, and the box uploads again from it.
    engine_.reset();
    EXPECT_FALSE(box->uploaded());
    EXPECT_EQ(MeasureAssetMemory().meshCpuBytes - base, packed);
    StartRenderer();
    const Color again = scene();
    ASSERT_TRUE(box->uploaded());
    EXPECT_EQ(again, first);
    EXPECT_EQ(MeasureAssetMemory().meshCpuBytes - base, 0u);

    // Reading brings it back, normals and colours unpacked at the GPU's precision.
    EXPECT_EQ(box->vertices(), vertices);
    EXPECT_EQ(box->triangles(), triangles);
    ASSERT_EQ(box->normals().size(), verts);
    ASSERT_EQ(box->colors().size(), verts);
    for (size_t i = 0; i < verts; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(box->normals()[i][k], normals[i][k], 0.5f / 511 + 1e-6f);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(box->colors()[i][k], paint[k], 0.5f / 255 + 1e-6f);
        EXPECT_EQ(box->uv()[i], uv[i]);  // texture coordinates stay exact
    }
    EXPECT_EQ(MeasureAssetMemory().meshCpuBytes - base, full);
}

// Changing part of a mesh that only the GPU holds keeps the rest: the change reads it back
// first. Wide (32-bit) indices come back as they were too.
TEST_F(RenderTest, ChangingAGpuOnlyMeshKeepsWhatWasNotChanged) {
    struct Case {
        const char* what;
        int segments;  // a plane of segments^2 quads: 256 has more than 65535 vertices
    };
    for (const Case& k : {Case{"narrow indices", 4}, Case{"wide indices", 256}}) {
        SCOPED_TRACE(k.what);
        auto plane = CreatePlaneMesh({4, 4}, k.segments, k.segments);
        plane->SetColors(std::vector<Color>(plane->vertices().size(), Color(1, 1, 1, 1)));
        const std::vector<Vec3> vertices = plane->vertices();
        const std::vector<uint32_t> triangles = plane->triangles();
        MaterialDef def;
        def.unlit = true;
        def.color = {0, 1, 0, 1};
        Object& cam = AddCamera({0, 6, 0.01f}, {0, 0, 0});
        cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
        cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
        Object& o = AddMesh("Plane", plane, Material::Create(def), {});
        EXPECT_GT(Draw().Pixel(kWidth / 2, kHeight / 2).g, 0.9f);
        ASSERT_TRUE(plane->uploaded());
        ASSERT_EQ(plane->vertexCount(), vertices.size());

        // White vertices turned red: green material x red is black.
        plane->SetColors(std::vector<Color>(vertices.size(), Color(1, 0, 0, 1)));
        const Color painted = Draw().Pixel(kWidth / 2, kHeight / 2);
        EXPECT_LT(painted.g, 0.1f);
        EXPECT_LT(painted.r, 0.1f);
        EXPECT_EQ(plane->vertices(), vertices);
        EXPECT_EQ(plane->triangles(), triangles);
        EXPECT_EQ(plane->colors()[0], Color(1, 0, 0, 1));
        engine_->DestroyImmediate(&o);
        engine_->DestroyImmediate(&cam);
    }
}

// A mesh compacted before its first upload draws exactly like one that never was.
TEST_F(RenderTest, CompactedMeshDrawsTheSame) {
    Object& cam = AddCamera({0, 2, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    auto make = [] {
        auto m = CreateSphereMesh(1.2f, 12);
        std::vector<Color> c;
        for (size_t i = 0; i < m->vertices().size(); ++i)
            c.push_back({0.2f + 0.6f * float(i % 7) / 7, 0.9f - 0.5f * float(i % 5) / 5, 0.33f, 1});
        m->SetColors(std::move(c));
        return m;
    };
    auto plain = make();
    AddMesh("Ball", plain, Flat({1, 1, 1, 1}), {});
    const Image a = Draw();
    engine_->DestroyImmediate(engine_->FindObject("Ball"));
    auto compacted = make();
    compacted->Compact();
    AddMesh("Ball", compacted, Flat({1, 1, 1, 1}), {});
    const Image b = Draw();
    ASSERT_TRUE(compacted->uploaded());
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_NE(Luma(b.Pixel(kWidth / 2, kHeight / 2)), 0.0f);  // the ball is in view
}

// Uploaded pixels live on the GPU only; they come back whole when read, when the GPU copy
// is released (and then upload again) and when a renderer ends its era.
TEST_F(RenderTest, UploadedTexturesKeepTheirPixelsOnTheGpuOnly) {
    const int w = 5, h = 3;  // odd width: rows are not 4-byte aligned in the alpha atlas case
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgba.insert(rgba.end(), {uint8_t(40 * x), uint8_t(80 * y), uint8_t(7 + x * y), 255});
    auto tex = Texture::Create({.width = w, .height = h, .pixels = rgba, .filter = TextureFilter::Point});
    MaterialDef def;
    def.unlit = true;
    def.mainTexture = tex;
    auto material = Material::Create(def);
    auto scene = [&] {
        Object& cam = AddCamera({0, 4, 0}, {0, 0, 0.001f});
        cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
        cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
        return &AddMesh("Plane", CreatePlaneMesh({4, 4}), material, {});
    };
    Object* plane = scene();
    material->mainTexture = nullptr;
    Draw();  // the renderer's own assets first
    material->mainTexture = tex;
    const size_t base = MeasureAssetMemory().textureCpuBytes - rgba.size();
    const Image first = Draw();
    ASSERT_TRUE(tex->uploaded());
    ASSERT_GT(Luma(first.Pixel(kWidth / 2, kHeight / 2)), 0.05f);  // the texture is in view
    EXPECT_EQ(MeasureAssetMemory().textureCpuBytes, base);         // on the GPU only

    // Released: read back first, then uploaded again from them and drawn the same.
    engine_->DestroyImmediate(plane);
    EXPECT_EQ(renderer_->FreeUnreferencedAssets(), 1);  // the texture (the plane went with its object)
    EXPECT_FALSE(tex->uploaded());
    EXPECT_EQ(MeasureAssetMemory().textureCpuBytes, base + rgba.size());
    AddMesh("Plane", CreatePlaneMesh({4, 4}), material, {});
    EXPECT_EQ(Draw().rgba, first.rgba);

    // A new renderer uploads them again from what the last one read back.
    engine_.reset();
    StartRenderer();
    scene();
    EXPECT_EQ(Draw().rgba, first.rgba);

    // Asked for: read back, top row first.
    EXPECT_EQ(tex->pixels(), rgba);
    EXPECT_EQ(tex->GetPixel(4, 2), Color(160, 160, 15, 255) / 255.0f);
    EXPECT_EQ(MeasureAssetMemory().textureCpuBytes, base + rgba.size());

    // Single-channel atlases too.
    auto font = Font::Load();
    ASSERT_TRUE(font);
    const std::vector<uint8_t> atlas = font->atlas()->pixels();
    ASSERT_NE(font->atlas()->glTexture(), 0u);
    EXPECT_EQ(font->atlas()->pixels(), atlas);
}

// A texture with a paint function is painted by its first upload, once, and draws like
// one given the same pixels up front.
TEST_F(RenderTest, PaintedTextureIsPaintedByItsFirstUpload) {
    const std::vector<uint8_t> rgba = {250, 30, 30, 255, 30, 250, 30, 255, 30, 30, 250, 255, 240, 240, 20, 255};
    int calls = 0;
    auto painted = Texture::Create({.width = 2, .height = 2, .filter = TextureFilter::Point, .paint = [&] {
                                        ++calls;
                                        return rgba;
                                    }});
    auto given = Texture::Create({.width = 2, .height = 2, .pixels = rgba, .filter = TextureFilter::Point});
    Object& cam = AddCamera({0, 4, 0}, {0, 0, 0.001f});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    MaterialDef def;
    def.unlit = true;
    def.mainTexture = given;
    auto material = Material::Create(def);
    AddMesh("Plane", CreatePlaneMesh({4, 4}), material, {});
    const Image a = Draw();
    EXPECT_EQ(calls, 0);
    material->mainTexture = painted;
    const Image b = Draw();
    ASSERT_TRUE(painted->uploaded());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a.rgba, b.rgba);
    Draw();
    EXPECT_EQ(painted->pixels(), rgba);
    EXPECT_EQ(calls, 1);
}

// With a renderer, art painted ahead is painted on a worker thread from its creation,
// once, and draws like the same pixels given up front; its pixels can be replaced while
// the worker is still at it.
TEST_F(RenderTest, TexturePaintedAheadIsPaintedOnAWorkerOnce) {
    const std::vector<uint8_t> rgba = {250, 30, 30, 255, 30, 250, 30, 255, 30, 30, 250, 255, 240, 240, 20, 255};
    std::atomic<int> calls{0};
    std::thread::id painter;
    auto painted = Texture::Create({.width = 2,
                                    .height = 2,
                                    .filter = TextureFilter::Point,
                                    .paint =
                                        [&] {
                                            painter = std::this_thread::get_id();
                                            ++calls;
                                            return rgba;
                                        },
                                    .paintAhead = true});
    auto given = Texture::Create({.width = 2, .height = 2, .pixels = rgba, .filter = TextureFilter::Point});
    Object& cam = AddCamera({0, 4, 0}, {0, 0, 0.001f});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    MaterialDef def;
    def.unlit = true;
    def.mainTexture = given;
    auto material = Material::Create(def);
    AddMesh("Plane", CreatePlaneMesh({4, 4}), material, {});
    const Image a = Draw();
    material->mainTexture = painted;
    const Image b = Draw();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(painter, std::this_thread::get_id());
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_EQ(painted->pixels(), rgba);
    EXPECT_EQ(calls.load(), 1);

    auto replaced = Texture::Create(
        {.width = 1, .height = 1, .paint = [] { return std::vector<uint8_t>(4, 9); }, .paintAhead = true});
    replaced->SetPixels(std::vector<uint8_t>(4, 1));
    EXPECT_EQ(replaced->pixels(), std::vector<uint8_t>(4, 1));
}

TEST_F(RenderTest, AnisotropicFilteringStaysOffOnTheSoftwareRenderer) {
    ASSERT_TRUE(renderer_->softwareRenderer()) << context_->rendererName();
    AddCamera({0, 1, -3}, {0, 0, 2});
    MaterialDef def;
    def.mainTexture =
        Texture::Create({.width = 2, .height = 2, .pixels = std::vector<uint8_t>(16, 255), .anisoLevel = 16});
    AddMesh("Ground", CreatePlaneMesh({10, 10}), Material::Create(def), {});
    renderer_->Render();
    glBindTexture(GL_TEXTURE_2D, def.mainTexture->glTexture());
    float aniso = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    EXPECT_EQ(aniso, 1.0f);
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

TEST_F(RenderTest, LodsSwitchWithDistanceAndFieldOfViewAndPropsDisappear) {
    renderer_->settings.shadowDistance = 0;
    Object& cam = AddCamera({0, 0, 0}, {0, 0, 1});
    auto near = CreateSphereMesh(1, 16), mid = CreateSphereMesh(1, 8), far = CreateBoxMesh({2, 2, 2});
    Object& prop = engine_->CreateObject("Prop");
    prop.Add<MeshRenderer>(MeshRendererDef{
        .mesh = near, .materials = {Flat({1, 1, 1, 1})}, .lods = {{mid, 20}, {far, 60}}, .cullDistance = 150});
    struct Case {
        float z, fov;
        size_t triangles;
    };
    // Distances are to the prop's box (1 m short of its centre), at a 60 degree view.
    const Case cases[] = {
        {10, 60, near->triangleCount()},
        {25, 60, mid->triangleCount()},
        {70, 60, far->triangleCount()},
        {200, 60, 0},
        // Through a wider view distances count for more: 24 m x tan(45) / tan(30) = 42 m,
        // 44 m counts as 76 m.
        {25, 90, mid->triangleCount()},
        {45, 90, far->triangleCount()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " m at " << c.fov << " degrees");
        prop.transform().setPosition({0, 0, c.z});
        cam.Get<Camera>()->fieldOfView = c.fov;
        cam.Get<Camera>()->farClipPlane = 1000;
        Draw();
        EXPECT_EQ(renderer_->stats().triangles, c.triangles);
    }
    renderer_->settings.lodBias = 4;  // quality up: full detail again at 70 m
    prop.transform().setPosition({0, 0, 70});
    cam.Get<Camera>()->fieldOfView = 60;
    Draw();
    EXPECT_EQ(renderer_->stats().triangles, near->triangleCount());
}

TEST_F(RenderTest, EditingACachedCasterRedrawsItsShadow) {
    renderer_->settings.sunDirection = {0, -1, 0.0001f};
    renderer_->settings.shadowStrength = 1;
    Object& cam = AddCamera({0, 10, -12}, {0, 0, 0});
    AddMesh("Ground", CreatePlaneMesh({80, 80}), Flat({0.7f, 0.7f, 0.7f, 1}), {});
    auto mesh = CreateBoxMesh({1, 1, 1});
    AddMesh("Sign", mesh, Flat({1, 1, 1, 1}), {0, 4, 0});
    auto ground = [&](float x) {
        const Image img = Draw();
        const Vec2 p = ScreenPixel(*cam.Get<Camera>(), {x, 0, -0.2f});
        return Luma(img.Pixel(int(p.x), int(p.y)));
    };
    const float open = ground(-4);
    EXPECT_LT(ground(0), 0.7f * open);
    EXPECT_NEAR(ground(3), open, 0.02f);
    // The sign grows to the right without moving: the cached shadow follows the mesh.
    std::vector<Vec3> v = mesh->vertices();
    for (Vec3& p : v)
        if (p.x > 0) p.x = 4;
    mesh->SetVertices(v);
    EXPECT_LT(ground(3), 0.7f * open);
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
}

}  // namespace
}  // namespace eng::test
