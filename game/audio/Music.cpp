// Music: menu and race music, the simple engine loop and the skid voices (see Music.h).
//
// Sources that finish or are superseded are not left lying about: a skid voice whose clip
// has ended is reused for the next skid, and a superseded engine loop is stopped and
// reused for the next one. Nothing touches them after that point, so this is the same as
// adding a fresh source each time, but the number of sources on the sound object (which
// lives for the whole session) stays bounded by how many sound at once.
#include "game/audio/Music.h"

#include "game/audio/VolumeSettings.h"

namespace vs = volume_settings;

float Music::car_SoundPitch = 0;

namespace {
constexpr float kMusicMax = 0.25f;
constexpr float kMusicStep = 0.025f;
constexpr float kSkidVolume = 0.05f;
constexpr float kSkidPitch = 0.65f;
}  // namespace

const eng::MessageTable& Music::Messages() const {
    static const eng::MessageTable table = {
        eng::Handler("gamePlaySound", &Music::gamePlaySound),
        eng::Handler("playCarSound", &Music::playCarSound),
        eng::Handler("adjustVolume", &Music::adjustVolume),
        eng::Handler("adjustCarFX", &Music::adjustCarFX),
        eng::Handler("adjustPitch", &Music::adjustPitch),
        eng::Handler("menuSound", &Music::menuSound),
        eng::Handler("VolumeUp_Music", &Music::VolumeUp_Music),
        eng::Handler("VolumeDown_Music", &Music::VolumeDown_Music),
        eng::Handler("playSkiddingSound", &Music::playSkiddingSound),
    };
    return table;
}

void Music::Start() {
    vs::StoreInt(engine(), vs::kTransmission, 1);
    car_SoundPitch = 0;
    playSound();
    playCarSound();
}

eng::AudioSource& Music::FreeSource(std::vector<eng::Ref<eng::AudioSource>>& pool, const char* name) {
    for (auto& s : pool)
        if (s && !s->isPlaying()) return *s.get();
    auto& added = object().Add<eng::AudioSource>(eng::AudioSourceDef{.name = name});
    pool.push_back(&added);
    return added;
}

// ---------------------------------------------------------------------------
// [SECTION] Music
// ---------------------------------------------------------------------------
void Music::playSound() {
    auto& s = object().Add<eng::AudioSource>(
        eng::AudioSourceDef{.name = "backGround", .clip = backGround_Music, .loop = true, .volume = kMusicMax});
    backGround = &s;
    s.Play();
    s.setVolume(vs::StoredOr(engine(), vs::kMusicVolume, kMusicMax));
}

void Music::VolumeUp_Music() {
    vs::StoreInt(engine(), vs::kMusicPref, 1);
    if (!backGround || backGround->volume() >= kMusicMax) return;
    backGround->setVolume(vs::Step(backGround->volume(), kMusicStep));
    vs::StoreFloat(engine(), vs::kMusicVolume, backGround->volume());
}

void Music::VolumeDown_Music() {
    vs::StoreInt(engine(), vs::kMusicPref, 0);
    if (!backGround) return;
    backGround->setVolume(vs::Step(backGround->volume(), -kMusicStep));  // the source holds it at 0
    vs::StoreFloat(engine(), vs::kMusicVolume, backGround->volume());
}

void Music::gamePlaySound() {
    if (!backGround) return;
    backGround->setClip(backGround_gamePlay);
    backGround->Play();
}

void Music::menuSound() {
    if (!backGround) return;
    backGround->setClip(backGround_Music);
    backGround->Play();
}

// ---------------------------------------------------------------------------
// [SECTION] Engine loop
// ---------------------------------------------------------------------------
void Music::playCarSound() {
    // The engine loop it replaces is never touched again: stop it, so it is free to be
    // the next one.
    if (carSound_Source) carSound_Source->Stop();
    eng::AudioSource& s = FreeSource(carLoops_, "carSound_Source");
    s.setClip(car_Sound);
    s.setLoop(true);
    s.setVolume(1);
    s.setPitch(1);
    s.Play();
    s.setPitch(car_SoundPitch);
    carSound_Source = &s;
    addCarSoundVolume();
}

void Music::adjustPitch() {
    if (carSound_Source) carSound_Source->setPitch(car_SoundPitch);
}

void Music::adjustVolume() {
    if (carSound_Source) carSound_Source->setVolume(0);
}

void Music::adjustCarFX() { addCarSoundVolume(); }

void Music::addCarSoundVolume() {
    if (carSound_Source) carSound_Source->setVolume(vs::StoredOr(engine(), vs::kFxVolume, 1.0f));
}

// ---------------------------------------------------------------------------
// [SECTION] Skid voices
// ---------------------------------------------------------------------------
void Music::playSkiddingSound() {
    // One more voice per call; a voice whose clip has ended is reused.
    eng::AudioSource& s = FreeSource(skidVoices_, "skidSound");
    s.setClip(skidSoundClip);
    s.setLoop(false);
    s.setVolume(kSkidVolume);
    s.setPitch(kSkidPitch);
    s.Play();
    skidSound = &s;
    const bool quieter =
        vs::HasStored(engine(), vs::kFxVolume) && engine().store().GetFloat(vs::kFxVolume) < kSkidVolume;
    s.setVolume(quieter ? engine().store().GetFloat(vs::kFxVolume) : kSkidVolume);
}
