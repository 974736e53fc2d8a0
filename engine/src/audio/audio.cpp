// The audio system: opens the output (device, loopback or none), lends OpenAL voices to
// sources, advances the sources with the frame clock and, in loopback, renders the mix
// and records it. Depends on OpenAL Soft 1.19 (ALC_SOFT_loopback, AL_SOFT_direct_channels,
// AL_SOFT_deferred_updates) and on the engine for the frame time and the log.
//
// What a mix costs is mostly per channel of every sounding voice: mono clips stay mono in
// loopback, silent voices are given back, long clips stream instead of sitting in OpenAL
// as a second copy. A loopback mix that is neither recorded nor kept is not rendered at
// all; the voices and the frame count go on as if it were.
#include "engine/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "engine/output_file.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Backend: everything that names OpenAL
// ---------------------------------------------------------------------------
struct Audio::Backend {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    bool directChannels = false;
    // AL_SOFT_deferred_updates: one property push per source and flush.
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;
    // Loopback keeps mono clips mono: OpenAL then loads and resamples one channel instead
    // of an upmixed pair, which is most of the mix's cost. Its panner puts a centred mono
    // source at a fixed level below full scale; monoGain (measured when the context opens)
    // brings it back, so a mono clip sounds exactly as loud as its upmixed copy did.
    bool monoBuffers = false;
    float monoGain = 1;
    // A loopback mix that is neither recorded nor kept: its voices are taken and given
    // back as usual but get no samples, so a clip made on demand is never made.
    bool unheard = false;

    struct Voice {
        ALuint source = 0;
        bool inUse = false;
        bool finite = false;  // not looping: may be cut for a newer sound
        bool mono = false;    // plays a mono buffer through the panner (gain × monoGain)
        bool dirty = false;   // gain or pitch changed since the last flush
        uint64_t age = 0;
        AudioSource* owner = nullptr;
        uint64_t serial = 0;
        float gain = 0, pitch = 1;            // what the source wants
        float sentGain = -1, sentPitch = -1;  // what OpenAL has
        // Long clips (the music) are streamed from the clip's own PCM through a few small
        // buffers instead of being copied whole into OpenAL: one copy of a minute of
        // stereo is enough. Refilled before every render (loopback) or every frame.
        ClipRef stream;  // set while this voice streams
        bool streamLoop = false;
        size_t feedFrame = 0;          // next frame of the clip to queue
        ALuint streamBuffers[4] = {};  // made on first use, kept with the voice
    };
    static constexpr size_t kStreamFrames = 4096;          // per stream buffer
    static constexpr double kStreamMinSeconds = 5;         // shorter clips get one buffer
    static constexpr uint64_t kStreamRenderFrames = 2048;  // render step while streaming
    std::vector<Voice> voices;                             // handle = index + 1
    std::vector<uint32_t> dirtyVoices;

    std::vector<float> block;     // one render call's output
    std::vector<int16_t> wavPcm;  // the same, converted for the WAV file

    struct Buffer {
        ALuint buffer = 0;
        std::weak_ptr<const AudioClip> clip;  // unused entry once the clip is gone
    };
    std::unordered_map<uint64_t, Buffer> buffers;

    // WAV recorder for loopback runs; sizes are patched in when it closes.
    OutputFile wav;
    uint64_t wavBytes = 0;

