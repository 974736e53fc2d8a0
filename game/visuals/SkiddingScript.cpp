#include "game/visuals/SkiddingScript.h"

#include <algorithm>
#include <cmath>

#include "game/audio/Music.h"
#include "game/visuals/DestroyTimerScript.h"
#include "game/visuals/SkidSmoke.h"
#include "game/visuals/Viewers.h"

float SkiddingScript::skidAt = 0;

void SkiddingScript::Start() {
    myMusic = FindFirst<Music>();
    wheel_ = object().Get<eng::WheelCollider>();
    const eng::Object* main = FindObject("Main Camera");
    viewer_ = main ? main->Get<eng::Camera>() : FindFirst<eng::Camera>();
    seen_ = FramesSeen(engine());
}

void SkiddingScript::Update() {
    const eng::WheelCollider* wheel = wheel_.get();
    eng::WheelHit hit;
    const bool grounded = wheel && wheel->GetGroundHit(hit);
    const float slip = grounded ? std::fabs(hit.sidewaysSlip) : 0.0f;
    currentfrictionValue = slip;
    // A wheel skids only when it slides on the ground. The hard-brake rule sets skidAt to 0,
    // which would otherwise make a wheel that stands still (or creeps, with a slip of a few
    // millimetres a second from the springs settling) lay a mark in every frame.
    const bool skids = grounded && slip >= std::max(skidAt, kMinSlip);
    if (skids && soundWait <= 0) {
        if (const eng::Object* effect = skidSound.get()) {
            eng::Object& puff = engine().Instantiate(*effect);
            puff.transform().setPosition(hit.point);
            puff.transform().setRotation(eng::Quat(1, 0, 0, 0));
            if (SkidSmoke* smoke = puff.Get<SkidSmoke>()) smoke->viewer = viewer_;
            puff.SetActive(true);
        }
        soundWait = 1;
    }
    soundWait -= engine().time().deltaTime * soundEmition;
    if (!skids) {
        skidding = 0;
        return;
    }
    SkidMesh();
    if (const eng::Behaviour* music = myMusic.get()) Send(&music->object(), "playSkiddingSound");
}

void SkiddingScript::SkidMesh() {
    const eng::WheelCollider* wheel = wheel_.get();
    eng::WheelHit hit;
    // Without ground under the wheel there is nowhere to lay the strip.
    if (!wheel || !wheel->GetGroundHit(hit)) return;
    const eng::Vec3 p = hit.point;
    const eng::Quat r = eng::QuatFromEuler(transform().eulerAngles());
    const eng::Vec3 left = p + r * eng::Vec3(-markWidth, 0.01f, 0.0f);
    const eng::Vec3 right = p + r * eng::Vec3(markWidth, 0.01f, 0.0f);
    std::vector<eng::Vec3> v;
    if (skidding == 0) {
        // The first segment only records where the strip begins.
        skidding = 1;
        v = {right, left, left, right};
    } else {
        v = {lastPos[1], lastPos[0], left, right};
    }
    lastPos[0] = v[2];
    lastPos[1] = v[3];
    if (!seen_) return;  // a strip nobody sees: the segment is known, its object not made

    eng::Object& mark = engine().CreateObject("Mark");
    mark.Add<eng::MeshRenderer>(eng::MeshRendererDef{
        .mesh = eng::Mesh::Create({.name = "skid",
                                   .vertices = std::move(v),
                                   .triangles = {0, 1, 2, 2, 3, 0},
                                   .uv = {{1, 0}, {0, 0}, {0, 1}, {1, 1}},
                                   .recalculateNormals = true,
                                   .dynamic = true}),
        .materials = {skidMaterial},
        .castShadows = false,
    });
    mark.Add<DestroyTimerScript>().destroyAfter = kMarkLifetime;
}
