/*
 * Tests the ranking and reward functions on plain values, with no scene or context. Card points
 * help to decide the finishing order, the order gives each seat a place, and place and stake
 * together give the prize. Coin results are held between 0 and the 32-bit maximum. The text checks
 * compare whole strings, so wording and spacing count.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/match_state.h"
#include "core/results.h"

namespace tablaro {
namespace {

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();

// The id of the nth card (0-based) of that value in the catalogue.
int32_t cardOf(VornCardValue value, int nth = 0) {
    const auto& table = vornCardTable();
    for (int32_t id = 0; id < TOTAL_VORN_CARDS; ++id)
        if (table[static_cast<size_t>(id)].cardValue == value && nth-- == 0) return id;
    // The failure is recorded but the test runs on with -1, an id outside the catalogue that
    // handPoints counts as nothing.
    ADD_FAILURE() << "no such card";
    return -1;
}

TEST(Results, cardPointsByValue) {
    // Number cards count their face value, the coloured action cards 20 and the two wild kinds 50.
    const std::pair<VornCardValue, int32_t> cases[] = {
        {ZERO, 0},      {THREE, 3},      {NINE, 9},       {DRAW_TWO, 20},
        {REVERSE, 20},  {SKIP, 20},      {WILD_CARD, 50}, {DRAW_FOUR, 50},
    };
    for (const auto& [value, points] : cases) EXPECT_EQ(cardPoints(value), points) << value;
    EXPECT_EQ(handPoints({cardOf(SKIP), cardOf(THREE)}), 23);
    EXPECT_EQ(handPoints({cardOf(WILD_CARD), cardOf(WILD_CARD, 1)}), 100);
    EXPECT_EQ(handPoints({cardOf(NINE), 500, -3}), 9);  // ids outside the catalogue count nothing
    EXPECT_EQ(handPoints({}), 0);
}

// The order of seats matters because it settles ties; places runs from first to last.
struct RankingCase {
    const char* name;
    std::vector<int32_t> seats;
    int32_t winner;
    Hands hands;
    std::vector<int32_t> places;
};

TEST(Results, finishingOrderByHandSizeThenPoints) {
    const int32_t W = 11, X = 12, Y = 13, Z = 14;
    const int32_t skip = cardOf(SKIP), three = cardOf(THREE), wild1 = cardOf(WILD_CARD),
                  wild2 = cardOf(WILD_CARD, 1), five = cardOf(FIVE), seven = cardOf(SEVEN),
                  one = cardOf(ONE), two = cardOf(TWO), four = cardOf(FOUR);
    // The winner comes first, then fewer cards, then more points, then the earlier seat. With W
    // winning from the middle, X and Z hold one card each, and Z's 20 points beat X's 7; Y follows
    // with two cards.
    const RankingCase cases[] = {
        {"the four-seat example", {W, X, Y, Z}, W,
         {{W, {}}, {X, {skip, three}}, {Y, {wild1, wild2}}, {Z, {one, two, four, five, seven}}},
         {W, Y, X, Z}},
        {"equal points: earlier seat first", {W, X, Y, Z}, W,
         {{W, {}}, {X, {five, two}}, {Y, {four, three}}, {Z, {one, two, four}}},
         {W, X, Y, Z}},
        {"fewer cards beat more points", {W, X, Y, Z}, W,
         {{W, {}}, {X, {wild1, wild2, skip}}, {Y, {one}}, {Z, {two, three}}},
         {W, Y, Z, X}},
        {"winner in the middle of the seat order", {X, Y, W, Z}, W,
         {{W, {}}, {X, {seven}}, {Y, {seven, one}}, {Z, {skip}}},
         {W, Z, X, Y}},
        {"two seats: the loser is second", {W, X}, X, {{W, {wild1}}, {X, {}}}, {X, W}},
        {"three seats: three places", {W, X, Y}, Y,
         {{W, {one, two}}, {X, {wild1, three}}, {Y, {}}},
         {Y, X, W}},
        {"a seat without a hand record holds no cards", {W, X, Y}, W,
         {{W, {}}, {X, {one}}},
         {W, Y, X}},
    };
    for (const auto& c : cases) EXPECT_EQ(finishingOrder(c.winner, c.seats, c.hands), c.places) << c.name;
}

TEST(Results, placesFormAPermutationOfTheSeats) {
    const std::vector<int32_t> seats{30, 40, 50, 60};
    // Seats 30 and 60 hold equal cards, so this also shows that a tie neither drops nor repeats a
    // seat.
    Hands hands{{30, {cardOf(ONE)}}, {40, {}}, {50, {cardOf(TWO)}}, {60, {cardOf(ONE, 1)}}};
    auto places = finishingOrder(40, seats, hands);
    auto sorted = places;
    std::sort(sorted.begin(), sorted.end());
    // The seats were listed in ascending order, so they can be compared with the sorted places
    // directly.
    EXPECT_EQ(sorted, seats);
    EXPECT_EQ(places.front(), 40);
}

TEST(Results, chooseNextPlaceWithNoSeatLeft) {
    EXPECT_EQ(chooseNextPlace({}, 1, {}), NO_PLAYER);
    // Seat 7 is still in the list, but as the winner it is left out of the choice, so nobody
    // remains.
    EXPECT_EQ(chooseNextPlace({7}, 7, {}), NO_PLAYER);
}

TEST(Results, coinsAndXpOfEachPlaceAtStake250) {
    const PlaceXp xp;
    const std::array<int32_t, 4> coins{500, 250, 125, 0};
    const std::array<int32_t, 4> xps{200, 100, 50, 25};
    for (int place = 1; place <= 4; ++place) {
        EXPECT_EQ(coinsForPlace(place, 250), coins[static_cast<size_t>(place - 1)]) << place;
        EXPECT_EQ(xpForPlace(place, xp), xps[static_cast<size_t>(place - 1)]) << place;
    }
    // Places 1 to 4 pay double, all, half and none of the stake, so third place at 2500 gets 1250.
    EXPECT_EQ(coinsForPlace(3, 2500), 1250);
    EXPECT_EQ(coinsForPlace(3, 0), 0);
    EXPECT_EQ(coinsForPlace(1, MAX), MAX);  // saturates rather than wraps
    // A negative stake pays nothing instead of turning into a debt.
    EXPECT_EQ(coinsForPlace(1, -250), 0);
    EXPECT_EQ(xpForPlace(5, xp), 0);
}

TEST(Results, theStakeIsTakenOnlyWhenTheBalanceCoversIt) {
    const struct {
        int32_t coins, bet;
        // An empty value means the stake is refused, which keeps it apart from a balance of 0: 250
        // - 250 gives 0, while 249 is refused. A negative bet is refused too, since subtracting it
        // would raise 1000 to 1250.
        std::optional<int32_t> after;
    } cases[] = {
        {10000, 250, 9750}, {250, 250, 0}, {249, 250, std::nullopt}, {0, 0, 0},
        {100, 0, 100},      {-5, 250, std::nullopt}, {1000, -250, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(balanceAfterStake(c.coins, c.bet), c.after) << c.coins << " " << c.bet;
}

TEST(Results, doubledPrizeIsTwiceTheShownCoins) {
    EXPECT_EQ(doubledCoinsCredit(1000), 2000);  // first place at stake 500
    EXPECT_EQ(doubledCoinsCredit(0), 0);
    // Twice this amount is 2147483666, which is 19 above the maximum, so the credit stops at MAX.
    EXPECT_EQ(doubledCoinsCredit(MAX / 2 + 10), MAX);
    EXPECT_EQ(doubledCoinsCredit(-4), 0);
    EXPECT_EQ(rewardMessage(doubledCoinsCredit(1000)), "You have received 2000 coins.");
}

TEST(Results, shareTextKeepsItsSpacingAndLineBreaks) {
    EXPECT_EQ(scoreShareText(1000, "https://store.example/tablaro"),
              "I earned 1000 coins in  Tablaro.\nDownload today and join me!\nhttps://store.example/tablaro");
    // An empty link still leaves the line break before it in place.
    EXPECT_EQ(scoreShareText(0, ""), "I earned 0 coins in  Tablaro.\nDownload today and join me!\n");
}

TEST(Results, prizeTableAndPanelTexts) {
    // Index 0 belongs to first place, so the array index is the place minus one.
    EXPECT_EQ(prizeCoinTexts(250), (std::array<std::string, 4>{"500", "250", "125", "0"}));
    EXPECT_EQ(prizeCoinTexts(2500), (std::array<std::string, 4>{"5000", "2500", "1250", "0"}));
    EXPECT_EQ(prizeXpTexts(PlaceXp{}), (std::array<std::string, 4>{"200", "100", "50", "25"}));
    EXPECT_EQ(watchVideoMessage(500), "Watch a video to get 500 coins.");
    EXPECT_EQ(xpText(300), "300 XP");
}

}  // namespace
}  // namespace tablaro
