#pragma once
// Every sound of the game is a short named effect played through this table.
// The "audio" setting is read at every play; stopping ignores it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/engine/component.h"

namespace tablaro {

struct Sound {
    std::string name;
    std::shared_ptr<const AudioClip> clip;
    float volume = 1.0f;
    bool loop = false;
    float pitch = 1.0f;
    std::optional<VoiceId> source;  // made at start-up; absent before
};

class AudioManager : public Behaviour {
public:
    static constexpr const char* PLAY_PLACE_CARD = "place_card";
    static constexpr const char* PLAY_HIT_CARD = "hit";
    static constexpr const char* PLAY_ADD_CARD = "add_cards";
    static constexpr const char* PLAY_WIN = "win";
    static constexpr const char* PLAY_LOSE = "lost";
    static constexpr const char* PLAY_CLICK = "click";
    static constexpr const char* PLAY_PLAYER_JOINED = "player_joined";
    static constexpr const char* PLAY_PLAYER_TURN = "player_turn";
    static constexpr const char* PLAY_TICK = "tick";
    static constexpr const char* PLAY_CHAT = "chat";
    static constexpr const char* PLAY_COIN_COLLECT = "coin_collect";
    static constexpr const char* PLAYER_LEFT = "player_left";
    static constexpr const char* GAME_OVER = "gameover";
    static constexpr const char* SKIP = "skip";
    static constexpr const char* WILD_CARD = "wildcard";
    static constexpr const char* REVERSE = "reverse";
    static constexpr const char* DRAW_TWO = "draw_two";
    static constexpr const char* VORN = "vorn";

    std::vector<Sound> sounds;

    static AudioManager* getInstance();
    void awake() override;
    void start() override;
    // Makes the players of records that have none yet (start-up does this).
    void createSources();
    void PlaySound(const std::string& soundName);
    void StopSound(const std::string& soundName);
    bool IsPlaying(const std::string& soundName) const;
};

// The eighteen effect names in table order.
const std::vector<std::string>& soundEffectNames();

// One vibration for the start of the local player's turn, when the stored
// "vibrate" setting is on.
void vibrateForTurn();

}  // namespace tablaro
