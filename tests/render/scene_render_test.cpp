// Small known scenes drawn offscreen on the software renderer, checked pixel by pixel:
// sky, sun-facing and averted faces, shadows against the shadow distance, texture
// offsets, front faces, cameras in viewport rectangles, emission, 3D text, screenshots.
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "render_fixture.h"

namespace eng::test {
namespace {

Color Mix(const Color& a, const Color& b, float t) { return a + (b - a) * t; }

void ExpectColorNear(const Color& got, const Color& want, float tol, const char* what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

Color PixelAt(const Image& img, const Vec2& p) { return img.Pixel(int(p.x), int(p.y)); }

// A quad in the x-y plane, 2 x 2, uv 0..1, wound clockwise as seen from -z (so a camera
// on -z looking along +z sees its front).
std::shared_ptr<Mesh> FacingQuad(bool reversed = false) {
    MeshDef def;
    def.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    def.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    def.triangles = reversed ? std::vector<uint32_t>{3, 1, 2, 3, 0, 1} : std::vector<uint32_t>{3, 2, 1, 3, 1, 0};
    def.recalculateNormals = true;
    return Mesh::Create(def);
}

// ---------------------------------------------------------------------------
TEST_F(RenderTest, SkyAboveTheHorizonFollowsTheGradientAndGroundBelowIt) {
    RenderSettings& s = renderer_->settings;
    s.sunGlow = 0;  // the gradient alone, so every row's colour is known
    s.skyZenith = {0.1f, 0.3f, 0.9f, 1};
    s.skyHorizon = {0.8f, 0.85f, 0.9f, 1};
    const float fov = 60;
    Object& cam = AddCamera({0, 1, 0}, {0, 1, 10}, fov);
    cam.Get<Camera>()->farClipPlane = 2000;
    AddMesh("Ground", CreatePlaneMesh({4000, 4000}), Flat({0.2f, 0.6f, 0.2f, 1}), {0, 0, 0});

    const Image img = Draw();
    const float tanHalf = std::tan(glm::radians(fov) * 0.5f);
    int skyRows = 0, groundRows = 0;
    for (int y = 0; y < kHeight; y += 3) {
        const float ndcY = 1.0f - 2.0f * (float(y) + 0.5f) / float(kHeight);
        const Vec3 dir = glm::normalize(Vec3(0, ndcY * tanHalf, 1));
        const Color px = img.Pixel(kWidth / 2, y);
        if (dir.y > 0.01f) {
            const float a = 1.0f - dir.y;
            ExpectColorNear(px, Mix(s.skyZenith, s.skyHorizon, a * a * a), 3.0f / 255, "sky row");
            ++skyRows;
        } else if (dir.y < -0.05f) {
            // Ground: green dominates, nothing of the sky's blue.
            EXPECT_GT(px.g, px.b + 0.2f) << "row " << y;
            ++groundRows;
        }
    }
    EXPECT_GT(skyRows, 15);
    EXPECT_GT(groundRows, 15);

    // A setting changed now shows in the next frame.
    s.skyZenith = {0.9f, 0.1f, 0.1f, 1};
    const Image red = Draw();
    EXPECT_GT(red.Pixel(kWidth / 2, 0).r, img.Pixel(kWidth / 2, 0).r + 0.3f);
}

// A large mesh is drawn run by run, only the runs in view: fewer triangles when most of
// it is behind the camera or beside the view, all of them when it is all in view, and in
// either case no hole in what the camera sees.
TEST_F(RenderTest, LargeMeshDrawsOnlyTheRunsInView) {
    struct Case {
        const char* name;
        Vec3 eye, target;
        bool whole;    // every triangle drawn (else the lower third of the picture is ground)
        double share;  // else at most this share of the triangles
    };
    // The plane's runs are strips across x, a row of quads each.
    const Case cases[] = {
        {"FromHighAbove", {0, 700, -1}, {0, 0, 0}, true, 1},
        {"StandingInTheMiddle", {0, 2, 0}, {0, 1.5f, 50}, false, 0.6},
        {"AtAnEdgeLookingIn", {0, 2, -195}, {0, 1.5f, 0}, false, 1},
        {"AtACornerLookingAcross", {190, 2, 190}, {150, 1.5f, 190}, false, 0.8},
        {"LowOverTheMiddleLookingDown", {0, 60, 0}, {0, 0, 30}, false, 0.6},
    };
    const size_t total = 64 * 64 * 2;
    AddMesh("Ground", CreatePlaneMesh({400, 400}, 64, 64), Flat({0.2f, 0.6f, 0.2f, 1}), {});
    Object& cam = AddCamera({0, 2, 0}, {0, 2, 10});
    cam.Get<Camera>()->farClipPlane = 2000;
    renderer_->settings.shadowDistance = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cam.transform().setPosition(k.eye);
        cam.transform().LookAt(k.target);
        const Image img = Draw();
        if (k.whole) {
            EXPECT_EQ(renderer_->stats().triangles, total);
            continue;
        }
        EXPECT_LE(double(renderer_->stats().triangles), k.share * double(total));
        EXPECT_GT(renderer_->stats().triangles, 0u);
        for (int y = kHeight * 2 / 3; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Color px = img.Pixel(x, y);
                ASSERT_GT(px.g, px.b + 0.1f) << "x " << x << " y " << y;
            }
    }
}

TEST_F(RenderTest, SunGlowBrightensTheSkyTowardsTheSun) {
    RenderSettings& s = renderer_->settings;
    s.sunDirection = {0, -0.3f, -1};  // travelling towards -z: the sun is ahead on +z
    s.sunGlow = 1;
    AddCamera({0, 0, 0}, {0, 0.3f, 1});
    const Image img = Draw();
    const Color towardsSun = img.Pixel(kWidth / 2, kHeight / 2);
    const Color aside = img.Pixel(4, kHeight / 2);
    EXPECT_GT(Luma(towardsSun), Luma(aside) + 0.15f);
}

TEST_F(RenderTest, FaceTowardsTheSunIsBrighterThanTheFaceAwayFromIt) {
    struct Case {
        Vec3 sunTravel;
        bool xFaceLit;  // else the -z face is the lit one
    };
    const Case cases[] = {{{-1, -0.4f, 0}, true}, {{0, -0.4f, 1}, false}};
    Object& cam = AddCamera({3, 2, -4}, {0, 0, 0});
    AddMesh("Cube", CreateBoxMesh({1, 1, 1}), Flat({0.8f, 0.8f, 0.8f, 1}), {0, 0, 0});
    const Camera& c = *cam.Get<Camera>();
    const Vec2 xFace = ScreenPixel(c, {0.5f, 0, 0});
    const Vec2 zFace = ScreenPixel(c, {0, 0, -0.5f});
    for (const Case& k : cases) {
        renderer_->settings.sunDirection = k.sunTravel;
        const Image img = Draw();
        const float x = Luma(PixelAt(img, xFace)), z = Luma(PixelAt(img, zFace));
        if (k.xFaceLit) EXPECT_GT(x, z + 0.25f);
        else EXPECT_GT(z, x + 0.25f);
        // The averted face still gets ambient light: dim, not black.
        EXPECT_GT(std::min(x, z), 0.15f);
    }
}

TEST_F(RenderTest, ShadowIsDrawnWithinTheShadowDistanceOnly) {
    RenderSettings& s = renderer_->settings;
    s.sunDirection = {0.6f, -1, 0};  // the shadow lands 1.2 m to +x of the caster
    s.shadowStrength = 1;
    Object& cam = AddCamera({0, 8, -10}, {0, 0, 0});
    AddMesh("Ground", CreatePlaneMesh({40, 40}), Flat({0.7f, 0.7f, 0.7f, 1}), {0, 0, 0});
    AddMesh("Caster", CreateBoxMesh({1, 0.2f, 1}), Flat({0.5f, 0.2f, 0.2f, 1}), {0, 2, 0});
    const Camera& c = *cam.Get<Camera>();
    // Both spots are equally far from the camera, one in the shadow, one in the open.
    const Vec2 shadowSpot = ScreenPixel(c, {1.2f, 0, 0});
    const Vec2 openSpot = ScreenPixel(c, {-1.2f, 0, 0});
    // Distance along the view, which is how the shadow distance is measured: 12.8 m.
    const float spotDistance = glm::dot(Vec3(1.2f, 0, 0) - Vec3(0, 8, -10), c.transform().forward());

    struct Frame {
        float shadowDistance;
        bool shadowed;
    };
    // Consecutive frames of one scene: each change shows in the very next frame.
    const Frame frames[] = {
        {50, true}, {spotDistance - 0.5f, false}, {spotDistance + 1.5f, true}, {0, false}, {150, true}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.shadowDistance);
        s.shadowDistance = f.shadowDistance;
        const Image img = Draw();
        const float inShadow = Luma(PixelAt(img, shadowSpot));
        const float open = Luma(PixelAt(img, openSpot));
        if (f.shadowed) {
            EXPECT_LT(inShadow, open * 0.7f);
        } else {
            EXPECT_NEAR(inShadow, open, 0.02f);
        }
    }
}

TEST_F(RenderTest, ReceiveShadowsOffKeepsTheGroundLit) {
    renderer_->settings.sunDirection = {0.6f, -1, 0};
    renderer_->settings.shadowStrength = 1;
    Object& cam = AddCamera({0, 8, -10}, {0, 0, 0});
    Object& ground = AddMesh("Ground", CreatePlaneMesh({40, 40}), Flat({0.7f, 0.7f, 0.7f, 1}), {});
    Object& caster = AddMesh("Caster", CreateBoxMesh({1, 0.2f, 1}), Flat({1, 1, 1, 1}), {0, 2, 0});
    const Camera& c = *cam.Get<Camera>();
    const Vec2 shadowSpot = ScreenPixel(c, {1.2f, 0, 0}), openSpot = ScreenPixel(c, {-1.2f, 0, 0});

    struct Case {
        bool receive, cast, shadowed;
    };
    for (const Case k : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        ground.Get<MeshRenderer>()->receiveShadows = k.receive;
        caster.Get<MeshRenderer>()->castShadows = k.cast;
        const Image img = Draw();
        const float a = Luma(PixelAt(img, shadowSpot)), b = Luma(PixelAt(img, openSpot));
        if (k.shadowed) EXPECT_LT(a, b * 0.7f) << k.receive << k.cast;
        else EXPECT_NEAR(a, b, 0.02f) << k.receive << k.cast;
    }
}

TEST_F(RenderTest, TextureOffsetAndScaleShiftTheImage) {
    const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), yellow(1, 1, 0, 1);
    // 2 x 1: left red, right green. 1 x 2: top blue, bottom yellow.
    TextureDef wide{.name = "wide",
                    .width = 2,
                    .height = 1,
                    .pixels = {255, 0, 0, 255, 0, 255, 0, 255},
                    .mipmaps = false,
                    .wrap = TextureWrap::Repeat,
                    .filter = TextureFilter::Point};
    TextureDef tall{.name = "tall",
                    .width = 1,
                    .height = 2,
                    .pixels = {0, 0, 255, 255, 255, 255, 0, 255},
                    .mipmaps = false,
                    .wrap = TextureWrap::Repeat,
                    .filter = TextureFilter::Point};
    auto wideTex = Texture::Create(wide), tallTex = Texture::Create(tall);

