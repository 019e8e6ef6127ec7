/*
 * Holds the object names and some fixed texts of the menu scene as shared constants. An object is
 * found by comparing text, so a builder and a lookup agree only while both use the same constant;
 * a literal typed elsewhere would not follow a change made here. The constants are inline, which
 * gives the program one copy of each however many sources include the header. They are plain
 * pointers, so == between them compares addresses and not letters.
 */
#pragma once
// Names of the menu scene's objects, so that the builder, the controllers
// that look objects up and the tests agree.
namespace tablaro::menunames {

// The scene's own name, in the same lower-case form as the "multiplayer" and "offline" scenes that
// MenuManager loads.
inline constexpr const char* SCENE = "menu";

// The object carrying the main-menu controller; the level captions' refresh
// finds it by this name to show a waiting level-up panel.
inline constexpr const char* MENU_MANAGER = "MenuManager";
inline constexpr const char* RATE_US_HELPER = "RateUsHelper";
inline constexpr const char* CANVAS = "MenuCanvas";  // carries KPCanvas and its animator
// A different object name from the canvas, which has an animator of its own.
inline constexpr const char* SCREEN_ANIMATOR = "ScreenAnimator";

// The label under every button.
inline constexpr const char* CAPTION = "Caption";
// The full-screen shade under every panel that stands over the menu.
inline constexpr const char* SHADE = "Shade";
// A general name like Caption and Shade. Names of this kind can occur under several parents, so a
// lookup should start from the panel meant.
inline constexpr const char* BOX = "Box";

// --- Home screen ---
inline constexpr const char* BACKGROUND = "MenuBackground";
inline constexpr const char* HEADER = "Header";
inline constexpr const char* PLAYER_NAME = "PlayerName";
inline constexpr const char* PLAYER_PICTURE = "PlayerPicture";
// Names the label as an object; the text it shows comes from
// MenuManager::getRepresentationcoins().
inline constexpr const char* COINS_TEXT = "CoinsText";
inline constexpr const char* COIN_ICON = "CoinIcon";
// Distinct from LevelUpNumber further down, which belongs to the level-up names.
inline constexpr const char* LEVEL_NUMBER = "LevelNumber";
inline constexpr const char* LEVEL_XP = "LevelXp";
inline constexpr const char* GAME_TITLE = "GameTitle";
inline constexpr const char* SCREEN_TITLE = "ScreenTitle";
// The two menu panels are alternatives: GoBackToMenu() shows the one with the tutorial when the
// SHOW_HELP preference is 1, otherwise this one.
inline constexpr const char* MENU_PANEL = "MenuPanel";
inline constexpr const char* MENU_PANEL_HELP = "MenuPanelHelp";
inline constexpr const char* QUICK_MATCH_BUTTON = "QuickMatchButton";
inline constexpr const char* PRIVATE_MATCH_BUTTON = "PrivateMatchButton";
// The text has "Game" in it although the constant's name does not, so search for the constant and
// not for a guessed string.
inline constexpr const char* OFFLINE_BUTTON = "OfflineGameButton";
inline constexpr const char* TUTORIAL_BUTTON = "TutorialButton";
inline constexpr const char* REWARD_CONTAINER = "RewardContainer";
inline constexpr const char* WATCH_AD_BUTTON = "WatchAdButton";
inline constexpr const char* INVITE_BUTTON = "InviteButton";
inline constexpr const char* SETTINGS_BUTTON = "SettingsButton";
inline constexpr const char* LEADERBOARD_BUTTON = "LeaderBoardButton";
inline constexpr const char* HELP_BUTTON = "HelpButton";

// --- Mode screens ---
inline constexpr const char* CLOSE_BET_PANEL = "CloseBetPanel";
// MenuManager shows and hides the stake panel and its close button together.
inline constexpr const char* BET_PANEL = "BetPanel";
// The number in each stake name matches a stake constant of MenuManager, from COIN_250 to
// COIN_2500. A changed stake needs both places changed.
inline constexpr const char* BET_250 = "Bet250";
inline constexpr const char* BET_500 = "Bet500";
inline constexpr const char* BET_1000 = "Bet1000";
inline constexpr const char* BET_2500 = "Bet2500";
// All four marks share this name, so only the parent button tells which stake a mark stands for.
inline constexpr const char* SELECTED_MARK = "Selected";  // child of each stake button
// Play and create-room exclude each other: the quick-match screen shows the first and hides the
// second, the private screen the reverse.
inline constexpr const char* PLAY_BUTTON = "PlayButton";
inline constexpr const char* JOIN_PANEL = "JoinPanel";
inline constexpr const char* CREATE_ROOM_BUTTON = "CreateRoomButton";
inline constexpr const char* JOIN_ROOM_BUTTON = "JoinRoomButton";
inline constexpr const char* PLAYER_COUNT_LIST = "PlayerCountList";

// --- Panels over the menu ---
inline constexpr const char* ROOM_ID_PANEL = "RoomIdPanel";
inline constexpr const char* ROOM_NAME_FIELD = "RoomNameField";
inline constexpr const char* ROOM_CODE_MESSAGE = "RoomCodeMessage";
inline constexpr const char* JOIN_CONFIRM_BUTTON = "JoinConfirmButton";
// Names no particular panel, so a search of the whole scene could meet the wrong one if several
// panels use it.
inline constexpr const char* CLOSE_BUTTON = "CloseButton";
inline constexpr const char* NO_COINS_PANEL = "NoCoinsPanel";
inline constexpr const char* WATCH_AD_COIN = "WatchAdCoin";
inline constexpr const char* WATCH_VIDEO_BUTTON = "WatchVideoButton";
inline constexpr const char* WATCH_AD_PANEL = "WatchAdPanel";
// The spelling "Add" follows MenuManager's field watchAddMessage. Correcting the text alone would
// break any lookup that spells it out.
inline constexpr const char* WATCH_AD_MESSAGE = "WatchAddMessage";
// "Ap" likewise follows the field watchApXp.
inline constexpr const char* WATCH_AD_XP = "WatchApXp";
inline constexpr const char* INVITE_PANEL = "InvitePanel";
inline constexpr const char* FACEBOOK_XP = "FacebookXp";
inline constexpr const char* INVITE_XP = "InviteXp";
inline constexpr const char* SEND_INVITE_BUTTON = "SendInviteButton";
inline constexpr const char* SHARE_FACEBOOK_BUTTON = "ShareFacebookButton";
inline constexpr const char* AD_REWARDED_PANEL = "AdRewardedPanel";
inline constexpr const char* REWARD_MESSAGE = "message";  // the names the reward message looks for
// Lower case like "message" above, and it must stay so: MenuManager describes the reward panel's
// children by exactly these two names.
inline constexpr const char* REWARD_XP = "xp";
inline constexpr const char* OK_BUTTON = "OkButton";
inline constexpr const char* AD_REWARDED_RETRY_PANEL = "AdRewardedRetryPanel";
inline constexpr const char* RETRY_BUTTON = "RetryButton";
inline constexpr const char* FORCE_UPDATE_PANEL = "ForceUpdatePanel";
inline constexpr const char* UPDATE_BUTTON = "UpdateButton";
inline constexpr const char* SETTINGS_PANEL = "SettingsPanel";
inline constexpr const char* AUDIO_TOGGLE = "AudioToggle";
inline constexpr const char* VIBRATION_TOGGLE = "VibrationToggle";
inline constexpr const char* FACEBOOK_BUTTON = "FacebookButton";
inline constexpr const char* RATE_BUTTON = "RateButton";
inline constexpr const char* LIKE_BUTTON = "LikeButton";
inline constexpr const char* FOLLOW_BUTTON = "FollowButton";
inline constexpr const char* SHARE_APP_BUTTON = "ShareAppButton";
inline constexpr const char* RATE_US_PANEL = "RateUsPanel";
inline constexpr const char* RATE_LATER_BUTTON = "RateLaterButton";
inline constexpr const char* QUIT_PANEL = "QuitPanel";
inline constexpr const char* QUIT_BUTTON = "QuitButton";
inline constexpr const char* CANCEL_QUIT_BUTTON = "CancelQuitButton";
inline constexpr const char* LEADERBOARD_WINDOW = "LeaderBoardWindow";  // the shade and box around the board
inline constexpr const char* CLEAR_BUTTON = "ClearButton";
inline constexpr const char* LEVEL_UP_BACKGROUND = "LevelUpBackground";
inline constexpr const char* LEVEL_UP_PANEL = "LevelUpPanel";
// Kept apart from LevelNumber in the home screen's group, so that a lookup by name cannot mix up
// the two labels.
inline constexpr const char* LEVEL_UP_NUMBER = "LevelUpNumber";
inline constexpr const char* LEVEL_UP_PARTICLE = "LevelUpParticle";
inline constexpr const char* COLLECT_BUTTON = "CollectButton";

// --- Texts of the scene ---
inline constexpr const char* QUICK_MATCH_TEXT = "QUICK MATCH";
// Same words as MenuManager::PRIVATE_MATCH_TITLE but a separate constant; a new wording has to be
// entered in both.
inline constexpr const char* PRIVATE_MATCH_TEXT = "PRIVATE MATCH";
inline constexpr const char* OFFLINE_TEXT = "OFFLINE GAME";
inline constexpr const char* TUTORIAL_TEXT = "HOW TO PLAY";
// The line break is part of the text, so the label needs room for two lines.
inline constexpr const char* RETRY_TEXT = "No video is ready yet.\nPlease try again.";

}  // namespace tablaro::menunames
