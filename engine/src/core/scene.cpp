// The engine's objects: creating, copying, destroying and finding them; named messages;
// registering and loading scenes; the platform calls, handed to the platform module's
// PlatformCalls. Transforms, behaviours, activation and the frame have files of their own
// (see scene_state.h).
#include "engine/scene.h"

#include <algorithm>
#include <cstdio>

#include "engine/trace.h"
#include "scene_state.h"

namespace eng {

namespace scene_state {
Engine* g_engine = nullptr;
// Goes up when an object is destroyed and when an engine is created, shut down or destroyed, but
// not when an object is created.
uint64_t g_objectEpoch = 1;
}  // namespace scene_state

using namespace scene_state;

Engine* CurrentEngine() { return g_engine; }

// ---------------------------------------------------------------------------
// [SECTION] Engine: objects
// ---------------------------------------------------------------------------
Engine::Engine() : trace_(std::make_unique<Trace>()) {
    // The newest engine becomes the current one. The destructor clears the pointer only if it
    // still names that engine, so destroying an older one leaves a newer one in place.
    g_engine = this;
    ++g_objectEpoch;
}

Engine::~Engine() {
    Shutdown();
    if (g_engine == this) g_engine = nullptr;
    ++g_objectEpoch;
}

void Engine::Shutdown() {
    // Routines end first, while the behaviours that own them still exist.
    routines_.StopAll();
    // Objects go before the systems their components talk to.
    std::vector<Object*> roots;
    // Roots are gathered beforehand because FinishDestroy erases from order_, which would
    // invalidate a loop over it. Children go with their roots.
    for (Object* o : order_)
        if (!o->parent_) roots.push_back(o);
    for (Object* o : roots) FinishDestroy(o);
    objects_.clear();
    ++g_objectEpoch;
    order_.clear();
    pendingDestroy_.clear();
    pendingStart_.clear();
    for (auto& list : momentLists_) list.clear();
    while (!systems_.empty()) systems_.pop_back();
}

void Engine::Register(Object* o) {
    order_.push_back(o);
    // Remembers what a scene's set-up creates, so DoSceneLoad can trace and wake exactly those
    // objects afterwards.
    if (building_) builtDuringSetup_.push_back(o);
}

// objects_ owns the object and finds it by id, while order_ keeps creation order for searches. The
// returned reference holds until FinishDestroy erases the object.
Object& Engine::CreateObject(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object* raw = obj.get();
    objects_.emplace(raw->id_, std::move(obj));
    Register(raw);
    if (parent) raw->transform_.SetParent(&parent->transform_, false);
    return *raw;
}

Object& Engine::Instantiate(const Object& original, Object* parent) {
    // Copy the whole hierarchy first, then wake it, so behaviours see their children.
    const bool wasBuilding = building_;
    // Keeps AddComponent from waking components one by one while the copy is half built. The old
    // value is kept because a scene's set-up may itself call this; its copies then wake along with
    // the rest of the scene.
    building_ = true;
    std::vector<Object*> created;
    // Copies one object and recurses into its children, linking parent and child by hand. The
    // requested parent is attached only after the whole copy is made, so a copy placed under its
    // own original does not become part of what is being copied.
    std::function<Object&(const Object&, Object*)> copy = [&](const Object& src, Object* p) -> Object& {
        Object& o = CreateObject(src.name + "(Clone)", nullptr);
        created.push_back(&o);
        o.tag = src.tag;
        o.layer = src.layer;
        // The flag is written directly, since SetActive is for changes on a finished object.
        o.activeSelf_ = src.activeSelf_;
        if (p) {
            o.parent_ = p;
            p->children_.push_back(&o);
            o.transform_.localPosition_ = src.transform_.localPosition_;
            o.transform_.localRotation_ = src.transform_.localRotation_;
            o.transform_.localScale_ = src.transform_.localScale_;
        }
        // A component whose Clone returns null is left out of the copy.
        for (auto& c : src.components_)
            if (auto clone = c->Clone()) o.AddComponent(std::move(clone));
        for (Object* child : src.children_) {
            Object& cc = copy(*child, &o);
            cc.name = child->name;  // only the root carries "(Clone)"
        }
        return o;
    };
    Object& root = copy(original, nullptr);
    // The copy has no parent yet, so its local values are set from the original's world values. An
    // original at local x 1 under a plain parent at x 10 gives a copy at x 11 before any new
    // parent is attached.
    root.transform_.localScale_ = original.transform_.lossyScale();
    root.transform_.localPosition_ = original.transform_.position();
    root.transform_.localRotation_ = original.transform_.rotation();
    if (parent) root.transform_.SetParent(&parent->transform_, true);
    root.transform_.Touch();
    // Must be restored before WakeObject below, so that components added by a waking behaviour
    // wake normally.
    building_ = wasBuilding;
    if (!wasBuilding) {
        // A copy made while the game runs wakes at once; drop it from the set-up list it
        // joined while being copied.
        builtDuringSetup_.erase(
            std::remove_if(builtDuringSetup_.begin(), builtDuringSetup_.end(),
                           [&](Object* o) { return std::find(created.begin(), created.end(), o) != created.end(); }),
            builtDuringSetup_.end());
        if (root.activeInHierarchy()) WakeObject(&root);
    }
    return root;
}

// Only queues the object with a due time on the game clock: a delay of 2 at time 10 gives 12, and
// a negative delay counts as 0. Until FinishDestroy runs, destroyed_ stays false and the object
// can still be found and sent messages.
void Engine::Destroy(Object* obj, float delaySeconds) {
    if (!obj || obj->destroyed_) return;
    pendingDestroy_.emplace_back(obj, time_.time + double(std::max(0.0f, delaySeconds)));
}

// The object is freed before this returns, so the caller must not use the pointer afterwards.
void Engine::DestroyImmediate(Object* obj) {
    if (!obj || obj->destroyed_) return;
    FinishDestroy(obj);
}

// Tears down in a fixed order: children, then OnDestroy and routines, then deactivation and
// removal of components, then the links from the parent and the engine's lists, and last the
// memory.
void Engine::FinishDestroy(Object* o) {
    if (o->destroyed_) return;
    // Set before any callback, so an OnDestroy that destroys this object again returns at the
    // check above.
    o->destroyed_ = true;
    // A copy, because each child erases itself from children_ while it is being destroyed.
    std::vector<Object*> kids = o->children_;
    for (Object* c : kids) FinishDestroy(c);
    for (auto& c : o->components_) {
        if (auto* b = c->AsBehaviour()) {
            // A behaviour that never woke gets no OnDestroy, but its routines are stopped all the
            // same.
            if (b->awoken_) {
                b->OnDestroy();
                // The slot is emptied rather than erased, so the other entries keep their
                // positions for a loop that is walking the list. Such a loop has to skip null
                // entries; momentHoles_ notes that the list has some.
                for (int m = 0; m < kMoments; ++m) {
                    auto& list = momentLists_[m];
                    auto it = std::find(list.begin(), list.end(), b);
                    if (it != list.end()) {
                        *it = nullptr;
                        momentHoles_[m] = true;
                    }
                }
            }
            routines_.StopOwner(b);
        }
    }
    // A second loop, so that every OnDestroy of this object runs before any of its components is
    // deactivated here. OnRemove is called for components that were never activated too.
    for (auto& c : o->components_) {
        if (c->activated_) {
            c->activated_ = false;
            c->OnDeactivate();
        }
        c->OnRemove();
    }
    if (o->parent_) {
        auto& sib = o->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        o->parent_ = nullptr;
    }
    order_.erase(std::remove(order_.begin(), order_.end(), o), order_.end());
    // The filter asks each waiting behaviour for its object, so it must run before the erase below
    // frees this object's components.
    if (!pendingStart_.empty())
        pendingStart_.erase(
            std::remove_if(pendingStart_.begin(), pendingStart_.end(), [o](Behaviour* b) { return &b->object() == o; }),
            pendingStart_.end());
    // Frees the object and its components; nothing after this may touch o.
    objects_.erase(o->id_);
    ++g_objectEpoch;
}

// Returns the earliest created match and passes over inactive objects. It scans the whole list,
// unlike FindObjectById, which looks up the map and also returns inactive objects.
Object* Engine::FindObject(std::string_view name) const {
    for (Object* o : order_)
        if (!o->destroyed_ && o->name == name && o->activeInHierarchy()) return o;
    return nullptr;
}

Object* Engine::FindObjectById(uint64_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
}

std::vector<Object*> Engine::FindObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (Object* o : order_)
        if (!o->destroyed_ && o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: named messages
// ---------------------------------------------------------------------------
void Engine::Send(Object* target, std::string_view message, const MessageArg& arg) {
    if (!target || target->destroyed_) return;
    // Traced ahead of the activity check, so the trace also shows messages that an inactive target
    // does not receive.
    if (trace_->enabled()) {
        auto line = trace_->Begin("message");
        line.Str("name", message).Str("target", target->name);
        if (auto* i = std::get_if<int>(&arg)) line.Int("arg", *i);
        else if (auto* f = std::get_if<float>(&arg)) line.Num("arg", double(*f));
        else if (auto* b = std::get_if<bool>(&arg)) line.Bool("arg", *b);
        else if (auto* s = std::get_if<std::string>(&arg)) line.Str("arg", *s);
    }
    if (!target->activeInHierarchy()) return;
    // Goes by index and reads the size again each time because a handler may add components. Every
    // matching handler is called, and a behaviour's enabled flag is not consulted.
    for (size_t i = 0; i < target->components_.size(); ++i) {
        auto* b = target->components_[i]->AsBehaviour();
        if (!b) continue;
        for (const MessageHandler& h : b->Messages())
            if (h.name == message) h.invoke(*b, arg);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: scenes
// ---------------------------------------------------------------------------
void Engine::RegisterScene(std::string name, SceneSetup setup) {
    // A scene's build index is its place in registration order. Names are not checked for
    // duplicates; SceneIndexOf returns the first match.
    scenes_.push_back({std::move(name), std::move(setup)});
}

int Engine::SceneIndexOf(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return int(i);
    return -1;
}

const std::string& Engine::sceneName() const {
    // Gives the reference something to refer to while no scene is loaded, when currentScene_ is
    // negative.
    static const std::string none;
    return currentScene_ >= 0 ? scenes_[size_t(currentScene_)].name : none;
}

float Engine::StreamProgress(std::string_view name) const {
    // Every scene is built in memory from code, so it is always fully available.
    return SceneIndexOf(name) >= 0 ? 1.0f : 0.0f;
}

void Engine::LoadScene(std::string_view name) {
    int i = SceneIndexOf(name);
    if (i < 0) {
        Log("no scene named \"" + std::string(name) + "\"");
        return;
    }
    LoadScene(i);
}

// Only records the request, so the objects of the calling scene stay alive when this returns. A
// bad index is logged and leaves an earlier request as it was.
void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || size_t(buildIndex) >= scenes_.size()) {
        Log("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    // The first request of a frame wins; later ones end with the scene it replaces.
    if (pendingScene_ < 0) pendingScene_ = buildIndex;
}

void Engine::ReloadScene() { LoadScene(currentScene_); }

// Loads within the call, without going through pendingScene_. An index out of range does nothing
// and logs nothing.
void Engine::LoadSceneNow(int buildIndex) { DoSceneLoad(buildIndex); }

void Engine::DoSceneLoad(int index) {
    if (index < 0 || size_t(index) >= scenes_.size()) return;
    // Unload: every root object not marked to survive goes, with its children.
    std::vector<Object*> roots;
    // Only a root's own dontDestroyOnLoad counts: a marked child of an unmarked root goes with
    // that root.
    for (Object* o : order_)
        if (!o->parent_ && !o->dontDestroyOnLoad) roots.push_back(o);
    for (Object* o : roots) FinishDestroy(o);
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [this](auto& p) { return objects_.find(p.first->id_) == objects_.end(); }),
                          pendingDestroy_.end());
    // Systems hear of the unload after the old objects are gone and before the new scene's set-up
    // runs.
    for (auto& [type, s] : systems_) s->SceneUnloaded();

    currentScene_ = index;
    time_.timeSinceSceneLoad = 0;
    trace_->SetClock(time_.frameCount, time_.time);
    trace_->Begin("scene").Str("name", scenes_[size_t(index)].name).Int("index", index);

    // While this is set, AddComponent and SetActive wake nothing, so set-up can build objects in
    // any order.
    building_ = true;
    builtDuringSetup_.clear();
    scenes_[size_t(index)].setup(*this);
    building_ = false;
    std::vector<Object*> built;
    // Takes the list away from the engine, leaving the member empty before any component wakes.
    built.swap(builtDuringSetup_);
    // The scene as built, for checks from outside: one line per object, in creation order.
    if (trace_->enabled())
        for (const Object* o : built) {
            if (o->destroyed_) continue;
            auto line = trace_->Begin("object");
            line.Str("name", o->name).Str("tag", o->tag).Int("layer", o->layer).Bool("active", o->activeSelf());
            if (o->parent_) line.Str("parent", o->parent_->name);
            else line.Null("parent");
            line.Vec("position", o->transform_.position());
        }
    for (auto& [type, s] : systems_) s->SceneLoaded();

    // Wake the new scene: engine components of every object, then every Awake.
    std::vector<Object*> active;
    // The list is fixed here. Objects created during the waking below are not in it; their
    // components wake as AddComponent adds them.
    for (Object* o : built)
        if (!o->destroyed_ && o->activeInHierarchy()) active.push_back(o);
    // All engine components are activated before any behaviour wakes, so an Awake on the first
    // object can rely on those of the last.
    for (Object* o : active)
        for (auto& c : o->components_)
            if (!c->AsBehaviour() && !c->activated_) {
                // Set before the call, so the component already counts as activated while
                // OnActivate runs.
                c->activated_ = true;
                c->OnActivate();
            }
    for (Object* o : active)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            // Asked before each component, since an Awake may switch off this object or one of its
            // ancestors. The loop uses an index because an Awake may also add components and so
            // move the vector's storage.
            if (o->destroyed_ || !o->activeInHierarchy()) break;
            WakeComponent(o->components_[i].get());
        }
}

// ---------------------------------------------------------------------------
// [SECTION] Platform odds and ends
// ---------------------------------------------------------------------------
void Engine::Log(std::string_view text) {
    // Without platform calls (a module's tests, the benchmarks) the log goes to stderr.
    if (platform_) platform_->WriteLog(text);
    else std::fprintf(stderr, "torqueline: %.*s\n", int(text.size()), text.data());
    // The trace gets the text in either case, whether or not platform calls are present.
    trace_->Begin("log").Str("text", text);
}

void Engine::StopActivityIndicator() {
    ++activityIndicatorStops;
    trace_->Begin("activity_indicator").Str("state", "stopped");
}

bool Engine::OpenURL(const std::string& url) {
    trace_->Begin("open_url").Str("url", url);
    // Headless runs report success after tracing the request, so they start no process.
    if (headless) return true;
    if (!platform_ || !platform_->StartProcess(urlOpener, url)) {
        Log("could not start " + urlOpener + " to open " + url);
        return false;
    }
    return true;
}

}  // namespace eng
