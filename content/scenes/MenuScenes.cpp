// Menu scene set-ups: every screen gets the one sound object first (it survives scene
// loads), then its camera and the object that draws it.
#include "scenes/MenuScenes.h"

#include <cmath>
#include <memory>
#include <string>

#include "audio/SoundSetup.h"
#include "engine/render.h"
#include "menus/Credits.h"
#include "menus/MenuScript.h"
#include "menus/SettingsButton.h"
#include "menus/TrackButton.h"
#include "menus/credits_art.h"
#include "menus/car_art.h"
#include "menus/loading_art.h"
#include "menus/main_menu_art.h"
#include "menus/menu_art.h"
#include "menus/settings_art.h"
#include "menus/track_art.h"
#include "menus/tracks_art.h"
#include "shell/AnimateLoadingSprite.h"
#include "shell/Loading.h"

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
    backdrop.Add<eng::MeshRenderer>(eng::CreatePlaneMesh({10, 10}), UnlitMaterial("loading_backdrop", LoadingBackdrop(), false));

    Loading& loading = engine.CreateObject("Loading").Add<Loading>();
    loading.skin = LoadingSkin();
}

void BuildMainMenuScene(eng::Engine& engine) {
    sounds::EnsureSoundObject(engine);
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
    menu.raceBtnTexture = art.raceBtnTexture;
    menu.raceBtnSelectorTexture = art.raceBtnSelectorTexture;
    for (int t = 0; t < 3; ++t) menu.trackTextures[size_t(t)] = TrackPictureTexture(t, 400, 240);
    // Cars 1 and 2 are shown a little smaller (320 × 220), the others at 350 × 250.
    for (int c = 0; c < 6; ++c)
        menu.carTextures[size_t(c)] = (c == 1 || c == 2) ? CarSideViewTexture(c, 320, 220) : CarSideViewTexture(c, 350, 250);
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

void RegisterMenuScenes(eng::Engine& engine) {
    engine.RegisterScene("MainMenu", BuildMainMenuScene);
    engine.RegisterScene("Tracks", BuildTracksScene);
    engine.RegisterScene("Settings", BuildSettingsScene);
    engine.RegisterScene("Credits", BuildCreditsScene);
    engine.RegisterScene("Loading", BuildLoadingScene);
}

}  // namespace content
