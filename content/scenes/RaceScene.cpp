// Race scene set-up: track, cars, behaviours and their designer fields.
#include "content/scenes/RaceScene.h"

#include <algorithm>

#include "content/audio/SoundSetup.h"
#include "content/cars/car_builder.h"
#include "content/race/car_tuning.h"
#include "content/race/minimap_markers.h"
#include "content/race/opponent_setup.h"
#include "content/race/panel_art.h"
#include "content/race/player_setup.h"
#include "content/race/skid_art.h"
#include "content/scenes/TrackScene.h"
#include "content/track/track_data.h"
#include "engine/store.h"
#include "game/audio/SoundController.h"
#include "game/menus/PauseController.h"
#include "game/opponents/WayPoint.h"
#include "game/player/ScreenText.h"
#include "game/race/CheckPoint.h"
#include "game/race/CrashController.h"
#include "game/race/FinishLineScript.h"
#include "game/race/ShadowSwitch.h"
#include "game/race/StartScript.h"
#include "game/race/StoredChoices.h"
#include "game/race/checkPoints.h"

namespace content {

namespace {

RaceSceneOptions g_options;

// What the minimap shows: the lap with a margin round it, in the proportions of its
// corner of the screen (a fifth of the width by three tenths of the height, on 16:9).
struct MiniMapView {
    eng::Vec3 centre{0.0f};
    float halfSize = 600;  // half the height, metres
};

MiniMapView MiniMapOf(const TrackScene& track) {
    MiniMapView v;
    if (!track.track || track.track->centre.samples().empty()) return v;
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& c : track.track->centre.samples()) {
        lo = glm::min(lo, c.position);
        hi = glm::max(hi, c.position);
    }
    constexpr float kAspect = (0.2f * 16.0f) / (0.3f * 9.0f);
    v.centre = {(lo.x + hi.x) * 0.5f, 0.0f, (lo.z + hi.z) * 0.5f};
    v.halfSize = std::max((hi.z - lo.z) * 0.5f, (hi.x - lo.x) * 0.5f / kAspect) * 1.12f;
    return v;
}

// The two waypoint chains: WayPoint nodes on the first, WayPoint2 on the second, each node
// pointing at the one after it and the last back at the first.
template <class Node>
void ChainNodes(const std::vector<eng::ObjectRef>& objects, const WaypointChain* data) {
    std::vector<Node*> nodes;
    for (size_t i = 0; i < objects.size(); ++i) {
        eng::Object* o = objects[i].get();
        if (!o) return;
        Node& n = o->Add<Node>();
        n.isStart = data && i < data->nodes.size() && data->nodes[i].isStart;
        nodes.push_back(&n);
    }
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->next = nodes[(i + 1) % nodes.size()];
}

// Puts the player's cars, the opponents, the HUD and the cameras into a built track.
void AddRaceToTrack(eng::Engine& engine, const TrackScene& track, int trackNumber) {
    const auto& slots = track.gridSlots;
    if (slots.empty()) {
        engine.Log("the track has no grid; no cars placed");
        return;
    }
    auto placeOf = [&](size_t i) -> eng::Object* { return slots[std::min(i, slots.size() - 1)].get(); };

    // Controller first: its creation switches on the chosen car before the others wake.
    eng::Object& controllerHost = engine.CreateObject("Controller");

    RaceHud hud = CreateRaceHud(engine);
    // No lap is done at the start: the lap box reads "0/3" until the first crossing of the
    // line, instead of a bare "/3".
    hud.LapCount->text.assign(1, '0');

    const SkidAssets skids = MakeSkidAssets(engine);
    const MiniMapView map = MiniMapOf(track);
    const float markerSize = map.halfSize * 0.09f;
    eng::Object* playerSlot = placeOf(slots.size() - 1);
    std::vector<eng::ObjectRef> playerCars;
    for (int n = 0; n < 6; ++n) {
        CarObjects car =
            BuildPlayerCar(engine, n, playerSlot->transform().position(), playerSlot->transform().rotation());
        PlayerCarParts parts = FindPlayerCarParts(*car.root);
        SetUpPlayerCar(engine, parts, hud,
                       PlayerCarOptions{.carNumber = n,
                                        .checkPoints = track.checkpoints,
                                        .autopilot = g_options.autopilot,
                                        .traceCars = g_options.traceCars,
                                        .skidMaterial = skids.markMaterial,
                                        .skidSmoke = skids.smoke});
        sounds::AddCarSound(*car.root).topSpeed = PlayerCarTuningFor(n).expectedTopSpeed;
        car.root->Add<CrashController>();
        AddMiniMapMarker(engine, *car.root, {0.98f, 0.62f, 0.10f, 1}, true, markerSize);
        // As placed in the scene: only car 0 is switched on; Controller picks the driven one.
        car.root->SetActive(n == 0);
        playerCars.emplace_back(car.root);
    }
    SetUpCarActivation(controllerHost, playerCars);

    // The pause menu, talking to the chase camera.
    eng::Object& pause = engine.CreateObject("PauseController");
    PauseController& menu = pause.Add<PauseController>();
    menu.myCamer = track.mainCamera;
    const PauseSkins pauseSkins = MakePauseSkins();
    menu.pauseSkin = pauseSkins.pauseSkin;
    menu.pauseSkin1 = pauseSkins.pauseSkin1;

    // The tunnel's shadow switches. They take the scene's shadow distance, the value the
    // start-up stores as "Quality Settings" and the player's car puts back when it starts.
    for (const eng::ObjectRef& v : track.shadowSwitches)
        if (eng::Object* o = v.get()) AddShadowSwitch(*o);

    // The race rules: numbered checkpoints and the three lap gates.
    for (const eng::ObjectRef& cp : track.checkpoints)
        if (eng::Object* o = cp.get()) o->Add<checkPoints>();
    if (eng::Object* o = track.startTrigger.get()) o->Add<StartScript>();
    if (eng::Object* o = track.midwayGate.get()) o->Add<CheckPoint>();
    if (eng::Object* o = track.finishLine.get()) o->Add<FinishLineScript>();

    const GeneratedTrack* gen = track.track.get();
    ChainNodes<WayPoint>(track.waypoints[0], gen ? &gen->waypoints[0] : nullptr);
    ChainNodes<WayPoint2>(track.waypoints[1], gen ? &gen->waypoints[1] : nullptr);

    // The opponents stand on the grid ahead of the player with their drivers, who shove
    // aside the car that Controller switches on (car 0 when the stored number is out of
    // range).
    eng::Object* driven = playerCars[size_t(stored_choices::CarNumber(engine))].get();
    for (int i = 0; i < 4; ++i) {
        eng::Object* slot = placeOf(size_t(i));
        CarObjects opp = BuildOpponentCar(engine, i, slot->transform().position(), slot->transform().rotation());
        OpponentOptions options = OpponentOptionsFor(trackNumber, i);
        options.playerCar = driven;
        options.traceCars = g_options.traceCars;
        SetUpOpponent(*opp.root, options);
        // Bright colours of their own: white or black liveries would vanish on the map.
        static const eng::Color kMarkers[4] = {
            {0.92f, 0.22f, 0.20f, 1}, {0.25f, 0.55f, 1.0f, 1}, {0.30f, 0.85f, 0.35f, 1}, {0.78f, 0.42f, 0.95f, 1}};
        AddMiniMapMarker(engine, *opp.root, kMarkers[i], false, markerSize);
    }

    RaceCameraParts cams;
    cams.chaseCamera = track.mainCamera.get();
    cams.minimapCamera = track.miniMapCamera.get();
    cams.playerCars = playerCars;
    if (track.track) {
        cams.minimapCentre = map.centre;
        cams.minimapHalfSize = map.halfSize;
    }
    if (cams.chaseCamera) SetUpRaceCameras(engine, cams);
}

}  // namespace

void SetRaceSceneOptions(const RaceSceneOptions& options) { g_options = options; }
const RaceSceneOptions& raceSceneOptions() { return g_options; }

void BuildRaceScene(eng::Engine& engine, const TrackData& data, int trackNumber) {
    // A race opened straight from the command line never passed the menus, which store the
    // three-lap default the first time they open (or when the stored count is out of
    // range): without it the race would count "0/0" laps and never end.
    stored_choices::EnsureLaps(engine);
    // The sound object comes first: the player's car talks to Music when it wakes.
    sounds::EnsureSoundObject(engine);
    sounds::PrepareSongs(engine, {sounds::SharedGameSounds().raceMusic, sounds::SharedGameSounds().raceBackground});
    TrackScene track = BuildTrackScene(engine, data);
    AddRaceToTrack(engine, track, trackNumber);
}

void BuildCarScene(eng::Engine& engine) { BuildRaceScene(engine, MountainValleyTrack(), 0); }
void BuildDesertScene(eng::Engine& engine) { BuildRaceScene(engine, DesertTrack(), 1); }
void BuildCityScene(eng::Engine& engine) { BuildRaceScene(engine, CityTrack(), 2); }

}  // namespace content
