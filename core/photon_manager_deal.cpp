// PhotonManager: the deal, the shuffles, the begin card and the rebuilds of the
// draw pile. The master computes a deal or a rebuilt pile as a value and sends
// it; every client, the master included, changes its piles only on receipt.
#include <algorithm>

#include "core/deck_rules.h"
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/turn_rules.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"

namespace tablaro {

// Sends a deal as a series of events and applies it on receipt. distributeVornCards raises the
// seat order, one hand per seat, the draw pile and last the begin signal; the order matters
// because receiveBeginGame looks for the begin card in match.vornCards. receiveBeginCard updates
// the match at once and leaves the views to beginGame, which finds the payload in content. Later
// draws go through takeCardsRaisingRebuild, which sends a new pile order when the cards no longer
// suffice.
void PhotonManager::distributeVornCards() {
    if (!isMaster() || dealStarted_) return;
    const int seats = std::min<int>(static_cast<int>(match.vornPlayers.size()), 4);
    if (seats < 2) {
        logLine(cat("no deal with ", seats, " seat(s)"));
        return;
    }
    if (searchingPanel) searchingPanel->setActive(false);
    if (shareRoomIdPanel) shareRoomIdPanel->setActive(false);
    if (auto* r = room()) {
        // The room closes before the seats are read, so that nobody joins while the hands are
        // being sent.
        r->setRoomVisible(false);
        r->setRoomOpen(false);
    }
    if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::PLAY_TICK);

    // Set only after the seat check, so a call with one seat does not block a later deal.
    dealStarted_ = true;
    Deal deal = dealVornCards(seats, context().random());
    std::vector<int32_t> seatOrder(match.vornPlayers.begin(), match.vornPlayers.begin() + seats);
    raise(vorn::SEND_VORN_PLAYERS_LIST, seatOrder);
    for (int k = 0; k < seats; ++k) {
        std::vector<int32_t> list = deal.hands[k];
        list.insert(list.begin(), seatOrder[k]);
        // Seat k uses the first hand code plus k, so the four codes must be consecutive. The
        // owner's id leads the payload: cards 5 and 9 for player 2 travel as {2, 5, 9}.
        raise(static_cast<uint8_t>(vorn::SEND_PLAYER_1_VORN_CARDS + k), list);
    }
    raise(vorn::SEND_DRAW_PILE, deal.drawPile);
    raise(vorn::BEGIN_GAME, std::monostate{});
    logLine(cat("dealt ", seats, " seats"));
}

void PhotonManager::shuffleVornCards(std::vector<int32_t>& deck) {
    // The qualifier is needed because this member hides the free function of the same name.
    tablaro::shuffleVornCards(deck, context().random());
    if (isMaster()) raise(vorn::SEND_DRAW_PILE, deck);
}

void PhotonManager::shuffleDiscardPileAndCreateDrawPile() {
    joinPilesInPlace(match);
    if (isMaster()) {
        // The shuffle works on a copy, so match.vornCards keeps the joined order until the event
        // arrives.
        std::vector<int32_t> proposal = match.vornCards;
        tablaro::shuffleVornCards(proposal, context().random());
        raise(vorn::SEND_DRAW_PILE, proposal);
    }
}

std::vector<int32_t> PhotonManager::takeCardsRaisingRebuild(int n) {
    CardsToTake take = takeCards(match, n, context().random());
    if (take.rebuilt) {
        // The rebuild without the master: this client sends the new order itself.
        logLine(cat("draw pile rebuilt for a draw of ", n));
        // Raised before the cards are returned, so the new pile is sent ahead of the caller's
        // event that hands out cards from it.
        raise(vorn::SEND_DRAW_PILE, *take.rebuilt);
    }
    return take.cards;
}

std::vector<int32_t> PhotonManager::drawTwoCards() { return takeCardsRaisingRebuild(2); }
std::vector<int32_t> PhotonManager::drawFourCards() { return takeCardsRaisingRebuild(4); }
std::vector<int32_t> PhotonManager::drawSixCards() { return takeCardsRaisingRebuild(6); }

void PhotonManager::convertArrayToList(std::vector<int32_t>& list, const std::vector<int32_t>& array) {
    list.assign(array.begin(), array.end());
}

