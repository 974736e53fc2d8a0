// Scene graph: objects, transforms, components and behaviours, lookups, named
// messages and the scene registry. This is the heart of the runtime; every other
// engine module plugs into it as a System and attaches Components to Objects.
//
// Conventions: y up, x right, z forward (left-handed as drawn). Euler angles are in
// degrees and apply roll about z, then pitch about x, then yaw about y, in world axes.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/routine.h"
#include "engine/time.h"

namespace eng {

class Engine;
class Object;
class Component;
class Behaviour;
class Collider;    // physics.h
struct Collision;  // physics.h

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// ---------------------------------------------------------------------------
// [SECTION] Math helpers shared by the game
// ---------------------------------------------------------------------------
float Clamp01(float v);
float Lerp(float a, float b, float t);       // t clamped to 0..1
float LerpAngle(float a, float b, float t);  // degrees, the shorter way round
float DeltaAngle(float from, float to);      // signed shortest difference, degrees
Vec3 LerpVec(const Vec3& a, const Vec3& b, float t);
Quat QuatFromEuler(const Vec3& degrees);  // z, then x, then y (world axes)
Vec3 EulerFromQuat(const Quat& q);        // each angle in 0..360
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
Quat FromToRotation(const Vec3& from, const Vec3& to);
Quat AngleAxis(float degrees, const Vec3& axis);

// ---------------------------------------------------------------------------
// [SECTION] Object handles
// ---------------------------------------------------------------------------

// A weak reference to an object: get() answers nullptr once the object is destroyed.
// Behaviours ask through their refs many times a frame; the answer is remembered until
// any object is destroyed or the engine changes (ObjectEpoch), which is rare.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(Object* obj);
    Object* get() const;
    Object* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return id_ == o.id_; }
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
    mutable Object* cached_ = nullptr;
    mutable uint64_t cachedEpoch_ = 0;  // 0: nothing remembered
};

// A weak reference to a component of type T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c);  // NOLINT: implicit on purpose, like assigning a field in the editor
    T* get() const;
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    ObjectRef owner_;
    T* ptr_ = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] Transform
// ---------------------------------------------------------------------------
class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}

    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    // Both at once, as setPosition then setRotation would set them, in one change of the
    // pose (a deep hierarchy's children are told once, not twice).
    void setPositionAndRotation(const Vec3& p, const Quat& q);
    Vec3 eulerAngles() const { return EulerFromQuat(rotation()); }
    void setEulerAngles(const Vec3& deg) { setRotation(QuatFromEuler(deg)); }

    const Vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const Vec3& p);
    const Quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const Quat& q);
    Vec3 localEulerAngles() const { return EulerFromQuat(localRotation_); }
    void setLocalEulerAngles(const Vec3& deg) { setLocalRotation(QuatFromEuler(deg)); }
    const Vec3& localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s);
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const;  // rotation only
    Vec3 InverseTransformDirection(const Vec3& world) const;

    void Translate(const Vec3& delta) { setPosition(position() + delta); }
    void Rotate(const Vec3& eulerDegrees);  // about local axes
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
    void LookAt(const Vec3& target, const Vec3& worldUp = Vec3(0, 1, 0));

    Object& object() const { return owner_; }
    Transform* parent() const;
    // Keeps the world pose when worldPositionStays.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Object*>& children() const;

    // Called whenever the world pose of this transform (or an ancestor) changes.
    uint64_t version() const { return version_; }

    // A watched transform counts each change of its world pose in one engine-wide counter,
    // so a module that follows many transforms that seldom move (static colliders) can tell
    // that none of them moved without visiting each. Watching cannot be undone; a change of
    // a transform no longer followed only costs the follower one needless look.
    void Watch() { watched_ = true; }
    static uint64_t WatchedChanges();

private:
    friend class Engine;
    void Touch();
    Object& owner_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1.0f};
    uint64_t version_ = 1;
    bool watched_ = false;
};

// ---------------------------------------------------------------------------
// [SECTION] Components and behaviours
// ---------------------------------------------------------------------------

