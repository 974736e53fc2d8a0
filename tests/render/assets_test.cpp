// Meshes, materials and text layout: the CPU side, no GL context needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render.h"

namespace eng {
namespace detail {
// Checks the data behind meshes, textures, materials and text as the CPU holds it. Packing and
// text layout are called directly through the eng::detail declarations, while the rest goes
// through the public classes. Many tests compare MeasureAssetMemory before and after a step,
// working with differences because other live assets may be in the totals. Some reads change
// state: they paint a texture or unpack a compacted mesh, so the order of measuring and reading
// matters. The text tests share one font, loaded once for their suite.
uint32_t PackNormal(const Vec3& n);
uint32_t PackColor(const Color& c);
Vec3 UnpackNormal(uint32_t packed);
Color UnpackColor(uint32_t packed);
std::vector<float> LayoutText(const Font& font, std::string_view utf8, float lineSpacing, TextAnchor anchor,
                              TextAlignment alignment);
}  // namespace detail

namespace {

// One skid-mark segment as the skid code lays it: previous right and left corners, then
// the new left and right ones, while the wheel rolls towards +z.
std::shared_ptr<Mesh> SkidSegment() {
    MeshDef def;
    def.vertices = {{0.2f, 0, 0}, {-0.2f, 0, 0}, {-0.2f, 0, 1}, {0.2f, 0, 1}};
    // The winding decides the side that faces up. For 0, 1, 2 the edges from the first corner are
    // (-0.4, 0, 0) and (-0.4, 0, 1), whose cross product is (0, 0.4, 0). The second triangle gives
    // the same, so swapping two indices would turn a face downwards.
    def.triangles = {0, 1, 2, 2, 3, 0};
    def.uv = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    def.recalculateNormals = true;
    return Mesh::Create(def);
}

TEST(MeshNormals, SegmentLaidForwardFacesUp) {
    auto m = SkidSegment();
    ASSERT_EQ(m->normals().size(), 4u);
    for (const Vec3& n : m->normals()) {
        EXPECT_NEAR(n.x, 0, 1e-6);
        EXPECT_NEAR(n.y, 1, 1e-6);
        EXPECT_NEAR(n.z, 0, 1e-6);
    }
}

TEST(MeshNormals, ZeroAreaFirstSegmentGetsAUsableNormal) {
    // The first segment of a strip repeats its corners (Rt, L, L, Rt): no area at all.
    MeshDef def;
    def.vertices = {{0.2f, 0, 0}, {-0.2f, 0, 0}, {-0.2f, 0, 0}, {0.2f, 0, 0}};
    def.triangles = {0, 1, 2, 2, 3, 0};
    def.recalculateNormals = true;
    auto m = Mesh::Create(def);
    // Both cross products are zero here, and normalising a zero sum would divide by zero. Only a
    // finite vector of unit length is required; the direction is left open.
    for (const Vec3& n : m->normals()) {
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-5);
    }
}

TEST(MeshNormals, SharedVertexWeighsFacesByArea) {
    // Vertex 0 is shared by a big triangle facing +y and a small one facing +x.
    MeshDef def;
    // The cross products are (0, 16, 0) for the big face and (-0.01, 0, 0) for the small one.
    // Their sum normalises to about (-0.0006, 1, 0), whereas equal weights would give a y of about
    // 0.71 and miss the 0.99 limit.
    def.vertices = {{0, 0, 0}, {-4, 0, 0}, {0, 0, 4}, {0, 0, 0.1f}, {0, 0.1f, 0}};
    def.triangles = {0, 1, 2, 0, 3, 4};
    def.recalculateNormals = true;
    auto m = Mesh::Create(def);
    const Vec3 n = m->normals()[0];
    EXPECT_GT(n.y, 0.99f);  // the big face dominates
    EXPECT_GT(std::abs(n.x), 0.0f);
    // Vertices 3 and 4 belong to the small face alone, so the big one must not bend their normals.
    EXPECT_NEAR(m->normals()[3].x, m->normals()[4].x, 1e-6);
}

TEST(MeshNormals, PrimitivesPointOutwards) {
    const std::shared_ptr<Mesh> meshes[] = {CreateBoxMesh({1, 2, 3}), CreateSphereMesh(1, 12),
                                            CreateCylinderMesh(0.5f, 0.3f, 12), CreatePlaneMesh({2, 2}, 3, 2)};
    for (const auto& m : meshes) {
        SCOPED_TRACE(m->name);
        const auto& v = m->vertices();
        const auto& tris = m->triangles();
        ASSERT_GT(tris.size(), 0u);
        // A plane's own centre lies in its surface, where the dot product below would be 0 for
        // every triangle. A point one unit beneath it gives the upper side a positive result. The
        // other shapes are convex, so away from their middle means outwards.
        const Vec3 centre = m->name == "plane" ? Vec3(0, -1, 0) : m->bounds().center();
        for (size_t i = 0; i < tris.size(); i += 3) {
            const Vec3 a = v[tris[i]], b = v[tris[i + 1]], c = v[tris[i + 2]];
            const Vec3 face = glm::cross(b - a, c - a);
            // A triangle without area has no facing, and its dot product of 0 would fail the
            // strict comparison.
            if (glm::length(face) < 1e-9f) continue;
            // Clockwise from outside means the face normal points away from the middle.
            EXPECT_GT(glm::dot(face, (a + b + c) / 3.0f - centre), 0) << "triangle " << i / 3;
        }
    }
}

TEST(MeshData, SettingVerticesDropsAttributesOfAnotherCount) {
    auto m = SkidSegment();
    ASSERT_EQ(m->uv().size(), 4u);
    m->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    EXPECT_EQ(m->uv().size(), 4u);  // same count: kept
    // Attributes are stored per vertex, so four normals and texture coordinates no longer match
    // three vertices and are dropped rather than cut short.
    m->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    EXPECT_TRUE(m->uv().empty());
    EXPECT_TRUE(m->normals().empty());
}

TEST(MeshData, BoundsFollowVerticesAndSubmeshesCountTriangles) {
    auto m = std::make_shared<Mesh>();
    // The extremes come from different vertices, so the bounds have to be taken per axis: the
    // minimum takes x from the first, y from the second and z from the third.
    m->SetVertices({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}, {1, 1, 1}});
    EXPECT_EQ(m->bounds().min, Vec3(-1, -5, -7));
    EXPECT_EQ(m->bounds().max, Vec3(4, 2, 6));
    m->SetTriangles({0, 1, 2});
    // Naming submesh 1 makes the mesh grow to two submeshes. The total is one triangle from the
    // first and two from this one.
    m->SetTriangles({1, 2, 3, 0, 1, 3}, 1);
    EXPECT_EQ(m->subMeshCount(), 2);
    EXPECT_EQ(m->triangleCount(), 3u);
    m->Clear();
    EXPECT_EQ(m->triangleCount(), 0u);
    EXPECT_TRUE(m->vertices().empty());
}

