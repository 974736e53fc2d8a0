// The four computer-driven opponents. Each physics step after the start signal a car aims
// at a point from its current waypoint node, turns its front wheel colliders towards it and
// pushes itself forward with a constant force; it slows by raising its body's linear drag
// on sharp bends and, on Mountain Valley and Desert, while heading for certain named nodes.
// It swaps between the two waypoint chains when a ray sees another car's body ahead,
// re-aims itself when it has nearly stopped (and is set back on its line when it stays
// wedged), shoves the player's car aside on contact with
// its shove box ("FL_Collider") and keeps its own race clock.
//
// One design, four classes (AI_Script, AI_Script1, AI_Script2, AI_Script3): each class
// drives one car and has its own class-wide results fields. They differ in which chain is
// the first route and in one Desert rule.
//
// Depends on the scene core, physics (rigid body, colliders, ray casts), the settings
// store ("SelectedTrack"), the waypoint nodes and the player car's start signal.
#pragma once

#include "engine/physics.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "game/opponents/WayPoint.h"

// The opponent's tuning and rules, shared by the four classes.
namespace opponent_rules {

inline constexpr float kSharpSteer = 18.0f;      // degrees: above this a bend is sharp
inline constexpr float kSharpBendSpeed = 10.0f;  // above this a sharp bend slows the car
inline constexpr float kSharpBendDrag = 4.0f;
inline constexpr float kStallSpeed = 4.0f;  // below this the car is re-aimed
inline constexpr float kReAimWait = 3.0f;   // seconds of game time
inline constexpr float kReAimNear = 10.0f;  // nearer than this: aim along the next node
inline constexpr float kLookAheadLength = 40.0f;
inline constexpr float kLookAheadRise = 0.6f;
// A car slower than this for kStuckSeconds of racing is wedged where turning it on the spot
// (ResetCar) cannot free it; it is put back on its route. The speed is the distance made
// good over each window of kStuckWindow, so a car rocking to and fro against a wall (fast
// for a moment, getting nowhere) counts as slow, and so does one grinding along a rail at
// walking pace, which is out of the race as surely as a car that stands.
inline constexpr float kStuckSpeed = 2.0f;
inline constexpr float kStuckSeconds = 8.0f;
inline constexpr float kStuckWindow = 1.0f;
// A car whose up axis stays below this (y) through a window lies on its roof or its side:
// no wheel touches, it cannot drive, however it slides or rolls. Such a window counts as
// slow too.
inline constexpr float kOnItsSideUp = 0.25f;
// A car that has lain so through this many seconds of whole windows is put back at once,
// without waiting out kStuckSeconds: there is nothing it can do about it.
inline constexpr float kOverTurnedSeconds = 2.0f;
// A car that has gone past the node it heads for without entering its volume (beside it, or
// knocked wide) counts as having reached it when it is beyond the node, along the way to
// the next one, and no farther from it than this (m): it drives on instead of turning back
// for it on a road too narrow to turn in.
inline constexpr float kMissedNodeReach = 25.0f;
// Stuck again within this many seconds of being put back: put back ahead, at the node it
// heads for, rather than at the node it reached last.
inline constexpr float kPutBackAgain = 20.0f;
// Whether `at` is past `node` on the way to `next`, within kMissedNodeReach of it (the
// heights do not count).
bool PastNode(const eng::Vec3& at, const eng::Vec3& node, const eng::Vec3& next);
// Put back this far above the node, so that no wheel starts under a cambered road.
inline constexpr float kPutBackLift = 0.2f;

// The drag a car gets heading for the first-route node `nodeName`: the sharp-bend drag
// (or 0), overwritten by the track's rule for that node when the car is fast enough.
float DrivingDrag(int selectedTrack, std::string_view nodeName, float speed, float steer, bool desertRuleAtNine);

// Steering towards a point in the car's own frame (x right, z forward), in degrees.
float SteerTowards(const eng::Vec3& localTarget, float steerMaxAngle);

// How hard an opponent pushes against its set pace, so that the field stays in touch with
// the player: 1 + share x how far the player is ahead along the track, in full at
// fullAtCheckpoints. Progress is the checkpoints' value, the number of the last checkpoint
// passed plus checkPoints::kLapOffset a lap, and a lap is lapCheckpoints long, so the gap
// counts laps and the checkpoints between. Ahead means a push of up to 1 + share, behind
// down to 1 - share; a share of 0 is the plain set pace.
float CatchUpFactor(int playerProgress, int ownProgress, int lapCheckpoints, float share, float fullAtCheckpoints);

}  // namespace opponent_rules