    ~Backend() {
        CloseWav();
        if (context) {
            alcMakeContextCurrent(context);
            for (auto& v : voices) {
                alSourceStop(v.source);
                alSourcei(v.source, AL_BUFFER, 0);
                alDeleteSources(1, &v.source);
                if (v.streamBuffers[0]) alDeleteBuffers(4, v.streamBuffers);
            }
            for (auto& [id, b] : buffers) alDeleteBuffers(1, &b.buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    ALuint BufferFor(const ClipRef& clipRef) {
        const AudioClip& clip = *clipRef;
        auto it = buffers.find(clip.id());
        if (it != buffers.end()) return it->second.buffer;
        // A clip that no source holds any more has no voice playing it either, so its
        // buffer can go now; this keeps the cache to the clips in use.
        for (auto i = buffers.begin(); i != buffers.end();) {
            if (i->second.clip.expired()) {
                alDeleteBuffers(1, &i->second.buffer);
                i = buffers.erase(i);
            } else {
                ++i;
            }
        }
        ALuint buf = 0;
        alGetError();
        alGenBuffers(1, &buf);
        if (alGetError() != AL_NO_ERROR) return 0;
        auto pcm = clip.pcm();
        if (clip.channels() == 1 && monoBuffers) {
            alBufferData(buf, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), clip.sampleRate());
        } else if (clip.channels() == 1 && directChannels) {
            // Mono plays as a centred stereo pair at full level in both channels, the way a
            // non-positional game sound is expected to; OpenAL's panner would lower it.
            std::vector<int16_t> stereo(pcm.size() * 2);
            for (size_t i = 0; i < pcm.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = pcm[i];
            alBufferData(buf, AL_FORMAT_STEREO16, stereo.data(), ALsizei(stereo.size() * 2), clip.sampleRate());
        } else {
            alBufferData(buf, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                         ALsizei(pcm.size() * 2), clip.sampleRate());
        }
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buf);
            return 0;
        }
        buffers[clip.id()] = Buffer{buf, clipRef};
        return buf;
    }

    static bool Streams(const AudioClip& clip) {
        return clip.frames() > size_t(kStreamMinSeconds * clip.sampleRate()) && clip.frames() > kStreamFrames;
    }

    // Fills one stream buffer from the voice's feed position and queues it; false when
    // a clip that does not loop has nothing left.
    bool QueueStream(Voice& v, ALuint buf) {
        const AudioClip& clip = *v.stream;
        const size_t ch = size_t(clip.channels()), total = clip.frames();
        const auto pcm = clip.pcm();
        const bool upmix = ch == 1 && !monoBuffers;
        const ALenum format = (ch == 2 || upmix) ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        if (!upmix && v.feedFrame + kStreamFrames <= total) {
            // The common case: one stretch of the clip, handed over as it is.
            alBufferData(buf, format, pcm.data() + v.feedFrame * ch, ALsizei(kStreamFrames * ch * 2),
                         clip.sampleRate());
            v.feedFrame += kStreamFrames;
            alSourceQueueBuffers(v.source, 1, &buf);
            return true;
        }
        streamPcm.clear();
        size_t frames = 0;
        while (frames < kStreamFrames) {
            if (v.feedFrame >= total) {
                if (!v.streamLoop) break;
                v.feedFrame = 0;
            }
            const size_t n = std::min(kStreamFrames - frames, total - v.feedFrame);
            const int16_t* from = pcm.data() + v.feedFrame * ch;
            if (upmix) {
                for (size_t i = 0; i < n; ++i) {
                    streamPcm.push_back(from[i]);
                    streamPcm.push_back(from[i]);
                }
            } else {
                streamPcm.insert(streamPcm.end(), from, from + n * ch);
            }
            v.feedFrame += n;
            frames += n;
        }
        if (frames == 0) return false;
        alBufferData(buf, format, streamPcm.data(), ALsizei(streamPcm.size() * 2), clip.sampleRate());
        alSourceQueueBuffers(v.source, 1, &buf);
        return true;
    }

    // Gives the played stream buffers back to the queue, refilled. A device that ran dry
    // (a long stall of the game) is restarted where the feed is.
    void RefillStreams() {
        for (Voice& v : voices) {
            if (!v.inUse || !v.stream) continue;
            ALint processed = 0;
            alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
            if (processed <= 0) continue;  // a stopped source has every buffer processed
            for (ALint i = 0; i < processed; ++i) {
                ALuint buf = 0;
                alSourceUnqueueBuffers(v.source, 1, &buf);
                QueueStream(v, buf);
            }
            ALint state = 0, queued = 0;
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
            if (state == AL_STOPPED && queued > 0) alSourcePlay(v.source);
        }
    }
    bool AnyStream() const {
        for (const Voice& v : voices)
            if (v.inUse && v.stream) return true;
        return false;
    }
    std::vector<int16_t> streamPcm;

    bool OpenWav(const std::string& path, int rate) {
        if (!wav.Open(path)) return false;
        WriteWavHeader(rate);
        return true;
    }

    void WriteWavHeader(int rate) {
        auto u32 = [this](uint32_t v) {
            unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            wav.Write(b, 4);
        };
        auto u16 = [this](uint16_t v) {
            unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
            wav.Write(b, 2);
        };
        const uint32_t data = uint32_t(std::min<uint64_t>(wavBytes, 0xFFFFFFFFull - 36));
        wav.Write("RIFF");
        u32(36 + data);
        wav.Write("WAVEfmt ");
        u32(16);
        u16(1);
        u16(2);
        u32(uint32_t(rate));
        u32(uint32_t(rate * 4));
        u16(4);
        u16(16);
        wav.Write("data");
        u32(data);
        sampleRate = rate;
    }

    void AppendWav(const float* samples, size_t count) {
        if (!wav.isOpen()) return;
        wavPcm.resize(count);
        for (size_t i = 0; i < count; ++i) {
            float v = std::clamp(samples[i], -1.0f, 1.0f);
            wavPcm[i] = int16_t(std::lrint(v * 32767.0f));
        }
        wav.Write(wavPcm.data(), 2 * count);
        wavBytes += count * 2;
    }

    // False (and wav.error()) when any part of the file could not be written.
    bool CloseWav() {
        if (!wav.isOpen()) return !wav.failed();
        if (wav.Seek(0)) WriteWavHeader(sampleRate);
        return wav.Commit();
    }
    int sampleRate = 44100;

    // Plays a short constant mono buffer through a fresh source and reads back what the
    // panner makes of it. 0 when the level cannot be measured (then mono clips stay
    // upmixed). The context must be current; what is rendered here is thrown away.
    float MeasureMonoLevel() {
        constexpr int kFrames = 256;
        constexpr int16_t kLevel = 16384;
        std::vector<int16_t> dc(kFrames, kLevel);
        ALuint buf = 0, src = 0;
        alGetError();
        alGenBuffers(1, &buf);
        alGenSources(1, &src);
        if (alGetError() != AL_NO_ERROR) return 0;
        alBufferData(buf, AL_FORMAT_MONO16, dc.data(), ALsizei(dc.size() * 2), sampleRate);
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(src, AL_POSITION, 0, 0, 0);
        alSourcei(src, AL_BUFFER, ALint(buf));
        alSourcePlay(src);
        std::vector<float> out(size_t(kFrames) * 2);
        render(device, out.data(), kFrames / 2);  // after any start-up ramp
        render(device, out.data(), kFrames / 4);
        alSourceStop(src);
        alSourcei(src, AL_BUFFER, 0);
        alDeleteSources(1, &src);
        alDeleteBuffers(1, &buf);
        render(device, out.data() + kFrames / 2, kFrames / 4);  // let the stop pass through
        const bool ok = alGetError() == AL_NO_ERROR;
        const float left = out[size_t(kFrames / 4) * 2 - 2], right = out[size_t(kFrames / 4) * 2 - 1];
        const float level = left / (float(kLevel) / 32768.0f);
        // Both channels alike and a plausible level, or we do not trust it.
        if (!ok || std::fabs(left - right) > 1e-6f || !(level > 0.25f && level <= 1.0f)) return 0;
        return level;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Opening and closing the output
// ---------------------------------------------------------------------------
namespace {

// On a machine without a sound card every OpenAL backend fails in turn and ALSA prints a
// screenful of errors while it does. That is a normal machine for this game, so the
// attempt runs with stderr pointed at /dev/null and we say it once, in our own words.
// ALSOFT_LOGLEVEL set in the environment means someone is debugging: leave stderr alone.
ALCdevice* OpenDefaultDeviceQuietly() {
    if (std::getenv("ALSOFT_LOGLEVEL")) return alcOpenDevice(nullptr);
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    ALCdevice* device = alcOpenDevice(nullptr);
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null >= 0) close(null);
    return device;
}

}  // namespace

Audio::Audio(Engine& engine, AudioDef def) : owner_(engine), def_(std::move(def)) {
    sampleRate_ = def_.sampleRate > 0 ? def_.sampleRate : 44100;
    def_.maxVoices = std::max(1, def_.maxVoices);
    if (def_.mode == AudioMode::None) return;

    auto b = std::make_unique<Backend>();
    // Ask for enough mono voices for our pool; stereo buffers are mixed the same way. No
    // effect sends: the game makes its reverb itself, and each send costs every voice.
    const ALCint mono = def_.maxVoices + 8;
    if (def_.mode == AudioMode::Loopback) {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        b->render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open && b->render) b->device = open(nullptr);
        if (!b->device) {
            Log("audio: OpenAL Soft has no loopback renderer; running silent");
            return;
        }
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                                ALC_STEREO_SOFT,
                                ALC_FORMAT_TYPE_SOFT,
                                ALC_FLOAT_SOFT,
                                ALC_FREQUENCY,
                                sampleRate_,
                                ALC_HRTF_SOFT,
                                ALC_FALSE,
                                ALC_MONO_SOURCES,
                                mono,
                                ALC_MAX_AUXILIARY_SENDS,
                                0,
                                0};
        b->context = alcCreateContext(b->device, attrs);
    } else {
        b->device = OpenDefaultDeviceQuietly();
        if (!b->device) {
            // No sound card is a normal machine for this game: carry on without sound.
            Log("audio: no sound device; the game runs silent");
            return;
        }
#ifdef __EMSCRIPTEN__
        // The browser's OpenAL has no effect sends and refuses a context that names them.
        const ALCint attrs[] = {ALC_MONO_SOURCES, mono, 0};
#else
        const ALCint attrs[] = {ALC_MONO_SOURCES, mono, ALC_MAX_AUXILIARY_SENDS, 0, 0};
#endif
        b->context = alcCreateContext(b->device, attrs);
    }
    if (!b->context || !alcMakeContextCurrent(b->context)) {
        Log("audio: could not create an OpenAL context; running silent");
        return;
    }
    alDistanceModel(AL_NONE);
    b->directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        b->deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        b->processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        if (!b->processUpdates) b->deferUpdates = nullptr;
    }
    if (def_.mode == AudioMode::Loopback) {
        b->sampleRate = sampleRate_;
        if (const float level = b->MeasureMonoLevel(); level > 0) {
            b->monoBuffers = true;
            b->monoGain = 1.0f / level;
        }
    }
    if (def_.mode == AudioMode::Loopback && !def_.wavPath.empty() && !b->OpenWav(def_.wavPath, sampleRate_)) {
        recordingError_ = b->wav.error();
        Log("audio: cannot record the mix: " + recordingError_);
    }
    b->unheard = def_.mode == AudioMode::Loopback && !b->wav.isOpen() && !def_.keepCapture;
    if (def_.mode == AudioMode::Device) {
        ALCint freq = 0;
        alcGetIntegerv(b->device, ALC_FREQUENCY, 1, &freq);
        if (freq > 0) sampleRate_ = freq;
    }
    mode_ = def_.mode;
    backend_ = std::move(b);
}