// Anything attached to an object. Engine modules derive their parts from this
// (bodies, colliders, renderers, sources); game code derives from Behaviour.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    // This component as a behaviour, or nullptr: a flag, not a dynamic_cast (the frame,
    // messages and contact events ask it of every component of an object).
    Behaviour* AsBehaviour();
    const Behaviour* AsBehaviour() const;
    Object& object() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    const std::string& name() const;

    // Copy for Object::Instantiate. Components that cannot be copied answer nullptr.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }

    // Module hooks: the object became active in the hierarchy (after the scene is built)
    // or stopped being so, and the last call before the component is freed.
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnRemove() {}

protected:
    struct BehaviourTag {};
    explicit Component(BehaviourTag) : isBehaviour_(true) {}

private:
    friend class Object;
    friend class Engine;
    Object* object_ = nullptr;
    bool activated_ = false;
    bool isBehaviour_ = false;
};

// Helper that gives a component type its Clone() through the copy constructor.
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        if constexpr (std::is_copy_constructible_v<Derived>)
            return std::make_unique<Derived>(static_cast<const Derived&>(*this));
        else return nullptr;
    }
};

// Argument of a named message: none, an int, a float, a bool or a text.
using MessageArg = std::variant<std::monostate, int, float, bool, std::string>;

// One entry of a behaviour class's message table.
struct MessageHandler {
    std::string_view name;
    std::function<void(Behaviour&, const MessageArg&)> invoke;
};
using MessageTable = std::vector<MessageHandler>;

// Builds a table entry from a member function. Handlers may return void or Routine
// (started as a deferred routine owned by the receiver) and take no argument or one
// int / float / bool / std::string argument.
template <class T, class R, class... A>
MessageHandler Handler(std::string_view name, R (T::*fn)(A...));

class Behaviour : public Component {
public:
    Behaviour() : Component(BehaviourTag{}) {}
    bool enabled = true;

    // The moments at which the runtime calls game code. The frame's four (Update,
    // FixedUpdate, LateUpdate, OnGUI) are declared in the private part below; a class
    // overrides them as it does these.
    virtual void Awake() {}
    virtual void Start() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*c*/) {}
    virtual void OnCollisionStay(const Collision& /*c*/) {}
    virtual void OnCollisionExit(const Collision& /*c*/) {}
    virtual void OnDestroy() {}

    // The named messages this class handles (one static table per class).
    virtual const MessageTable& Messages() const;

    // Deferred routines owned by this behaviour: the first step runs at once; they end
    // when the behaviour or its scene goes away.
    RoutineHandle StartRoutine(Routine r);
    void StopRoutine(RoutineHandle& h);
    void StopAllRoutines();

    // Convenience lookups and time, routed through the engine.
    const Time& time() const;
    template <class T>
    T* FindFirst() const;
    Object* FindObject(std::string_view name) const;
    void Send(Object* target, std::string_view message, MessageArg arg = {}) const;

    bool isActiveAndEnabled() const;

private:
    // The frame's four moments. Their defaults note that the class has nothing there, and
    // the frame stops calling the behaviour at that moment. Private, so that only the
    // engine reaches them: an override calling the default would be dropped after its
    // first frame, and now does not compile. Override them in any section of a class.
    virtual void Update() { idleMoments_ |= kIdleUpdate; }
    virtual void FixedUpdate() { idleMoments_ |= kIdleFixedUpdate; }
    virtual void LateUpdate() { idleMoments_ |= kIdleLateUpdate; }
    virtual void OnGUI() { idleMoments_ |= kIdleOnGUI; }

    friend class Engine;
    friend class Object;
    bool awoken_ = false;
    bool started_ = false;
    bool queuedStart_ = false;  // waiting in the engine's start list
    enum : uint8_t { kIdleUpdate = 1, kIdleFixedUpdate = 2, kIdleLateUpdate = 4, kIdleOnGUI = 8 };
    uint8_t idleMoments_ = 0;  // moments this behaviour's class leaves at the default
};

