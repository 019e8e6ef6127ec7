// Whole clients on the in-process room: the deal on the wire, each begin card,
// and a scripted match of four people from the deal to an empty hand, with the
// table's standing checks (equal copies, every card in one place) after every
// delivered event.
#include <gtest/gtest.h>

#include <memory>

#include "core/photon_manager.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedContents;
using testing::appliedCount;
using testing::failuresOf;

class LiveDeal : public ::testing::TestWithParam<int> {};

TEST_P(LiveDeal, sendsOneHandPerSeatAndLeavesTheRestInTheDrawPile) {
    const int seats = GetParam();
    MultiClientTable table;
    ASSERT_TRUE(table.startPrivateMatch(seats)) << failuresOf(table);
    table.advance(0.1);
    for (int c = 0; c < seats; ++c) {
        // The hands travel under the event codes 21 to 24, one for each seat. With two seats, 21
        // and 22 are applied once by every client and 23 and 24 not at all.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(appliedCount(table, c, static_cast<uint8_t>(21 + k)), k < seats ? 1 : 0);
        auto piles = appliedContents(table, c, vorn::SEND_DRAW_PILE);
        ASSERT_EQ(piles.size(), 1u);
        // Two seats leave 94 cards, three leave 87 and four leave 80.
        EXPECT_EQ(std::get<std::vector<int32_t>>(piles[0]).size(), 108u - 7u * seats);
        EXPECT_EQ(table.table(c).match.vornPlayers.size(), static_cast<size_t>(seats));
        // The local hand is on screen, sorted by id.
        const auto& hand = table.table(c).match.handOf(table.table(c).localId());
        EXPECT_EQ(hand.size(), 7u);
        EXPECT_TRUE(std::is_sorted(hand.begin(), hand.end()));
        EXPECT_EQ(table.table(c).instantiatedVornCards.size(), 7u);
    }
    EXPECT_TRUE(table.ok()) << failuresOf(table);
}

INSTANTIATE_TEST_SUITE_P(Seats, LiveDeal, ::testing::Values(2, 3, 4));

// Finds, by seed, a three-seat match whose begin card has the given value.
struct BeginCardCase {
    // ONE stands for any number card here; the other values must match exactly.
    VornCardValue value;
    const char* name;
};
class BeginCardLive : public ::testing::TestWithParam<BeginCardCase> {};

