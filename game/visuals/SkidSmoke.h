// The skid effect SkiddingScript drops at a sliding wheel: a soft puff of tyre smoke that
// faces the camera, swells and drifts up while it fades out, then goes.
//
// Depends on the scene core and the renderer (materials).
#pragma once

#include <memory>

#include "engine/render.h"
#include "engine/scene.h"

class SkidSmoke : public eng::Cloneable<SkidSmoke, eng::Behaviour> {
public:
    float lifetime = 0.9f;
    float startAlpha = 0.6f;
    eng::Ref<eng::Camera> viewer;  // the camera it turns to; none: it keeps its rotation
    void Start() override;
    void Update() override;

private:
    float age = 0;
    std::shared_ptr<eng::Material> own;  // each puff fades by itself
};