template <class Self, class FirstRoute, class SecondRoute>
class OpponentDriver : public eng::Cloneable<Self, eng::Behaviour> {
public:
    // --- scene data ---
    eng::ObjectRef frontLeftWheel, frontRightWheel, backLeftWheel, backRightWheel;
    eng::ObjectRef PlayerCar;
    float wheelForce = 120.0f;
    uint32_t layerMask = 1u << 8;
    float steerMaxAngle = 25.0f;
    bool traceCars = false;  // an "opponent" trace line per driving step
    // Keeping in touch with the player (CatchUpFactor): the share of the push it may gain
    // or give up, and the gap in checkpoints at which it does so in full. 0: the plain push.
    float catchUpShare = 0.0f;
    float catchUpCheckpoints = 12.0f;

    // --- run-time state ---
    bool hasWheelContact = false;
    eng::Ref<FirstRoute> activeWayPoint;
    eng::Ref<SecondRoute> activeWayPoint2;
    bool bol1 = false;  // false: first route; true: second route
    int route = 1;
    int path = 0;        // 1 once the route was switched since the last node
    bool reset = false;  // a node was reached
    int time = 0;        // whole seconds of game time before the start signal
    float timeCount = 0;

    // --- class-wide results (one per class) ---
    static inline float RaceFinishTime = 0;
    static inline int position = 0;
    static inline int carPosition = 0;

    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnTriggerEnter(eng::Collider& other) override;
    void OnCollisionStay(const eng::Collision& c) override;
    void OnCollisionEnter(const eng::Collision& c) override;
    const eng::MessageTable& Messages() const override;

    void UpdateWithTargetPosition(const eng::Vec3& target);
    // The factor on wheelForce this driving step (CatchUpFactor against PlayerCar's
    // progress; the plain push once the player is home).
    float paceFactor() const;
    void FinishTime() { RaceFinishTime = timeCount; }
    void stopCar();
    eng::Routine ResetCar();
    // Sets the car on the node of the route it follows that it reached last, facing the node
    // it heads for, at rest (before it has reached any: on the node it heads for, facing
    // the one after).
    void PutBackOnRoute();
    // Seconds of racing the car has been slower than kStuckSpeed without a break, counted
    // in whole windows.
    float stuckSeconds() const { return stuckFor_; }

    float speed() const;
    // The steer angle of the last driving step, degrees.
    float lastSteer() const { return lastSteer_; }

private:
    // The car's rigid body, looked up once (components live as long as their object).
    eng::RigidBody* body() const {
        if (!body_) body_ = this->object().template Get<eng::RigidBody>();
        return body_;
    }
    mutable eng::RigidBody* body_ = nullptr;
    bool IsWheel(const eng::Object* o) const;
    void Advance();
    float lastSteer_ = 0;
    void WatchForWedge();
    float stuckFor_ = 0;
    double reAimFreeAt_ = 0;       // game time from which another re-aim (ResetCar) may start
    eng::Vec3 windowStart_{0.0f};  // where the car was when the current window opened
    float windowTime_ = -1;        // seconds into the current window; below 0: none open
    bool overTurned_ = false;      // on its roof or side at every step of the window so far
    float overTurnedFor_ = 0;      // seconds of whole windows on its roof or side
    // The nodes of the two routes the car reached last (null before the first): a car put
    // back goes there, so that it drives again past whatever lies between (the midway gate,
    // the finish line) instead of being set beyond it.
    const eng::Behaviour* reached1_ = nullptr;
    const eng::Behaviour* reached2_ = nullptr;
    // Race clock of the last put-back: stuck again soon after it, the car goes on to the node
    // it heads for instead (the way back from the last node may be what holds it).
    float lastPutBack_ = -1e9f;
    bool stopped_ = false;  // stopCar: the race is over for this car, nothing to free
};

class AI_Script : public OpponentDriver<AI_Script, WayPoint2, WayPoint> {
public:
    static constexpr int kNumber = 0;
    static constexpr const char* kTag = "EnemyCar";
    static constexpr bool kDesertRuleAtNine = true;
};

class AI_Script1 : public OpponentDriver<AI_Script1, WayPoint, WayPoint2> {
public:
    static constexpr int kNumber = 1;
    static constexpr const char* kTag = "EnemyCarr";
    static constexpr bool kDesertRuleAtNine = false;
};

class AI_Script2 : public OpponentDriver<AI_Script2, WayPoint, WayPoint2> {
public:
    static constexpr int kNumber = 2;
    static constexpr const char* kTag = "EnemyCar2";
    static constexpr bool kDesertRuleAtNine = false;
};

class AI_Script3 : public OpponentDriver<AI_Script3, WayPoint2, WayPoint> {
public:
    static constexpr int kNumber = 3;
    static constexpr const char* kTag = "EnemyCar3";
    static constexpr bool kDesertRuleAtNine = false;
};

// The opponent's behaviour of car number 0..3 on an object, or null.
eng::Behaviour* FindOpponentDriver(const eng::Object& car);
// Calls stopCar() on the opponent driver of every object given that has one.
void StopOpponent(eng::Object& car);
