#pragma once
// The table controller of the "multiplayer" scene. It owns one match: the match
// state (a plain value the rules in core/ change), the seat records and the card
// views. Every change of the match arrives as a room event; handleVornEvent
// checks it, applies it to the state first and to the views second, and on the
// master raises what the rules ask for next.
//
// Its definitions live in files by concern:
//   core/photon_manager.cpp            lifecycle, room listener, event dispatch
//   core/photon_manager_deal.cpp       deal, shuffle, begin card, rebuilds
//   core/photon_manager_turns.cpp      turn order and card effects
//   core/photon_manager_play.cpp       the local turn: laying, wild colours, drawing
//   core/photon_manager_calls.cpp      the call, challenges and fines
//   core/photon_manager_results.cpp    the end of the match (hooks completed by the results)
//   rooms/photon_manager_connection.cpp  connecting and entering rooms
//   rooms/photon_manager_seating.cpp     seats, bot fill-in, match start
//   rooms/photon_manager_bots.cpp        bot decisions
//   table/photon_manager_layout.cpp      seat views and hand layout entry points
//   table/photon_manager_motion.cpp      timed card motions
//   table/photon_manager_input.cpp       touch input and the per-frame step
//
// The room client is a service of the context: ctx.service<rooms::RoomClient>(),
// installed with installRoomClient (rooms/room_setup.h), which also registers the
// client's service() as a frame poller. The controller makes itself the client's
// listener while it lives.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/card.h"
#include "core/match_state.h"
#include "core/vorn_events.h"
#include "platform/engine/component.h"
#include "platform/engine/components.h"
#include "platform/rooms/room_client.h"
#include "rooms/game_player.h"
#include "rooms/offline_avatar.h"
#include "table/turn_timer.h"
#include "table/vorn_card_transform.h"

namespace tablaro {

class PhotonManager : public Behaviour {
public:
    // ---------------------------------------------------------------- constants
    static constexpr int32_t ROOM_ID_DOESNT_EXISTS = -1;
    static constexpr const char* GAME_STARTING = "Starting the game...\nPlease wait";
    static constexpr const char* SEARCHING_FOR_PLAYERS = "Searching For Players...";

    // ------------------------------------------------------ settings (scene may override)
    int TOTAL_VORN_CARDS_TO_EACH_PLAYER = 7;
    int BOT_DELAY_MIN = 5;  // seconds, whole
    int BOT_DELAY_MAX = 10; // excluded
    float TURN_DELAY = 60;
    float CAMERA_SHAKE_DELAY = 0.5f;
    float SHOW_GAME_OVER_SCREEN = 5;
    int BOTS_START_TIME = 15;
    // Seats the bot fill-in completes (4; the simulator plays smaller tables).
    int botFillSeats = 4;
    int maxPlayers = 4;
    std::string gameVersion = "vorn_dev";
    int loglevel = 1;

    // ------------------------------------------------------------- the match
    MatchState match;
    std::vector<int32_t> content;  // payload of the last DRAWN_BEGIN_CARD
    bool IsBeginCard = false;

    // --- local turn
    bool isVornPlayerTurn = false;
    int32_t lastWildCard = 0;
    bool isDrawFourWildCard = false;
    std::vector<GameObject*> playableVornCards;
    GameObject* pushedCard = nullptr;
    std::map<int32_t, GameObject*> instantiatedVornCards;

    // --- seats
    std::vector<GamePlayer> gamePlayers;
    int playerIndex = 0;
    std::map<int32_t, OfflinePlayer> vornOfflinePlayers;
    std::map<int32_t, GamePlayerInfo> gamePlayerInfos;
    int32_t thisPlayerId = -1;
    bool OfflinePlayerAdded = false;
    bool nonMasterCanStartGame = false;
    int32_t roomId = ROOM_ID_DOESNT_EXISTS;
    bool leaveRoom = false;
    bool isNewMaster = false;
    bool isRewarded = false;