TEST_P(BeginCardLive, everyClientAppliesTheBeginCardAlike) {
    // Each seed gets a table of its own, which is dropped as soon as its begin card turns out to
    // be another one. The first fitting seed is played on and ends the test, so FAIL is reached
    // only when none of the 399 seeds fits.
    for (uint64_t seed = 1; seed < 400; ++seed) {
        TableOptions o;
        o.seed = seed;
        MultiClientTable table(o);
        ASSERT_TRUE(table.startPrivateMatch(3));
        // The begin card is read only once the first client has one, since beginCard means nothing
        // before that.
        ASSERT_TRUE(table.runUntil([&] { return table.table(0).match.hasCurrentVornCard; }, 2));
        const Card begin = *vornCard(table.table(0).match.beginCard);
        if (begin.cardValue != GetParam().value &&
            !(GetParam().value == ONE && begin.type == Type::NUMBER_CARD))
            continue;
        EXPECT_NE(begin.cardValue, DRAW_FOUR);
        PhotonManager& host = table.table(0);
        const auto& seats = host.match.vornPlayers;
        // Gives the begin card's effect time to reach the clients before hands and applied events
        // are read.
        table.advance(1.5);
        switch (begin.cardValue) {
            case DRAW_TWO:
                // Seat 1 takes two cards on top of its seven and loses its turn, so the first
                // PLAYER_TURN names seat 2.
                EXPECT_EQ(host.match.handOf(seats[1]).size(), 9u);
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::PLAYER_TURN).at(0)), seats[2]);
                break;
            case SKIP:
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::PLAYER_SKIPPED).at(0)), seats[1]);
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::PLAYER_TURN).at(0)), seats[2]);
                break;
            case REVERSE:
                // Play turns round before anyone has moved: the first turn goes to seat 0 instead
                // of seat 1, and the arrow on screen has to follow the direction in the state.
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::PLAYER_TURN).at(0)), seats[0]);
                EXPECT_FALSE(host.match.isDirectionLeft);
                EXPECT_TRUE(host.rightArrowAnim->getBool("reverse"));
                break;
            case WILD_CARD: {
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::CHOOSE_COLOR).at(0)), seats[1]);
                PhotonManager& chooser = table.table(1);  // seat 1 is the second client
                // The colour is picked through this client's own panel, so it must be the one
                // sitting in seat 1; otherwise the choice would come from the wrong player.
                ASSERT_EQ(chooser.localId(), seats[1]);
                EXPECT_TRUE(chooser.colorPickerPanel->activeSelf());
                chooser.OnGreenColorSelected();
                table.advance(0.5);
                // Seat 1 only chooses and the turn passes to seat 2. The last entry is -1 because
                // a wild leaves no value to match, only the chosen colour.
                EXPECT_EQ(host.match.highlights, (std::vector<int32_t>{seats[2], GREEN, 1, -1}));
                break;
            }
            default:
                EXPECT_EQ(std::get<int32_t>(appliedContents(table, 0, vorn::PLAYER_TURN).at(0)), seats[1]);
                // After a number card the highlight carries that card's value, so the next player
                // can match it by value as well as by colour.
                EXPECT_EQ(host.match.highlights[3], begin.cardValue);
                break;
        }
        EXPECT_TRUE(table.ok()) << failuresOf(table);
        return;
    }
    FAIL() << "no seed below 400 turns up a begin " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Values, BeginCardLive,
                         ::testing::Values(BeginCardCase{ONE, "number card"},
                                           BeginCardCase{DRAW_TWO, "DRAW_TWO"},
                                           BeginCardCase{SKIP, "SKIP"},
                                           BeginCardCase{REVERSE, "REVERSE"},
                                           BeginCardCase{WILD_CARD, "WILD_CARD"}));

// Four people, each client driven through its own local operations, from the
// deal to the first empty hand.
class ScriptedMatch : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ScriptedMatch, runsFromTheDealToAnEmptyHandWithEqualCopies) {
    TableOptions o;
    o.seed = GetParam();
    MultiClientTable table(o);
    ASSERT_TRUE(table.startPrivateMatch(4)) << failuresOf(table);
    std::vector<std::unique_ptr<SeatDriver>> drivers;
    for (int i = 0; i < 4; ++i) {
        DriverOptions d;
        // Gives every seat its own sequence, and no two matches share one: match 1 uses 31 to 34,
        // match 2 uses 62 to 65.
        d.seed = GetParam() * 31 + i;
        d.forgetCall = 0.5;
        drivers.push_back(std::make_unique<SeatDriver>(table.table(i), d));
    }
    // The drivers act between frames and on the table's own clock, so a run depends on the seeds
    // and not on real time.
    table.afterFrame = [&] {
        for (auto& d : drivers) d->poll(table.now());
    };
    ASSERT_TRUE(table.runUntil([&] { return table.allOver(); }, 3600)) << failuresOf(table);
    // Lets events still under way arrive at every client; without it the counts of applied events
    // compared at the end could differ.
    table.advance(1.0);
    EXPECT_TRUE(table.ok()) << failuresOf(table);
    // Keeps the test from passing on a match in which the standing checks hardly ran.
    EXPECT_GT(table.eventsChecked(), 50);
    const MatchState& s = table.table(0).match;
    int emptyHands = 0;
    for (const auto& [id, hand] : s.vornPlayersCard) emptyHands += hand.empty() ? 1 : 0;
    // Exactly one winner: play must stop at the first empty hand, and the other three keep their
    // cards.
    EXPECT_EQ(emptyHands, 1) << describeSharedState(s);
    EXPECT_EQ(s.vornPlayersCard.size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(table.applied(i).size(), table.applied(0).size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScriptedMatch, ::testing::Values(1, 2, 3, 4, 5, 6));

}  // namespace
}  // namespace tablaro
