/*
 * Deals, shuffles and rebuilds the card piles. Dealing and taking return their result in a new
 * value and leave the match state alone, while prepareBeginCard and joinPilesInPlace change what
 * they are given. Random numbers come from the caller's generator, so the number and order of
 * draws must stay the same for a seed to give the same cards.
 */
#include "core/deck_rules.h"

#include <algorithm>

namespace tablaro {

Deal dealVornCards(int seatCount, Random& random) {
    seatCount = std::clamp(seatCount, 0, 4);
    Deal deal;
    deal.hands.resize(seatCount);
    std::vector<int32_t> pile(TOTAL_VORN_CARDS);
    for (int i = 0; i < TOTAL_VORN_CARDS; ++i) pile[i] = i;
    for (int pass = 0; pass < TOTAL_VORN_CARDS_TO_EACH_PLAYER; ++pass) {
        for (int seat = 0; seat < seatCount; ++seat) {
            // The upper bound is exclusive, so r is a valid index. The pile shrinks with each
            // card, which keeps an id from being dealt twice; four seats take 28 and leave 80.
            int r = random.range(0, static_cast<int>(pile.size()));
            deal.hands[seat].push_back(pile[r]);
            pile.erase(pile.begin() + r);
        }
    }
    shuffleVornCards(pile, random);
    deal.drawPile = std::move(pile);
    return deal;
}

void shuffleVornCards(std::vector<int32_t>& deck, Random& random) {
    for (int i = static_cast<int>(deck.size()) - 1; i > 0; --i) {
        const int j = random.range(0, i + 1);
        std::swap(deck[i], deck[j]);
    }
}

int32_t prepareBeginCard(std::vector<int32_t>& drawPile) {
    // Bounded by the pile's size, so a pile of nothing but draw fours ends too.
    for (size_t moved = 0; moved < drawPile.size(); ++moved) {
        auto top = vornCard(drawPile.front());
        if (!top || top->cardValue != DRAW_FOUR) return drawPile.front();
        std::rotate(drawPile.begin(), drawPile.begin() + 1, drawPile.end());
    }
    return -1;
}

std::vector<int32_t> joinedPiles(const MatchState& state) {
    std::vector<int32_t> pile = state.vornCards;
    pile.insert(pile.end(), state.vornDiscardPile.begin(), state.vornDiscardPile.end());
    return pile;
}

void joinPilesInPlace(MatchState& state) {
    state.vornCards.insert(state.vornCards.end(), state.vornDiscardPile.begin(),
                           state.vornDiscardPile.end());
    state.vornDiscardPile.clear();
}

CardsToTake takeCards(const MatchState& state, int n, Random& random) {
    CardsToTake out;
    const std::vector<int32_t>* source = &state.vornCards;
    // With 3 cards in the draw pile, 10 discarded and n = 4, all 13 are shuffled and the first 4
    // taken. The state itself still holds its old piles.
    if (static_cast<int>(state.vornCards.size()) < n) {
        out.rebuilt = joinedPiles(state);
        shuffleVornCards(*out.rebuilt, random);
        source = &*out.rebuilt;
    }
    const int take = std::min(n, static_cast<int>(source->size()));
    out.cards.assign(source->begin(), source->begin() + take);
    return out;
}

}  // namespace tablaro