    MaterialDef def;
    def.unlit = true;
    def.mainTexture = wideTex;
    auto mat = Material::Create(def);
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    Camera& c = *cam.Get<Camera>();
    c.orthographic = true;
    c.orthographicSize = 1;
    AddMesh("Quad", FacingQuad(), mat, {0, 0, 0});
    const Vec2 left = ScreenPixel(c, {-0.5f, 0, 0}), right = ScreenPixel(c, {0.5f, 0, 0});
    const Vec2 top = ScreenPixel(c, {0, 0.5f, 0}), bottom = ScreenPixel(c, {0, -0.5f, 0});

    struct Case {
        std::shared_ptr<Texture> tex;
        Vec2 offset, scale;
        Color a, b;  // left/right for the wide texture, top/bottom for the tall one
    };
    const Case cases[] = {
        {wideTex, {0, 0}, {1, 1}, red, green},         {wideTex, {0.5f, 0}, {1, 1}, green, red},
        {wideTex, {-0.5f, 0}, {1, 1}, green, red},     {wideTex, {0, 0}, {0.5f, 1}, red, red},
        {wideTex, {0.5f, 0}, {0.5f, 1}, green, green}, {tallTex, {0, 0}, {1, 1}, blue, yellow},
        {tallTex, {0, 0.5f}, {1, 1}, yellow, blue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.tex->name() << " offset " << k.offset.x << "," << k.offset.y << " scale "
                                        << k.scale.x);
        mat->SetTexture("_MainTex", k.tex);
        mat->SetTextureOffset("_MainTex", k.offset);
        mat->SetTextureScale("_MainTex", k.scale);
        const Image img = Draw();
        const bool isWide = k.tex == wideTex;
        ExpectColorNear(PixelAt(img, isWide ? left : top), k.a, 0.01f, "first");
        ExpectColorNear(PixelAt(img, isWide ? right : bottom), k.b, 0.01f, "second");
    }
}

