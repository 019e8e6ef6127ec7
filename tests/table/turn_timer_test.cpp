// The turn timer on whole clients: the ring of the seat in turn empties on
// every screen, and only the client whose own player is concerned acts when
// the time is up (a skipped turn, a random colour, a challenge).
#include <gtest/gtest.h>

#include <set>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedContents;
using testing::appliedCount;
using testing::failuresOf;
using testing::midMatchState;
using testing::MidMatch;

// Gives one id for a colour and value. A colour spans 25 ids: the first is its zero, and each
// other value v owns the pair 2v - 1 and 2v, of which the lower is returned. Colour 1 with value 2
// gives 25 + 3 = 28. For BLACK, whatever is not WILD_CARD yields 104.
int32_t card(VornCardColor c, VornCardValue v) {
    if (c == BLACK) return v == WILD_CARD ? 100 : 104;
    return 25 * c + (v == ZERO ? 0 : 2 * v - 1);
}

// All green, a colour that none of the hands below nor the red five uses, so no id turns up twice
// in a match.
const std::vector<int32_t> PILE = {card(GREEN, ONE), card(GREEN, TWO), card(GREEN, THREE), card(GREEN, FOUR),
                                   card(GREEN, FIVE), card(GREEN, SIX), card(GREEN, SEVEN), card(GREEN, EIGHT)};

// Two clients share one simulated table: a plays on client 0 and b on client 1. Time moves only
// through mid.settle(), so the tests add up the seconds since announce() to know how much of the
// 60-second turn is left.
struct TimerTest : ::testing::Test {
    explicit TimerTest(uint64_t seed = 7) : mid(2, seed) {}
    MidMatch mid;
    int32_t a = 0, b = 0;
    void SetUp() override {
        // A fatal failure here keeps the test body from running with a and b still 0.
        ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
        a = mid.id(0), b = mid.id(1);
    }
    // Failures gathered by the table fail the test even when its own checks all passed.
    void TearDown() override { EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table()); }
    // Sets the hands, then the master announces a's turn on the red five.
    void announce(const std::vector<int32_t>& handA, const std::vector<int32_t>& handB) {
        // The state has to be in place before the events are raised, since the turn they open is
        // played with these hands.
        mid.set(midMatchState({a, b}, {handA, handB}, PILE, card(RED, FIVE)));
        ContextScope scope(mid.table().context(0));
        mid.pm(0).raise(vorn::PLAYER_TURN, a);
        mid.pm(0).raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{a, RED, 1, FIVE});
    }
    // Each client has its own seats, so the same player's ring is a different Image on each of
    // them.
    Image* ringOf(int client, int32_t player) { return mid.pm(client).seatInfo(player)->playerLoader; }
};

// The checkpoints fall at 0.1, 30, 59.8 and 60.3 seconds: a full ring, a half-empty one, no
// time-out yet, then exactly one.
TEST_F(TimerTest, anIdleTurnRunsOutOnEveryRingAndIsSkippedOnceWithTheCardsKept) {
    const std::vector<int32_t> hand{card(RED, TWO), card(BLUE, NINE)};
    announce(hand, {card(YELLOW, ONE), card(YELLOW, TWO)});
    mid.settle(0.1);
    for (int i : {0, 1}) {
        EXPECT_EQ(mid.pm(i).currentLoader, ringOf(i, a)) << "client " << i;
        EXPECT_GT(ringOf(i, a)->fillAmount, 0.99f);
    }
    EXPECT_EQ(ringOf(0, a), mid.pm(0).bottomCenterLoader) << "the local ring is the bottom seat's";
    mid.settle(29.9);
    for (int i : {0, 1}) EXPECT_NEAR(ringOf(i, a)->fillAmount, 0.5f, 0.01f) << "client " << i;
    mid.settle(29.8);
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::PLAYER_TURN_ENDS), 0);
    mid.settle(0.5);
    // Counted on client 1 although client 0 raises it, so the event must have crossed the table
    // and not merely been sent.
    ASSERT_EQ(appliedCount(mid.table(), 1, vorn::PLAYER_TURN_ENDS), 1);
    EXPECT_EQ(std::get<int32_t>(appliedContents(mid.table(), 1, vorn::PLAYER_TURN_ENDS)[0]), a);
    EXPECT_EQ(mid.pm(0).timeOutsRaised, 1);
    EXPECT_EQ(mid.pm(1).timeOutsRaised, 0) << "the other client leaves it to a's own";
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::PLAYER_SKIPPED), 1);
    for (int i : {0, 1}) {
        PhotonManager& pm = mid.pm(i);
        EXPECT_EQ(pm.vornTextMessage->text, "TIME OUT! SKIPPED");
        EXPECT_EQ(pm.match.handOf(a), hand) << "a timed-out player draws nothing";
        EXPECT_EQ(pm.match.movingPlayer(), b);
        // The colour stays red while the value turns into SKIP; the first entry passes the turn to
        // b.
        EXPECT_EQ(pm.match.highlights, (std::vector<int32_t>{b, RED, 1, SKIP})) << "colour or SKIP";
        EXPECT_FLOAT_EQ(ringOf(i, a)->fillAmount, 1.0f) << "a's ring is full again";
        EXPECT_EQ(pm.currentLoader, ringOf(i, b));
    }
    EXPECT_FALSE(mid.pm(0).isVornPlayerTurn);
    // b's own turn runs out too: one time-out per begun turn.
    mid.settle(60.0);
    // About 120 seconds in, b's turn has ended as well. The total of two shows that a's expired
    // timer did not fire again meanwhile.
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::PLAYER_TURN_ENDS), 2);
    EXPECT_EQ(mid.pm(1).timeOutsRaised, 1);
}