Audio::~Audio() {
    // Sources outlive us only when the engine is torn down in an unusual order; they
    // keep their state but lose their voices.
    for (AudioSource* s : playing_) s->Detach();
    playing_.clear();
    backend_.reset();
}

void Audio::Log(std::string_view text) { owner_.Log(text); }

bool Audio::FinishRecording() {
    if (backend_ && !backend_->CloseWav() && recordingError_.empty()) recordingError_ = backend_->wav.error();
    return recordingError_.empty();
}

// ---------------------------------------------------------------------------
// [SECTION] Voices
// ---------------------------------------------------------------------------
void Audio::Register(AudioSource* s) {
    if (s->audio_ == this) return;
    s->audio_ = this;
    playing_.push_back(s);
}

void Audio::Unregister(AudioSource* s) {
    if (s->audio_ != this) return;
    s->audio_ = nullptr;
    std::erase(playing_, s);
}

size_t Audio::voicesInUse() const {
    if (!backend_) return 0;
    return size_t(std::count_if(backend_->voices.begin(), backend_->voices.end(),
                                [](const Backend::Voice& v) { return v.inUse; }));
}

uint32_t Audio::StartVoice(AudioSource* owner, uint64_t serial, const ClipRef& clipRef, bool loop, float gain,
                           float pitch, double offset) {
    if (!backend_ || !clipRef) return 0;
    Backend& b = *backend_;
    const AudioClip& clip = *clipRef;
    alcMakeContextCurrent(b.context);
    const bool stream = Backend::Streams(clip);
    const ALuint buffer = stream || b.unheard ? 0 : b.BufferFor(clipRef);
    if (!buffer && !stream && !b.unheard) return 0;

    size_t index = b.voices.size();
    for (size_t i = 0; i < b.voices.size(); ++i)
        if (!b.voices[i].inUse) {
            index = i;
            break;
        }
    if (index == b.voices.size() && b.voices.size() < size_t(def_.maxVoices)) {
        ALuint src = 0;
        alGetError();
        alGenSources(1, &src);
        if (alGetError() == AL_NO_ERROR) {
            b.voices.emplace_back();
            b.voices.back().source = src;
        }
    }
    if (index == b.voices.size()) {
        // All voices busy: cut the oldest finite one (a skid, a click, a crash) rather
        // than refuse the new sound. Its source keeps time, unheard, until it ends.
        size_t oldest = b.voices.size();
        for (size_t i = 0; i < b.voices.size(); ++i)
            if (b.voices[i].finite && (oldest == b.voices.size() || b.voices[i].age < b.voices[oldest].age)) oldest = i;
        if (oldest == b.voices.size()) {
            if (!loggedVoiceLimit_) {
                loggedVoiceLimit_ = true;
                Log("audio: every voice holds a looping sound; new sounds stay unheard");
            }
            return 0;
        }
        Backend::Voice& v = b.voices[oldest];
        AudioSource* victim = v.owner;
        const uint64_t victimSerial = v.serial;
        StopVoice(uint32_t(oldest + 1));
        victim->VoiceLost(victimSerial);
        index = oldest;
    }

    Backend::Voice& v = b.voices[index];
    v.inUse = true;
    v.finite = !loop;
    v.age = ++voiceClock_;
    v.owner = owner;
    v.serial = serial;
    v.mono = clip.channels() == 1 && b.monoBuffers;
    v.gain = gain;
    v.pitch = pitch;
    v.sentGain = gain * (v.mono ? b.monoGain : 1.0f);
    v.sentPitch = pitch;
    v.dirty = false;
    const ALuint src = v.source;
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0, 0, 0);
    alSourcei(src, AL_BUFFER, ALint(buffer));
    alSourcei(src, AL_LOOPING, loop && !stream ? AL_TRUE : AL_FALSE);
    if (b.directChannels) alSourcei(src, AL_DIRECT_CHANNELS_SOFT, v.mono ? AL_FALSE : AL_TRUE);
    alSourcef(src, AL_MAX_GAIN, v.mono ? b.monoGain : 1.0f);
    alSourcef(src, AL_GAIN, v.sentGain);
    alSourcef(src, AL_PITCH, pitch);
    if (b.unheard) {
        // Nothing is mixed: the voice only stands for the one a heard mix would take.
        v.stream = stream ? clipRef : nullptr;
        return uint32_t(index + 1);
    }
    if (stream) {
        if (!v.streamBuffers[0]) {
            alGetError();
            alGenBuffers(4, v.streamBuffers);
            if (alGetError() != AL_NO_ERROR) v.streamBuffers[0] = 0;
        }
        v.stream = clipRef;
        v.streamLoop = loop;
        const double at = offset > 0 ? std::fmod(offset, std::max(1e-6, double(clip.length()))) : 0.0;
        v.feedFrame = std::min(clip.frames(), size_t(std::llround(at * clip.sampleRate())));
        bool any = false;
        if (v.streamBuffers[0])
            for (ALuint buf : v.streamBuffers) any = b.QueueStream(v, buf) || any;
        if (!any) {
            StopVoice(uint32_t(index + 1));
            return 0;
        }
    } else if (offset > 0) {
        alSourcef(src, AL_SEC_OFFSET, float(std::fmod(offset, std::max(1e-6f, clip.length()))));
    }
    alSourcePlay(src);
    return uint32_t(index + 1);
}