TEST_F(RenderTest, OnlyFrontFacesAreDrawnUnlessDoubleSided) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    MaterialDef def;
    def.unlit = true;
    def.color = {1, 1, 1, 1};
    auto mat = Material::Create(def);
    Object& quad = AddMesh("Quad", FacingQuad(), mat, {0, 0, 0});
    const Vec2 centre(kWidth / 2, kHeight / 2);

    struct Case {
        bool reversed, doubleSided, visible;
    };
    for (const Case k : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}}) {
        quad.Get<MeshRenderer>()->mesh = FacingQuad(k.reversed);
        mat->doubleSided = k.doubleSided;
        const float l = Luma(PixelAt(Draw(), centre));
        if (k.visible) EXPECT_GT(l, 0.9f) << k.reversed << k.doubleSided;
        else EXPECT_LT(l, 0.05f) << k.reversed << k.doubleSided;
    }
}

TEST_F(RenderTest, SecondCameraDrawsIntoItsViewportRectInDepthOrder) {
    Object& mainCam = AddCamera({0, 0, -5}, {0, 0, 0});
    Camera& main = *mainCam.Get<Camera>();
    main.clearFlags = CameraClear::SolidColor;
    main.backgroundColor = {1, 0, 0, 1};
    main.cullingMask = ~(1u << 3);

    Object& miniCam = AddCamera({0, 20, 0.01f}, {0, 0, 0});
    Camera& mini = *miniCam.Get<Camera>();
    mini.clearFlags = CameraClear::SolidColor;
    mini.backgroundColor = {0, 0, 1, 1};
    mini.rect = {0.75f, 0.0f, 0.25f, 0.5f};  // the right quarter, lower half
    mini.cullingMask = 1u << 3;

    MaterialDef unlitGreen;
    unlitGreen.unlit = true;
    unlitGreen.color = {0, 1, 0, 1};
    Object& marker = AddMesh("Marker", CreateBoxMesh({4, 1, 4}), Material::Create(unlitGreen), {});
    marker.layer = 3;  // only the minimap sees it

    // Pixel rows from the top: the mini view spans rows 60..119 and columns 120..159.
    const Vec2 miniCentre(140, 90), miniCorner(157, 118), outside(100, 90), above(140, 30);
    struct Case {
        float miniDepth;
        bool miniOnTop;
    };
    for (const Case k : {Case{1, true}, Case{-1, false}}) {
        SCOPED_TRACE(k.miniDepth);
        mini.depth = k.miniDepth;
        const Image img = Draw();
        if (k.miniOnTop) {
            ExpectColorNear(PixelAt(img, miniCentre), {0, 1, 0, 1}, 0.01f, "marker in mini view");
            ExpectColorNear(PixelAt(img, miniCorner), {0, 0, 1, 1}, 0.01f, "mini background");
        } else {
            // Drawn first, then wiped by the full-screen camera's clear.
            ExpectColorNear(PixelAt(img, miniCentre), {1, 0, 0, 1}, 0.01f, "covered");
        }
        ExpectColorNear(PixelAt(img, outside), {1, 0, 0, 1}, 0.01f, "main view left of it");
        ExpectColorNear(PixelAt(img, above), {1, 0, 0, 1}, 0.01f, "main view above it");
    }
    EXPECT_EQ(renderer_->stats().cameras, 2);
}

