#pragma once
// Sound output: voices made once from a clip, then started (from the
// beginning) and stopped. The headless output records what happened; the
// window's output plays through SDL_mixer.
#include <cstdint>
#include <string>
#include <vector>

namespace tablaro {

// Mono 16-bit samples.
struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    double durationSeconds() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }
};

using VoiceId = int;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A voice for the clip; the clip must outlive the voice.
    virtual VoiceId createVoice(const AudioClip& clip, float volume, bool loop, float pitch) = 0;
    // Starts the voice from the beginning; a playing voice restarts.
    virtual void play(VoiceId voice) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual bool isPlaying(VoiceId voice) const = 0;
};

}  // namespace tablaro
