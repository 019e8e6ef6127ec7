/*
 * Plays clips through SDL_mixer. open() starts the device and records the spec it really runs at;
 * createVoice() resamples and converts each clip to that spec once, so play() has only to start a
 * ready chunk. Voices are never removed before the destructor, which keeps a VoiceId valid as a
 * plain index into voices_.
 */
#include "frontend/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tablaro {

namespace {
// The ceiling on voices sounding at once; with all channels busy, Mix_PlayChannel gives -1 and
// that play stays silent.
constexpr int VOICE_CHANNELS = 32;
}

// Walks the source in fractional steps and blends the two nearest samples. From 22050 to 44100 at
// pitch 1 the step is 0.5, so 3 samples give floor(2 / 0.5) + 1 = 5 frames, at positions 0, 0.5,
// 1, 1.5 and 2.
std::vector<int16_t> resampleForDevice(const std::vector<int16_t>& samples, int fromRate, float pitch, int toRate,
                                       int channels) {
    std::vector<int16_t> out;
    // Written as !(pitch > 0) so that NaN is refused too; the empty check keeps size() - 1 from
    // wrapping.
    if (samples.empty() || fromRate <= 0 || toRate <= 0 || channels <= 0 || !(pitch > 0)) return out;
    const double step = static_cast<double>(fromRate) * pitch / toRate;  // source samples per device frame
    const size_t frames = static_cast<size_t>(std::floor((samples.size() - 1) / step)) + 1;
    out.reserve(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double pos = i * step;
        const size_t a = static_cast<size_t>(pos);
        // The last frame can land exactly on the last sample, where a + 1 would read past the end.
        const size_t b = std::min(a + 1, samples.size() - 1);
        const double f = pos - a;
        const auto v = static_cast<int16_t>(std::lround(samples[a] * (1 - f) + samples[b] * f));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(std::string* error) {
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = std::string("SDL audio: ") + SDL_GetError();
            return nullptr;
        }
        // Remembered so that the subsystem is shut down here only if it was started here.
        out->initedAudio_ = true;
    }
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 512) != 0) {
        if (error) *error = std::string("SDL_mixer: ") + Mix_GetError();
        if (out->initedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        out->initedAudio_ = false;
        return nullptr;
    }
    int channels = 0, rate = 0;
    Uint16 format = 0;
    // The mixer may run at another spec than the one asked for, so voices are converted to what it
    // reports.
    Mix_QuerySpec(&rate, &format, &channels);
    out->rate_ = rate;
    out->channels_ = channels;
    out->format_ = format;
    Mix_AllocateChannels(VOICE_CHANNELS);
    return out;
}

SdlAudioOutput::~SdlAudioOutput() {
    // Playback stops before the chunks go, and the sample bytes are freed only after this body,
    // when the mixer no longer reads them.
    Mix_HaltChannel(-1);
    for (Voice& v : voices_)
        if (v.chunk) Mix_FreeChunk(v.chunk);
    Mix_CloseAudio();
    if (initedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A clip that yields no samples still gets a voice, without a chunk, so the caller holds a valid
// id whose play() does nothing.
VoiceId SdlAudioOutput::createVoice(const AudioClip& clip, float volume, bool loop, float pitch) {
    Voice v;
    v.loop = loop;
    const auto pcm = resampleForDevice(clip.samples, clip.sampleRate, pitch > 0 ? pitch : 1.0f, rate_, channels_);
    // Into the device's own sample format when it is not signed 16-bit.
    SDL_AudioCVT cvt;
    const int built = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(channels_), rate_, format_,
                                        static_cast<Uint8>(channels_), rate_);
    const size_t bytes = pcm.size() * sizeof(int16_t);
    if (built < 0 || bytes == 0) {
        voices_.push_back(std::move(v));
        return static_cast<VoiceId>(voices_.size() - 1);
    }
    // SDL converts in place and may need len_mult times the input size while it works.
    v.bytes.resize(std::max<size_t>(bytes * (built ? cvt.len_mult : 1), 4));
    std::memcpy(v.bytes.data(), pcm.data(), bytes);
    Uint32 length = static_cast<Uint32>(bytes);
    if (built) {
        cvt.buf = v.bytes.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) == 0) length = static_cast<Uint32>(cvt.len_cvt);
    }
    // The chunk points into v.bytes without copying. Moving the Voice keeps that heap buffer where
    // it is; copying a Voice would not.
    v.chunk = Mix_QuickLoad_RAW(v.bytes.data(), length);
    if (v.chunk) Mix_VolumeChunk(v.chunk, static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    voices_.push_back(std::move(v));
    return static_cast<VoiceId>(voices_.size() - 1);
}

const SdlAudioOutput::Voice* SdlAudioOutput::find(VoiceId id) const {
    if (id < 0 || static_cast<size_t>(id) >= voices_.size()) return nullptr;
    return &voices_[static_cast<size_t>(id)];
}

void SdlAudioOutput::play(VoiceId id) {
    if (!find(id)) return;
    Voice& v = voices_[static_cast<size_t>(id)];
    if (!v.chunk) return;
    // Without the halt the old copy would play on, since -1 picks a free channel and v.channel is
    // overwritten.
    if (isPlaying(id)) Mix_HaltChannel(v.channel);
    v.channel = Mix_PlayChannel(-1, v.chunk, v.loop ? -1 : 0);
}

void SdlAudioOutput::stop(VoiceId id) {
    if (!isPlaying(id)) return;
    Voice& v = voices_[static_cast<size_t>(id)];
    Mix_HaltChannel(v.channel);
    v.channel = -1;
}

bool SdlAudioOutput::isPlaying(VoiceId id) const {
    const Voice* v = find(id);
    // A channel may since have been given to another voice.
    return v && v->chunk && v->channel >= 0 && Mix_Playing(v->channel) && Mix_GetChunk(v->channel) == v->chunk;
}

}  // namespace tablaro
