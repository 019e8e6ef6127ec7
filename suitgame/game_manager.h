#pragma once
// GameManager: the offline suit game against the computer. It deals part of a
// 52-card pack, lets the user choose and play cards from four suit columns,
// answers with the computer's choices, clears tricks and runs pick-ups, and
// ends with the result panel. Its tutorial flags and one-time hints live here
// too. Everything runs on the context's main loop; every pause is a timer by
// name (offline_names.h).
//
// Definitions are split by concern: game_manager.cpp (opening, deal, round
// flow, end), game_manager_choose.cpp (selecting and playing the user's card),
// game_manager_motion.cpp (the three motions, pick-ups, the face-down
// display), game_manager_computer.cpp (the computer's moves),
// game_manager_tutorial.cpp (panels and hints).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "suitgame/computer_choice.h"
#include "suitgame/suit_card.h"

namespace tablaro {

class GameObject;
class Animator;
class Button;
class Image;
class Label;

class GameManager : public Behaviour {
public:
    using Card = suitgame::Card;
    using Suit = suitgame::Suit;

    // --- Constants and settings ---
    int TOTAL_CARDS_LOW = 39;
    int TOTAL_CARDS_HIGH = 46;  // excluded
    int TOTAL_CARDS = 42;       // drawn anew when the scene opens
    static constexpr float OFFSET_MOVEMENT = 0.25f;
    static constexpr float CARD_VERTICAL_OFFSET = 0.35f;
    static constexpr float CARD_DRAG_DURATION = 0.5f;
    static constexpr float CARD_HIT_DRAG_DURATION = 2.0f;
    static constexpr float USER_PICK_UP_DURATION = 1.0f;
    static constexpr float DEAL_STEP = 0.05f;  // seconds between dealt cards
    static constexpr int WIN_COINS = 250;

    // --- Game state ---
    std::vector<int> usercards;  // ascending ids
    std::vector<int> comcards;   // ascending ids
    bool isusercard = true;
    GameObject* thrownCard = nullptr;
    GameObject* lastCard = nullptr;
    GameObject* userTouchedCard = nullptr;
    std::optional<Card> lastUserCard;
    std::optional<Card> lastCompCard;  // nothing: the user leads
    GameObject* userMovedCardGO = nullptr;
    GameObject* compMovedCardGO = nullptr;
    bool userTurn = false;
    bool gameStarted = false;
    bool turnOne = false;
    bool hittingUser = false;
    bool starAnimateUserCard = false;
    bool starAnimateCompCard = false;
    bool startHitDragging = false;
    float duration = 0;
    float endDuration = 0.5f;
    Vec3 hitDesitnation{};
    Vec3 hitUserDesitnation{};
    suitgame::SuitAvailability userSuitAvailablity = suitgame::freshAvailability();

    // --- Tutorial flags (true = not due) ---
    bool firstLaunch = true;
    bool userTurnHelpShown = true;
    bool hitHelpShown = true;
    bool OpponentHitHelpShown = true;

    // A deal the scene fixes instead of the random one (tests, demonstrations):
    // the two hands as given; the ace-of-spades rule still applies.
    struct FixedDeal {
        std::vector<int> user;
        std::vector<int> computer;
    };
    std::optional<FixedDeal> fixedDeal;

    // --- Bookkeeping of this game (not shown) ---
    std::vector<int> undealtCards;  // ids left out of the deal
    std::vector<int> tableCards;    // ids played in the trick now on the table
    std::vector<int> clearedCards;  // ids of tricks taken off the table
    int tricksPlayed = 0;           // tricks cleared or picked up
    bool gameOver = false;
    bool userWon = false;

    // --- Scene references (set by the scene builder) ---
    std::vector<GameObject*> cards;  // the 52 templates, by id
    GameObject* spadeContainer = nullptr;
    GameObject* heartContainer = nullptr;
    GameObject* clubesContainer = nullptr;
    GameObject* diamondContainer = nullptr;
    GameObject* cardDesitnation = nullptr;
    GameObject* computerCardStartLocation = nullptr;
    GameObject* computerCardLocation = nullptr;
    std::vector<GameObject*> defaultCards;
    GameObject* compCardContainer = nullptr;
    GameObject* cardHolder = nullptr;
    GameObject* closeButton = nullptr;
    GameObject* addButton = nullptr;
    GameObject* pushButton = nullptr;
    GameObject* arrowImage = nullptr;
    GameObject* moveContainer = nullptr;
    Animator* animator = nullptr;
    Label* dealMessage = nullptr;
    Animator* dealAnimator = nullptr;
    GameObject* youWinPanel = nullptr;
    GameObject* winParticle = nullptr;
    GameObject* gameOverPanel = nullptr;
    GameObject* trophy = nullptr;
    Label* winCoins = nullptr;
    Label* xps = nullptr;
    Label* resultTitle = nullptr;  // who won, at the top of the result panel
    Label* playerName = nullptr;
    Image* profilePic = nullptr;
    Image* winProfilePic = nullptr;
    Button* homeButton = nullptr;
    Button* retryButton = nullptr;
    GameObject* quitDialog = nullptr;
    Animator* canvasScaleAnimator = nullptr;
    std::vector<std::string> avatars;  // sprite names of the built-in avatars
    // Tutorial panels.
    GameObject* initialHelpPanel = nullptr;
    GameObject* cardHelpPanel = nullptr;
    GameObject* yourCardsPanel = nullptr;
    GameObject* aceCardsPanel = nullptr;
    GameObject* dealButtonPanel = nullptr;
    GameObject* userTurnPanel = nullptr;
    GameObject* hithelpPanel = nullptr;
    GameObject* opponentHithelpPanel = nullptr;
    GameObject* dealDialog = nullptr;
    Label* quitMessage = nullptr;
    Label* quitButton = nullptr;

