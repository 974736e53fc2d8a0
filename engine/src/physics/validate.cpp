// The cache checks of validating builds (CMake TORQUELINE_VALIDATE=ON): what the world keeps
// between steps so as not to redo work, worked out again from what it is made of and held
// against what is kept. FixedStep runs them once a step, after the events are gathered and
// before any behaviour hears of them, and stops the program at the first mismatch. Compiled
// in every build, so that they keep up with the code they check; only validating builds call
// them. docs/architecture.md lists the caches and what drops each.
//
// Where the kept value is made by the very operations the check repeats, the two must be
// equal to the last bit. Where the kept value came another way round (a pose taken from the
// world poses when a collider was attached, kept while nothing it comes from changed), the
// check allows rounding and no more.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "world_impl.h"

namespace eng {

using namespace physics_detail;

namespace {

std::string Str(const Vec3& v) {
    char b[112];
    std::snprintf(b, sizeof b, "(%.9g, %.9g, %.9g)", double(v.x), double(v.y), double(v.z));
    return b;
}
std::string Name(const ColliderRec& c) { return "collider " + std::to_string(c.id) + " on '" + c.object->name + "'"; }
std::string Name(const BodyRec& b) { return "body " + std::to_string(b.id) + " on '" + b.object->name + "'"; }

bool Same(const Pose& a, const Pose& b) { return a.p == b.p && a.q == b.q; }
// Within `reach` in every coordinate, and turned by next to nothing.
bool Near(const Pose& a, const Pose& b, float reach) {
    return glm::all(glm::lessThanEqual(glm::abs(a.p - b.p), Vec3(reach))) &&
           std::fabs(glm::dot(a.q, b.q)) >= 1.0f - reach;
}
bool Same(const btDbvtVolume& a, const btDbvtVolume& b) { return a.Mins() == b.Mins() && a.Maxs() == b.Maxs(); }

Pose CentreOf(const ColliderRec& c, const Transform& t) {
    return Pose{c.comp->def().center * t.lossyScale(), Quat(1, 0, 0, 0)};
}

// Whether Attach puts a collider on a body into one of the body's lists.
bool JoinsBodyList(const ColliderRec& c) {
    if (c.isWheel) return true;
    if (!c.shapeBuilt) return false;
    if (c.isTrigger) return !c.isMesh && c.shape && c.shape->isConvex();
    return !c.isMesh;
}

// Whether Attach gives a collider a leaf in the trigger tree.
bool HasTriggerLeaf(const ColliderRec& c) {
    return c.resolved && c.isTrigger && !c.isWheel && c.shapeBuilt && !c.isMesh && c.shape && c.shape->isConvex();
}

using Impl = PhysicsWorld::Impl;

// Bodies built, every collider attached to the body above it, the bodies' lists and compounds.
std::string CheckStructure(const Impl& w) {
    for (const auto& b : w.bodies)
        if (!b->built || b->shapeDirty) return "structure: " + Name(*b) + " is not built as it stands";
    for (const auto& c : w.colliders) {
        if (!c->resolved) return "structure: " + Name(*c) + " is not attached";
        if (c->body != w.FindBodyFor(c->object))
            return "structure: " + Name(*c) + " is attached to another body than the one above its object";
        if (c->layer != std::clamp(c->object->layer, 0, 31))
            return "structure: " + Name(*c) + " keeps layer " + std::to_string(c->layer) + ", its object is on " +
                   std::to_string(c->object->layer);
    }
    for (const auto& b : w.bodies) {
        std::vector<ColliderRec*> solids, triggers, wheels;
        uint32_t layerBits = 0;
        for (const auto& c : w.colliders) {
            if (c->body != b.get() || !JoinsBodyList(*c)) continue;
            (c->isWheel ? wheels : c->isTrigger ? triggers : solids).push_back(c.get());
            if (!c->isWheel && !c->isTrigger) layerBits |= 1u << c->layer;
        }
        if (solids != b->solids || triggers != b->triggers || wheels != b->wheels)
            return "structure: the solid, trigger or wheel list of " + Name(*b) + " is not its colliders'";
        if (layerBits != b->layerBits) return "structure: the layer bits of " + Name(*b) + " are not its solids'";
        if (solids.empty()) {
            if (b->compound) return "structure: " + Name(*b) + " has a compound without solids";
            continue;
        }
        const btCompoundShape* compound = b->compound.get();
        if (!compound || compound->getNumChildShapes() != int(solids.size()))
            return "structure: the compound of " + Name(*b) + " does not hold its solids";
        const Pose fromBody = b->comFrame.Inverse();
        for (size_t i = 0; i < solids.size(); ++i) {
            const ColliderRec& c = *solids[i];
            if (compound->getChildShape(int(i)) != c.shape.get() || c.childIndex != int(i))
                return "structure: child " + std::to_string(i) + " of the compound of " + Name(*b) + " is not " +
                       Name(c);
            if (!(compound->getChildTransform(int(i)) == (fromBody * c.local).ToBt()))
                return "compound child pose: " + Name(c) + " sits elsewhere in the compound of " + Name(*b) +
                       " than its kept local pose says";
        }
    }
    return {};
}

// The poses the world wrote, the colliders on children of bodies and what they were placed by.
std::string CheckBodies(const Impl& w) {
    for (const auto& bp : w.bodies) {
        const BodyRec& b = *bp;
        if (b.writtenVersion != b.object->transform().version())
            return "writtenVersion: " + Name(b) + " was moved since the world wrote its pose";
        if (b.interpolated) return "interpVersion: " + Name(b) + " still holds an interpolated pose in a step";
        if (!b.clearance.empty()) return "clearance: " + Name(b) + " keeps mesh clearances past Bullet's step";
        for (const ColliderRec* c : b.solids) {
            if (c->object == b.object || !c->placedBy.parent) continue;
            const ChildPlacement& p = c->placedBy;
            const Transform& t = c->object->transform();
            if (p.parent != b.object || p.position != t.localPosition() || p.rotation != t.localRotation() ||
                p.scale != t.localScale() || p.bodyScale != b.object->transform().lossyScale() ||
                p.center != c->comp->def().center)
                return "placedBy: " + Name(*c) + " was placed from another local pose, scale or centre than it has";
            const Impl::Relative rel = Impl::RelativeToBody(b, *c->object);
            const Pose local = rel.pose * Pose{c->comp->def().center * rel.scale, Quat(1, 0, 0, 0)};
            if (!Near(local, c->local, 1e-4f))
                return "collider local pose: " + Name(*c) + " is kept at " + Str(c->local.p) +
                       " in its body, it is at " + Str(local.p);
        }
        for (const ColliderRec* c : b.triggers) {
            if (!Same(c->world, b.cur * c->local))
                return "trigger pose: " + Name(*c) + " is not where its body carries it";
            const Impl::Relative rel = Impl::RelativeToBody(b, *c->object);
            const Pose local = rel.pose * Pose{c->comp->def().center * rel.scale, Quat(1, 0, 0, 0)};
            if (!Near(local, c->local, 1e-3f))
                return "trigger local pose: " + Name(*c) + " is kept at " + Str(c->local.p) +
                       " in its body, it is at " + Str(local.p);
        }
    }
    return {};
}

// The static lists, the static colliders' poses, their Bullet objects and boxes.
std::string CheckStatics(const Impl& w) {
    std::vector<const ColliderRec*> statics, solids;
    for (const auto& c : w.colliders) {
        if (c->body || c->inert || !c->resolved || c->isWheel) continue;
        statics.push_back(c.get());
        if (!c->isTrigger && !c->staticObjects.empty()) solids.push_back(c.get());
    }
    if (statics.size() != w.statics.size()) return "statics: the list does not hold every static collider";
    for (size_t i = 0; i < statics.size(); ++i)
        if (w.statics[i].rec != statics[i] || w.statics[i].transform != &statics[i]->object->transform())
            return "statics: entry " + std::to_string(i) + " is not " + Name(*statics[i]);
    if (!std::equal(solids.begin(), solids.end(), w.staticSolids.begin(), w.staticSolids.end()))
        return "staticSolids: the list is not the static solids in id order";
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    for (const Impl::StaticWatch& watch : w.statics) {
        const ColliderRec& c = *watch.rec;
        const Transform& t = *watch.transform;
        if (watch.seen != t.version() || c.seenVersion != t.version())
            return "statics: " + Name(c) + " was moved and not posed again (its version is not the one seen)";
        const Pose world = Pose::Of(t) * CentreOf(c, t);
        if (!Same(world, c.world))
            return "static pose: " + Name(c) + " is kept at " + Str(c.world.p) + ", it is at " + Str(world.p);
        for (const auto& o : c.staticObjects) {
            if (!(o->getWorldTransform() == c.world.ToBt()))
                return "static pose: a Bullet object of " + Name(c) + " is not at the collider's pose";
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            if (!proxy) return "static objects: a Bullet object of " + Name(c) + " is not in the broadphase";
            btVector3 mn, mx;
            o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
            // As added (the bare box) or as updated since (with Bullet's contact threshold).
            const bool bare = proxy->m_aabbMin == mn && proxy->m_aabbMax == mx;
            const bool padded = proxy->m_aabbMin == mn - threshold && proxy->m_aabbMax == mx + threshold;
            if (!bare && !padded) return "broadphase box: a Bullet object of " + Name(c) + " is not filed at its box";
        }
    }
    return {};
}

// Every volume's leaf holds its box where the volume is.
std::string CheckTriggerTree(const Impl& w) {
    int leaves = 0;
    for (const auto& c : w.colliders) {
        if (HasTriggerLeaf(*c) != (c->triggerLeaf != nullptr))
            return "triggerTree: " + Name(*c) + (c->triggerLeaf ? " has a leaf it should not" : " has no leaf");
        if (!c->triggerLeaf) continue;
        ++leaves;
        if (c->triggerLeaf->data != c.get()) return "triggerTree: the leaf of " + Name(*c) + " is another's";
        btVector3 mn, mx;
        c->shape->getAabb(c->world.ToBt(), mn, mx);
        if (mn != c->aabbMin || mx != c->aabbMax)
            return "trigger box: " + Name(*c) + " keeps a box from " + Str(ToGlm(c->aabbMin)) + ", its pose gives " +
                   Str(ToGlm(mn));
        if (!Same(c->triggerLeaf->volume, btDbvtVolume::FromMM(mn, mx)))
            return "triggerTree: the leaf of " + Name(*c) + " is not at the volume's box";
    }
    if (leaves != w.triggerTree.m_leaves) return "triggerTree: it holds leaves of no volume";
    return {};
}

// Each vehicle's static objects near its casts: every one whose box meets the kept box.
std::string CheckNearStatics(const Impl& w) {
    const btCollisionObjectArray& objects = w.world.getCollisionObjectArray();
    for (const auto& bp : w.bodies) {
        const BodyRec& b = *bp;
        if (b.nearStaticsVersion != w.staticsVersion) continue;  // found again before use
        std::vector<const btCollisionObject*> kept = b.nearStatics;
        std::sort(kept.begin(), kept.end());
        for (const btCollisionObject* o : kept)
            if (o->getUserIndex() != Impl::kStaticObject || !o->getBroadphaseHandle())
                return "nearStatics: " + Name(b) + " keeps an object that is no static in the world";
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionObject* o = objects[i];
            const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
            if (o->getUserIndex() != Impl::kStaticObject || !proxy ||
                (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE))
                continue;
            const Vec3 mn = ToGlm(proxy->m_aabbMin), mx = ToGlm(proxy->m_aabbMax);
            const bool meets = glm::all(glm::lessThanEqual(mn, b.nearStaticsMax)) &&
                               glm::all(glm::greaterThanEqual(mx, b.nearStaticsMin));
            if (meets && !std::binary_search(kept.begin(), kept.end(), o))
                return "nearStatics: " + Name(b) + " misses " +
                       Name(*static_cast<const ColliderRec*>(o->getUserPointer())) + ", whose box meets the kept box";
        }
    }
    return {};
}

// Each solid's trigger volumes near it, with their boxes and poses, and its ball.
std::string CheckNearVolumes(const Impl& w) {
    for (const Impl::NearVolumes& near : w.nearVolumes) {
        if (near.version != w.triggerTreeVersion) continue;  // found again before use
        auto whose = [&] { return "the volumes near collider " + std::to_string(near.solidId); };
        const btDbvtVolume box = btDbvtVolume::FromMM(near.min, near.max);
        std::vector<const ColliderRec*> want, kept;
        for (const auto& c : w.colliders)
            if (c->triggerLeaf && Intersect(c->triggerLeaf->volume, box)) want.push_back(c.get());
        for (const Impl::NearVolume& v : near.volumes) {
            kept.push_back(v.rec);
            if (!v.rec->triggerLeaf || !Same(v.bounds, v.rec->triggerLeaf->volume))
                return "nearVolumes: " + whose() + " keep an old box of " + Name(*v.rec);
            if (!(v.world == v.rec->world.ToBt()))
                return "nearVolumes: " + whose() + " keep an old pose of " + Name(*v.rec);
            const bool isBox = v.rec->shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
            if (v.box != isBox ||
                (isBox && v.half != static_cast<const btBoxShape*>(v.rec->shape.get())->getHalfExtentsWithMargin()))
                return "nearVolumes: " + whose() + " keep other box data of " + Name(*v.rec) + " than its shape's";
        }
        std::sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->id < b->id; });
        if (kept != want) return "nearVolumes: " + whose() + " are not the volumes whose boxes meet the kept box";
        if (near.shape) {
            btVector3 centre(0, 0, 0);
            btScalar radius = 0;
            const bool ball = LocalBall(near.shape, centre, radius);
            if (ball != near.ball || (ball && (centre != near.ballCentre || radius != near.ballRadius)))
                return "nearVolumes: " + whose() + " keep another ball than the solid's shape has";
        }
    }
    return {};
}

