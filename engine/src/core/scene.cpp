// Scene graph and the main loop: objects, transforms, components, behaviour moments,
// named messages, destruction at the end of the frame and scene loading.
#include "engine/scene.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "engine/trace.h"

// Runs the game: holds the objects in a tree, wakes and destroys their components, and moves time,
// physics, behaviours and drawing on through Frame. The map objects_ owns the objects, while
// order_ keeps their creation order for searches. During scene set-up and copying, building_ holds
// back waking, and the finished tree is woken afterwards. Destroy and LoadScene queue their work
// for the end of Frame, when its walks over the behaviours are over. The behaviour lists hold
// plain pointers, which FinishDestroy takes out before it frees an object.
extern char** environ;

namespace eng {

namespace {
Engine* g_engine = nullptr;
uint64_t g_transformVersion = 1;
// Moves on whenever an object is freed or the current engine changes: what an ObjectRef
// remembers from an older epoch is looked up again.
uint64_t g_objectEpoch = 1;
uint64_t g_watchedTransformChanges = 0;  // see Transform::Watch
}  // namespace

Engine* CurrentEngine() { return g_engine; }

// ---------------------------------------------------------------------------
// [SECTION] ObjectRef
// ---------------------------------------------------------------------------
ObjectRef::ObjectRef(Object* obj) : id_(obj ? obj->id() : 0) {}

// The id is looked up again once the epoch has moved, so a reference to a freed object turns to
// null instead of a stale pointer. Between changes it costs one comparison, and a failed lookup is
// remembered too.
Object* ObjectRef::get() const {
    if (!id_ || !g_engine) return nullptr;
    if (cachedEpoch_ == g_objectEpoch) return cached_;
    cached_ = g_engine->FindObjectById(id_);
    cachedEpoch_ = g_objectEpoch;
    return cached_;
}

// ---------------------------------------------------------------------------
// [SECTION] Transform
// ---------------------------------------------------------------------------
Transform* Transform::parent() const {
    return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}

const std::vector<Object*>& Transform::children() const { return owner_.children_; }

uint64_t Transform::WatchedChanges() { return g_watchedTransformChanges; }

// World poses are computed on demand through the parents, so a change here moves every descendant
// as well; each gets a new version and is counted if watched.
void Transform::Touch() {
    version_ = ++g_transformVersion;
    if (watched_) ++g_watchedTransformChanges;
    for (Object* c : owner_.children_) c->transform_.Touch();
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->TransformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(const Vec3& pos) {
    const Transform* p = parent();
    localPosition_ = p ? p->InverseTransformPoint(pos) : pos;
    Touch();
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(const Quat& q) {
    const Transform* p = parent();
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalising
    // keeps rounding errors from building up over many small turns.
    localRotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * q : q);
    Touch();
}

void Transform::setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Touch();
}

void Transform::setLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    Touch();
}

void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    Touch();
}

// Scales are multiplied axis by axis, ignoring rotation between the levels, so a tilted child
// under an unevenly scaled parent gets no shear. TransformPoint and localToWorldMatrix both use
// this value and therefore agree.
Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    return position() + rotation() * (lossyScale() * local);
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    Vec3 s = lossyScale();
    Vec3 v = glm::inverse(rotation()) * (world - position());
    // An axis scaled to 0 has no inverse; its coordinate is given as 0 instead of dividing by
    // zero.
    return Vec3(s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0);
}

Vec3 Transform::TransformDirection(const Vec3& local) const { return rotation() * local; }

Vec3 Transform::InverseTransformDirection(const Vec3& world) const {
    return glm::inverse(rotation()) * world;
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 m = glm::mat4_cast(rotation());
    Vec3 s = lossyScale();
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = Vec4(position(), 1.0f);
    return m;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

// The new turn is multiplied on the right, so it goes about the object's own axes and not the
// parent's.
void Transform::Rotate(const Vec3& eulerDegrees) {
    setLocalRotation(localRotation_ * QuatFromEuler(eulerDegrees));
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = AngleAxis(degrees, axis);
    // Both results are worked out from the old pose before either is written. The offset from the
    // point is what turns: 2 units along x, turned 90 degrees about y, become 2 units along -z.
    Vec3 pos = point + q * (position() - point);
    Quat rot = q * rotation();
    setPosition(pos);
    setRotation(rot);
}

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
    Vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    setRotation(LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    Object* np = newParent ? &newParent->owner_ : nullptr;
    // Walks up from the new parent; meeting this object there, or being handed itself, leaves
    // everything unchanged.
    for (Object* a = np; a; a = a->parent_)
        if (a == &owner_) return;  // would make a cycle
    // World values have to be read before the parent changes, since they are computed through it.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (owner_.parent_) {
        auto& sib = owner_.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &owner_), sib.end());
    }
    owner_.parent_ = np;
    if (np) np->children_.push_back(&owner_);
    if (worldPositionStays) {
        Vec3 ps = newParent ? newParent->lossyScale() : Vec3(1);
        // The division takes the new parent's scale out: a world scale of 6 under a parent scale
        // of 2 is stored as 3. A parent axis of 0 cannot be divided out, so the world value is
        // kept.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z);
        setPosition(wp);
        setRotation(wr);
    }
    Touch();
}

