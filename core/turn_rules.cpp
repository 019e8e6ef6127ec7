/*
 * Applies the turn effect of a laid, kept or drawn card to a MatchState and answers the events
 * that follow from it. WhoShouldMoveNext and WhoShouldBeginTheGame pick a handler by the card's
 * type and value. A handler that passes the turn steps vornGamePlayerIndex before it builds
 * PLAYER_TURN, because events take their seat from movingPlayer(), so moving a step changes whom
 * an event names. The state changes on each call, even where the caller drops the answer.
 */
#include "core/turn_rules.h"

#include "core/deck_rules.h"

namespace tablaro {

// With four seats, 3 steps to 0 when isDirectionLeft is set, and 0 steps to 3 when it is not.
void updateGamePlayerIndex(MatchState& s) {
    const int32_t c = static_cast<int32_t>(s.vornPlayers.size());
    if (c == 0) return;
    if (s.isDirectionLeft) {
        if (++s.vornGamePlayerIndex >= c) s.vornGamePlayerIndex = 0;
    } else {
        if (--s.vornGamePlayerIndex < 0) s.vornGamePlayerIndex = c - 1;
    }
}

std::vector<int32_t> highlightFor(int32_t player, int32_t colour, int32_t value) {
    return {player, colour, Card::CONSIDER_COLOR, value};
}

MasterEvents raiseTurn(const MatchState& s, int32_t colour, int32_t value) {
    const int32_t n = s.movingPlayer();
    return {OutgoingEvent{vorn::PLAYER_TURN, n},
            OutgoingEvent{vorn::HIGHLIGHT_CARD, highlightFor(n, colour, value)}};
}

namespace {
void append(MasterEvents& to, MasterEvents more) {
    for (auto& e : more) to.push_back(std::move(e));
}

// Raises the turn and stores the same record as this client's highlight.
MasterEvents storeAndRaise(MatchState& s, int32_t colour, int32_t value) {
    s.highlights = highlightFor(s.movingPlayer(), colour, value);
    return raiseTurn(s, colour, value);
}
}  // namespace

MasterEvents handleNumberCard(MatchState& s) {
    updateGamePlayerIndex(s);
    // The card comes from the state and not from a parameter, so currentVornCard must already be
    // the laid card.
    const Card k = s.currentVornCard;
    return storeAndRaise(s, k.cardColor, k.cardValue);
}

MasterEvents handleDrawTwoCard(MatchState& s, const Card& k, Random* masterRandom) {
    MasterEvents out;
    updateGamePlayerIndex(s);
    const int32_t target = s.movingPlayer();
    int32_t card[2] = {-1, -1};
    // A flag of 1 means the card already waits in pendingDrawTwo, 0 that it still lies in the
    // joined pile; a card stays -1 where none was named. If only card 17 is left and the shuffled
    // join starts with 42, target 40 gets [40, 17, 42, 1, 0].
    int32_t removed[2] = {0, 0};
    // The rebuilt pile's order, as the master proposes it in SEND_DRAW_PILE.
    auto rebuild = [&]() -> std::vector<int32_t> {
        // The join comes before the generator test so that the piles change alike with or without
        // one; only a copy is shuffled, and s.vornCards keeps the joined order here.
        joinPilesInPlace(s);
        if (!masterRandom) return {};
        std::vector<int32_t> proposal = s.vornCards;
        shuffleVornCards(proposal, *masterRandom);
        out.push_back(OutgoingEvent{vorn::SEND_DRAW_PILE, proposal});
        return proposal;
    };
    if (s.vornCards.empty()) {
        auto proposal = rebuild();
        for (int k2 = 0; k2 < 2 && k2 < static_cast<int>(proposal.size()); ++k2) card[k2] = proposal[k2];
    } else {
        card[0] = s.vornCards.front();
        s.vornCards.erase(s.vornCards.begin());
        s.pendingDrawTwo.push_back(card[0]);
        removed[0] = 1;
        if (s.vornCards.empty()) {
            auto proposal = rebuild();
            if (!proposal.empty()) card[1] = proposal.front();
        } else {
            card[1] = s.vornCards.front();
            s.vornCards.erase(s.vornCards.begin());
            s.pendingDrawTwo.push_back(card[1]);
            removed[1] = 1;
        }
    }
    out.push_back(OutgoingEvent{
        vorn::DRAW_TWO_CARD, std::vector<int32_t>{target, card[0], card[1], removed[0], removed[1]}});
    updateGamePlayerIndex(s);
    append(out, storeAndRaise(s, k.cardColor, DRAW_TWO));
    return out;
}

MasterEvents handleSkipCard(MatchState& s, const Card& k) {
    MasterEvents out;
    updateGamePlayerIndex(s);
    // Built between the two steps: from index 1 of four seats, going up, seat 2 is skipped and
    // seat 3 moves.
    out.push_back(OutgoingEvent{vorn::PLAYER_SKIPPED, s.movingPlayer()});
    updateGamePlayerIndex(s);
    append(out, storeAndRaise(s, k.cardColor, SKIP));
    return out;
}

MasterEvents handleReverseCard(MatchState& s, const Card& k) {
    // No step follows the flip, so the seat at the current index opens the game.
    s.isDirectionLeft = !s.isDirectionLeft;
    return raiseTurn(s, k.cardColor, REVERSE);
}

MasterEvents handleWildCard(MatchState& s) {
    updateGamePlayerIndex(s);
    return {OutgoingEvent{vorn::CHOOSE_COLOR, s.movingPlayer()}};
}

MasterEvents WhoShouldMoveNext(MatchState& s, const Card& k, Random* masterRandom) {
    if (k.type != Type::ACTION_CARD) return handleNumberCard(s);
    switch (k.cardValue) {
        case DRAW_TWO:
            return handleDrawTwoCard(s, k, masterRandom);
        case REVERSE:
            // The flip must come before the step: from index 2 going up, the turn goes to 1 and
            // not to 3.
            s.isDirectionLeft = !s.isDirectionLeft;
            updateGamePlayerIndex(s);
            return storeAndRaise(s, k.cardColor, REVERSE);
        case SKIP:
            return handleSkipCard(s, k);
        default:
            return {};  // wild cards are handled by their own events
    }
}

MasterEvents WhoShouldBeginTheGame(MatchState& s, const Card& k, Random* masterRandom) {
    if (k.type != Type::ACTION_CARD) return handleNumberCard(s);
    switch (k.cardValue) {
        case DRAW_TWO: return handleDrawTwoCard(s, k, masterRandom);
        case REVERSE: return handleReverseCard(s, k);
        case SKIP: return handleSkipCard(s, k);
        case WILD_CARD: return handleWildCard(s);
        default: return {};  // a draw four is never the begin card
    }
}

MasterEvents handleExistingCard(MatchState& s, const Card& k) {
    updateGamePlayerIndex(s);
    return raiseTurn(s, k.cardColor, k.cardValue);
}

void giveCardsFromDrawPile(MatchState& s, int32_t player, const std::vector<int32_t>& cards) {
    auto& hand = s.mutableHand(player);
    for (int32_t c : cards) {
        removeCard(s.vornCards, c);
        hand.push_back(c);
    }
}

MasterEvents handleDrawnCards(MatchState& s, const std::vector<int32_t>& content) {
    if (content.empty()) return {};
    // content[0] is the player and the rest are card ids; a list with the player alone hands over
    // nothing but still passes the turn.
    giveCardsFromDrawPile(s, content[0], std::vector<int32_t>(content.begin() + 1, content.end()));
    updateGamePlayerIndex(s);
    return raiseTurn(s, s.currentVornCard.cardColor, s.currentVornCard.cardValue);
}

}  // namespace tablaro