// A static mesh's grid holds its triangles where the mesh is. One grid a step, in turn: a
// mesh of one tile has its grid built again and compared whole; a larger one has a slice of
// one tile's triangles looked up in it, slice after slice and tile after tile.
std::string CheckGrids(const Impl& w) {
    constexpr size_t kSlice = 128;
    std::vector<const ColliderRec*> grids;
    for (const auto& c : w.colliders)
        if (c->grid && c->gridVersion == c->seenVersion && !c->tiles.empty()) grids.push_back(c.get());
    if (grids.empty()) return {};                  // the others are built again before use
    const uint64_t turn = w.steps / grids.size();  // how many times each grid has had its turn
    {
        const ColliderRec& c = *grids[size_t(w.steps % grids.size())];
        if (c.tiles.size() == 1) {
            MeshGrid fresh;
            fresh.Build(WorldTriangles(c));
            if (!fresh.SameAs(*c.grid)) return "grid: the grid of " + Name(c) + " is not the one its triangles make";
            return {};
        }
        const ColliderRec::MeshTile& tile = c.tiles[size_t(turn % c.tiles.size())];
        const std::vector<MeshGrid::Tri> tris = WorldTriangles(c, &tile);
        const size_t slices = (tris.size() + kSlice - 1) / kSlice;
        const size_t from = slices ? size_t(turn / c.tiles.size()) % slices * kSlice : 0;
        for (size_t i = from; i < std::min(from + kSlice, tris.size()); ++i) {
            const MeshGrid::Tri& t = tris[i];
            const Vec3 n = glm::cross(t.b - t.a, t.c - t.a);
            const float nl = glm::length(n);
            if (!(nl >= 1e-12f)) continue;  // dropped by the grid
            const Vec3 unit = n / nl;
            auto same = [&](const MeshGrid::Tri& g) { return g.a == t.a && g.b == t.b && g.c == t.c && g.n == unit; };
            const Vec3 mn = glm::min(t.a, glm::min(t.b, t.c)), mx = glm::max(t.a, glm::max(t.b, t.c));
            bool walked = false;
            c.grid->Query(mn, mx, [&](const MeshGrid::Tri& g) { walked |= same(g); });
            if (!walked || !c.grid->FindAny(mn, mx, same))
                return "grid: the grid of " + Name(c) + " does not give its triangle at " + Str(t.a) + " " + Str(t.b) +
                       " " + Str(t.c);
        }
    }
    return {};
}

