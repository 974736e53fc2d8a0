#include "game/player/MyCar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/store.h"
#include "engine/trace.h"
#include "game/menus/SideMenu.h"
#include "game/opponents/AI_Script.h"
#include "game/player/DrivingRules.h"
#include "game/player/RaceLinks.h"
#include "game/player/ScreenText.h"
#include "game/player/Speedo.h"
#include "game/visuals/CarCamera.h"
#include "game/visuals/MiniCameraScript.h"

bool MyCar::Go = false;
int MyCar::currentCheckpoint = 0;
int MyCar::currentLap = 0;
eng::Vec3 MyCar::startPos{0.0f};
int MyCar::carPositionIndicator = 0;
int MyCar::carPosition = 0;
bool MyCar::gamePause = false;

namespace {

// Without a store every setting reads 0, which means car 0, track 0 and manual gears.
int StoredInt(const eng::Engine& e, std::string_view key) { return e.hasStore() ? e.store().GetInt(key) : 0; }

void SetText(const eng::Ref<ScreenText>& holder, std::string text) {
    if (holder) holder->text = std::move(text);
}

// Returns a reference, so the fallback is a static string that outlives the call.
const std::string& TextOf(const eng::Ref<ScreenText>& holder) {
    static const std::string empty;
    return holder ? holder->text : empty;
}

bool IsIPhone(const std::string& platform) { return platform == "iOS" || platform == "iPhone"; }

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Creation
// ---------------------------------------------------------------------------
void MyCar::Start() {
    eng::Engine& e = engine();
    myFxSound = race_links::FindFXSound(e);
    showTrophy = false;
    Auto = StoredInt(e, "tranmission") != 0;
    myMusic = race_links::FindMusic(e);
    SendToMusic("gamePlaySound");
    SendToMusic("playCarSound");

    Go = false;
    displayCarPosition = true;
    if (auto* renderer = e.system<eng::Renderer>()) renderer->FreeUnreferencedAssets();
    gamePause = false;

    const int carNumber = StoredInt(e, "CarNumber");
    const int track = StoredInt(e, "SelectedTrack");
    race_links::SkidAt() = (carNumber >= 3 && carNumber <= 5) ? 15.0f : 12.0f;
    setCenterOfMass();
    e.StopActivityIndicator();
    currentLap = currentCheckpoint = carPositionIndicator = 0;

    const eng::Transform& t = transform();
    const eng::Quat q = t.rotation();
    _originalRotX = q.x;
    _originalRotZ = q.z;
    const eng::Vec3 p = t.position();
    _originalPosX = p.x;
    _originalPosY = p.y;
    _originalPosZ = p.z;
    a = int(e.time().time);
    startPos = p;
    AICar = FindFirst<AI_Script>();
    AICar2 = FindFirst<AI_Script1>();
    AICar3 = FindFirst<AI_Script2>();
    AICar4 = FindFirst<AI_Script3>();
    miniCamer = FindFirst<MiniCameraScript>();
    AccelerateVal = 35;

    switch (carNumber) {
        case 0:
        case 1:
        case 2: EngineTorque = 400; break;
        case 3: EngineTorque = 550; break;
        case 4: EngineTorque = track == 1 ? 800 : 900; break;
        case 5: EngineTorque = 650; break;
        default: break;
    }
    brakeFactor = 1500;
    checkNumber = track == 0 ? 124.2f : (track == 1 ? 225.2f : 310.2f);
    SendToMusic("adjustVolume");
    if (auto* renderer = e.system<eng::Renderer>())
        renderer->settings.shadowDistance = float(StoredInt(e, "Quality Settings"));
}

void MyCar::setCenterOfMass() {
    eng::RigidBody* rb = body();
    if (!rb) return;
    const eng::Engine& e = engine();
    eng::Vec3 com;
    // `com` is uninitialised until the call returns true; for an unknown car number the body keeps
    // the centre of mass it has.
    if (driving::CenterOfMassFor(StoredInt(e, "CarNumber"), StoredInt(e, "SelectedTrack"),
                                 StoredInt(e, "Selected Level"), com))
        rb->setCenterOfMass(com);
}

// ---------------------------------------------------------------------------
// [SECTION] Every frame: countdown, race clock, gears, pitch, steering, torque, drag
// ---------------------------------------------------------------------------
void MyCar::Update() {
    eng::Engine& e = engine();
    const double now = e.time().time;
    throttle = 0;  // until the drive below applies some
    // Until the start signal the car waits on the grid with its brakes on, so a grid spot on
    // a slope does not let it creep away during the camera's intro and the countdown.
    HoldOnGrid(!Go);
    if (!CarCamera::gameRunning) {
        a = int(now);
        return;
    }
    if (!Go) {
        time = int(now - double(a));
        if (Text) Text->text = driving::CountdownText(time);
        if (time >= driving::kCountdownStartSecond) {
            Go = true;
            race_links::CarSoundPitch() = 0;
            SendToMusic("adjustCarFX");
        }
    }
    if (!Go) return;
    HoldOnGrid(false);
    if (Auto) Value = 1;

    if (!gameFinished) CheckWrongWay();
    UpdateRaceClock();
    if (gameFinished) {
        SetText(timeCounter, "");
    } else {
        SetText(timeCounter, driving::FormatClock({min, sec, fraction}));
        DisplayCarPosition();
    }

    const eng::Input* input = e.system<eng::Input>();
    const float tilt = input ? input->tiltX() : 0.0f;
    const float dt = e.time().deltaTime;
    eng::RigidBody* rb = body();
    const float v = speed();
    if (rb) rb->setDrag(driving::SpeedDrag(v));

    if (GearRatio.empty()) return;  // a car without gears cannot be driven
    const float flRpm = FrontLeftWheel ? FrontLeftWheel->rpm() : 0.0f;
    const float frRpm = FrontRightWheel ? FrontRightWheel->rpm() : 0.0f;
    EngineRPM = (flRpm + frRpm) * 0.5f * GearRatio[size_t(CurrentGear)];
    ShiftGears();

    float& pitch = race_links::CarSoundPitch();
    if (hasWheelContact) {
        pitch = std::fabs(EngineRPM / MaxEngineRPM) + 0.25f;
        SendToMusic("adjustPitch");
    }
    if (pitch > 4) pitch = 4;

    const driving::TiltSteer tiltSteer = driving::SteerFromTilt(tilt, dt, v, AccelerateVal);
    auto steerBoth = [&](float angle) {
        if (FrontLeftWheel) FrontLeftWheel->steerAngle = angle;
        if (FrontRightWheel) FrontRightWheel->steerAngle = angle;
    };
    if (tiltSteer.apply) steerBoth(tiltSteer.angle);

    const float torque = driving::MotorTorque(EngineTorque, GearRatio[size_t(CurrentGear)], Value);
    if (FrontLeftWheel) FrontLeftWheel->motorTorque = torque;
    if (FrontRightWheel) FrontRightWheel->motorTorque = torque;
    throttle = std::clamp(Value, 0.0f, 1.0f);  // braking and reversing open no throttle

    if (!gameFinished && input && !IsIPhone(input->platform()))
        steerBoth(input->GetAxis("Horizontal") * driving::SteerLock(v));

    if (StoredInt(e, "SelectedTrack") == 0 && rb) rb->setDrag(driving::MountainValleyDrag(carPosition, v));
    if (!displayCarPosition) SetText(CarPositionText, "");
}

// Needs EngineRPM computed for this frame and a non-empty GearRatio. The ratios are tried against
// the front-left wheel alone, while EngineRPM averages both.
void MyCar::ShiftGears() {
    const float r = FrontLeftWheel ? FrontLeftWheel->rpm() : 0.0f;
    CurrentGear = driving::SelectGear(GearRatio, CurrentGear, EngineRPM, r, MaxEngineRPM, MinEngineRPM);
}

// Compares the car's heading with the forward direction of the current checkpoint. A negative dot
// product means they are more than 90 degrees apart. If the checkpoint or heading object is
// missing, the last verdict and text remain.
void MyCar::CheckWrongWay() {
    if (currentCheckpoint < 0 || size_t(currentCheckpoint) >= checkPointArray.size()) return;
    eng::Object* checkpoint = checkPointArray[size_t(currentCheckpoint)].get();
    eng::Object* heading = myCar.get();
    if (!checkpoint || !heading) return;
    const float d = glm::dot(checkpoint->transform().forward(), heading->transform().forward());
    if (d < 0) {
        wrongWay = true;
        SetText(Alert, "Wrong Way");
    } else {
        // Runs in each frame of driving the right way, so another text put in Alert lasts only
        // until the next check.
        wrongWay = false;
        SetText(Alert, "");
    }
}

void MyCar::UpdateRaceClock() {
    // Race time is now minus the countdown's base and its length: with `a` at 7 and `time` at 5,
    // the clock reads zero at 12 s.
    timeCount = float(engine().time().time - double(time) - double(a));
    const driving::ClockParts parts = driving::SplitClock(timeCount);
    min = parts.min;
    sec = parts.sec;
    fraction = parts.fraction;
}

// ---------------------------------------------------------------------------
// [SECTION] Every physics step: the speed number and the trace
// ---------------------------------------------------------------------------
void MyCar::HoldOnGrid(bool hold) {
    if (hold == heldOnGrid_) return;
    heldOnGrid_ = hold;
    const float torque = hold ? driving::kGridHoldBrakeTorque : 0.0f;
    for (eng::WheelCollider* w :
         {FrontLeftWheel.get(), FrontRightWheel.get(), RareLeftWheel.get(), RareRightWheel.get()})
        if (w) w->brakeTorque = torque;
}

void MyCar::FixedUpdate() {
    CatchFallThrough();
    speedK = driving::SpeedNumber(speed());
    SetText(speedKm, std::to_string(speedK));
    if (traceCars || engine().trace().cars) TraceCarLine();
}

void MyCar::CatchFallThrough() {
    // A kinematic car is placed by code (parked, or lifted out of the race), not falling.
    if (const eng::RigidBody* rb = body(); !rb || rb->isKinematic()) {
        airborneFor_ = 0;
        return;
    }
    bool grounded = false;
    for (eng::WheelCollider* w :
         {FrontLeftWheel.get(), FrontRightWheel.get(), RareLeftWheel.get(), RareRightWheel.get()})
        if (w && w->isGrounded()) grounded = true;
    const float dt = engine().time().fixedDeltaTime;
    airborneFor_ = grounded ? 0.0f : airborneFor_ + dt;
    if (airborneFor_ < kFallThroughSeconds) return;
    airborneFor_ = 0;
    // Long in the air: a jump lands on something below; a car that slipped through a gap in
    // the ground has nothing under it and would fall for ever.
    eng::PhysicsWorld* world = engine().system<eng::PhysicsWorld>();
    eng::RaycastHit hit;
    // The ray starts a little above the car's origin, which can sit at or just under the
    // ground of a steep bank the car rests on.
    if (!world || world->Raycast(transform().position() + eng::Vec3(0, 1.0f, 0), {0, -1, 0}, kFallThroughDepth, hit))
        return;
    if (currentCheckpoint < 0 || size_t(currentCheckpoint) >= checkPointArray.size()) return;
    const eng::Object* checkpoint = checkPointArray[size_t(currentCheckpoint)].get();
    if (!checkpoint) return;
    // Back on the road at the next checkpoint, then the reset's uprighting and landing.
    transform().setPosition(checkpoint->transform().position() + eng::Vec3(0, 1.0f, 0));
    ResetCar();
}

void MyCar::TraceCarLine() const {
    eng::Trace& trace = engine().trace();
    if (!trace.enabled()) return;
    const eng::RigidBody* rb = body();
    trace.Begin("car")
        .Str("object", object().name)
        .Vec("position", transform().position())
        .Num("speed", speed())
        .Int("gear", CurrentGear)
        .Num("rpm", EngineRPM)
        .Num("steer", FrontLeftWheel ? FrontLeftWheel->steerAngle : 0.0f)
        .Num("torque", FrontLeftWheel ? FrontLeftWheel->motorTorque : 0.0f)
        .Num("drag", rb ? rb->drag() : 0.0f)
        .Vec("forward", transform().forward())
        .Vec("up", transform().up())
        .Num("yawRate", rb ? glm::degrees(rb->angularVelocity().y) : 0.0f)
        .Bool("go", Go);
}

// ---------------------------------------------------------------------------
// [SECTION] GUI pass: the race HUD and its buttons
// ---------------------------------------------------------------------------
void MyCar::OnGUI() {
    eng::Gui* gui = engine().system<eng::Gui>();
    if (!gui) return;
    const eng::GuiCanvas canvas(*gui, originalWidth, originalHeight);
    scale = canvas.scale();
    gui->skin = skin;
    // Before the start and under the pause menu no button is drawn, so Value and Auto keep what
    // they last held.
    if (Go && !race_links::ShowPauseMenu()) {
        if (auto* audio = engine().system<eng::Audio>()) audio->SetPaused(false);
        if (!gameFinished) DrawRaceHud(*gui);
        else DrawResults(*gui);
    }
}

void MyCar::DrawRaceHud(eng::Gui& gui) {
    const float sx = scale.x, sy = scale.y;
    const bool manual = StoredInt(engine(), "tranmission") == 0;
    const bool commandsLive = !gameFinished && !gamePause;

    gui.Box({1 + sx, 0 + sy, 1024, 768}, "");

    // Buttons are still drawn when this is false, but holding the accelerator or brake then
    // changes nothing.
    if (manual) {
        const bool held = gui.RepeatButton({885 + sx, 570 + sy, 95, 173}, "", eng::Bind{kAccelerateAction});
        // Letting go always coasts, even when commands are not live; only a press depends on
        // commandsLive.
        if (!held) Value = 0;
        else if (commandsLive) Value = 1;
    }

    gui.skin = pauseSkin;
    // Raising ShowPauseMenu is what hides this HUD, since OnGUI tests it before drawing.
    if (gui.RepeatButton({-1 + sx, 450 + sy, 64, 64}, "", eng::Bind{kPauseAction}) && !gamePause) {
        if (myFxSound) Send(&myFxSound->object(), "buttonPressed_Menu");
        SendToMusic("adjustVolume");
        race_links::CarSoundPitch() = 0;
        race_links::ShowPauseMenu() = true;
    }

    gui.skin = brakeSkin;
    // Handled after the accelerator on purpose: with both held, the -1 written here replaces the 1
    // written above.
    const bool braking = gui.RepeatButton({35 + sx, 600 + sy, 95, 139}, "", eng::Bind{kBrakeAction});
    if (!braking) {
        if (brakeLights) brakeLights->SetFloat("_Intensity", 0);
        race_links::SkidAt() = 12;
        // Gives the throttle back to Update after braking. In manual mode Auto stays false and the
        // accelerator button decides Value.
        if (StoredInt(engine(), "tranmission") == 1) Auto = true;
    } else if (commandsLive) {
        if (brakeLights) brakeLights->SetFloat("_Intensity", 1);
        Auto = false;
        Value = -1;
        // Strong drag does the real slowing at speed and needs a wheel on the ground. At 15 or
        // below only the reverse torque acts, so the car can go on to back up.
        if (hasWheelContact && Go && speed() > 15) {
            race_links::SkidAt() = 0;
            if (eng::RigidBody* rb = body()) rb->setDrag(4);
        }
    }

    gui.skin = resetSkin;
    if (gui.Button({960 + sx, 450 + sy, 64, 64}, "", eng::Bind{kResetAction})) ResetCar();

    gui.Label({100, 42, 20, 50}, TextOf(LapCount));
    std::string laps = "/";
    laps += std::to_string(StoredInt(engine(), "NumberofLap"));
    gui.Label({110, 42, 20, 50}, laps);
    gui.Label({920, 42, 100, 50}, TextOf(timeCounter));
    gui.Label({100, 95, 100, 50}, TextOf(CarPositionText));
    eng::GuiStyle speedStyle;
    speedStyle.name = "speed";
    speedStyle.font = textFont2;
    speedStyle.normal.textColor = {1, 1, 1, 1};
    gui.Label({915, 120, 10, 200}, TextOf(speedKm), speedStyle);
}

void MyCar::ResetCar() {
    eng::Transform& t = transform();
    eng::Quat q = t.rotation();
    q.z = 0;
    q.x = 0;
    if (glm::length(q) < 1e-6f) q = eng::Quat(1, 0, 0, 0);
    q = glm::normalize(q);
    eng::Object* checkpoint = (currentCheckpoint >= 0 && size_t(currentCheckpoint) < checkPointArray.size())
                                  ? checkPointArray[size_t(currentCheckpoint)].get()
                                  : nullptr;
    // Facing the next checkpoint, level: only the checkpoint's heading is taken, so a gate on
    // a slope does not tip the car.
    if (checkpoint) {
        const eng::Vec3 f = checkpoint->transform().forward();
        if (f.x * f.x + f.z * f.z > 1e-6f) q = eng::AngleAxis(glm::degrees(std::atan2(f.x, f.z)), {0, 1, 0});
    }
    t.setRotation(q);
    // Lifted 0.1 m above its wheels' ground, and more where the ground under a wheel stands
    // higher than under the car's object (a slope, a kerb), so that no wheel or body corner
    // starts inside it; and at rest, so that it lands on its wheels instead of tumbling on
    // with the speed and spin it had.
    t.setPosition(t.position() + eng::Vec3(0, 0.1f + LiftToClearGround(), 0));
    if (eng::RigidBody* rb = body()) {
        rb->setVelocity(eng::Vec3(0.0f));
        rb->setAngularVelocity(eng::Vec3(0.0f));
        rb->MoveRotation(q);
    }
}

float MyCar::LiftToClearGround() const {
    eng::PhysicsWorld* world = engine().system<eng::PhysicsWorld>();
    if (!world) return 0;
    const eng::RigidBody* own = body();
    float lift = 0;
    for (const eng::Ref<eng::WheelCollider>* w : {&FrontLeftWheel, &FrontRightWheel, &RareLeftWheel, &RareRightWheel}) {
        if (!*w) continue;
        const eng::Vec3 at = (*w)->transform().position();
        // The wheel's lowest point at full droop, in the car's frame after the uprighting.
        const float bottom = at.y - (*w)->settings.suspensionDistance - (*w)->settings.radius;
        // From inside the car's own hull, which does not stop a ray that starts in it.
        eng::RaycastHit hit;
        const eng::Vec3 from(at.x, at.y + 0.6f, at.z);
        if (!world->Raycast(from, {0, -1, 0}, 4.0f, hit) || hit.rigidbody == own) continue;
        lift = std::max(lift, hit.point.y - bottom);
    }
    return std::min(lift, 3.0f);
}

// ---------------------------------------------------------------------------
// [SECTION] Contacts and triggers
// ---------------------------------------------------------------------------
void MyCar::OnCollisionStay(const eng::Collision& c) {
    for (const eng::ContactPoint& p : c.contacts) {
        if (!p.thisCollider) continue;
        const eng::Object* own = &p.thisCollider->object();
        for (const eng::ObjectRef* wheel : {&frontLeftWheel, &frontRightWheel, &backLeftWheel, &backRightWheel})
            if (wheel->get() == own) hasWheelContact = true;
    }
}

// The end of any contact clears the flag. A wheel still touching raises it again at the next
// OnCollisionStay.
void MyCar::OnCollisionExit(const eng::Collision& /*c*/) { hasWheelContact = false; }

void MyCar::OnTriggerEnter(eng::Collider& other) {
    if (race_links::CheckpointsCollide()) SetText(Alert, "");
    // Matched by exact object name, so renaming that object in the scene would end the return to
    // the start.
    if (other.object().name == "TerrainAndTrees") StartRoutine(PutOnTrack());
}

eng::Routine MyCar::PutOnTrack() {
    if (eng::RigidBody* rb = body()) rb->setVelocity(eng::Vec3(0.0f));
    co_await eng::Wait{2};
    // Back on the road at the checkpoint it was heading for, upright and facing along the
    // track, as the reset button leaves it. (Back at the start, as it once was, a car that
    // had passed the midway gate would take the line again straight away and be given the
    // rest of the lap.) Without checkpoints, back where it started.
    const eng::Object* checkpoint = currentCheckpoint >= 0 && size_t(currentCheckpoint) < checkPointArray.size()
                                        ? checkPointArray[size_t(currentCheckpoint)].get()
                                        : nullptr;
    if (!checkpoint) {
        transform().setPosition({_originalPosX, _originalPosY, _originalPosZ});
        co_return;
    }
    transform().setPosition(checkpoint->transform().position() + eng::Vec3(0, 1.0f, 0));
    ResetCar();
}

// ---------------------------------------------------------------------------
// [SECTION] Race events: running order, laps, the finish and its results
// ---------------------------------------------------------------------------
const eng::MessageTable& MyCar::Messages() const {
    // Senders reach these methods by string, so the names must match theirs to the letter,
    // including the capital D in "UpDateLap".
    static const eng::MessageTable table = {
        eng::Handler("UpDateLap", &MyCar::UpDateLap),
        eng::Handler("StopCar", &MyCar::StopCar),
    };
    return table;
}

void MyCar::DisplayCarPosition() {
    if (!poistionDisplay) {
        SetText(CarPositionText, "");
        return;
    }
    CarPosition = {AI_Script::carPosition, AI_Script1::carPosition, AI_Script2::carPosition, AI_Script3::carPosition};
    std::sort(CarPosition.begin(), CarPosition.end());
    const int a = CarPosition[0], b = CarPosition[1], c = CarPosition[2], d = CarPosition[3];
    const int p = carPositionIndicator;
    // Level with an opponent: the text stays as it was.
    if (p > d) SetText(CarPositionText, "1/5");
    if (p < a) SetText(CarPositionText, "5/5");
    if (c < p && p < d) SetText(CarPositionText, "2/5");
    if (b < p && p < c) SetText(CarPositionText, "3/5");
    if (a < p && p < b) SetText(CarPositionText, "4/5");
}

// Only shows the number it is given; currentLap is not changed here.
void MyCar::UpDateLap(int laps) {
    SetText(LapCount, std::to_string(laps));
    UpdateRaceClock();
}

eng::Routine MyCar::StopCar() {
    displayCarPosition = false;
    carPositionIndicator = 0;
    finishedTime = timeCount;
    poistionDisplay = false;

    float* finish[4] = {&AI_Script::RaceFinishTime, &AI_Script1::RaceFinishTime, &AI_Script2::RaceFinishTime,
                        &AI_Script3::RaceFinishTime};
    const int at[4] = {AI_Script::position, AI_Script1::position, AI_Script2::position, AI_Script3::position};
    positionArray.assign(5, 0.0f);
    for (int k = 0; k < 4; ++k) {
        float& t = *finish[k];
        if (t != 0) {
            // A tie with the player (or opponent 0 with opponent 1) moves the opponent back,
            // so that every time is a distinct key.
            if (t == finishedTime || (k == 0 && t == AI_Script1::RaceFinishTime)) t += 0.05f + 0.01f * float(k);
            positionArray[size_t(k)] = t;
        } else {
            // Still racing: an estimate from what it has left to drive, the checkpoints of
            // this lap and a lap's worth for every lap after this one, at its own pace so far.
            positionArray[size_t(k)] =
                driving::EstimatedFinish(timeCount, checkNumber, StoredInt(engine(), "NumberofLap"),
                                         race_links::OpponentLaps(k), at[k]) +
                0.01f * float(k + 1);
        }
    }
    positionArray[4] = finishedTime;
    newHash.clear();
    newHash.emplace_back(positionArray[4], kRacerNames[4]);
    for (int k = 0; k < 4; ++k) newHash.emplace_back(positionArray[size_t(k)], kRacerNames[k]);
    std::sort(positionArray.begin(), positionArray.end());

    if (eng::RigidBody* rb = body()) rb->AddForce(-10000.0f * rb->velocity());
    co_await eng::Wait{2};
    gameFinished = true;
    if (eng::RigidBody* rb = body()) rb->setVelocity(eng::Vec3(0.0f));
    PayRewards();
}

// Exact float comparison works because finishedTime was copied unchanged into the array. Gives 0
// for the winner and -1 before StopCar has filled the array.
int MyCar::playerPlace() const {
    const auto it = std::find(positionArray.begin(), positionArray.end(), finishedTime);
    return it == positionArray.end() ? -1 : int(it - positionArray.begin());
}

std::vector<std::string> MyCar::resultNames() const {
    std::vector<std::string> names;
    // Each entry can be used once, so two equal times yield two different names. The result has
    // one name for each time, in the same order.
    std::vector<bool> used(newHash.size(), false);
    for (float t : positionArray) {
        std::string name;
        for (size_t i = 0; i < newHash.size(); ++i)
            if (!used[i] && newHash[i].first == t) {
                used[i] = true;
                name = newHash[i].second;
                break;
            }
        names.push_back(name);
    }
    return names;
}

void MyCar::PayRewards() {
    if (rewardsPaid || !engine().hasStore()) return;
    rewardsPaid = true;
    eng::SettingsStore& store = engine().store();
    const int place = playerPlace();
    static constexpr int kCoins[5] = {1500, 700, 500, 200, 200};
    // Added to the stored values, not to this launch's copy: another launch may have paid
    // or spent coins since. The sum saturates at the int limit.
    store.AddInt("Toatal Coins", kCoins[std::clamp(place, 0, 4)]);
    if (place == 0) {
        store.AddInt("Race Wins", 1);
        showTrophy = true;
    }
}

// Opens the track after the one just raced, whatever place the player took. DrawResults calls it
// only on leaving, since its unlock labels show while the stored flag is still 0.
void MyCar::unlockTracks() {
    if (!engine().hasStore()) return;
    eng::SettingsStore& store = engine().store();
    const int track = store.GetInt("SelectedTrack");
    if (track == 0 && store.GetInt("2ndTrack") == 0) store.SetInt("2ndTrack", 1);
    else if (track == 1 && store.GetInt("3rdTrack") == 0) store.SetInt("3rdTrack", 1);
}

void MyCar::DrawResults(eng::Gui& gui) {
    const float sx = scale.x, sy = scale.y;
    SendToMusic("adjustVolume");
    if (AI_Script* a = AICar.get()) a->stopCar();
    if (AI_Script1* a = AICar2.get()) a->stopCar();
    if (AI_Script2* a = AICar3.get()) a->stopCar();
    if (AI_Script3* a = AICar4.get()) a->stopCar();
    Speedo::game = true;
    // The minimap would sit over the results table.
    if (MiniCameraScript* m = miniCamer.get()) m->Destroy();

    gui.skin = resetSkin;
    gui.Box({0, 0, 1024, 768}, "");
    gui.skin = finishSkin;
    gui.focusable = true;  // the results' two buttons work from the pad too
    if (gui.Button({200 + sx, 600 + sy, 180, 55}, "REPLAY")) {
        unlockTracks();
        CarCamera::gameRunning = false;
        Go = false;
        engine().ReloadScene();
    }
    if (gui.Button({200 + sx, 680 + sy, 180, 55}, "MAIN MENU")) {
        unlockTracks();
        CarCamera::gameRunning = false;
        Go = false;
        SendToMusic("menuSound");
        menus::LoadViaLoading(engine(), "MainMenu");
    }
    gui.focusable = false;

    gui.skin = brakeSkin;
    const std::vector<std::string> names = resultNames();
    static constexpr float kRowY[5] = {192, 257, 326, 393, 458};
    for (size_t i = 0; i < positionArray.size() && i < 5; ++i) {
        gui.Label({120, kRowY[i], 500, 200}, names[i]);
        gui.Label({420, kRowY[i], 500, 200}, driving::FormatResultTime(positionArray[i]));
    }
    SetText(LapCount, "");
    SetText(Alert, "");
    SetText(CarPositionText, "");

    gui.skin = trophySkin;
    if (showTrophy) gui.Box({700 + sx, 456 + sy, 197, 256}, "");
    const int track = StoredInt(engine(), "SelectedTrack");
    if (track == 0 && StoredInt(engine(), "2ndTrack") == 0)
        gui.Label({600 + sx, 256 + sy, 500, 256}, "Desert Track is UnLocked");
    if (track == 1 && StoredInt(engine(), "3rdTrack") == 0)
        gui.Label({600 + sx, 256 + sy, 500, 256}, "City Track is UnLocked");
}

// ---------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------
eng::RigidBody* MyCar::body() const {
    // Looked up once: components live as long as their object.
    if (!body_) body_ = object().Get<eng::RigidBody>();
    return body_;
}

// Length of the whole velocity, so it is never negative: reversing and falling count as speed too.
// Without a body it is 0.
float MyCar::speed() const {
    const eng::RigidBody* rb = body();
    return rb ? glm::length(rb->velocity()) : 0.0f;
}

eng::Object* MyCar::musicObject() const { return myMusic ? &myMusic->object() : nullptr; }

// Without a music object the message is dropped, so callers need no check of their own.
void MyCar::SendToMusic(std::string_view message) const {
    if (eng::Object* target = musicObject()) Send(target, message);
}
