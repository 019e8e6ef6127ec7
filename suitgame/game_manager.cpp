// GameManager: opening, start, the deal, the round flow and the end of a game.
#include "suitgame/game_manager.h"

#include <algorithm>

#include "platform/ads/ad_service.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/coins.h"
#include "profile/player_login.h"
#include "profile/profile_pictures.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"
#include "suitgame/offline_names.h"
#include "suitgame/suit_deal.h"
#include "suitgame/suit_rewards.h"

namespace tablaro {

using namespace suitgame;

GameManager* GameManager::getInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<GameManager>() : nullptr;
}

void GameManager::awake() {
    context().setInstance(this);
    readTutorialSettings();
    // The upper bound is excluded, so the default limits give 39 to 45 cards.
    TOTAL_CARDS = context().random().range(TOTAL_CARDS_LOW, TOTAL_CARDS_HIGH);
    context().log().info(cat("offline: opening, ", TOTAL_CARDS, " cards to deal, firstLaunch ", firstLaunch));
}

void GameManager::onDestroy() {
    // The registration is cleared only if it is still this object's, so a successor that has
    // already registered itself is not wiped out.
    if (context().instance<GameManager>() == this) context().setInstance<GameManager>(nullptr);
}

void GameManager::start() {
    applyTutorialTexts();
    Context& ctx = context();

    // The controller's own short click for a selected card.
    selectClip_ = std::make_shared<AudioClip>();
    selectClip_->name = "select_card";
    selectClip_->samples.assign(selectClip_->sampleRate / 40, 0);
    // A square wave that changes sign every 12 samples, one full period in 24. The clip lasts a
    // fortieth of a second.
    for (size_t i = 0; i < selectClip_->samples.size(); ++i)
        selectClip_->samples[i] = static_cast<int16_t>((i / 12) % 2 ? 3000 : -3000);
    selectVoice_ = ctx.audio().createVoice(*selectClip_, 0.6f, false, 1.0f);

    userSuitAvailablity = freshAvailability();
    if (AdService* ads = ctx.service<AdService>()) ads->showAd();
    // Both buttons stay locked until the timer in showGameOverPanel releases them.
    if (homeButton) homeButton->interactable = false;
    if (retryButton) retryButton->interactable = false;
    if (firstLaunch)
        setShown(initialHelpPanel, true);
    else
        AddCard();
    loadProfilePicture();
    shiftColumnsOnTallScreen();
}

void GameManager::loadProfilePicture() {
    Context& ctx = context();
    const int a = ctx.prefs().getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT);
    // An avatar of -1 asks for the social picture. Without a login it falls through to the range
    // check below, which -1 fails, so the picture stays as the scene set it.
    if (a == -1 && isPlayerLoggedIn(ctx)) {
        if (!pictureAlive_) pictureAlive_ = std::make_shared<bool>(true);
        loadSocialPicture(ctx, "me/picture?type=square&width=200&height=200&redirect=false", profilePic,
                          pictureAlive_);
        return;
    }
    if (profilePic && a >= 0 && a < static_cast<int>(avatars.size())) profilePic->sprite = avatars[a];
}

void GameManager::shiftColumnsOnTallScreen() {
    if (canvasScaleAnimator) canvasScaleAnimator->enabled = false;
    const Device& device = context().device();
    // The size test comes first to avoid dividing by zero. A 1080 x 2340 screen has a ratio above
    // 2 and gets the shifted columns; 1080 x 1920 keeps its layout. The animator above is switched
    // off in either case.
    if (device.screenWidth() <= 0 || device.screenHeight() / device.screenWidth() < 2) return;
    const std::pair<GameObject*, float> columns[] = {
        {spadeContainer, -1.9f}, {heartContainer, -0.6f}, {clubesContainer, 0.69f}, {diamondContainer, 2.0f}};
    for (auto [column, x] : columns) {
        if (!column) continue;
        Vec3 p = column->position();
        p.x = x;
        column->setPosition(p);
    }
}

// --- The deal ---

