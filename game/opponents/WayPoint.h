// The nodes of the two parallel waypoint chains that the opponents drive along. A node is
// an object of the race scene: its transform gives the position and heading to aim at, and
// its trigger volume tells an opponent it has reached the node. Each chain closes on
// itself (the last node's `next` is the first) and marks exactly one node `isStart`.
//
// WayPoint and WayPoint2 hold the same data; they answer two of the rotation and position
// queries differently, and each class keeps its own chain start.
//
// Depends on the scene core only.
#pragma once

#include "engine/scene.h"

// A caller closer than this to a node aims at the node after it.
inline constexpr float kWayPointLookAhead = 6.0f;

template <class Self>
class WayPointNode : public eng::Cloneable<Self, eng::Behaviour> {
public:
    eng::Ref<Self> next;
    bool isStart = false;

    // Class-wide: the first node of the chain, set when the marked node wakes. Kept across
    // scene loads (the next race scene's marked node overwrites it); a weak reference, so a
    // scene without a marked node finds none rather than a node of a scene already gone.
    static inline eng::Ref<Self> start;

    void Awake() override {
        if (isStart) start = static_cast<Self*>(this);
    }

    // The node itself, or the node after it once the caller is nearer than the look-ahead.
    eng::Vec3 CalculateTargetPosition(const eng::Vec3& position) const {
        const eng::Vec3 own = this->transform().position();
        if (glm::distance(own, position) >= kWayPointLookAhead) return own;
        return next->transform().position();
    }
    eng::Vec3 CalculatePosition(const eng::Vec3& /*position*/) const { return next->transform().position(); }
    eng::Quat CalculateTargetRotation2(const eng::Vec3& /*position*/) const { return next->transform().rotation(); }
};

class WayPoint : public WayPointNode<WayPoint> {
public:
    eng::Quat CalculateTargetRotation(const eng::Vec3& /*position*/) const { return transform().rotation(); }
    float CalPosition() const { return transform().position().z; }
};

class WayPoint2 : public WayPointNode<WayPoint2> {
public:
    eng::Quat CalculateTargetRotation(const eng::Vec3& /*position*/) const { return next->transform().rotation(); }
    eng::Vec3 CalPosition() const { return next->transform().position(); }
};