// ---------------------------------------------------------------------------
// [SECTION] Objects
// ---------------------------------------------------------------------------
class Object {
public:
    Object(Engine& engine, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;  // 0..31

    uint64_t id() const { return id_; }
    Engine& engine() const { return engine_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Adds a component; on an active object of a running scene it wakes at once,
    // during a scene set-up when the set-up is complete.
    template <class T, class... Args>
    T& Add(Args&&... args);
    Component& AddComponent(std::unique_ptr<Component> c);
    template <class T>
    T* Get() const;
    template <class T>
    std::vector<T*> GetAll() const;
    template <class T>
    T* GetInParent() const;  // this object, then its ancestors
    template <class T>
    T* GetInChildren() const;  // this object, then its descendants (active)
    template <class T>
    T* GetOnRoot() const;  // on the root of this hierarchy
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Object* root();
    Object* parent() const;
    Object* FindChild(std::string_view childName) const;  // direct children, then deeper

    bool CompareTag(std::string_view t) const { return tag == t; }
    bool dontDestroyOnLoad = false;
    bool destroyed() const { return destroyed_; }

private:
    friend class Engine;
    friend class Transform;
    Engine& engine_;
    uint64_t id_;
    Transform transform_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
};

// ---------------------------------------------------------------------------
// [SECTION] Systems: engine modules that take part in the frame
// ---------------------------------------------------------------------------
class System {
public:
    virtual ~System() = default;
    // The engine this system was added to (set by Engine::AddSystem).
    Engine* engine() const { return engine_; }
    virtual void BeginFrame() {}                // input polling
    virtual void FixedStep(float /*dt*/) {}     // after the fixed updates of a step
    virtual void PreRender(float /*alpha*/) {}  // after the fixed steps, before the updates: interpolation
    virtual void Render() {}
    virtual void BeginGui() {}
    virtual void BeginBehaviourGui() {}  // before each behaviour's OnGUI
    virtual void EndGui() {}
    virtual void EndFrame() {}
    virtual void SceneUnloaded() {}  // objects of the old scene are gone
    virtual void SceneLoaded() {}

private:
    friend class Engine;
    Engine* engine_ = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] Scenes
// ---------------------------------------------------------------------------
using SceneSetup = std::function<void(Engine&)>;

struct SceneInfo {
    std::string name;
    SceneSetup setup;
};

// ---------------------------------------------------------------------------
// [SECTION] Engine: owns the objects, the clock, the routines and the systems
// ---------------------------------------------------------------------------
class Trace;
class SettingsStore;

// What the engine asks of the operating system. The platform module supplies the
// desktop's (DesktopPlatform() in engine/app.h), which RunApp installs; an engine without
// one (a module's tests, the benchmarks) writes its log to stderr and starts no process.
class PlatformCalls {
public:
    virtual ~PlatformCalls() = default;
    // One line of the diagnostic log.
    virtual void WriteLog(std::string_view line) = 0;
    // Starts `program` (looked up on PATH) with one argument, passed without a shell, and
    // does not wait for it. False when it could not be started.
    virtual bool StartProcess(const std::string& program, const std::string& argument) = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Objects
    Object& CreateObject(std::string name, Object* parent = nullptr);
    Object& Instantiate(const Object& original, Object* parent = nullptr);
    void Destroy(Object* obj, float delaySeconds = 0);  // at the end of the frame
    void DestroyImmediate(Object* obj);
    Object* FindObject(std::string_view name) const;  // active objects only
    Object* FindObjectById(uint64_t id) const;
    std::vector<Object*> FindObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindFirst() const;  // first enabled-or-not behaviour of T on an active object
    template <class T>
    std::vector<T*> FindAll() const;
    const std::vector<Object*>& objects() const { return order_; }

    // Named messages: synchronous; nothing happens when no behaviour handles it.
    void Send(Object* target, std::string_view message, const MessageArg& arg = {});

    // Scenes: loading happens at the end of the frame.
    void RegisterScene(std::string name, SceneSetup setup);
    void LoadScene(std::string_view name);
    void LoadScene(int buildIndex);
    void ReloadScene();
    int sceneIndex() const { return currentScene_; }
    const std::string& sceneName() const;
    int SceneIndexOf(std::string_view name) const;
    float StreamProgress(std::string_view name) const;  // 1 for every registered scene
    bool buildingScene() const { return building_; }
    // Load a scene right now (start-up and tests); runs its set-up and wakes it.
    void LoadSceneNow(int buildIndex);

    // Time and routines
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    RoutineScheduler& routines() { return routines_; }

    // Systems
    template <class T, class... Args>
    T& AddSystem(Args&&... args);
    template <class T>
    T* system() const;

    // Destroys every object (survivors too), then the systems in reverse order. The app
    // calls it while the GL context and audio device still exist; the destructor does it
    // otherwise.
    void Shutdown();

    // One frame of the main loop with the given real frame time (seconds).
    void Frame(float realDt);
    // Quit request (input script, window close).
    void Quit(std::string reason = "quit") {
        quit_ = true;
        quitReason_ = std::move(reason);
    }
    bool quitRequested() const { return quit_; }
    const std::string& quitReason() const { return quitReason_; }

    // Trace sink (always present; writes only when opened).
    Trace& trace() { return *trace_; }

    // The settings store, owned by the app or the test fixture.
    SettingsStore& store() const {
        assert(store_ && "no settings store attached");
        return *store_;
    }
    bool hasStore() const { return store_ != nullptr; }
    void SetStore(SettingsStore* s) { store_ = s; }

    // Platform odds and ends; what reaches the operating system goes through platform().
    void Log(std::string_view text);  // the platform's log (else stderr) and the trace
    void StopActivityIndicator();     // a no-op on desktop, seen in the trace
    // Opens an address with the desktop's URL opener (arguments passed without a shell);
    // headless runs only trace it. False when it could not be started.
    bool OpenURL(const std::string& url);
    void SetPlatform(PlatformCalls* calls) { platform_ = calls; }
    PlatformCalls* platform() const { return platform_; }
    bool headless = false;
    std::string urlOpener = "xdg-open";
    int activityIndicatorStops = 0;

    // Test hook: observes the phases of the frame ("fixed", "update", "routines", ...).
    std::function<void(std::string_view phase)> phaseObserver;

private:
    friend class Object;
    friend class Transform;
    friend class Behaviour;
    void Register(Object* o);
    void WakeObject(Object* o);  // activation: awake and OnActivate, recursively
    void SleepObject(Object* o);
    void WakeComponent(Component* c);
    void FinishDestroy(Object* o);
    void DoSceneLoad(int index);
    void RunPendingStarts();
    template <class F>
    void ForEachBehaviour(uint8_t moment, F&& f);
    void Phase(std::string_view p) {
        if (phaseObserver) phaseObserver(p);
    }

    std::unordered_map<uint64_t, std::unique_ptr<Object>> objects_;
    std::vector<Object*> order_;                              // creation order, alive objects
    std::vector<std::pair<Object*, double>> pendingDestroy_;  // object, game time due
    std::vector<Behaviour*> pendingStart_;
    // Per moment (Update, FixedUpdate, LateUpdate, OnGUI: the kIdle bits in that order),
    // every behaviour that has woken and whose class has that moment, in waking order: the
    // frame's moments walk these lists rather than every component of every object, and a
    // behaviour leaves a moment's list once it is found to have nothing there (most have
    // one moment or none). Destroyed ones leave a null, swept at the end of the frame.
    static constexpr int kMoments = 4;
    std::vector<Behaviour*> momentLists_[kMoments];
    bool momentHoles_[kMoments] = {};
    void SweepBehaviourList();
    std::vector<SceneInfo> scenes_;
    int currentScene_ = -1;
    int pendingScene_ = -1;
    bool building_ = false;
    std::vector<Object*> builtDuringSetup_;
    Time time_;
    RoutineScheduler routines_;
    std::vector<std::pair<std::type_index, std::unique_ptr<System>>> systems_;
    std::unique_ptr<Trace> trace_;
    SettingsStore* store_ = nullptr;
    PlatformCalls* platform_ = nullptr;
    float accumulator_ = 0;
    bool quit_ = false;
    std::string quitReason_;
    uint64_t nextId_ = 1;
    bool inFrame_ = false;
};

// Where ObjectRef resolves ids; one engine is live per process at a time.
Engine* CurrentEngine();

}  // namespace eng

#include "engine/scene_inl.h"
