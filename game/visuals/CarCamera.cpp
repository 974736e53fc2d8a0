#include "game/visuals/CarCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/store.h"
#include "game/visuals/Viewers.h"

bool CarCamera::gameRunning = false;

namespace {

struct Placement {
    float distance, height;
};
// By car number: "Peugeot 207", "Hummer H2", "Nissan Pathfinder", "Ferrari California",
// "Mercedes Benz Mclaren", "Lamborghini Aventador".
constexpr Placement kPlacement[6] = {{7.0f, 2.4f}, {8.2f, 3.5f}, {8.0f, 3.2f},
                                     {8.0f, 2.5f}, {8.0f, 2.6f}, {8.0f, 2.6f}};

// The nearest solid thing along a ray that is not part of `own` (the followed car): the
// ray steps past the car's own colliders it meets. False when nothing is within reach.
bool CastPast(eng::PhysicsWorld& world, const eng::Object* own, eng::Vec3 origin, const eng::Vec3& dir, float reach,
              float& distance) {
    float travelled = 0;
    for (int i = 0; i < 4 && reach > 0; ++i) {
        eng::RaycastHit hit;
        if (!world.Raycast(origin, dir, reach, hit)) return false;
        const eng::Object* o = hit.object();
        while (o && o != own) o = o->parent();
        if (!own || o != own) {
            distance = travelled + hit.distance;
            return true;
        }
        constexpr float kStep = 0.01f;
        travelled += hit.distance + kStep;
        reach -= hit.distance + kStep;
        origin = hit.point + dir * kStep;
    }
    return false;
}

}  // namespace

eng::Vec3 CarCamera::KeepClear(const eng::Vec3& from, const eng::Vec3& wanted) const {
    eng::PhysicsWorld* world = engine().system<eng::PhysicsWorld>();
    if (!world) return wanted;
    const eng::Object* own = car.get();
    eng::Vec3 p = wanted;
    // Pull in to the first thing between the car and the wanted place: terrain on a bank, a
    // wall, another car. Five parallel rays (the axis and four round it at the camera's
    // radius) stand in for a sphere the size of the lens.
    const eng::Vec3 toWanted = wanted - from;
    const float length = glm::length(toWanted);
    if (length > 1e-4f) {
        const eng::Vec3 dir = toWanted / length;
        eng::Vec3 side = glm::cross(dir, eng::Vec3(0, 1, 0));
        side = glm::length(side) > 1e-3f ? glm::normalize(side) : eng::Vec3(1, 0, 0);
        const eng::Vec3 up = glm::cross(side, dir);
        float reach = length;
        for (const eng::Vec3& offset : {eng::Vec3(0.0f), side, -side, up, -up}) {
            float d = 0;
            if (CastPast(*world, own, from + offset * kClearRadius, dir, length + kClearRadius, d))
                reach = std::min(reach, d - kClearRadius);
        }
        p = from + dir * std::max(reach, 0.0f);
    }
    // Never lower than kMinGroundClearance over whatever is under the camera, as far as the
    // space above it allows.
    float below = 0;
    if (CastPast(*world, nullptr, p, {0, -1, 0}, kMinGroundClearance, below)) {
        float lift = kMinGroundClearance - below;
        float above = 0;
        if (CastPast(*world, nullptr, p, {0, 1, 0}, lift + kClearRadius, above))
            lift = std::max(0.0f, above - kClearRadius);
        p.y += lift;
    }
    return p;
}

const eng::MessageTable& CarCamera::Messages() const {
    static const eng::MessageTable table = {
        eng::Handler("Pause", &CarCamera::Pause),
        eng::Handler("Resume", &CarCamera::Resume),
    };
    return table;
}

void CarCamera::Start() {
    seen_ = FramesSeen(engine());
    gameRunning = false;
    introWait_ = StartRoutine(makeTrue());
    setCarCamera();
}

void CarCamera::setCarCamera() {
    const int n = engine().hasStore() ? engine().store().GetInt("CarNumber") : 0;
    if (n < 0 || n > 5) return;
    // GOList may be shorter than kPlacement: with four entries, number 5 follows no car but still
    // takes 8.0 and 2.6.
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
        if (p.pressed) tapped = true;  // also a tap that came up before this frame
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
    // Uses the full speed, so reversing widens the view too: at 20 m/s it is 60 + 20 * 0.5 = 70
    // degrees.
    if (auto* cam = object().Get<eng::Camera>()) cam->fieldOfView = defaultFov + glm::length(velocity) * zoomRacio;
}

void CarCamera::LateUpdate() {
    eng::Object* target = car.get();
    if (!target) return;
    eng::Transform& t = transform();
    const eng::Vec3 carPos = target->transform().position();
    const float dt = engine().time().deltaTime;
    const eng::Object* focus = centerPoint.get();
    // The rays that keep the camera clear start from what it looks at.
    const eng::Vec3 lookFrom = focus ? focus->transform().position() : carPos + eng::Vec3(0, height * 0.5f, 0);
    if (!startGame) {
        // The circle goes on from where it would be; the camera only shows it from nearer
        // while something stands in the way.
        if (!introStarted_) {
            introPos_ = t.position();
            introStarted_ = true;
        }
        t.setPosition(introPos_);
        t.LookAt(carPos);
        introPos_ = introPos_ + t.right() * dt;
        t.setPosition(introPos_);
        const eng::Vec3 shown = seen_ ? KeepClear(lookFrom, introPos_) : introPos_;
        if (shown != introPos_) {
            t.setPosition(shown);
            t.LookAt(carPos);
        }
        return;
    }
    if (pauseGame) return;
    // The camera hangs behind the point it looks at. A car's object need not sit on the car's
    // centre line (the player's models are moved sideways to put the centre of mass on it),
    // and a camera placed behind one point but looking at another, that read its yaw back
    // from where it looked, would settle far round to the side of the car.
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
    t.setPosition(seen_ ? KeepClear(lookFrom, pos) : pos);
    t.LookAt(focusPos);
}
