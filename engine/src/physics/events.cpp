// Trigger and contact events of a step: gathered after Bullet has moved everything, compared
// with the pairs of the step before, then handed to the behaviours in a fixed order:
// trigger exits, trigger enters, contact exits, contact enters, contact stays, each sorted by
// the pair's collider ids (registration order). Stays come last so that a behaviour that
// tracks "touching" from these moments ends the step with the contacts that still touch.
#include <algorithm>
#include <cmath>

#include "engine/trace.h"
#include "world_impl.h"

namespace eng {

using namespace physics_detail;

namespace {

// Sorting keys sorts by the high id, then by the low one: (2, 5) becomes 0x200000005 and comes
// before (3, 1). The high id is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
uint64_t PairKey(uint32_t hi, uint32_t lo) { return (uint64_t(hi) << 32) | lo; }

struct TreeCollector : btDbvt::ICollide {
    std::vector<ColliderRec*>* out = nullptr;
    // The cast relies on the trigger tree's leaves carrying a ColliderRec as their data; a leaf
    // inserted with anything else would break it.
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<ColliderRec*>(leaf->data)); }
};

struct ProxyCollector : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// The behaviours of a collider's object and, when it differs, of its body's object.
template <class F>
void ForEachReceiver(Object* own, Object* body, F&& f) {
    Object* list[2] = {own, body != own ? body : nullptr};
    for (Object* o : list) {
        if (!o) continue;
        for (size_t i = 0; i < o->components().size(); ++i)
            if (Behaviour* beh = o->components()[i]->AsBehaviour(); beh && beh->isActiveAndEnabled()) f(*beh);
    }
}

Object* BodyObject(const ColliderRec* c) { return c->body ? c->body->object : c->object; }

}  // namespace

// Finds the kept list of one solid by its id, or starts an empty one. The cursor makes the usual
// case a single comparison; the search is for steps where solids were added, removed or reordered.
PhysicsWorld::Impl::NearVolumes& PhysicsWorld::Impl::NearVolumesOf(const ColliderRec& solid) {
    // The solids come in the same order every step: the next list is nearly always theirs.
    if (nearCursor < nearVolumes.size() && nearVolumes[nearCursor].solidId == solid.id)
        return nearVolumes[nearCursor++];
    for (size_t i = 0; i < nearVolumes.size(); ++i)
        if (nearVolumes[i].solidId == solid.id) {
            // The cursor moves just past the match, so the solids that follow fall into step
            // again.
            nearCursor = i + 1;
            return nearVolumes[i];
        }
    // The new list goes to the end and the cursor past it: with three lists kept, the new one has
    // index 3 and the cursor becomes 4.
    nearCursor = nearVolumes.size() + 1;
    nearVolumes.emplace_back();
    nearVolumes.back().solidId = solid.id;
    return nearVolumes.back();
}

void PhysicsWorld::Impl::GatherEvents() {
    nowTriggers.clear();
    GatherVolumesOnSolids();
    GatherBodyTriggers();
    std::sort(nowTriggers.begin(), nowTriggers.end());
    nowTriggers.erase(std::unique(nowTriggers.begin(), nowTriggers.end()), nowTriggers.end());

    GatherContactPoints();
    ListEvents();
}

