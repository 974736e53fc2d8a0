// Menu scene set-ups: every screen gets the one sound object first (it survives scene
// loads), then its camera and the object that draws it.
#include "content/scenes/MenuScenes.h"

#include <cmath>
#include <memory>
#include <string>

#include "content/audio/SoundSetup.h"
#include "content/cars/car_builder.h"
#include "content/cars/car_style.h"
#include "content/menus/car_art.h"
#include "content/menus/credits_art.h"
#include "content/menus/garage_art.h"
#include "content/menus/loading_art.h"
#include "content/menus/main_menu_art.h"
#include "content/menus/menu_art.h"
#include "content/menus/settings_art.h"
#include "content/menus/track_art.h"
#include "content/menus/tracks_art.h"
#include "engine/render.h"
#include "engine/store.h"
#include "game/menus/Credits.h"
#include "game/menus/GarageButton.h"
#include "game/menus/MenuScript.h"
#include "game/menus/SettingsButton.h"
#include "game/menus/TrackButton.h"
#include "game/shell/AnimateLoadingSprite.h"
#include "game/shell/Loading.h"

namespace content {

namespace {

// The menus draw everything in the GUI; their camera only clears the screen.
void AddMenuCamera(eng::Engine& engine) {
    eng::Camera& cam = engine.CreateObject("Main Camera").Add<eng::Camera>();
    cam.clearFlags = eng::CameraClear::SolidColor;
    cam.backgroundColor = {0.03f, 0.04f, 0.06f, 1};
}

std::shared_ptr<eng::Material> UnlitMaterial(std::string name, std::shared_ptr<eng::Texture> tex, bool transparent) {
    return eng::Material::Create({.name = std::move(name),
                                  .mainTexture = std::move(tex),
                                  .blend = transparent ? eng::BlendMode::Transparent : eng::BlendMode::Opaque,
                                  .unlit = true,
                                  .doubleSided = true,
                                  .fog = false});
}

}  // namespace

void BuildLoadingScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);

    // The spinner: a plane (10 × 10 before its scale) placed for the screen by its own
    // behaviour when it wakes.
    eng::Object& spinner = engine.CreateObject("Loading Sprite");
    spinner.Add<eng::MeshRenderer>(eng::CreatePlaneMesh({10, 10}),
                                   UnlitMaterial("loading_spinner", LoadingSpinnerSheet(), true));
    spinner.Add<AnimateLoadingSprite>();

    // The camera is set up for the spinner's place on a 1280 × 720 screen: it faces the
    // quad square on from 13 m, with the quad low and right of the middle, left of the
    // "Loading" label.
    const AnimateLoadingSprite::Placement place = *AnimateLoadingSprite::PlacementFor(1280, 720);
    const eng::Quat q = eng::QuatFromEuler(place.eulerAngles);
    const eng::Vec3 normal = q * eng::Vec3(0, 1, 0), up = q * eng::Vec3(0, 0, 1);
    const eng::Quat look = eng::LookRotation(-normal, up);
    const float distance = 13.0f;
    const eng::Vec3 camRight = look * eng::Vec3(1, 0, 0), camUp = look * eng::Vec3(0, 1, 0);
    eng::Object& camObj = engine.CreateObject("Main Camera");
    camObj.transform().setPosition(place.localPosition + normal * distance - camRight * 6.2f + camUp * 6.85f);
    camObj.transform().setRotation(look);
    eng::Camera& cam = camObj.Add<eng::Camera>();
    cam.fieldOfView = 60;
    cam.farClipPlane = 200;
    cam.clearFlags = eng::CameraClear::SolidColor;
    cam.backgroundColor = {0.02f, 0.025f, 0.04f, 1};

    // The backdrop: a 2:1 picture filling the view 60 m out.
    eng::Object& backdrop = engine.CreateObject("Backdrop");
    const float far = 60.0f, height = 2.0f * far * std::tan(glm::radians(30.0f)) * 1.02f;
    backdrop.transform().setPosition(camObj.transform().position() + (look * eng::Vec3(0, 0, 1)) * far);
    // The plane lies in x-z facing +y; stand it up to face the camera, its z up the screen.
    backdrop.transform().setRotation(look * eng::QuatFromEuler({-90, 0, 0}));
    backdrop.transform().setLocalScale({height * 2.0f / 10.0f, 1, height / 10.0f});
    backdrop.Add<eng::MeshRenderer>(eng::CreatePlaneMesh({10, 10}),
                                    UnlitMaterial("loading_backdrop", LoadingBackdrop(), false));

    Loading& loading = engine.CreateObject("Loading").Add<Loading>();
    loading.skin = LoadingSkin();
}

