#pragma once
// The random part of the suit game's deal: ids drawn uniformly from the
// pack, skipping those already dealt (so every undealt card is equally
// likely at each draw), given alternately to the two sides; the ace of
// spades added to a side chosen by a fair coin when it was not drawn.
#include <vector>

#include "platform/engine/random.h"

namespace tablaro::suitgame {

struct SuitDeal {
    std::vector<int> user, computer;  // in the order dealt, not sorted
    bool nextToUser = true;           // the side the next card would go to
};

// Deals until `total` cards are out in all, the cards already in `deal`
// counted; `deal.nextToUser` names the side of the first card drawn here.
// Random draws, in order: one range(0, 52) per attempt (a repeat is drawn
// again), then range(0, 2) for the ace of spades when it is still out.
void dealSuitCards(SuitDeal& deal, int total, Random& random);

}  // namespace tablaro::suitgame
