// Waking and sleeping: engine components first, then Awake in order; Start before the
// first frame that finds the behaviour enabled on an active object.
#include <functional>

#include "engine/scene.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Engine: activation
// ---------------------------------------------------------------------------
void Engine::WakeComponent(Component* c) {
    if (!c->activated_) {
        c->activated_ = true;
        c->OnActivate();
    }
    if (auto* b = c->AsBehaviour()) {
        if (!b->awoken_) {
            b->awoken_ = true;
            for (int m = 0; m < kMoments; ++m)
                if (!(b->idleMoments_ & (1u << m))) momentLists_[m].push_back(b);
            b->Awake();
        }
        if (!b->started_ && !b->queuedStart_) {
            b->queuedStart_ = true;
            pendingStart_.push_back(b);
        }
    }
}

void Engine::WakeObject(Object* root) {
    // Engine components of the whole hierarchy first, so that behaviours waking up can
    // already use bodies, sources and renderers anywhere in it.
    std::vector<Object*> list;
    std::function<void(Object*)> collect = [&](Object* o) {
        if (!o->activeSelf_ || o->destroyed_) return;
        list.push_back(o);
        for (Object* c : o->children_) collect(c);
    };
    collect(root);
    for (Object* o : list)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->AsBehaviour() && !c->activated_) {
                c->activated_ = true;
                c->OnActivate();
            }
        }
    for (Object* o : list)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            if (!o->activeInHierarchy()) break;  // an Awake switched it off again
            WakeComponent(o->components_[i].get());
        }
}

void Engine::SleepObject(Object* root) {
    std::function<void(Object*)> sleep = [&](Object* o) {
        for (Object* c : o->children_)
            if (c->activeSelf_) sleep(c);
        for (auto& c : o->components_) {
            if (auto* b = c->AsBehaviour()) routines_.StopOwner(b);
            if (c->activated_) {
                c->activated_ = false;
                c->OnDeactivate();
            }
        }
    };
    sleep(root);
}

void Engine::RunPendingStarts() {
    // Starts may wake more behaviours; keep going until none is left.
    while (!pendingStart_.empty()) {
        std::vector<Behaviour*> batch;
        batch.swap(pendingStart_);
        for (Behaviour* b : batch) {
            b->queuedStart_ = false;
            if (b->started_ || b->object().destroyed_) continue;
            if (!b->enabled || !b->object().activeInHierarchy()) {
                b->queuedStart_ = true;
                pendingStart_.push_back(b);  // starts once it is enabled and active
                continue;
            }
            b->started_ = true;
            b->Start();
        }
        // Disabled ones went back on the list; stop if nothing else was added.
        bool progress = false;
        for (Behaviour* b : pendingStart_)
            if (b->enabled && b->object().activeInHierarchy() && !b->started_) progress = true;
        if (!progress) break;
    }
}

}  // namespace eng
