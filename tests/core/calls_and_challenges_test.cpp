// The one-card call, the missing-call challenge and its fine, the draw-four
// challenge's three outcomes, the drawn card laid at once, DRAW_TWO on a short
// draw pile, and forged acts: each tried from a state set alike on three
// clients, through the local player's own operations.
#include <gtest/gtest.h>

#include "core/photon_manager.h"
#include "core/vorn_events.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedContents;
using testing::appliedCount;
using testing::failuresOf;
using testing::midMatchState;
using testing::MidMatch;
using testing::refusedCount;

// Card ids: colour c, value v (first copy; +1 for the second of 1..SKIP).
int32_t card(VornCardColor c, VornCardValue v, int copy = 0) {
    // Black ids lie above the four blocks of 25: 100 and up for the plain wild card, 104 and up
    // for the draw four. So the bare 101 used below is the second wild card and 104 the first draw
    // four.
    if (c == BLACK) return (v == WILD_CARD ? 100 : 104) + copy;
    // Each colour has 25 ids: one zero at offset 0, then two for each of twelve further values. A
    // value of 2 gives 2 * 2 - 1 = 3 for the first copy and 4 for the second.
    return 25 * c + (v == ZERO ? 0 : 2 * v - 1 + copy);
}

// The front of the list is drawn first, which is why tests that need a certain card insert it at
// the beginning. These are all first copies, so a hand used with the full pile must take the
// second copy of a green card, or one id would be in two places.
const std::vector<int32_t> SOME_PILE = {card(GREEN, ONE), card(GREEN, TWO), card(GREEN, THREE),
                                        card(GREEN, FOUR), card(GREEN, FIVE), card(GREEN, SIX),
                                        card(GREEN, SEVEN), card(GREEN, EIGHT)};

// Fixture with three clients in a running match. The ids a, b and c belong to clients 0, 1 and 2
// and are known only after the match has started. Tests replace the state with mid.set, act
// through one client's own operations, let the events arrive with settle, and then compare what
// different clients hold.
struct CallsTest : ::testing::Test {
    MidMatch mid{3};
    int32_t a = 0, b = 0, c = 0;
    void SetUp() override {
        ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
        a = mid.id(0), b = mid.id(1), c = mid.id(2);
    }
    // Runs after each test, so trouble recorded at the table fails a test even when its own
    // expectations held.
    void TearDown() override { EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table()); }
    // Reads client 0's copy of the match. Many checks beside it read client 1 or 2, so together
    // they also show that the clients agree.
    size_t hand(int32_t player) { return mid.pm(0).match.handOf(player).size(); }
};

TEST_F(CallsTest, aCallBeforeTheSecondLastCardLeavesNothingToChallenge) {
    // Hands follow the order of the ids, and the first id is the player to move. Here a lays a red
    // two on the red eight and is left with one card, the point at which a call is due.
    mid.set(midMatchState({a, b, c}, {{card(RED, TWO), card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}},
                          SOME_PILE, card(RED, EIGHT)));
    // The call has to come before the card. The next test leaves this line out and gets the
    // challenge button on the other two clients.
    mid.pm(0).SayVORNClicked();
    mid.pm(0).sendVornCard(card(RED, TWO), nullptr);
    mid.settle();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(mid.pm(i).challengeButton->activeSelf());
    EXPECT_EQ(mid.pm(1).match.challengeVornPlayerId, NO_PLAYER);  // the call is used up
    auto calls = appliedContents(mid.table(), 1, vorn::SEND_VORN_MESSAGE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<std::string>(calls[0]), "VORN:" + std::to_string(a));
    // Every other client shows the call in the caller's bubble.
    GameObject* bubble = mid.pm(1).gamePlayerInfos[a].chatMessageUI;
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getComponentInChildren<Label>(true)->text, "VORN");
    EXPECT_EQ(bubble->getComponent<Animator>()->triggerCount("chat"), 1);
}

TEST_F(CallsTest, aMissingCallOffersAFiveSecondChallengeToTheOthersOnly) {
    mid.set(midMatchState({a, b, c}, {{card(RED, TWO), card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}},
                          SOME_PILE, card(RED, EIGHT)));
    mid.pm(0).sendVornCard(card(RED, TWO), nullptr);
    mid.settle();
    EXPECT_FALSE(mid.pm(0).challengeButton->activeSelf());
    EXPECT_TRUE(mid.pm(1).challengeButton->activeSelf());
    EXPECT_TRUE(mid.pm(2).challengeButton->activeSelf());
    mid.settle(5.0);
    EXPECT_FALSE(mid.pm(1).challengeButton->activeSelf());
    // The time ran out with nobody pressing, so a still has one card: a missing call costs nothing
    // unless someone challenges it.
    EXPECT_EQ(hand(a), 1u);
}

