/*
 * Checks which move a bot picks for a hand against the current colour and value, and when it
 * challenges a draw-four. Choices that must not depend on chance are pinned exactly, some of them
 * over many seeds, while random ones are counted and held to wide bounds.
 */
#include <gtest/gtest.h>

#include "rooms/bot_rules.h"

namespace tablaro {
namespace {

// Each colour spans 25 ids with zero first. A higher value v starts at offset 2 * v - 1, so 5
// gives 9.
int32_t card(VornCardColor c, VornCardValue v) {
    if (c == BLACK) return v == WILD_CARD ? 100 : 104;
    return 25 * c + (v == ZERO ? 0 : 2 * v - 1);
}

TEST(BotRules, playsTheColourThatReachedTheBestCountFirstAndKeepsTheWild) {
    // On RED 5: RED 2 and BLUE 5 fit, both colours count 1, RED came first.
    const std::vector<int32_t> hand{card(RED, TWO), card(BLUE, FIVE), card(GREEN, SEVEN), 100};
    for (uint64_t seed = 1; seed < 20; ++seed) {
        Random r(seed);
        BotMove m = decideBotMove(hand, RED, FIVE, r);
        EXPECT_FALSE(m.draw);
        EXPECT_EQ(m.card, card(RED, TWO));
    }
}

TEST(BotRules, withNothingThatFitsPlaysAWildAndNamesTheColourItHolds) {
    const std::vector<int32_t> hand{card(GREEN, SEVEN), 100, 104};
    int wild = 0, four = 0;
    for (uint64_t seed = 1; seed < 200; ++seed) {
        Random r(seed);
        BotMove m = decideBotMove(hand, RED, FIVE, r);
        ASSERT_TRUE(m.card == 100 || m.card == 104);
        (m.card == 100 ? wild : four)++;
        EXPECT_EQ(m.colour, GREEN);
    }
    // An even split of the 199 seeds would give about 100 each.
    EXPECT_GT(wild, 60);
    EXPECT_GT(four, 60);
}

TEST(BotRules, aHandOfOnlyWildsNamesRedAndNeverBlack) {
    EXPECT_EQ(botColourForHand({100, 101, 104}), RED);
    Random r(3);
    EXPECT_EQ(decideBotMove({100, 104}, GREEN, ONE, r).colour, RED);
    EXPECT_EQ(botColourForHand({card(BLUE, ONE), card(YELLOW, TWO), card(YELLOW, THREE), 100}), YELLOW);
}

TEST(BotRules, drawsWithNoPlayableCardAndNoWild) {
    Random r(1);
    EXPECT_TRUE(decideBotMove({card(GREEN, SEVEN), card(BLUE, ONE)}, RED, FIVE, r).draw);
}

TEST(BotRules, makesTheCallWhenLayingFromTwoCards) {
    Random r(1);
    // Laying one of two cards leaves a single card, which calls for the announcement; three cards
    // leave two.
    EXPECT_TRUE(decideBotMove({card(RED, TWO), card(BLUE, ONE)}, RED, FIVE, r).sayVorn);
    EXPECT_FALSE(decideBotMove({card(RED, TWO), card(BLUE, ONE), card(BLUE, TWO)}, RED, FIVE, r).sayVorn);
}

TEST(BotRules, alwaysChallengesADrawFourFromTenOrMoreCardsAndHalfTheTimeElse) {
    Random r(9);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(botChallengesDrawFour(10, r));
    int yes = 0;
    for (int i = 0; i < 1000; ++i) yes += botChallengesDrawFour(9, r) ? 1 : 0;
    // A fair chance gives about 500 with a standard deviation near 16, so these bounds lie five
    // deviations away.
    EXPECT_GT(yes, 420);
    EXPECT_LT(yes, 580);
}

}  // namespace
}  // namespace tablaro
