// Object references that survive their object, and transforms: local pose, world pose
// through the parents, and the version counter that tells caches a pose moved.
#include <algorithm>

#include "engine/scene.h"
#include "scene_state.h"

namespace eng {

using namespace scene_state;

namespace {
// One counter serves all transforms, so a version number is not handed out twice.
uint64_t g_transformVersion = 1;
uint64_t g_watchedTransformChanges = 0;  // see Transform::Watch
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] ObjectRef
// ---------------------------------------------------------------------------
ObjectRef::ObjectRef(Object* obj) : id_(obj ? obj->id() : 0) {}

// The id is what the reference really holds; the pointer is only a cache, looked up at most once
// per epoch. A null result is cached as well, and id 0 means the reference was made from no
// object.
Object* ObjectRef::get() const {
    if (!id_ || !g_engine) return nullptr;
    // This must be tested before cached_ is used: a freed object moves the epoch on, so a matching
    // epoch means the pointer has not gone stale.
    if (cachedEpoch_ == g_objectEpoch) return cached_;
    cached_ = g_engine->FindObjectById(id_);
    cachedEpoch_ = g_objectEpoch;
    return cached_;
}

// ---------------------------------------------------------------------------
// [SECTION] Transform
// ---------------------------------------------------------------------------
Transform* Transform::parent() const { return owner_.parent_ ? &owner_.parent_->transform_ : nullptr; }

const std::vector<Object*>& Transform::children() const { return owner_.children_; }

uint64_t Transform::WatchedChanges() { return g_watchedTransformChanges; }

// World poses are derived from the parents, so a change here moves the whole subtree and each
// descendant needs a new version too. The cost grows with the number of descendants. Code that
// writes a local field must call this, or caches keep the old pose.
void Transform::Touch() {
    version_ = ++g_transformVersion;
    if (watched_) ++g_watchedTransformChanges;
    for (Object* c : owner_.children_) c->transform_.Touch();
}

// World values are not stored: each read climbs the parents up to the root.
Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->TransformPoint(localPosition_) : localPosition_;
}

// If a parent's scale is zero on an axis, InverseTransformPoint gives 0 there, so the requested
// position cannot be reached along that axis.
void Transform::setPosition(const Vec3& pos) {
    const Transform* p = parent();
    localPosition_ = p ? p->InverseTransformPoint(pos) : pos;
    Touch();
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    // Normalizing at each level keeps rounding errors from building up down a deep chain.
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(const Quat& q) {
    const Transform* p = parent();
    // World rotation is parent * local, so local is inverse(parent) * world.
    localRotation_ = glm::normalize(p ? glm::inverse(p->rotation()) * q : q);
    Touch();
}

// Touches the subtree once, where setPosition followed by setRotation would walk it twice.
void Transform::setPositionAndRotation(const Vec3& pos, const Quat& q) {
    const Transform* p = parent();
    localPosition_ = p ? p->InverseTransformPoint(pos) : pos;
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

// Scales are multiplied axis by axis without regard to rotation, so the skew of a rotated child
// under an uneven scale is not represented.
Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

// Scale first, then rotation, then position. With position (10,0,0), no rotation and scale 2,
// local (1,0,0) becomes (12,0,0).
Vec3 Transform::TransformPoint(const Vec3& local) const { return position() + rotation() * (lossyScale() * local); }

// Undoes TransformPoint in reverse order: in the same example (12,0,0) goes to (2,0,0) and then to
// (1,0,0). An axis with zero scale yields 0 instead of a division by zero.
Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    Vec3 s = lossyScale();
    Vec3 v = glm::inverse(rotation()) * (world - position());
    return Vec3(s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0);
}

Vec3 Transform::TransformDirection(const Vec3& local) const { return rotation() * local; }

Vec3 Transform::InverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }

// Scaling the three axis columns applies the scale before the rotation, which matches
// TransformPoint.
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

// Multiplying on the right turns about the transform's own axes, not the parent's.
void Transform::Rotate(const Vec3& eulerDegrees) { setLocalRotation(localRotation_ * QuatFromEuler(eulerDegrees)); }

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = AngleAxis(degrees, axis);
    Vec3 pos = point + q * (position() - point);
    Quat rot = q * rotation();
    setPosition(pos);
    setRotation(rot);
}

void Transform::LookAt(const Vec3& target, const Vec3& worldUp) {
    Vec3 d = target - position();
    // A target at the transform's own position gives no direction to look in, so the rotation is
    // kept.
    if (glm::length(d) < 1e-6f) return;
    setRotation(LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    Object* np = newParent ? &newParent->owner_ : nullptr;
    // The climb starts at the new parent itself, so making a transform its own parent is refused
    // too.
    for (Object* a = np; a; a = a->parent_)
        if (a == &owner_) return;  // would make a cycle
    // These are computed through the current parent, so they must be read before parent_ changes.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (owner_.parent_) {
        auto& sib = owner_.parent_->children_;
        // Setting the same parent again also passes through here, which moves the object to the
        // end of the sibling list.
        sib.erase(std::remove(sib.begin(), sib.end(), &owner_), sib.end());
    }
    owner_.parent_ = np;
    if (np) np->children_.push_back(&owner_);
    if (worldPositionStays) {
        // A world scale of 2 under a parent of scale 4 needs a local scale of 0.5. Where the
        // parent's scale is zero no local value can restore it, and the world scale is stored as
        // it is.
        Vec3 ps = newParent ? newParent->lossyScale() : Vec3(1);
        localScale_ =
            Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
        setPosition(wp);
        setRotation(wr);
    }
    // Needed when worldPositionStays is false: the local pose is unchanged, but the world pose now
    // comes from another parent.
    Touch();
}

}  // namespace eng