TEST_F(CallsTest, twoRacingChallengersCauseOneFineAndTheTurnGoesOn) {
    mid.set(midMatchState({a, b, c}, {{card(RED, TWO), card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}},
                          SOME_PILE, card(RED, EIGHT)));
    mid.pm(0).sendVornCard(card(RED, TWO), nullptr);
    mid.settle();
    // Both press in the same frame.
    mid.pm(1).ChallengeVornPlayer();
    mid.pm(2).ChallengeVornPlayer();
    mid.settle();
    // Both challenges reach client 0 and are applied, yet only one leads to a fine. The hand goes
    // from 1 to 3 cards; a second fine would make it 5. The turn stays with b, whose move it
    // already was.
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::CHALLENGE_VORN_PLAYER), 2);
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::FINE_PLAYER), 1);
    EXPECT_EQ(hand(a), 3u);
    EXPECT_EQ(mid.pm(0).match.movingPlayer(), b);
}

TEST_F(CallsTest, aDrawnCardThatFitsIsLaidAtOnceWithTheCallMadeForThePlayer) {
    std::vector<int32_t> pile = SOME_PILE;
    pile.insert(pile.begin(), card(RED, FOUR));
    mid.set(midMatchState({a, b, c}, {{card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}}, pile,
                          card(RED, EIGHT)));
    mid.pm(0).DrawCardFromDeck();
    mid.settle();
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::SAY_VORN), 1);
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::FROM_DECK_TO_DISCARD_PILE), 1);
    // One card in hand, one drawn, one laid: 1 + 1 - 1 = 1. That again leaves a single card, so
    // without the call sent along with it the others would be offered a challenge.
    EXPECT_EQ(hand(a), 1u);
    EXPECT_EQ(mid.pm(1).match.vornDiscardPile.back(), card(RED, FOUR));
    EXPECT_EQ(mid.pm(1).match.movingPlayer(), b);
    EXPECT_FALSE(mid.pm(1).challengeButton->activeSelf());
}

TEST_F(CallsTest, aDrawnWildCardIsKept) {
    std::vector<int32_t> pile = SOME_PILE;
    pile.insert(pile.begin(), 101);
    mid.set(midMatchState({a, b, c}, {{card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}}, pile,
                          card(RED, EIGHT)));
    mid.pm(0).DrawCardFromDeck();
    mid.settle();
    EXPECT_EQ(appliedCount(mid.table(), 1, vorn::FROM_DECK_TO_PLAYER), 1);
    // A wild card could be laid on any colour, but it stays in the hand, added behind the card
    // already held. Reading the hand on client 2 checks that a client not involved in the draw
    // follows it.
    EXPECT_EQ(mid.pm(2).match.handOf(a), (std::vector<int32_t>{card(BLUE, NINE), 101}));
}

// One outcome of the draw four. The two gains are counted on top of the hands once the card has
// been laid, and targetKeepsTurn says whether b moves next or is passed over for c.
struct DrawFourCase {
    const char* name;
    bool senderHeldTopColour;
    bool challenge;
    int32_t senderGets, targetGets;
    bool targetKeepsTurn;
};
class DrawFour : public CallsTest, public ::testing::WithParamInterface<DrawFourCase> {};

