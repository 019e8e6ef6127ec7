#pragma once
// Names of the leaderboard panel's scene objects, its list modes and its sizes.
namespace tablaro::leaderboardnames {

// The modes of the three tabs, as the score service names them.
inline constexpr const char* MODE_ALL_TIME = "alltime";
inline constexpr const char* MODE_TODAY = "today";
inline constexpr const char* MODE_LAST_7_DAYS = "last7days";

// Children of the row template; the row's picture is the image under the
// first child of the first child of AVATAR.
inline constexpr const char* ROW_RANK = "Rank";
inline constexpr const char* ROW_NAME = "Name";
inline constexpr const char* ROW_POINTS = "Points";
inline constexpr const char* ROW_AVATAR = "Avatar";

// Height of one row in panel units; the list container grows by this per record.
inline constexpr float ROW_HEIGHT = 190.0f;

// The picture shown for an avatar index outside the built-in ones, or for the
// social picture while nobody is logged in, when the scene gives no avatars.
inline constexpr const char* FALLBACK_AVATAR_SPRITE = "avatar/0";

// What the header shows while no rank is known.
inline constexpr const char* NO_RANK = "-";

// Animator trigger of the screen fade after a login read-back.
inline constexpr const char* FADE_TRIGGER = "fade";

// The panel's objects as buildLeaderboardPanel names them.
inline constexpr const char* PANEL = "LeaderboardPanel";
inline constexpr const char* TAB_ALL_TIME = "AllTimeTab";
inline constexpr const char* TAB_TODAY = "TodayTab";
inline constexpr const char* TAB_LAST_7_DAYS = "WeeklyTab";
inline constexpr const char* LOADER = "Loader";
inline constexpr const char* PLAYER_ITEM = "PlayerItem";
inline constexpr const char* LOGIN_PROMPT = "LoginPrompt";
inline constexpr const char* LIST_CONTAINER = "ListContainer";
inline constexpr const char* ROW_TEMPLATE = "ListItem";

}  // namespace tablaro::leaderboardnames
