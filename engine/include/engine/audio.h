// Audio: clips, sources attached to objects, the listener's pause flag, and the output
// (a sound device, OpenAL Soft's loopback renderer, or nothing at all).
//
// Game code holds sources as Ref<AudioSource> and clips as ClipRef; it never sees an
// OpenAL name. Every source keeps its own logical state (playing, position in the clip)
// that advances with the frame clock, so what a source reports and what the trace shows
// are the same on a real device, in loopback and with no output at all. OpenAL voices
// are only borrowed while a source actually sounds and are returned the moment it stops,
// finishes or is removed; that is what keeps the number of voices bounded no matter how
// many sources the game adds over a session. A source at volume 0 holds no voice either.
//
// Depends on: scene.h (Component, System, Engine), trace.h (sound lines), OpenAL Soft.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Clips
// ---------------------------------------------------------------------------

struct AudioClipDef {
    std::string name{};
    int sampleRate = 44100;
    int channels = 1;              // 1 (mono) or 2 (interleaved stereo)
    std::vector<float> samples{};  // nominally -1..1; stored as 16-bit PCM, clipped
    // With `samples` empty: the clip is `frames` long and `make` gives its samples (the
    // same count, interleaved) when they are first needed, in a mix or when read, and not
    // before. A long synthesised song then costs nothing in a run that never hears it.
    size_t frames = 0;
    std::function<std::vector<float>()> make{};
    // Or, instead of `make`, `stream` hands the samples over in pieces, in order, to the
    // function it is given; each piece becomes 16-bit as it comes, so a long song's float
    // samples are never all held at once.
    using SampleSink = std::function<void(std::span<const float>)>;
    std::function<void(const SampleSink&)> stream{};
};

// Immutable PCM shared by every source that plays it.
class AudioClip {
public:
    // An empty or malformed definition (channels not 1 or 2, rate <= 0, odd stereo
    // length) still gives a clip: an empty one that plays as silence, with a log line.
    static std::shared_ptr<const AudioClip> Create(AudioClipDef def);

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    size_t frames() const { return frames_; }
    float length() const { return sampleRate_ > 0 ? float(double(frames()) / sampleRate_) : 0.0f; }
    // The samples; a clip made on demand makes them now (or waits for Prepare's).
    std::span<const int16_t> pcm() const;
    // A clip made on demand starts making its samples on a worker thread, so that the
    // first pcm() finds them ready or nearly so. Nothing for a clip that has them.
    void Prepare() const;
    bool ready() const;                  // the samples exist (always, for a clip made from samples)
    uint64_t id() const { return id_; }  // unique per clip in the process

private:
    struct Pending;
    AudioClip() = default;
    std::string name_;
    int sampleRate_ = 0;
    int channels_ = 1;
    size_t frames_ = 0;
    mutable std::vector<int16_t> pcm_;
    std::shared_ptr<Pending> pending_;  // set for a clip made on demand
    uint64_t id_ = 0;
};
using ClipRef = std::shared_ptr<const AudioClip>;

// ---------------------------------------------------------------------------
// [SECTION] Sources
// ---------------------------------------------------------------------------

struct AudioSourceDef {
    std::string name = "AudioSource";  // the "source" of trace lines
    ClipRef clip{};
    bool loop = false;
    float volume = 1;  // clamped to 0..1
    float pitch = 1;   // playback rate; 0 or less holds the source silent where it is
};

class Audio;

// A sound player on an object. It lives and dies with its object (and so with the
// object's scene). Not copied by Object::Instantiate: sources are added at run time.
class AudioSource : public Component {
public:
    explicit AudioSource(AudioSourceDef def = {});
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    const std::string& sourceName() const { return name_; }

    const ClipRef& clip() const { return clip_; }
    // Changing the clip of a playing source stops it; Play starts the new clip.
    void setClip(ClipRef clip);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    float volume() const { return volume_; }
    void setVolume(float volume);
    float pitch() const { return pitch_; }
    void setPitch(float pitch);

    // Starts the clip from its beginning (restarts a playing source). No clip: nothing.
    void Play();
    void Stop();  // also ends the one-shots still sounding on this source
    // Plays clip once on top of whatever the source plays, at volume × volumeScale and
    // the source's pitch; later volume and pitch changes apply to it too.
    void PlayOneShot(ClipRef clip, float volumeScale = 1);
    // True while the clip plays (also at pitch 0 or under the listener's pause) or a
    // one-shot still sounds.
    bool isPlaying() const;
    bool clipPlaying() const { return playing_; }
    float playbackTime() const { return float(position_); }  // seconds into the clip
    size_t oneShotCount() const { return oneShots_.size(); }

