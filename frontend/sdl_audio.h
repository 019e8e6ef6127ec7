#pragma once
// Sound output through SDL_mixer: each voice is a mixer chunk converted
// once to the device's format (pitch by resampling, volume by the chunk's
// volume); play restarts a playing voice on its channel rather than
// layering a second copy.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"

struct Mix_Chunk;

namespace tablaro {

class SdlAudioOutput : public AudioOutput {
public:
    // Opens the audio device (SDL's audio subsystem must be initialised or
    // initialisable). Answers nothing and sets `error` when no device opens.
    static std::unique_ptr<SdlAudioOutput> open(std::string* error = nullptr);
    ~SdlAudioOutput() override;

    VoiceId createVoice(const AudioClip& clip, float volume, bool loop, float pitch) override;
    void play(VoiceId voice) override;
    void stop(VoiceId voice) override;
    bool isPlaying(VoiceId voice) const override;

    int deviceRate() const { return rate_; }
    int deviceChannels() const { return channels_; }

private:
    SdlAudioOutput() = default;
    struct Voice {
        Mix_Chunk* chunk = nullptr;
        std::vector<uint8_t> bytes;  // the chunk's samples, owned here
        bool loop = false;
        int channel = -1;
    };
    const Voice* find(VoiceId id) const;
    std::vector<Voice> voices_;
    int rate_ = 0, channels_ = 0;
    uint16_t format_ = 0;
    bool initedAudio_ = false;
};

// Converts mono 16-bit samples at `fromRate` (played `pitch` times faster)
// into interleaved signed 16-bit at `toRate` with `channels` channels.
std::vector<int16_t> resampleForDevice(const std::vector<int16_t>& samples, int fromRate, float pitch, int toRate,
                                       int channels);

}  // namespace tablaro
