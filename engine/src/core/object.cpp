// Components, behaviours and objects: what a behaviour can reach, adding components,
// activation of an object and its place in the hierarchy.
#include "engine/scene.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Components and behaviours
// ---------------------------------------------------------------------------
Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }
const std::string& Component::name() const { return object_->name; }

// The default for behaviours that handle no messages. The table is static because a reference to
// it is returned.
const MessageTable& Behaviour::Messages() const {
    static const MessageTable none;
    return none;
}

// The behaviour is recorded as owner, which is how StopAllRoutines and Engine::FinishDestroy find
// its routines. The routine runs up to its first suspension before this returns.
RoutineHandle Behaviour::StartRoutine(Routine r) { return engine().routines().Start(std::move(r), this); }

void Behaviour::StopRoutine(RoutineHandle& h) {
    engine().routines().Stop(h);
    // Clears the caller's handle so that it no longer names the stopped routine.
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

// One inactive ancestor makes the whole branch below it inactive, whatever the objects' own flags
// say.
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
    // Only a change in the effective state wakes or sleeps anything: switching on a child of an
    // inactive parent just stores the flag. During set-up the waking is left to the code that set
    // building_.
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
    // Comes after the push, so the component is already in the object's list when it wakes.
    if (!engine_.building_ && activeInHierarchy()) engine_.WakeComponent(raw);
    return *raw;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Object* Object::parent() const { return parent_; }

// Direct children are all tried before any grandchild, then each branch is searched in turn. The
// object itself is not considered.
Object* Object::FindChild(std::string_view childName) const {
    for (Object* c : children_)
        if (c->name == childName) return c;
    for (Object* c : children_)
        if (Object* f = c->FindChild(childName)) return f;
    return nullptr;
}

}  // namespace eng