// ---------------------------------------------------------------------------
// [SECTION] Components and behaviours
// ---------------------------------------------------------------------------
Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }
const std::string& Component::name() const { return object_->name; }

const MessageTable& Behaviour::Messages() const {
    static const MessageTable none;
    return none;
}

RoutineHandle Behaviour::StartRoutine(Routine r) {
    // The behaviour's address is the owner key; SleepObject and FinishDestroy stop its routines by
    // the same key.
    return engine().routines().Start(std::move(r), this);
}

void Behaviour::StopRoutine(RoutineHandle& h) {
    engine().routines().Stop(h);
    h = {};
}

void Behaviour::StopAllRoutines() { engine().routines().StopOwner(this); }

const Time& Behaviour::time() const { return engine().time(); }

Object* Behaviour::FindObject(std::string_view n) const { return engine().FindObject(n); }

void Behaviour::Send(Object* target, std::string_view message, MessageArg arg) const {
    engine().Send(target, message, arg);
}

bool Behaviour::isActiveAndEnabled() const { return enabled && object().activeInHierarchy(); }

// ---------------------------------------------------------------------------
// [SECTION] Object
// ---------------------------------------------------------------------------
Object::Object(Engine& engine, std::string n)
    : name(std::move(n)), engine_(engine), id_(engine.nextId_++), transform_(*this) {}

Object::~Object() = default;

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void Object::SetActive(bool active) {
    if (active == activeSelf_) return;
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    const bool now = activeInHierarchy();
    // Waking follows the effective state: switching a child on under an inactive parent changes
    // just its own flag. While building_ is set nothing wakes here, because DoSceneLoad or
    // Instantiate wakes the finished tree.
    if (was == now || engine_.building_) return;
    if (now) engine_.WakeObject(this);
    else engine_.SleepObject(this);
}