TEST_P(DrawFour, theTargetsAnswerDecidesWhoTakesTheCardsAndWhoMoves) {
    const DrawFourCase& p = GetParam();
    std::vector<int32_t> senderHand{104, card(BLUE, ONE), card(YELLOW, TWO)};
    if (p.senderHeldTopColour) senderHand.push_back(card(RED, THREE));
    mid.set(midMatchState({a, b, c}, {senderHand, {card(GREEN, FIVE, 1), card(GREEN, SIX, 1)}, {card(RED, SIX)}},
                          SOME_PILE, card(RED, EIGHT)));
    // The draw four itself leaves the hand, hence the minus 1. When the challenge is upheld the
    // sender starts with four cards, has 3 after laying, and ends with 3 + 4 = 7.
    const size_t before = hand(a) - 1;
    // No colour is picked through the interface here, so the test sets the flag and the chosen
    // colour itself before sending the card. The highlights checked at the end carry that same
    // BLUE.
    mid.pm(0).isDrawFourWildCard = true;
    mid.pm(0).match.vornPlayerSelectedColor = BLUE;
    mid.pm(0).sendWildCards(104);
    mid.settle();
    ASSERT_TRUE(mid.pm(1).challengePanel->activeSelf());
    EXPECT_FALSE(mid.pm(2).challengePanel->activeSelf());
    if (p.challenge)
        mid.pm(1).ChallengeYesClicked();
    else
        mid.pm(1).ChallengeNoClicked();
    mid.settle();
    EXPECT_EQ(hand(a), before + p.senderGets);
    EXPECT_EQ(hand(b), 2u + p.targetGets);
    EXPECT_EQ(mid.pm(2).match.movingPlayer(), p.targetKeepsTurn ? b : c);
    if (p.targetKeepsTurn) {
        EXPECT_EQ(mid.pm(2).match.highlights, (std::vector<int32_t>{b, BLUE, 1, DRAW_FOUR}));
        EXPECT_TRUE(mid.pm(1).isVornPlayerTurn);
        EXPECT_EQ(mid.pm(1).challengeMessage->text, "CHALLENGE SUCCESSFUL");
    } else {
        EXPECT_EQ(mid.pm(2).match.highlights, (std::vector<int32_t>{c, BLUE, 1, DRAW_FOUR}));
    }
}

// In the accepted case the sender did hold the top colour, so a challenge would have succeeded; b
// still takes four cards because none was made. A failed challenge costs b six, so the hand goes
// from 2 to 8.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DrawFour,
    ::testing::Values(DrawFourCase{"upheld", true, true, 4, 0, true},
                      DrawFourCase{"failed", false, true, 0, 6, false},
                      DrawFourCase{"accepted", true, false, 0, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// How many cards of SOME_PILE are left, and the flags expected in the event. A flag is 1 for a
// card that was still in the old pile and 0 for one that came from the rebuilt pile; with one card
// left that gives 1, 0.
struct ShortPileCase {
    size_t left;
    std::vector<int32_t> removedFlags;
};
class DrawTwoOnTheTable : public CallsTest, public ::testing::WithParamInterface<ShortPileCase> {};

TEST_P(DrawTwoOnTheTable, theTargetGetsTwoCardsFromTheRebuiltPile) {
    std::vector<int32_t> pile(SOME_PILE.begin(), SOME_PILE.begin() + GetParam().left);
    mid.set(midMatchState({a, b, c}, {{card(RED, DRAW_TWO), card(BLUE, NINE), card(BLUE, ONE)},
                                      {card(GREEN, FIVE)}, {card(RED, SIX)}},
                          pile, card(RED, EIGHT)));
    // The deal's begin card may have been a draw two of its own.
    const size_t drawsBefore = appliedContents(mid.table(), 2, vorn::DRAW_TWO_CARD).size();
    const int pilesBefore = appliedCount(mid.table(), 2, vorn::SEND_DRAW_PILE);
    mid.pm(0).sendVornCard(card(RED, DRAW_TWO), nullptr);
    mid.settle();
    auto draws = appliedContents(mid.table(), 2, vorn::DRAW_TWO_CARD);
    ASSERT_EQ(draws.size(), drawsBefore + 1);
    // The two flags sit at positions 3 and 4 of the event's list. The last draw is the one looked
    // at, because the deal may have added an earlier one.
    const auto& d = std::get<std::vector<int32_t>>(draws.back());
    EXPECT_EQ((std::vector<int32_t>{d[3], d[4]}), GetParam().removedFlags);
    EXPECT_EQ(hand(b), 3u);
    EXPECT_EQ(mid.pm(1).match.movingPlayer(), c);
    // A rebuild only when fewer than two cards were left.
    EXPECT_EQ(appliedCount(mid.table(), 2, vorn::SEND_DRAW_PILE) - pilesBefore, GetParam().left < 2 ? 1 : 0);
}

// The cases lie on both sides of the limit: with 0 or 1 card left the pile is rebuilt once, while
// 2 are just enough and no new pile is sent.
INSTANTIATE_TEST_SUITE_P(Piles, DrawTwoOnTheTable,
                         ::testing::Values(ShortPileCase{0, {0, 0}}, ShortPileCase{1, {1, 0}},
                                           ShortPileCase{2, {1, 1}}));

TEST_F(CallsTest, aDrawFromAnEmptyPileByAPlayerWhoIsNotMasterRebuildsItForAll) {
    // Here b comes first and so has the move, though it is client 1. The pile is empty, so the
    // draw can't be served without a rebuild.
    mid.set(midMatchState({b, a, c}, {{card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}}, {},
                          card(RED, EIGHT)));
    mid.pm(1).DrawCardFromDeck();
    mid.settle();
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::SEND_DRAW_PILE), 2);  // the deal's, then b's
    EXPECT_EQ(refusedCount(mid.table(), 0), 0);
    // The sum holds whether the drawn card is kept or laid at once: laying it moves one card from
    // b's hand to the discard pile, so 2 + 0 and 1 + 1 both give 2.
    EXPECT_EQ(hand(b) + mid.pm(0).match.vornDiscardPile.size(), 2u);
}

