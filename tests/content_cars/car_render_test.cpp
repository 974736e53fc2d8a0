// The cars drawn by the renderer, offscreen on Mesa's software rasteriser: each one stands
// in the picture in its own proportions, its brake lights glow when lit and nowhere else,
// and a sheet of views of every car is written to /tmp/cars/ for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content/cars/car_builder.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace {

using namespace content;
using eng::Vec3;

constexpr int kWidth = 640, kHeight = 400;

struct CarRender : testing::Test {
    std::unique_ptr<eng::OffscreenContext> ctx;
    std::unique_ptr<eng::Engine> engine;
    eng::Renderer* renderer = nullptr;
    eng::Object* camera = nullptr;

    void SetUp() override {
        std::string err;
        ctx = eng::OffscreenContext::Create({.width = kWidth, .height = kHeight}, &err);
        ASSERT_TRUE(ctx) << err;
        engine = std::make_unique<eng::Engine>();
        renderer = &engine->AddSystem<eng::Renderer>(
            eng::RenderDef{.width = kWidth, .height = kHeight, .framebuffer = ctx->framebuffer()});
        eng::Object& ground = engine->CreateObject("Ground");
        ground.Add<eng::MeshRenderer>(eng::CreatePlaneMesh({60, 60}, 4, 4),
                                      eng::Material::Create({.name = "ground", .color = {0.42f, 0.44f, 0.40f, 1}}));
        camera = &engine->CreateObject("Camera");
        camera->Add<eng::Camera>();
    }
    void TearDown() override {
        engine.reset();  // GL objects go while the context is current
        ctx.reset();
    }

    CarObjects Build(int n) {
        return n < kPlayerCarCount ? BuildPlayerCar(*engine, n, Vec3(0.0f))
                                   : BuildOpponentCar(*engine, n - kPlayerCarCount, Vec3(0.0f));
    }
    static const CarStyle& Style(int n) {
        return n < kPlayerCarCount ? PlayerCarStyle(n) : OpponentCarStyle(n - kPlayerCarCount);
    }

    eng::Image Shoot(const Vec3& eye, const Vec3& target, float fov, bool ortho = false, float orthoSize = 3) {
        eng::Camera& cam = *camera->Get<eng::Camera>();
        cam.fieldOfView = fov;
        cam.orthographic = ortho;
        cam.orthographicSize = orthoSize;
        camera->transform().setPosition(eye);
        camera->transform().LookAt(target);
        renderer->Render();
        return renderer->ReadPixels();
    }
};

// Pixels that differ from the same view without the car.
std::vector<bool> Difference(const eng::Image& a, const eng::Image& b, float threshold = 0.04f) {
    std::vector<bool> mask(size_t(a.width) * size_t(a.height), false);
    for (size_t i = 0; i < mask.size(); ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgba[i * 4 + size_t(c)]) - int(b.rgba[i * 4 + size_t(c)])));
        mask[i] = float(d) / 255.0f > threshold;
    }
    return mask;
}

TEST_F(CarRender, SideViewShowsTheCarInItsOwnProportions) {
    // An orthographic camera from the right, 6 m tall: pixels map straight to metres. The
    // sun stands overhead so no shadow falls beside the car.
    renderer->settings.sunDirection = {0.03f, -1.0f, 0.02f};
    const float metresPerPixel = 6.0f / float(kHeight);
    const Vec3 eye(30, 1.5f, 0), target(0, 1.5f, 0);
    const eng::Image empty = Shoot(eye, target, 60, true);
    for (int n = 0; n < kPlayerCarCount + kOpponentCount; ++n) {
        SCOPED_TRACE(Style(n).name);
        CarObjects car = Build(n);
        const std::vector<bool> mask = Difference(Shoot(eye, target, 60, true), empty);
        int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (mask[size_t(y * kWidth + x)]) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0);
        EXPECT_NEAR(float(x1 - x0 + 1) * metresPerPixel, Style(n).Length(), 0.12f);
        // From the ground to the top of the roof (rack, spare wheel and all).
        EXPECT_NEAR(float(y1 - y0 + 1) * metresPerPixel, Style(n).Height(), 0.08f);
        EXPECT_NEAR(4.5f - float(y1 + 1) * metresPerPixel, 0.0f, 0.03f);  // the tyres stand on y = 0
        engine->DestroyImmediate(car.root);
    }
}