// Gain and pitch changes wait for FlushVoices, just before the mix is rendered: the
// engine sound sets pitch and volume of its layers one after the other every frame, and
// OpenAL copies a source's whole property set for each change it is told about.
void Audio::UpdateVoice(uint32_t voice, float gain, float pitch) {
    if (!backend_ || voice == 0 || voice > backend_->voices.size()) return;
    Backend::Voice& v = backend_->voices[voice - 1];
    v.gain = gain;
    v.pitch = pitch;
    if (!v.dirty) {
        v.dirty = true;
        backend_->dirtyVoices.push_back(voice);
    }
}

void Audio::FlushVoices() {
    if (!backend_ || backend_->dirtyVoices.empty()) return;
    Backend& b = *backend_;
    alcMakeContextCurrent(b.context);
    if (b.deferUpdates) b.deferUpdates();
    for (uint32_t voice : b.dirtyVoices) {
        Backend::Voice& v = b.voices[voice - 1];
        if (!v.dirty) continue;
        v.dirty = false;
        if (!v.inUse) continue;
        const float gain = v.gain * (v.mono ? b.monoGain : 1.0f);
        if (gain != v.sentGain) alSourcef(v.source, AL_GAIN, gain);
        if (v.pitch != v.sentPitch) alSourcef(v.source, AL_PITCH, v.pitch);
        v.sentGain = gain;
        v.sentPitch = v.pitch;
    }
    b.dirtyVoices.clear();
    if (b.deferUpdates) b.processUpdates();
}