    // --- layout and motion
    std::map<GameObject*, VornCardTransform> horizontalCards;
    std::map<GameObject*, VornCardTransform> drawnCards;
    bool isCircular = true;
    Image* currentLoader = nullptr;

    // --- touch input (table/photon_manager_input.cpp)
    GameObject* userTouchedCard = nullptr;   // the playable card being dragged
    Vec3 vornCardOriginalPosition{};         // its local position when the touch began
    Vec3 touchedCardInitialLocation{};       // its world position when the touch began
    Vec3 initialTouchPosition{};             // world point of the touch when it began
    bool canPushCard = false;                // the drag went far enough to lay the card
    // The pick-up sound of a playable card (a name for AudioManager::PlaySound).
    std::string audioSource = "hit";

    // --- timed motions (table/photon_manager_motion.cpp): a flag, a clock and
    // a duration each. The four single-card motions share `duration` and
    // `endDuration`; the two flights from the deck share drawnCards.
    bool animateVornFromDeckToPlayer = false;
    float deckToPlayerduration = 0, deckToPlayerdurationEndDuration = 1.0f;
    bool animateVornFromDeckToOtherPlayer = false;
    float deckToOtherPlayerduration = 0, deckToOtherPlayerendDuration = 1.5f;
    bool animateVornFromDeckToDiscardPile = false;
    bool animatePushedVornCard = false;
    bool animatePushedVornWildCard = false;
    bool animateVornFromPlayerToDiscardPile = false;
    float duration = 0, endDuration = 0.5f;
    GameObject* deckToPlayerCard = nullptr;         // the card flying from the deck to the pile
    GameObject* playerToDiscardPileCard = nullptr;  // another seat's card flying to the pile
    bool animateCircularToHorizontal = false;
    float circularToHorizontalduration = 0, circularToHorizontalEndDuration = 0.25f;
    bool animatePlayableVornCards = false;
    float playableVornCardduration = 0, playableVornCardEndduration = 0.5f;
    static constexpr float PLAYABLE_CARD_LIFT_Y = 1.4f;
    static constexpr float DRAG_THRESHOLD = 0.5f;  // world units, up or down
    // A card being dragged is drawn above the discard pile it is dragged onto.
    static constexpr int DRAGGED_CARD_SORTING_ORDER = 200;

    // --- screen adaptation (table/photon_manager_layout.cpp)
    GameObject* bottomplayerlocation = nullptr;  // where the local hand lies (a canvas point)
    GameObject* topLeftLocation = nullptr;
    GameObject* topRightLocation = nullptr;
    GameObject* topLeftLocationiPad = nullptr;
    GameObject* topRightLocationiPad = nullptr;
    Animator* canvasScaleAnimator = nullptr;
    Label* TimerView = nullptr;
    std::vector<std::string> avatars;  // sprite names of the built-in avatar pictures
    // The remaining seconds of the current turn, from the turn timer once one
    // is added to the table; empty while none exists.
    std::function<float()> remainingTurnSeconds;
    // Panels that take every touch while open.
    GameObject* chatMessagePanel = nullptr;
    GameObject* quitPanel = nullptr;
    GameObject* gameOverView = nullptr;

