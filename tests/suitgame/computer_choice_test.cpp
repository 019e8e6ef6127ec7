// The computer's choices as pure functions of its hand and its belief about
// the user's suits.
#include "suitgame/computer_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace tablaro::suitgame {
namespace {

// Ids of a suit by value: the ace is the first id of the suit's block.
int id(Suit s, int value) { return static_cast<int>(s) * 13 + (14 - value); }

// 5 spades, 3 hearts, 2 clubs, no diamonds (ids ascending, as hands are kept).
std::vector<int> fiveThreeTwo() {
    // Within a suit, ascending ids mean descending values. Spades fill positions 0 to 4, hearts 5
    // to 7 and clubs 8 to 9; the tests below pick their expected cards by these positions.
    return {id(Suit::SPADE, 13), id(Suit::SPADE, 10), id(Suit::SPADE, 7), id(Suit::SPADE, 4),
            id(Suit::SPADE, 2),  id(Suit::HEART, 12), id(Suit::HEART, 9), id(Suit::HEART, 3),
            id(Suit::CLUB, 11),  id(Suit::CLUB, 5)};
}

// Starts from every suit available and clears the named ones; false means the user is believed to
// hold no card of that suit.
SuitAvailability lacking(std::initializer_list<Suit> suits) {
    SuitAvailability a = freshAvailability();
    for (Suit s : suits) a[s] = false;
    return a;
}

// How often each card is chosen over many draws.
template <class Choose>
std::map<int, int> histogram(const std::vector<int>& hand, Choose choose, int draws = 6000) {
    // One generator with a fixed seed serves all the draws, so the counts repeat exactly from run
    // to run.
    Random random(99);
    std::map<int, int> seen;
    for (int i = 0; i < draws; ++i) {
        const int pos = choose(random);
        EXPECT_GE(pos, 0);
        // EXPECT_GE does not stop the function, so this return keeps -1 from being used as an
        // index.
        if (pos < 0) return seen;
        ++seen[hand[static_cast<size_t>(pos)]];
    }
    return seen;
}

void expectUniformOver(const std::map<int, int>& seen, const std::vector<int>& expected, int draws) {
    // A size mismatch reveals a card outside the set; together with the lookup of each expected
    // card below, equal sizes prove that the two sets are the same.
    ASSERT_EQ(seen.size(), expected.size()) << "cards outside the expected set were chosen, or some never";
    for (int card : expected) {
        ASSERT_TRUE(seen.count(card)) << "card " << card << " never chosen";
        const double share = static_cast<double>(seen.at(card)) / draws;
        // The tolerance is a fifth of the expected share. For five cards that is 0.2 plus or minus
        // 0.04, while the spread of a fair draw over 6000 tries is only about 0.005.
        EXPECT_NEAR(share, 1.0 / expected.size(), 0.2 / expected.size()) << "card " << card;
    }
}

TEST(ComputerLead, a_single_heaviest_suit_gives_a_uniformly_random_card_of_it) {
    const auto hand = fiveThreeTwo();
    const SuitAvailability all = freshAvailability();
    // Every suit is available, so the weights are the plain counts: 5 spades, 2 clubs, 0 diamonds,
    // 3 hearts. Spades win outright, and chance decides only among positions 0 to 4.
    const auto seen = histogram(hand, [&](Random& r) { return chooseLeadPosition(hand, all, r); });
    expectUniformOver(seen, {hand.begin(), hand.begin() + 5}, 6000);
}

TEST(ComputerLead, a_suit_the_user_lacks_weighs_nothing) {
    // Weights 0, 2, 0, 3 for spades, clubs, diamonds, hearts: a random heart.
    const auto hand = fiveThreeTwo();
    const SuitAvailability noSpades = lacking({Suit::SPADE});
    const auto seen = histogram(hand, [&](Random& r) { return chooseLeadPosition(hand, noSpades, r); });
    expectUniformOver(seen, {hand[5], hand[6], hand[7]}, 6000);
}

// The expected value is a card id, not a position in the hand. The name becomes the suffix of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct TieCase {
    const char* name;
    std::vector<int> hand;
    SuitAvailability available;
    int expected;
};

class ComputerLeadTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(ComputerLeadTie, leads_the_highest_card_of_the_first_tied_suit_without_chance) {
    const TieCase& c = GetParam();
    // Several seeds show that chance plays no part: a random pick among three tied spades would
    // give the same expected card five times in a row only about once in 243.
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Random random(seed);
        const int pos = chooseLeadPosition(c.hand, c.available, random);
        ASSERT_GE(pos, 0);
        EXPECT_EQ(c.hand[static_cast<size_t>(pos)], c.expected) << "seed " << seed;
    }
}

// Hands are listed by id, where hearts come before clubs, but ties are settled in the order
// spades, clubs, diamonds, hearts. The second case tells the two apart: its lowest tied id is the
// ace of hearts, 13, yet the ten of clubs, 30, is led.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputerLeadTie,
    ::testing::Values(
        // Weights 3, 3, 1, 0 (spades, clubs, diamonds, hearts).
        TieCase{"spades_and_clubs",
                {id(Suit::SPADE, 9), id(Suit::SPADE, 6), id(Suit::SPADE, 3), id(Suit::CLUB, 14),
                 id(Suit::CLUB, 8), id(Suit::CLUB, 2), id(Suit::DIAMOND, 5)},
                freshAvailability(),
                id(Suit::SPADE, 9)},
        // Weights 0, 2, 2, 2 with spades lacking: clubs come before diamonds and hearts.
        TieCase{"clubs_diamonds_hearts",
                {id(Suit::SPADE, 12), id(Suit::HEART, 14), id(Suit::HEART, 4), id(Suit::CLUB, 10),
                 id(Suit::CLUB, 3), id(Suit::DIAMOND, 13), id(Suit::DIAMOND, 2)},
                lacking({Suit::SPADE}),
                id(Suit::CLUB, 10)},
        // Weights 0, 0, 2, 2: diamonds before hearts.
        TieCase{"diamonds_before_hearts",
                {id(Suit::HEART, 11), id(Suit::HEART, 6), id(Suit::DIAMOND, 7), id(Suit::DIAMOND, 4)},
                freshAvailability(),
                id(Suit::DIAMOND, 7)}),
    [](const auto& info) { return std::string(info.param.name); });

// All four weights are 2. Unlike the smaller ties above, which lead the highest card, this full
// tie draws at random within spades, so the five must turn up as often as the ten.
TEST(ComputerLead, equal_non_zero_weights_in_all_four_suits_give_a_random_spade) {
    const std::vector<int> hand = {id(Suit::SPADE, 10), id(Suit::SPADE, 5), id(Suit::HEART, 9), id(Suit::HEART, 2),
                                   id(Suit::CLUB, 13),  id(Suit::CLUB, 4),  id(Suit::DIAMOND, 8), id(Suit::DIAMOND, 3)};
    const SuitAvailability all = freshAvailability();
    const auto seen = histogram(hand, [&](Random& r) { return chooseLeadPosition(hand, all, r); });
    expectUniformOver(seen, {hand[0], hand[1]}, 6000);
}

TEST(ComputerLead, all_weights_zero_give_a_random_card_of_the_first_held_suit) {
    // Every suit is known to be missing: the computer holds hearts and
    // diamonds, and diamonds come first in its order.
    const std::vector<int> hand = {id(Suit::HEART, 14), id(Suit::HEART, 7), id(Suit::DIAMOND, 12),
                                   id(Suit::DIAMOND, 9), id(Suit::DIAMOND, 2)};
    const SuitAvailability none = lacking({Suit::SPADE, Suit::HEART, Suit::CLUB, Suit::DIAMOND});
    // Hearts come first in the hand, so a fallback that followed hand order would show ids 13 and
    // 20 here instead of the three diamonds.
    const auto seen = histogram(hand, [&](Random& r) { return chooseLeadPosition(hand, none, r); });
    expectUniformOver(seen, {hand[2], hand[3], hand[4]}, 6000);
}

TEST(ComputerLead, an_empty_hand_has_no_lead) {
    Random random(1);
    EXPECT_EQ(chooseLeadPosition({}, freshAvailability(), random), -1);
}

TEST(ComputerFollow, a_single_card_of_the_led_suit_is_played) {
    const auto hand = fiveThreeTwo();
    for (uint64_t seed : {1u, 2u, 3u}) {
        Random random(seed);
        // The result is a position: the nine of clubs sits at index 1. With one candidate the seed
        // must make no difference.
        EXPECT_EQ(chooseFollowPosition({id(Suit::SPADE, 3), id(Suit::CLUB, 9)}, Suit::CLUB, random), 1);
    }
}

