// PhotonManager: the local player's turn (which cards may be laid, laying a card
// or a wild card with its colour, drawing) and the receipt of laid cards.
#include <algorithm>

#include "core/deck_rules.h"
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/play_rules.h"
#include "core/turn_rules.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {
// Takes a card from the local player's choice to the match state of each client. collectPlayable
// fills playableVornCards with the views that may be laid, and layLocalCard accepts nothing else.
// A plain card is sent at once, while a wild card waits in lastWildCard until a colour is picked.
// Sending leaves hands and piles as they are; receivePushedCard and receivePushedWild change them.
// The local sender has shown its own motion by then, so the receivers animate other seats only.
// isVornPlayerTurn is closed before sending, so one turn cannot lay two cards.
void collectPlayable(PhotonManager& pm, int32_t value, int32_t colour) {
    pm.playableVornCards.clear();
    const int32_t me = pm.localId();
    for (int32_t id : playableCards(pm.match.handOf(me), value, colour)) {
        auto it = pm.instantiatedVornCards.find(id);
        if (it != pm.instantiatedVornCards.end() && it->second) pm.playableVornCards.push_back(it->second);
    }
}
}  // namespace

namespace {
// Chooses the playable cards and shows the call button for a hand of two;
// false when nothing may be laid (then nothing is lifted and the layout stays).
bool choosePlayable(PhotonManager& pm, int32_t value, int32_t colour) {
    collectPlayable(pm, value, colour);
    if (pm.playableVornCards.empty()) return false;
    // Laying one of two cards leaves one, so the call is due in this turn. The record is cleared
    // first, so that an old entry cannot count as the new call.
    if (pm.match.handOf(pm.localId()).size() == 2) {
        pm.match.challengeVornPlayerId = NO_PLAYER;
        if (pm.vornButton) pm.vornButton->setActive(true);
    }
    return true;
}
}  // namespace

void PhotonManager::movePlayableCardsUp(int32_t value, int32_t colour) {
    if (choosePlayable(*this, value, colour)) startAnimatePlayableVornCards();
}

void PhotonManager::movePlayableCardsUpAndHorizontal(int32_t value, int32_t colour) {
    // The lift starts when the switch to the row ends.
    if (choosePlayable(*this, value, colour)) MoveUserCardsUpAndHorizontal();
}

// Returns false with nothing changed when it is not the local player's turn, the card has no view,
// or the card is not among the playable ones.
bool PhotonManager::layLocalCard(int32_t card) {
    if (!isVornPlayerTurn) return false;
    auto it = instantiatedVornCards.find(card);
    if (it == instantiatedVornCards.end()) return false;
    GameObject* view = it->second;
    if (std::find(playableVornCards.begin(), playableVornCards.end(), view) == playableVornCards.end())
        return false;
    if (discardContainer) view->setParent(discardContainer, true);
    const Card c = *vornCard(card);
    if (c.isWild()) {
        // Kept for later: sendWildCards reads it after the colour is picked to choose between the
        // two wild events.
        isDrawFourWildCard = c.cardValue == DRAW_FOUR;
        showColorSelector(card, view);
    } else {
        pushVornCard(card, view);
    }
    if (cardHighlights) cardHighlights->setActive(false);
    playableVornCards.clear();
    MoveUserCardsDownAndCircular();
    startCircularToHorizontalAnimation();
    return true;
}

void PhotonManager::pushVornCard(int32_t card, GameObject* view) {
    // Closed before anything else, so a second click during the animation is turned away by
    // layLocalCard.
    isVornPlayerTurn = false;
    pushedCard = view;
    // Only the view leaves the map here; the card id stays in the match hand until
    // receivePushedCard removes it.
    instantiatedVornCards.erase(card);
    playSound(AudioManager::PLAY_PLACE_CARD);
    startAnimateCardToDiscardPile();
    sendVornCard(card, view);
    if (cardHighlights) cardHighlights->setActive(false);
    playableVornCards.clear();
    MoveUserCardsDownAndCircular();
}

void PhotonManager::sendVornCard(int32_t card, GameObject*) {
    if (vornButton) vornButton->setActive(false);
    raise(vorn::PUSHED_VORN_CARD, std::vector<int32_t>{match.movingPlayer(), card});
}

// Used for a wild card laid from the hand. The card is withdrawn from the views now, but nothing
// is sent until OnColorSelected runs.
void PhotonManager::showColorSelector(int32_t vornCard, GameObject* pushedVornCard) {
    isVornPlayerTurn = false;
    instantiatedVornCards.erase(vornCard);
    pushedCard = pushedVornCard;
    if (colorPickerPanel) colorPickerPanel->setActive(true);
    lastWildCard = vornCard;
    if (cardHighlights) cardHighlights->setActive(false);
    playableVornCards.clear();
    MoveUserCardsDownAndCircular();
}

