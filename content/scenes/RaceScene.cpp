// Race scene set-up: track, cars, behaviours and their designer fields.
#include "scenes/RaceScene.h"

#include <algorithm>

#include "audio/SoundSetup.h"
#include "cars/car_builder.h"
#include "race/player_setup.h"
#include "scenes/CarScene.h"
#include "track/track_data.h"

namespace content {

namespace {

RaceSceneOptions g_options;

// Puts the player's cars, the opponents, the HUD and the cameras into a built track.
void AddRaceToTrack(eng::Engine& engine, const TrackScene& track) {
    const auto& slots = track.gridSlots;
    if (slots.empty()) {
        engine.Log("the track has no grid; no cars placed");
        return;
    }
    auto placeOf = [&](size_t i) -> eng::Object* { return slots[std::min(i, slots.size() - 1)].get(); };

    // Controller first: its creation switches on the chosen car before the others wake.
    eng::Object& controllerHost = engine.CreateObject("Controller");

    RaceHud hud = CreateRaceHud(engine);

    eng::Object* playerSlot = placeOf(slots.size() - 1);
    std::vector<eng::ObjectRef> playerCars;
    for (int n = 0; n < 6; ++n) {
        CarObjects car = BuildPlayerCar(engine, n, playerSlot->transform().position(),
                                        playerSlot->transform().rotation());
        PlayerCarParts parts = FindPlayerCarParts(*car.root);
        SetUpPlayerCar(engine, parts, hud,
                       PlayerCarOptions{.carNumber = n,
                                        .checkPoints = track.checkpoints,
                                        .autopilot = g_options.autopilot,
                                        .traceCars = g_options.traceCars});
        sounds::AddCarSound(*car.root);
        // As placed in the scene: only car 0 is switched on; Controller picks the driven one.
        car.root->SetActive(n == 0);
        playerCars.emplace_back(car.root);
    }
    SetUpCarActivation(controllerHost, playerCars);

    // The opponents stand on the grid ahead of the player. Their driver comes later;
    // until then they stay switched off so that parked cars do not block the road.
    for (int i = 0; i < 4; ++i) {
        eng::Object* slot = placeOf(size_t(i));
        CarObjects opp = BuildOpponentCar(engine, i, slot->transform().position(), slot->transform().rotation());
        opp.root->SetActive(false);
    }

    RaceCameraParts cams;
    cams.chaseCamera = track.mainCamera.get();
    cams.minimapCamera = track.miniMapCamera.get();
    cams.playerCars = playerCars;
    if (track.track) {
        const auto& g = track.track->ground;
        const float w = float(g.nx - 1) * g.cell, d = float(g.nz - 1) * g.cell;
        cams.minimapCentre = {g.origin.x + w * 0.5f, 0.0f, g.origin.y + d * 0.5f};
        cams.minimapHalfSize = std::max(w, d) * 0.5f;
    }
    if (cams.chaseCamera) SetUpRaceCameras(engine, cams);
}

}  // namespace

void SetRaceSceneOptions(const RaceSceneOptions& options) { g_options = options; }
const RaceSceneOptions& raceSceneOptions() { return g_options; }

void BuildCarScene(eng::Engine& engine) {
    // The sound object comes first: the player's car talks to Music when it wakes.
    sounds::EnsureSoundObject(engine);
    TrackScene track = BuildCarSceneTrack(engine);
    AddRaceToTrack(engine, track);
}

}  // namespace content
