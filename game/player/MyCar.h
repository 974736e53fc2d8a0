// The player's car: the start countdown after the camera intro, the driving model (throttle,
// brake, tilt or axis steering, automatic gears, speed drag, engine pitch), the race clock
// and HUD texts, the HUD and its touch buttons in the GUI pass, and the return to the track
// after leaving it. The car is tuned at creation by the stored car number and track.
//
// The race events too: the running order, the lap text, the finish routine that ranks the
// five cars and pays coins and wins, the results screen and the unlock of the next track.
//
// Depends on the scene core, physics (rigid body, wheel colliders), render (3D text,
// brake-light material, shadow distance), GUI, audio (listener pause), input, the settings
// store, the opponent drivers' results, and the other subsystems through RaceLinks.h
// (Music, FXSound, PauseController, SkiddingScript, checkPoints) and MiniCameraScript.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"

class ScreenText;
class MiniCameraScript;
class AI_Script;
class AI_Script1;
class AI_Script2;
class AI_Script3;

class MyCar : public eng::Cloneable<MyCar, eng::Behaviour> {
public:
    // --- class-wide race state (kept across scenes; reset at the car's creation) ---
    static bool Go;                   // the race start signal; the car drives only while set
    static int currentCheckpoint;     // index into checkPointArray of the next checkpoint
    static int currentLap;            // laps counted by the checkpoints
    static eng::Vec3 startPos;        // the car's position at creation
    static int carPositionIndicator;  // the player's progress value
    static int carPosition;           // number of the last checkpoint passed; never reset
    static bool gamePause;            // the pause menu is up

    // --- designer fields ---
    eng::Ref<eng::WheelCollider> FrontLeftWheel, FrontRightWheel;  // driven and steered
    eng::Ref<eng::WheelCollider> RareLeftWheel, RareRightWheel;    // held, never driven
    eng::ObjectRef myCar;                                          // the body object; its forward axis is the heading
    std::vector<float> GearRatio;                                  // index = gear, lowest gear first; at least one
    float EngineTorque = 3000;                                     // replaced at creation by the car number
    eng::Ref<eng::TextMesh> Text;                                  // the countdown in the scene
    std::optional<eng::GuiFont> textFont2;                         // font of the speed label
    eng::Ref<ScreenText> timeCounter, LapCount, Alert, speedKm, CarPositionText;
    std::shared_ptr<eng::Material> brakeLights;   // "_Intensity" 1 while braking
    std::vector<eng::ObjectRef> checkPointArray;  // the track's checkpoints in race order
    eng::ObjectRef frontLeftWheel, frontRightWheel, backLeftWheel, backRightWheel;  // wheel contact
    eng::SkinRef skin, resetSkin, brakeSkin, pauseSkin, finishSkin, trophySkin;

    // --- public state read by other behaviours ---
    float timeCount = 0;          // race clock, seconds since the start signal
    bool wrongWay = false;        // facing against the next checkpoint
    bool poistionDisplay = true;  // running order shown
    float throttle = 0;           // the throttle applied this frame, 0..1 (read by the engine sound)
    float distanceTravelled = 0;

    // Writes one "car" trace line per physics step (the game's --trace-cars).
    bool traceCars = false;

    // Key-binding actions of the HUD buttons (Gui::BindKeys), so keys and pads press the
    // same buttons as fingers do.
    static constexpr const char* kAccelerateAction = "Accelerate";
    static constexpr const char* kBrakeAction = "Brake";
    static constexpr const char* kResetAction = "Reset";
    static constexpr const char* kPauseAction = "Pause";

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnGUI() override;
    void OnCollisionStay(const eng::Collision& c) override;
    void OnCollisionExit(const eng::Collision& c) override;
    void OnTriggerEnter(eng::Collider& other) override;

    void ShiftGears();
    void setCenterOfMass();
    eng::Routine PutOnTrack();

