/*
 * Checks who moves next, what the begin card and a draw two set off, and which cards may be laid.
 * Each case builds a small MatchState through seats(), names cards through id(), calls one rule
 * directly and then reads two results: the state it changed and the events it returned for
 * sending. The order of those events matters as much as their content, because a rebuilt draw pile
 * has to be announced before the cards taken from it. No client or network is involved.
 */
#include <gtest/gtest.h>

#include "core/play_rules.h"
#include "core/turn_rules.h"

namespace tablaro {
namespace {

// Card ids of the catalogue: colour c, value v (the first of its two copies).
int32_t id(VornCardColor c, VornCardValue v) {
    if (c == BLACK) return v == WILD_CARD ? 100 : 104;
    // A colour spans 25 ids, with the zero first and then pairs. Value 7 sits at offset 13 and its
    // second copy at 14, and value 12 ends the colour at 23 and 24.
    return 25 * c + (v == ZERO ? 0 : 2 * v - 1);
}

MatchState seats(int n) {
    MatchState s;
    for (int i = 0; i < n; ++i) {
        // Player ids start at 101 so that they cannot be mistaken for seat indexes: seat 1 is
        // player 102.
        s.vornPlayers.push_back(101 + i);
        s.vornPlayersCard[101 + i] = {};
    }
    // Card 0 is on top, so the cards a rule takes can be told in advance.
    for (int c = 0; c < 60; ++c) s.vornCards.push_back(c);
    return s;
}

struct TwoSeatCase {
    VornCardValue value;
    // With two seats, passing over seat 1 leads back to 0. REVERSE skips nobody, and seat 1 is
    // next in either direction, so it gives 1 like a plain SEVEN.
    int nextIndex;  // after seat 0 laid it
};
class TwoSeats : public ::testing::TestWithParam<TwoSeatCase> {};

TEST_P(TwoSeats, skipAndDrawTwoComeBackAndReverseGoesOver) {
    MatchState s = seats(2);
    s.currentVornCard = *vornCard(id(RED, GetParam().value));
    WhoShouldMoveNext(s, s.currentVornCard, nullptr);
    EXPECT_EQ(s.vornGamePlayerIndex, GetParam().nextIndex);
}

INSTANTIATE_TEST_SUITE_P(Cards, TwoSeats,
                         ::testing::Values(TwoSeatCase{SKIP, 0}, TwoSeatCase{DRAW_TWO, 0},
                                           TwoSeatCase{REVERSE, 1}, TwoSeatCase{SEVEN, 1}));

TEST(TurnOrder, threeSeatsRunningDownFromSeatZeroGoToSeatTwo) {
    MatchState s = seats(3);
    s.isDirectionLeft = false;
    updateGamePlayerIndex(s);
    // One step down from seat 0 has to wrap to the last seat; a plain remainder of -1 by 3 would
    // stay -1 in C++.
    EXPECT_EQ(s.vornGamePlayerIndex, 2);
}

TEST(DrawTwo, fromAFullPileTakesTheTopTwoAndNamesTheNextSeatAfterTheTarget) {
    MatchState s = seats(3);
    s.currentVornCard = *vornCard(id(GREEN, DRAW_TWO));
    Random r(1);
    MasterEvents out = handleDrawTwoCard(s, s.currentVornCard, &r);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].code, vorn::DRAW_TWO_CARD);
    // The content is the target player, the two card ids and a flag for each card. A flag of 1
    // means the card came off the pile as it stood, 0 that it came from a rebuilt one.
    EXPECT_EQ(std::get<std::vector<int32_t>>(out[0].content), (std::vector<int32_t>{102, 0, 1, 1, 1}));
    // The two cards wait here, outside both the pile and the target's hand, and still count as
    // placed.
    EXPECT_EQ(s.pendingDrawTwo, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(out[1], (OutgoingEvent{vorn::PLAYER_TURN, 103}));
    EXPECT_EQ(s.highlights, (std::vector<int32_t>{103, GREEN, 1, DRAW_TWO}));
}

struct EmptyPileCase {
    // Cards on the draw pile before two are needed: with none, both come from the rebuilt pile and
    // the flags are 0, 0; with one, the flags are 1, 0.
    size_t left;
    int32_t removed1, removed2;
};
class DrawTwoShortPile : public ::testing::TestWithParam<EmptyPileCase> {};

TEST_P(DrawTwoShortPile, rebuildsTheDrawPileAndFlagsWhatWasTakenAlready) {
    MatchState s = seats(2);
    // Keeps the top of the pile, so a single card left is card 0.
    s.vornCards.resize(GetParam().left);
    s.vornDiscardPile = {70, 71, 72, id(RED, DRAW_TWO)};
    s.currentVornCard = *vornCard(id(RED, DRAW_TWO));
    Random r(5);
    MasterEvents out = handleDrawTwoCard(s, s.currentVornCard, &r);
    ASSERT_GE(out.size(), 2u);
    // The new pile has to go out first, since the draw two that follows names cards from it.
    EXPECT_EQ(out[0].code, vorn::SEND_DRAW_PILE);
    const auto& proposal = std::get<std::vector<int32_t>>(out[0].content);
    const auto& d2 = std::get<std::vector<int32_t>>(out[1].content);
    EXPECT_EQ(d2[3], GetParam().removed1);
    EXPECT_EQ(d2[4], GetParam().removed2);
    EXPECT_TRUE(s.vornDiscardPile.empty());
    // The rebuilt pile holds the former discard pile, its top card included.
    EXPECT_EQ(proposal.size(), 4u);
    if (GetParam().left == 0) {
        EXPECT_EQ(d2[1], proposal[0]);
        EXPECT_EQ(d2[2], proposal[1]);
    } else {
        EXPECT_EQ(d2[1], 0);  // taken before the rebuild
        EXPECT_EQ(d2[2], proposal[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Piles, DrawTwoShortPile,
                         ::testing::Values(EmptyPileCase{0, 0, 0}, EmptyPileCase{1, 1, 0}));

struct BeginCase {
    VornCardValue value;
    uint8_t firstCode;
    int32_t firstContent;  // player named by the first event (-1: a DRAW_TWO_CARD)
    // A DRAW_TWO or SKIP costs seat 1 its turn and moves the index on to 2, while a number card
    // leaves seat 1 in turn.
    int indexAfter;
    bool directionLeft;
};
class BeginCard : public ::testing::TestWithParam<BeginCase> {};

TEST_P(BeginCard, takesEffectForTheSeatAfterTheDealer) {
    MatchState s = seats(3);
    const Card k = *vornCard(id(BLUE, GetParam().value));
    s.currentVornCard = k;
    Random r(2);
    MasterEvents out = WhoShouldBeginTheGame(s, k, &r);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].code, GetParam().firstCode);
    // A DRAW_TWO_CARD event carries a list, on which std::get<int32_t> would throw, so -1 leaves
    // this check out.
    if (GetParam().firstContent >= 0) { EXPECT_EQ(std::get<int32_t>(out[0].content), GetParam().firstContent); }
    EXPECT_EQ(s.vornGamePlayerIndex, GetParam().indexAfter);
    EXPECT_EQ(s.isDirectionLeft, GetParam().directionLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BeginCard,
    ::testing::Values(BeginCase{FIVE, vorn::PLAYER_TURN, 102, 1, true},
                      BeginCase{DRAW_TWO, vorn::DRAW_TWO_CARD, -1, 2, true},
                      BeginCase{SKIP, vorn::PLAYER_SKIPPED, 102, 2, true},
                      // REVERSE: the dealer moves first and play runs down.
                      BeginCase{REVERSE, vorn::PLAYER_TURN, 101, 0, false}));

TEST(BeginCard, aWildBeginCardLetsTheSeatAfterTheDealerChoose) {
    MatchState s = seats(3);
    const Card k = *vornCard(100);
    MasterEvents out = WhoShouldBeginTheGame(s, k, nullptr);
    // No turn is announced along with the choice; the single event asks player 102 for a colour.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (OutgoingEvent{vorn::CHOOSE_COLOR, 102}));
}

TEST(Playable, aHighlightMatchesValueColourOrAnyWild) {
    const std::vector<int32_t> hand{id(RED, SEVEN), id(BLUE, TWO), 100, 104, id(RED, TWO)};
    // The red two is left out because it is neither a seven nor blue; the blue two gets in by
    // colour alone.
    EXPECT_EQ(playableCards(hand, SEVEN, BLUE),
              (std::vector<int32_t>{id(RED, SEVEN), id(BLUE, TWO), 100, 104}));
    const std::vector<int32_t> green{id(GREEN, THREE), id(RED, THREE), 100};
    // A value of -1 matches no card, which leaves colour and wilds: the red three is refused
    // although a green three lies beside it.
    EXPECT_EQ(playableCards(green, -1, GREEN), (std::vector<int32_t>{id(GREEN, THREE), 100}));
}

TEST(Playable, aDrawnCardIsLaidAtOnceOnlyWhenItMatchesAndIsNotWild) {
    EXPECT_TRUE(drawnCardFits(*vornCard(id(BLUE, FOUR)), *vornCard(id(BLUE, NINE))));
    EXPECT_TRUE(drawnCardFits(*vornCard(id(RED, NINE)), *vornCard(id(BLUE, NINE))));
    // A wild is refused here although playableCards would offer it, because it needs a colour
    // chosen first.
    EXPECT_FALSE(drawnCardFits(*vornCard(100), *vornCard(id(BLUE, NINE))));
    EXPECT_FALSE(drawnCardFits(*vornCard(id(RED, FOUR)), *vornCard(id(BLUE, NINE))));
}

TEST(Playable, theHeldFlagLooksAtTheColourOnTopNotTheChosenOne) {
    MatchState s = seats(2);
    s.vornPlayersCard[101] = {104, id(RED, TWO)};
    EXPECT_EQ(checkPlayerHasSameColorCards(s, 101, *vornCard(id(RED, EIGHT))), 1);
    EXPECT_EQ(checkPlayerHasSameColorCards(s, 101, *vornCard(id(GREEN, EIGHT))), 0);
    // The draw four itself is BLACK and never counts, even on a BLACK top.
    s.vornPlayersCard[101] = {104, 105};
    EXPECT_EQ(checkPlayerHasSameColorCards(s, 101, colouredWildFace(WILD_CARD, RED)), 0);
}

TEST(Playable, aLastMoveableCardFitsTheStoredHighlight) {
    MatchState s = seats(2);
    s.highlights = {101, GREEN, 1, SEVEN};
    s.vornPlayersCard[101] = {id(RED, SEVEN)};
    // The colours differ, but the value SEVEN matches the highlight, and one match is enough.
    EXPECT_TRUE(isLastMoveableCards(s, 101));
    s.vornPlayersCard[101] = {id(RED, SIX)};
    EXPECT_FALSE(isLastMoveableCards(s, 101));
    s.vornPlayersCard[101] = {id(RED, SEVEN), id(GREEN, ONE)};
    // Both cards would fit, one by value and one by colour, but with two in hand neither is the
    // last.
    EXPECT_FALSE(isLastMoveableCards(s, 101));
}

}  // namespace
}  // namespace tablaro