    // ---------------------------------------------------------- scene references
    std::vector<GameObject*> vornCardsViews;          // 108 templates by id
    std::vector<GameObject*> vornWildCardsViews;      // coloured WILD_CARD faces
    std::vector<GameObject*> vornWildFourCardsViews;  // coloured DRAW_FOUR faces
    GameObject* backView = nullptr;
    GameObject* deckPosition = nullptr;
    GameObject* discardContainer = nullptr;
    GameObject* vornCardContainer = nullptr;  // the local hand
    std::vector<GamePlayerView> playerViews;
    Image* bottomCenterLoader = nullptr;
    Image* profilePic = nullptr;
    GameObject* chatMessageBottom = nullptr;
    GameObject* bottomMedal = nullptr;
    GameObject* searchingPanel = nullptr;
    Label* searchingMessage = nullptr;
    GameObject* shareRoomIdPanel = nullptr;
    Label* matchcode = nullptr;
    GameObject* playWithFriend = nullptr;
    Label* dealMessage = nullptr;
    Animator* dealMessageAnimator = nullptr;
    GameObject* roomJoinFailedPanel = nullptr;
    GameObject* cardHighlights = nullptr;
    GameObject* colorPickerPanel = nullptr;
    GameObject* vornButton = nullptr;
    GameObject* challengeButton = nullptr;
    GameObject* challengePanel = nullptr;
    GameObject* chatButton = nullptr;
    Label* vornTextMessage = nullptr;
    Animator* textAnimator = nullptr;
    Label* challengeMessage = nullptr;
    Animator* challengeAnimator = nullptr;
    Animator* rightArrowAnim = nullptr;
    Animator* leftArrowAnim = nullptr;
    Animator* cameraAnim = nullptr;
    ParticleEffect* redParticle = nullptr;
    ParticleEffect* yellowParticle = nullptr;
    ParticleEffect* greenParticle = nullptr;
    ParticleEffect* blueParticle = nullptr;
    Label* logTextView = nullptr;
    OfflineAvatar* offlineAvatar = nullptr;

    // --- sharing: the store link of the invitation, and the facilities the
    // scene connects (the system share sheet; the social network's app request
    // with message, data, title and at most that many recipients).
    std::string shareUrl;
    std::string lastShareText;
    std::function<void(const std::string& text)> shareText;
    std::function<void(const std::string& message, const std::string& data,
                       const std::string& title, int maxRecipients)>
        appRequest;

    // Called after every event that reached handleVornEvent, accepted or not,
    // once its receipt steps ran (tests and the simulator check copies here).
    std::function<void(uint8_t code, const EventContent& content, int32_t sender, bool accepted)>
        onVornEventApplied;

    PhotonManager();
    ~PhotonManager() override;
    static PhotonManager* getInstance();

    // ------------------------------------------------------------ lifecycle
    void awake() override;
    void start() override;
    void update(float deltaTime) override;
    // Busy while a card motion runs or a card is being dragged.
    double quietUntil() const override;
    void onDestroy() override;

    // ------------------------------------------------------------ room access
    rooms::RoomClient* room() const;
    bool isMaster() const;
    int32_t localId() const { return thisPlayerId; }
    bool isLocal(int32_t playerId) const { return playerId >= 0 && playerId == thisPlayerId; }
    // Raises a card game event to every member, this client included.
    void raise(uint8_t code, const EventContent& eventContent);
    void raiseAll(const std::vector<OutgoingEvent>& events);
    void logLine(const std::string& line);

    // ------------------------------------------------------------ events
    void handleVornEvent(uint8_t code, const EventContent& eventContent, int32_t senderId);

    // ------------------------------------------------------------ deal
    void distributeVornCards();
    void shuffleVornCards(std::vector<int32_t>& deck);
    void drawCardFromDrawPile();
    void beginGame();
    void shuffleDiscardPileAndCreateDrawPile();
    std::vector<int32_t> drawTwoCards();
    std::vector<int32_t> drawFourCards();
    std::vector<int32_t> drawSixCards();
    static void convertArrayToList(std::vector<int32_t>& list, const std::vector<int32_t>& array);
    void convertPlayerCardstoList(std::vector<int32_t>& list, const std::vector<int32_t>& array);
    std::vector<int32_t> saveOtherPlayersCards(uint8_t code, const std::vector<int32_t>& array);

    // ------------------------------------------------------------ turns
    void WhoShouldBeginTheGame();
    void InstantiateColoredWildDrawFourCard(int32_t colour);
    void ShowVornMessage(const std::string& text);
    void showDraw2Animation();

