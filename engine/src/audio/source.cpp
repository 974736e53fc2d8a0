// AudioSource: the logical player on an object. Its state (playing, position, one-shots)
// is the truth; OpenAL voices are borrowed from the audio system only while the source
// is audible and follow that state. Depends on the Audio system (audio.cpp) and the trace.
#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/trace.h"

namespace eng {

namespace {
// Keeps playback running by the clock, whether or not a sound can be heard. Play, PlayOneShot and
// the setters change the state and call Sync, which compares what should be heard with the voices
// held and starts, updates or stops them. Tick advances the positions, ends what has run out and
// calls Sync with settled set, so a silenced voice is given back there. A voice of 0 means that
// none is held, and serial 0 stands for the main clip as opposed to a one-shot.
float SafeClamp01(float v) { return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
}  // namespace

// NaN becomes 0 here and in the setters. A stored NaN would differ from itself, so the equality
// tests in setVolume and setPitch would see a change on each call.
AudioSource::AudioSource(AudioSourceDef def)
    : name_(std::move(def.name)),
      clip_(std::move(def.clip)),
      loop_(def.loop),
      volume_(SafeClamp01(def.volume)),
      pitch_(def.pitch == def.pitch ? def.pitch : 0.0f) {}

AudioSource::~AudioSource() {
    if (audio_) {
        ReleaseVoices();
        audio_->Unregister(this);
    }
}

// After removal no new lookup is made, so a setter called late finds no system to register with.
Audio* AudioSource::FindAudio() {
    if (audio_) return audio_;
    if (removed_) return nullptr;
    return object().engine().system<Audio>();
}

float AudioSource::OneShotGain(const OneShot& s) const { return SafeClamp01(volume_ * s.scale); }

void AudioSource::ReleaseVoices() {
    if (!audio_) return;
    if (voice_) audio_->StopVoice(voice_);
    voice_ = 0;
    for (auto& s : oneShots_) {
        if (s.voice) audio_->StopVoice(s.voice);
        s.voice = 0;
    }
}

void AudioSource::Sync(bool settled) {
    Audio* sys = FindAudio();
    if (!sys) return;
    const bool active = playing_ || !oneShots_.empty();
    if (!active) {
        ReleaseVoices();
        if (audio_) audio_->Unregister(this);
        return;
    }
    sys->Register(this);
    const bool audible = sys->VoiceAudible(pitch_);
    // A voice at volume 0 costs as much to mix as a loud one: it is returned once the mix
    // has faded it out (settled) and taken again at the source's position when it is
    // turned up. A voice just turned down stays until then.
    auto heard = [settled](float gain, bool hasVoice) { return gain > 0 || (hasVoice && !settled); };
    // Failing one of these conditions gives the voice back but leaves playing_ and position_
    // alone, so the clip can be taken up again further on. A lost voice is not asked for again:
    // lost_ holds until Play, Stop or the end of the clip.
    const bool wantClip = playing_ && audible && clip_ && clip_->frames() > 0 && !lost_ && heard(volume_, voice_ != 0);
    if (wantClip && !voice_) {
        voice_ = sys->StartVoice(this, 0, clip_, loop_, volume_, pitch_, position_);
    } else if (!wantClip && voice_) {
        sys->StopVoice(voice_);
        voice_ = 0;
    } else if (voice_) {
        sys->UpdateVoice(voice_, volume_, pitch_);
    }
    for (auto& s : oneShots_) {
        const bool want = audible && s.clip->frames() > 0 && !s.lost && heard(OneShotGain(s), s.voice != 0);
        if (want && !s.voice) {
            s.voice = sys->StartVoice(this, s.serial, s.clip, false, OneShotGain(s), pitch_, s.position);
        } else if (!want && s.voice) {
            sys->StopVoice(s.voice);
            s.voice = 0;
        } else if (s.voice) {
            sys->UpdateVoice(s.voice, OneShotGain(s), pitch_);
        }
    }
}

void AudioSource::TraceLine(std::string_view event, const AudioClip* clip, float volume, bool loop) const {
    Trace& t = object().engine().trace();
    if (!t.enabled()) return;
    auto line = t.Begin("sound");
    line.Str("object", object().name).Str("source", name_);
    if (clip) line.Str("clip", clip->name());
    else line.Null("clip");
    line.Num("volume", volume).Num("pitch", pitch_).Bool("loop", loop).Bool("playing", isPlaying()).Str("event", event);
}

bool AudioSource::isPlaying() const { return playing_ || !oneShots_.empty(); }

// Setting the same clip leaves playback alone. A different one stops the main sound and does not
// start by itself; one-shots play on.
void AudioSource::setClip(ClipRef clip) {
    if (clip == clip_) return;
    const bool wasPlaying = playing_;
    if (voice_ && audio_) audio_->StopVoice(voice_);
    voice_ = 0;
    playing_ = false;
    position_ = 0;
    if (wasPlaying && !removed_) TraceLine("stop", clip_.get(), volume_, loop_);  // the clip that stopped
    clip_ = std::move(clip);
    Sync();
}

void AudioSource::setLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    // OpenAL takes the loop flag at the start of a voice: start it again where it is.
    if (voice_ && audio_) {
        audio_->StopVoice(voice_);
        voice_ = 0;
    }
    Sync();
}

void AudioSource::setVolume(float volume) {
    volume = SafeClamp01(volume);
    if (volume == volume_) return;
    volume_ = volume;
    Sync();
    if (!removed_) TraceLine("volume", clip_.get(), volume_, loop_);
}

void AudioSource::setPitch(float pitch) {
    if (pitch != pitch) pitch = 0;
    if (pitch == pitch_) return;
    pitch_ = pitch;
    Sync();
    if (!removed_) TraceLine("pitch", clip_.get(), volume_, loop_);
}

// Starts from the beginning even when already playing. The old voice is stopped first, since Sync
// would merely update a voice it finds.
void AudioSource::Play() {
    if (removed_ || !clip_) return;
    if (voice_ && audio_) audio_->StopVoice(voice_);
    voice_ = 0;
    playing_ = true;
    lost_ = false;
    position_ = 0;
    Sync();
    TraceLine("play", clip_.get(), volume_, loop_);
}

// Voices are released while the one-shot entries still hold their handles; clearing the list first
// would lose them. A source that was already silent writes no trace line.
void AudioSource::Stop() {
    const bool was = isPlaying();
    ReleaseVoices();
    playing_ = false;
    lost_ = false;
    position_ = 0;
    oneShots_.clear();
    Sync();
    if (was) TraceLine("stop", clip_.get(), volume_, loop_);
}

void AudioSource::PlayOneShot(ClipRef clip, float volumeScale) {
    if (removed_ || !clip) return;
    if (volumeScale != volumeScale) volumeScale = 0;
    OneShot shot;
    shot.clip = std::move(clip);
    shot.scale = volumeScale;
    shot.serial = ++nextShot_;
    // Taken before the move; the list entry then keeps the clip alive for the trace line below.
    const AudioClip* c = shot.clip.get();
    const float gain = OneShotGain(shot);
    oneShots_.push_back(std::move(shot));
    Sync();
    TraceLine("oneshot", c, gain, false);
}

void AudioSource::Tick(double seconds) {
    if (pitch_ <= 0) return;  // a pitch of 0 holds everything where it is
    const double step = seconds * pitch_;
    if (playing_) {
        position_ += step;
        const double len = clip_ ? clip_->length() : 0.0;
        if (position_ >= len) {
            if (loop_ && len > 0) {
                // fmod carries the overshoot into the next round: reaching 2.5 s in a clip of 2 s
                // goes on at 0.5 s. It also copes with a step longer than the whole clip.
                position_ = std::fmod(position_, len);
            } else {
                if (voice_ && audio_) audio_->StopVoice(voice_);
                voice_ = 0;
                playing_ = false;
                lost_ = false;
                position_ = 0;
                TraceLine("end", clip_.get(), volume_, loop_);
            }
        }
    }
    for (auto& s : oneShots_) {
        s.position += step;
        // Voices are stopped before the erase below, which drops the entry and its handle without
        // telling the audio system.
        if (s.position >= s.clip->length() && s.voice && audio_) {
            audio_->StopVoice(s.voice);
            s.voice = 0;
        }
    }
    std::erase_if(oneShots_, [](const OneShot& s) { return s.position >= s.clip->length(); });
    Sync(true);
}

// The voice is already gone, so the handle is cleared without a StopVoice. Marking the sound lost
// keeps Sync from starting another voice, while Tick still lets its time run out.
void AudioSource::VoiceLost(uint64_t serial) {
    if (serial == 0) {
        voice_ = 0;
        lost_ = true;
        return;
    }
    for (auto& s : oneShots_)
        if (s.serial == serial) {
            s.voice = 0;
            s.lost = true;
        }
}

// Forgets the handles without stopping them, unlike ReleaseVoices; the playing state and positions
// stay as they are.
void AudioSource::Detach() {
    voice_ = 0;
    for (auto& s : oneShots_) s.voice = 0;
    audio_ = nullptr;
}

void AudioSource::OnDeactivate() { Stop(); }

void AudioSource::OnRemove() {
    Stop();
    removed_ = true;
    ReleaseVoices();
    if (audio_) audio_->Unregister(this);
}

}  // namespace eng
