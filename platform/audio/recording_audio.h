#pragma once
// Headless sound output: records every start and stop; a voice that does not
// loop stops by itself when its clip's time has passed on the given clock.
#include <functional>

#include "platform/audio/audio_output.h"

namespace tablaro {

class RecordingAudioOutput : public AudioOutput {
public:
    struct Record {
        double time;
        std::string clip;
        bool started;  // false: stopped
    };
    explicit RecordingAudioOutput(std::function<double()> clock = {}) : clock_(std::move(clock)) {}
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    VoiceId createVoice(const AudioClip& clip, float volume, bool loop, float pitch) override;
    void play(VoiceId voice) override;
    void stop(VoiceId voice) override;
    bool isPlaying(VoiceId voice) const override;

    const std::vector<Record>& records() const { return records_; }
    // How often a clip of that name was started.
    int startCount(const std::string& clip) const;
    int stopCount(const std::string& clip) const;
    void clear() { records_.clear(); }

private:
    struct Voice {
        const AudioClip* clip;
        bool loop;
        bool playing = false;
        double startedAt = 0;
    };
    double now() const { return clock_ ? clock_() : 0.0; }
    std::function<double()> clock_;
    std::vector<Voice> voices_;
    std::vector<Record> records_;
};

}  // namespace tablaro