// Used when the begin card is wild. No card leaves a hand, so the flag makes OnColorSelected send
// the colour alone.
void PhotonManager::showColorSelector(int32_t vornCard) {
    match.isBeginWildCard = true;
    if (colorPickerPanel) colorPickerPanel->setActive(true);
    lastWildCard = vornCard;
}

// The colour must be stored before OnColorSelected, which reads it from match for both the
// animation and the event.
void PhotonManager::OnRedColorSelected() { match.vornPlayerSelectedColor = RED; OnColorSelected(); }
void PhotonManager::OnYellowColorSelected() { match.vornPlayerSelectedColor = YELLOW; OnColorSelected(); }
void PhotonManager::OnGreenColorSelected() { match.vornPlayerSelectedColor = GREEN; OnColorSelected(); }
void PhotonManager::OnBlueColorSelected() { match.vornPlayerSelectedColor = BLUE; OnColorSelected(); }

void PhotonManager::OnColorSelected() {
    if (colorPickerPanel) colorPickerPanel->setActive(false);
    invoke(multiplayer::TIMER_SHAKE_CAMERA, CAMERA_SHAKE_DELAY, [this] { shakeCamera(); });
    playSound(AudioManager::WILD_CARD);
    if (!match.isBeginWildCard) {
        wildMotionColour_ = match.vornPlayerSelectedColor;
        startAnimateWildCardToDiscardPile();
        sendWildCards(lastWildCard);
    } else {
        // Reset here, or the next wild card from a hand would send only its colour and never be
        // laid.
        match.isBeginWildCard = false;
        onSelectedColor(match.vornPlayerSelectedColor);
    }
}

void PhotonManager::sendWildCards(int32_t card) {
    if (vornButton) vornButton->setActive(false);
    const int32_t p = match.movingPlayer();
    if (isDrawFourWildCard) {
        // This has to be worked out before the event is raised: currentVornCard is still the card
        // underneath, and receivePushedWildFour replaces it with the coloured draw-four face. The
        // result travels as the fourth entry and later decides a challenge.
        const int32_t held = checkPlayerHasSameColorCards(p, match.currentVornCard);
        raise(vorn::PUSHED_WILD_FOUR_CARD,
              std::vector<int32_t>{p, card, match.vornPlayerSelectedColor, held});
    } else {
        raise(vorn::PUSHED_WILD_CARD, std::vector<int32_t>{p, card, match.vornPlayerSelectedColor});
    }
}

void PhotonManager::onSelectedColor(int32_t colour) {
    raise(vorn::COLOR_CHOOSEN, std::vector<int32_t>{match.movingPlayer(), colour});
}

int32_t PhotonManager::checkPlayerHasSameColorCards(int32_t player, const Card& onTop) const {
    return tablaro::checkPlayerHasSameColorCards(match, player, onTop);
}

bool PhotonManager::isLastMoveableCards(int32_t player) const {
    return tablaro::isLastMoveableCards(match, player);
}

// Draws for the mover, who may be a bot, so sounds and views depend on isLocal. The card is only
// looked at in a copy of the pile; the raised event tells the clients where it goes.
void PhotonManager::DrawCardFromDeck() {
    const int32_t p = match.movingPlayer();
    playableVornCards.clear();
    if (isLocal(p) && vornButton) vornButton->setActive(false);
    std::vector<int32_t> pile = match.vornCards;
    if (pile.empty()) {
        CardsToTake take = takeCards(match, 1, context().random());
        if (take.rebuilt) {
            // The new order goes out before the event that names a card from it.
            raise(vorn::SEND_DRAW_PILE, *take.rebuilt);
            pile = *take.rebuilt;
        }
    }
    if (pile.empty()) {
        logLine("nothing left to draw");
        return;
    }
    const int32_t d = pile.front();
    const Card drawn = *vornCard(d);
    isVornPlayerTurn = false;
    // A fitting card goes straight from the deck to the discard pile and never enters the hand;
    // any other card is added to the hand.
    if (drawnCardFits(drawn, match.currentVornCard)) {
        if (isLocal(p)) {
            playSound(AudioManager::PLAY_PLACE_CARD);
            GameObject* view = makeCardView(vornCardsViews[d], discardContainer);
            if (view) {
                view->setAsLastSibling();
                view->setLocalRotation(
                    Quat::fromEulerZ(static_cast<float>(context().random().range(-60, 60))));
            }
            startAnimateCardFromDeckToDiscardPile(view, false);
            MoveUserCardsDownAndCircular();
        }
        // The drawn card is laid at once, so a hand of one is still a hand of one afterwards. The
        // call is made on the player's behalf, and raised before the card so that it is on record
        // first.
        if (match.handOf(p).size() == 1) SayVORNClicked();
        raise(vorn::FROM_DECK_TO_DISCARD_PILE, std::vector<int32_t>{p, d});
    } else {
        if (isLocal(p)) {
            playSound(AudioManager::PLAY_PLACE_CARD);
            if (GameObject* view = makeLocalCardView(d)) RePositionVornCards(view);
            startAnimateCardFromDeckToPlayer();
        }
        raise(vorn::FROM_DECK_TO_PLAYER, std::vector<int32_t>{p, d});
    }
}

