// The layout math of the table against worked examples: the fan, the row, the
// three face-down arcs and where a card joins a hand.
#include "table/hand_layout.h"

#include <gtest/gtest.h>

namespace tablaro {
namespace {

// Compares the slots and indexes returned by the layout functions with literal tables of expected
// values. A Slot holds just the four numbers of a CardSlot that are compared, so a hand can be
// written as a brace list. Short hands go whole through expectSlots; longer ones are checked at
// their ends and by their steps. The tests share no state and can run in any order.
struct Slot {
    float x, y, z, angle;
};

void expectSlots(const std::vector<CardSlot>& got, const std::vector<Slot>& want,
                 const char* what) {
    // ASSERT_EQ returns from this helper alone: a wrong size skips the loop, which would index
    // past got, but the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t s = 0; s < want.size(); ++s) {
        EXPECT_NEAR(got[s].x, want[s].x, 1e-5) << what << " slot " << s;
        // The expected y values are written with four decimals, so they may be off by up to 5e-5,
        // more than the x tolerance allows.
        EXPECT_NEAR(got[s].y, want[s].y, 5e-5) << what << " slot " << s;
        EXPECT_FLOAT_EQ(got[s].z, want[s].z) << what << " slot " << s;
        EXPECT_FLOAT_EQ(got[s].angle, want[s].angle) << what << " slot " << s;
    }
}

TEST(Rounding, halvesGoToTheEvenNumber) {
    struct Case {
        // n / 2 with ties going to the even neighbour: 5 / 2 = 2.5 gives 2, while 7 / 2 = 3.5
        // gives 4.
        int n, half;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {9, 4}, {11, 6}, {15, 8}};
    for (auto c : cases) EXPECT_EQ(halfToEven(c.n), c.half) << c.n;
    EXPECT_FLOAT_EQ(roundTwoDecimals(0.125f), 0.12f);  // an exact half in binary
    // 37.5 hundredths go up to the even 38, where the 12.5 above went down to 12.
    EXPECT_FLOAT_EQ(roundTwoDecimals(0.375f), 0.38f);
    EXPECT_FLOAT_EQ(roundTwoDecimals(-1.2f + 0.4f), -0.8f);
    // The unrounded offset of the outermost card in a seven-card arc, 5/9 * sqrt(0.8² - 0.6²); the
    // arc test expects it as 0.29.
    EXPECT_FLOAT_EQ(roundTwoDecimals(0.29397f), 0.29f);
}

// The expected heights follow y = 5/9 * sqrt(r² - x²), with r = spacing * halfToEven(n). For n =
// 5, r is 0.4 * 2 = 0.8: the end slots lie at y = 0 and the middle at 0.4444. The z falls from n
// to 1 and the angle drops by 5 per slot.
TEST(FanSlots, matchTheWorkedExamples) {
    expectSlots(fanSlots(1), {{0, 0, 1, 0}}, "n=1");
    expectSlots(fanSlots(2), {{-0.4f, 0, 2, 5}, {0, 0.2222f, 1, 0}}, "n=2");
    expectSlots(fanSlots(5),
                {{-0.8f, 0, 5, 10},
                 {-0.4f, 0.3849f, 4, 5},
                 {0, 0.4444f, 3, 0},
                 {0.4f, 0.3849f, 2, -5},
                 {0.8f, 0, 1, -10}},
                "n=5");
    // halfToEven(7) is 4, so r is 1.6 and the ends at x = 1.2 stay above zero, unlike those of n =
    // 5.
    const std::vector<Slot> seven = {{-1.2f, 0.5879f, 7, 15}, {-0.8f, 0.7698f, 6, 10},
                                     {-0.4f, 0.8607f, 5, 5},  {0, 0.8889f, 4, 0},
                                     {0.4f, 0.8607f, 3, -5},  {0.8f, 0.7698f, 2, -10},
                                     {1.2f, 0.5879f, 1, -15}};
    expectSlots(fanSlots(7), seven, "n=7");
    // Eight: a new leftmost slot on the circle's edge, then the seven of n = 7.
    std::vector<Slot> eight = {{-1.6f, 0, 8, 20}};
    // halfToEven(8) is 4 as well, so the radius stays 1.6 and the seven old slots keep their
    // values.
    eight.insert(eight.end(), seven.begin(), seven.end());
    expectSlots(fanSlots(8), eight, "n=8");
}

// The four sizes sit on both sides of the two steps in spacing: 10 to 11 and 14 to 15.
TEST(FanSlots, narrowWithLongHands) {
    struct Case {
        int n;
        float spacing, firstX, firstAngle;
    } cases[] = {
        {10, 0.4f, -2.0f, 25}, {11, 0.3f, -1.5f, 25}, {14, 0.3f, -2.1f, 35}, {15, 0.2f, -1.4f, 35}};
    for (auto c : cases) {
        const auto slots = fanSlots(c.n);
        ASSERT_EQ(static_cast<int>(slots.size()), c.n);
        EXPECT_FLOAT_EQ(fanSpacing(c.n), c.spacing) << c.n;
        EXPECT_NEAR(slots.front().x, c.firstX, 1e-5) << c.n;
        // An even hand has one more slot left of x = 0 than right of it, so its last slot is one
        // spacing short of the mirror: ten cards run from -2.0 to 1.6.
        EXPECT_NEAR(slots.back().x, -c.firstX + (c.n % 2 == 0 ? -c.spacing : 0), 1e-5) << c.n;
        EXPECT_FLOAT_EQ(slots.front().angle, c.firstAngle) << c.n;
        EXPECT_FLOAT_EQ(slots.back().angle, c.firstAngle - 5.0f * (c.n - 1)) << c.n;
        for (size_t s = 1; s < slots.size(); ++s)
            EXPECT_NEAR(slots[s].x - slots[s - 1].x, c.spacing, 1e-5) << c.n << " slot " << s;
    }
    // Eleven: y from 0.5528 up to 1.0 at the middle.
    const auto eleven = fanSlots(11);
    EXPECT_NEAR(eleven.front().y, 0.5528f, 5e-5);
    EXPECT_NEAR(eleven[5].y, 1.0f, 1e-6);
    EXPECT_NEAR(eleven.back().y, 0.5528f, 5e-5);
}

TEST(RowSlots, stepBySixTenthsAndKeepTheCardsZ) {
    const std::vector<float> zs = {5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6};
    const auto eleven = rowSlots(11, zs);
    ASSERT_EQ(eleven.size(), 11u);
    EXPECT_NEAR(eleven.front().x, -3.0f, 1e-5);
    EXPECT_NEAR(eleven.back().x, 3.0f, 1e-4);
    const auto twelve = rowSlots(12, zs);
    ASSERT_EQ(twelve.size(), 12u);
    // The twelfth card is added at the left, at -6 * 0.6, and the right end stays at 3.0 as for
    // eleven.
    EXPECT_NEAR(twelve.front().x, -3.6f, 1e-5);
    EXPECT_NEAR(twelve.back().x, 3.0f, 1e-4);
    for (size_t s = 0; s < twelve.size(); ++s) {
        EXPECT_FLOAT_EQ(twelve[s].y, 0.6f);
        EXPECT_FLOAT_EQ(twelve[s].z, zs[s]);
        EXPECT_FLOAT_EQ(twelve[s].angle, 0);
    }
}

TEST(ArcSlots, sevenCardsOnEachSide) {
    const std::vector<Slot> left = {
        {0.29f, 0.6f, 1, 285},  {0.38f, 0.4f, 2, 280},  {0.43f, 0.2f, 3, 275}, {0.44f, 0, 4, 270},
        {0.43f, -0.2f, 5, 265}, {0.38f, -0.4f, 6, 260}, {0.29f, -0.6f, 7, 255}};
    expectSlots(arcSlots(SeatSide::Left, 7), left, "left");
    std::vector<Slot> top, right;
    const float ys[7] = {-0.29f, -0.38f, -0.43f, -0.44f, -0.43f, -0.38f, -0.29f};
    for (int j = 0; j < 7; ++j) {
        top.push_back({-0.6f + 0.2f * static_cast<float>(j), ys[j], static_cast<float>(j + 1),
                       -15.0f + 5.0f * j});
        // The right arc mirrors the left: x changes sign and the angle becomes 360 minus the left
        // one, so 285 turns into 75. The z order is not mirrored.
        right.push_back({-left[j].x, left[j].y, left[j].z, 75.0f + 5.0f * j});
    }
    expectSlots(arcSlots(SeatSide::Top, 7), top, "top");
    expectSlots(arcSlots(SeatSide::Right, 7), right, "right");
}

TEST(ArcSlots, anEmptyContainerHasNoSlots) {
    EXPECT_TRUE(arcSlots(SeatSide::Left, 0).empty());
    EXPECT_TRUE(fanSlots(0).empty());
    // halfToEven(1) is 0, so this arc has radius zero; a NaN from dividing by it would fail the
    // checks below.
    const auto one = arcSlots(SeatSide::Top, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, 0);
    EXPECT_FLOAT_EQ(one[0].y, 0);
}

Card card(VornCardColor colour, VornCardValue value) {
    Card c;
    c.cardColor = colour;
    c.cardValue = value;
    return c;
}

// The place is the index of the first held card that does not sort below the fresh one, so an
// equal card goes in front of its twin. Colour outweighs value: RED NINE comes before YELLOW ZERO.
// The hands given here are already in order.
TEST(Insertion, keepsTheHandInColourThenValueOrder) {
    struct Case {
        const char* what;
        std::vector<Card> hand;
        Card fresh;
        size_t place;
    } cases[] = {
        {"RED SKIP before the RED SKIP held",
         {card(RED, THREE), card(RED, SKIP), card(BLUE, ONE)},
         card(RED, SKIP),
         1},
        {"wild after every coloured card",
         {card(RED, THREE), card(BLUE, NINE)},
         card(BLACK, WILD_CARD),
         2},
        {"WILD_CARD before a DRAW_FOUR held",
         {card(GREEN, TWO), card(BLACK, DRAW_FOUR)},
         card(BLACK, WILD_CARD),
         1},
        {"DRAW_FOUR after a WILD_CARD held", {card(BLACK, WILD_CARD)}, card(BLACK, DRAW_FOUR), 1},
        {"lowest colour first", {card(YELLOW, ZERO)}, card(RED, NINE), 0},
        {"into an empty hand", {}, card(GREEN, FIVE), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(insertionIndex(c.hand, c.fresh), c.place) << c.what;
}

}  // namespace
}  // namespace tablaro
