/*
 * Holds the strings that tie the scene builder to the code that looks objects up.
 * buildMultiplayerScene creates objects under many of these names, and layOutResults finds parts
 * of the result panels by them. Constants ending in PREFIX are completed with a number at the
 * point of use. Near the end come tags, which mark kinds of objects, and the names of timers; a
 * few constants are texts shown to the player instead of names.
 */
#pragma once
// Names of the "multiplayer" scene's objects and of PhotonManager's timers, in
// one place so that a typo is a compile error.
namespace tablaro::multiplayer {

inline constexpr const char* SCENE = "multiplayer";

// --- objects
inline constexpr const char* PHOTON_MANAGER = "PhotonManager";
// Parent of the templates card_0 to card_107 and of the back view. It is made inactive, since its
// children are patterns for cards and not cards on the table.
inline constexpr const char* CARD_TEMPLATES = "VornCardsViews";
// Holds wild_0 to wild_3, one face per colour from RED to BLUE, each with cardId -1 because a face
// is not a card of the deck. WILD_FOUR_FACES does the same with wild4_0 to wild4_3.
inline constexpr const char* WILD_FACES = "VornWildCardsViews";
inline constexpr const char* WILD_FOUR_FACES = "VornWildFourCardsViews";
inline constexpr const char* BACK_VIEW = "BackView";
inline constexpr const char* DECK = "DeckPosition";
inline constexpr const char* DISCARD = "DiscardContainer";
// Starts at the same point as BOTTOM_PLAYER_LOCATION and replaces the container of seat view 0, so
// a change of layout has to move both.
inline constexpr const char* HAND = "VornCardContainer";
inline constexpr const char* SEARCHING_PANEL = "SearchingPanel";
inline constexpr const char* SEARCHING_MESSAGE = "SearchingMessage";
inline constexpr const char* SHARE_PANEL = "ShareRoomIdPanel";
inline constexpr const char* MATCH_CODE = "MatchCode";
inline constexpr const char* SHARE_BUTTON = "ShareButton";
inline constexpr const char* SHARE_FACEBOOK_BUTTON = "ShareFacebookButton";
inline constexpr const char* PLAY_WITH_FRIEND = "PlayWithFriend";
inline constexpr const char* DEAL_MESSAGE = "DealMessage";
inline constexpr const char* ROOM_JOIN_FAILED_PANEL = "RoomJoinFailedPanel";
inline constexpr const char* ROOM_JOIN_FAILED_OK = "RoomJoinFailedOk";
inline constexpr const char* CARD_HIGHLIGHTS = "CardHighlights";
inline constexpr const char* COLOR_PICKER = "ColorPickerPanel";
// The four buttons follow the enum order RED, YELLOW, GREEN, BLUE. The builder pairs names,
// callbacks and tints by index, so reordering one array alone would give a button the wrong
// colour.
inline constexpr const char* COLOR_RED = "RedButton";
inline constexpr const char* COLOR_YELLOW = "YellowButton";
inline constexpr const char* COLOR_GREEN = "GreenButton";
inline constexpr const char* COLOR_BLUE = "BlueButton";
inline constexpr const char* VORN_BUTTON = "VornButton";
// Challenges a missing call through ChallengeVornPlayer; CHALLENGE_YES and CHALLENGE_NO answer the
// draw-four question.
inline constexpr const char* CHALLENGE_BUTTON = "ChallengeButton";
inline constexpr const char* CHALLENGE_PANEL = "ChallengePanel";
inline constexpr const char* CHALLENGE_YES = "ChallengeYes";
inline constexpr const char* CHALLENGE_NO = "ChallengeNo";
inline constexpr const char* CHAT_BUTTON = "ChatButton";
// Shares its place and parent with CHAT_BUTTON, and both start hidden; shown together they would
// overlap.
inline constexpr const char* CHAT_CLOSE_BUTTON = "ChatCloseButton";
inline constexpr const char* CHAT_MESSAGE_PANEL = "ChatMessagePanel";
// Even numbers fill the left column and odd ones the right, two to a row: ChatMessage5 lands at x
// 1.2, y 1.15 - 0.55 * 2 = 0.05.
inline constexpr const char* CHAT_MESSAGE_PREFIX = "ChatMessage";  // ChatMessage0 .. 7, the ready-made ones
inline constexpr const char* MESSAGE_BOX = "MessageBox";
inline constexpr const char* SEND_MESSAGE_BUTTON = "SendMessageButton";
inline constexpr const char* MUTE_PANEL = "MutePanel";
inline constexpr const char* MUTE_BUTTON = "MuteButton";
inline constexpr const char* MUTE_DETAIL = "MuteDetail";
inline constexpr const char* MUTE_CLOSE = "MuteClose";
inline constexpr const char* MENU_BUTTON = "MenuButton";
inline constexpr const char* QUIT_MENU_PANEL = "QuitMenuPanel";
// Its local offset (1.35, 3.6) cancels the menu panel's (-1.35, -3.6), so it covers the whole
// 5.625 by 10 table. It is drawn one layer below the menu, which keeps the menu's own buttons on
// top.
inline constexpr const char* QUIT_MENU_OUTSIDE = "QuitMenuOutside";
inline constexpr const char* QUIT_MENU_QUIT = "QuitMenuQuit";
inline constexpr const char* QUIT_MENU_CANCEL = "QuitMenuCancel";
inline constexpr const char* QUIT_PANEL = "QuitPanel";
inline constexpr const char* QUIT_MESSAGE = "QuitMessage";
inline constexpr const char* QUIT_SUB_MESSAGE = "QuitSubMessage";
inline constexpr const char* QUIT_OK = "QuitOk";
inline constexpr const char* QUIT_CANCEL = "QuitCancel";
inline constexpr const char* NO_INTERNET_PANEL = "NoInternetPanel";
inline constexpr const char* NO_INTERNET_OK = "NoInternetOk";
inline constexpr const char* NO_INTERNET_OFFLINE = "NoInternetOffline";
inline constexpr const char* VORN_TEXT = "VornTextMessage";
inline constexpr const char* CHALLENGE_MESSAGE = "ChallengeMessage";
inline constexpr const char* RIGHT_ARROW = "RightArrow";
inline constexpr const char* LEFT_ARROW = "LeftArrow";
inline constexpr const char* MAIN_CAMERA = "MainCamera";
inline constexpr const char* RED_PARTICLE = "RedParticle";
inline constexpr const char* YELLOW_PARTICLE = "YellowParticle";
inline constexpr const char* GREEN_PARTICLE = "GreenParticle";
inline constexpr const char* BLUE_PARTICLE = "BlueParticle";
inline constexpr const char* LOG_TEXT = "LogTextView";
inline constexpr const char* OFFLINE_AVATAR = "OfflineAvatar";
inline constexpr const char* BOTTOM_LOADER = "BottomCenterLoader";
inline constexpr const char* PROFILE_PIC = "ProfilePic";
inline constexpr const char* CHAT_BOTTOM = "ChatMessageBottom";
inline constexpr const char* BOTTOM_MEDAL = "BottomMedal";
inline constexpr const char* SEAT_VIEW_PREFIX = "PlayerView";  // PlayerView0 .. PlayerView4
inline constexpr const char* BOTTOM_PLAYER_LOCATION = "BottomPlayerLocation";
inline constexpr const char* TOP_LEFT_LOCATION = "TopLeftLocation";
inline constexpr const char* TOP_RIGHT_LOCATION = "TopRightLocation";
inline constexpr const char* TOP_LEFT_LOCATION_IPAD = "TopLeftLocationiPad";
inline constexpr const char* TOP_RIGHT_LOCATION_IPAD = "TopRightLocationiPad";
inline constexpr const char* CANVAS_SCALE = "CanvasScale";
inline constexpr const char* TIMER_VIEW = "TimerView";

// --- result panel (made by buildResultViews, core/results_scene.h)
inline constexpr const char* GAME_OVER_PANEL = "GameOverPanel";
inline constexpr const char* GAME_OVER_PARTICLE = "GameOverParticle";
inline constexpr const char* GAME_OVER_RANK_PREFIX = "GameOverRank";  // GameOverRank0 .. 3
inline constexpr const char* VORN_GAME_OVER_PANEL = "VornGameOverPanel";
inline constexpr const char* VORN_GAME_OVER_PARTICLE = "VornGameOverParticle";
inline constexpr const char* VORN_COINS = "VornCoins";
inline constexpr const char* VORN_XPS = "VornXps";
// Counts from 1, while GAME_OVER_RANK_PREFIX and the two WINNING prefixes count from 0, so a
// zero-based index needs 1 added here.
inline constexpr const char* PODIUM_PREFIX = "PlayerPosition";  // PlayerPosition1 .. 4
inline constexpr const char* DOUBLE_COINS_UI = "DoubleCoinsUI";
// layOutResults tests this lookup and its others on the result panels for null, so a string that
// matches no object leaves that part unstyled without an error.
inline constexpr const char* DOUBLE_COINS_BUTTON = "DoubleCoinsButton";
inline constexpr const char* REWARDED_VIDEO_UI = "RewardedVideoUI";
inline constexpr const char* REWARDED_VIDEO_BUTTON = "RewardedVideoButton";
inline constexpr const char* WATCH_AD_MESSAGE = "WatchAddMessage";
inline constexpr const char* WATCH_AD_XP = "WatchApXp";
inline constexpr const char* SHARE_SCORE_BUTTON = "ShareScoreButton";
// The result panel's way back to the menu.
inline constexpr const char* RESULT_HOME_BUTTON = "ResultHomeButton";
inline constexpr const char* AD_REWARDED_PANEL = "AdRewardedPanel";
inline constexpr const char* AD_REWARDED_OK = "AdRewardedOk";
// Looked up from adRewardedPanel and not from the whole scene, as REWARD_XP is, so such a short
// name only has to be unique inside that panel.
inline constexpr const char* REWARD_MESSAGE = "message";  // children of AdRewardedPanel
inline constexpr const char* REWARD_XP = "xp";
inline constexpr const char* AD_REWARDED_RETRY_PANEL = "AdRewardedRetryPanel";
inline constexpr const char* AD_REWARDED_RETRY = "AdRewardedRetry";
// The result panel's title (the local player's place) and the dialogs' texts.
inline constexpr const char* RESULT_PLACE = "ResultPlace";
inline constexpr const char* DIALOG_CAPTION = "caption";
inline constexpr const char* DIALOG_MESSAGE = "retryMessage";
inline constexpr const char* REWARD_CAPTION_TEXT = "Reward";
inline constexpr const char* RETRY_CAPTION_TEXT = "No video";
inline constexpr const char* RETRY_MESSAGE_TEXT = "No video can be shown now.\nPlease try again later.";
inline constexpr const char* WINNING_COINS_PREFIX = "WinningCoins";  // WinningCoins0 .. 3
inline constexpr const char* WINNING_XPS_PREFIX = "WinningXps";      // WinningXps0 .. 3

// --- tags
inline constexpr const char* TAG_CARD = "card";
// Set on the DECK object, while the card templates carry TAG_CARD, so the two kinds can be told
// apart without comparing names.
inline constexpr const char* TAG_DECK = "deck";

// --- timers of PhotonManager
inline constexpr const char* TIMER_BEGIN_GAME = "beginGame";
// A different timer from TIMER_SHOW_VORN_GAME_OVER. The case of the first letter varies among the
// timer strings and counts when strings are compared, so use the constants and not retyped text.
inline constexpr const char* TIMER_SHOW_GAME_OVER = "ShowGameOver";
inline constexpr const char* TIMER_HIDE_CHALLENGE = "HideChallengeButton";
inline constexpr const char* TIMER_SHAKE_CAMERA = "shakeCamera";
inline constexpr const char* TIMER_BOTS = "onlinePlayersNotFound";
inline constexpr const char* TIMER_ADD_BOT = "AddOfflinePlayer";
inline constexpr const char* TIMER_BOT_TURN = "OnBotsTurn";
inline constexpr const char* TIMER_BOT_CHALLENGE = "letBotChallengePlayer";
inline constexpr const char* TIMER_BOT_COLOR = "makeBotChooseColor";
inline constexpr const char* TIMER_CREATE_ROOM = "createRoom";
inline constexpr const char* TIMER_SHOW_VORN_GAME_OVER = "showVornGameOver";

}  // namespace tablaro::multiplayer