void GameManager::AddCard() {
    // Sets up a fresh pair of hands, by the fixed deal or at random, then works out the undealt
    // ids and starts the deal on screen. Whichever branch runs, the hands are sorted before
    // distributeCards copies the user's.
    Context& ctx = context();
    playSound(AudioManager::PLAY_ADD_CARD);
    setShown(addButton, false);
    usercards.clear();
    comcards.clear();
    tableCards.clear();
    clearedCards.clear();

    if (fixedDeal) {
        // Invalid and repeated ids are dropped. The user's list is read first, so a card named in
        // both lists goes to the user.
        std::vector<bool> dealt(SUIT_CARDS, false);
        for (auto [from, to] : {std::pair{&fixedDeal->user, &usercards}, {&fixedDeal->computer, &comcards}})
            for (int id : *from)
                if (isCardId(id) && !dealt[id]) {
                    dealt[id] = true;
                    to->push_back(id);
                }
        if (firstLaunch) turnOne = true;
        // If neither list named the ace of spades, an even draw decides who gets it, because
        // startGame needs a holder to choose who opens.
        if (!dealt[ACE_OF_SPADES]) (ctx.random().range(0, 2) == 0 ? usercards : comcards).push_back(ACE_OF_SPADES);
    } else {
        SuitDeal deal;
        // The side due for the next card is carried in isusercard from one deal to the next.
        deal.nextToUser = isusercard;
        if (firstLaunch) {
            // On a first launch the user is given the ace up front, so he makes the opening lead,
            // and the computer is next in line for a card.
            deal.user.push_back(ACE_OF_SPADES);
            turnOne = true;
            deal.nextToUser = false;
        }
        dealSuitCards(deal, TOTAL_CARDS, ctx.random());
        usercards = std::move(deal.user);
        comcards = std::move(deal.computer);
        isusercard = deal.nextToUser;
    }
    // Built again from the final hands, since the ace may have been added after the fixed lists
    // were read and the random branch keeps no such record.
    std::vector<bool> dealt(SUIT_CARDS, false);
    for (const auto* hand : {&usercards, &comcards})
        for (int id : *hand) dealt[id] = true;
    undealtCards.clear();
    for (int id = 0; id < SUIT_CARDS; ++id)
        if (!dealt[id]) undealtCards.push_back(id);
    // Sorting by id brings the cards of a suit together, which the computer's position spans rely
    // on.
    std::sort(usercards.begin(), usercards.end());
    std::sort(comcards.begin(), comcards.end());
    ctx.log().info(cat("offline: dealt ", usercards.size(), " to the user, ", comcards.size(),
                       " to the computer"));
    distributeCards();
}

void GameManager::distributeCards() {
    setShown(compCardContainer, true);
    setShown(cardHolder, true);
    setShown(closeButton, true);
    updateCompCards();
    // The deal on screen walks over a copy, so its indexes stay valid across the timers even if
    // the hand changes.
    dealOrder_ = usercards;
    dealNextView(0);
}

void GameManager::dealNextView(size_t index) {
    // Each call lays one card and schedules the next. With 21 cards the first appears at once, the
    // last after 1.0 s, and the call at 1.05 s finds no card left, stops the sound and starts the
    // game.
    if (index >= dealOrder_.size()) {
        stopSound(AudioManager::PLAY_ADD_CARD);
        OnStartClicked();
        return;
    }
    const int id = dealOrder_[index];
    GameObject* column = columnOf(suitOf(id));
    // Counted before the new view joins the column: the first card gets offset 0, the third 2 *
    // 0.35 = 0.7.
    const float slot = column ? static_cast<float>(column->childCount()) : 0.0f;
    GameObject* view = makeCardView(id, column);
    view->setLocalPosition({0, CARD_VERTICAL_OFFSET * slot, static_cast<float>(id % CARDS_PER_SUIT)});
    // A set thrownCard later tells startGame that the user holds the ace and leads.
    if (id == ACE_OF_SPADES) {
        thrownCard = view;
        userMovedCardGO = view;
    }
    invoke(offline::TIMER_DISTRIBUTE, DEAL_STEP, [this, index] { dealNextView(index + 1); });
}

