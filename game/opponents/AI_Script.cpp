/*
 * Drives the opponent cars along two parallel chains of waypoints. FixedUpdate picks the target on
 * the line in use, steers and pushes the car towards it, and then watches for a car that is stuck.
 * Update looks ahead for another car and changes line, and starts ResetCar when the car is slow.
 * Trigger entries and passed nodes both lead to Advance, which moves the two chains on together.
 * Collision callbacks tell the next physics step whether a wheel touches anything. The free
 * functions in opponent_rules hold the arithmetic and depend only on their arguments.
 */
#include "game/opponents/AI_Script.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/store.h"
#include "engine/trace.h"
#include "game/player/MyCar.h"
#include "game/race/checkPoints.h"

namespace opponent_rules {

// Picks the drag for one step. A matching node rule replaces the general drag for sharp bends and
// is not added to it: on track 0 at WayPoint_36 with speed 25 the result is 1.4 however hard the
// car steers. At speed 20 the rule does not apply, since the limit must be exceeded.
float DrivingDrag(int selectedTrack, std::string_view nodeName, float speed, float steer, bool desertRuleAtNine) {
    float drag = 0.0f;
    if (std::fabs(steer) > kSharpSteer && speed > kSharpBendSpeed) drag = kSharpBendDrag;
    struct Rule {
        int track;
        const char* node;
        float above;
        float drag;
    };
    // Bends and hairpins where the named node lies; at most one rule of a track applies.
    static constexpr Rule kRules[] = {
        {0, "WayPoint_9", 20.0f, 1.2f},  {0, "WayPoint_36", 20.0f, 1.4f}, {0, "WayPoint_38", 20.0f, 1.4f},
        {0, "WayPoint_59", 20.0f, 1.2f}, {1, "WayPoint_2", 80.0f, 25.0f},
    };
    for (const Rule& r : kRules)
        if (r.track == selectedTrack && nodeName == r.node && speed > r.above) return r.drag;
    // Applies only to the drivers whose class turns it on, and likewise takes the place of the
    // general drag.
    if (selectedTrack == 1 && desertRuleAtNine && nodeName == "WayPoint_9" && speed > 80.0f) return 10.0f;
    return drag;
}

// The angle to the target in degrees, with z ahead and x to the side, limited to the wheels'
// range. A target at x 1, z 1 gives 45, which a limit of 30 cuts to 30. The limit must not be
// negative, as clamp needs its bounds in order.
float SteerTowards(const eng::Vec3& localTarget, float steerMaxAngle) {
    const float angle = std::atan2(localTarget.x, localTarget.z) * 57.29578f;
    return std::clamp(angle, -steerMaxAngle, steerMaxAngle);
}

// Works on the ground plane, so height differences do not matter. The car is past when its offset
// from the node points along the way to the next one: with the node at (0, 0), the next at (10, 0)
// and the car at (2, 3), the product is 20 and the answer is true if the car is within reach. The
// reach keeps a far-off car from skipping nodes.
bool PastNode(const eng::Vec3& at, const eng::Vec3& node, const eng::Vec3& next) {
    const glm::vec2 a(at.x, at.z), n(node.x, node.z), m(next.x, next.z);
    if (glm::distance(a, n) > kMissedNodeReach) return false;
    return glm::dot(a - n, m - n) > 0.0f;
}

// Scales the driving force by how far the player is ahead, between 1 - share and 1 + share. With a
// share of 0.2 and the full effect at 10 checkpoints, a player 5 ahead gives 1.1, and one 20
// behind gives 0.8.
float CatchUpFactor(int playerProgress, int ownProgress, int lapCheckpoints, float share, float fullAtCheckpoints) {
    if (share <= 0 || fullAtCheckpoints <= 0) return 1.0f;
    const int lap = std::max(lapCheckpoints, 1);
    // Progress packs laps and checkpoints into one number, with kLapOffset per lap. This unpacks
    // it into checkpoints driven: two laps and 3 checkpoints, at 10 to a lap, make 23. Subtracting
    // the packed numbers would make a lap boundary look like a huge gap. Negative progress counts
    // as 0.
    auto along = [&](int progress) {
        const int p = std::max(progress, 0);
        return (p / checkPoints::kLapOffset) * lap + p % checkPoints::kLapOffset;
    };
    const float gap = float(along(playerProgress) - along(ownProgress));
    return 1.0f + share * std::clamp(gap / fullAtCheckpoints, -1.0f, 1.0f);
}

}  // namespace opponent_rules

