// PhotonManager: the turn order and the card effects on receipt (the rules are
// in core/turn_rules.h), and the turn events themselves.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/play_rules.h"
#include "core/turn_rules.h"
#include "platform/engine/context.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

// Shows the opening card's effect on the views, then passes on the events that were held in
// beginCardEvents_ until this card had landed. An opening id that vornCard does not know is
// handled as a default Card instead of being dereferenced.
void PhotonManager::WhoShouldBeginTheGame() {
    const Card k = vornCard(match.beginCard).value_or(Card{});
    if (k.type == Type::ACTION_CARD && k.cardValue != WILD_CARD && content.size() >= 2)
        setHighlighter(content[0], false);
    if (k.cardValue == REVERSE) {
        if (rightArrowAnim) rightArrowAnim->setBool("reverse", !match.isDirectionLeft);
        if (leftArrowAnim) leftArrowAnim->setBool("reverse", !match.isDirectionLeft);
    }
    // Moving and then clearing empties the member for certain, so a second call raises nothing; a
    // moved-from vector may otherwise still hold elements.
    std::vector<OutgoingEvent> events = std::move(beginCardEvents_);
    beginCardEvents_.clear();
    // The master's begin events arrived before this card landed here: nothing is owed.
    if (!isMaster() && masterEventCount_ != beginCardStamp_) events.clear();
    raiseMaster(events);
}

// isDrawFourWildCard picks the face, so it must be right before the call; receiveColorChosen
// clears it first to get the plain wild.
void PhotonManager::InstantiateColoredWildDrawFourCard(int32_t colour) {
    // The state's card to match changes on receipt only; this lays the face's view.
    Card face = colouredWildFace(isDrawFourWildCard ? DRAW_FOUR : WILD_CARD, colour);
    GameObject* faceTemplate = faceFor(face);
    if (faceTemplate && discardContainer) {
        GameObject* view = makeCardView(faceTemplate, discardContainer);
        view->setPosition(discardContainer->position());
        if (pushedCard) view->setRotation(pushedCard->rotation());
        view->setAsLastSibling();
        if (auto* img = view->getComponent<Image>()) img->sortingOrder = discardContainer->childCount();
    }
    // The colour value indexes the array, so its order must follow the colour enum from RED to
    // BLUE. The range test comes before the index and keeps other values out.
    ParticleEffect* effects[] = {redParticle, yellowParticle, greenParticle, blueParticle};
    if (colour >= RED && colour <= BLUE && effects[colour]) effects[colour]->play();
}

void PhotonManager::showDraw2Animation() {
    const Card& k = match.currentVornCard;
    if (k.cardValue != DRAW_TWO) return;
    ParticleEffect* effects[] = {redParticle, yellowParticle, greenParticle, blueParticle};
    if (k.cardColor >= RED && k.cardColor <= BLUE && effects[k.cardColor]) effects[k.cardColor]->play();
}

void PhotonManager::cardEffectViews(const Card& k) {
    if (k.type != Type::ACTION_CARD) return;
    if (k.cardValue == REVERSE) {
        // The arrows show the direction after the card: reverse while play runs down.
        ShowVornMessage("REVERSE");
        if (rightArrowAnim) rightArrowAnim->setBool("reverse", match.isDirectionLeft);
        if (leftArrowAnim) leftArrowAnim->setBool("reverse", match.isDirectionLeft);
        playSound(AudioManager::REVERSE);
    } else if (k.cardValue == SKIP) {
        // Only the message belongs here; receiveSkipped plays the sound and triggers the
        // animation.
        ShowVornMessage("SKIP");
    }
}

// The event holds the seat, two card ids and, at index k + 2, the source of each card. For {2, 17,
// 40, 0, 1}, card 17 leaves match.vornCards, card 40 leaves match.pendingDrawTwo, and both join
// the hand of seat 2.
void PhotonManager::receiveDrawTwo(const std::vector<int32_t>& a) {
    ShowVornMessage("DRAW 2 CARDS");
    showDraw2Animation();
    playSound(AudioManager::DRAW_TWO);
    const int32_t target = a[0];
    std::vector<int32_t> given;
    for (int k = 1; k <= 2; ++k) {
        const int32_t card = a[k];
        // A negative id stands for no card: {2, 17, -1, 0, 0} gives one card, and the views below
        // follow given, not a fixed two.
        if (card < 0) continue;
        removeCard(a[k + 2] == 0 ? match.vornCards : match.pendingDrawTwo, card);
        given.push_back(card);
    }
    auto& hand = match.mutableHand(target);
    hand.insert(hand.end(), given.begin(), given.end());
    if (isLocal(target)) {
        for (int32_t card : given)
            if (GameObject* view = makeLocalCardView(card)) RePositionVornCards(view);
        startAnimateCardFromDeckToPlayer();
    } else {
        playSound(AudioManager::PLAY_PLACE_CARD);
        addFaceDownCards(target, static_cast<int>(given.size()));
        startAnimateCardFromDeckToOtherPlayer();
    }
}

