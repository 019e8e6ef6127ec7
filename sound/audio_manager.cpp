/*
 * Plays, stops and queries effects by looking up their names in the sounds table. At start each
 * record that has a clip gets a voice from the audio output, and the lookups pass over records
 * without one, so records added later stay silent until createSources runs again. An unknown name
 * is ignored without an error. The turn vibration depends on its own stored setting and needs only
 * a current context, not an AudioManager.
 */
#include "sound/audio_manager.h"

#include "platform/engine/singleton.h"
#include "profile/pref_keys.h"

namespace tablaro {

AudioManager* AudioManager::getInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<AudioManager>() : nullptr;
}

void AudioManager::awake() { claimSingleton(this); }

void AudioManager::start() { createSources(); }

void AudioManager::createSources() {
    AudioOutput& out = context().audio();
    // Records that already own a voice are skipped, so a repeated call adds only the missing ones.
    for (Sound& s : sounds)
        if (!s.source && s.clip) s.source = out.createVoice(*s.clip, s.volume, s.loop, s.pitch);
}

void AudioManager::PlaySound(const std::string& soundName) {
    Context& ctx = context();
    if (ctx.prefs().getInt(prefkeys::AUDIO, prefkeys::AUDIO_DEFAULT) != 1) return;
    for (const Sound& s : sounds) {
        // The first record with this name and a voice is played; later duplicates are not reached.
        if (s.name == soundName && s.source) {
            ctx.audio().play(*s.source);
            return;
        }
    }
}

void AudioManager::StopSound(const std::string& soundName) {
    AudioOutput& out = context().audio();
    for (const Sound& s : sounds) {
        // Being audible is part of the match, so among duplicate names the first one still
        // sounding is stopped.
        if (s.name == soundName && s.source && out.isPlaying(*s.source)) {
            out.stop(*s.source);
            return;
        }
    }
}

bool AudioManager::IsPlaying(const std::string& soundName) const {
    const AudioOutput& out = context().audio();
    for (const Sound& s : sounds)
        if (s.name == soundName && s.source && out.isPlaying(*s.source)) return true;
    return false;
}

const std::vector<std::string>& soundEffectNames() {
    static const std::vector<std::string> names = {
        AudioManager::PLAY_PLACE_CARD, AudioManager::PLAY_HIT_CARD,  AudioManager::PLAY_ADD_CARD,
        AudioManager::PLAY_WIN,        AudioManager::PLAY_LOSE,      AudioManager::PLAY_CLICK,
        AudioManager::PLAY_PLAYER_JOINED, AudioManager::PLAY_PLAYER_TURN, AudioManager::PLAY_TICK,
        AudioManager::PLAY_CHAT,       AudioManager::PLAY_COIN_COLLECT, AudioManager::PLAYER_LEFT,
        AudioManager::GAME_OVER,       AudioManager::SKIP,           AudioManager::WILD_CARD,
        AudioManager::REVERSE,         AudioManager::DRAW_TWO,       AudioManager::VORN};
    return names;
}

void vibrateForTurn() {
    Context* ctx = Context::currentOrNull();
    if (!ctx) return;
    if (ctx->prefs().getInt(prefkeys::VIBRATE, prefkeys::VIBRATE_DEFAULT) == 1) ctx->device().vibrate();
}

}  // namespace tablaro
