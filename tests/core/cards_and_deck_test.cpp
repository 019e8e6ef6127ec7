/*
 * Holds the card catalogue and the pile functions to exact results. The catalogue comes first
 * because the later cases use bare ids, whose faces follow from its order by colour and then
 * value. The pile cases build a small pile or match state by hand, make one call and compare ids,
 * with the front of a vector as the top of a pile. Random takes a fixed seed, so a failing shuffle
 * or deal can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/card.h"
#include "core/deck_rules.h"

namespace tablaro {
namespace {

TEST(Catalogue, holdsTheUsualDeckWithIdsRunningByColourThenValue) {
    const auto& table = vornCardTable();
    std::map<std::pair<int, int>, int> count;
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id) {
        const Card& c = table[id];
        ++count[{c.cardColor, c.cardValue}];
        // Leans on the order of the value enum: everything from DRAW_TWO upwards, the wilds
        // included, is an action card.
        EXPECT_EQ(c.type, c.cardValue >= DRAW_TWO ? Type::ACTION_CARD : Type::NUMBER_CARD) << id;
        if (id > 0) {
            const Card& p = table[id - 1];
            EXPECT_TRUE(p.cardColor < c.cardColor ||
                        (p.cardColor == c.cardColor && p.cardValue <= c.cardValue))
                << "ids out of colour/value order at " << id;
        }
    }
    for (int colour = RED; colour <= BLUE; ++colour) {
        EXPECT_EQ((count[{colour, ZERO}]), 1);
        // One zero and two each of twelve values make 25 cards a colour; four colours and the
        // eight black cards give 108.
        for (int v = ONE; v <= SKIP; ++v) EXPECT_EQ((count[{colour, v}]), 2) << colour << "/" << v;
    }
    EXPECT_EQ((count[{BLACK, WILD_CARD}]), 4);
    EXPECT_EQ((count[{BLACK, DRAW_FOUR}]), 4);
    EXPECT_FALSE(vornCard(108).has_value());
    EXPECT_FALSE(vornCard(-1).has_value());
}

TEST(Catalogue, colouredFacesKeepTheWildValueAndTakeTheColour) {
    EXPECT_EQ(colouredWildFace(DRAW_FOUR, GREEN).cardValue, DRAW_FOUR);
    EXPECT_EQ(colouredWildFace(DRAW_FOUR, GREEN).cardColor, GREEN);
    EXPECT_EQ(colouredWildFace(WILD_CARD, BLUE).cardValue, WILD_CARD);
    // BLACK is no colour a player can choose, so it falls back to RED.
    EXPECT_EQ(colouredWildFace(WILD_CARD, BLACK).cardColor, RED);
}

struct DealCase {
    int seats;
    // What is left of 108 after seven cards a seat: three seats take 21 and leave 87.
    size_t left;
};
class DealCounts : public ::testing::TestWithParam<DealCase> {};

TEST_P(DealCounts, dealsSevenEachAndLeavesTheRestInThePile) {
    Random random(42);
    Deal deal = dealVornCards(GetParam().seats, random);
    ASSERT_EQ(deal.hands.size(), static_cast<size_t>(GetParam().seats));
    // Pile and hands are joined and sorted so that each id must land on its own index; a lost or
    // doubled card shows as a mismatch.
    std::vector<int32_t> all = deal.drawPile;
    for (const auto& h : deal.hands) {
        EXPECT_EQ(h.size(), 7u);
        all.insert(all.end(), h.begin(), h.end());
    }
    EXPECT_EQ(deal.drawPile.size(), GetParam().left);
    std::sort(all.begin(), all.end());
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id) ASSERT_EQ(all[id], id);
}

INSTANTIATE_TEST_SUITE_P(Seats, DealCounts,
                         ::testing::Values(DealCase{2, 94}, DealCase{3, 87}, DealCase{4, 80}));

TEST(Shuffle, aPileOfOneOrNoneIsUnchanged) {
    Random random(3);
    std::vector<int32_t> one{5}, none;
    shuffleVornCards(one, random);
    shuffleVornCards(none, random);
    EXPECT_EQ(one, std::vector<int32_t>{5});
    EXPECT_TRUE(none.empty());
}

TEST(BeginCard, drawFoursOnTopGoToTheBottomInTheirOrder) {
    std::vector<int32_t> pile{104, 106, 105, 7, 30, 0};
    EXPECT_EQ(prepareBeginCard(pile), 7);
    EXPECT_EQ(pile, (std::vector<int32_t>{7, 30, 0, 104, 106, 105}));
    // With nothing but draw fours, moving them to the bottom would go round for ever, so the
    // result has to be -1.
    std::vector<int32_t> onlyFours{104, 105};
    EXPECT_EQ(prepareBeginCard(onlyFours), -1);  // ends, with nothing to turn up
    std::vector<int32_t> empty;
    EXPECT_EQ(prepareBeginCard(empty), -1);
}

TEST(TakeCards, withOneCardLeftTakesTheFirstTwoOfTheRebuiltPile) {
    MatchState s;
    s.vornCards = {9};
    s.vornDiscardPile = {1, 2, 3, 4};
    Random random(11);
    CardsToTake take = takeCards(s, 2, random);
    ASSERT_TRUE(take.rebuilt.has_value());
    // The card still on the pile is shuffled in with the four discards, hence five.
    EXPECT_EQ(take.rebuilt->size(), 5u);
    ASSERT_EQ(take.cards.size(), 2u);
    EXPECT_EQ(take.cards[0], (*take.rebuilt)[0]);
    EXPECT_EQ(take.cards[1], (*take.rebuilt)[1]);
    EXPECT_EQ(s.vornCards, std::vector<int32_t>{9});  // the state is not changed
}

TEST(TakeCards, takesWhatThereIsWhenBothPilesHoldTooFew) {
    MatchState s;
    s.vornCards = {9};
    s.vornDiscardPile = {1};
    Random random(1);
    EXPECT_EQ(takeCards(s, 4, random).cards.size(), 2u);
    s.vornCards.clear();
    s.vornDiscardPile.clear();
    EXPECT_TRUE(takeCards(s, 6, random).cards.empty());
}

TEST(TakeCards, aFullEnoughPileIsReadFromTheTop) {
    MatchState s;
    s.vornCards = {5, 6, 7, 8, 9};
    Random random(1);
    CardsToTake take = takeCards(s, 4, random);
    EXPECT_FALSE(take.rebuilt.has_value());
    EXPECT_EQ(take.cards, (std::vector<int32_t>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace tablaro
