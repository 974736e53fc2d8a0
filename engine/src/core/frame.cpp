// One frame of the main loop: input, the fixed steps, interpolation, the behaviours'
// moments and routines, drawing and the GUI, then destroys and a pending scene load.
#include <algorithm>

#include "engine/scene.h"
#include "engine/trace.h"

namespace eng {

template <class F>
void Engine::ForEachBehaviour(uint8_t moment, F&& f) {
    const int m = __builtin_ctz(moment);
    std::vector<Behaviour*>& list = momentLists_[m];
    // Behaviours woken during the walk wait for the next moment.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (!b || !b->enabled || !b->started_) continue;
        const Object& o = b->object();
        if (o.destroyed_ || !o.activeInHierarchy()) continue;
        f(b);
        // The class leaves this moment at the default: the behaviour leaves the list. The
        // entry is reread, as f may have destroyed the behaviour (and nulled it) meanwhile.
        if (list[i] && (list[i]->idleMoments_ & moment)) {
            list[i] = nullptr;
            momentHoles_[m] = true;
        }
    }
}

void Engine::SweepBehaviourList() {
    for (int m = 0; m < kMoments; ++m) {
        if (!momentHoles_[m]) continue;
        auto& list = momentLists_[m];
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        momentHoles_[m] = false;
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: the frame
// ---------------------------------------------------------------------------
void Engine::Frame(float realDt) {
    inFrame_ = true;
    const float dt = std::clamp(realDt, 0.0f, time_.maximumDeltaTime);
    time_.frameCount++;
    time_.unscaledDeltaTime = dt;
    time_.realtimeSinceStartup += dt;
    const float scaled = dt * std::max(0.0f, time_.timeScale);
    const double frameStart = time_.time;
    const double frameEnd = frameStart + scaled;
    routines_.SetClock(time_.time, time_.frameCount);
    trace_->SetClock(time_.frameCount, time_.time);

    Phase("input");
    for (auto& [type, s] : systems_) s->BeginFrame();
    RunPendingStarts();

    // Fixed steps catch the physics clock up with the game clock.
    if (time_.timeScale > 0) {
        const double step = time_.fixedDeltaTime;
        while (time_.fixedTime + step <= frameEnd + 1e-9) {
            time_.fixedTime += step;
            time_.time = time_.fixedTime;
            time_.deltaTime = time_.fixedDeltaTime;
            time_.inFixedStep = true;
            routines_.SetClock(time_.time, time_.frameCount);
            trace_->SetClock(time_.frameCount, time_.time);
            Phase("fixed");
            ForEachBehaviour(Behaviour::kIdleFixedUpdate, [](Behaviour* b) { b->FixedUpdate(); });
            Phase("physics");
            for (auto& [type, s] : systems_) s->FixedStep(time_.fixedDeltaTime);
            time_.inFixedStep = false;
        }
    }
    time_.time = frameEnd;
    time_.deltaTime = scaled;
    time_.timeSinceSceneLoad += scaled;
    routines_.SetClock(time_.time, time_.frameCount);
    trace_->SetClock(time_.frameCount, time_.time);

    // Interpolated poses go in before the frame updates, so behaviours and the camera see
    // the same smooth motion the renderer draws.
    const float alpha = time_.fixedDeltaTime > 0
                            ? float(std::clamp((time_.time - time_.fixedTime) / time_.fixedDeltaTime, 0.0, 1.0))
                            : 0.0f;
    for (auto& [type, s] : systems_) s->PreRender(alpha);

    RunPendingStarts();
    Phase("update");
    ForEachBehaviour(Behaviour::kIdleUpdate, [](Behaviour* b) { b->Update(); });
    Phase("routines");
    routines_.ResumeDue(time_.time, time_.frameCount);
    Phase("late");
    ForEachBehaviour(Behaviour::kIdleLateUpdate, [](Behaviour* b) { b->LateUpdate(); });

    Phase("render");
    for (auto& [type, s] : systems_) s->Render();
    Phase("gui");
    for (auto& [type, s] : systems_) s->BeginGui();
    // A behaviour without OnGUI has nothing for the GUI to get ready for.
    ForEachBehaviour(Behaviour::kIdleOnGUI, [this](Behaviour* b) {
        for (auto& [type, s] : systems_) s->BeginBehaviourGui();
        b->OnGUI();
    });
    for (auto& [type, s] : systems_) s->EndGui();
    for (auto& [type, s] : systems_) s->EndFrame();

    Phase("end");
    // Destroys that are due, then a pending scene load.
    if (!pendingDestroy_.empty()) {
        std::vector<std::pair<Object*, double>> keep, due;
        for (auto& p : pendingDestroy_) (p.second <= time_.time + 1e-9 ? due : keep).push_back(p);
        pendingDestroy_.swap(keep);
        for (auto& [o, at] : due)
            if (objects_.count(o->id_) && !o->destroyed_) FinishDestroy(o);
    }
    if (pendingScene_ >= 0) {
        int next = pendingScene_;
        pendingScene_ = -1;
        DoSceneLoad(next);
    }
    SweepBehaviourList();
    inFrame_ = false;
}

}  // namespace eng
