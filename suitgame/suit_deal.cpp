/*
 * Tops up two partly dealt hands with random cards, using a table of dealt ids to reject repeats.
 */
#include "suitgame/suit_deal.h"

#include <algorithm>

#include "suitgame/suit_card.h"

namespace tablaro::suitgame {

void dealSuitCards(SuitDeal& deal, int total, Random& random) {
    std::vector<bool> dealt(SUIT_CARDS, false);
    for (const auto* hand : {&deal.user, &deal.computer})
        for (int id : *hand)
            if (isCardId(id)) dealt[id] = true;
    int count = static_cast<int>(std::count(dealt.begin(), dealt.end(), true));
    // Cards already out are the floor, so a smaller total draws nothing; above 52 the loop would
    // never end.
    total = std::clamp(total, count, SUIT_CARDS);
    while (count < total) {
        const int id = random.range(0, SUIT_CARDS);
        if (dealt[id]) continue;
        dealt[id] = true;
        (deal.nextToUser ? deal.user : deal.computer).push_back(id);
        deal.nextToUser = !deal.nextToUser;
        ++count;
    }
    // The ace comes on top of total, so total + 1 cards can be out.
    if (!dealt[ACE_OF_SPADES]) (random.range(0, 2) == 0 ? deal.user : deal.computer).push_back(ACE_OF_SPADES);
}

}  // namespace tablaro::suitgame