// A mesh holds its arrays for the life of a scene: room the builder reserved or grew into
// is given back, so the CPU figure is the data itself.
TEST(MeshData, KeepsNoSpareRoomFromTheArraysItIsGiven) {
    struct Case {
        const char* name;
        size_t reserved;  // room the caller's arrays have (0 = exact)
        bool viaDef;      // through MeshDef, else the setters
    };
    // The last case reserves room for 5 elements where 4 are used, so even a single spare element
    // has to be given back.
    const Case cases[] = {{"exact, def", 0, true},
                          {"reserved, def", 4096, true},
                          {"reserved, setters", 4096, false},
                          {"slightly over", 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> v, n;
        std::vector<Vec2> uv;
        std::vector<Color> col;
        std::vector<uint32_t> tris;
        // Reserving comes before filling, because assigning to a vector keeps the capacity it
        // already has. The arrays passed on therefore really carry the spare room.
        v.reserve(c.reserved);
        n.reserve(c.reserved);
        uv.reserve(c.reserved);
        col.reserve(c.reserved);
        tris.reserve(c.reserved * 3);
        v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
        n.assign(4, Vec3(0, 1, 0));
        uv.assign(4, Vec2(0.5f));
        col.assign(4, Color(1, 0, 0, 1));
        tris = {0, 2, 1, 1, 2, 3};
        const size_t before = MeasureAssetMemory().meshCpuBytes;
        std::shared_ptr<Mesh> m;
        if (c.viaDef) {
            // The arrays are moved in. A copied vector usually gets just the room it needs, which
            // would hide the spare capacity under test.
            m = Mesh::Create({.vertices = std::move(v),
                              .triangles = std::move(tris),
                              .uv = std::move(uv),
                              .normals = std::move(n),
                              .colors = std::move(col)});
        } else {
            m = std::make_shared<Mesh>();
            m->SetVertices(std::move(v));
            m->SetNormals(std::move(n));
            m->SetUV(std::move(uv));
            m->SetColors(std::move(col));
            m->SetTriangles(std::move(tris));
        }
        // Four vertices of 12 + 12 + 8 + 16 bytes and six indices of 4 bytes make 216 bytes,
        // whatever was reserved.
        const size_t exact = 4 * (sizeof(Vec3) * 2 + sizeof(Vec2) + sizeof(Color)) + 6 * sizeof(uint32_t);
        EXPECT_EQ(MeasureAssetMemory().meshCpuBytes - before, exact);
        EXPECT_EQ(m->triangles(), (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
        EXPECT_EQ(m->colors()[3], Color(1, 0, 0, 1));
        m.reset();
        EXPECT_EQ(MeasureAssetMemory().meshCpuBytes, before);
    }
}

// Art painted ahead waits for a renderer: a run without one (headless) paints it only on
// demand, like any other painted texture.
TEST(TextureData, PaintAheadWithoutARendererStaysOnDemand) {
    int calls = 0;
    auto tex = Texture::Create({.width = 1,
                                .height = 1,
                                .paint =
                                    [&calls] {
                                        ++calls;
                                        return std::vector<uint8_t>{1, 2, 3, 4};
                                    },
                                .paintAhead = true});
    EXPECT_EQ(calls, 0);
    // This read is the demand that runs the paint function, which is why the counter is checked on
    // both sides of it.
    EXPECT_EQ(tex->pixels(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(calls, 1);
}

// Pixels from a paint function are made once, on first use, whatever the use is.
TEST(TextureData, PaintedPixelsAreMadeOnFirstUseOnly) {
    enum class Use { Pixels, GetPixel, SetPixels };
    for (Use use : {Use::Pixels, Use::GetPixel, Use::SetPixels}) {
        SCOPED_TRACE(int(use));
        int calls = 0;
        const AssetMemory before = MeasureAssetMemory();
        auto fresh = Texture::Create({.width = 2, .height = 1, .paint = [&calls] {
                                          ++calls;
                                          return std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80};
                                      }});
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(MeasureAssetMemory().textureCpuBytes, before.textureCpuBytes);  // nothing made yet
        switch (use) {
            case Use::Pixels:
                EXPECT_EQ(fresh->pixels(), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
                EXPECT_EQ(fresh->pixels().size(), 8u);
                break;
            case Use::GetPixel:
                EXPECT_EQ(fresh->GetPixel(1, 0), Color(50, 60, 70, 80) / 255.0f);
                // The second read must use the pixels made by the first, since one call is allowed
                // for the whole case.
                EXPECT_EQ(fresh->GetPixel(0, 0), Color(10, 20, 30, 40) / 255.0f);
                break;
            case Use::SetPixels:
                fresh->SetPixels(std::vector<uint8_t>(8, 1));
                EXPECT_EQ(fresh->pixels(), std::vector<uint8_t>(8, 1));
                break;
        }
        // Pixels set before any use replace the painting altogether: the paint function does not
        // run, not even for the later read in that case.
        EXPECT_EQ(calls, use == Use::SetPixels ? 0 : 1);
        // Two RGBA pixels take 8 bytes, whether they were painted or set.
        EXPECT_EQ(MeasureAssetMemory().textureCpuBytes - before.textureCpuBytes, 8u);
    }
}

TEST(TextureData, MemoryFiguresCountPixelsUntilUploaded) {
    const AssetMemory before = MeasureAssetMemory();
    auto t = Texture::Create({.width = 8, .height = 4, .pixels = std::vector<uint8_t>(8 * 4 * 4, 9)});
    const AssetMemory after = MeasureAssetMemory();
    EXPECT_EQ(after.textures, before.textures + 1);
    EXPECT_EQ(after.textureCpuBytes - before.textureCpuBytes, 128u);
    EXPECT_EQ(after.textureGpuBytes, before.textureGpuBytes);  // no context: nothing uploaded
}

// Normals and colours kept in the vertex buffer's form read back as the GPU reads them,
// and pack again to the same bits (so an upload from read-back data is the same upload).
TEST(VertexPacking, UnpackIsWhatTheGpuReadsAndPacksBackTheSame) {
    const Vec3 normals[] = {
        {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, -1, -1}, {0.577f, -0.577f, 0.577f}, {0.001f, -0.999f, 0.3f}, {2, -3, 0}};
    for (const Vec3& n : normals) {
        SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
        const uint32_t p = detail::PackNormal(n);
        const Vec3 u = detail::UnpackNormal(p);
        // Each component is clamped by itself and the vector is not normalised, so (2, -3, 0)
        // reads back as (1, -1, 0). The tolerance is half of one of the 511 steps between 0 and 1,
        // plus a little for float rounding.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(u[k], std::clamp(n[k], -1.0f, 1.0f), 0.5f / 511 + 1e-6f);
        EXPECT_EQ(detail::PackNormal(u), p);
    }
    // Ten bits hold a signed component, with x in the lowest ten. 0x200 sets only its sign bit,
    // which is -512, and -512 / 511 would fall just below -1 without a clamp.
    EXPECT_EQ(detail::UnpackNormal(0x200u), Vec3(-1, 0, 0));  // -512 reads as -1
    const Color colors[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.3f, 0.6f, 0.9f, 0.5f}, {-1, 2, 0.002f, 0.998f}};
    for (const Color& c : colors) {
        const uint32_t p = detail::PackColor(c);
        const Color u = detail::UnpackColor(p);
        // The last colour tests the limits: -1 and 2 are clamped, 0.002 x 255 = 0.51 becomes 1,
        // and 0.998 x 255 = 254.49 becomes 254. Both roundings are off by nearly the half step
        // allowed.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(u[k], std::clamp(c[k], 0.0f, 1.0f), 0.5f / 255 + 1e-6f);
        EXPECT_EQ(detail::PackColor(u), p);
    }
}

TEST(MeshData, CompactKeepsNormalsAndColoursAtGpuPrecision) {
    struct Case {
        const char* name;
        bool dynamic;
        bool shrinks;
    };
    // Compact leaves a mesh marked dynamic as it is, so the second case expects no saving at all.
    for (const Case& c : {Case{"static", false, true}, Case{"dynamic", true, false}}) {
        SCOPED_TRACE(c.name);
        auto m = SkidSegment();
        m->MarkDynamic(c.dynamic);
        const std::vector<Color> colors = {
            {0.1f, 0.2f, 0.3f, 1}, {1, 1, 1, 1}, {0, 0.5f, 1, 0.25f}, {0.7f, 0.7f, 0.7f, 0}};
        m->SetColors(colors);
        // A copy, not a reference, because Compact rounds the stored normals and the originals are
        // needed for comparison.
        const std::vector<Vec3> normals = m->normals();
        const size_t before = MeasureAssetMemory().meshCpuBytes;
        const uint64_t revision = m->revision();
        m->Compact();
        // Measured before the arrays are looked at: normals() and colors() turn them back into
        // floats, and the saving would be gone.
        const size_t after = MeasureAssetMemory().meshCpuBytes;
        // A normal and a colour shrink from 12 + 16 bytes to 4 + 4, so four vertices save 80
        // bytes.
        EXPECT_EQ(before - after, c.shrinks ? 4 * (sizeof(Vec3) + sizeof(Color) - 8) : 0u);
        EXPECT_EQ(m->revision(), revision);  // what the GPU gets is the same
        ASSERT_EQ(m->normals().size(), 4u);
        ASSERT_EQ(m->colors().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(m->normals()[i][k], normals[i][k], 0.5f / 511 + 1e-6f);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(m->colors()[i][k], colors[i][k], 0.5f / 255 + 1e-6f);
        }
        EXPECT_EQ(MeasureAssetMemory().meshCpuBytes, before);  // read: floats again
        // New data after compacting replaces the packed copy.
        m->Compact();
        m->SetColors(std::vector<Color>(4, Color(0.3f, 0.3f, 0.3f, 1)));
        EXPECT_EQ(m->colors()[2], Color(0.3f, 0.3f, 0.3f, 1));
        // The normals have not been read since the second Compact, so a static mesh still holds
        // them packed. The rule that another vertex count drops the attributes must cover that
        // form too.
        m->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
        EXPECT_TRUE(m->normals().empty());
        EXPECT_TRUE(m->colors().empty());
    }
}

TEST(MeshData, CopiesShareNoGpuState) {
    auto a = SkidSegment();
    Mesh b(*a);
    EXPECT_EQ(b.vertices(), a->vertices());
    EXPECT_EQ(b.triangles(), a->triangles());
    EXPECT_FALSE(b.uploaded());
}

TEST(MaterialProperties, NamedFloatsColoursAndTextureTransforms) {
    MaterialDef def;
    def.color = {1, 0, 0, 1};
    def.floats = {{"_Intensity", 0.0f}};
    auto m = Material::Create(def);

    // A float stored as 0 and one that was never set both read as 0; only HasFloat tells them
    // apart.
    EXPECT_TRUE(m->HasFloat("_Intensity"));
    EXPECT_FALSE(m->HasFloat("_Glow"));
    EXPECT_EQ(m->GetFloat("_Glow"), 0.0f);  // absent reads as 0
    m->SetFloat("_Intensity", 1);
    m->SetFloat("_Intensity", 0.25f);
    EXPECT_EQ(m->GetFloat("_Intensity"), 0.25f);

    EXPECT_EQ(m->GetColor("_Color"), Color(1, 0, 0, 1));
    // The property names lead to the material's own fields: _Color to color, _EmissionColor to
    // emissionColor and _MainTex to mainTexture. Setting by name and reading the field must
    // therefore agree.
    m->SetColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(m->color, Color(0, 1, 0, 1));
    m->SetColor("_EmissionColor", {1, 0.5f, 0, 1});
    EXPECT_EQ(m->emissionColor, Color(1, 0.5f, 0, 1));

    EXPECT_EQ(m->GetTextureScale("_MainTex"), Vec2(1, 1));
    m->SetTextureOffset("_MainTex", {0.25f, 0.75f});
    m->SetTextureScale("_MainTex", {0.25f, 0.25f});
    EXPECT_EQ(m->GetTextureOffset("_MainTex"), Vec2(0.25f, 0.75f));
    EXPECT_EQ(m->GetTextureScale("_MainTex"), Vec2(0.25f, 0.25f));
    // Other slots are independent of the drawn one.
    m->SetTextureOffset("_DetailTex", {0.5f, 0.5f});
    EXPECT_EQ(m->GetTextureOffset("_MainTex"), Vec2(0.25f, 0.75f));
    EXPECT_EQ(m->GetTextureOffset("_DetailTex"), Vec2(0.5f, 0.5f));

    auto tex = Texture::Create({.name = "t", .width = 1, .height = 1, .pixels = {1, 2, 3, 4}});
    m->SetTexture("_MainTex", tex);
    EXPECT_EQ(m->mainTexture, tex);
    EXPECT_EQ(m->GetTexture("_MainTex"), tex);
    EXPECT_EQ(m->GetTexture("_BumpMap"), nullptr);

    // A copy (one brake-light material per car) changes independently.
    Material copy(*m);
    copy.SetFloat("_Intensity", 1);
    EXPECT_EQ(m->GetFloat("_Intensity"), 0.25f);
}

TEST(TexturePixels, ReadBackTopRowFirst) {
    // 1 x 2: top row red, bottom row blue.
    auto t = Texture::Create({.width = 1, .height = 2, .pixels = {255, 0, 0, 255, 0, 0, 255, 255}});
    EXPECT_EQ(t->GetPixel(0, 0), Color(1, 0, 0, 1));
    // Row 1 starts at byte 4 of the array, so y counts downwards from the top, unlike OpenGL's
    // usual bottom-up rows.
    EXPECT_EQ(t->GetPixel(0, 1), Color(0, 0, 1, 1));
}

class TextLayoutTest : public ::testing::Test {
protected:
    // Loaded once for the whole suite. If loading fails the pointer stays null, which is why the
    // tests assert it before use.
    static void SetUpTestSuite() { font_ = Font::Load(); }
    static void TearDownTestSuite() { font_.reset(); }
    static std::shared_ptr<Font> font_;

    struct Box {
        // The limits start inverted, so any vertex replaces them. Without vertices min stays above
        // max, which the ASSERT_LT in the anchor test catches.
        Vec2 min{1e9f}, max{-1e9f};
    };
    static Box BoundsOf(const std::vector<float>& quads) {
        Box b;
        // Each vertex is four floats, of which the first two are its position. The i + 3 bound
        // keeps the loop to whole vertices.
        for (size_t i = 0; i + 3 < quads.size(); i += 4) {
            b.min = glm::min(b.min, Vec2(quads[i], quads[i + 1]));
            b.max = glm::max(b.max, Vec2(quads[i], quads[i + 1]));
        }
        return b;
    }
};
std::shared_ptr<Font> TextLayoutTest::font_;

TEST_F(TextLayoutTest, FontCoversAsciiAndLatin1) {
    ASSERT_TRUE(font_);
    for (uint32_t cp : {uint32_t('G'), uint32_t('o'), uint32_t('!'), uint32_t('0'), 0xB0u, 0xE9u})
        EXPECT_NE(font_->Find(cp), nullptr) << cp;
    EXPECT_EQ(font_->Find(0x4E2D), nullptr);  // CJK is not in the atlas
    const Font::Glyph* g = font_->Find('G');
    // Only a plausible range is checked, because the exact width depends on the font.
    EXPECT_GT(g->advance, 0.3f);
    EXPECT_LT(g->advance, 1.2f);
}

TEST_F(TextLayoutTest, AnchorsPlaceTheBlockAroundTheOrigin) {
    ASSERT_TRUE(font_);
    struct Case {
        TextAnchor anchor;
        int col, row;  // 0 left/top, 1 centre, 2 right/bottom
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 0, 0},  {TextAnchor::MiddleCenter, 1, 1}, {TextAnchor::LowerRight, 2, 2},
        {TextAnchor::MiddleLeft, 0, 1}, {TextAnchor::UpperCenter, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        const Box b = BoundsOf(detail::LayoutText(*font_, "Go!", 1, c.anchor, TextAlignment::Left));
        ASSERT_LT(b.min.x, b.max.x);
        const float midX = (b.min.x + b.max.x) * 0.5f, midY = (b.min.y + b.max.y) * 0.5f;
        const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
        if (c.col == 0) {
            // The ink of a glyph seldom starts exactly at its origin, so a tenth of the text's
            // width is allowed.
            EXPECT_NEAR(b.min.x, 0, 0.1f * w);
        }
        if (c.col == 1) {
            EXPECT_NEAR(midX, 0, 0.1f * w);
        }
        if (c.col == 2) {
            EXPECT_NEAR(b.max.x, 0, 0.1f * w);
        }
        // Vertically the block is the line box (ascent to descent), not the ink.
        if (c.row == 0) {
            // With y pointing up, an upper anchor puts the block below 0. The ink starts a little
            // lower than the line box, because the ascent leaves room above the letters.
            EXPECT_TRUE(b.max.y <= 0.05f && b.max.y > -0.4f) << b.max.y;
        }
        if (c.row == 1) {
            // The letters do not sit in the middle of the line box, so this tolerance is wider
            // than the horizontal one.
            EXPECT_NEAR(midY, 0, 0.3f * h);
        }
        if (c.row == 2) {
            // The mirror of the upper case: the ink stays above 0 with the room for descenders
            // beneath it, up to 0.4.
            EXPECT_TRUE(b.min.y >= -0.05f && b.min.y < 0.4f) << b.min.y;
        }
    }
}

TEST_F(TextLayoutTest, LinesStackDownAndAlign) {
    ASSERT_TRUE(font_);
    const auto one = detail::LayoutText(*font_, "WWWW", 1, TextAnchor::UpperLeft, TextAlignment::Left);
    // The alignments may differ between the two layouts, because WWWW is the widest line and fills
    // the block either way. Only the short second line moves.
    const auto two = detail::LayoutText(*font_, "WWWW\ni", 1, TextAnchor::UpperLeft, TextAlignment::Right);
    // A glyph is two triangles, so 6 vertices of 4 floats, or 24 floats. The line break itself
    // adds no quad.
    EXPECT_EQ(two.size(), one.size() + 6 * 4);  // one more glyph quad
    const Box first = BoundsOf(one);
    // The "i" quad is the last one: below the first line and at its right end.
    const std::vector<float> iQuad(two.end() - 24, two.end());
    const Box i = BoundsOf(iQuad);
    EXPECT_LT(i.max.y, first.min.y + 0.3f);
    // Aligned left, the i would sit near x = 0, far from the end of four wide letters.
    EXPECT_GT(i.min.x, first.max.x - 0.5f);
    // Heights are counted in lines, so two lines measure 2. The width is that of the widest line,
    // to which the i adds nothing.
    EXPECT_EQ(font_->Measure("WWWW\ni").y, 2.0f);
    EXPECT_NEAR(font_->Measure("WWWW\ni").x, font_->Measure("WWWW").x, 1e-6);
}

TEST_F(TextLayoutTest, Utf8DegreeSignIsOneGlyph) {
    ASSERT_TRUE(font_);
    const auto q = detail::LayoutText(*font_, "9\xC2\xB0", 1, TextAnchor::UpperLeft, TextAlignment::Left);
    // The degree sign takes two bytes in UTF-8. Two glyphs give 48 floats, while reading byte by
    // byte would lay out three and give 72.
    EXPECT_EQ(q.size(), 2u * 6 * 4);
}

TEST(FontLoad, MissingFileGivesNoFont) {
    EXPECT_EQ(Font::Load({.path = "/nonexistent/font.ttf"}), nullptr);
    // This path is normally a short text file on Linux, so it covers a file that opens but holds
    // no font. Both failures are reported as null.
    EXPECT_EQ(Font::Load({.path = "/etc/hostname"}), nullptr);
}

}  // namespace
}  // namespace eng