// Each vehicle's rig as kept: what it was worked out from, and what it gives.
std::string CheckRigs(const Impl& w) {
    for (const auto& bp : w.bodies) {
        const BodyRec& b = *bp;
        if (!b.rigKept || b.wheels.empty() || b.comp->isKinematic()) continue;
        std::vector<const ColliderRec*> wheels;
        for (const ColliderRec* rec : b.wheels)
            if (!rec->inert) wheels.push_back(rec);
        if (wheels.empty()) continue;  // never stepped as a vehicle
        auto whose = [&] { return "the rig of " + Name(b); };
        if (wheels.size() != b.rig.size()) return "rig: " + whose() + " has another number of wheels than the body";
        if (b.rigInvMass != float(b.bt->getInvMass()) || b.rigBodyScale != b.object->transform().localScale() ||
            !Same(b.rigCom, b.comFrame))
            return "rig: " + whose() + " was worked out for another mass, scale or centre of mass";
        const Vec3 scale = b.object->transform().lossyScale();
        for (size_t i = 0; i < wheels.size(); ++i) {
            const BodyRec::RigWheel& r = b.rig[i];
            const Transform& t = wheels[i]->object->transform();
            const auto* wc = static_cast<const WheelCollider*>(wheels[i]->comp);
            if (r.rec != wheels[i] || wheels[i]->object->parent() != b.object)
                return "rig: wheel " + std::to_string(i) + " of " + whose() + " is not " + Name(*wheels[i]) +
                       " right under the body";
            if (r.localPosition != t.localPosition() || r.localRotation != t.localRotation() ||
                r.localScale != t.localScale() || r.center != wc->settings.center)
                return "rig: " + Name(*wheels[i]) + " was placed from another local pose or centre than it has";
            if (r.localCenter != t.localPosition() + t.localRotation() * (t.localScale() * r.center) ||
                r.localRight != t.localRotation() * Vec3(1, 0, 0) || r.localUp != t.localRotation() * Vec3(0, 1, 0) ||
                r.localForward != t.localRotation() * Vec3(0, 0, 1))
                return "rig: the local frame of " + Name(*wheels[i]) + " is not the one its local pose gives";
            const Vec3 placed = scale * r.localCenter - b.comFrame.p;
            if (glm::any(glm::greaterThan(glm::abs(placed - r.placed), Vec3(1e-3f * (1.0f + glm::length(placed))))))
                return "rig: " + Name(*wheels[i]) + " is kept at " + Str(r.placed) +
                       " about the centre of mass, it is at " + Str(placed);
            if (wc->sprungMass() != r.share)
                return "rig: " + Name(*wheels[i]) + " holds another sprung mass than its share";
        }
        std::vector<BodyRec::RigWheel> fresh = b.rig;
        SolveRigShares(fresh, b.rigInvMass);
        for (size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].share != b.rig[i].share || fresh[i].partner != b.rig[i].partner)
                return "rig: the load share or anti-roll partner of wheel " + std::to_string(i) + " of " + whose() +
                       " is not the one its places give";
    }
    return {};
}