void PaintMainMenuEarly() {
    paint::EarlyPainting early;
    // The same calls as the set-up below: each picture is made once and kept, so the
    // set-up gets these very textures.
    (void)MakeMainMenuArt();
    for (int entry = 1; entry <= 5; ++entry) (void)SideMenuTexture(entry, false);
    (void)SideMenuTexture(1, true);
}

void BuildMainMenuScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
    sounds::PrepareSongs(engine, {sounds::SharedGameSounds().menuMusic});  // made while the art is painted
    AddMenuCamera(engine);
    const MainMenuArt art = MakeMainMenuArt();
    MenuScript& menu = engine.CreateObject("MenuScript").Add<MenuScript>();
    menu.texture1 = SideMenuTexture(1, false);
    menu.texture2 = SideMenuTexture(2, false);
    menu.texture3 = SideMenuTexture(3, false);
    menu.texture4 = SideMenuTexture(4, false);
    menu.texture5 = SideMenuTexture(5, false);
    menu.ctexture1 = SideMenuTexture(1, true);
    menu.frameTexture = art.frameTexture;
    menu.backgroundframeTexture = art.backgroundframeTexture;
    menu.bgSkin = art.bgSkin;
    menu.skin = art.skin;
    menu.raceSkin = art.raceSkin;
    menu.updateSkin = art.updateSkin;
    menu.quitSkin = art.quitSkin;
    menu.raceBtnTexture = art.raceBtnTexture;
    menu.raceBtnSelectorTexture = art.raceBtnSelectorTexture;
    // The screen opens on the stored car and track: their pictures are painted ahead, the
    // others when the player picks them.
    const int track = engine.hasStore() ? engine.store().GetInt("SelectedTrack") : 0;
    const int car = engine.hasStore() ? engine.store().GetInt("CarNumber") : 0;
    for (int t = 0; t < 3; ++t) menu.trackTextures[size_t(t)] = TrackPictureTexture(t, 400, 240, t == track);
    // Cars 1 and 2 are shown a little smaller (320 × 220), the others at 350 × 250.
    for (int c = 0; c < 6; ++c)
        menu.carTextures[size_t(c)] =
            (c == 1 || c == 2) ? CarSideViewTexture(c, 320, 220, c == car) : CarSideViewTexture(c, 350, 250, c == car);
    menu.texture = art.statBar;
}

void BuildCreditsScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
    AddMenuCamera(engine);
    const CreditsArt art = MakeCreditsArt();
    Credits& credits = engine.CreateObject("Credits").Add<Credits>();
    credits.creditsTexture = art.creditsTexture;
    credits.skin = art.skin;
    credits.backButtonSkin = art.backButtonSkin;
    credits.skin2 = art.skin2;
}

void BuildSettingsScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
    AddMenuCamera(engine);
    const SettingsArt art = MakeSettingsArt();
    SettingsButton& settings = engine.CreateObject("SettingsButton").Add<SettingsButton>();
    settings.texture1 = SideMenuTexture(1, false);
    settings.texture2 = SideMenuTexture(2, false);
    settings.texture3 = SideMenuTexture(3, false);
    settings.ctexture4 = SideMenuTexture(4, true);
    settings.texture5 = SideMenuTexture(5, false);
    settings.backgroundframeTexture = art.backgroundframeTexture;
    settings.frameTexture2 = art.frameTexture2;
    settings.skin = art.skin;
    settings.bgSkin = art.bgSkin;
    settings.updateSkin = art.updateSkin;
    settings.plusSkin = art.plusSkin;
    settings.minusSkin = art.minusSkin;
    settings.progressBar_Music = art.progressBar_Music;
    settings.progressBar_FX = art.progressBar_FX;
    settings.transmission_select = art.transmission_select;
    settings.transmission_unselect = art.transmission_unselect;
}

void BuildTracksScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
    AddMenuCamera(engine);
    const TracksArt art = MakeTracksArt();
    TrackButton& tracks = engine.CreateObject("Track Button").Add<TrackButton>();
    tracks.texture1 = SideMenuTexture(1, false);
    tracks.texture2 = SideMenuTexture(2, false);
    tracks.ctexture3 = SideMenuTexture(3, true);
    tracks.texture4 = SideMenuTexture(4, false);
    tracks.texture5 = SideMenuTexture(5, false);
    tracks.lockedTexture = art.lockedTexture;
    tracks.selectBtnTexture = art.selectBtnTexture;
    tracks.sBtnSelector = art.sBtnSelector;
    tracks.frameTexture2 = art.frameTexture2;
    tracks.backgroundFrameTexture2 = art.backgroundFrameTexture2;
    tracks.bgSkin = art.bgSkin;
    tracks.skin = art.skin;
    tracks.btnSkin = art.btnSkin;
    tracks.btnSkin2 = art.btnSkin2;
    tracks.incSkin = art.incSkin;
    tracks.decSkin = art.decSkin;
    for (int t = 0; t < 3; ++t) tracks.trackTextures[size_t(t)] = TrackPictureTexture(t, 450, 300);
}

void BuildGarageScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
    const eng::Vec3 spot = GarageButton::kModelPosition;

    // Showroom light: one key light from above and in front, so the cars' faces towards
    // the camera are lit and their shadows fall behind them; greys for the paint to mirror.
    if (auto* renderer = engine.system<eng::Renderer>()) {
        eng::RenderSettings& s = renderer->settings;
        s.sunDirection = {0.30f, -0.88f, -0.42f};
        s.sunColor = {1.0f, 0.96f, 0.90f, 1};
        s.ambientSky = {0.46f, 0.48f, 0.54f, 1};
        s.ambientGround = {0.26f, 0.24f, 0.22f, 1};
        s.shadowDistance = 30;
        s.fog = false;
        s.skyZenith = {0.20f, 0.22f, 0.26f, 1};
        s.skyHorizon = {0.62f, 0.62f, 0.64f, 1};
    }

    // The camera faces the turntable from the front, a little to its side (world -x is
    // screen right from here) and above it, so the car shows between the arrows, left of
    // the data panel and under its name.
    eng::Object& camObj = engine.CreateObject("Main Camera");
    camObj.transform().setPosition(spot + eng::Vec3(-1.3f, 2.0f, 9.6f));
    camObj.transform().LookAt(spot + eng::Vec3(-1.3f, 0.75f, 0.0f));
    eng::Camera& cam = camObj.Add<eng::Camera>();
    // The canvas stretches with the screen, so the view keeps its width: 40 degrees high
    // on a 16:9 screen, taller on squarer ones.
    cam.fieldOfView = 40;
    if (const auto* renderer = engine.system<eng::Renderer>();
        renderer && renderer->width() > 0 && renderer->height() > 0) {
        const float aspect = float(renderer->width()) / float(renderer->height());
        const float halfWidth = std::tan(glm::radians(20.0f)) * (16.0f / 9.0f);
        cam.fieldOfView = glm::degrees(2.0f * std::atan(halfWidth / aspect));
    }
    cam.nearClipPlane = 0.3f;
    cam.farClipPlane = 120;
    cam.clearFlags = eng::CameraClear::SolidColor;
    cam.backgroundColor = {0.03f, 0.035f, 0.05f, 1};

    const ShowroomArt art = MakeShowroomArt();
    eng::Object& floor = engine.CreateObject("Floor");
    floor.Add<eng::MeshRenderer>(
        eng::MeshRendererDef{.mesh = eng::CreatePlaneMesh({80, 80}, 8, 8),
                             .materials = {eng::Material::Create({.name = "showroom_floor",
                                                                  .mainTexture = art.floorTiles,
                                                                  .mainTextureScale = {40, 40},
                                                                  .specular = 0.35f,
                                                                  .glossiness = 0.7f,
                                                                  .reflectivity = 0.12f})},
                             .castShadows = false});
    floor.transform().setPosition({spot.x, 0, spot.z});

    eng::Object& pool = engine.CreateObject("Light Pool");
    pool.Add<eng::MeshRenderer>(
        eng::MeshRendererDef{.mesh = eng::CreatePlaneMesh({15, 15}),
                             .materials = {eng::Material::Create({.name = "showroom_light_pool",
                                                                  .color = {0.55f, 0.50f, 0.44f, 1},
                                                                  .mainTexture = art.lightPool,
                                                                  .blend = eng::BlendMode::Additive,
                                                                  .unlit = true,
                                                                  .fog = false})},
                             .castShadows = false,
                             .receiveShadows = false});
    pool.transform().setPosition({spot.x, 0.01f, spot.z});

    // The turntable: a low drum with a glowing ring round its foot and a brushed top.
    eng::Object& ring = engine.CreateObject("Turntable Light");
    ring.Add<eng::MeshRenderer>(
        eng::MeshRendererDef{.mesh = eng::CreateCylinderMesh(3.25f, 0.05f, 64),
                             .materials = {eng::Material::Create(
                                 {.name = "turntable_light", .color = {1.0f, 0.62f, 0.16f, 1}, .unlit = true})},
                             .castShadows = false});
    ring.transform().setPosition({spot.x, 0.025f, spot.z});
    ring.transform().setRotation(eng::AngleAxis(90, {0, 0, 1}));
    eng::Object& drum = engine.CreateObject("Turntable");
    drum.Add<eng::MeshRenderer>(eng::MeshRendererDef{
        .mesh = eng::CreateCylinderMesh(3.1f, spot.y - 0.01f, 64),
        .materials = {eng::Material::Create(
            {.name = "turntable", .color = {0.16f, 0.16f, 0.18f, 1}, .specular = 0.5f, .glossiness = 0.8f})}});
    drum.transform().setPosition({spot.x, (spot.y - 0.01f) * 0.5f, spot.z});
    drum.transform().setRotation(eng::AngleAxis(90, {0, 0, 1}));
    eng::Object& top = engine.CreateObject("Turntable Top");
    top.Add<eng::MeshRenderer>(
        eng::MeshRendererDef{.mesh = eng::CreatePlaneMesh({6.2f, 6.2f}),
                             .materials = {eng::Material::Create({.name = "turntable_top",
                                                                  .mainTexture = art.turntable,
                                                                  .blend = eng::BlendMode::Cutout,
                                                                  .specular = 0.45f,
                                                                  .glossiness = 0.75f,
                                                                  .reflectivity = 0.1f})},
                             .castShadows = false});
    top.transform().setPosition({spot.x, spot.y - 0.005f, spot.z});

    // The back wall, self-lit: panels, light strips and down-lights.
    eng::Object& wall = engine.CreateObject("Back Wall");
    wall.Add<eng::MeshRenderer>(eng::MeshRendererDef{.mesh = eng::CreatePlaneMesh({40, 10}),
                                                     .materials = {eng::Material::Create({.name = "showroom_wall",
                                                                                          .mainTexture = art.backWall,
                                                                                          .mainTextureOffset = {1, 1},
                                                                                          .mainTextureScale = {-1, -1},
                                                                                          .unlit = true,
                                                                                          .fog = false})},
                                                     .castShadows = false,
                                                     .receiveShadows = false});
    // The plane faces +y; stood up it faces the camera (+z), seen from the back of its
    // uv square, so the picture is turned half round to read the right way.
    wall.transform().setPosition({spot.x, 5, spot.z - 12});
    wall.transform().setRotation(eng::QuatFromEuler({90, 0, 0}));

    // The screen's object stands where the models go; it is their place at start.
    eng::Object& screenObj = engine.CreateObject("Garage Button");
    screenObj.transform().setPosition(spot);
    GarageButton& garage = screenObj.Add<GarageButton>();
    for (int k = 0; k < GarageButton::kCarCount; ++k) {
        const CarStyle& style = PlayerCarStyle(k);
        // Each starts three-quarters on to the camera.
        const CarObjects car = BuildCarObject(
            engine, style,
            {.name = style.name, .position = spot, .rotation = eng::AngleAxis(40, {0, 1, 0}), .physics = false});
        garage.GOList.emplace_back(car.root);
    }
    const GarageArt g = MakeGarageArt();
    garage.texture1 = SideMenuTexture(1, false);
    garage.ctexture2 = SideMenuTexture(2, true);
    garage.texture3 = SideMenuTexture(3, false);
    garage.texture4 = SideMenuTexture(4, false);
    garage.texture5 = SideMenuTexture(5, false);
    garage.selectBtnTexture = g.selectBtnTexture;
    garage.sBtnSelector = g.sBtnSelector;
    garage.frameTexture2 = g.frameTexture2;
    garage.backgroundFrameTexture2 = g.backgroundFrameTexture2;
    garage.skin = g.skin;
    garage.btnSkin = g.btnSkin;
    garage.btnSkin2 = g.btnSkin2;
    garage.unLockSkin = g.unLockSkin;
    garage.confirmationSkin = g.confirmationSkin;
    garage.warningSkin = g.warningSkin;
}

void RegisterMenuScenes(eng::Engine& engine) {
    engine.RegisterScene("MainMenu", BuildMainMenuScene);
    engine.RegisterScene("Car Garage", BuildGarageScene);
    engine.RegisterScene("Tracks", BuildTracksScene);
    engine.RegisterScene("Settings", BuildSettingsScene);
    engine.RegisterScene("Credits", BuildCreditsScene);
    engine.RegisterScene("Loading", BuildLoadingScene);
}

}  // namespace content