void PhotonManager::convertPlayerCardstoList(std::vector<int32_t>& list,
                                             const std::vector<int32_t>& array) {
    list.clear();
    // An empty array has no owner id to read; the list is left empty and the match untouched.
    if (array.empty()) return;
    // {2, 9, 5} stores the hand {5, 9} for player 2.
    list.assign(array.begin() + 1, array.end());
    std::sort(list.begin(), list.end());
    match.vornPlayersCard[array[0]] = list;
}

std::vector<int32_t> PhotonManager::saveOtherPlayersCards(uint8_t, const std::vector<int32_t>& array) {
    // p1 to p4 of the deal are the seats' entries in vornPlayersCard.
    std::vector<int32_t> list;
    convertPlayerCardstoList(list, array);
    return list;
}

void PhotonManager::receiveHand(uint8_t code, const std::vector<int32_t>& a) {
    std::vector<int32_t> hand = saveOtherPlayersCards(code, a);
    // The hand is already stored by now; only its owner goes on to build views.
    if (!isLocal(a[0])) return;
    assignPlayerViews();
    for (auto& [id, view] : instantiatedVornCards)
        if (view) context().destroy(*view);
    instantiatedVornCards.clear();
    for (int32_t card : hand) makeLocalCardView(card);
    MoveUserCardsDownAndCircular();
    for (auto& [view, target] : horizontalCards) drawnCards[view] = target;
    startAnimateCardFromDeckToPlayer();
}

void PhotonManager::receiveBeginGame() {
    auto* audio = AudioManager::getInstance();
    if (audio) audio->StopSound(AudioManager::PLAY_TICK);
    if (searchingPanel) searchingPanel->setActive(false);
    if (shareRoomIdPanel) shareRoomIdPanel->setActive(false);
    match.IsGameStarted = true;
    if (turnManager) turnManager->TurnDuration = TURN_DELAY;
    AssignOtherPlayerCards();
    // Needs the draw pile that was sent before the begin signal.
    drawCardFromDrawPile();
    deductBetCoins();
}

void PhotonManager::drawCardFromDrawPile() {
    const int32_t b = prepareBeginCard(match.vornCards);
    if (b < 0) {
        logLine("no card can be the begin card");
        return;
    }
    // The begin card is raised in the name of the second seat, hence the check for two players.
    if (isMaster() && match.vornPlayers.size() >= 2)
        raise(vorn::DRAWN_BEGIN_CARD, std::vector<int32_t>{match.vornPlayers[1], b});
}

void PhotonManager::receiveBeginCard(const std::vector<int32_t>& a) {
    content = a;
    beginCardStamp_ = masterEventCount_;
    // The state takes the begin card and its effect at once; the views follow
    // 0.5 s later and the master raises what the effect asks for when the card
    // has landed.
    match.beginCard = a[1];
    // The id must be a valid card, because the result is dereferenced unchecked.
    match.currentVornCard = *vornCard(a[1]);
    match.hasCurrentVornCard = true;
    removeCard(match.vornCards, a[1]);
    match.vornDiscardPile.push_back(a[1]);
    // Only the master passes a random source; the other clients pass null. The resulting events
    // are held in beginCardEvents_ until the card has landed.
    beginCardEvents_ = tablaro::WhoShouldBeginTheGame(match, match.currentVornCard,
                                                      isMaster() ? &context().random() : nullptr);
    invoke(multiplayer::TIMER_BEGIN_GAME, 0.5f, [this] { beginGame(); });
}

void PhotonManager::beginGame() {
    if (content.size() < 2) return;
    playSound(AudioManager::PLAY_PLACE_CARD);
    if (chatButton) chatButton->setActive(true);
    GameObject* view = nullptr;
    // A card without a prepared view leaves view null, and the animation is still started.
    if (isCardId(match.beginCard) && match.beginCard < static_cast<int32_t>(vornCardsViews.size()))
        view = makeCardView(vornCardsViews[match.beginCard], discardContainer);
    setHighlighter(content[0], true);
    startAnimateCardFromDeckToDiscardPile(view, true);
}

}  // namespace tablaro
