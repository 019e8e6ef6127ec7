/*
 * Holds constants and no logic: object names, animator parameters, timer names and the texts the
 * player reads. The scene builder gives the object names to what it creates and stores pointers to
 * most of those objects in GameManager, which then works through the pointers. GameManager passes
 * the timer names to invoke and cancelInvoke, so a timer must be started and cancelled under the
 * same constant. Being inline constexpr, the constants can be included in many source files
 * without clashing definitions.
 */
#pragma once
// Names of the "offline" scene's objects and of GameManager's timers, in one
// place so that the builder, the controller, the tests and the simulator
// cannot disagree on a spelling.
namespace tablaro::offline {

inline constexpr const char* SCENE = "offline";
inline constexpr const char* MENU_SCENE = "menu";

// --- Objects ---
inline constexpr const char* GAME_MANAGER = "GameManager";
inline constexpr const char* CARD_TEMPLATES = "cards";  // holder of the 52 templates
inline constexpr const char* SPADE_CONTAINER = "spadeContainer";
inline constexpr const char* HEART_CONTAINER = "heartContainer";
// Spelled like the GameManager field that points to the object, as are cardDesitnation and
// hithelpPanel below.
inline constexpr const char* CLUBES_CONTAINER = "clubesContainer";
inline constexpr const char* DIAMOND_CONTAINER = "diamondContainer";
// An object without a picture; its position is where the user's card lands on the table.
inline constexpr const char* CARD_DESITNATION = "cardDesitnation";
// The computer's cards fly out from here, and the cards it picks up fly back to the same place.
inline constexpr const char* COMPUTER_CARD_START_LOCATION = "computerCardStartLocation";
inline constexpr const char* COMPUTER_CARD_LOCATION = "computerCardLocation";
inline constexpr const char* DEFAULT_CARDS = "defaultCards";  // holder of the face-down views
// Parent of the defaultCards holder, so hiding it hides the whole face-down row.
inline constexpr const char* COMP_CARD_CONTAINER = "compCardContainer";
inline constexpr const char* CARD_HOLDER = "cardHolder";
inline constexpr const char* CLOSE_BUTTON = "closeButton";
inline constexpr const char* ADD_BUTTON = "addButton";
inline constexpr const char* PUSH_BUTTON = "pushButton";
// Appears once a card is chosen, above the deal button.
inline constexpr const char* ARROW_IMAGE = "arrowImage";
inline constexpr const char* MOVE_CONTAINER = "moveContainer";
inline constexpr const char* DEAL_MESSAGE = "dealMessage";
inline constexpr const char* YOU_WIN_PANEL = "youWinPanel";
inline constexpr const char* WIN_PARTICLE = "winParticle";
inline constexpr const char* GAME_OVER_PANEL = "gameOverPanel";
inline constexpr const char* TROPHY = "trophy";
inline constexpr const char* WIN_COINS = "winCoins";
inline constexpr const char* XPS = "xps";
inline constexpr const char* RESULT_TITLE = "resultTitle";
inline constexpr const char* PLAYER_NAME = "playerName";
inline constexpr const char* PROFILE_PIC = "profilePic";
// The picture inside the game over panel; profilePic is the one on the table.
inline constexpr const char* WIN_PROFILE_PIC = "winProfilePic";
inline constexpr const char* HOME_BUTTON = "homeButton";
inline constexpr const char* RETRY_BUTTON = "retryButton";
// While this dialog is open touchAt ignores the cards, as it does for the game over panel and the
// two hit hints.
inline constexpr const char* QUIT_DIALOG = "quitDialog";
inline constexpr const char* QUIT_MESSAGE = "quitMessage";
inline constexpr const char* QUIT_BUTTON = "quitButton";
inline constexpr const char* CANCEL_QUIT_BUTTON = "cancelQuitButton";
inline constexpr const char* CANVAS = "canvas";  // carries canvasScaleAnimator

// Tutorial panels and their buttons.
inline constexpr const char* INITIAL_HELP_PANEL = "initialHelpPanel";
inline constexpr const char* NEXT_HELP_BUTTON = "nextHelpButton";
inline constexpr const char* CARD_HELP_PANEL = "cardHelpPanel";
inline constexpr const char* BEGIN_BUTTON = "beginButton";
inline constexpr const char* YOUR_CARDS_PANEL = "yourCardsPanel";
inline constexpr const char* OK_CARD_HELP_BUTTON = "okCardHelpButton";
// Its OK button also chooses the ace of spades, through shiftAceToRight.
inline constexpr const char* ACE_CARDS_PANEL = "aceCardsPanel";
inline constexpr const char* OK_CARD_ACE_HELP_BUTTON = "okCardAceHelpButton";
inline constexpr const char* DEAL_BUTTON_PANEL = "dealButtonPanel";
inline constexpr const char* OK_DEAL_BUTTON_HELP_BUTTON = "okDealButtonHelpButton";
inline constexpr const char* USER_TURN_PANEL = "userTurnPanel";
inline constexpr const char* USER_TURN_OK_BUTTON = "userTurnOkButton";
inline constexpr const char* HIT_HELP_PANEL = "hithelpPanel";
inline constexpr const char* HIT_HELP_OK_BUTTON = "hitHelpOkButton";
inline constexpr const char* OPPONENT_HIT_HELP_PANEL = "opponentHithelpPanel";
inline constexpr const char* OPPONENT_HIT_BUTTON = "opponentHitButton";
inline constexpr const char* DEAL_DIALOG = "dealDialog";
inline constexpr const char* OK_DEAL_DIALOG_BUTTON = "okDealDialogButton";

// --- Animator parameters ---
inline constexpr const char* TRIGGER_MOVE = "move";
inline constexpr const char* BOOL_SLIDE = "slide";

// --- Timers of GameManager ---
inline constexpr const char* TIMER_START_NEXT_ROUND = "startNextRound";
inline constexpr const char* TIMER_COMPUTER_RANDOM_MOVE = "computerRandomMove";
// Brings the deal button back a quarter of a second after the user's pick-up has ended.
inline constexpr const char* TIMER_SHOW_PUSH_CONTROL = "showPushControl";
inline constexpr const char* TIMER_CLEAR = "clear";
inline constexpr const char* TIMER_RESET_SLIDER = "resetSlider";
inline constexpr const char* TIMER_SHOW_GAME_OVER_PANEL = "showGameOverPanel";
inline constexpr const char* TIMER_SHOW_AD = "showAd";
inline constexpr const char* TIMER_DISTRIBUTE = "distributeCards";    // next card of the deal
inline constexpr const char* TIMER_DESTROY_TRICK = "destroyTrick";    // cleared trick's views
// Fires 2.1 seconds after the pick-up begins, so the views outlast their flight to the computer.
inline constexpr const char* TIMER_DESTROY_PICKED = "destroyPickedUp";  // views the computer took
// Cancelled as soon as either side plays a card, since the message is cleared then.
inline constexpr const char* TIMER_CLEAR_DEAL_MESSAGE = "clearDealMessage";  // the strip's time is up

// --- Texts the player sees ---
inline constexpr const char* NOT_ALL_DEALT_MESSAGE = "All cards are not distributed\n in a 2-player game";
// The escapes are the UTF-8 bytes of the curly quotes. The literal is split before DEAL because a
// hex escape takes in every hex digit that follows, and D is one.
inline constexpr const char* CHOOSE_ANY_MESSAGE = "Choose a card before pressing \xE2\x80\x98" "DEAL\xE2\x80\x99";
// Replaces the quit dialog's usual question when the tutorial runs; the button caption below
// changes with it.
inline constexpr const char* TUTORIAL_QUIT_MESSAGE = "Do you want to\nexit the tutorials?";
inline constexpr const char* TUTORIAL_QUIT_BUTTON = "Exit";
inline constexpr const char* WIN_COINS_TEXT = "250 coins";
inline constexpr const char* WIN_XP_TEXT = "200 XP";
inline constexpr const char* LOSE_COINS_TEXT = "0 coins";
inline constexpr const char* LOSE_XP_TEXT = "50 XP";
inline constexpr const char* USER_WON_TITLE = "You won!";
inline constexpr const char* COMPUTER_WON_TITLE = "The computer won";

}  // namespace tablaro::offline
