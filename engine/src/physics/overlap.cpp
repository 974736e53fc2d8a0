// Exact overlap tests for trigger volumes. Bullet's ghost objects only compare bounding
// boxes, so entries are decided here: boxes and spheres in closed form (most triggers are
// boxes), other convex pairs by GJK, meshes triangle by triangle.
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>
#include <utility>

#include "world_impl.h"

namespace eng::physics_detail {

namespace {

bool BoxBox(const btBoxShape* a, const btTransform& ta, const btBoxShape* b, const btTransform& tb) {
    // Separating axis test over the 15 axes of two boxes.
    const btVector3 ea = a->getHalfExtentsWithMargin();
    const btVector3 eb = b->getHalfExtentsWithMargin();
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    // Row i of the rotation between them is worked out just before the first test that
    // reads it.
    const btVector3 cb[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
    btScalar r[3][3], absr[3][3];
    auto fillRow = [&](int i) {
        const btVector3 ci = ra.getColumn(i);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ci.dot(cb[j]);
            absr[i][j] = std::fabs(r[i][j]) + btScalar(1e-6);
        }
    };
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    const btScalar t[3] = {d.dot(ra.getColumn(0)), d.dot(ra.getColumn(1)), d.dot(ra.getColumn(2))};
    // The second box's centre inside the first (a car's box in a gate): no test below can
    // separate them, so the answer is known without them. Each test's left side is then at
    // most the sum of the terms of its right side taken without the 1e-6 added to absr, and
    // that addition outweighs any rounding of the sums (a few parts in 1e7 of them): the
    // same answer to the bit, as the tests read these same t.
    if (std::fabs(t[0]) <= ea[0] && std::fabs(t[1]) <= ea[1] && std::fabs(t[2]) <= ea[2]) return true;
    // The first box's own axes, thinnest first: a volume a car drives through (a gate
    // across the road) lies apart from it along its thin axis nearly every time. The order
    // does not change the answer, only how soon a separating axis turns up.
    int order[3] = {0, 1, 2};
    if (ea[order[1]] < ea[order[0]]) std::swap(order[0], order[1]);
    if (ea[order[2]] < ea[order[1]]) std::swap(order[1], order[2]);
    if (ea[order[1]] < ea[order[0]]) std::swap(order[0], order[1]);
    for (const int i : order) {
        fillRow(i);
        const btScalar rb_ = eb[0] * absr[i][0] + eb[1] * absr[i][1] + eb[2] * absr[i][2];
        if (std::fabs(t[i]) > ea[i] + rb_) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const btScalar ra_ = ea[0] * absr[0][j] + ea[1] * absr[1][j] + ea[2] * absr[2][j];
        const btScalar tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > ra_ + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra_ = ea[i1] * absr[i2][j] + ea[i2] * absr[i1][j];
            const btScalar rb_ = eb[j1] * absr[i][j2] + eb[j2] * absr[i][j1];
            const btScalar tt = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(tt) > ra_ + rb_) return false;
        }
    }
    return true;
}

bool SphereBox(const btSphereShape* s, const btTransform& ts, const btBoxShape* b, const btTransform& tb) {
    const btVector3 e = b->getHalfExtentsWithMargin();
    const btVector3 local = tb.invXform(ts.getOrigin());
    const btVector3 closest(btClamped(local.x(), -e.x(), e.x()), btClamped(local.y(), -e.y(), e.y()),
                            btClamped(local.z(), -e.z(), e.z()));
    return (local - closest).length2() <= s->getRadius() * s->getRadius();
}

bool Gjk(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btGjkEpaSolver2::sResults res;
    const btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (btGjkEpaSolver2::Distance(a, ta, b, tb, guess, res)) return res.distance <= a->getMargin() + b->getMargin();
    return res.status == btGjkEpaSolver2::sResults::Penetrating;
}

// A hull against a box, settled from the hull's corners in the box's frame when they make it
// plain (a car inside a gate, or clear of it on one side); the rest goes to GJK. The same
// answer as GJK's: the shapes meet when their cores come within the two margins.
enum class Verdict { Apart, Overlap, Unsure };
Verdict HullBox(const btConvexHullShape* h, const btTransform& th, const btBoxShape* b, const btTransform& tb) {
    const btTransform rel = tb.inverseTimes(th);
    const btVector3 e = b->getHalfExtentsWithoutMargin();
    const btScalar m = h->getMargin() + b->getMargin();
    {
        // The hull's own bounds first (its margin included): eight corners instead of all the
        // hull's, and most volumes a car's box meets lie beyond one face of it.
        btVector3 hmn, hmx;
        h->getAabb(btTransform::getIdentity(), hmn, hmx);
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int k = 0; k < 8; ++k) {
            const btVector3 q =
                rel(btVector3(k & 1 ? hmx.x() : hmn.x(), k & 2 ? hmx.y() : hmn.y(), k & 4 ? hmx.z() : hmn.z()));
            lo.setMin(q);
            hi.setMax(q);
        }
        for (int k = 0; k < 3; ++k)
            if (lo[k] > e[k] + b->getMargin() || hi[k] < -e[k] - b->getMargin()) return Verdict::Apart;
    }
    const btVector3* pts = h->getUnscaledPoints();
    const btVector3& scale = h->getLocalScaling();
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (int i = 0; i < h->getNumPoints(); ++i) {
        const btVector3 q = rel(pts[i] * scale);
        if (std::fabs(q.x()) <= e.x() && std::fabs(q.y()) <= e.y() && std::fabs(q.z()) <= e.z())
            return Verdict::Overlap;  // a corner inside the box
        lo.setMin(q);
        hi.setMax(q);
    }
    for (int k = 0; k < 3; ++k)
        if (lo[k] > e[k] + m || hi[k] < -e[k] - m) return Verdict::Apart;  // beyond one face
    return Verdict::Unsure;
}