TEST_F(RenderTest, IntensityLightsAnEmissiveMaterial) {
    RenderSettings& s = renderer_->settings;
    s.sunIntensity = 0;
    s.ambientSky = s.ambientGround = {0.2f, 0.2f, 0.2f, 1};
    MaterialDef def;
    def.color = {0.6f, 0.05f, 0.05f, 1};
    def.floats = {{"_Intensity", 0}};
    auto brake = Material::Create(def);
    AddCamera({0, 0, -4}, {0, 0, 0});
    AddMesh("BrakeLight", CreateBoxMesh({1, 1, 1}), brake, {});
    const Vec2 centre(kWidth / 2, kHeight / 2);

    const float off = PixelAt(Draw(), centre).r;
    brake->SetFloat("_Intensity", 1);
    const float on = PixelAt(Draw(), centre).r;
    brake->emissionColor = {0, 0, 0, 1};  // no emission colour: intensity does nothing
    const float noColour = PixelAt(Draw(), centre).r;

    EXPECT_NEAR(off, 0.6f * 0.2f, 0.02f);
    EXPECT_NEAR(on, 0.6f * 0.2f + 0.6f, 0.02f);
    EXPECT_NEAR(noColour, off, 0.01f);
}

// Fog is the scene's, but a material may stay out of it. Two materials that draw with the
// same program, side by side in one frame, in either order; plain and textured (a
// textured receiver of shadows has a fog-free program for what lies short of the fog).
class FogTest : public RenderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FogTest, FogCoversOnlyMaterialsThatTakeIt) {
    RenderSettings& s = renderer_->settings;
    s.sunIntensity = 0;
    s.ambientSky = s.ambientGround = {1, 1, 1, 1};
    s.fogColor = {0, 0, 1, 1};
    s.fogStart = 2;
    s.fogEnd = 6;
    s.fogMax = 0.5f;  // far beyond the end: half fog colour
    Object& cam = AddCamera({0, 0, -20}, {0, 0, 0});
    auto fogged = Flat({1, 0, 0, 1});
    auto clear = Flat({1, 0, 0, 1});
    clear->fog = false;
    if (GetParam()) {
        auto white = Texture::Create({.width = 1, .height = 1, .pixels = {255, 255, 255, 255}});
        fogged->mainTexture = clear->mainTexture = white;
    }
    AddMesh("Left", FacingQuad(), fogged, {-1.5f, 0, 0});
    AddMesh("Right", FacingQuad(), clear, {1.5f, 0, 0});
    const Camera& c = *cam.Get<Camera>();
    const Vec2 left = ScreenPixel(c, {-1.5f, 0, 0}), right = ScreenPixel(c, {1.5f, 0, 0});
    struct Case {
        bool sceneFog;
        float nearDepth;  // the camera's distance: before the fog starts or well past its end
        Color left, right;
    };
    const Case cases[] = {
        {true, 20, {0.5f, 0, 0.5f, 1}, {1, 0, 0, 1}},
        {true, 1.5f, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {false, 20, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {true, 20, {0.5f, 0, 0.5f, 1}, {1, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "fog " << k.sceneFog << " at " << k.nearDepth);
        s.fog = k.sceneFog;
        cam.transform().setPosition({0, 0, -k.nearDepth});
        const Camera& cc = *cam.Get<Camera>();
        const Vec2 l = k.nearDepth == 20 ? left : ScreenPixel(cc, {-1.5f, 0, 0});
        const Vec2 r = k.nearDepth == 20 ? right : ScreenPixel(cc, {1.5f, 0, 0});
        const Image img = Draw();
        ExpectColorNear(PixelAt(img, l), k.left, 0.02f, "fogged material");
        ExpectColorNear(PixelAt(img, r), k.right, 0.02f, "fog-free material");
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, FogTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Textured" : "Plain"; });

TEST_F(RenderTest, TransparentAndCutoutMaterials) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    // Left texel opaque white, right texel fully transparent.
    auto tex = Texture::Create({.width = 2,
                                .height = 1,
                                .pixels = {255, 255, 255, 255, 255, 255, 255, 0},
                                .mipmaps = false,
                                .filter = TextureFilter::Point});
    MaterialDef def;
    def.unlit = true;
    def.mainTexture = tex;
    auto mat = Material::Create(def);
    AddMesh("Quad", FacingQuad(), mat, {});
    const Camera& c = *cam.Get<Camera>();
    const Vec2 left = ScreenPixel(c, {-0.5f, 0, 0}), right = ScreenPixel(c, {0.5f, 0, 0});

    mat->blend = BlendMode::Cutout;
    Image img = Draw();
    EXPECT_GT(Luma(PixelAt(img, left)), 0.95f);
    EXPECT_LT(Luma(PixelAt(img, right)), 0.05f);

    mat->blend = BlendMode::Transparent;
    mat->color = {1, 1, 1, 0.5f};
    img = Draw();
    EXPECT_NEAR(Luma(PixelAt(img, left)), 0.5f, 0.02f);
    EXPECT_LT(Luma(PixelAt(img, right)), 0.05f);
}

TEST_F(RenderTest, TextMeshDrawsItsTextAroundItsAnchor) {
    Object& cam = AddCamera({0, 0, -6}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    Object& label = engine_->CreateObject("Countdown");
    TextMesh& text = label.Add<TextMesh>();
    text.text = "3";
    text.color = {1, 1, 0, 1};
    text.characterSize = 2;
    const Vec2 anchor = ScreenPixel(*cam.Get<Camera>(), {0, 0, 0});

    // Bounding box of the yellow pixels.
    auto inkBox = [&](const Image& img, Vec2& lo, Vec2& hi) {
        lo = Vec2(1e9f);
        hi = Vec2(-1e9f);
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Color p = img.Pixel(x, y);
                if (p.r > 0.5f && p.g > 0.5f && p.b < 0.3f) {
                    lo = glm::min(lo, Vec2(x, y));
                    hi = glm::max(hi, Vec2(x, y));
                    ++n;
                }
            }
        return n;
    };
    Vec2 lo, hi;
    ASSERT_GT(inkBox(Draw(), lo, hi), 50);
    EXPECT_NEAR((lo.x + hi.x) * 0.5f, anchor.x, 4);  // centred on its object
    EXPECT_NEAR((lo.y + hi.y) * 0.5f, anchor.y, 8);

    text.anchor = TextAnchor::LowerLeft;
    ASSERT_GT(inkBox(Draw(), lo, hi), 50);
    EXPECT_GE(lo.x, anchor.x - 1);  // right of the anchor
    EXPECT_LE(hi.y, anchor.y + 1);  // above it (rows grow downwards)

    text.text = "Go!";
    Vec2 lo2, hi2;
    ASSERT_GT(inkBox(Draw(), lo2, hi2), 50);
    EXPECT_GT(hi2.x - lo2.x, (hi.x - lo.x) * 2);  // three glyphs are wider than one

    text.enabled = false;
    EXPECT_EQ(inkBox(Draw(), lo, hi), 0);
}

TEST_F(RenderTest, ObjectsOutsideTheViewAreCulled) {
    AddCamera({0, 0, 0}, {0, 0, 1});
    AddMesh("Ahead", CreateBoxMesh({1, 1, 1}), Flat({1, 1, 1, 1}), {0, 0, 5});
    AddMesh("Behind", CreateBoxMesh({1, 1, 1}), Flat({1, 1, 1, 1}), {0, 0, -5});
    AddMesh("FarLeft", CreateBoxMesh({1, 1, 1}), Flat({1, 1, 1, 1}), {-50, 0, 5});
    // Straddling the left edge of the view: partly visible, so drawn.
    AddMesh("Edge", CreateBoxMesh({1, 1, 1}), Flat({1, 1, 1, 1}), {-4.2f, 0, 5});
    renderer_->settings.shadowDistance = 0;
    Draw();
    EXPECT_EQ(renderer_->stats().culled, 2);
    EXPECT_EQ(renderer_->stats().triangles, 24u);  // two boxes of 12
}

TEST_F(RenderTest, InactiveObjectsAndDisabledRenderersAreNotDrawn) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    cam.Get<Camera>()->clearFlags = CameraClear::SolidColor;
    cam.Get<Camera>()->backgroundColor = {0, 0, 0, 1};
    MaterialDef def;
    def.unlit = true;
    Object& quad = AddMesh("Quad", FacingQuad(), Material::Create(def), {});
    const Vec2 centre(kWidth / 2, kHeight / 2);
    EXPECT_GT(Luma(PixelAt(Draw(), centre)), 0.9f);
    quad.SetActive(false);
    EXPECT_LT(Luma(PixelAt(Draw(), centre)), 0.05f);
    quad.SetActive(true);
    EXPECT_GT(Luma(PixelAt(Draw(), centre)), 0.9f);
    quad.Get<MeshRenderer>()->enabled = false;
    EXPECT_LT(Luma(PixelAt(Draw(), centre)), 0.05f);
    // A disabled camera draws nothing at all: the frame is black.
    quad.Get<MeshRenderer>()->enabled = true;
    cam.Get<Camera>()->enabled = false;
    EXPECT_LT(Luma(PixelAt(Draw(), centre)), 0.05f);
    EXPECT_EQ(renderer_->stats().cameras, 0);
}

TEST_F(RenderTest, ScreenshotPngHoldsWhatTheTargetShows) {
    AddCamera({3, 2, -4}, {0, 0, 0});
    AddMesh("Ground", CreatePlaneMesh({20, 20}), Flat({0.3f, 0.5f, 0.3f, 1}), {0, -0.5f, 0});
    AddMesh("Cube", CreateBoxMesh({1, 1, 1}), Flat({0.8f, 0.3f, 0.2f, 1}), {});
    renderer_->Render();
    const Image img = renderer_->ReadPixels();
    const std::string path = std::string(TORQUELINE_TEST_TMP) + "_render_screenshot.png";
    ASSERT_TRUE(renderer_->SaveScreenshot(path));
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    const std::vector<uint8_t> bytes(png, png + size_t(w) * size_t(h) * 4);
    stbi_image_free(png);
    std::remove(path.c_str());
    EXPECT_EQ(bytes, img.rgba);
    // Opaque everywhere, and the sky is at the top of the image, not the bottom.
    for (size_t i = 3; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i], 255);
    const Color top = img.Pixel(2, 2), bottom = img.Pixel(2, kHeight - 3);
    EXPECT_GT(top.b, top.g);
    EXPECT_GT(bottom.g, bottom.b);
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

// Scenery's shadows come from a map kept between frames; moving casters from one drawn
// every frame. Both must show the shadow where the caster is now.
class ShadowCacheTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        RenderSettings& s = renderer_->settings;
        s.sunDirection = {0, -1, 0.0001f};  // straight down: a shadow lies under its caster
        s.shadowStrength = 1;
        s.shadowDistance = 60;
        camera_ = &AddCamera({0, 10, -12}, {0, 0, 0});
        AddMesh("Ground", CreatePlaneMesh({80, 80}), Flat({0.7f, 0.7f, 0.7f, 1}), {});
    }
    // Brightness of the ground under a world point (x, z).
    float GroundAt(const Image& img, float x, float z) {
        const Vec2 p = ScreenPixel(*camera_->Get<Camera>(), {x, 0, z});
        return Luma(img.Pixel(int(p.x), int(p.y)));
    }
    Object* camera_ = nullptr;
};

TEST_F(ShadowCacheTest, MovingCasterCastsWhereItIsNow) {
    Object& car = AddMesh("Car", CreateBoxMesh({1.5f, 0.5f, 1.5f}), Flat({1, 1, 1, 1}), {-3, 3, 0});
    // Hidden from the camera by nothing: the box floats high, its shadow is on the ground.
    for (float x : {-3.0f, 0.0f, 3.0f, 1.5f}) {
        SCOPED_TRACE(x);
        car.transform().setPosition({x, 3, 0});
        const Image img = Draw();
        EXPECT_LT(GroundAt(img, x, -0.2f), 0.7f * GroundAt(img, x, -3));
        // Where it was a moment ago there is no shadow left.
        EXPECT_NEAR(GroundAt(img, x - 3, -0.2f), GroundAt(img, x - 3, -3), 0.02f);
    }
}

// A program compiled mid-race stalls its frame for tens of milliseconds on llvmpipe: what
// a scene's materials need is compiled with its first frame, and nothing a race does later
// (a car driving into the moving casters' map, brake lights, the fog, the shadow
// distance, the camera closing in) needs another.
TEST_F(ShadowCacheTest, NoProgramIsCompiledAfterTheFirstFrame) {
    RenderSettings& s = renderer_->settings;
    s.fog = true;
    s.fogStart = 20;
    s.fogEnd = 80;
    MaterialDef brakeDef;
    brakeDef.color = {0.6f, 0.1f, 0.1f, 1};
    brakeDef.emissionColor = {1, 0, 0, 1};
    brakeDef.floats = {{"_Intensity", 0}};
    auto brake = Material::Create(brakeDef);
    MaterialDef paintDef;
    paintDef.color = {0.2f, 0.3f, 0.8f, 1};
    paintDef.specular = 0.5f;
    paintDef.reflectivity = 0.3f;
    paintDef.mainTexture = Texture::Create({.width = 1, .height = 1, .pixels = {255, 255, 255, 255}});
    // The car starts beyond the shadow distance (60 m), so its first frame draws it unshadowed.
    Object& car = AddMesh("Car", CreateBoxMesh({1.5f, 0.5f, 1.5f}), Flat({1, 1, 1, 1}), {0, 1, 80});
    car.Get<MeshRenderer>()->materials = {Material::Create(paintDef)};
    Object& light = AddMesh("BrakeLight", CreateBoxMesh({0.3f, 0.3f, 0.1f}), brake, {0, 1, 79});
    Object& cam = *camera_;

    const RenderStats first = (Draw(), renderer_->stats());
    EXPECT_GT(first.programsCompiled, 0);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the car comes into the shadows",
         [&] {
             car.transform().setPosition({0, 1, 0});
         }},
        {"brake lights on", [&] { brake->SetFloat("_Intensity", 2); }},
        {"the lights move too",
         [&] {
             light.transform().setPosition({0, 1, -1});
         }},
        {"camera closes in, out of the fog",
         [&] {
             cam.transform().setPosition({0, 3, -5});
         }},
        {"fog off", [&] { s.fog = false; }},
        {"shadow distance short", [&] { s.shadowDistance = 2; }},
        {"shadows back, fog on",
         [&] {
             s.shadowDistance = 60;
             s.fog = true;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Draw();
        EXPECT_EQ(renderer_->stats().programsCompiled, 0);
    }
}

TEST_F(ShadowCacheTest, SceneryMapIsKeptUntilTheBoxMovesOrSceneryChanges) {
    Object& tree = AddMesh("Tree", CreateBoxMesh({1, 4, 1}), Flat({1, 1, 1, 1}), {2, 6, 0});
    Draw();
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
    Draw();
    EXPECT_FALSE(renderer_->stats().shadowMapRedrawn);  // nothing changed: kept
    const float shadowed = GroundAt(Draw(), 2, -0.2f);
    EXPECT_LT(shadowed, 0.7f * GroundAt(Draw(), 2, -3));

    // A small camera move stays within the light box's grid cell.
    camera_->transform().setPosition({0.5f, 10, -12});
    Draw();
    EXPECT_FALSE(renderer_->stats().shadowMapRedrawn);
    // A long one does not.
    camera_->transform().setPosition({60, 10, -12});
    Draw();
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
    camera_->transform().setPosition({0, 10, -12});
    Draw();

    // Scenery switched off, or removed: its shadow goes in the next frame.
    tree.Get<MeshRenderer>()->castShadows = false;
    Image img = Draw();
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
    EXPECT_NEAR(GroundAt(img, 2, -0.2f), GroundAt(img, 2, -3), 0.02f);
    tree.Get<MeshRenderer>()->castShadows = true;
    img = Draw();
    EXPECT_LT(GroundAt(img, 2, -0.2f), 0.7f * GroundAt(img, 2, -3));
    engine_->DestroyImmediate(&tree);
    img = Draw();
    EXPECT_NEAR(GroundAt(img, 2, -0.2f), GroundAt(img, 2, -3), 0.02f);

    // So does changing the sun.
    renderer_->settings.sunDirection = {0.3f, -1, 0};
    Draw();
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
}

TEST_F(ShadowCacheTest, MovingCastersMapHoldsOnlyTheMovingCasters) {
    // Scenery all round, up to well past the scenery map's box (about 192 m across here,
    // centred 11 m ahead of the origin), and a wide moving caster by each side of that box in turn: the moving
    // casters' map fitted round it reaches out of the box, but the scenery there shadows
    // nothing the box covers, and the scenery inside it is in the kept map already.
    for (float x = -150; x <= 150; x += 6)
        for (float z = -150; z <= 150; z += 6)
            if (std::abs(x) > 20 || std::abs(z) > 20)
                AddMesh("Rock", CreateBoxMesh({1, 1, 1}), Flat({1, 1, 1, 1}), {x, 0.5f, z});
    Object& car = AddMesh("Car", CreateBoxMesh({20, 0.5f, 20}), Flat({1, 1, 1, 1}), {0, 3, 0});
    Draw();
    Draw();  // the car stood still for the scenery map: let it move now
    const Vec3 places[] = {{0, 3, 0}, {96, 3, 0}, {-96, 3, 10}, {0, 3, 106}, {10, 3, -84}, {96, 3, 106}};
    int kept = 0;
    for (const Vec3& p : places) {
        SCOPED_TRACE(p.x * 1000 + p.z);
        car.transform().setPosition(p);
        Draw();
        if (renderer_->stats().shadowMapRedrawn) continue;  // then the count holds the scenery
        ++kept;
        EXPECT_EQ(renderer_->stats().shadowTriangles, 12u);
    }
    EXPECT_GE(kept, 4);
}

TEST_F(ShadowCacheTest, MovingCastersThatLookSmallCastNoShadow) {
    // The camera stands about 15 m from the origin. A caster's bounding radius over its
    // distance decides: small and far is left out, small and near or big and far is drawn.
    struct Case {
        float size;  // edge of a cube
        Vec3 at;
        bool drawn;
    };
    const Case cases[] = {
        {0.6f, {0, 3, 0}, true},    // 0.5 m radius at 13 m
        {0.6f, {0, 3, 60}, false},  // at 73 m
        {4.0f, {0, 3, 60}, true},   // 3.5 m radius at 71 m
        {0.6f, {0, 3, 20}, true},   // at 33 m: still over the limit
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at.z * 10 + k.size);
        Object& caster = AddMesh("Caster", CreateBoxMesh(Vec3(k.size)), Flat({1, 1, 1, 1}), k.at);
        Draw();  // the scenery map, with the caster still in it
        caster.transform().setPosition(k.at + Vec3(0.5f, 0, 0));
        Draw();  // it moves: out of the scenery map
        caster.transform().setPosition(k.at);
        Draw();
        ASSERT_FALSE(renderer_->stats().shadowMapRedrawn);
        EXPECT_EQ(renderer_->stats().shadowTriangles, k.drawn ? 12u : 0u);
        engine_->DestroyImmediate(&caster);
    }
}