TEST_F(CarRender, BrakeLightsGlowOnlyWhileLit) {
    for (int n : {0, 1, 5}) {
        SCOPED_TRACE(Style(n).name);
        CarObjects car = Build(n);
        const Vec3 eye(1.5f, 1.4f, -7.5f), target(0, 0.8f, 0);
        const eng::Image off = Shoot(eye, target, 30);
        car.brakeLights->SetFloat("_Intensity", 1);
        const eng::Image on = Shoot(eye, target, 30);
        int glowing = 0, otherwiseChanged = 0;
        for (size_t i = 0; i < off.rgba.size(); i += 4) {
            const int dr = int(on.rgba[i]) - int(off.rgba[i]);
            const int dg = std::abs(int(on.rgba[i + 1]) - int(off.rgba[i + 1]));
            if (dr > 60 && on.rgba[i] > 200) ++glowing;
            else if (dr > 8 || dg > 8) ++otherwiseChanged;
        }
        EXPECT_GT(glowing, 150);
        EXPECT_LT(otherwiseChanged, glowing / 4);  // only the lamps' own edges
        engine->DestroyImmediate(car.root);
    }
}

// Six views of each car, for the eye: /tmp/cars/car<N>.png (three-quarter front and rear,
// side, top, front, and the chase camera's view) and /tmp/cars/all.png (every car from
// the front three-quarter).
TEST_F(CarRender, WritesPicturesOfEveryCar) {
    std::filesystem::create_directories("/tmp/cars");
    eng::Image sheet{.width = kWidth * 5, .height = kHeight * 2, .rgba = {}};
    sheet.rgba.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    auto paste = [](eng::Image& dst, const eng::Image& src, int ox, int oy) {
        for (int y = 0; y < src.height; ++y)
            std::copy_n(&src.rgba[size_t(y) * size_t(src.width) * 4], size_t(src.width) * 4,
                        &dst.rgba[(size_t(oy + y) * size_t(dst.width) + size_t(ox)) * 4]);
    };
    const eng::Image empty = Shoot({4.6f, 1.9f, 5.6f}, {0, 0.65f, 0.2f}, 40);
    for (int n = 0; n < kPlayerCarCount + kOpponentCount; ++n) {
        CarObjects car = Build(n);
        struct View {
            Vec3 eye, target;
            float fov;
        };
        const View views[] = {
            {{4.6f, 1.9f, 5.6f}, {0, 0.65f, 0.2f}, 40},
            {{-4.8f, 2.2f, -5.4f}, {0, 0.65f, -0.2f}, 40},
            {{9.5f, 1.0f, 0.0f}, {0, 0.7f, 0}, 36},
            {{0.0f, 9.0f, -0.8f}, {0, 0.0f, 0.2f}, 40},
            {{0.0f, 1.3f, 7.5f}, {0, 0.75f, 0}, 30},
            {{0.0f, 2.6f, -8.0f}, car.focusPoint->transform().position(), 60},
        };
        eng::Image page{.width = kWidth * 2, .height = kHeight * 3, .rgba = {}};
        page.rgba.assign(size_t(page.width) * size_t(page.height) * 4, 0);
        for (int v = 0; v < 6; ++v) {
            const eng::Image img = Shoot(views[v].eye, views[v].target, views[v].fov);
            if (v == 0) {
                // The car fills a fair part of the three-quarter view.
                const std::vector<bool> mask = Difference(img, empty);
                EXPECT_GT(std::count(mask.begin(), mask.end(), true), kWidth * kHeight / 12) << Style(n).name;
                paste(sheet, img, (n % 5) * kWidth, (n / 5) * kHeight);
            }
            paste(page, img, (v % 2) * kWidth, (v / 2) * kHeight);
        }
        const std::string path = "/tmp/cars/car" + std::to_string(n) + ".png";
        EXPECT_TRUE(page.SavePng(path));
        EXPECT_TRUE(std::filesystem::exists(path));
        engine->DestroyImmediate(car.root);
    }
    EXPECT_TRUE(sheet.SavePng("/tmp/cars/all.png"));
}

}  // namespace
