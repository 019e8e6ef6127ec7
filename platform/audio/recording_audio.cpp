/*
 * Stands in for a sound device by keeping a voice list and a log of starts and stops. Nothing ends
 * a voice when its clip runs out; isPlaying() works that out from the clock when asked.
 */
#include "platform/audio/recording_audio.h"

#include <algorithm>

namespace tablaro {

// The id is the index in voices_, which only grows here. Volume and pitch are ignored, so pitch
// doesn't change the playing time.
VoiceId RecordingAudioOutput::createVoice(const AudioClip& clip, float, bool loop, float) {
    voices_.push_back(Voice{&clip, loop});
    return static_cast<VoiceId>(voices_.size() - 1);
}

void RecordingAudioOutput::play(VoiceId voice) {
    if (voice < 0 || voice >= static_cast<VoiceId>(voices_.size())) return;
    Voice& v = voices_[voice];
    v.playing = true;
    v.startedAt = now();
    records_.push_back({v.startedAt, v.clip->name, true});
}

// A one-shot that has already run out leaves no stop record.
void RecordingAudioOutput::stop(VoiceId voice) {
    if (!isPlaying(voice)) return;
    voices_[voice].playing = false;
    records_.push_back({now(), voices_[voice].clip->name, false});
}

bool RecordingAudioOutput::isPlaying(VoiceId voice) const {
    if (voice < 0 || voice >= static_cast<VoiceId>(voices_.size())) return false;
    const Voice& v = voices_[voice];
    if (!v.playing) return false;
    // 11025 samples at 22050 Hz last 0.5 s, so 0.6 s after the start a one-shot answers false.
    return v.loop || now() - v.startedAt < v.clip->durationSeconds();
}

int RecordingAudioOutput::startCount(const std::string& clip) const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const Record& r) {
        return r.started && r.clip == clip;
    }));
}

int RecordingAudioOutput::stopCount(const std::string& clip) const {
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const Record& r) {
        return !r.started && r.clip == clip;
    }));
}

}  // namespace tablaro