TEST_F(ShadowCacheTest, SceneryMapOutlastsAWideningViewButNotAMuchNarrowerOne) {
    // A chase camera's view widens with speed: while the light box still holds the wider
    // view the map is kept; a view so narrow that the box is far too big for it gets a
    // fitting one, and so does one too wide for the box.
    struct Case {
        float fov;
        bool redrawn;
    };
    const Case cases[] = {{60, false}, {64, false}, {58, false}, {20, true}, {60, true}, {110, true}};
    AddMesh("Tree", CreateBoxMesh({1, 4, 1}), Flat({1, 1, 1, 1}), {2, 6, 0});
    Draw();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fov);
        camera_->Get<Camera>()->fieldOfView = k.fov;
        const Image img = Draw();
        EXPECT_EQ(renderer_->stats().shadowMapRedrawn, k.redrawn);
        // Either way the tree's shadow is where it belongs.
        EXPECT_LT(GroundAt(img, 2, -0.2f), 0.7f * GroundAt(img, 2, -3));
    }
}

TEST_F(ShadowCacheTest, SceneryThatStartsMovingLeavesTheCachedMap) {
    // Stood still when the map was drawn, then drives off: no shadow stays behind.
    Object& car = AddMesh("Car", CreateBoxMesh({1.5f, 0.5f, 1.5f}), Flat({1, 1, 1, 1}), {-2, 3, 0});
    Draw();
    car.transform().setPosition({2, 3, 0});
    const Image img = Draw();
    EXPECT_NEAR(GroundAt(img, -2, -0.2f), GroundAt(img, -2, -3), 0.02f);
    EXPECT_LT(GroundAt(img, 2, -0.2f), 0.7f * GroundAt(img, 2, -3));
}

}  // namespace
}  // namespace eng::test