GameObject* GameManager::makeCardView(int id, GameObject* parent) {
    Context& ctx = context();
    GameObject* view = nullptr;
    // The template list may be short or have empty entries, so both are checked before use.
    if (id >= 0 && id < static_cast<int>(cards.size()) && cards[id]) {
        view = &ctx.instantiate(*cards[id], parent);
        if (!parent) view->setParent(nullptr, false);
    } else {
        // A scene without templates still plays: a bare face of the right card.
        view = &ctx.createObject(cat("card_", id), parent);
        view->addComponent<CardFace>().card = cardOf(id);
        view->addComponent<Image>().sprite = cardSprite(id);
    }
    view->setActive(true);
    view->setTag("card");
    return view;
}

// --- Start and turns ---

void GameManager::OnStartClicked() {
    // On a first launch the user gets the lead directly and startGame is not called from here, so
    // the ace is not shifted and no deal message appears.
    if (firstLaunch) {
        setShown(yourCardsPanel, true);
        gameStarted = true;
        turnOne = true;
        showPushControl();
        lastCompCard.reset();
        return;
    }
    startGame();
    showDealMessage(offline::NOT_ALL_DEALT_MESSAGE);
}

void GameManager::startGame() {
    gameStarted = true;
    // The user's ace view was noted during the deal. When it is absent, the computer is the one to
    // open, and its ace is looked up in its hand.
    if (thrownCard) {
        turnOne = true;
        showPushControl();
        lastCompCard.reset();
        shiftAceToRight();
        return;
    }
    turnOne = false;
    auto ace = std::find(comcards.begin(), comcards.end(), ACE_OF_SPADES);
    if (ace == comcards.end()) {
        context().log().warn("offline: nobody holds the ace of spades");
        return;
    }
    // Played as a lead, the ace becomes the card the user has to answer.
    playComputerCard(static_cast<size_t>(ace - comcards.begin()), true);
    userTurn = true;
    showPushControl();
}

void GameManager::showPushControl() {
    setShown(pushButton, true);
    playSound(AudioManager::PLAY_PLAYER_TURN);
    vibrateForTurn();
}

void GameManager::processInput() {
    // Settles the trick once the user's card is down. Without a computer card the user was leading
    // and the computer replies now; otherwise the user has just answered the computer's lead. In
    // both cases isGameOver is asked before any next move is scheduled, so a finished game gets no
    // further turn.
    if (!lastUserCard) return;
    const Card mine = *lastUserCard;
    if (!lastCompCard) {
        // False means the reply did not hit the user, so the trick is cleared and startNextRound
        // compares the cards.
        if (!computerMoveBasedOnUserCard()) {
            clearCards();
            if (isGameOver()) return;
            invoke(offline::TIMER_START_NEXT_ROUND, 1.7f, [this] { startNextRound(); });
        } else {
            // A hit on the user's lead: the first-lead hint is not due this game.
            userTurnHelpShown = true;
            hitUser(mine);
            lastUserCard.reset();
            lastCompCard.reset();
            hittingUser = true;
            startPickUp(USER_PICK_UP_DURATION);
            // The result is not needed, as no later move is scheduled on this path; the call is
            // made for its effect of ending the game.
            isGameOver();
        }
        return;
    }
    const Card theirs = *lastCompCard;
    if (mine.suit == theirs.suit) {
        clearCards();
        if (isGameOver()) return;
        // The higher card leads next. A 9 against a 5 gives the user the lead after 1.6 s; a 5
        // against a 9 makes the computer lead at 1.6 s, with the push control following at 2.0 s.
        if (mine.value >= theirs.value) {
            invoke(offline::TIMER_SHOW_PUSH_CONTROL, 1.6f, [this] { showPushControl(); });
            userTurn = false;
            thrownCard = nullptr;
            lastUserCard.reset();
            lastCompCard.reset();
        } else {
            invoke(offline::TIMER_COMPUTER_RANDOM_MOVE, 1.6f, [this] { computerRandomMove(); });
            invoke(offline::TIMER_SHOW_PUSH_CONTROL, 2.0f, [this] { showPushControl(); });
        }
        return;
    }
    // An answer in another suit is a hit on the computer, which then makes the next lead itself.
    hitComputer(cardId(mine));
    if (isGameOver()) return;
    invoke(offline::TIMER_COMPUTER_RANDOM_MOVE, 2.2f, [this] { computerRandomMove(); });
    invoke(offline::TIMER_SHOW_PUSH_CONTROL, 2.2f, [this] { showPushControl(); });
}