// The trigger volumes that overlap a body's solid colliders, each solid held against the
// volumes near it (NearVolumesOf) rather than the whole tree.
void PhysicsWorld::Impl::GatherVolumesOnSolids() {
    nearCursor = 0;
    if (triggerTree.m_root) {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            if (!b.built || !b.compound) continue;
            const btTransform bodyT = b.bt->getWorldTransform();
            for (ColliderRec* c : b.solids) {
                const btTransform wt = bodyT * b.compound->getChildTransform(c->childIndex);
                btVector3 mn, mx;
                c->shape->getAabb(wt, mn, mx);
                NearVolumes& near = NearVolumesOf(*c);
                const bool inside = mn.x() >= near.min.x() && mn.y() >= near.min.y() && mn.z() >= near.min.z() &&
                                    mx.x() <= near.max.x() && mx.y() <= near.max.y() && mx.z() <= near.max.z();
                if (!inside || near.version != triggerTreeVersion) {
                    // Room for several steps of a fast car before the tree is asked again.
                    const btVector3 room(4.0f, 4.0f, 4.0f);
                    near.min = mn - room;
                    near.max = mx + room;
                    near.version = triggerTreeVersion;
                    foundTriggers.clear();
                    TreeCollector tc;
                    tc.out = &foundTriggers;
                    triggerTree.collideTVNoStackAlloc(triggerTree.m_root, btDbvtVolume::FromMM(near.min, near.max),
                                                      treeStack, tc);
                    near.volumes.clear();
                    for (ColliderRec* t : foundTriggers) {
                        NearVolume v{t, t->triggerLeaf->volume, t->world.ToBt(), btVector3(0, 0, 0), false};
                        if (t->shape && t->shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
                            v.half = static_cast<const btBoxShape*>(t->shape.get())->getHalfExtentsWithMargin();
                            v.box = true;
                        }
                        near.volumes.push_back(v);
                    }
                }
                // A ball around the solid, for the volumes it lies wholly beyond one face of.
                if (near.shape != c->shape.get()) {
                    near.shape = c->shape.get();
                    near.ball = LocalBall(near.shape, near.ballCentre, near.ballRadius);
                }
                const btVector3 centre = wt(near.ballCentre);
                // The tree's own test, on the volumes near the box, then the exact one.
                const btDbvtVolume box = btDbvtVolume::FromMM(mn, mx);
                for (const NearVolume& v : near.volumes) {
                    if (near.ball && v.box && BallBeyondBox(centre, near.ballRadius, v.world, v.half)) continue;
                    if (!Intersect(box, v.bounds)) continue;
                    ColliderRec* t = v.rec;
                    if (t->body == &b || t->inert) continue;
                    if (!LayersTouch(1u << t->layer, 1u << c->layer)) continue;
                    if (ShapeOverlap(t->shape.get(), v.world, c->shape.get(), wt))
                        nowTriggers.push_back(PairKey(t->id, c->id));
                }
            }
        }
    }
}

// Triggers carried by bodies also catch static colliders and other bodies' colliders.
void PhysicsWorld::Impl::GatherBodyTriggers() {
    ProxyCollector pc;
    pc.out = &candidates;
    for (auto& bp : bodies) {
        for (ColliderRec* t : bp->triggers) {
            if (t->inert) continue;
            candidates.clear();
            broadphase.aabbTest(t->aabbMin, t->aabbMax, pc);
            const btTransform tt = t->world.ToBt();
            for (const btCollisionObject* o : candidates) {
                if (o->getUserIndex() == kStaticObject) {
                    auto* c = static_cast<ColliderRec*>(o->getUserPointer());
                    if (LayersTouch(1u << t->layer, 1u << c->layer) &&
                        ShapeOverlap(t->shape.get(), tt, o->getCollisionShape(), o->getWorldTransform()))
                        nowTriggers.push_back(PairKey(t->id, c->id));
                } else if (o->getUserIndex() == kBodyObject) {
                    auto* other = static_cast<BodyRec*>(o->getUserPointer());
                    if (other == bp.get() || !other->compound) continue;
                    for (ColliderRec* c : other->solids) {
                        const btTransform wt =
                            o->getWorldTransform() * other->compound->getChildTransform(c->childIndex);
                        if (LayersTouch(1u << t->layer, 1u << c->layer) &&
                            ShapeOverlap(t->shape.get(), tt, c->shape.get(), wt))
                            nowTriggers.push_back(PairKey(t->id, c->id));
                    }
                }
            }
        }
    }
}