// The contact slack of each child shape, where it is still the one for that child.
std::string CheckChildSlack(const Impl& w) {
    for (const auto& bp : w.bodies) {
        const BodyRec& b = *bp;
        if (b.childSlack.empty()) continue;
        if (!b.compound || b.childSlack.size() != size_t(b.compound->getNumChildShapes()))
            return "childSlack: " + Name(b) + " keeps slack for another number of children than it has";
        for (size_t i = 0; i < b.childSlack.size(); ++i) {
            const BodyRec::ChildSlack& k = b.childSlack[i];
            const btCollisionShape* child = b.compound->getChildShape(int(i));
            if (k.shape != child || k.breaking != gContactBreakingThreshold || k.scaling != child->getLocalScaling())
                continue;  // worked out again before use
            const float slack = float(std::max(child->getContactBreakingThreshold(gContactBreakingThreshold),
                                               gContactBreakingThreshold)) +
                                0.005f;
            if (slack != k.slack)
                return "childSlack: child " + std::to_string(i) + " of " + Name(b) + " keeps another slack";
        }
    }
    return {};
}

std::string CheckPairs(const Impl& w) {
    for (const auto* pairs : {&w.triggerPairs, &w.contactPairs})
        if (std::adjacent_find(pairs->begin(), pairs->end(), std::greater_equal<uint64_t>()) != pairs->end())
            return std::string(pairs == &w.triggerPairs ? "triggerPairs" : "contactPairs") + ": not in ascending order";
    return {};
}

}  // namespace

