/*
 * Ages a puff by frame time, moving, scaling and fading it until it destroys its own object.
 */
#include "game/visuals/SkidSmoke.h"

#include <algorithm>

void SkidSmoke::Start() {
    if (auto* r = object().Get<eng::MeshRenderer>(); r && r->material()) {
        // The fade in Update writes to this copy, so the template's shared material keeps its
        // alpha.
        own = std::make_shared<eng::Material>(*r->material());
        r->SetMaterial(own);
    }
}

void SkidSmoke::Update() {
    const float dt = engine().time().deltaTime;
    age += dt;
    const float t = std::min(age / lifetime, 1.0f);
    transform().setPosition(transform().position() + eng::Vec3(0, 0.7f * dt, 0));
    // Square to the view, swelling as it thins out.
    if (const eng::Camera* cam = viewer.get()) {
        const eng::Vec3 toCamera = cam->transform().position() - transform().position();
        // Almost at the camera's position there is no direction to normalize, so the last rotation
        // stays.
        if (glm::length(toCamera) > 1e-3f)
            transform().setRotation(eng::LookRotation(glm::normalize(toCamera)) * eng::QuatFromEuler({90, 0, 0}));
    }
    transform().setLocalScale(eng::Vec3(0.6f + 1.8f * t));
    // Squared, so it thins quickly: at half the lifetime alpha is 0.6 * 0.5 * 0.5 = 0.15, at scale
    // 1.5.
    if (own) own->color.a = startAlpha * (1.0f - t) * (1.0f - t);
    if (age >= lifetime) engine().Destroy(&object());
}