// The touching points of every contact pair (Bullet's manifolds and the wheels reporting
// contacts), grouped by pair into nowContacts and pointRanges.
void PhysicsWorld::Impl::GatherContactPoints() {
    std::vector<PairPoint>& points = pairPoints;
    points.clear();
    const float offset = self.def_.contactOffset;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > offset) continue;
            ColliderRec* c0 = ColliderOf(m->getBody0(), pt.m_index0);
            ColliderRec* c1 = ColliderOf(m->getBody1(), pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            // Bullet's normal points from body 1 to body 0.
            Vec3 n = ToGlm(pt.m_normalWorldOnB);
            const Vec3 p = ToGlm((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
            if (c0->id > c1->id) {
                std::swap(c0, c1);
                n = -n;
            }
            points.push_back(PairPoint{PairKey(c0->id, c1->id), p, n, float(pt.getDistance())});
        }
    }
    for (auto& bp : bodies) {
        for (ColliderRec* w : bp->wheels) {
            auto* wc = static_cast<WheelCollider*>(w->comp);
            if (!wc->settings.reportContacts || !wc->grounded_ || !wc->groundObject_) continue;
            const WheelHit& hit = wc->Hit();
            ColliderRec* g = hit.collider->rec_;
            if (!g) continue;
            Vec3 n = hit.normal;  // from the ground to the wheel
            uint64_t key = w->id < g->id ? PairKey(w->id, g->id) : PairKey(g->id, w->id);
            if (w->id > g->id) n = -n;
            points.push_back(PairPoint{key, hit.point, n, 0.0f});
        }
    }
    // By pair, keeping each pair's points in the order found. A step has a few dozen points;
    // an insertion sort orders them in place, where std::stable_sort would borrow a buffer
    // from the heap every step.
    if (points.size() <= 64) {
        for (size_t i = 1; i < points.size(); ++i) {
            const PairPoint p = points[i];
            size_t j = i;
            for (; j > 0 && p.key < points[j - 1].key; --j) points[j] = points[j - 1];
            points[j] = p;
        }
    } else {
        std::stable_sort(points.begin(), points.end(),
                         [](const PairPoint& a, const PairPoint& b) { return a.key < b.key; });
    }
    nowContacts.clear();
    std::vector<std::pair<size_t, size_t>>& ranges = pointRanges;  // into points, parallel to nowContacts
    ranges.clear();
    for (size_t i = 0; i < points.size();) {
        size_t j = i;
        while (j < points.size() && points[j].key == points[i].key) ++j;
        nowContacts.push_back(points[i].key);
        ranges.emplace_back(i, j - i);
        i = j;
    }
}

// The step's events from the pairs before and now: exits, then enters, then stays.
void PhysicsWorld::Impl::ListEvents() {
    events.clear();
    stays.clear();
    auto diff = [&](const std::vector<uint64_t>& before, const std::vector<uint64_t>& now, EventKind gone) {
        std::vector<uint64_t>& out = pairDiff;
        out.clear();
        std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(out));
        for (uint64_t k : out) events.push_back(Event{gone, k});
        out.clear();
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(out));
        return std::ref(out);
    };
    for (uint64_t k : diff(triggerPairs, nowTriggers, EventKind::TriggerExit).get())
        events.push_back(Event{EventKind::TriggerEnter, k});
    diff(contactPairs, nowContacts, EventKind::ContactExit);
    for (size_t i = 0; i < nowContacts.size(); ++i) {
        const bool existed = std::binary_search(contactPairs.begin(), contactPairs.end(), nowContacts[i]);
        Event e{existed ? EventKind::ContactStay : EventKind::ContactEnter, nowContacts[i], pointRanges[i].first,
                pointRanges[i].second};
        (existed ? stays : events).push_back(e);
    }
    events.insert(events.end(), stays.begin(), stays.end());
    triggerPairs.swap(nowTriggers);
    contactPairs.swap(nowContacts);
}