// Bullet's world as our lists of it say: its rigid bodies in the order of its array, and
// every other object either static and asleep (left alone by updateAabbs) or listed.
std::string StepWorld::CheckCaches() const {
    std::vector<btRigidBody*> bodies;
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (btRigidBody* body = btRigidBody::upcast(o)) {
            bodies.push_back(body);
            continue;
        }
        const bool asleep = o->isStaticObject() && o->getActivationState() == ISLAND_SLEEPING;
        if (!asleep && std::find(others_.begin(), others_.end(), o) == others_.end())
            return "StepWorld others_: an object that is awake or not static is not listed";
    }
    for (const btCollisionObject* o : others_)
        if (m_collisionObjects.findLinearSearch(const_cast<btCollisionObject*>(o)) == m_collisionObjects.size())
            return "StepWorld others_: it lists an object no longer in the world";
    if (bodies != rigidBodies_) return "StepWorld rigidBodies_: not the world's rigid bodies in the order of its array";
    return {};
}

std::string PhysicsWorld::Impl::CheckCaches() const {
    if (std::string why = world.CheckCaches(); !why.empty()) return why;
    if (structureDirty) return {};  // everything below is rebuilt before a step uses it
    for (auto check : {CheckStructure, CheckBodies, CheckStatics, CheckTriggerTree, CheckNearStatics, CheckNearVolumes,
                       CheckGrids, CheckRigs, CheckChildSlack, CheckPairs})
        if (std::string why = check(*this); !why.empty()) return why;
    return {};
}

void physics_detail::FailCacheCheck(const std::string& what) {
    std::fprintf(stderr, "physics cache check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace eng
