#include "content/race/player_setup.h"

#include <cmath>
#include <functional>

#include "content/cars/car_builder.h"
#include "content/race/car_tuning.h"
#include "engine/input.h"
#include "engine/store.h"
#include "game/player/AutoPilot.h"
#include "game/player/Controller.h"
#include "game/player/DrivingRules.h"
#include "game/player/MyCar.h"
#include "game/player/ScreenText.h"
#include "game/player/Speedo.h"
#include "game/visuals/CarCamera.h"
#include "game/visuals/CarWheel.h"
#include "game/visuals/MiniCameraScript.h"
#include "game/visuals/SkiddingScript.h"

namespace content {

namespace {

// Both tables must keep the same order, because a visible wheel is bound to the collider at its
// own index.
constexpr const char* kWheelColliderNames[4] = {"FL_Collider", "FR_Collider", "RL_Collider", "RR_Collider"};
constexpr const char* kVisibleWheelNames[4] = {"FL_Wheel", "FR_Wheel", "RL_Wheel", "RR_Wheel"};

// Searches depth first: an object's own materials come before its children's, empty material slots
// are skipped, and the first match ends the search.
std::shared_ptr<eng::Material> FindBrakeLights(const eng::Object& o) {
    if (auto* mr = o.Get<eng::MeshRenderer>())
        for (const auto& m : mr->materials)
            if (m && m->HasFloat("_Intensity")) return m;
    for (const eng::Object* c : o.transform().children())
        if (auto m = FindBrakeLights(*c)) return m;
    return nullptr;
}

int StoredInt(const eng::Engine& e, std::string_view key) { return e.hasStore() ? e.store().GetInt(key) : 0; }

// A wheel's spring and damper from the load it carries: the corner's natural frequency and
// damping ratio, so a heavier car gets stiffer springs and feels the same in kind.
void TuneWheel(eng::WheelCollider& wc, const PlayerCarTuning& t, float cornerMass) {
    eng::WheelColliderDef& s = wc.settings;
    const float omega = 2.0f * 3.14159265f * t.springHz;
    s.mass = t.wheelMass;
    s.suspensionDistance = t.suspensionDistance;
    s.suspensionSpring.spring = cornerMass * omega * omega;
    s.suspensionSpring.damper = 2.0f * t.dampingRatio * std::sqrt(s.suspensionSpring.spring * cornerMass);
    s.suspensionSpring.targetPosition = t.targetPosition;
    s.forwardFriction.stiffness = t.forwardStiffness;
    // A wheel spun past its grip keeps nine tenths of it (not half), so the engine's push,
    // which stays under that, brings a spinning wheel back instead of spinning it faster.
    s.forwardFriction.asymptoteValue = 0.9f;
    s.sidewaysFriction.stiffness = t.sidewaysStiffness;
    s.sidewaysFriction.extremumSlip = t.sidewaysPeakSlip;
    s.sidewaysFriction.asymptoteSlip = 0.5f;
    s.antiRollStiffness = t.antiRoll;
    // The car's own contact moments tell it that its wheels are on something.
    s.reportContacts = true;
}

}  // namespace

PlayerCarParts FindPlayerCarParts(eng::Object& car) {
    PlayerCarParts p;
    p.car = &car;
    p.body = car.FindChild("Body");
    for (int i = 0; i < 4; ++i) {
        if (eng::Object* o = car.FindChild(kWheelColliderNames[i]))
            p.wheelColliders[size_t(i)] = o->Get<eng::WheelCollider>();
        p.visibleWheels[size_t(i)] = car.FindChild(kVisibleWheelNames[i]);
    }
    p.brakeLights = FindBrakeLights(car);
    return p;
}

RaceHud CreateRaceHud(eng::Engine& engine) {
    RaceHud hud;
    eng::Object& root = engine.CreateObject("HUD");
    root.Add<Speedo>();
    auto holder = [&](const char* name) {
        eng::Object& o = engine.CreateObject(name, &root);
        return eng::Ref<ScreenText>(&o.Add<ScreenText>());
    };
    hud.timeCounter = holder("Time Counter");
    hud.LapCount = holder("Lap Count");
    hud.Alert = holder("Alert");
    hud.speedKm = holder("Speed");
    hud.CarPositionText = holder("Car Position");
    // Only the warning is shown by itself, big and red across the upper middle.
    hud.Alert->showByItself = true;
    hud.Alert->viewportPosition = {0.5f, 0.3f};
    hud.Alert->font = {"DejaVuSans-Bold.ttf", 60};
    hud.Alert->color = {1.0f, 0.18f, 0.12f, 1};
    hud.skins = MakeRaceHudSkins();
    hud.results = MakeResultsSkins();
    return hud;
}

void BindDrivingKeys(eng::Gui& gui, bool autopilot) {
    std::vector<std::string> accelerate{"Up", "W", "Pad RT"};
    std::vector<std::string> brake{"Down", "S", "Space", "Pad LT"};
    if (autopilot) {
        // Built just to read the default key names. A key changed on the car's own AutoPilot isn't
        // picked up here.
        const AutoPilot defaults;
        accelerate.push_back(defaults.accelerateKey);
        brake.push_back(defaults.brakeKey);
    }
    // The lists are moved away here, so extra keys must be added before this point.
    gui.BindKeys(MyCar::kAccelerateAction, std::move(accelerate));
    gui.BindKeys(MyCar::kBrakeAction, std::move(brake));
    gui.BindKeys(MyCar::kResetAction, {"R", "Pad Y"});
    gui.BindKeys(MyCar::kPauseAction, {"Escape", "P", "Pad Start"});
}

MyCar& SetUpPlayerCar(eng::Engine& engine, const PlayerCarParts& parts, const RaceHud& hud,
                      const PlayerCarOptions& options) {
    eng::Object& car = *parts.car;
    const PlayerCarTuning& tuning = PlayerCarTuningFor(options.carNumber);

    // Centre of mass: MyCar sets it from the stored car number and track, in the car object's
    // frame. The model is moved inside the object so that this point falls on the model's
    // centre line and at the tuning's share of the wheelbase, where the car carries it
    // evenly: the table's places (up to a metre to the side, a metre ahead of the middle)
    // would otherwise load the front wheels with nine tenths of the car and leave the rear
    // too little grip to stop a turn. Its height stays as the table sets it.
    eng::Vec3 com{0.0f};
    const bool tableCom = driving::CenterOfMassFor(options.carNumber, StoredInt(engine, "SelectedTrack"),
                                                   StoredInt(engine, "Selected Level"), com);
    float frontShare = 0.5f;
    if (parts.wheelColliders[0] && parts.wheelColliders[2]) {
        const float zf = car.transform().InverseTransformPoint(parts.wheelColliders[0]->transform().position()).z;
        const float zr = car.transform().InverseTransformPoint(parts.wheelColliders[2]->transform().position()).z;
        if (zf - zr > 0.5f) {
            frontShare = std::clamp(tuning.frontWeightShare, 0.2f, 0.9f);
            // Where the centre of mass sits in the model; without a table entry it stays put.
            const float modelComZ = zr + frontShare * (zf - zr);
            if (!tableCom) com.z = modelComZ;
            const eng::Vec3 shift(com.x, 0, com.z - modelComZ);
            if (shift != eng::Vec3(0.0f))
                for (eng::Object* child : car.transform().children())
                    child->transform().setLocalPosition(child->transform().localPosition() + shift);
        }
    }

    if (auto* rb = car.Get<eng::RigidBody>()) {
        rb->setMass(tuning.mass);
        rb->setAngularDrag(tuning.angularDrag);
        // Turning inertia of a car body (radii of gyration about the car's three axes), not of
        // a solid box round the whole model: the box's is a third more about the vertical,
        // and the car would answer the wheels late and go on turning after them.
        const float m = tuning.mass;
        rb->setInertiaTensor({m * tuning.pitchRadius * tuning.pitchRadius, m * tuning.yawRadius * tuning.yawRadius,
                              m * tuning.rollRadius * tuning.rollRadius});
        rb->setInterpolate(true);
    }
    for (int i = 0; i < 4; ++i)
        if (eng::WheelCollider* wc = parts.wheelColliders[size_t(i)]) {
            const float share = i < 2 ? frontShare : 1 - frontShare;
            TuneWheel(*wc, tuning, tuning.mass * share * 0.5f);
        }

    MyCar& my = car.Add<MyCar>();
    my.FrontLeftWheel = parts.wheelColliders[0];
    my.FrontRightWheel = parts.wheelColliders[1];
    my.RareLeftWheel = parts.wheelColliders[2];
    my.RareRightWheel = parts.wheelColliders[3];
    my.myCar = eng::ObjectRef(parts.body ? parts.body : &car);
    my.GearRatio = tuning.gearRatio;
    my.textFont2 = hud.skins.speedFont;
    my.timeCounter = hud.timeCounter;
    my.LapCount = hud.LapCount;
    my.Alert = hud.Alert;
    my.speedKm = hud.speedKm;
    my.CarPositionText = hud.CarPositionText;
    my.brakeLights = parts.brakeLights;
    my.checkPointArray = options.checkPoints;
    eng::ObjectRef* contactWheels[4] = {&my.frontLeftWheel, &my.frontRightWheel, &my.backLeftWheel, &my.backRightWheel};
    for (int i = 0; i < 4; ++i)
        if (parts.wheelColliders[size_t(i)])
            *contactWheels[i] = eng::ObjectRef(&parts.wheelColliders[size_t(i)]->object());
    my.skin = hud.skins.skin;
    my.resetSkin = hud.skins.resetSkin;
    my.brakeSkin = hud.skins.brakeSkin;
    my.pauseSkin = hud.skins.pauseSkin;
    my.finishSkin = hud.results.finishSkin;
    my.trophySkin = hud.results.trophySkin;
    my.traceCars = options.traceCars;
    if (options.skidMaterial)
        for (eng::WheelCollider* wc : parts.wheelColliders) {
            if (!wc) continue;
            SkiddingScript& skid = wc->object().Add<SkiddingScript>();
            skid.skidMaterial = options.skidMaterial;
            skid.skidSound = options.skidSmoke;
        }

    // The countdown hangs in the air ahead of the car, where the chase camera looks.
    eng::Object& countdown = engine.CreateObject("Countdown", &car);
    countdown.transform().setLocalPosition({0, 2.4f, 9.0f});
    eng::TextMesh& text = countdown.Add<eng::TextMesh>();
    text.characterSize = 1.6f;
    text.color = {1.0f, 0.78f, 0.16f, 1};
    my.Text = &text;

    for (int i = 0; i < 4; ++i)
        if (eng::Object* w = parts.visibleWheels[size_t(i)]) {
            CarWheel& cw = w->Add<CarWheel>();
            cw.groundLayers = eng::kAllLayers & ~(1u << kCarBodyLayer);
            cw.CorrespondingCollider = parts.wheelColliders[size_t(i)];
        }

    if (options.autopilot) {
        AutoPilot& pilot = car.Add<AutoPilot>();
        pilot.carLayers = 1u << kCarBodyLayer;
        // It takes bends with the grip this car's tyres have: a grippier car corners faster.
        pilot.lateralGrip *= tuning.sidewaysStiffness;
    }
    if (eng::Gui* gui = engine.system<eng::Gui>()) BindDrivingKeys(*gui, options.autopilot);
    if (eng::Input* input = engine.system<eng::Input>()) {
        input->axisSensitivity = kSteerKeySensitivity;
        input->axisGravity = kSteerKeyGravity;
    }
    return my;
}

Controller& SetUpCarActivation(eng::Object& host, const std::vector<eng::ObjectRef>& playerCars) {
    Controller& c = host.Add<Controller>();
    c.PlayersCarsArray = playerCars;
    return c;
}

CarCamera& SetUpRaceCameras(eng::Engine& engine, const RaceCameraParts& parts) {
    eng::Object& cam = *parts.chaseCamera;
    eng::Camera* camera = cam.Get<eng::Camera>();
    // An existing Camera is reused, but its field of view and clip planes are overwritten either
    // way.
    if (!camera) camera = &cam.Add<eng::Camera>();
    camera->fieldOfView = 60;
    camera->nearClipPlane = 0.3f;
    camera->farClipPlane = 1600;
    CarCamera& cc = cam.Add<CarCamera>();
    cc.GOList = parts.playerCars;
    // Start the intro beside and behind the chosen car, so its first look finds the car.
    const int n = StoredInt(engine, "CarNumber");
    // A stored number beyond the list, or an empty reference in it, leaves the camera where the
    // scene placed it.
    if (n >= 0 && size_t(n) < parts.playerCars.size())
        if (eng::Object* chosen = parts.playerCars[size_t(n)].get()) {
            const eng::Transform& t = chosen->transform();
            // The position comes first, because LookAt turns the camera from the place where it
            // stands.
            cam.transform().setPosition(t.position() - t.forward() * 9.0f + t.right() * 4.0f + eng::Vec3(0, 3.5f, 0));
            cam.transform().LookAt(t.position());
        }

    if (eng::Object* mini = parts.minimapCamera) {
        eng::Camera* top = mini->Get<eng::Camera>();
        if (!top) top = &mini->Add<eng::Camera>();
        top->orthographic = true;
        top->orthographicSize = parts.minimapHalfSize;
        top->depth = 1;
        // Left edge, between the lap panel and the pause button.
        top->rect = {0.012f, 0.47f, 0.2f, 0.3f};
        top->clearFlags = eng::CameraClear::SolidColor;
        top->backgroundColor = {0.08f, 0.10f, 0.12f, 1};
        top->nearClipPlane = 1;
        top->farClipPlane = 2000;
        // From 800 above the centre, clip planes at 1 and 2000 take in everything from 799 above
        // that point to 1200 below it.
        mini->transform().setPosition(parts.minimapCentre + eng::Vec3(0, 800, 0));
        mini->transform().setEulerAngles({90, 0, 0});
        mini->Add<MiniCameraScript>();
    }
    return cc;
}

}  // namespace content