struct TriangleOverlapCallback : btTriangleCallback {
    const btConvexShape* convex;
    btTransform convexInMesh;
    bool found = false;
    void processTriangle(btVector3* tri, int, int) override {
        if (found) return;
        btTriangleShape shape(tri[0], tri[1], tri[2]);
        shape.setMargin(0);
        found = Gjk(convex, convexInMesh, &shape, btTransform::getIdentity());
    }
};

}  // namespace

bool ConvexOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    const int sa = a->getShapeType(), sb = b->getShapeType();
    if (sa == BOX_SHAPE_PROXYTYPE && sb == BOX_SHAPE_PROXYTYPE)
        return BoxBox(static_cast<const btBoxShape*>(a), ta, static_cast<const btBoxShape*>(b), tb);
    if (sa == SPHERE_SHAPE_PROXYTYPE && sb == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar r =
            static_cast<const btSphereShape*>(a)->getRadius() + static_cast<const btSphereShape*>(b)->getRadius();
        return (ta.getOrigin() - tb.getOrigin()).length2() <= r * r;
    }
    if (sa == SPHERE_SHAPE_PROXYTYPE && sb == BOX_SHAPE_PROXYTYPE)
        return SphereBox(static_cast<const btSphereShape*>(a), ta, static_cast<const btBoxShape*>(b), tb);
    if (sa == BOX_SHAPE_PROXYTYPE && sb == SPHERE_SHAPE_PROXYTYPE)
        return SphereBox(static_cast<const btSphereShape*>(b), tb, static_cast<const btBoxShape*>(a), ta);
    if (!a->isConvex() || !b->isConvex()) return false;
    Verdict v = Verdict::Unsure;
    if (sa == CONVEX_HULL_SHAPE_PROXYTYPE && sb == BOX_SHAPE_PROXYTYPE)
        v = HullBox(static_cast<const btConvexHullShape*>(a), ta, static_cast<const btBoxShape*>(b), tb);
    else if (sa == BOX_SHAPE_PROXYTYPE && sb == CONVEX_HULL_SHAPE_PROXYTYPE)
        v = HullBox(static_cast<const btConvexHullShape*>(b), tb, static_cast<const btBoxShape*>(a), ta);
    if (v != Verdict::Unsure) return v == Verdict::Overlap;
    return Gjk(static_cast<const btConvexShape*>(a), ta, static_cast<const btConvexShape*>(b), tb);
}

bool ShapeOverlap(const btCollisionShape* convex, const btTransform& tc, const btCollisionShape* other,
                  const btTransform& to) {
    if (other->isConvex()) return ConvexOverlap(convex, tc, other, to);
    if (other->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(other);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            if (ShapeOverlap(convex, tc, compound->getChildShape(i), to * compound->getChildTransform(i))) return true;
        return false;
    }
    if (other->isConcave() && convex->isConvex()) {
        TriangleOverlapCallback cb;
        cb.convex = static_cast<const btConvexShape*>(convex);
        cb.convexInMesh = to.inverse() * tc;
        btVector3 mn, mx;
        convex->getAabb(cb.convexInMesh, mn, mx);
        static_cast<const btConcaveShape*>(other)->processAllTriangles(&cb, mn, mx);
        return cb.found;
    }
    return false;
}

// A ball holding a solid, in its own frame, for the shapes whose overlap tests (above) read
// no more of them than that ball holds: a box (its corners, margin included), a sphere,
// and a hull (the box of its points, margin included). False for the others.
bool LocalBall(const btCollisionShape* s, btVector3& centre, btScalar& radius) {
    switch (s->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            centre.setValue(0, 0, 0);
            radius = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin().length();
            return true;
        case SPHERE_SHAPE_PROXYTYPE:
            centre.setValue(0, 0, 0);
            radius = static_cast<const btSphereShape*>(s)->getRadius();
            return true;
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            btVector3 mn, mx;
            s->getAabb(btTransform::getIdentity(), mn, mx);
            centre = (mn + mx) * btScalar(0.5);
            radius = ((mx - mn) * btScalar(0.5)).length();
            return true;
        }
        default: return false;
    }
}

bool BoundingBall(const btCollisionShape* s, const btTransform& t, btVector3& centre, btScalar& radius) {
    if (!LocalBall(s, centre, radius)) return false;
    centre = t(centre);
    return true;
}

}  // namespace eng::physics_detail
