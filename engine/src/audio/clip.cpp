// Audio clips (float in, 16-bit PCM kept) and the 16-bit WAV reader and writer used by
// the loopback recorder, the tests and anyone who wants to listen to a headless run.
// Depends on nothing but the standard library.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>

#include "engine/audio.h"

namespace eng {

namespace {

// Converts floating-point samples to 16-bit integers and back, for clips held in memory and for
// WAV files on disk. AudioClip::Create and WriteWav share ToPcm16, so a clip and a file made from
// the same floats hold the same sample values. Header numbers are written and read byte by byte,
// lowest first, while sample data is written straight from memory. The id counter is atomic, so
// Create calls on several threads get different ids.
std::atomic<uint64_t> g_nextClipId{1};

// The scale is symmetric: -1 becomes -32767, and -32768 is not produced. NaN is replaced first
// because it would pass the clamp unchanged, and converting it to int is undefined. With the
// offset, 0.5 gives 49152 and so 16384, while -0.5 gives 16385 and so -16383.
int16_t ToPcm16(float v) {
    if (!(v == v)) v = 0;  // NaN
    v = std::clamp(v, -1.0f, 1.0f);
    // Round half up on a positive offset: plain integer conversion, no libm call (clips
    // of a minute of music are converted at start-up).
    return int16_t(int(v * 32767.0f + 32768.5f) - 32768);
}

void PutU16(std::FILE* f, uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void PutU32(std::FILE* f, uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

uint32_t GetU32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t GetU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// The samples of a clip made on demand: the maker until they are made (on the first
// pcm(), or on a worker thread after Prepare), then nothing.
struct AudioClip::Pending {
    std::mutex mutex;
    std::function<std::vector<float>()> make;
    std::function<void(const AudioClipDef::SampleSink&)> stream;
    std::future<std::vector<int16_t>> worker;
    std::atomic<bool> done{false};
};

namespace {

// The maker's samples as 16-bit PCM of exactly the promised length (a maker that gives
// another count is a fault: cut or padded with silence, and said once).
std::vector<int16_t> MakePcm(const std::function<std::vector<float>()>& make,
                             const std::function<void(const AudioClipDef::SampleSink&)>& stream, size_t count,
                             const std::string& name) {
    std::vector<int16_t> pcm;
    size_t made = 0;
    if (stream) {
        // The clip's samples are made with the first piece: a song is mixed before it is
        // handed over, and the two need not be held at once.
        stream([&pcm, &made, count](std::span<const float> piece) {
            if (pcm.empty()) pcm.resize(count, 0);
            if (made < count) {
                const size_t n = std::min(piece.size(), count - made);
                std::transform(piece.begin(), piece.begin() + ptrdiff_t(n), pcm.begin() + ptrdiff_t(made), ToPcm16);
            }
            made += piece.size();
        });
    } else {
        const std::vector<float> samples = make();
        made = samples.size();
        pcm.resize(count, 0);
        std::transform(samples.begin(), samples.begin() + ptrdiff_t(std::min(count, samples.size())), pcm.begin(),
                       ToPcm16);
    }
    pcm.resize(count, 0);  // a stream that gave nothing
    if (made != count)
        std::fprintf(stderr, "torqueline: audio: clip \"%s\" made %zu samples, not the %zu it promised\n", name.c_str(),
                     made, count);
    return pcm;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::Create(AudioClipDef def) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(def.name);
    clip->id_ = g_nextClipId.fetch_add(1);
    const bool onDemand = def.samples.empty() && (def.make || def.stream) && def.frames > 0;
    const bool valid = (def.channels == 1 || def.channels == 2) && def.sampleRate > 0 &&
                       def.samples.size() % size_t(def.channels) == 0;
    if (!valid) {
        std::fprintf(stderr,
                     "torqueline: audio: clip \"%s\" is malformed (%d channels, %d Hz, %zu samples); "
                     "it plays as silence\n",
                     clip->name_.c_str(), def.channels, def.sampleRate, def.samples.size());
        clip->sampleRate_ = 44100;
        clip->channels_ = 1;
        return clip;
    }
    clip->sampleRate_ = def.sampleRate;
    clip->channels_ = def.channels;
    if (onDemand) {
        clip->frames_ = def.frames;
        clip->pending_ = std::make_shared<Pending>();
        clip->pending_->make = std::move(def.make);
        clip->pending_->stream = std::move(def.stream);
        return clip;
    }
    clip->pcm_.resize(def.samples.size());
    std::transform(def.samples.begin(), def.samples.end(), clip->pcm_.begin(), ToPcm16);
    clip->frames_ = clip->pcm_.size() / size_t(clip->channels_);
    return clip;
}

std::span<const int16_t> AudioClip::pcm() const {
    if (pending_ && !pending_->done.load(std::memory_order_acquire)) {
        std::lock_guard lock(pending_->mutex);
        if (!pending_->done.load(std::memory_order_relaxed)) {
            pcm_ = pending_->worker.valid()
                       ? pending_->worker.get()
                       : MakePcm(pending_->make, pending_->stream, frames_ * size_t(channels_), name_);
            pending_->make = nullptr;
            pending_->stream = nullptr;
            pending_->done.store(true, std::memory_order_release);
        }
    }
    return pcm_;
}

void AudioClip::Prepare() const {
#ifdef __EMSCRIPTEN__
    return;  // no threads in the browser build: the samples are made when first needed
#endif
    if (!pending_ || pending_->done.load(std::memory_order_acquire)) return;
    std::lock_guard lock(pending_->mutex);
    if (pending_->done.load(std::memory_order_relaxed) || pending_->worker.valid()) return;
    pending_->worker =
        std::async(std::launch::async,
                   [make = std::move(pending_->make), stream = std::move(pending_->stream),
                    count = frames_ * size_t(channels_), name = name_] { return MakePcm(make, stream, count, name); });
}

bool AudioClip::ready() const { return !pending_ || pending_->done.load(std::memory_order_acquire); }

bool WriteWav(const std::string& path, std::span<const float> interleaved, int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t dataBytes = uint32_t(interleaved.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of format chunk and 8 of data
    // header make 36.
    PutU32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutU32(f, 16);
    PutU16(f, 1);  // PCM
    PutU16(f, uint16_t(channels));
    PutU32(f, uint32_t(sampleRate));
    PutU32(f, uint32_t(sampleRate * channels * 2));
    PutU16(f, uint16_t(channels * 2));
    PutU16(f, 16);
    std::fwrite("data", 1, 4, f);
    PutU32(f, dataBytes);
    std::vector<int16_t> chunk;
    for (size_t i = 0; i < interleaved.size(); i += 8192) {
        const size_t n = std::min<size_t>(8192, interleaved.size() - i);
        chunk.resize(n);
        for (size_t k = 0; k < n; ++k) chunk[k] = ToPcm16(interleaved[i + k]);
        std::fwrite(chunk.data(), 2, n, f);  // the machine is little-endian, like WAV
    }
    // ferror remembers an earlier write failure, so the single writes go unchecked. fclose stands
    // first in the return so that the file is closed even after an error, and a failed final flush
    // counts too.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

WavData ReadWav(const std::string& path) {
    WavData out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return out;
    int channels = 0, rate = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = GetU32(&bytes[pos + 4]);
        const size_t body = pos + 8;
        const size_t avail = std::min<size_t>(size, bytes.size() - body);
        if (!std::memcmp(&bytes[pos], "fmt ", 4) && avail >= 16) {
            if (GetU16(&bytes[body]) != 1) return out;  // only plain PCM
            channels = GetU16(&bytes[body + 2]);
            rate = int(GetU32(&bytes[body + 4]));
            bits = GetU16(&bytes[body + 14]);
        } else if (!std::memcmp(&bytes[pos], "data", 4)) {
            if (bits != 16 || channels <= 0) return out;
            const size_t count = avail / 2;
            out.samples.resize(count);
            for (size_t i = 0; i < count; ++i) out.samples[i] = float(int16_t(GetU16(&bytes[body + 2 * i]))) / 32767.0f;
            out.channels = channels;
            out.sampleRate = rate;
            return out;
        }
        pos = body + size + (size & 1);
    }
    return out;
}

}  // namespace eng