TEST(ComputerFollow, any_card_of_the_led_suit_is_equally_likely_and_nothing_else) {
    const auto hand = fiveThreeTwo();
    // Suit weights play no part in following: hearts are drawn evenly although spades are the
    // longer suit.
    const auto seen = histogram(hand, [&](Random& r) { return chooseFollowPosition(hand, Suit::HEART, r); });
    expectUniformOver(seen, {hand[5], hand[6], hand[7]}, 6000);
}

TEST(ComputerFollow, no_card_of_the_led_suit_means_a_hit) {
    Random random(1);
    // -1 tells the caller that it cannot follow suit; the card for the hit is picked separately,
    // by chooseHitPosition.
    EXPECT_EQ(chooseFollowPosition(fiveThreeTwo(), Suit::DIAMOND, random), -1);
}

TEST(ComputerHit, a_suit_the_user_lacks_is_hit_with_its_highest_card_and_then_counts_as_held) {
    auto hand = fiveThreeTwo();
    // The availability is also an output: after choosing the jack of clubs the call sets clubs
    // back to true, so it must be a variable that can change.
    SuitAvailability a = lacking({Suit::CLUB});
    const int pos = chooseHitPosition(hand, a);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(hand[static_cast<size_t>(pos)], id(Suit::CLUB, 11));
    EXPECT_TRUE(a.at(Suit::CLUB));
}

TEST(ComputerHit, the_first_lacking_suit_in_the_computers_order_wins) {
    // Hearts and clubs both lacking: clubs come first (SPADE, CLUB, DIAMOND, HEART).
    auto hand = fiveThreeTwo();
    SuitAvailability a = lacking({Suit::HEART, Suit::CLUB});
    EXPECT_EQ(hand[static_cast<size_t>(chooseHitPosition(hand, a))], id(Suit::CLUB, 11));
    // Only the suit actually used for the hit is marked as held again; hearts stay lacking for a
    // later hit.
    EXPECT_FALSE(a.at(Suit::HEART));
}

TEST(ComputerHit, with_nothing_known_the_highest_card_of_the_hand_and_the_lower_id_among_equals) {
    // The aces of hearts and diamonds tie at value 14 with ids 13 and 39, so the heart wins. No
    // suit was lacking, so the availability must come back unchanged.
    const std::vector<int> hand = {id(Suit::SPADE, 9), id(Suit::HEART, 14), id(Suit::CLUB, 12), id(Suit::DIAMOND, 14)};
    SuitAvailability a = freshAvailability();
    EXPECT_EQ(hand[static_cast<size_t>(chooseHitPosition(hand, a))], id(Suit::HEART, 14));
    EXPECT_EQ(a, freshAvailability());
}

TEST(ComputerHit, a_lacking_suit_the_computer_does_not_hold_is_passed_over) {
    // No diamond is held, so the choice falls back to the highest card of the hand, the six of
    // hearts. The diamond flag stays false because no diamond was given.
    const std::vector<int> hand = {id(Suit::SPADE, 4), id(Suit::HEART, 6)};
    SuitAvailability a = lacking({Suit::DIAMOND});
    EXPECT_EQ(hand[static_cast<size_t>(chooseHitPosition(hand, a))], id(Suit::HEART, 6));
    EXPECT_FALSE(a.at(Suit::DIAMOND));
}

TEST(SuitCards, the_id_order_is_ace_of_spades_first_and_suits_in_blocks_from_the_ace_down) {
    EXPECT_EQ(cardOf(0), (Card{Suit::SPADE, CardValue::ACE}));
    EXPECT_EQ(cardOf(12), (Card{Suit::SPADE, CardValue::TWO}));
    EXPECT_EQ(cardOf(13), (Card{Suit::HEART, CardValue::ACE}));
    EXPECT_EQ(cardOf(26), (Card{Suit::CLUB, CardValue::ACE}));
    EXPECT_EQ(cardOf(51), (Card{Suit::DIAMOND, CardValue::TWO}));
    // Checks the round trip for every id and the value formula. Id 29 is the jack of clubs: 29 %
    // 13 is 3, and 14 - 11 is 3.
    for (int i = 0; i < SUIT_CARDS; ++i) {
        EXPECT_EQ(cardId(cardOf(i)), i);
        EXPECT_EQ(i % 13, 14 - valueOf(i));
    }
}

}  // namespace
}  // namespace tablaro::suitgame