void PhysicsWorld::Impl::DispatchEvents() {
    for (const Event& e : events) {
        ColliderRec* a = FindCollider(uint32_t(e.key >> 32));
        ColliderRec* b = FindCollider(uint32_t(e.key));
        if (!a || !b) continue;  // a handler removed one of them
        if (e.kind == EventKind::TriggerEnter || e.kind == EventKind::TriggerExit) DispatchTriggerEvent(e, a, b);
        else DispatchContactEvent(e, a, b);
    }
}

// a: the trigger (the pair's key holds its id high).
void PhysicsWorld::Impl::DispatchTriggerEvent(const Event& e, ColliderRec* a, ColliderRec* b) {
    const uint32_t idA = a->id, idB = b->id;
    // Unless a handler removes a collider, both are still there after it.
    const uint64_t removed = collidersRemoved;
    Engine* eng = self.engine();
    const bool enter = e.kind == EventKind::TriggerEnter;
    if (eng && eng->trace().enabled())
        eng->trace()
            .Begin("trigger")
            .Str("event", enter ? "enter" : "exit")
            .Str("object", a->object->name)
            .Str("tag", a->object->tag)
            .Str("other", b->object->name)
            .Str("other_tag", b->object->tag);
    Collider* trigger = a->comp;
    Collider* other = b->comp;
    ForEachReceiver(a->object, BodyObject(a),
                    [&](Behaviour& h) { enter ? h.OnTriggerEnter(*other) : h.OnTriggerExit(*other); });
    if (removed != collidersRemoved && (!FindCollider(idA) || !FindCollider(idB))) return;
    ForEachReceiver(b->object, BodyObject(b),
                    [&](Behaviour& h) { enter ? h.OnTriggerEnter(*trigger) : h.OnTriggerExit(*trigger); });
}

void PhysicsWorld::Impl::DispatchContactEvent(const Event& e, ColliderRec* a, ColliderRec* b) {
    const uint32_t idA = a->id, idB = b->id;
    const uint64_t removed = collidersRemoved;  // as for the triggers
    const std::vector<PairPoint>& points = pairPoints;
    auto velocity = [](const ColliderRec* c) { return c->body ? c->body->stepStartVelocity : Vec3(0.0f); };
    // Kept between events and steps, so their point lists keep their room.
    Collision& ca = collisionA;
    Collision& cb = collisionB;
    ca.contacts.clear();
    cb.contacts.clear();
    ca.collider = b->comp;
    ca.rigidbody = b->body ? b->body->comp : nullptr;
    ca.object = b->object;
    ca.relativeVelocity = velocity(a) - velocity(b);
    cb.collider = a->comp;
    cb.rigidbody = a->body ? a->body->comp : nullptr;
    cb.object = a->object;
    cb.relativeVelocity = -ca.relativeVelocity;
    for (size_t i = e.first; i < e.first + e.count; ++i) {
        const PairPoint& p = points[i];
        ca.contacts.push_back(ContactPoint{p.point, p.normal, a->comp, b->comp, p.separation});
        cb.contacts.push_back(ContactPoint{p.point, -p.normal, b->comp, a->comp, p.separation});
    }
    auto call = [&](Behaviour& h, const Collision& c) {
        switch (e.kind) {
            case EventKind::ContactEnter: h.OnCollisionEnter(c); break;
            case EventKind::ContactStay: h.OnCollisionStay(c); break;
            default: h.OnCollisionExit(c); break;
        }
    };
    Object* aObj = a->object;
    Object* aBody = BodyObject(a);
    Object* bObj = b->object;
    Object* bBody = BodyObject(b);
    ForEachReceiver(aObj, aBody, [&](Behaviour& h) { call(h, ca); });
    if (removed != collidersRemoved && (!FindCollider(idA) || !FindCollider(idB))) return;
    ForEachReceiver(bObj, bBody, [&](Behaviour& h) { call(h, cb); });
}

}  // namespace eng
