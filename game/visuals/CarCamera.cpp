#include "visuals/CarCamera.h"

#include <cmath>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/store.h"

bool CarCamera::gameRunning = false;

namespace {

struct Placement {
    float distance, height;
};
// By car number: "Peugeot 207", "Hummer H2", "Nissan Pathfinder", "Ferrari California",
// "Mercedes Benz Mclaren", "Lamborghini Aventador".
constexpr Placement kPlacement[6] = {{7.0f, 2.4f}, {8.2f, 3.5f}, {8.0f, 3.2f},
                                     {8.0f, 2.5f}, {8.0f, 2.6f}, {8.0f, 2.6f}};

}  // namespace

const eng::MessageTable& CarCamera::Messages() const {
    static const eng::MessageTable table = {
        eng::Handler("Pause", &CarCamera::Pause),
        eng::Handler("Resume", &CarCamera::Resume),
    };
    return table;
}

void CarCamera::Start() {
    gameRunning = false;
    introWait_ = StartRoutine(makeTrue());
    setCarCamera();
}

void CarCamera::setCarCamera() {
    const int n = engine().hasStore() ? engine().store().GetInt("CarNumber") : 0;
    if (n < 0 || n > 5) return;
    eng::Object* chosen = size_t(n) < GOList.size() ? GOList[size_t(n)].get() : nullptr;
    car = eng::ObjectRef(chosen);
    distance = kPlacement[n].distance;
    height = kPlacement[n].height;
    centerPoint = eng::ObjectRef(chosen ? chosen->FindChild("Focus Point") : nullptr);
}

eng::Routine CarCamera::makeTrue() {
    co_await eng::Wait{kIntroSeconds};
    startGame = true;
    gameRunning = true;
}

void CarCamera::Pause() { pauseGame = true; }
void CarCamera::Resume() { pauseGame = false; }

void CarCamera::EndIntro() {
    StopRoutine(introWait_);
    startGame = true;
    gameRunning = true;
}

void CarCamera::Update() {
    const eng::Input* input = engine().system<eng::Input>();
    if (!input) return;
    bool tapped = false;
    for (const eng::Pointer& p : input->pointers())
        if (p.phase == eng::PointerPhase::Began) tapped = true;
    for (const std::string& k : startKeys)
        if (input->GetKeyDown(k)) tapped = true;
    if (tapped) EndIntro();
}

void CarCamera::FixedUpdate() {
    eng::Object* target = car.get();
    if (!target) return;
    const eng::RigidBody* rb = target->Get<eng::RigidBody>();
    const eng::Vec3 velocity = rb ? rb->velocity() : eng::Vec3(0.0f);
    const eng::Vec3 local = target->transform().InverseTransformDirection(velocity);
    // Reversing keeps the last forward yaw, so the camera does not swing round to the front.
    if (local.z >= -0.5f) rotationVector.y = target->transform().eulerAngles().y;
    if (auto* cam = object().Get<eng::Camera>()) cam->fieldOfView = defaultFov + glm::length(velocity) * zoomRacio;
}

void CarCamera::LateUpdate() {
    eng::Object* target = car.get();
    if (!target) return;
    eng::Transform& t = transform();
    const eng::Vec3 carPos = target->transform().position();
    const float dt = engine().time().deltaTime;
    if (!startGame) {
        t.LookAt(carPos);
        t.setPosition(t.position() + t.right() * dt);
        return;
    }
    if (pauseGame) return;
    // The camera hangs behind the point it looks at. A car's object need not sit on the car's
    // centre line (the player's models are moved sideways to put the centre of mass on it),
    // and a camera placed behind one point but looking at another, that read its yaw back
    // from where it looked, would settle far round to the side of the car.
    const eng::Object* focus = centerPoint.get();
    const eng::Vec3 focusPos = focus ? focus->transform().position() : carPos;
    if (!chaseYawSet_) {
        chaseYaw_ = t.eulerAngles().y;
        chaseYawSet_ = true;
    }
    const float wantedYaw = rotationVector.y;
    const float wantedHeight = carPos.y + height;
    chaseYaw_ = eng::LerpAngle(chaseYaw_, wantedYaw, rotationDamping * dt);
    const float newHeight = eng::Lerp(t.position().y, wantedHeight, heightDamping * dt);
    eng::Vec3 pos = eng::Vec3(focusPos.x, carPos.y, focusPos.z) -
                    (eng::AngleAxis(chaseYaw_, {0, 1, 0}) * eng::Vec3(0, 0, 1)) * distance;
    pos.y = newHeight;
    t.setPosition(pos);
    t.LookAt(focusPos);
}