void Audio::StopVoice(uint32_t voice) {
    if (!backend_ || voice == 0 || voice > backend_->voices.size()) return;
    alcMakeContextCurrent(backend_->context);
    Backend::Voice& v = backend_->voices[voice - 1];
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);  // also takes a stream's queue off
    v.inUse = false;
    v.dirty = false;  // a stale entry in dirtyVoices is skipped
    v.stream.reset();
    v.owner = nullptr;
    v.serial = 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Time: pause, advance, render
// ---------------------------------------------------------------------------
void Audio::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // Voices are given back while paused and taken again at the sources' positions, so
    // a pause holds every source exactly where it was.
    std::vector<AudioSource*> list = playing_;
    for (AudioSource* s : list) s->Sync(true);
}

void Audio::AdvanceSources(double seconds) {
    if (paused_ || seconds <= 0) return;
    // A tick can end a source or start another: walk a copy (kept to save the allocation).
    tickList_.assign(playing_.begin(), playing_.end());
    for (AudioSource* s : tickList_)
        if (s->audio_ == this) s->Tick(seconds);
}

void Audio::Advance(double seconds) {
    if (seconds < 0) seconds = 0;
    if (backend_ && backend_->render) {
        // Count frames from the total time so that rounding never drifts over a long run.
        renderedSeconds_ += seconds;
        const uint64_t target = uint64_t(std::llround(renderedSeconds_ * sampleRate_));
        // A mix nobody records or keeps is heard by no one: the frames are counted, the
        // voices kept as they would be, and the mixing (most of the audio's cost) skipped.
        const bool heard = backend_->wav.isOpen() || def_.keepCapture;
        if (target > renderedFrames_ && !heard) renderedFrames_ = target;
        if (target > renderedFrames_) {
            FlushVoices();
            alcMakeContextCurrent(backend_->context);
            std::vector<float>& block = backend_->block;
            uint64_t left = target - renderedFrames_;
            const bool streaming = backend_->AnyStream();
            while (left > 0) {
                if (streaming) backend_->RefillStreams();
                const uint64_t n = std::min<uint64_t>(left, streaming ? Backend::kStreamRenderFrames : 4096);
                block.resize(size_t(n) * 2);
                backend_->render(backend_->device, block.data(), ALCsizei(n));
                backend_->AppendWav(block.data(), block.size());
                if (def_.keepCapture) capture_.insert(capture_.end(), block.begin(), block.end());
                left -= n;
            }
            renderedFrames_ = target;
        }
    }
    FlushVoices();  // a device mixes on its own: it gets the changes now
    if (backend_ && !backend_->render) {
        alcMakeContextCurrent(backend_->context);
        backend_->RefillStreams();
    }
    AdvanceSources(seconds);
}

void Audio::Prepare(const ClipRef& clip) const {
    if (clip && backend_ && !backend_->unheard) clip->Prepare();
}

void Audio::EndFrame() {
    // Real frame time, not game time: music and clicks go on while the game is paused
    // (time scale 0); holding sounds is the listener pause flag's job.
    Advance(owner_.time().unscaledDeltaTime);
}

}  // namespace eng