    // ------------------------------------------------------------ local turn
    void movePlayableCardsUp(int32_t value, int32_t colour);
    void movePlayableCardsUpAndHorizontal(int32_t value, int32_t colour);
    void pushVornCard(int32_t card, GameObject* view);
    void sendVornCard(int32_t card, GameObject* view);
    void showColorSelector(int32_t vornCard, GameObject* pushedVornCard);
    void showColorSelector(int32_t vornCard);
    void OnRedColorSelected();
    void OnYellowColorSelected();
    void OnGreenColorSelected();
    void OnBlueColorSelected();
    void OnColorSelected();
    void sendWildCards(int32_t card);
    void onSelectedColor(int32_t colour);
    int32_t checkPlayerHasSameColorCards(int32_t player, const Card& onTop) const;
    void DrawCardFromDeck();
    bool isLastMoveableCards(int32_t player) const;
    // Lays one of the local player's playable cards as a drag would (the drag's
    // hand-over): a wild card opens the colour picker. False when it may not be laid.
    bool layLocalCard(int32_t card);

    // ------------------------------------------------------------ calls
    void SayVORNClicked();
    void sendVornMessage(const std::string& text, int32_t player);
    void CanChallengeVornPlayer(int32_t player, const std::vector<int32_t>& hand);
    void ChallengeVornPlayer();
    void HideChallengeButton();
    void FinePlayer(int32_t player);
    void ChallengeYesClicked();
    void ChallengeNoClicked();

    // ------------------------------------------------------------ results
    // Defined in core/photon_manager_results.cpp; the scene's result objects
    // are made by buildResultViews (core/results_scene.h).
    float PODIUM_MOTION_TIME = 5;  // seconds a seat picture takes to its podium marker
    int32_t wonCoins = 0;          // coins credited for the local player's place
    int32_t betTaken = 0;          // the stake actually taken at BEGIN_GAME (0 when not covered)
    std::vector<int32_t> finishedPlaces;  // the last match's places, first to last
    Label* vornCoins = nullptr;
    Label* vornXps = nullptr;
    std::vector<GameObject*> VorngameOverRanks;
    GameObject* gameOverPanel = nullptr;
    GameObject* gameOverParticle = nullptr;
    GameObject* vornGameOverPanel = nullptr;
    GameObject* VorngameOverParticle = nullptr;
    GameObject* firstPlayerPosition = nullptr;
    GameObject* secondPlayerPosition = nullptr;
    GameObject* thirdPlayerPosition = nullptr;
    GameObject* fourthPlayerPosition = nullptr;
    GameObject* doubleCoinsUI = nullptr;
    GameObject* rewardedVideoUI = nullptr;
    Label* watchAddMessage = nullptr;
    Label* watchApXp = nullptr;
    GameObject* adRewardedPanel = nullptr;       // children "message" and "xp"
    GameObject* adRewardedRetryPanel = nullptr;
    std::vector<Label*> winningCoins;            // the prize table, places 1 to 4
    std::vector<Label*> winningXps;
    GameObject* quitMenuPanel = nullptr;         // the table's small menu, hidden at the end

    // The match ended with winnerId's empty hand: ranks the seats, credits the
    // local player's place and shows the result panel SHOW_GAME_OVER_SCREEN later.
    void GameOver(int32_t winnerId);
    void ShowGameOver();
    // Takes the stake from the stored coins at BEGIN_GAME when they cover it.
    void deductBetCoins();
    // The prize labels, at the start of the table controller.
    void showPrizeTable();
    void showFirstWinner(int32_t winner);
    void showSecondWinner(int32_t winner);
    void showThirdWinner();
    void showFourthWinner();
    void rewardPlayer(int32_t coins);
    void showVornGameOver();
    void ShowRewardVideoUI();
    void DoubleRewardCoins();
    void ShowRewardedVideo();
    void rewardedDialogRetryClicked();
    void rewardedDialogOkClicked();
    void ShareScore();
    void showDoubledCoins(int32_t xp);
    void showCoinRewardPanel(int32_t coins, int32_t xp);
    void showRewardedReTryPanel();

