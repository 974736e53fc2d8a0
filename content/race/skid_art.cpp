/*
 * Paints two small textures pixel by pixel and wraps them in what a race needs for skidding.
 * MakeSkidAssets is the entry point: it calls both painters, puts the tread in a transparent
 * material and the puff on a small plane object. The race set-up calls it once per scene and hands
 * the same material and smoke reference to all six player cars.
 */
#include "content/race/skid_art.h"

#include <algorithm>
#include <cmath>

#include "content/art/paint.h"
#include "game/visuals/SkidSmoke.h"
#include "game/visuals/SkiddingScript.h"

namespace content {

std::shared_ptr<eng::Texture> MakeSkidTexture() {
    // Rubber laid in the tread's grooves: dark across the strip, fading at its edges, with
    // the blocks of the tread pattern a little lighter.
    paint::Canvas p(32, 32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const float u = (float(x) + 0.5f) / float(p.width());
            // Full strength is reached a sixth of the way in from either side: x = 0 gives about
            // 0.09, x = 4 about 0.84, x = 5 is clamped to 1.
            const float edge = std::clamp(std::min(u, 1.0f - u) * 6.0f, 0.0f, 1.0f);
            // Checks of 4 by 8 pixels; 32 holds an even number of both, so the pattern repeats
            // without a seam.
            const bool groove = (x / 4 + y / 8) % 2 == 0;
            const float alpha = edge * (groove ? 0.7f : 0.5f);
            p.Blend(x, y, eng::Color(0.05f, 0.05f, 0.055f, 1.0f), alpha);
        }
    return p.Finish("skid_mark");
}

std::shared_ptr<eng::Texture> MakeSmokeTexture() {
    // A soft round puff: dense in the middle, thinning out to nothing, a little lumpy.
    paint::Canvas p(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Sampling pixel centres keeps dx and dy off zero, so atan2 has a defined angle
            // everywhere.
            const float dx = (float(x) + 0.5f - 32) / 32, dy = (float(y) + 0.5f - 32) / 32;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The whole number 7 makes the lobes join up where atan2 jumps from pi to -pi.
            const float lumps = 0.08f * std::sin(7.0f * std::atan2(dy, dx)) + 0.05f * std::sin(13.0f * dx + 5.0f * dy);
            const float a = std::clamp(1.0f - (r + lumps), 0.0f, 1.0f);
            // Squaring thins the rim faster than the core: 0.5 becomes 0.25, while 1 stays 1.
            p.Blend(x, y, eng::Color(0.86f, 0.86f, 0.88f, 1.0f), a * a);
        }
    return p.Finish("skid_smoke");
}

SkidAssets MakeSkidAssets(eng::Engine& engine) {
    SkidAssets a;
    a.markMaterial = eng::Material::Create(
        {.name = "skid_mark", .mainTexture = MakeSkidTexture(), .blend = eng::BlendMode::Transparent});
    eng::Object& smoke = engine.CreateObject("Skid Smoke");
    smoke.Add<eng::MeshRenderer>(eng::MeshRendererDef{
        .mesh = eng::CreatePlaneMesh({0.8f, 0.8f}),
        .materials = {eng::Material::Create({.name = "skid_smoke",
                                             .mainTexture = MakeSmokeTexture(),
                                             .blend = eng::BlendMode::Transparent,
                                             .unlit = true,
                                             .doubleSided = true})},
        .castShadows = false,
        .receiveShadows = false,
    });
    smoke.Add<SkidSmoke>();
    smoke.SetActive(false);
    a.smoke = eng::ObjectRef(&smoke);
    return a;
}

}  // namespace content