// The content is a function because the player ids exist only once the match has started, long
// after the list of cases is built.
struct ForgeryCase {
    const char* name;
    uint8_t code;
    int forger;  // client index that raises it
    std::function<EventContent(int32_t a, int32_t b)> content;
};
class Forgery : public CallsTest, public ::testing::WithParamInterface<ForgeryCase> {};

TEST_P(Forgery, anActFromTheWrongClientIsIgnoredEverywhere) {
    mid.set(midMatchState({a, b, c}, {{card(RED, TWO), card(BLUE, NINE)}, {card(RED, FIVE)}, {card(RED, SIX)}},
                          SOME_PILE, card(RED, EIGHT)));
    // A copy taken after mid.set and before the act. All three clients are compared with it, the
    // forger's included, so an act that changed just the sender's own state would be noticed as
    // well.
    const MatchState before = mid.pm(0).match;
    // Raised straight on the room, past the operations of the local player that the other tests
    // use. The exact count of one refusal per client also shows that the event arrived and was not
    // simply lost.
    mid.table().room(GetParam().forger).raiseEvent(GetParam().code, GetParam().content(a, b));
    mid.settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(refusedCount(mid.table(), i), 1) << "client " << i;
        EXPECT_TRUE(sameSharedState(mid.pm(i).match, before)) << "client " << i;
    }
}

// Each case breaks one rule. For cardNotInHand the sender is right and the card is wrong: 60 is 25
// * 2 + 10, the second copy of a five, while a holds a two and a nine. For wrongKind the sender is
// right too, but the content is a single number where a list is due.
INSTANTIATE_TEST_SUITE_P(
    Acts, Forgery,
    ::testing::Values(
        ForgeryCase{"cardLaidForAnother", vorn::PUSHED_VORN_CARD, 2,
                    [](int32_t a, int32_t) { return EventContent(std::vector<int32_t>{a, 1 * 0 + 3}); }},
        ForgeryCase{"cardNotInHand", vorn::PUSHED_VORN_CARD, 0,
                    [](int32_t a, int32_t) { return EventContent(std::vector<int32_t>{a, 60}); }},
        ForgeryCase{"turnFromNonMaster", vorn::PLAYER_TURN, 1,
                    [](int32_t, int32_t b) { return EventContent(b); }},
        ForgeryCase{"wrongKind", vorn::PUSHED_VORN_CARD, 0,
                    [](int32_t a, int32_t) { return EventContent(a); }},
        ForgeryCase{"fineFromNonMaster", vorn::FINE_PLAYER, 1,
                    [](int32_t a, int32_t) { return EventContent(std::vector<int32_t>{a, 51, 52}); }},
        ForgeryCase{"drawPileReordered", vorn::SEND_DRAW_PILE, 1,
                    [](int32_t, int32_t) { return EventContent(std::vector<int32_t>{51, 52}); }},
        ForgeryCase{"challengeOfNobody", vorn::CHALLENGE_VORN_PLAYER, 1,
                    [](int32_t, int32_t) { return EventContent(NO_PLAYER); }},
        ForgeryCase{"callForAnother", vorn::SEND_VORN_MESSAGE, 1,
                    [](int32_t a, int32_t) { return EventContent("VORN:" + std::to_string(a)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tablaro