    void OnDeactivate() override;
    void OnRemove() override;

private:
    friend class Audio;
    struct OneShot {
        ClipRef clip;
        float scale = 1;
        double position = 0;  // seconds into the clip
        uint32_t voice = 0;
        uint64_t serial = 0;
        bool lost = false;  // its voice was taken for a newer sound; it runs on unheard
    };
    Audio* FindAudio();
    // Borrows or returns OpenAL voices so that they match the logical state, and keeps
    // the registration with the audio system (only sounding sources are ticked).
    // settled: called after the mix caught up (a tick, a pause); a voice turned down to
    // volume 0 is returned then, once OpenAL has faded it out, not in the middle of a frame.
    void Sync(bool settled = false);
    void Tick(double seconds);
    void VoiceLost(uint64_t serial);  // 0: the clip's voice, else that one-shot's
    void Detach();                    // the audio system is going away
    void ReleaseVoices();
    float OneShotGain(const OneShot& s) const;
    void TraceLine(std::string_view event, const AudioClip* clip, float volume, bool loop) const;

    std::string name_;
    ClipRef clip_;
    bool loop_ = false;
    float volume_ = 1;
    float pitch_ = 1;
    bool playing_ = false;
    bool lost_ = false;
    double position_ = 0;  // seconds into the clip
    uint32_t voice_ = 0;   // 0: no OpenAL voice borrowed
    std::vector<OneShot> oneShots_;
    uint64_t nextShot_ = 0;
    Audio* audio_ = nullptr;  // set while registered with the audio system
    bool removed_ = false;
};

// ---------------------------------------------------------------------------
// [SECTION] The audio system
// ---------------------------------------------------------------------------

enum class AudioMode {
    Device,    // the default output device; silent (mode None) when there is none
    Loopback,  // OpenAL Soft renders the mix in step with the frame clock (headless)
    None,      // no OpenAL at all; sources still keep their logical state
};

struct AudioDef {
    AudioMode mode = AudioMode::Device;
    int sampleRate = 44100;    // loopback rendering rate
    std::string wavPath{};     // loopback only: record the mix to this WAV file
    bool keepCapture = false;  // loopback only: keep the rendered mix in memory
    int maxVoices = 64;        // OpenAL voices at once; older finite voices are cut first
};

class Audio : public System {
public:
    Audio(Engine& engine, AudioDef def = {});
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The mode in use: a Device request without a device answers None.
    AudioMode mode() const { return mode_; }
    int sampleRate() const { return sampleRate_; }

    // The listener's pause flag: while set no source advances or sounds; sources keep
    // their state and resume where they were.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

    // Advances every playing source by `seconds` and, in loopback, renders that much of
    // the mix (kept sample-exact over many calls). EndFrame does this with the frame time.
    void Advance(double seconds);
    void EndFrame() override;

    // Loopback: interleaved stereo floats rendered so far (AudioDef::keepCapture), and the
    // number of frames rendered in total.
    const std::vector<float>& capture() const { return capture_; }
    void ClearCapture() { capture_.clear(); }
    uint64_t renderedFrames() const { return renderedFrames_; }

    // Loopback with AudioDef::wavPath: closes the WAV file and moves it into place (it
    // appears only then). False when the file could not be created or any of it could
    // not be written; recordingError() says why. Later calls answer the same.
    bool FinishRecording();
    const std::string& recordingError() const { return recordingError_; }

    // Starts making a clip made on demand (AudioClipDef::make) in the background when
    // this output will mix it: a device or a recorded loopback. A song due soon is then
    // ready when it starts. Nothing for no output or an unheard loopback.
    void Prepare(const ClipRef& clip) const;

    size_t voicesInUse() const;
    size_t playingSources() const { return playing_.size(); }

private:
    friend class AudioSource;
    struct Backend;
    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    // OpenAL voices: 0 means "none available" (the source stays silent but keeps time).
    uint32_t StartVoice(AudioSource* owner, uint64_t serial, const ClipRef& clip, bool loop, float gain, float pitch,
                        double offset);
    void UpdateVoice(uint32_t voice, float gain, float pitch);  // applied by FlushVoices
    void FlushVoices();
    void StopVoice(uint32_t voice);
    bool VoiceAudible(float pitch) const { return !paused_ && pitch > 0; }
    void AdvanceSources(double seconds);
    void Log(std::string_view text);

    Engine& owner_;  // also System::engine(), which is only set after construction
    AudioDef def_;
    AudioMode mode_ = AudioMode::None;
    int sampleRate_ = 44100;
    bool paused_ = false;
    std::unique_ptr<Backend> backend_;
    std::vector<AudioSource*> playing_;  // registered sources, in order of first play
    std::vector<AudioSource*> tickList_;
    std::vector<float> capture_;
    uint64_t renderedFrames_ = 0;
    double renderedSeconds_ = 0;
    uint64_t voiceClock_ = 0;  // orders voices by age for cutting the oldest
    bool loggedVoiceLimit_ = false;
    std::string recordingError_;
};

// ---------------------------------------------------------------------------
// [SECTION] WAV files (16-bit PCM)
// ---------------------------------------------------------------------------

// Writes interleaved float samples as 16-bit PCM. False when the file cannot be written.
bool WriteWav(const std::string& path, std::span<const float> interleaved, int channels, int sampleRate);

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved, -1..1
};
// Reads a 16-bit PCM WAV file; an empty result (channels 0) when it is not one.
WavData ReadWav(const std::string& path);

}  // namespace eng
