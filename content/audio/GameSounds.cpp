// Builds the sound set from the synthesis functions (see GameSounds.h).
#include "content/audio/GameSounds.h"

#include <atomic>
#include <future>
#include <mutex>

namespace sounds {

eng::ClipRef MakeClip(const char* name, synth::Pcm pcm) {
    // The sample rate travels with each clip because it differs by source: the music is rendered
    // at 32000 Hz, the engine loops at synth::kRate. The by-value pcm lets the sample buffer be
    // moved into the definition.
    return eng::AudioClip::Create(eng::AudioClipDef{
        .name = name, .sampleRate = pcm.sampleRate, .channels = pcm.channels, .samples = std::move(pcm.samples)});
}

eng::ClipRef MakeSongClip(const char* name, size_t frames, void (*render)(uint64_t, const SampleSink&), uint64_t seed) {
    return eng::AudioClip::Create(
        eng::AudioClipDef{.name = name,
                          .sampleRate = kMusicRate,
                          .channels = 2,
                          .frames = frames,
                          .stream = [render, seed](const SampleSink& out) { render(seed, out); }});
}

namespace {

eng::ClipRef MakeMenuSongClip(uint64_t seed) {
    return MakeSongClip("menuMusic", MenuMusicFrames(seed),
                        static_cast<void (*)(uint64_t, const SampleSink&)>(MenuMusic), seed);
}

// The set; `menuMusic` given when its clip was made (and maybe started) before the rest.
GameSounds BuildGameSounds(uint64_t seed, eng::ClipRef menuMusic) {
    GameSounds s;
    // The songs are most of the synthesis (and of the sound's memory): each is rendered
    // when a mix first needs it, so a run that never hears one never makes it.
    s.menuMusic = menuMusic ? std::move(menuMusic) : MakeMenuSongClip(seed);
    s.raceMusic = MakeSongClip("raceMusic", RaceMusicFrames(seed),
                               static_cast<void (*)(uint64_t, const SampleSink&)>(RaceMusic), seed);
    s.raceBackground = MakeSongClip("raceBackground", RaceBackgroundFrames(seed),
                                    static_cast<void (*)(uint64_t, const SampleSink&)>(RaceBackground), seed);
    s.carLoop = MakeClip("carLoop", SimpleEngineLoop(seed));
    static const char* layerNames[5] = {"engineD", "engineE", "engineF", "engineK", "engineL"};
    static const EngineLayer layers[5] = {EngineLayer::D, EngineLayer::E, EngineLayer::F, EngineLayer::K,
                                          EngineLayer::L};
    for (size_t i = 0; i < 5; ++i) s.engine[i] = MakeClip(layerNames[i], EngineLayerSound(layers[i], seed));
    s.wind = MakeClip("wind", Wind(seed));
    s.tunnel = MakeClip("tunnel", Tunnel(seed));
    s.skid = MakeClip("skid", Skid(seed));
    s.skidLoop = MakeClip("skidLoop", SkidLoop(seed));
    s.crashLow = MakeClip("crashLow", CrashLow(seed));
    s.crashHigh = MakeClip("crashHigh", CrashHigh(seed));
    s.clickMenu = MakeClip("clickMenu", ButtonClick(Click::Menu, seed));
    s.clickSettings = MakeClip("clickSettings", ButtonClick(Click::Settings, seed));
    s.clickSetCar = MakeClip("clickSetCar", ButtonClick(Click::SetCar, seed));
    s.clickSelect = MakeClip("clickSelect", ButtonClick(Click::Select, seed));
    s.clickRace = MakeClip("clickRace", ButtonClick(Click::Race, seed));
    return s;
}

}  // namespace

GameSounds BuildGameSounds(uint64_t seed) { return BuildGameSounds(seed, nullptr); }

namespace {

std::shared_future<GameSounds>& SharedBuild() {
    static std::shared_future<GameSounds> build;
    return build;
}
std::once_flag g_buildStarted;
// The menu song's clip, made before the rest of the set so that its synthesis can start
// while the set is still being made.
eng::ClipRef g_menuSong;
std::atomic<bool> g_menuSongStarted{false};

}  // namespace

void StartBuildingGameSounds() {
    std::call_once(g_buildStarted, [] {
        g_menuSong = MakeMenuSongClip(kDefaultSoundSeed);
#ifdef __EMSCRIPTEN__
        // The browser build has no threads: the sounds are made when first asked for.
        SharedBuild() =
            std::async(std::launch::deferred, [] { return BuildGameSounds(kDefaultSoundSeed, g_menuSong); }).share();
#else
        SharedBuild() =
            std::async(std::launch::async, [] { return BuildGameSounds(kDefaultSoundSeed, g_menuSong); }).share();
#endif
    });
}

void StartMenuSong() {
    StartBuildingGameSounds();
    g_menuSongStarted = true;
    g_menuSong->Prepare();
}

void FinishBuildingGameSounds() {
    if (SharedBuild().valid()) SharedBuild().wait();
    // A song started for a window that never opened: its worker reads the synthesis'
    // tables too.
    if (g_menuSongStarted) (void)g_menuSong->pcm();
}

const GameSounds& SharedGameSounds() {
    StartBuildingGameSounds();
    static const GameSounds& sounds = SharedBuild().get();
    return sounds;
}

}  // namespace sounds