// Starts the turn for the seat but sets no bot moving; receiveHighlight does that once the
// playable colour and value have arrived.
void PhotonManager::receivePlayerTurn(int32_t id) {
    match.turnPlayerId = id;
    setHighlighter(id, true);
    if (GamePlayerInfo* info = seatInfo(id)) currentLoader = info->playerLoader;
    startTurnTimer(id);
    if (isLocal(id)) {
        playSound(AudioManager::PLAY_PLAYER_TURN);
        isVornPlayerTurn = true;
        vibrateForTurn();
    }
}

void PhotonManager::receiveHighlight(const std::vector<int32_t>& a) {
    // isLastMoveableCards reads this copy later, with the colour at index 1 and the value at index
    // 3, and returns false unless it has exactly four entries.
    match.highlights = a;
    const int32_t id = a[0];
    if (isLocal(id)) {
        isVornPlayerTurn = true;
        if (cardHighlights) cardHighlights->setActive(true);
        if (match.handOf(id).size() > 10)
            movePlayableCardsUpAndHorizontal(a[3], a[1]);
        else
            movePlayableCardsUp(a[3], a[1]);
    } else if (IsPlayerBot(id) && isMaster()) {
        // Restricted to the master so that one client moves the bot, not every client that gets
        // the event.
        scheduleBotTurn(id, 1.0f);
    }
}

void PhotonManager::receiveChooseColor(int32_t id) {
    match.isBeginWildCard = true;
    match.colorChooserPlayerId = id;
    // The chooser's time runs as a turn's does, so an open choice cannot stall the table.
    setHighlighter(id, true);
    if (GamePlayerInfo* info = seatInfo(id)) currentLoader = info->playerLoader;
    startTurnTimer(id);
    if (isLocal(id))
        showColorSelector(match.beginCard);
    else if (IsPlayerBot(id) && isMaster())
        makeBotChooseColor(id);
}

void PhotonManager::receiveColorChosen(const std::vector<int32_t>& a) {
    setHighlighter(a[0], false);
    match.vornPlayerSelectedColor = a[1];
    // Must be cleared before InstantiateColoredWildDrawFourCard, which would otherwise lay a draw
    // four face for the opening wild.
    isDrawFourWildCard = false;
    match.currentVornCard = colouredWildFace(WILD_CARD, a[1]);
    match.isBeginWildCard = false;
    InstantiateColoredWildDrawFourCard(a[1]);
    updateGamePlayerIndex(match);
    // The value -1 matches no card value, so after the choice only the chosen colour or another
    // wild fits.
    raiseMaster(raiseTurn(match, a[1], -1));
}

void PhotonManager::receiveDeckToPlayer(const std::vector<int32_t>& a) {
    const int32_t id = a[0], card = a[1];
    removeCard(match.vornCards, card);
    match.mutableHand(id).push_back(card);
    if (!isLocal(id)) {
        playSound(AudioManager::PLAY_PLACE_CARD);
        addFaceDownCards(match.movingPlayer(), 1);
        startAnimateCardFromDeckToOtherPlayer();
    }
    setHighlighter(id, false);
    dropLoader();
    // The argument is evaluated on every client before raiseMaster runs, so a change it makes to
    // match is not confined to the master. The top card is the old one, since the drawn card went
    // to the hand.
    raiseMaster(handleExistingCard(match, match.currentVornCard));
}

void PhotonManager::receiveDeckToDiscard(const std::vector<int32_t>& a) {
    const int32_t id = a[0], card = a[1];
    setHighlighter(id, false);
    match.vornDiscardPile.push_back(card);
    removeCard(match.vornCards, card);
    match.currentVornCard = *vornCard(card);
    dropLoader();
    if (!isLocal(id)) {
        playSound(AudioManager::PLAY_PLACE_CARD);
        GameObject* view = card < static_cast<int32_t>(vornCardsViews.size())
                               ? makeCardView(vornCardsViews[card], discardContainer)
                               : nullptr;
        if (view) {
            view->setAsLastSibling();
            view->setLocalRotation(Quat::fromEulerZ(static_cast<float>(context().random().range(-60, 60))));
        }
        startAnimateCardFromDeckToDiscardPile(view, false);
    }
    // Runs before the match goes to WhoShouldMoveNext, because the arrows are set from
    // isDirectionLeft as it stood before this card took effect.
    cardEffectViews(match.currentVornCard);
    // Clients other than the master pass null, so the random source is at hand for this step on
    // the master alone.
    raiseMaster(tablaro::WhoShouldMoveNext(match, match.currentVornCard,
                                           isMaster() ? &context().random() : nullptr));
}

void PhotonManager::receiveSkipped(int32_t id) {
    playSound(AudioManager::SKIP);
    if (GamePlayerInfo* info = seatInfo(id); info && info->skipAnim) info->skipAnim->setTrigger("skipped");
}

void PhotonManager::receiveTurnEnds(int32_t id) {
    setHighlighter(id, false);
    dropLoader();
    ShowVornMessage("TIME OUT! SKIPPED");
    if (isMaster()) raise(vorn::PLAYER_SKIPPED, id);
    updateGamePlayerIndex(match);
    raiseMaster(raiseTurn(match, match.currentVornCard.cardColor, SKIP));
}

}  // namespace tablaro
