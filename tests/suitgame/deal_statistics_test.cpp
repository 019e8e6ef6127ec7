// The offline deal measured over many seeds: every card but the ace of
// spades reaches each side equally often, within a chi-square bound
// (p = 0.001) that a deal favouring some cards exceeds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "suitgame/suit_card.h"
#include "suitgame/suit_deal.h"

namespace tablaro::suitgame {
namespace {

// The chi-square value that `df` degrees of freedom exceed with probability
// 0.001 (Wilson-Hilferty).
double chiSquareBound(int df) {
    const double z = 3.090;
    const double k = 2.0 / (9.0 * df);
    return df * std::pow(1 - k + z * std::sqrt(k), 3);
}

TEST(SuitDealStatistics, everyCardButTheAceGoesToEachSideAlike) {
    // 42 cards dealt from 52: each card other than the ace of spades is dealt
    // to the user with the same chance, to the computer likewise.
    constexpr int GAMES = 12000;
    std::vector<int> toUser(SUIT_CARDS, 0), toComputer(SUIT_CARDS, 0);
    long userTotal = 0, computerTotal = 0;
    for (int seed = 1; seed <= GAMES; ++seed) {
        Random random(static_cast<uint64_t>(seed));
        SuitDeal deal;
        dealSuitCards(deal, 42, random);
        for (int id : deal.user)
            if (id != ACE_OF_SPADES) ++toUser[id], ++userTotal;
        for (int id : deal.computer)
            if (id != ACE_OF_SPADES) ++toComputer[id], ++computerTotal;
    }
    for (auto [counts, total] : {std::pair{&toUser, userTotal}, {&toComputer, computerTotal}}) {
        std::vector<int> others(counts->begin() + 1, counts->end());
        const double p = static_cast<double>(total) / GAMES / (SUIT_CARDS - 1);
        // Each card is a yes or no per game: the binomial's variance.
        double x = 0;
        for (int o : others) x += (o - GAMES * p) * (o - GAMES * p) / (GAMES * p * (1 - p));
        EXPECT_LT(x, chiSquareBound(SUIT_CARDS - 2));
    }
}

TEST(SuitDealStatistics, theDealStopsAtTheTotalAndKeepsWhatWasDealtFirst) {
    Random random(5);
    SuitDeal deal;
    deal.user = {ACE_OF_SPADES};
    deal.nextToUser = false;
    dealSuitCards(deal, 39, random);
    EXPECT_EQ(deal.user.size(), 20u);
    EXPECT_EQ(deal.computer.size(), 19u);
    EXPECT_EQ(deal.user.front(), ACE_OF_SPADES);
}

}  // namespace
}  // namespace tablaro::suitgame