    // Race events: the running order, the lap text, the finish routine and the unlock of
    // the next track.
    const eng::MessageTable& Messages() const override;
    void DisplayCarPosition();
    void UpDateLap(int laps);
    eng::Routine StopCar();
    void unlockTracks();

    // The results: the five finishing times in ascending order (valid once finished()),
    // the name of each row, and the player's place (0 first).
    const std::vector<float>& results() const { return positionArray; }
    std::vector<std::string> resultNames() const;
    int playerPlace() const;
    bool trophy() const { return showTrophy; }
    float finishTime() const { return finishedTime; }

    // Names of the five racers on the results screen, by index before sorting (the four
    // opponents, then the player).
    static constexpr const char* kRacerNames[5] = {"Daviro", "Keltor", "Sorvan", "Jettar", "Player"};

    // Read-outs of private state for the HUD tests, the trace and the engine sound.
    float value() const { return Value; }
    bool automatic() const { return Auto; }
    int currentGear() const { return CurrentGear; }
    float engineRPM() const { return EngineRPM; }
    float maxEngineRPM() const { return MaxEngineRPM; }
    int countdownTime() const { return time; }
    int speedNumber() const { return speedK; }
    float finishingTimeBase() const { return checkNumber; }
    bool wheelContact() const { return hasWheelContact; }
    bool finished() const { return gameFinished; }
    eng::Vec3 canvasScale() const { return scale; }
    float speed() const;

private:
    void DrawRaceHud(eng::Gui& gui);
    void DrawResults(eng::Gui& gui);
    void PayRewards();
    void CheckWrongWay();
    void UpdateRaceClock();
    void ResetCar();
    float LiftToClearGround() const;
    // A car with no wheel on anything for this long and nothing under it within this depth
    // has fallen through the ground: it is put back at the next checkpoint.
    static constexpr float kFallThroughSeconds = 1.5f;
    static constexpr float kFallThroughDepth = 300.0f;
    void CatchFallThrough();
    float airborneFor_ = 0;
    void HoldOnGrid(bool hold);
    bool heldOnGrid_ = false;
    eng::RigidBody* body() const;
    mutable eng::RigidBody* body_ = nullptr;
    eng::Object* musicObject() const;
    void SendToMusic(std::string_view message) const;
    void TraceCarLine() const;

    float Value = 0;    // throttle command: 1 accelerate, 0 coast, -1 brake and reverse
    bool Auto = false;  // automatic throttle
    eng::Ref<eng::Behaviour> myMusic, myFxSound;
    int CurrentGear = 0;
    float MaxEngineRPM = 3000;
    float MinEngineRPM = 1000;
    float EngineRPM = 0;
    int AccelerateVal = 35;  // tilt steering gain
    float _originalRotX = 0, _originalRotZ = 0;
    float _originalPosX = 0, _originalPosY = 0, _originalPosZ = 0;
    int a = 0;     // whole seconds of game time when the countdown began
    int time = 0;  // countdown in whole seconds; stays 5 once the race runs
    int min = 0, sec = 0, fraction = 0;
    int speedK = 0;
    bool gameFinished = false;
    int brakeFactor = 1500;
    bool hasWheelContact = false;
    eng::Ref<MiniCameraScript> miniCamer;
    float checkNumber = 0;
    float originalWidth = 1024, originalHeight = 768;
    eng::Vec3 scale{1, 1, 1};
    bool showTrophy = false;
    bool displayCarPosition = true;
    eng::Ref<AI_Script> AICar;
    eng::Ref<AI_Script1> AICar2;
    eng::Ref<AI_Script2> AICar3;
    eng::Ref<AI_Script3> AICar4;
    std::vector<int> CarPosition;      // the opponents' progress values, sorted
    std::vector<float> positionArray;  // finishing times, ascending after the finish
    // Finishing time -> name, in the order added. Two equal times keep both names: each
    // row takes the first name of its time not yet shown.
    std::vector<std::pair<float, std::string>> newHash;
    float finishedTime = 0;
    bool rewardsPaid = false;
};
