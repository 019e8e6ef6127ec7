/*
 * Builds the sound table from lists of notes. synthesiseTable describes each effect, synth mixes
 * its notes into 16-bit samples, and record joins the clip to its name and playback settings.
 * makeSoundTable runs this once and then hands out copies of the records. The noise seed is fixed,
 * so every build gives the same clips.
 */
#include "sound/sound_clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tablaro {

namespace {

constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;

// One voice of a clip: a tone gliding from f0 to f1 (Hz), or noise when f0 is 0.
struct Note {
    double start, length;  // seconds
    double f0, f1;
    double gain;
};

std::shared_ptr<AudioClip> synth(const char* name, double total, std::initializer_list<Note> notes) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = RATE;
    // Notes are summed as doubles, so overlapping ones may pass 1.0 until the clamp below. A clip
    // of 0.12 s has 0.12 * 22050 = 2646 samples.
    std::vector<double> mix(static_cast<size_t>(total * RATE), 0.0);
    // The state runs on from note to note, so the noise bursts within one clip differ from each
    // other.
    uint32_t noise = 0x9E3779B9u;
    for (const Note& n : notes) {
        double phase = 0;
        const size_t from = static_cast<size_t>(n.start * RATE);
        const size_t count = static_cast<size_t>(n.length * RATE);
        // The second test cuts off a note that would run past the end of the clip instead of
        // writing outside mix.
        for (size_t i = 0; i < count && from + i < mix.size(); ++i) {
            // t is the elapsed fraction of the note, not seconds, so the envelope stretches with
            // the length. The attack is full at t = 1/40, which is 5 ms into a 0.2 s note, and the
            // decay ends near exp(-4), about 0.018.
            const double t = static_cast<double>(i) / count;
            // Quick attack, exponential decay: a plucked, card-like sound.
            const double env = std::min(1.0, t * 40.0) * std::exp(-4.0 * t);
            double v;
            if (n.f0 <= 0) {
                // Unsigned overflow wraps and is part of the generator. Read as signed and divided
                // by 2^31, the value lies from -1 up to, but not including, 1.
                noise = noise * 1664525u + 1013904223u;
                v = static_cast<double>(static_cast<int32_t>(noise)) / 2147483648.0;
            } else {
                // Summing the phase per sample keeps the wave continuous while the frequency
                // glides: from 180 to 90 Hz it passes 135 Hz at t = 0.5.
                phase += 2 * PI * (n.f0 + (n.f1 - n.f0) * t) / RATE;
                v = std::sin(phase) + 0.3 * std::sin(2 * phase);
            }
            mix[from + i] += v * env * n.gain;
        }
    }
    clip->samples.reserve(mix.size());
    // Clamping first keeps loud overlaps within int16 range; the peak of 28000 stays below the
    // limit of 32767.
    for (double v : mix)
        clip->samples.push_back(static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 28000));
    return clip;
}

Sound record(const char* name, std::shared_ptr<AudioClip> clip, float volume = 0.8f, bool loop = false) {
    Sound s;
    s.name = name;
    s.clip = std::move(clip);
    s.volume = volume;
    s.loop = loop;
    return s;
}

std::vector<Sound> synthesiseTable() {
    using A = AudioManager;
    std::vector<Sound> t;
    t.push_back(record(A::PLAY_PLACE_CARD, synth(A::PLAY_PLACE_CARD, 0.12, {{0, 0.12, 0, 0, 0.6}})));
    t.push_back(record(A::PLAY_HIT_CARD, synth(A::PLAY_HIT_CARD, 0.2, {{0, 0.08, 0, 0, 0.8}, {0, 0.2, 180, 90, 0.6}})));
    t.push_back(record(A::PLAY_ADD_CARD, synth(A::PLAY_ADD_CARD, 0.6, {{0, 0.1, 0, 0, 0.5}, {0.15, 0.1, 0, 0, 0.5}, {0.3, 0.1, 0, 0, 0.5}, {0.45, 0.1, 0, 0, 0.5}})));
    t.push_back(record(A::PLAY_WIN, synth(A::PLAY_WIN, 0.9, {{0, 0.3, 523, 523, 0.5}, {0.2, 0.3, 659, 659, 0.5}, {0.4, 0.5, 784, 784, 0.5}})));
    t.push_back(record(A::PLAY_LOSE, synth(A::PLAY_LOSE, 0.9, {{0, 0.4, 392, 370, 0.5}, {0.35, 0.55, 311, 260, 0.5}})));
    t.push_back(record(A::PLAY_CLICK, synth(A::PLAY_CLICK, 0.05, {{0, 0.05, 1400, 1200, 0.4}})));
    t.push_back(record(A::PLAY_PLAYER_JOINED, synth(A::PLAY_PLAYER_JOINED, 0.35, {{0, 0.15, 660, 660, 0.5}, {0.15, 0.2, 880, 880, 0.5}})));
    t.push_back(record(A::PLAY_PLAYER_TURN, synth(A::PLAY_PLAYER_TURN, 0.3, {{0, 0.3, 740, 990, 0.5}})));
    // The ticks at 0 and 0.5 s in a clip of exactly 1 s make the loop beat evenly every half
    // second.
    t.push_back(record(A::PLAY_TICK, synth(A::PLAY_TICK, 1.0, {{0, 0.04, 2000, 2000, 0.3}, {0.5, 0.04, 1600, 1600, 0.3}}), 0.5f, true));
    t.push_back(record(A::PLAY_CHAT, synth(A::PLAY_CHAT, 0.2, {{0, 0.1, 1200, 1200, 0.4}, {0.1, 0.1, 1500, 1500, 0.4}})));
    t.push_back(record(A::PLAY_COIN_COLLECT, synth(A::PLAY_COIN_COLLECT, 0.5, {{0, 0.15, 1320, 1320, 0.4}, {0.1, 0.4, 1760, 1760, 0.4}})));
    t.push_back(record(A::PLAYER_LEFT, synth(A::PLAYER_LEFT, 0.35, {{0, 0.15, 880, 880, 0.5}, {0.15, 0.2, 587, 587, 0.5}})));
    t.push_back(record(A::GAME_OVER, synth(A::GAME_OVER, 1.2, {{0, 0.4, 523, 523, 0.4}, {0.3, 0.4, 392, 392, 0.4}, {0.6, 0.6, 523, 523, 0.4}})));
    t.push_back(record(A::SKIP, synth(A::SKIP, 0.3, {{0, 0.3, 600, 200, 0.5}})));
    t.push_back(record(A::WILD_CARD, synth(A::WILD_CARD, 0.6, {{0, 0.6, 300, 1200, 0.4}, {0, 0.6, 450, 1800, 0.2}})));
    t.push_back(record(A::REVERSE, synth(A::REVERSE, 0.4, {{0, 0.2, 400, 800, 0.5}, {0.2, 0.2, 800, 400, 0.5}})));
    t.push_back(record(A::DRAW_TWO, synth(A::DRAW_TWO, 0.4, {{0, 0.15, 0, 0, 0.5}, {0.2, 0.15, 0, 0, 0.5}})));
    t.push_back(record(A::VORN, synth(A::VORN, 0.5, {{0, 0.5, 220, 440, 0.6}, {0, 0.5, 330, 660, 0.3}})));
    return t;
}

}  // namespace

std::vector<Sound> makeSoundTable() {
    // The clips are immutable once made: every client of the process shares
    // the same ones, synthesised by the first caller (a thread-safe static).
    static const std::vector<Sound> shared = synthesiseTable();
    // Returned by value: each caller fills in its own voices, and the shared records keep theirs
    // absent.
    return shared;
}

}  // namespace tablaro