    // ------------------------------------------------------------ turn timer (table/photon_manager_timer.cpp)
    TurnTimer* turnManager = nullptr;  // added at the start by AddTunrManager
    // Adds the turn-timer component, listens to it and gives it TURN_DELAY.
    void AddTunrManager();
    // Begins the countdown of the seat whose ring is currentLoader.
    void startTurnTimer(int32_t playerId);
    // The time of the current turn ran out on this client's clock.
    void OnTurnTimeIsUp();
    // Fill of the running seat's ring, once per frame while the match runs.
    void updateTurnRing();

    // ------------------------------------------------------------ table chat (table/photon_manager_chat.cpp)
    bool showCustomMessages = false;       // the typed message in public matches too
    std::map<int32_t, bool> muteStates;    // a player id present here is muted
    int32_t mutingPlayerId = NO_PLAYER;    // the seat whose mute dialog is open
    GameObject* chatCloseButton = nullptr;
    InputField* messageBox = nullptr;
    Label* messageBoxText = nullptr;  // shows the typed text, or the placeholder
    GameObject* sendMessageButton = nullptr;
    GameObject* mutePanel = nullptr;
    Label* muteButton = nullptr;
    Label* muteDetail = nullptr;
    void OnClickSendMessage();
    void sendChatMessage(Label* button);  // a ready-made message
    void sendChatMessage();               // the typed message
    void sendChat(const std::string& message);
    void sendMessage(const std::string& message);
    void CloseChatWindow();
    void ChatMessage(const std::string& message, int32_t senderId);
    // Shows a call in the caller's chat bubble, muted or not.
    void ChatVornMessage(const std::string& text, int32_t playerId);
    void OnShowMutePanel(GameObject* chatUI);
    void MutePlayer();
    void CloseMutePanel();
    // The typed-message field's label follows its text every frame.
    void refreshMessageBox();

    // ------------------------------------------------------------ departures (rooms/photon_manager_departures.cpp)
    GameObject* noInternetPanel = nullptr;
    Label* quitMenuText = nullptr;     // the entry of quitMenuPanel
    Label* quitMessage = nullptr;      // texts of quitPanel
    Label* quitSubMessage = nullptr;
    Label* quitButton = nullptr;
    // The ad network's calls on the way home (seams until an ad controller fills them).
    std::function<void()> showBannerAd;
    std::function<void()> showInterstitialAd;
    // Counts of what this client handled, for the simulator's report.
    int departuresSeen = 0;
    int masterHandOvers = 0;   // departures this client handled as the new master
    int timeOutsRaised = 0;    // PLAYER_TURN_ENDS raised by this client
    void onMemberLeft(const rooms::Member& leaver);
    void HandlePlayerDisconnect(int32_t leaver);
    void HandlePlayerDisconnetWithBots(int32_t leaver);
    void onMasterSwitched(const rooms::Member& newMaster);
    void onConnectionLost(const std::string& why);
    void NoInternetOkClicked();
    void NoInternetOfflineClicked();
    void onLocalLeftRoom();
    void OnMenuClick();
    void OnMenuOutsideClick();
    void OnMenuQuitClick();
    void OnMenuCancelClick();
    void QuitGame();
    // Escape or the system back key (see table/photon_manager_input.cpp).
    void OnBackKey();
    void QuitOkClicked();
    void QuitCancelClicked();
    void LeaveAndGoHome();
    void GoBackToMenu();

    // ------------------------------------------------------------ connection
    void Connect();
    void createRoom();
    void onRandomJoinFailed(rooms::FailureReason reason);
    void onRoomCreationFailed(rooms::FailureReason reason);
    void onRoomJoinFailed(rooms::FailureReason reason);
    void OnRoomError();
    std::string matchCodeInvitation(const std::string& code) const;
    void ShareMatchCode();
    void ShareMatchCodeFacebook();

    // ------------------------------------------------------------ seating
    void onEnteredRoom();
    void onOtherPlayerEntered(const rooms::Member& member);
    void onlinePlayersNotFound();
    void AddOfflinePlayer();
    void PlayWithFriends();
    int getPlayerIndex(int32_t playerId) const;
    std::string getPlayerName(int32_t playerId) const;
    const rooms::Member* getLocalPlayer(int32_t playerId) const;
    static bool IsPlayerBot(int32_t playerId) { return tablaro::IsPlayerBot(playerId); }
    int getPlayersCount() const;