void GameManager::startNextRound() {
    // Decides the lead after the user led and the computer followed. If the user's card was lower,
    // the computer moves 1.6 s from now, which is 3.3 s after processInput settled the trick. In
    // every other case, a missing card included, the user leads.
    if (lastUserCard && lastCompCard && lastUserCard->value < lastCompCard->value) {
        lastUserCard.reset();
        userTurn = true;
        invoke(offline::TIMER_COMPUTER_RANDOM_MOVE, 1.6f, [this] { computerRandomMove(); });
        invoke(offline::TIMER_SHOW_PUSH_CONTROL, 1.6f, [this] { showPushControl(); });
        return;
    }
    userTurn = false;
    thrownCard = nullptr;
    lastUserCard.reset();
    lastCompCard.reset();
    maybeShowFirstLeadHint();
}

void GameManager::clearCards() {
    // The views are captured by value because the next cards can be played before these are
    // destroyed, and the members then point to the new ones.
    GameObject* mine = userMovedCardGO;
    GameObject* theirs = compMovedCardGO;
    clearedCards.insert(clearedCards.end(), tableCards.begin(), tableCards.end());
    tableCards.clear();
    ++tricksPlayed;
    // Counted from this call, the slide starts at 1.0 s, the views are destroyed at 3.0 s and the
    // animator flag is reset at 3.2 s, when the slider no longer carries them.
    invoke(offline::TIMER_CLEAR, 1.0f, [this, mine, theirs] {
        for (GameObject* v : {mine, theirs})
            if (v && moveContainer) v->setParent(moveContainer, true);
        if (animator) animator->setBool(offline::BOOL_SLIDE, true);
        invoke(offline::TIMER_DESTROY_TRICK, 2.0f, [this, mine, theirs] {
            destroyView(mine);
            destroyView(theirs);
        });
        invoke(offline::TIMER_RESET_SLIDER, 2.2f, [this] {
            if (animator) animator->setBool(offline::BOOL_SLIDE, false);
        });
    });
}

// --- The end ---

bool GameManager::isGameOver() {
    // More than a query: the first call that finds an empty hand ends the game and pays the
    // reward. The gameOver flag makes later calls return at once, so the coins are credited only
    // once.
    if (gameOver) return true;
    if (!usercards.empty() && !comcards.empty()) return false;
    gameOver = true;
    Context& ctx = context();
    // The user's hand is tested first, so if both hands are empty the user wins.
    if (usercards.empty()) {
        userWon = true;
        setShown(youWinPanel, true);
        setShown(winParticle, true);
        if (winParticle)
            if (auto* p = winParticle->getComponent<ParticleEffect>()) p->play();
        playSound(AudioManager::PLAY_WIN);
        playSound(AudioManager::GAME_OVER);
        const int32_t balance = creditStoredCoins(ctx.prefs(), WIN_COINS);
        reportOfflineCoins(ctx, balance);
        ctx.log().info("offline: the user wins");
        // A win leaves its own panel and particles on view for 2 s before the result; a loss shows
        // the result at once.
        invoke(offline::TIMER_SHOW_GAME_OVER_PANEL, 2.0f, [this] { showGameOverPanel(); });
    } else {
        ctx.log().info("offline: the computer wins");
        showGameOverPanel();
        playSound(AudioManager::PLAY_LOSE);
    }
    return true;
}

