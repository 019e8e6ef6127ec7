// The deck's randomness measured over many seeds: the begin card and every
// card's place in a shuffled or rebuilt pile, each
// within a chi-square bound (p = 0.001) that a partial shuffle exceeds by far.
// The seeds are fixed, so each run computes the same statistic.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "core/card.h"
#include "core/deck_rules.h"

namespace tablaro {
namespace {

// The chi-square value that `df` degrees of freedom exceed with probability
// 0.001 (Wilson-Hilferty; within a percent for df >= 10).
double chiSquareBound(int df) {
    const double z = 3.090;  // the normal's 0.999 quantile
    const double k = 2.0 / (9.0 * df);
    return df * std::pow(1 - k + z * std::sqrt(k), 3);
}

double chiSquare(const std::vector<int>& observed, double expected) {
    double sum = 0;
    for (int o : observed) sum += (o - expected) * (o - expected) / expected;
    return sum;
}

TEST(ShuffleStatistics, theBeginCardIsEveryCardButTheDrawFoursAlike) {
    // Four seats dealt from fresh seeds; the begin card is the first card of
    // the draw pile that is not a DRAW_FOUR.
    std::vector<int> candidates;
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id)
        if (vornCard(id)->cardValue != DRAW_FOUR) candidates.push_back(id);
    std::vector<int> index(TOTAL_VORN_CARDS, -1);
    for (size_t i = 0; i < candidates.size(); ++i) index[candidates[i]] = static_cast<int>(i);

    constexpr int MATCHES = 20000;
    std::vector<int> seen(candidates.size(), 0);
    for (int seed = 1; seed <= MATCHES; ++seed) {
        Random random(static_cast<uint64_t>(seed));
        Deal deal = dealVornCards(4, random);
        const int32_t begin = prepareBeginCard(deal.drawPile);
        ASSERT_GE(index[begin], 0) << "a DRAW_FOUR began the match of seed " << seed;
        ++seen[index[begin]];
    }
    const double expected = static_cast<double>(MATCHES) / candidates.size();
    const int df = static_cast<int>(candidates.size()) - 1;
    EXPECT_LT(chiSquare(seen, expected), chiSquareBound(df));
    EXPECT_LT(seen[index[0]], expected * 1.5) << "the first card of the catalogue begins too often";
}

// Each card's place in piles shuffled from one starting order, counted in
// buckets of places; summed over the cards. A card left where it was, or a
// card that stays near its place, pushes its own buckets far off.
double placeStatistic(int cards, int piles, int buckets, const std::function<std::vector<int32_t>(Random&)>& make,
                      int* df) {
    std::vector<std::vector<int>> counts(static_cast<size_t>(cards), std::vector<int>(buckets, 0));
    for (int seed = 1; seed <= piles; ++seed) {
        Random random(static_cast<uint64_t>(seed) * 7919);
        const std::vector<int32_t> pile = make(random);
        EXPECT_EQ(static_cast<int>(pile.size()), cards);
        for (int place = 0; place < cards; ++place) ++counts[pile[place] % cards][place * buckets / cards];
    }
    double sum = 0;
    for (const auto& c : counts) {
        for (int b = 0; b < buckets; ++b) {
            // Buckets may hold unequal numbers of places.
            int places = 0;
            for (int p = 0; p < cards; ++p) places += p * buckets / cards == b;
            const double expected = static_cast<double>(piles) * places / cards;
            sum += (c[b] - expected) * (c[b] - expected) / expected;
        }
    }
    *df = cards * (buckets - 1);
    return sum;
}

TEST(ShuffleStatistics, everyCardTakesEveryPlaceOfTheShuffledPileAlike) {
    int df = 0;
    const double x = placeStatistic(TOTAL_VORN_CARDS, 6000, 12, [](Random& random) {
        std::vector<int32_t> pile(TOTAL_VORN_CARDS);
        std::iota(pile.begin(), pile.end(), 0);
        shuffleVornCards(pile, random);
        return pile;
    }, &df);
    EXPECT_LT(x, chiSquareBound(df));
}

TEST(ShuffleStatistics, aRebuiltPileIsShuffledAsWellAsTheDealtOne) {
    // One card left to draw, the rest on the discard pile in the order laid:
    // a draw of two rebuilds the pile from both.
    int df = 0;
    const int cards = 60;
    const double x = placeStatistic(cards, 8000, 10, [&](Random& random) {
        MatchState state;
        state.vornCards = {0};
        for (int id = 1; id < cards; ++id) state.vornDiscardPile.push_back(id);
        CardsToTake take = takeCards(state, 2, random);
        EXPECT_TRUE(take.rebuilt.has_value());
        return take.rebuilt.value_or(std::vector<int32_t>{});
    }, &df);
    EXPECT_LT(x, chiSquareBound(df));
}

TEST(ShuffleStatistics, aShuffleDrawsOncePerPlaceFromTheTopDown) {
    // The documented order of draws: j from range(0, i + 1) for i = n-1 .. 1.
    std::vector<int32_t> pile{10, 11, 12, 13, 14};
    Random shuffled(42), replay(42);
    shuffleVornCards(pile, shuffled);
    std::vector<int32_t> expected{10, 11, 12, 13, 14};
    for (int i = 4; i > 0; --i) std::swap(expected[i], expected[replay.range(0, i + 1)]);
    EXPECT_EQ(pile, expected);
    EXPECT_EQ(shuffled.next(), replay.next()) << "the shuffle drew more than n - 1 numbers";
}

}  // namespace
}  // namespace tablaro
