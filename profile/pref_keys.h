#pragma once
// Every stored preference key of the game, with the default most reads use.
// Some keys are read with other defaults in places; those places say so.
#include <cstdint>

namespace tablaro::prefkeys {

inline constexpr const char* COINS = "coins";
inline constexpr int32_t COINS_DEFAULT = 10000;
inline constexpr const char* XP = "xp";
inline constexpr int32_t XP_DEFAULT = 0;
inline constexpr const char* LEVEL = "level";
inline constexpr int32_t LEVEL_DEFAULT = 1;
// Never written; read with the threshold of the stored level as default.
inline constexpr const char* NEXT_XP = "next_xp";
inline constexpr const char* LEVEL_UP = "level_up";
inline constexpr int32_t LEVEL_UP_DEFAULT = 0;
// -1 means the social network's profile picture. Default 0 at most reads,
// -1 at some (see the callers).
inline constexpr const char* AVATAR = "avatar";
inline constexpr int32_t AVATAR_DEFAULT = 0;
inline constexpr const char* AUDIO = "audio";
inline constexpr int32_t AUDIO_DEFAULT = 1;
inline constexpr const char* VIBRATE = "vibrate";
inline constexpr int32_t VIBRATE_DEFAULT = 1;
inline constexpr const char* SHOW_HELP = "show_help";
inline constexpr int32_t SHOW_HELP_DEFAULT = 1;
inline constexpr const char* FIRST_LAUNCH = "first_launch";
inline constexpr int32_t FIRST_LAUNCH_DEFAULT = 1;
inline constexpr const char* USER_TURN = "user_turn";
inline constexpr int32_t USER_TURN_DEFAULT = 1;
inline constexpr const char* HIT_HELP = "hit_help";
inline constexpr int32_t HIT_HELP_DEFAULT = 1;
inline constexpr const char* OPPONENT_HIT_HELP = "opponent_hit_help";
inline constexpr int32_t OPPONENT_HIT_HELP_DEFAULT = 1;
inline constexpr const char* CAN_SHOW_RATE_US = "can_show_rate_us";
inline constexpr int32_t CAN_SHOW_RATE_US_DEFAULT = 1;
inline constexpr const char* LAST_DAY = "last_day";
inline constexpr int32_t LAST_DAY_DEFAULT = 100;
// String key. Empty default where the login decides whether a profile exists.
inline constexpr const char* NAME = "name";

}  // namespace tablaro::prefkeys
