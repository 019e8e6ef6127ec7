/*
 * Builds the offline card table in code: it creates the objects, gives them their components and
 * stores pointers to them in the GameManager. The GameManager is created first, because the button
 * actions capture a pointer to it and the later steps fill its fields. From then on input reaches
 * the game in two ways: buttons call GameManager methods directly, while touches on cards are
 * found through the colliders copied from the templates. Panels start hidden and are shown by the
 * GameManager when their moment comes. Registration ties the builder to the scene's name.
 */
#include "suitgame/offline_scene.h"

#include <functional>
#include <string>

#include "game/persistent_controllers.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"

namespace tablaro {

using namespace suitgame;
namespace names = offline;

namespace {

// Shared by the picture and the collider of a card, so the area that reacts to a touch matches
// what is drawn.
constexpr Vec2 CARD_SIZE{1.0f, 1.4f};
// Half of the 52 cards. It limits the display, not the hand: a computer holding more than 26 cards
// still shows 26.
constexpr int FACE_DOWN_VIEWS = 26;
constexpr int AVATAR_COUNT = 10;
// Height of the first card in each column; reorderCards stacks the others upwards from here.
constexpr float COLUMN_Y = -4.0f;

// Small helpers that create an object together with its usual components, so that the scene below
// reads as a list of places and texts.
struct Builder {
    Context& ctx;
    GameManager* gm = nullptr;

    // The place is relative to the parent, or to the scene's root when the parent is null.
    // Children of a hidden panel are created active, so showing the panel is enough to show them.
    GameObject& object(const char* name, GameObject* parent, Vec3 at = {}, bool active = true) {
        GameObject& o = ctx.createObject(name, parent);
        o.setLocalPosition(at);
        o.setActive(active);
        return o;
    }

    // A label that wraps inside a box of the given size (world units).
    Label& label(const char* name, GameObject* parent, const std::string& text, Vec3 at = {},
                 Vec2 box = {4.4f, 0.8f}, float fontSize = 0.3f) {
        GameObject& o = object(name, parent, at);
        o.setRectSize(box);
        auto& l = o.addComponent<Label>();
        l.text = text;
        l.fontSize = fontSize;
        return l;
    }

    // Picture, click handling and caption all sit on one object, so the caption can be found from
    // the button. An empty action adds no listener, and the button then does nothing when pressed.
    Button& button(const char* name, GameObject* parent, const std::string& text, Vec3 at,
                   std::function<void()> action, bool active = true) {
        GameObject& o = object(name, parent, at, active);
        auto& face = o.addComponent<Image>();
        face.sprite = "button";
        face.color = {250, 195, 40, 255};
        // Short captions ("X", "+") get small square buttons.
        o.setRectSize(text.size() <= 1 ? Vec2{0.7f, 0.7f} : Vec2{1.6f, 0.6f});
        auto& b = o.addComponent<Button>();
        if (action) b.addListener(std::move(action));
        auto& caption = o.addComponent<Label>();
        caption.text = text;
        caption.fontSize = 0.32f;
        return b;
    }