namespace {

int SelectedTrack(const eng::Engine& e) { return e.hasStore() ? e.store().GetInt("SelectedTrack") : 0; }

eng::Collider* NodeCollider(const eng::Behaviour* node) { return node ? node->object().Get<eng::Collider>() : nullptr; }

}  // namespace

template <class Self, class FirstRoute, class SecondRoute>
const eng::MessageTable& OpponentDriver<Self, FirstRoute, SecondRoute>::Messages() const {
    // Built once for each instantiation, on the first call. The entry lets FinishTime be called by
    // its name as a message.
    static const eng::MessageTable table = {
        eng::Handler("FinishTime", &OpponentDriver::FinishTime),
    };
    return table;
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::Start() {
    RaceFinishTime = 0;
    position = 0;
    // Each chain begins at the start node kept by its own route type, so those must be set before
    // this runs.
    activeWayPoint = FirstRoute::start;
    activeWayPoint2 = SecondRoute::start;
    if (eng::RigidBody* rb = body()) {
        rb->setCenterOfMass({0.0f, 0.1f, 0.0f});
        rb->setInertiaTensorRotation(eng::Quat(1, 0, 0, 0));
        // Scales with the mass and is twice as large about the car's long axis, which makes it
        // slower to roll: a mass of 1000 gives (1000, 1000, 2000).
        rb->setInertiaTensor(eng::Vec3(1.0f, 1.0f, 2.0f) * rb->mass());
    }
}

template <class Self, class FirstRoute, class SecondRoute>
float OpponentDriver<Self, FirstRoute, SecondRoute>::speed() const {
    const eng::RigidBody* rb = body();
    return rb ? glm::length(rb->velocity()) : 0.0f;
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::FixedUpdate() {
    const double now = this->engine().time().time;
    // Until the race is released the car is not driven, and time keeps following the clock in
    // whole seconds.
    if (!MyCar::Go) {
        time = int(now);
        return;
    }
    // Seconds since the whole second noted before the release, less one. If the last waiting step
    // was at 12.7, time is 12, and at 20.5 the count is 7.5. It can be slightly negative at first.
    timeCount = float(now - double(time) - 1.0);
    const eng::Vec3 at = this->transform().position();
    // Gone past the node it heads for without entering it: on to the next, as if it had.
    {
        const eng::Behaviour* node = bol1 ? static_cast<const eng::Behaviour*>(activeWayPoint2.get())
                                          : static_cast<const eng::Behaviour*>(activeWayPoint.get());
        const eng::Behaviour* next =
            bol1 ? static_cast<const eng::Behaviour*>(activeWayPoint2 ? activeWayPoint2->next.get() : nullptr)
                 : static_cast<const eng::Behaviour*>(activeWayPoint ? activeWayPoint->next.get() : nullptr);
        // Advance follows the next link of both nodes, so both must exist even though only the
        // line in use is tested.
        if (node && next && activeWayPoint && activeWayPoint2 &&
            opponent_rules::PastNode(at, node->transform().position(), next->transform().position()))
            Advance();
    }
    eng::Vec3 target;
    // bol1 chooses the line, and route records it as 1 or 2 for PutBackOnRoute and ResetCar. When
    // the chosen chain has ended, the step stops here, without steering or watching for a stuck
    // car.
    if (!bol1) {
        route = 1;
        if (!activeWayPoint) return;
        target = activeWayPoint->CalculateTargetPosition(at);
    } else {
        route = 2;
        if (!activeWayPoint2) return;
        target = activeWayPoint2->CalculateTargetPosition(at);
    }
    UpdateWithTargetPosition(target);
    // A car held fast (in a gap between a wall and another car, a run-off's corner) stays
    // below walking pace however ResetCar turns it: set it back on its line.
    if (!stopped_) WatchForWedge();
    eng::Trace& trace = this->engine().trace();
    if ((traceCars || trace.cars) && trace.enabled()) {
        const eng::RigidBody* rb = body();
        trace.Begin("opponent")
            .Str("object", this->object().name)
            .Vec("position", at)
            .Vec("up", this->transform().up())
            .Num("speed", speed())
            .Num("steer", lastSteer_)
            .Num("drag", rb ? rb->drag() : 0.0f)
            .Int("route", route)
            .Str("node", activeWayPoint ? std::string_view(activeWayPoint->object().name) : "");
    }
}

// A neutral 1 is returned when catching up is turned off, when there is no player, and once the
// player has finished, so that a finished player no longer affects the opponents.
template <class Self, class FirstRoute, class SecondRoute>
float OpponentDriver<Self, FirstRoute, SecondRoute>::paceFactor() const {
    if (catchUpShare <= 0) return 1.0f;
    const eng::Object* player = PlayerCar.get();
    if (!player) return 1.0f;
    const MyCar* car = player->Get<MyCar>();
    if (car && car->finishTime() > 0) return 1.0f;
    // With no MyCar to ask, a lap counts as kLapOffset checkpoints, which leaves the packed
    // progress numbers unchanged in CatchUpFactor.
    const int lap = car ? int(car->finishingTimeBase()) : checkPoints::kLapOffset;
    return opponent_rules::CatchUpFactor(MyCar::carPositionIndicator, Self::carPosition, lap, catchUpShare,
                                         catchUpCheckpoints);
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::UpdateWithTargetPosition(const eng::Vec3& target) {
    // In the car's own space the target's x and z give the steering angle directly, whichever way
    // the car faces.
    const eng::Vec3 local = this->transform().InverseTransformPoint(target);
    const float steer = opponent_rules::SteerTowards(local, steerMaxAngle);
    lastSteer_ = steer;
    for (const eng::ObjectRef& w : {frontLeftWheel, frontRightWheel})
        if (eng::Object* o = w.get()) o->transform().setLocalRotation(eng::QuatFromEuler({0.0f, steer, 0.0f}));
    eng::RigidBody* rb = body();
    if (!rb) return;
    // Cleared on every step, so that the drag of a bend does not stay on while the car is off the
    // ground.
    rb->setDrag(0.0f);
    if (hasWheelContact) {
        rb->AddRelativeForce({0.0f, 0.0f, wheelForce * paceFactor()});
        // The rules go by the node of the first chain, even while the car follows the second.
        const std::string_view node = activeWayPoint ? std::string_view(activeWayPoint->object().name) : "";
        rb->setDrag(
            opponent_rules::DrivingDrag(SelectedTrack(this->engine()), node, speed(), steer, Self::kDesertRuleAtNine));
    }
    // Used up by this step. OnCollisionStay must set it again before the next push, otherwise the
    // car would go on accelerating in the air.
    hasWheelContact = false;
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::Update() {
    eng::PhysicsWorld* world = this->engine().template system<eng::PhysicsWorld>();
    // A car seen ahead only matters while the driver keeps to its first line: once it has
    // switched (until the next waypoint) there is nothing left to look for.
    if (world && path == 0) {
        const eng::Vec3 dir = this->transform().forward();
        // One ray from each front wheel, so that a car ahead to either side is noticed. A missing
        // wheel is skipped.
        for (const eng::ObjectRef& w : {frontLeftWheel, frontRightWheel}) {
            if (path != 0) break;
            eng::Object* o = w.get();
            if (!o) continue;
            eng::RaycastHit hit;
            const eng::Vec3 from = o->transform().position() + eng::Vec3(0, opponent_rules::kLookAheadRise, 0);
            if (world->Raycast(from, dir, opponent_rules::kLookAheadLength, hit, layerMask)) {
                const eng::Object* seen = hit.object();
                if (seen && seen->name == "Body" && path == 0) {
                    // Setting path stops the second wheel's ray from switching straight back, and
                    // holds the car to its new line until Advance clears it.
                    path = 1;
                    bol1 = !bol1;
                }
            }
        }
    }
    // One re-aim at a time: started on every slow step, they would turn the car every step
    // for as long as it was slow three seconds before, and each turn scrubs off what speed
    // it had gathered; a car once slowed on a climb crawled so for minutes.
    if (speed() < opponent_rules::kStallSpeed && this->engine().time().time >= reAimFreeAt_)
        this->StartRoutine(ResetCar());
}

// Both active nodes must be non-null on entry. The chains move together even though the car
// follows only one, so that after a change of line it heads for the matching node and not one far
// behind.
template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::Advance() {
    reset = true;
    // Kept before the links are followed, because PutBackOnRoute returns the car to the last node
    // reached on its line.
    reached1_ = activeWayPoint.get();
    reached2_ = activeWayPoint2.get();
    activeWayPoint = activeWayPoint->next.get();
    activeWayPoint2 = activeWayPoint2->next.get();
    path = 0;
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::OnTriggerEnter(eng::Collider& other) {
    // Touching the node of either chain counts, since the car may cross the other line's node. The
    // check is repeated below because Advance may have reached the end of a chain and left a null.
    if (!activeWayPoint || !activeWayPoint2) return;
    if (&other == NodeCollider(activeWayPoint.get())) Advance();
    if (!activeWayPoint || !activeWayPoint2) return;
    if (&other == NodeCollider(activeWayPoint2.get())) Advance();
}

template <class Self, class FirstRoute, class SecondRoute>
bool OpponentDriver<Self, FirstRoute, SecondRoute>::IsWheel(const eng::Object* o) const {
    return o && (o == frontLeftWheel.get() || o == frontRightWheel.get() || o == backLeftWheel.get() ||
                 o == backRightWheel.get());
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::OnCollisionStay(const eng::Collision& c) {
    // Only contacts made by one of the four wheels count, so a car sliding on its roof or side
    // gets no driving force. The flag is only ever raised here, and UpdateWithTargetPosition
    // lowers it.
    for (const eng::ContactPoint& p : c.contacts)
        if (p.thisCollider && IsWheel(&p.thisCollider->object())) hasWheelContact = true;
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::OnCollisionEnter(const eng::Collision& c) {
    if (!c.object || c.object->name != "FL_Collider") return;
    eng::Object* player = PlayerCar.get();
    eng::RigidBody* prb = player ? player->Get<eng::RigidBody>() : nullptr;
    if (!prb) return;
    // The player's forward speed is kept and raised by 5, while the sideways and vertical parts
    // are replaced. At a z speed of 20 the player leaves with (8, 0, 25) or (-10, 0, 25),
    // depending on the side. These are world axes, not the car's own.
    const float vz = prb->velocity().z;
    const bool playerOnTheRight = prb->position().x >= this->transform().position().x;
    prb->setVelocity(playerOnTheRight ? eng::Vec3(8.0f, 0.0f, vz + 5.0f) : eng::Vec3(-10.0f, 0.0f, vz + 5.0f));
}

// Judges the car over windows of fixed length and not step by step, so that a brief stop does not
// count. Whole windows add up until a limit is reached, and then the car is put back.
template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::WatchForWedge() {
    const eng::Vec3 at = this->transform().position();
    const bool overTurned = this->transform().up().y < opponent_rules::kOnItsSideUp;
    // A negative time means that no window is open, which is how PutBackOnRoute asks for a fresh
    // start from the new position.
    if (windowTime_ < 0) {
        windowStart_ = at;
        windowTime_ = 0;
        overTurned_ = true;
    }
    windowTime_ += this->engine().time().fixedDeltaTime;
    // Stays true only if the car was tipped over on every step of the window; one upright step
    // clears it.
    overTurned_ = overTurned_ && overTurned;
    // The steps' lengths add up to a window only to within rounding.
    if (windowTime_ < opponent_rules::kStuckWindow - 1e-4f) return;
    // Compares the straight distance from the window's start, so a car turning in a small circle
    // counts as crawling too, whatever its speed.
    const bool crawled = glm::distance(at, windowStart_) < opponent_rules::kStuckSpeed * windowTime_;
    // One good window sets the count back to 0, so only an unbroken run of bad ones adds up. Being
    // overturned counts here as well as in its own, separate limit.
    stuckFor_ = crawled || overTurned_ ? stuckFor_ + windowTime_ : 0.0f;
    overTurnedFor_ = overTurned_ ? overTurnedFor_ + windowTime_ : 0.0f;
    windowStart_ = at;
    windowTime_ = 0;
    overTurned_ = true;
    // The small allowance is for the same rounding as above: sums of step lengths may end just
    // short of the limit.
    if (stuckFor_ >= opponent_rules::kStuckSeconds - 1e-3f ||
        overTurnedFor_ >= opponent_rules::kOverTurnedSeconds - 1e-3f)
        PutBackOnRoute();
}

// Sets the car down at a node of its line, level and at rest. Normally this is the last node
// reached, facing the one it was heading for. The active nodes stay as they are, so it drives on
// towards the same target.
template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::PutBackOnRoute() {
    stuckFor_ = 0;
    overTurnedFor_ = 0;
    windowTime_ = -1;
    const eng::Behaviour* node = route == 1 ? static_cast<const eng::Behaviour*>(activeWayPoint.get())
                                            : static_cast<const eng::Behaviour*>(activeWayPoint2.get());
    const eng::Behaviour* next =
        route == 1 ? static_cast<const eng::Behaviour*>(activeWayPoint ? activeWayPoint->next.get() : nullptr)
                   : static_cast<const eng::Behaviour*>(activeWayPoint2 ? activeWayPoint2->next.get() : nullptr);
    // When the car is stuck again soon after the last time, the same spot would probably fail once
    // more, so it is put at the node ahead, facing the one after it. The same happens when no node
    // has been reached yet.
    const bool again = timeCount - lastPutBack_ < opponent_rules::kPutBackAgain;
    lastPutBack_ = timeCount;
    if (const eng::Behaviour* last = route == 1 ? reached1_ : reached2_; last && node && !again) {
        next = node;
        node = last;
    }
    if (!node || !next) return;
    const eng::Vec3 at = node->transform().position();
    eng::Vec3 ahead = next->transform().position() - at;
    // Keeps the car level on a slope; with the height left in, it would be pitched towards the
    // next node.
    ahead.y = 0;
    eng::Transform& t = this->transform();
    t.setPosition(at + eng::Vec3(0, opponent_rules::kPutBackLift, 0));
    // Two nodes at the same place on the ground give no direction, and normalizing a zero vector
    // would divide by zero. The car then keeps its rotation.
    if (glm::length(ahead) > 1e-3f) t.setRotation(eng::LookRotation(glm::normalize(ahead)));
    if (eng::RigidBody* rb = body()) {
        // Without this the car would carry its old motion and spin away from the node.
        rb->setVelocity(eng::Vec3(0.0f));
        rb->setAngularVelocity(eng::Vec3(0.0f));
    }
    std::string note = this->object().name;
    note.append(" was stuck; put back at ").append(node->object().name);
    this->engine().Log(note);
}

template <class Self, class FirstRoute, class SecondRoute>
void OpponentDriver<Self, FirstRoute, SecondRoute>::stopCar() {
    // Keeps FixedUpdate from taking the halted car for a wedged one and putting it back on the
    // route.
    stopped_ = true;
    if (eng::RigidBody* rb = body()) {
        rb->setVelocity(eng::Vec3(0.0f));
        rb->setUseGravity(false);
    }
}

// Turns a slow car towards its line after a wait. It does nothing until Advance has set reset, so
// a car still at its start is not turned.
template <class Self, class FirstRoute, class SecondRoute>
eng::Routine OpponentDriver<Self, FirstRoute, SecondRoute>::ResetCar() {
    if (!reset || !activeWayPoint) co_return;
    // Update checks this time before starting another routine, so it must be set before the wait
    // begins.
    reAimFreeAt_ = this->engine().time().time + double(opponent_rules::kReAimWait);
    // Measured before the wait and against the first chain's node. The position used for the
    // rotation is read again afterwards, when the car may have moved.
    const float d = glm::distance(this->transform().position(), activeWayPoint->transform().position());
    co_await eng::Wait{opponent_rules::kReAimWait};
    const eng::Vec3 at = this->transform().position();
    eng::Quat rotation;
    if (route == 1) {
        // Checked again because Advance can run during the wait and reach the end of the chain.
        if (!activeWayPoint) co_return;
        rotation = d < opponent_rules::kReAimNear ? activeWayPoint->CalculateTargetRotation2(at)
                                                  : activeWayPoint->CalculateTargetRotation(at);
    } else {
        if (!activeWayPoint2) co_return;
        rotation = d < opponent_rules::kReAimNear ? activeWayPoint2->CalculateTargetRotation2(at)
                                                  : activeWayPoint2->CalculateTargetRotation(at);
    }
    if (eng::RigidBody* rb = body()) rb->MoveRotation(rotation);
}

// The member templates are defined in this source file, so each driver class needs its
// instantiation here to link. The first route type is the line followed while bol1 is false, which
// makes AI_Script and AI_Script3 begin on the other kind of line from the two between them.
template class OpponentDriver<AI_Script, WayPoint2, WayPoint>;
template class OpponentDriver<AI_Script1, WayPoint, WayPoint2>;
template class OpponentDriver<AI_Script2, WayPoint, WayPoint2>;
template class OpponentDriver<AI_Script3, WayPoint2, WayPoint>;

// Returns the first kind of driver found on the car, or null when it has none.
eng::Behaviour* FindOpponentDriver(const eng::Object& car) {
    if (auto* a = car.Get<AI_Script>()) return a;
    if (auto* a = car.Get<AI_Script1>()) return a;
    if (auto* a = car.Get<AI_Script2>()) return a;
    return car.Get<AI_Script3>();
}

// stopCar belongs to the template and not to Behaviour, so each concrete type is asked for in
// turn. A car without a driver is left unchanged.
void StopOpponent(eng::Object& car) {
    if (auto* a = car.Get<AI_Script>()) a->stopCar();
    if (auto* a = car.Get<AI_Script1>()) a->stopCar();
    if (auto* a = car.Get<AI_Script2>()) a->stopCar();
    if (auto* a = car.Get<AI_Script3>()) a->stopCar();
}