// Swaps one card back of the seat for the face of the laid card, and returns null when there is no
// back to take or no view for the card. Callers then skip the animation, while their changes to
// the match stand.
GameObject* PhotonManager::showOtherSeatCard(int32_t playerId, int32_t card) {
    GameObject* faceDown = takeFaceDownCard(playerId);
    if (!faceDown || card >= static_cast<int32_t>(vornCardsViews.size())) return nullptr;
    GameObject* view = makeCardView(vornCardsViews[card], discardContainer);
    // Starting where the card back lay makes the card seem to leave the player's seat.
    view->setPosition(faceDown->position());
    // The tilt is drawn on each client for itself and is for looks only.
    view->setLocalRotation(Quat::fromEulerZ(static_cast<float>(context().random().range(-60, 60))));
    view->setAsLastSibling();
    if (auto* img = view->getComponent<Image>()) img->sortingOrder = discardContainer->childCount();
    // Both maps use the view as key, so it is taken out before it is destroyed.
    drawnCards.erase(faceDown);
    horizontalCards.erase(faceDown);
    faceDown->setParent(nullptr);  // out of the stack before the stack is laid out again
    context().destroy(*faceDown);
    RePositionOtherPlayerCards(playerId, nullptr);
    return view;
}

void PhotonManager::receivePushedCard(const std::vector<int32_t>& a) {
    const int32_t id = a[0], card = a[1];
    dropLoader();
    // A new plain card opens a new chance for a fine; without this, receiveChallenge would treat
    // the same player as fined already.
    match.lastChallengedPlayerId = NO_PLAYER;
    setHighlighter(id, false);
    match.vornDiscardPile.push_back(card);
    removeCard(match.mutableHand(id), card);
    match.currentVornCard = *vornCard(card);
    if (!isLocal(id)) {
        playSound(AudioManager::PLAY_PLACE_CARD);
        if (GameObject* view = showOtherSeatCard(id, card))
            startAnimateCardFromOtherPlayerToDiscardPile(view);
    }
    // Read after the removal above, so an empty hand means this card won the match.
    const auto& hand = match.handOf(id);
    if (!hand.empty()) {
        cardEffectViews(match.currentVornCard);
        raiseMaster(tablaro::WhoShouldMoveNext(match, match.currentVornCard,
                                               isMaster() ? &context().random() : nullptr));
        CanChallengeVornPlayer(id, hand);
    } else {
        match.matchDecided = true;
        // Stored before the timer starts, because ShowGameOver reads the winner from here one
        // second later.
        match.gameFinishedPlayerId = id;
        invoke(multiplayer::TIMER_SHOW_GAME_OVER, 1.0f, [this] { ShowGameOver(); });
    }
}

void PhotonManager::receivePushedWild(const std::vector<int32_t>& a) {
    const int32_t id = a[0], card = a[1], colour = a[2];
    match.draw4SentPlayerId = id;
    match.vornPlayerSelectedColor = colour;
    setHighlighter(id, false);
    match.vornDiscardPile.push_back(card);
    removeCard(match.mutableHand(id), card);
    // The stored face carries the chosen colour, so later checks compare against that and not
    // against a colourless wild card.
    match.currentVornCard = colouredWildFace(WILD_CARD, colour);
    if (!isLocal(id)) {
        if (GameObject* view = showOtherSeatCard(id, card)) {
            isDrawFourWildCard = false;
            invoke(multiplayer::TIMER_SHAKE_CAMERA, CAMERA_SHAKE_DELAY, [this] { shakeCamera(); });
            pushedCard = view;
            wildMotionColour_ = colour;
            startAnimateWildCardToDiscardPile();
        }
    }
    const auto& hand = match.handOf(id);
    if (!hand.empty()) {
        playSound(AudioManager::WILD_CARD);
        // The index moves before the call check, because CanChallengeVornPlayer asks whether the
        // mover is a bot.
        updateGamePlayerIndex(match);
        CanChallengeVornPlayer(id, hand);
        raiseMaster(raiseTurn(match, colour, -1));
    } else {
        match.matchDecided = true;
        // Ends the match at once with the id in hand, without the one-second timer that a plain
        // card uses.
        GameOver(id);
    }
}

}  // namespace tablaro