void GameManager::showGameOverPanel() {
    // Needs userWon to be settled already, as the texts, the trophy and the XP depend on it. Each
    // call awards XP, so it must run once per game, which the gameOver flag ensures for calls from
    // isGameOver.
    Context& ctx = context();
    setShown(gameOverPanel, true);
    // The panel stands alone on the table: the hand, the deal button and the strip go.
    for (GameObject* column : {spadeContainer, heartContainer, clubesContainer, diamondContainer})
        setShown(column, false);
    setShown(pushButton, false);
    setShown(arrowImage, false);
    clearDealMessage();
    if (resultTitle) resultTitle->text = userWon ? offline::USER_WON_TITLE : offline::COMPUTER_WON_TITLE;
    if (playerName) playerName->text = ctx.prefs().getString(prefkeys::NAME, "");
    if (winProfilePic && profilePic) winProfilePic->sprite = profilePic->sprite;
    if (winCoins) winCoins->text = userWon ? offline::WIN_COINS_TEXT : offline::LOSE_COINS_TEXT;
    if (xps) xps->text = userWon ? offline::WIN_XP_TEXT : offline::LOSE_XP_TEXT;
    setShown(trophy, userWon);
    awardOfflineXp(ctx, userWon);
    // The buttons are released a second after the panel appears, whether or not an ad service
    // exists.
    invoke(offline::TIMER_SHOW_AD, 1.0f, [this] {
        if (homeButton) homeButton->interactable = true;
        if (retryButton) retryButton->interactable = true;
        if (AdService* ads = context().service<AdService>()) ads->ShowInterstitial();
    });
}

// --- Leaving ---

void GameManager::OnBackKey() {
    // The dialog is tested before the result panel, so with both open the key closes only the
    // dialog.
    if (shown(quitDialog))
        CancelQuit();
    else if (shown(gameOverPanel))
        GoBackToMenu();
    else
        showQuitDialog();
}

void GameManager::showQuitDialog() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(quitDialog, true);
}

void GameManager::CancelQuit() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(quitDialog, false);
}

void GameManager::GoBackToMenu() {
    playSound(AudioManager::PLAY_CLICK);
    context().scenes().loadScene(offline::MENU_SCENE);
}

void GameManager::ReplayClicked() {
    playSound(AudioManager::PLAY_CLICK);
    context().scenes().loadScene(offline::SCENE);
}

// --- Helpers ---

GameObject* GameManager::columnOf(Suit suit) const {
    switch (suit) {
        case Suit::SPADE: return spadeContainer;
        case Suit::HEART: return heartContainer;
        case Suit::CLUB: return clubesContainer;
        case Suit::DIAMOND: return diamondContainer;
    }
    // Reached only by a value outside the four suits. A column may also be null when the scene has
    // not set it, so callers check the result.
    return nullptr;
}

bool GameManager::userHoldsSuit(Suit suit) const {
    // Looks at the ids in the hand, not at the views in the columns.
    return std::any_of(usercards.begin(), usercards.end(), [&](int id) { return suitOf(id) == suit; });
}

bool GameManager::isInUserHand(const GameObject* view) const {
    if (!view) return false;
    for (GameObject* column : {spadeContainer, heartContainer, clubesContainer, diamondContainer})
        if (column && view->parent() == column) return true;
    return false;
}

bool GameManager::shown(const GameObject* object) { return object && object->activeSelf(); }

void GameManager::setShown(GameObject* object, bool on) {
    // A null object is accepted, so a scene may leave out panels and markers.
    if (object) object->setActive(on);
}

void GameManager::playSound(const char* name) {
    // Without a current AudioManager the game goes on in silence.
    if (auto* audio = AudioManager::getInstance()) audio->PlaySound(name);
}

void GameManager::stopSound(const char* name) {
    if (auto* audio = AudioManager::getInstance()) audio->StopSound(name);
}

void GameManager::removeId(std::vector<int>& ids, int id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    // Erasing keeps the order of the rest, so a sorted hand stays sorted. An id that is not
    // present changes nothing.
    if (it != ids.end()) ids.erase(it);
}

void GameManager::forgetView(const GameObject* view) {
    if (!view) return;
    // Clears just those members that point to this view, so a reference already moved on to a
    // newer card survives.
    for (GameObject** ref : {&thrownCard, &lastCard, &userTouchedCard, &userMovedCardGO, &compMovedCardGO})
        if (*ref == view) *ref = nullptr;
}

void GameManager::destroyView(GameObject* view) {
    if (!view || view->destroyed()) return;
    // The references are dropped before the view is destroyed, so none of the five is left
    // pointing to it.
    forgetView(view);
    context().destroy(*view);
}

}  // namespace tablaro