    // ------------------------------------------------------------ bots
    void scheduleBotTurn(int32_t botId, float lastCardDelay);
    void OnBotsTurn();
    void setBotCard(const std::vector<int32_t>& cards, int32_t cardColor, int32_t maxColor,
                    const std::vector<int32_t>& playableCards,
                    const std::vector<std::pair<int32_t, int32_t>>& colorCount);  // rooms/bot_rules.h
    void makeBotChooseColor(int32_t playerId);
    void letBotChallengePlayer(int32_t playerId);

    // ------------------------------------------------------------ seat views and layout
    // Keeps four of the scene's five seat views (view 3 is never used at the table).
    void hideMultiplayerPlayers();
    // Start steps: the hand at its anchor and the tablet anchors; the tall-screen anchors.
    void placeHandAndTabletAnchors();
    void shiftCardsOnLargeDevice();
    // The local seat's picture: the stored avatar, or the social picture when logged in.
    void loadFacebookProfile();
    // A social-network user's picture into `pic`, through the graph and the downloader.
    void loadFacebookProfile(const std::string& userId, Image* pic);
    void setProfilePicture(const rooms::Member* player, Image* profile);
    void setOfflinePlayerPicture(Image* profile, const OfflinePlayer& player);
    // The timer text: seconds with one decimal, then " SECONDS\nIs Timer:False".
    static std::string timerText(float secondsLeft);
    void assignPlayerViews();
    void AssignOtherPlayerCards();
    void showSeatMember(int viewIndex, int32_t playerId);
    void clearSeatView(int viewIndex);
    void redrawSeatViews();
    void RePositionVornCards(GameObject* drawnCardObject);
    void RePositionOtherPlayerCards(int32_t playerId, GameObject* newCard);
    void MoveUserCardsDownAndCircular();
    void MoveUserCardsUpAndHorizontal();

    // ------------------------------------------------------------ motion
    void startAnimateCardFromDeckToPlayer();
    void startAnimateCardFromDeckToOtherPlayer();
    void startAnimateCardFromDeckToDiscardPile(GameObject* card, bool isBeginCard);
    void startAnimateCardToDiscardPile();
    void startAnimateWildCardToDiscardPile();
    void startAnimateCardFromOtherPlayerToDiscardPile(GameObject* card);
    void startCircularToHorizontalAnimation();
    void startAnimatePlayableVornCards();
    void shakeCamera();

    // ------------------------------------------------------------ input and the frame
    // Once per frame: touch input, the motions' end checks, their steps, the timer text.
    void tableFrame(float deltaTime);
    bool IsAnyPanelOpen() const;
    // A touch has just begun: pick up a playable card, switch the layout, or draw.
    void highlightSelectedCard();
    // A dragged card let go beyond the threshold goes to the rules.
    void handOverTouchedCard(GameObject* card);

