/*
 * Tests cards against a colour and a value without changing the match. Ids go through vornCard,
 * and one it does not know is passed over or counts as not playable.
 */
#include "core/play_rules.h"

namespace tablaro {

bool isPlayableFor(const Card& card, int32_t value, int32_t colour) {
    return card.cardValue == value || card.cardColor == colour || card.isWild();
}

std::vector<int32_t> playableCards(const std::vector<int32_t>& hand, int32_t value, int32_t colour) {
    std::vector<int32_t> out;
    for (int32_t id : hand)
        if (auto c = vornCard(id); c && isPlayableFor(*c, value, colour)) out.push_back(id);
    return out;
}

bool drawnCardFits(const Card& drawn, const Card& onTop) {
    // Wilds are ruled out first, because isPlayableFor would accept them on top of anything.
    return !drawn.isWild() &&
           (drawn.cardColor == onTop.cardColor || drawn.cardValue == onTop.cardValue);
}

int32_t checkPlayerHasSameColorCards(const MatchState& s, int32_t player, const Card& onTop) {
    for (int32_t id : s.handOf(player))
        if (auto c = vornCard(id); c && c->cardColor != BLACK && c->cardColor == onTop.cardColor)
            return 1;
    return 0;
}

bool isLastMoveableCards(const MatchState& s, int32_t player) {
    const auto& hand = s.handOf(player);
    // The size test guards the indexes below: receiveHighlight stores the colour at 1 and the
    // value at 3.
    if (hand.size() != 1 || s.highlights.size() != 4) return false;
    auto c = vornCard(hand.front());
    return c && (c->cardColor == s.highlights[1] || c->cardValue == s.highlights[3] || c->isWild());
}

}  // namespace tablaro