    static GameManager* getInstance();

    // --- Lifecycle ---
    void awake() override;  // opening: tutorial settings and TOTAL_CARDS
    void start() override;  // start steps
    void update(float deltaTime) override;
    double quietUntil() const override { return -std::numeric_limits<double>::infinity(); }
    void onDestroy() override;

    // --- Deal and round flow (game_manager.cpp) ---
    void AddCard();
    void distributeCards();
    void OnStartClicked();
    void startGame();
    void showPushControl();
    void processInput();
    void startNextRound();
    void clearCards();
    bool isGameOver();
    void showGameOverPanel();
    void showQuitDialog();
    void CancelQuit();
    void GoBackToMenu();
    // Escape or the system back key: closes the quit dialog, goes home from
    // the result panel, and otherwise asks whether to leave.
    void OnBackKey();
    void ReplayClicked();

    // --- Choosing and playing (game_manager_choose.cpp) ---
    // A touch at a world point, as the pointer delivers it.
    void touchAt(Vec2 world);
    // The selection step for a card view found under a touch.
    void touchCard(GameObject* view);
    bool IsInteractable(GameObject* card) const;
    void shiftCard(GameObject* card);
    void shiftAceToRight();
    void pushUserCard();
    std::string getDealHelpMessage() const;
    // The message strip: shown for DEAL_MESSAGE_SECONDS, or until a card is played.
    void showDealMessage(const std::string& text);
    void clearDealMessage();
    static constexpr float DEAL_MESSAGE_SECONDS = 2.2f;

    // --- Motions and pick-ups (game_manager_motion.cpp) ---
    void sendCardsToUser(int compCardId, GameObject* userView);
    Vec3 reorderCards(GameObject* view, GameObject* column);
    void hitComputer(int cardIndex);
    void updateCompCards();
    void stopHitDrag();

    // --- The computer (game_manager_computer.cpp) ---
    void computerRandomMove();
    bool computerMoveBasedOnUserCard();
    void hitUser(const Card& thrownCard);

    // --- Tutorial (game_manager_tutorial.cpp) ---
    void NextButtonHelpClicked();
    void BeginClicked();
    void OKCardHelpClick();
    void OKCardAceHelpClick();
    void OKDealButtonHelpClicked();
    void UserTurnOkClicked();
    void HitHelpOkClicked();
    void OpponentHitClicked();
    void OKDealDialogClick();

    // --- Queries ---
    GameObject* columnOf(Suit suit) const;
    bool userHoldsSuit(Suit suit) const;
    // Whether a view lies in one of the user's four suit columns.
    bool isInUserHand(const GameObject* view) const;
    // A panel, dialog or marker is shown.
    static bool shown(const GameObject* object);

private:
    std::shared_ptr<bool> pictureAlive_;  // the social picture is shown only while the scene lives
    // Opening steps of the tutorial (game_manager_tutorial.cpp).
    void readTutorialSettings();
    void applyTutorialTexts();
    void maybeShowFirstLeadHint();  // answers by showing the hint or the control
    void maybeShowHitHint();
    void maybeShowOpponentHitHint();

    void loadProfilePicture();
    void shiftColumnsOnTallScreen();
    void dealNextView(size_t index);
    GameObject* makeCardView(int id, GameObject* parent);
    // The computer lays a card of its hand; as a lead it is also the card to answer.
    void playComputerCard(size_t position, bool lead);
    void startUserCardFlight();
    void startCompCardFlight();
    void startPickUp(float length);
    void updateMotions(float deltaTime);
    void destroyView(GameObject* view);
    void forgetView(const GameObject* view);
    void playSound(const char* name);
    void stopSound(const char* name);
    void setShown(GameObject* object, bool on);
    static void removeId(std::vector<int>& ids, int id);

    bool helpMode_ = false;  // opened in HELP_MODE
    std::shared_ptr<AudioClip> selectClip_;  // the controller's own selection sound
    std::optional<VoiceId> selectVoice_;
    std::vector<int> dealOrder_;  // the user's hand as dealt, for the deal on screen
};

}  // namespace tablaro