    // A hidden panel with a text and one button.
    GameObject* panel(const char* name, GameObject* parent, const std::string& text, const char* buttonName,
                      const std::string& buttonText, std::function<void()> action) {
        // Depth orders the layers: the help panels lie at -2, the win picture at -3, the game over
        // panel at -4 and the quit dialog at -5, each in front of the one before.
        GameObject& p = object(name, parent, {0, 0, -2}, false);
        p.addComponent<Image>().sprite = "panel";
        p.setRectSize({5.0f, 3.0f});
        label("text", &p, text, {0, 0.5f, 0}, {4.4f, 1.6f});
        button(buttonName, &p, buttonText, {0, -0.9f, 0}, std::move(action));
        return &p;
    }
};

}  // namespace

// Runs once for each building of the scene and returns the controller, so a caller can drive the
// game directly.
GameManager& buildOfflineScene(Context& ctx) {
    addPersistentControllers(ctx);
    ctx.camera().orthographicSize = 5.0f;
    Builder b{ctx};

    // The controller first, as a scene file's references are resolved before
    // anything starts; its object's awake reads the tutorial settings.
    GameObject& gmObject = ctx.createObject(names::GAME_MANAGER);
    GameManager& gm = gmObject.addComponent<GameManager>();
    b.gm = &gm;
    // The actions capture this pointer by value, because the local names here are gone by the time
    // a button is pressed.
    GameManager* g = &gm;

    GameObject& canvas = b.object(names::CANVAS, nullptr);
    gm.canvasScaleAnimator = &canvas.addComponent<Animator>();

    // The 52 templates, by id; views are copies of them.
    GameObject& templates = b.object(names::CARD_TEMPLATES, nullptr, {}, false);
    // Templates are added in the order of their ids, so the index in gm.cards equals the card's
    // id. Changing the order would break that match.
    for (int id = 0; id < SUIT_CARDS; ++id) {
        GameObject& t = ctx.createObject(cat("card_", id), &templates);
        t.setTag("card");
        t.setRectSize(CARD_SIZE);
        // The face records which card a view stands for, apart from its picture, and is copied
        // along with the view.
        t.addComponent<CardFace>().card = cardOf(id);
        t.addComponent<Image>().sprite = cardSprite(id);
        // Copies carry this collider into the hand, where touchAt looks up the view under the
        // finger.
        t.addComponent<BoxCollider2D>().size = CARD_SIZE;
        gm.cards.push_back(&t);
    }

    // Depth 20 keeps the holder behind the hand: a card's depth is its index in the column, and 13
    // cards of a suit reach 12 at most.
    gm.cardHolder = &b.object(names::CARD_HOLDER, nullptr, {0, COLUMN_Y + 0.2f, 20}, false);
    gm.cardHolder->addComponent<Image>().sprite = "card_holder";
    // Columns stand 1.4 apart and a card is 1.0 wide, which leaves a gap of 0.4 for a chosen card
    // to shift sideways.
    gm.spadeContainer = &b.object(names::SPADE_CONTAINER, nullptr, {-2.1f, COLUMN_Y, 0});
    gm.heartContainer = &b.object(names::HEART_CONTAINER, nullptr, {-0.7f, COLUMN_Y, 0});
    gm.clubesContainer = &b.object(names::CLUBES_CONTAINER, nullptr, {0.7f, COLUMN_Y, 0});
    gm.diamondContainer = &b.object(names::DIAMOND_CONTAINER, nullptr, {2.1f, COLUMN_Y, 0});

    // The two landing places are 1.2 apart, while a card at table scale is 0.8 wide, so the played
    // cards lie side by side.
    gm.cardDesitnation = &b.object(names::CARD_DESITNATION, nullptr, {-0.6f, 1.8f, 0});
    gm.computerCardLocation = &b.object(names::COMPUTER_CARD_LOCATION, nullptr, {0.6f, 2.2f, -0.5f});
    // At the same height as the face-down row, so the computer's cards seem to leave its hand and
    // return to it.
    gm.computerCardStartLocation = &b.object(names::COMPUTER_CARD_START_LOCATION, nullptr, {0, 4.3f, 0});

    gm.compCardContainer = &b.object(names::COMP_CARD_CONTAINER, nullptr, {0, 4.3f, 1}, false);
    GameObject& faceDown = b.object(names::DEFAULT_CARDS, gm.compCardContainer);
    // The row runs from -1.25 to 1.25 in steps of 0.1, centred on its holder. updateCompCards
    // hides views from index 0 on, so a shrinking hand empties from the left.
    for (int i = 0; i < FACE_DOWN_VIEWS; ++i) {
        GameObject& v = b.object("faceDown", &faceDown, {-1.25f + 0.1f * static_cast<float>(i), 0, 0});
        v.addComponent<Image>().sprite = "card_back";
        v.setRectSize(CARD_SIZE);
        gm.defaultCards.push_back(&v);
    }

    gm.moveContainer = &b.object(names::MOVE_CONTAINER, nullptr);
    gm.animator = &gm.moveContainer->addComponent<Animator>();

    // Above the deal button, clear of the played cards.
    GameObject& message = b.object(names::DEAL_MESSAGE, &canvas, {0, 0.6f, -1});
    message.setRectSize({3.6f, 0.9f});
    gm.dealMessage = &message.addComponent<Label>();
    gm.dealMessage->fontSize = 0.28f;
    gm.dealMessage->color = Color::white();
    gm.dealAnimator = &message.addComponent<Animator>();
    gm.dealAnimator->hideWhenIdle = true;  // the strip shows while it slides through

    gm.closeButton = &b.button(names::CLOSE_BUTTON, &canvas, "X", {-2.3f, 4.55f, -1},
                               [g] { g->showQuitDialog(); }, false).gameObject();
    // The deal of cards starts by itself, so the add button has nothing to do
    // and is not shown.
    gm.addButton = &b.button(names::ADD_BUTTON, &canvas, "+", {2.3f, 4.55f, -1}, nullptr, false).gameObject();
    // Hidden at first, which also locks the hand: IsInteractable refuses every card while this
    // button is not shown.
    gm.pushButton = &b.button(names::PUSH_BUTTON, &canvas, "DEAL", {1.8f, -0.2f, -1},
                              [g] { g->pushUserCard(); }, false).gameObject();
    // Shown by shiftCard when a card is chosen, pointing out the button below it.
    gm.arrowImage = &b.object(names::ARROW_IMAGE, &canvas, {1.8f, 0.5f, -1}, false);
    gm.arrowImage->addComponent<Image>().sprite = "arrow";

    gm.profilePic = &b.object(names::PROFILE_PIC, &canvas, {-2.2f, -0.2f, -1}).addComponent<Image>();
    for (int i = 0; i < AVATAR_COUNT; ++i) gm.avatars.push_back(cat("avatar/", i));
    // Reads the first entry, so the list has to be filled before this line.
    gm.profilePic->sprite = gm.avatars[0];

    gm.youWinPanel = &b.object(names::YOU_WIN_PANEL, &canvas, {0, 0, -3}, false);
    gm.youWinPanel->addComponent<Image>().sprite = "you_win";
    gm.youWinPanel->setRectSize({4.6f, 1.45f});
    gm.winParticle = &b.object(names::WIN_PARTICLE, &canvas, {0, 0, -3.5f}, false);
    gm.winParticle->addComponent<ParticleEffect>();

    gm.gameOverPanel = &b.object(names::GAME_OVER_PANEL, &canvas, {0, 0, -4}, false);
    gm.gameOverPanel->addComponent<Image>().sprite = "panel";
    gm.gameOverPanel->setRectSize({5.0f, 6.0f});
    // Title, name and rewards are created without text, as they depend on how the game ends.
    gm.resultTitle = &b.label(names::RESULT_TITLE, gm.gameOverPanel, "", {0, 2.5f, 0}, {4.4f, 0.7f}, 0.5f);
    gm.trophy = &b.object(names::TROPHY, gm.gameOverPanel, {0, 1.6f, 0});
    gm.trophy->setRectSize({1.0f, 1.0f});
    gm.trophy->addComponent<Image>().sprite = "trophy";
    gm.winProfilePic = &b.object(names::WIN_PROFILE_PIC, gm.gameOverPanel, {0, 0.6f, 0}).addComponent<Image>();
    gm.playerName = &b.label(names::PLAYER_NAME, gm.gameOverPanel, "", {0, 0.1f, 0});
    gm.playerName->richText = false;  // a typed name is shown as typed
    gm.winCoins = &b.label(names::WIN_COINS, gm.gameOverPanel, "", {-1.0f, -0.6f, 0});
    gm.xps = &b.label(names::XPS, gm.gameOverPanel, "", {1.0f, -0.6f, 0});
    // Leads to the same method as Leave in the quit dialog.
    gm.homeButton = &b.button(names::HOME_BUTTON, gm.gameOverPanel, "HOME", {-1.1f, -2.0f, 0},
                              [g] { g->GoBackToMenu(); });
    gm.retryButton = &b.button(names::RETRY_BUTTON, gm.gameOverPanel, "RETRY", {1.1f, -2.0f, 0},
                               [g] { g->ReplayClicked(); });

    gm.quitDialog = &b.object(names::QUIT_DIALOG, &canvas, {0, 0, -5}, false);
    gm.quitDialog->addComponent<Image>().sprite = "panel";
    gm.quitDialog->setRectSize({5.0f, 3.0f});
    // The wording for an ordinary game; applyTutorialTexts replaces it in the tutorial.
    gm.quitMessage = &b.label(names::QUIT_MESSAGE, gm.quitDialog, "Do you want to\nleave this game?", {0, 0.6f, 0});
    Button& quit = b.button(names::QUIT_BUTTON, gm.quitDialog, "Leave", {-1.1f, -0.8f, 0},
                            [g] { g->GoBackToMenu(); });
    // The caption is kept, not the button, so that applyTutorialTexts can turn Leave into Exit.
    gm.quitButton = quit.gameObject().getComponent<Label>();
    b.button(names::CANCEL_QUIT_BUTTON, gm.quitDialog, "Stay", {1.1f, -0.8f, 0}, [g] { g->CancelQuit(); });

    // The introduction is a chain in which each button hides its own panel: NEXT opens the card
    // rules, and BEGIN closes those and calls AddCard.
    gm.initialHelpPanel = b.panel(names::INITIAL_HELP_PANEL, &canvas,
                                  "Play your cards against the computer.\nThe first to run out of cards wins.",
                                  names::NEXT_HELP_BUTTON, "NEXT", [g] { g->NextButtonHelpClicked(); });
    gm.cardHelpPanel = b.panel(names::CARD_HELP_PANEL, &canvas,
                               "Follow the suit of the card led.\nThe higher card leads next.",
                               names::BEGIN_BUTTON, "BEGIN", [g] { g->BeginClicked(); });
    // OK here opens the ace panel, whose own OK chooses the ace and opens the panel about the deal
    // button.
    gm.yourCardsPanel = b.panel(names::YOUR_CARDS_PANEL, &canvas, "These are your cards, one column per suit.",
                                names::OK_CARD_HELP_BUTTON, "OK", [g] { g->OKCardHelpClick(); });
    gm.aceCardsPanel = b.panel(names::ACE_CARDS_PANEL, &canvas, "The ace of spades is played first.",
                               names::OK_CARD_ACE_HELP_BUTTON, "OK", [g] { g->OKCardAceHelpClick(); });
    gm.dealButtonPanel = b.panel(names::DEAL_BUTTON_PANEL, &canvas, "Press DEAL to play the chosen card.",
                                 names::OK_DEAL_BUTTON_HELP_BUTTON, "OK", [g] { g->OKDealButtonHelpClicked(); });
    // The deal button waits for this OK, since UserTurnOkClicked is what shows it after the hint.
    gm.userTurnPanel = b.panel(names::USER_TURN_PANEL, &canvas, "You won the trick: now you lead any card.",
                               names::USER_TURN_OK_BUTTON, "OK", [g] { g->UserTurnOkClicked(); });
    // Opened by maybeShowHitHint when the computer's lead has landed and the user holds no card of
    // its suit.
    gm.hithelpPanel = b.panel(names::HIT_HELP_PANEL, &canvas,
                              "You have no card of this suit:\nplay any card, and the computer picks up.",
                              names::HIT_HELP_OK_BUTTON, "OK", [g] { g->HitHelpOkClicked(); });
    // Opened by maybeShowOpponentHitHint once both cards have reached the user's columns.
    gm.opponentHithelpPanel = b.panel(names::OPPONENT_HIT_HELP_PANEL, &canvas,
                                      "The computer could not follow:\nyou pick up both cards.",
                                      names::OPPONENT_HIT_BUTTON, "OK", [g] { g->OpponentHitClicked(); });
    gm.dealDialog = b.panel(names::DEAL_DIALOG, &canvas, "Not all cards are dealt in a 2-player game.",
                            names::OK_DEAL_DIALOG_BUTTON, "OK", [g] { g->OKDealDialogClick(); });
    return gm;
}

// Nothing is built at this point. The function captures nothing and builds into the context it is
// handed when it runs, so one registration does not tie the scene to particular objects.
void registerOfflineScene(Context& context) {
    context.scenes().registerScene(names::SCENE, [](Context& ctx) { buildOfflineScene(ctx); });
}

}  // namespace tablaro
