// Template parts of scene.h. Included at its end; do not include directly.
#pragma once

#include <cassert>
#include <type_traits>

namespace eng {

// ---------------------------------------------------------------------------
// Ref<T>
// ---------------------------------------------------------------------------
template <class T>
Ref<T>::Ref(T* c) {
    // A null pointer leaves owner_ and ptr_ at their defaults, so get() answers nullptr.
    if (c) {
        // object() dereferences object_, which starts out null, so a component must be attached to
        // an object before a Ref is made to it.
        owner_ = ObjectRef(&c->object());
        ptr_ = c;
    }
}

template <class T>
T* Ref<T>::get() const {
    // The owner alive means the component is too: components live as long as their object.
    return owner_.get() ? ptr_ : nullptr;
}

// ---------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------
inline Behaviour* Component::AsBehaviour() { return isBehaviour_ ? static_cast<Behaviour*>(this) : nullptr; }
inline const Behaviour* Component::AsBehaviour() const {
    // The cast needs the complete Behaviour type, hence the definition here and not inside
    // Component.
    return isBehaviour_ ? static_cast<const Behaviour*>(this) : nullptr;
}

// ---------------------------------------------------------------------------
// Message handlers
// ---------------------------------------------------------------------------
namespace detail {
// Tries the exact type first, then int to float or float to int. Bool and string have no
// conversion, so a bool sent to an int handler is refused. On false, `out` is untouched.
template <class A>
bool ExtractArg(const MessageArg& arg, std::decay_t<A>& out) {
    using V = std::decay_t<A>;
    if (auto* p = std::get_if<V>(&arg)) {
        out = *p;
        return true;
    }
    // Numbers convert between int and float the way a dynamic call would.
    if constexpr (std::is_same_v<V, float>) {
        if (auto* i = std::get_if<int>(&arg)) {
            out = float(*i);
            return true;
        }
    }
    if constexpr (std::is_same_v<V, int>) {
        if (auto* f = std::get_if<float>(&arg)) {
            // The cast drops the fraction: 2.7 arrives as 2 and -2.7 as -2.
            out = int(*f);
            return true;
        }
    }
    // A message sent without an argument ends here too, so a one-argument handler does not run for
    // it.
    return false;
}
}  // namespace detail

template <class T, class R, class... A>
MessageHandler Handler(std::string_view name, R (T::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "a message handler takes at most one argument");
    static_assert(std::is_same_v<R, void> || std::is_same_v<R, Routine>, "a message handler returns void or Routine");
    return MessageHandler{name, [fn](Behaviour& b, const MessageArg& arg) {
                              // Unchecked cast: the entry may only be invoked on a T or a class
                              // derived from it.
                              T& self = static_cast<T&>(b);
                              // A handler without parameters runs whatever argument was sent;
                              // `arg` is not looked at.
                              if constexpr (sizeof...(A) == 0) {
                                  // A Routine starts suspended, so the call alone runs none of the
                                  // handler's body; StartRoutine takes it over and runs the first
                                  // step.
                                  if constexpr (std::is_same_v<R, Routine>) self.StartRoutine((self.*fn)());
                                  else (self.*fn)();
                              } else {
                                  using First = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
                                  First value{};
                                  if (!detail::ExtractArg<First>(arg, value)) return;  // wrong argument: ignored
                                  // `value` dies when this lambda returns, while the routine may
                                  // still be waiting. A routine handler must therefore take its
                                  // argument by value, which copies it into the coroutine's own
                                  // frame; a reference would dangle after the first wait.
                                  if constexpr (std::is_same_v<R, Routine>) self.StartRoutine((self.*fn)(value));
                                  else (self.*fn)(value);
                              }
                          }};
}

// ---------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------
template <class T, class... Args>
T& Object::Add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    // Taken before the move empties `c`; it stays good because only the pointer moves, not the
    // component.
    T& ref = *c;
    AddComponent(std::move(c));
    return ref;
}

template <class T>
T* Object::Get() const {
    // dynamic_cast lets T be a base class; with several matches the first in components_ wins.
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Object::GetAll() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* Object::GetInParent() const {
    for (const Object* o = this; o; o = o->parent_)
        if (auto* t = o->Get<T>()) return t;
    return nullptr;
}

template <class T>
T* Object::GetInChildren() const {
    // Depth first: a match below the first child comes before one on the second child. An inactive
    // child hides its whole subtree, but this object's own active state is not checked.
    if (auto* t = Get<T>()) return t;
    for (Object* c : children_)
        if (c->activeSelf())
            if (auto* t = c->GetInChildren<T>()) return t;
    return nullptr;
}

template <class T>
T* Object::GetOnRoot() const {
    const Object* o = this;
    while (o->parent_) o = o->parent_;
    // Answers nullptr when the root lacks a T, even if this object has one.
    return o->Get<T>();
}

// ---------------------------------------------------------------------------
// Engine
// ---------------------------------------------------------------------------
template <class T>
T* Engine::FindFirst() const {
    for (Object* o : order_) {
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        if (auto* t = o->Get<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Engine::FindAll() const {
    std::vector<T*> out;
    for (Object* o : order_) {
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        for (auto* t : o->GetAll<T>()) out.push_back(t);
    }
    return out;
}

template <class T, class... Args>
T& Engine::AddSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *s;
    // Set after construction, so engine() is still null inside T's constructor.
    s->engine_ = this;
    systems_.emplace_back(std::type_index(typeid(T)), std::move(s));
    return ref;
}

template <class T>
T* Engine::system() const {
    // An exact type match wins, even over a derived system added earlier. Only without one does
    // the second loop accept a system derived from T, so callers can ask by base class.
    for (auto& [type, s] : systems_)
        if (type == std::type_index(typeid(T))) return static_cast<T*>(s.get());
    for (auto& [type, s] : systems_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Behaviour conveniences
// ---------------------------------------------------------------------------
template <class T>
T* Behaviour::FindFirst() const {
    return engine().FindFirst<T>();
}

}  // namespace eng