// The ring stands at 40/60 after 20 idle seconds. The red two matches the red five by colour, so
// the move is accepted and b's 60 seconds start there.
TEST_F(TimerTest, aMoveInTimeFillsTheRingAgainAndNoTimeOutFollows) {
    announce({card(RED, TWO), card(BLUE, NINE)}, {card(YELLOW, ONE), card(YELLOW, TWO)});
    mid.settle(20);
    EXPECT_NEAR(ringOf(1, a)->fillAmount, 40.0f / 60.0f, 0.01f);
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).sendVornCard(card(RED, TWO), nullptr);
    }
    mid.settle(0.2);
    EXPECT_FLOAT_EQ(ringOf(1, a)->fillAmount, 1.0f);
    // b's turn began with the move; nobody's time runs out before b's does.
    mid.settle(58);
    // By now 78 seconds have passed since a's turn began, well beyond a's old limit, yet b has
    // used only about 58. A timer left running after the move would have shown up here.
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::PLAYER_TURN_ENDS), 0);
}

// Silence counts as a challenge, not as acceptance: NO_CHALLENGE must stay at zero while the
// six-card penalty arrives once.
TEST_F(TimerTest, anUnansweredDrawFourIsChallengedWhenTheTargetsTimeRunsOut) {
    announce({104, card(BLUE, ONE), card(YELLOW, TWO)}, {card(YELLOW, FIVE), card(YELLOW, SIX)});
    mid.settle(0.1);
    {
        ContextScope scope(mid.table().context(0));
        // There is no touch in this test, so the flags and the chosen colour that normally precede
        // sendWildCards() are set by hand.
        mid.pm(0).isVornPlayerTurn = false;  // as the drag that lays it does
        mid.pm(0).isDrawFourWildCard = true;
        mid.pm(0).match.vornPlayerSelectedColor = BLUE;
        mid.pm(0).sendWildCards(104);
    }
    mid.settle(0.2);
    ASSERT_TRUE(mid.pm(1).challengePanel->activeSelf());
    EXPECT_EQ(mid.pm(0).currentLoader, ringOf(0, b)) << "the target's ring runs";
    // Brings the wait to 59.7 seconds since the card was laid; the next step takes it to 60.3.
    mid.settle(59.5);
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::DRAW_SIX_CARDS), 0);
    mid.settle(0.6);
    // a held no red card: the challenge fails and b draws six.
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::DRAW_SIX_CARDS), 1);
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::NO_CHALLENGE), 0);
    EXPECT_FALSE(mid.pm(1).challengePanel->activeSelf());
    // The two cards b started with plus the six drawn.
    EXPECT_EQ(mid.pm(0).match.handOf(b).size(), 8u);
}

// Builds a new match for each seed, which is why it does not use TimerTest and repeats the
// announcement and the final table check itself.
TEST(ColourTimeOut, anOpenColourChoiceGetsOneOfTheFourColoursNeverBlack) {
    std::set<int32_t> seen;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        MidMatch mid(2, seed);
        ASSERT_TRUE(mid.started());
        const int32_t a = mid.id(0), b = mid.id(1);
        mid.set(midMatchState({a, b}, {{100, card(BLUE, ONE), card(YELLOW, TWO)}, {card(YELLOW, FIVE), card(YELLOW, SIX)}},
                              PILE, card(RED, FIVE)));
        {
            ContextScope scope(mid.table().context(0));
            mid.pm(0).raise(vorn::PLAYER_TURN, a);
            mid.pm(0).raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{a, RED, 1, FIVE});
        }
        mid.settle(0.1);
        {
            ContextScope scope(mid.table().context(0));
            mid.pm(0).isDrawFourWildCard = false;
            // Opens the picker for the plain wild card and then leaves it unanswered, so the
            // choice falls to the timer.
            mid.pm(0).showColorSelector(100, nullptr);
        }
        ASSERT_TRUE(mid.pm(0).colorPickerPanel->activeSelf());
        mid.settle(59.5);
        EXPECT_EQ(appliedCount(mid.table(), 1, vorn::PUSHED_WILD_CARD), 0);
        mid.settle(0.7);
        // The contents are the player, the card and the colour, in that order.
        const auto wilds = appliedContents(mid.table(), 1, vorn::PUSHED_WILD_CARD);
        ASSERT_EQ(wilds.size(), 1u);
        const auto& w = std::get<std::vector<int32_t>>(wilds[0]);
        EXPECT_EQ(w[0], a);
        EXPECT_EQ(w[1], 100);
        // The four playable colours lie between RED and BLUE, so the two bounds together rule out
        // BLACK.
        EXPECT_GE(w[2], RED);
        EXPECT_LE(w[2], BLUE);
        EXPECT_FALSE(mid.pm(0).colorPickerPanel->activeSelf());
        EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table());
        seen.insert(w[2]);
    }
    // Two different colours are enough: an even choice among four would repeat one colour twelve
    // times with a chance of 1 in 4^11, about one in four million.
    EXPECT_GE(seen.size(), 2u) << "the colour is drawn at random";
}

}  // namespace
}  // namespace tablaro
