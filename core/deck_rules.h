#pragma once
// The deck's operations as functions of the match state: dealing, shuffling,
// finding the begin card, rebuilding the draw pile and taking several cards.
// Randomness comes from the caller's generator (the context's), so a seed
// replays a match exactly.
#include <optional>
#include <vector>

#include "core/match_state.h"
#include "platform/engine/random.h"

namespace tablaro {

inline constexpr int TOTAL_VORN_CARDS_TO_EACH_PLAYER = 7;

struct Deal {
    std::vector<std::vector<int32_t>> hands;  // one per seat, in dealing order
    std::vector<int32_t> drawPile;           // shuffled, element 0 on top
};

// The master's deal for seatCount seats (2 to 4): ids 0..107 in order, seven
// passes over the seats taking a random position each time, then one shuffle
// of the rest. Nothing of a match state changes: the events carry it.
Deal dealVornCards(int seatCount, Random& random);

// A uniform shuffle (Fisher-Yates): for i from n - 1 down to 1, j is drawn
// from range(0, i + 1) and deck[i] and deck[j] are swapped, so n - 1 draws
// in that order, every order of the deck equally likely. A pile of one card
// or none draws nothing. The deal and every rebuilt pile use it; the master
// (or the taker of a rebuild) sends the result as values, so other clients
// never run it.
void shuffleVornCards(std::vector<int32_t>& deck, Random& random);

// Moves every DRAW_FOUR on top of the draw pile to its bottom, in the order they
// were on top, and answers the card now on top (it stays in the pile); -1 when
// the pile is empty or holds nothing else.
int32_t prepareBeginCard(std::vector<int32_t>& drawPile);

// The draw pile and the discard pile joined (discard order, the top card
// included) without a shuffle: what every client's rebuild holds before the
// order from SEND_DRAW_PILE arrives.
std::vector<int32_t> joinedPiles(const MatchState& state);
// Appends the discard pile to the draw pile and empties it.
void joinPilesInPlace(MatchState& state);

// Cards to take for a draw of n (2, 4 or 6). When the draw pile holds fewer than
// n, the draw pile and the discard pile are joined and shuffled into `rebuilt`,
// which the taker must send as SEND_DRAW_PILE before the event naming the cards;
// `cards` are then the first ids of the rebuilt pile. With fewer than n cards in
// both piles together, only those there are (possibly none).
struct CardsToTake {
    std::vector<int32_t> cards;
    std::optional<std::vector<int32_t>> rebuilt;
};
CardsToTake takeCards(const MatchState& state, int n, Random& random);

}  // namespace tablaro