namespace eng::test {
namespace {

// A depth pass needs no per-material state for plain opaque submeshes, so a caster's runs
// of them go in one draw; cut-out and double-sided ones still draw alone, transparent ones
// cast nothing. Whatever the grouping, the shadow is the caster's.
struct CasterCase {
    const char* name;
    BlendMode middle;  // the blend of the middle of three submeshes
    bool middleDoubleSided;
    int casterDraws;
    bool shadowed;  // a transparent middle takes the box's top with it
};

class CasterRunTest : public ShadowCacheTest, public ::testing::WithParamInterface<CasterCase> {};

TEST_P(CasterRunTest, PlainOpaqueSubmeshesShareOneShadowDraw) {
    const CasterCase& k = GetParam();
    // A box whose twelve triangles are split four by four into three submeshes.
    std::shared_ptr<Mesh> box = CreateBoxMesh({2, 0.5f, 2});
    const std::vector<uint32_t> all = box->triangles(0);
    ASSERT_EQ(all.size(), 36u);
    box->SetSubMeshCount(3);
    for (int i = 0; i < 3; ++i)
        box->SetTriangles(std::vector<uint32_t>(all.begin() + i * 12, all.begin() + (i + 1) * 12), i);
    auto white = Texture::Create({.width = 1, .height = 1, .pixels = {255, 255, 255, 255}, .mipmaps = false});
    auto middle = Material::Create(
        {.color = {1, 1, 1, 1}, .mainTexture = white, .blend = k.middle, .doubleSided = k.middleDoubleSided});
    Object& caster = AddMesh("Caster", box, Flat({1, 1, 1, 1}), {0, 3, 0});
    caster.Get<MeshRenderer>()->materials = {Flat({1, 1, 1, 1}), middle, Flat({1, 1, 1, 1})};

    const Image img = Draw();  // the first frame draws the scenery's map: ground and caster
    EXPECT_TRUE(renderer_->stats().shadowMapRedrawn);
    EXPECT_EQ(renderer_->stats().shadowDrawCalls, 1 + k.casterDraws);
    if (k.shadowed) EXPECT_LT(GroundAt(img, 0, -0.2f), 0.7f * GroundAt(img, 4, -3));
    else EXPECT_NEAR(GroundAt(img, 0, -0.2f), GroundAt(img, 4, -3), 0.02f);
}

const CasterCase kCasterCases[] = {
    {"AllOpaque", BlendMode::Opaque, false, 1, true},
    {"CutoutBetween", BlendMode::Cutout, false, 3, true},
    {"DoubleSidedBetween", BlendMode::Opaque, true, 3, true},
    {"TransparentBetween", BlendMode::Transparent, false, 2, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, CasterRunTest, ::testing::ValuesIn(kCasterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A background renderer (a sky dome round the camera) fills only what the scene leaves:
// objects in front of it still show, and it covers what would be the renderer's own sky.
TEST_F(RenderTest, BackgroundDomeFillsOnlyWhatTheSceneLeaves) {
    Object& cam = AddCamera({0, 0, -5}, {0, 0, 0});
    MaterialDef skyDef;
    skyDef.color = {1, 0, 1, 1};
    skyDef.unlit = true;
    skyDef.doubleSided = true;
    Object& dome = AddMesh("Dome", CreateSphereMesh(1, 12), Material::Create(skyDef), {0, 0, -5});
    dome.transform().setLocalScale(Vec3(500));
    dome.Get<MeshRenderer>()->background = true;
    dome.Get<MeshRenderer>()->castShadows = false;
    AddMesh("Quad", FacingQuad(), Flat({0.2f, 0.8f, 0.2f, 1}), {});
    const Image img = Draw();
    const Camera& c = *cam.Get<Camera>();
    const Color centre = PixelAt(img, ScreenPixel(c, {0, 0, 0})), corner = img.Pixel(2, 2);
    EXPECT_GT(centre.g, centre.r + 0.2f);  // the quad, not the dome
    ExpectColorNear(corner, {1, 0, 1, 1}, 0.03f, "dome where nothing else is");
}

}  // namespace
}  // namespace eng::test