Component& Object::AddComponent(std::unique_ptr<Component> c) {
    c->object_ = this;
    c->activated_ = false;
    if (auto* b = c->AsBehaviour()) {
        b->awoken_ = false;
        b->started_ = false;
    }
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // On an inactive object the component waits until WakeObject picks it up. It is already in the
    // list here, so its own Awake can find it through the object.
    if (!engine_.building_ && activeInHierarchy()) engine_.WakeComponent(raw);
    return *raw;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Object* Object::parent() const { return parent_; }

// Direct children are tried first, then each child's subtree in turn, so a near match wins over a
// deeper one under an earlier sibling. The object itself is not considered.
Object* Object::FindChild(std::string_view childName) const {
    for (Object* c : children_)
        if (c->name == childName) return c;
    for (Object* c : children_)
        if (Object* f = c->FindChild(childName)) return f;
    return nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: objects
// ---------------------------------------------------------------------------
Engine::Engine() : trace_(std::make_unique<Trace>()) {
    g_engine = this;
    ++g_objectEpoch;
}

Engine::~Engine() {
    Shutdown();
    if (g_engine == this) g_engine = nullptr;
    ++g_objectEpoch;
}

void Engine::Shutdown() {
    // Routines go first, so that their frames are destroyed while the objects they may refer to
    // still exist.
    routines_.StopAll();
    // Objects go before the systems their components talk to.
    std::vector<Object*> roots;
    // Roots are gathered beforehand because FinishDestroy takes entries out of order_ as it runs.
    for (Object* o : order_)
        if (!o->parent_) roots.push_back(o);
    for (Object* o : roots) FinishDestroy(o);
    objects_.clear();
    ++g_objectEpoch;
    order_.clear();
    pendingDestroy_.clear();
    pendingStart_.clear();
    behaviours_.clear();
    while (!systems_.empty()) systems_.pop_back();
}

void Engine::Register(Object* o) {
    order_.push_back(o);
    if (building_) builtDuringSetup_.push_back(o);
}

Object& Engine::CreateObject(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object* raw = obj.get();
    objects_.emplace(raw->id_, std::move(obj));
    Register(raw);
    // Passing false keeps the local pose, so the new object starts out relative to its parent.
    if (parent) raw->transform_.SetParent(&parent->transform_, false);
    return *raw;
}

Object& Engine::Instantiate(const Object& original, Object* parent) {
    // Copy the whole hierarchy first, then wake it, so behaviours see their children.
    const bool wasBuilding = building_;
    building_ = true;
    std::vector<Object*> created;
    std::function<Object&(const Object&, Object*)> copy = [&](const Object& src, Object* p) -> Object& {
        // Made without a parent and linked by hand below, which keeps the source's local values as
        // they are. The requested parent is not attached until the copy is complete, so a parent
        // inside the original does not end up copied into itself.
        Object& o = CreateObject(src.name + "(Clone)", nullptr);
        created.push_back(&o);
        o.tag = src.tag;
        o.layer = src.layer;
        o.activeSelf_ = src.activeSelf_;
        if (p) {
            o.parent_ = p;
            p->children_.push_back(&o);
            o.transform_.localPosition_ = src.transform_.localPosition_;
            o.transform_.localRotation_ = src.transform_.localRotation_;
            o.transform_.localScale_ = src.transform_.localScale_;
        }
        for (auto& c : src.components_)
            if (auto clone = c->Clone()) o.AddComponent(std::move(clone));
        for (Object* child : src.children_) {
            Object& cc = copy(*child, &o);
            cc.name = child->name;  // only the root carries "(Clone)"
        }
        return o;
    };
    Object& root = copy(original, nullptr);
    // The root takes the original's world pose as its local one. Having no parent yet, it stands
    // where the original does, and SetParent then keeps it there: an original at world x 12,
    // copied under an unscaled, unrotated parent at x 10, gets local x 2.
    root.transform_.localScale_ = original.transform_.lossyScale();
    root.transform_.localPosition_ = original.transform_.position();
    root.transform_.localRotation_ = original.transform_.rotation();
    if (parent) root.transform_.SetParent(&parent->transform_, true);
    root.transform_.Touch();
    // Restored before waking, so that components added in an Awake wake at once. Inside scene
    // set-up it stays true and DoSceneLoad does the waking.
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

void Engine::Destroy(Object* obj, float delaySeconds) {
    if (!obj || obj->destroyed_) return;
    // The delay runs on game time, so it stretches with timeScale; a negative one counts as 0.
    // Without a delay the object lives until the end of the current frame and can still be found
    // and updated until then.
    pendingDestroy_.emplace_back(obj, time_.time + double(std::max(0.0f, delaySeconds)));
}

void Engine::DestroyImmediate(Object* obj) {
    if (!obj || obj->destroyed_) return;
    FinishDestroy(obj);
}

void Engine::FinishDestroy(Object* o) {
    if (o->destroyed_) return;
    // Set first, so that an OnDestroy or OnRemove which destroys this object again returns at
    // once.
    o->destroyed_ = true;
    // A copy, since each child takes itself out of children_ as it goes.
    std::vector<Object*> kids = o->children_;
    for (Object* c : kids) FinishDestroy(c);
    for (auto& c : o->components_) {
        if (auto* b = c->AsBehaviour()) {
            // A behaviour that was not woken gets no OnDestroy. The others get it before the loop
            // below deactivates this object's components, so those are still active during the
            // call.
            if (b->awoken_) {
                b->OnDestroy();
                auto it = std::find(behaviours_.begin(), behaviours_.end(), b);
                // The slot is emptied and not erased, as ForEachBehaviour may be walking this list
                // by index. SweepBehaviourList closes the gaps at the end of the frame.
                if (it != behaviours_.end()) {
                    *it = nullptr;
                    behavioursHoles_ = true;
                }
            }
            routines_.StopOwner(b);
        }
    }
    for (auto& c : o->components_) {
        if (c->activated_) {
            c->activated_ = false;
            c->OnDeactivate();
        }
        // Runs for components that were not activated as well, and after OnDeactivate for those
        // that were.
        c->OnRemove();
    }
    if (o->parent_) {
        auto& sib = o->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        o->parent_ = nullptr;
    }
    order_.erase(std::remove(order_.begin(), order_.end(), o), order_.end());
    // This must come before the object is freed, since the test reads each waiting behaviour's
    // object.
    if (!pendingStart_.empty())
        pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(),
                                           [o](Behaviour* b) { return &b->object() == o; }),
                            pendingStart_.end());
    // Frees the object and its components, so o is not valid from here on. The epoch moves
    // afterwards, which makes references look the id up again and find nothing.
    objects_.erase(o->id_);
    ++g_objectEpoch;
}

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
// [SECTION] Engine: activation
// ---------------------------------------------------------------------------
void Engine::WakeComponent(Component* c) {
    // activated_ follows each sleep and wake, while awoken_ is set once: an object switched off
    // and on gets OnActivate again but no second Awake.
    if (!c->activated_) {
        c->activated_ = true;
        c->OnActivate();
    }
    if (auto* b = c->AsBehaviour()) {
        if (!b->awoken_) {
            b->awoken_ = true;
            // The order of joining is the order of later updates. Flag and list entry come before
            // Awake, so an Awake that switches its own object off and on again does not run twice.
            behaviours_.push_back(b);
            b->Awake();
        }
        if (!b->started_ && !b->queuedStart_) {
            // Start is left to RunPendingStarts; the flag keeps a behaviour that is woken again in
            // the meantime from being queued twice.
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
            // Fetched by index on each round, since a callback may add components and so move the
            // vector's storage.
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
        // Children go before their parent. Those switched off themselves are already asleep and
        // are passed over.
        for (Object* c : o->children_)
            if (c->activeSelf_) sleep(c);
        for (auto& c : o->components_) {
            // Routines are ended, not paused; waking the object again does not bring them back.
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
        // The list is taken away as a whole, so that behaviours woken by a Start gather in a fresh
        // one and get their turn in the next round.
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
        // A behaviour still waiting because it is disabled or inactive does not count as progress;
        // looping for it would not end.
        for (Behaviour* b : pendingStart_)
            if (b->enabled && b->object().activeInHierarchy() && !b->started_) progress = true;
        if (!progress) break;
    }
}

template <class F>
void Engine::ForEachBehaviour(uint8_t moment, F&& f) {
    // Behaviours woken during the walk wait for the next moment.
    const size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        // The slot is null where an object was destroyed during the frame. The checks are made
        // afresh for each entry, so a behaviour disabled by an earlier one is skipped in the same
        // walk. A bit set in idleMoments_ keeps the behaviour out of that moment.
        if (!b || (b->idleMoments_ & moment) || !b->enabled || !b->started_) continue;
        const Object& o = b->object();
        if (o.destroyed_ || !o.activeInHierarchy()) continue;
        f(b);
    }
}

void Engine::SweepBehaviourList() {
    if (!behavioursHoles_) return;
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    behavioursHoles_ = false;
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: named messages
// ---------------------------------------------------------------------------
void Engine::Send(Object* target, std::string_view message, const MessageArg& arg) {
    if (!target || target->destroyed_) return;
    // Traced before the activity check, so a message to an inactive object shows in the trace
    // though no handler gets it.
    if (trace_->enabled()) {
        auto line = trace_->Begin("message");
        line.Str("name", message).Str("target", target->name);
        if (auto* i = std::get_if<int>(&arg)) line.Int("arg", *i);
        else if (auto* f = std::get_if<float>(&arg)) line.Num("arg", double(*f));
        else if (auto* b = std::get_if<bool>(&arg)) line.Bool("arg", *b);
        else if (auto* s = std::get_if<std::string>(&arg)) line.Str("arg", *s);
    }
    if (!target->activeInHierarchy()) return;
    // Walked by index because a handler may add components. The enabled flag is not consulted, so
    // a disabled behaviour on an active object still gets the message.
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
    scenes_.push_back({std::move(name), std::move(setup)});
}

int Engine::SceneIndexOf(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return int(i);
    return -1;
}

const std::string& Engine::sceneName() const {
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

// Just records the index; the load itself waits for the end of the frame, so the caller's code
// runs on in the old scene.
void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || size_t(buildIndex) >= scenes_.size()) {
        Log("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    // The first request of a frame wins; later ones end with the scene it replaces.
    if (pendingScene_ < 0) pendingScene_ = buildIndex;
}

// With no current scene the index is negative, and LoadScene logs that and does nothing.
void Engine::ReloadScene() { LoadScene(currentScene_); }

void Engine::LoadSceneNow(int buildIndex) { DoSceneLoad(buildIndex); }

void Engine::DoSceneLoad(int index) {
    if (index < 0 || size_t(index) >= scenes_.size()) return;
    // Unload: every root object not marked to survive goes, with its children.
    std::vector<Object*> roots;
    // The mark counts on roots alone; a marked child under an unmarked root goes with it.
    for (Object* o : order_)
        if (!o->parent_ && !o->dontDestroyOnLoad) roots.push_back(o);
    for (Object* o : roots) FinishDestroy(o);
    pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                         [this](auto& p) { return objects_.find(p.first->id_) == objects_.end(); }),
                          pendingDestroy_.end());
    for (auto& [type, s] : systems_) s->SceneUnloaded();

    currentScene_ = index;
    time_.timeSinceSceneLoad = 0;
    trace_->SetClock(time_.frameCount, time_.time);
    trace_->Begin("scene").Str("name", scenes_[size_t(index)].name).Int("index", index);

    building_ = true;
    builtDuringSetup_.clear();
    scenes_[size_t(index)].setup(*this);
    building_ = false;
    std::vector<Object*> built;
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
    // Systems hear of the new scene when it is fully built but its objects are still asleep.
    for (auto& [type, s] : systems_) s->SceneLoaded();

    // Wake the new scene: engine components of every object, then every Awake.
    std::vector<Object*> active;
    for (Object* o : built)
        if (!o->destroyed_ && o->activeInHierarchy()) active.push_back(o);
    for (Object* o : active)
        for (auto& c : o->components_)
            if (!c->AsBehaviour() && !c->activated_) {
                c->activated_ = true;
                c->OnActivate();
            }
    for (Object* o : active)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            if (o->destroyed_ || !o->activeInHierarchy()) break;
            WakeComponent(o->components_[i].get());
        }
}

// ---------------------------------------------------------------------------
// [SECTION] Engine: the frame
// ---------------------------------------------------------------------------
void Engine::Frame(float realDt) {
    inFrame_ = true;
    // A long stall is cut to maximumDeltaTime, which also limits the number of fixed steps in one
    // frame. The game then falls behind real time instead of trying to catch up.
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
    // Behaviours woken at the end of the last frame start here, ahead of their first fixed step.
    // The second call further down serves those woken during the steps.
    RunPendingStarts();

    // Fixed steps catch the physics clock up with the game clock.
    if (time_.timeScale > 0) {
        const double step = time_.fixedDeltaTime;
        // With a step of 0.02, both clocks at 0 and a frame of 0.05, the loop runs at 0.02 and
        // 0.04 and leaves 0.01 for the next frame. The 1e-9 saves a step that rounding puts a hair
        // past frameEnd from being put off.
        while (time_.fixedTime + step <= frameEnd + 1e-9) {
            time_.fixedTime += step;
            // During a step, time and deltaTime show the physics clock, so FixedUpdate reads the
            // step's own values. Both are set to the frame's values after the loop.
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
    // alpha is the part of a step left over: 0.01 past the last step of 0.02 gives 0.5.
    for (auto& [type, s] : systems_) s->PreRender(alpha);

    RunPendingStarts();
    Phase("update");
    ForEachBehaviour(Behaviour::kIdleUpdate, [](Behaviour* b) { b->Update(); });
    Phase("routines");
    // Routines that are due run after the updates and before LateUpdate, which therefore sees what
    // they changed.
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
        // The list is replaced before anything is destroyed, so a Destroy called from an OnDestroy
        // joins the new list and waits for the next frame.
        pendingDestroy_.swap(keep);
        for (auto& [o, at] : due)
            if (objects_.count(o->id_) && !o->destroyed_) FinishDestroy(o);
    }
    if (pendingScene_ >= 0) {
        int next = pendingScene_;
        // Cleared before the load, so a scene that asks for another one while waking has its
        // request kept for the end of the next frame.
        pendingScene_ = -1;
        DoSceneLoad(next);
    }
    SweepBehaviourList();
    inFrame_ = false;
}

// ---------------------------------------------------------------------------
// [SECTION] Platform odds and ends
// ---------------------------------------------------------------------------
void Engine::Log(std::string_view text) {
    // A string_view need not end in a zero byte, so the length is passed along.
    std::fprintf(stderr, "torqueline: %.*s\n", int(text.size()), text.data());
    trace_->Begin("log").Str("text", text);
}

void Engine::StopActivityIndicator() {
    ++activityIndicatorStops;
    trace_->Begin("activity_indicator").Str("state", "stopped");
}

bool Engine::OpenURL(const std::string& url) {
    trace_->Begin("open_url").Str("url", url);
    // A headless run leaves the address in the trace and reports success without starting a
    // program.
    if (headless) return true;
    // No shell: the address is one argument, whatever it contains.
    pid_t pid = 0;
    std::string prog = urlOpener;
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    // posix_spawnp returns an error number instead of setting errno. A 0 means that the opener was
    // launched, not that the page was shown.
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log("could not start " + prog + " to open " + url);
        return false;
    }
    // Reap it off the game thread so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace eng
