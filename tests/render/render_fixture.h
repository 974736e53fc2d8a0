// Shared set-up for renderer tests: an offscreen context, an engine with a Renderer
// drawing into the context's framebuffer, and small scene builders.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render.h"
#include "engine/scene.h"

namespace eng::test {

class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override {
        std::string error;
        context_ = OffscreenContext::Create({.width = kWidth, .height = kHeight}, &error);
        ASSERT_TRUE(context_) << error;
        StartRenderer();
    }

    // A fresh engine with a renderer on the shared context (a new GPU era when one ran before).
    void StartRenderer() {
        engine_ = std::make_unique<Engine>();
        RenderDef def;
        def.width = kWidth;
        def.height = kHeight;
        def.framebuffer = context_->framebuffer();
        def.shadowMapSize = 1024;
        renderer_ = &engine_->AddSystem<Renderer>(def);
        // A plain, fog-free light set-up so pixel values are easy to reason about.
        renderer_->settings.fog = false;
    }

    void TearDown() override {
        engine_.reset();
        context_.reset();
    }

    Object& AddCamera(const Vec3& position, const Vec3& target, float fov = 60) {
        Object& o = engine_->CreateObject("Camera");
        o.transform().setPosition(position);
        o.transform().LookAt(target);
        Camera& c = o.Add<Camera>();
        c.fieldOfView = fov;
        return o;
    }

    Object& AddMesh(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material,
                    const Vec3& position) {
        Object& o = engine_->CreateObject(name);
        o.transform().setPosition(position);
        o.Add<MeshRenderer>(std::move(mesh), std::move(material));
        return o;
    }

    static std::shared_ptr<Material> Flat(const Color& c) {
        MaterialDef def;
        def.color = c;
        return Material::Create(def);
    }

    Image Draw() {
        renderer_->Render();
        return renderer_->ReadPixels();
    }

    // Pixel (x from the left, y from the top) where a world point lands.
    static Vec2 ScreenPixel(const Camera& cam, const Vec3& world) {
        const Vec3 s = cam.WorldToScreenPoint(world, kWidth, kHeight);
        return Vec2(s.x, float(kHeight) - s.y);
    }

    static float Luma(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

    std::unique_ptr<OffscreenContext> context_;
    std::unique_ptr<Engine> engine_;
    Renderer* renderer_ = nullptr;
};

}  // namespace eng::test
