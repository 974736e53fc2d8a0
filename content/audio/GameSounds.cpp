// Builds the sound set from the synthesis functions (see GameSounds.h).
#include "content/audio/GameSounds.h"

namespace sounds {

eng::ClipRef MakeClip(const char* name, synth::Pcm pcm) {
    return eng::AudioClip::Create(eng::AudioClipDef{
        .name = name, .sampleRate = pcm.sampleRate, .channels = pcm.channels, .samples = std::move(pcm.samples)});
}

GameSounds BuildGameSounds(uint64_t seed) {
    GameSounds s;
    s.menuMusic = MakeClip("menuMusic", MenuMusic(seed));
    s.raceMusic = MakeClip("raceMusic", RaceMusic(seed));
    s.raceBackground = MakeClip("raceBackground", RaceBackground(seed));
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

const GameSounds& SharedGameSounds() {
    static const GameSounds sounds = BuildGameSounds();
    return sounds;
}

}  // namespace sounds