    // ------------------------------------------------------------ view helpers
    GameObject* makeCardView(GameObject* templateObject, GameObject* parent);
    GameObject* makeLocalCardView(int32_t card);     // in the hand, recorded
    void addFaceDownCards(int32_t playerId, int count);
    GameObject* takeFaceDownCard(int32_t playerId);  // the seat's last face-down view
    GameObject* faceFor(const Card& face) const;
    void setHighlighter(int32_t playerId, bool on);
    void dropLoader();
    GamePlayerInfo* seatInfo(int32_t playerId);
    void playSound(const char* name);

private:
    struct Listener;
    void attachListener();  // makes this controller the room client's listener
    void applyEvent(uint8_t code, const EventContent& eventContent, int32_t senderId);
    void receiveHand(uint8_t code, const std::vector<int32_t>& a);
    void receiveBeginCard(const std::vector<int32_t>& a);
    void receiveBeginGame();
    void receiveDrawTwo(const std::vector<int32_t>& a);
    void receivePlayerTurn(int32_t id);
    void receiveHighlight(const std::vector<int32_t>& a);
    void receiveChooseColor(int32_t id);
    void receivePushedCard(const std::vector<int32_t>& a);
    void receiveColorChosen(const std::vector<int32_t>& a);
    void receiveDeckToPlayer(const std::vector<int32_t>& a);
    void receiveDeckToDiscard(const std::vector<int32_t>& a);
    void receivePushedWildFour(const std::vector<int32_t>& a);
    void receiveDrawFour(const std::vector<int32_t>& a);
    void receiveDrawnCards(uint8_t code, const std::vector<int32_t>& a);
    void receiveSayVorn(int32_t id);
    void receivePushedWild(const std::vector<int32_t>& a);
    void receiveOfflinePlayer(const std::vector<int32_t>& a, int32_t senderId);
    void receiveChallenge(int32_t id);
    void receiveFine(const std::vector<int32_t>& a);
    void receiveSkipped(int32_t id);
    void receiveTurnEnds(int32_t id);
    void receiveVornMessage(const std::string& text);
    // A wild or ordinary card arriving from another seat: its face view takes the
    // place of the seat's last face-down card and moves onto the discard pile.
    GameObject* showOtherSeatCard(int32_t playerId, int32_t card);
    // Banner, arrows and sound of an action card laid from a hand or the deck,
    // shown before its effect turns the direction.
    void cardEffectViews(const Card& card);
    // Takes cards for a draw of n; when the pile must be rebuilt this client
    // sends the rebuilt order (SEND_DRAW_PILE) first.
    std::vector<int32_t> takeCardsRaisingRebuild(int n);
    void raiseMaster(const std::vector<OutgoingEvent>& events);
    // This client's own act was refused (another event took its card first, as
    // when a fine draws the card a player was drawing): the act did not happen,
    // so the player (or the master's bot) gets the same choice again.
    void recoverRefusedAct(uint8_t code, const EventContent& eventContent);
    // A master event that names a player who has left (a turn, a draw two,
    // a skip announced before the departure reached the master, or owed
    // since) is read as naming the bot seated in that player's place.
    void readLeaversAsTheirBots(uint8_t code, EventContent& content) const;
    // Makes the local hand's views match the local hand again.
    void resyncLocalHand();
    void touchInput();
    void motionEndChecks();
    void motionSteps(float deltaTime);
    void startSingleCardMotion(float motionDuration);

    std::unique_ptr<Listener> listener_;
    std::vector<OutgoingEvent> beginCardEvents_;  // the master's, raised when the begin card lands
    int touchedCardSortingOrder_ = 0;  // the dragged card's own, given back when it returns
    // Picture answers arriving after the table is gone are dropped.
    std::shared_ptr<bool> pictureGuard_ = std::make_shared<bool>(true);
    int32_t wildMotionColour_ = 0;  // the colour whose face the wild card's motion lays at its end
    bool drawFourPending_ = false;
    bool dealStarted_ = false;            // the master dealt this match already
    int32_t drawFourSender_ = NO_PLAYER;  // of the draw four being answered
    int32_t drawFourHeld_ = NOT_SET;      // its held flag
    // Master events this client's last receipts asked for while another client
    // was master, until the master's own events arrive: a new master raises
    // what is left of them.
    std::vector<OutgoingEvent> owedMasterEvents_;
    // The bot that took the seat of each player who left after bots took part.
    std::map<int32_t, int32_t> botInPlaceOf_;
    long long masterEventCount_ = 0;  // accepted events raised by the master
    long long beginCardStamp_ = 0;    // that count at the begin card
    bool drawFourAnswerDue_ = false;  // a draw four waits for its target's answer
    float createRoomRetryDelay_ = 0;  // seconds; grows from 0.5 to 10 while creation fails  // this client answers a draw four (its player or a bot)
};

// Scene-object and timer names of the "multiplayer" scene live in core/multiplayer_names.h.

}  // namespace tablaro
