// Renders every car offscreen on a ground plane under the sun (PNGs in /tmp/cars/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cars/car_builder.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace {

using namespace content;

struct View {
    eng::Vec3 eye;
    eng::Vec3 target;
    float fov;
};

eng::Image RenderViews(eng::Engine& engine, eng::Renderer& renderer, eng::OffscreenContext& ctx, eng::Object& camObj,
                       const std::vector<View>& views, int w, int h) {
    eng::Image out;
    out.width = w * 2;
    out.height = h * int((views.size() + 1) / 2);
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    (void)engine;
    (void)ctx;
    for (size_t i = 0; i < views.size(); ++i) {
        camObj.transform().setPosition(views[i].eye);
        camObj.transform().LookAt(views[i].target);
        camObj.Get<eng::Camera>()->fieldOfView = views[i].fov;
        renderer.Render();
        eng::Image img = renderer.ReadPixels();
        const int ox = int(i % 2) * w, oy = int(i / 2) * h;
        for (int y = 0; y < h; ++y)
            std::copy_n(&img.rgba[size_t(y) * size_t(w) * 4], size_t(w) * 4,
                        &out.rgba[(size_t(oy + y) * size_t(out.width) + size_t(ox)) * 4]);
    }
    return out;
}

TEST(CarRender, AllCars) {
    std::string err;
    const int w = 640, h = 400;
    auto ctx = eng::OffscreenContext::Create({.width = w, .height = h}, &err);
    ASSERT_TRUE(ctx) << err;
    eng::Engine engine;
    auto& renderer = engine.AddSystem<eng::Renderer>(eng::RenderDef{.width = w, .height = h, .framebuffer = ctx->framebuffer()});
    eng::Object& ground = engine.CreateObject("Ground");
    ground.Add<eng::MeshRenderer>(eng::CreatePlaneMesh({60, 60}, 4, 4),
                                  eng::Material::Create({.name = "ground", .color = {0.42f, 0.44f, 0.40f, 1}}));
    eng::Object& cam = engine.CreateObject("Camera");
    cam.Add<eng::Camera>();
    std::filesystem::create_directories("/tmp/cars");
    for (int n = 0; n < kPlayerCarCount + kOpponentCount; ++n) {
        CarObjects car = n < kPlayerCarCount ? BuildPlayerCar(engine, n, {0, 0, 0})
                                             : BuildOpponentCar(engine, n - kPlayerCarCount, {0, 0, 0});
        const std::vector<View> views = {
            {{4.6f, 1.9f, 5.6f}, {0, 0.65f, 0.2f}, 40},
            {{-4.8f, 2.2f, -5.4f}, {0, 0.65f, -0.2f}, 40},
            {{9.5f, 1.0f, 0.0f}, {0, 0.7f, 0}, 36},
            {{0.0f, 9.0f, -0.8f}, {0, 0.0f, 0.2f}, 40},
            {{0.0f, 1.3f, 7.5f}, {0, 0.75f, 0}, 30},
            {{0.0f, 2.6f, -8.0f}, car.focusPoint->transform().position(), 60},
        };
        eng::Image img = RenderViews(engine, renderer, *ctx, cam, views, w, h);
        img.SavePng("/tmp/cars/car" + std::to_string(n) + ".png");
        engine.DestroyImmediate(car.root);
    }
}

}  // namespace
