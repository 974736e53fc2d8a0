// Builds the sound set from the synthesis functions (see GameSounds.h).
#include "content/audio/GameSounds.h"

#include <future>
#include <mutex>

namespace sounds {

eng::ClipRef MakeClip(const char* name, synth::Pcm pcm) {
    return eng::AudioClip::Create(eng::AudioClipDef{
        .name = name, .sampleRate = pcm.sampleRate, .channels = pcm.channels, .samples = std::move(pcm.samples)});
}

eng::ClipRef MakeSongClip(const char* name, size_t frames, synth::Pcm (*render)(uint64_t), uint64_t seed) {
    return eng::AudioClip::Create(eng::AudioClipDef{
        .name = name, .sampleRate = kMusicRate, .channels = 2, .frames = frames, .make = [render, seed] {
            return render(seed).samples;
        }});
}

GameSounds BuildGameSounds(uint64_t seed) {
    GameSounds s;
    // The songs are most of the synthesis (and of the sound's memory): each is rendered
    // when a mix first needs it, so a run that never hears one never makes it.
    s.menuMusic = MakeSongClip("menuMusic", MenuMusicFrames(seed), MenuMusic, seed);
    s.raceMusic = MakeSongClip("raceMusic", RaceMusicFrames(seed), RaceMusic, seed);
    s.raceBackground = MakeSongClip("raceBackground", RaceBackgroundFrames(seed), RaceBackground, seed);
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

namespace {

std::shared_future<GameSounds>& SharedBuild() {
    static std::shared_future<GameSounds> build;
    return build;
}
std::once_flag g_buildStarted;

}  // namespace

void StartBuildingGameSounds() {
    std::call_once(g_buildStarted, [] {
#ifdef __EMSCRIPTEN__
        // The browser build has no threads: the sounds are made when first asked for.
        SharedBuild() = std::async(std::launch::deferred, [] { return BuildGameSounds(); }).share();
#else
        SharedBuild() = std::async(std::launch::async, [] { return BuildGameSounds(); }).share();
#endif
    });
}

void FinishBuildingGameSounds() {
    if (SharedBuild().valid()) SharedBuild().wait();
}

const GameSounds& SharedGameSounds() {
    StartBuildingGameSounds();
    static const GameSounds& sounds = SharedBuild().get();
    return sounds;
}

}  // namespace sounds
