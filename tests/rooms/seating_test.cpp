// Seating, the bot fill-in and the start of the match on whole clients, on
// virtual time.
#include <gtest/gtest.h>

#include <set>

#include "core/photon_manager.h"
#include "sim/match_sim.h"
#include "sim/multi_client_table.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedContents;
using testing::failuresOf;

// Reads client 0's copy and keeps the order of the seats, so a comparison with {40, 50} checks the
// places as well as the ids.
std::vector<int32_t> botsJoined(MultiClientTable& t) {
    std::vector<int32_t> ids;
    for (int32_t id : t.table(0).match.vornPlayers)
        if (IsPlayerBot(id)) ids.push_back(id);
    return ids;
}

TEST(BotFillIn, aLoneMasterGetsBots40Then50Then60AndDealsAfterTheThird) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(1));
    // Half a second before and half a second after the fifteen-second mark: nobody at 14.5,
    // exactly one bot at 15.5.
    t.advance(14.5);
    EXPECT_TRUE(botsJoined(t).empty());
    t.advance(1.0);
    EXPECT_EQ(botsJoined(t), (std::vector<int32_t>{40}));
    // The room closes with the first bot, so that nobody can enter while the remaining seats are
    // being filled.
    EXPECT_FALSE(t.room(0).roomOptions().isOpen);
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.vornPlayers.size() == 4; }, 13));
    EXPECT_EQ(botsJoined(t), (std::vector<int32_t>{40, 50, 60}));
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.IsGameStarted; }, 0.5));
    // Three different identities.
    std::set<std::string> names;
    // The set drops equal names, so a size of three proves that no two bots share one.
    for (int32_t bot : {40, 50, 60}) names.insert(t.table(0).getPlayerName(bot));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(t.ok()) << failuresOf(t);
}

TEST(BotFillIn, aSecondHumanAfterTenSecondsRestartsTheFifteenSecondWait) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(1));
    // Ten of the first fifteen seconds are used up. Without a restart a bot would come five
    // seconds after the second person; the checks expect none after 14 seconds and one by about
    // 15.5.
    t.advance(10);
    t.addClient(GameMode::MULTIPLAYER);
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.vornPlayers.size() == 2; }, 1));
    t.advance(14.0);
    EXPECT_TRUE(botsJoined(t).empty());
    t.advance(1.5);
    // Two humans: the bots take seats 2 and 3 with ids 50 and 60.
    EXPECT_EQ(botsJoined(t), (std::vector<int32_t>{50}));
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.IsGameStarted; }, 7));
    EXPECT_EQ(botsJoined(t), (std::vector<int32_t>{50, 60}));
    // The guest's copy must list the same ids in the same seats.
    EXPECT_EQ(t.table(1).match.vornPlayers, t.table(0).match.vornPlayers);
}

TEST(BotFillIn, aRoomOfFourHumansDealsAtOnceWithoutBots) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(4));
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.IsGameStarted; }, 1));
    // Runs well past the bot wait, to show that a full table leaves no timer behind that would
    // call one in later.
    t.advance(30);
    EXPECT_TRUE(botsJoined(t).empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(appliedContents(t, i, vorn::OFFLINE_PLAYER_JOINED).size(), 0u);
}

TEST(PlayWithFriends, aHostAloneIsToldToWaitAndTwoMembersStartATwoSeatMatch) {
    MultiClientTable t;
    t.addClient(GameMode::CREATE_ROOM);
    ASSERT_TRUE(t.runUntil([&] { return t.room(0).inRoom(); }, 5));
    EXPECT_TRUE(t.table(0).shareRoomIdPanel->activeSelf());
    EXPECT_EQ(t.table(0).matchcode->text, t.room(0).roomName());
    // Pressed too early on purpose: with one member the button must give a message and start
    // nothing.
    t.table(0).PlayWithFriends();
    t.advance(0.5);
    EXPECT_EQ(t.table(0).dealMessage->text, "Wait for atleast one player to join");
    EXPECT_FALSE(t.table(0).match.IsGameStarted);
    t.addClient(GameMode::JOIN_ROOM, t.room(0).roomName());
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.vornPlayers.size() == 2; }, 5));
    EXPECT_TRUE(t.table(0).playWithFriend->activeSelf());
    // The guest presses the same button and gets a message; the start is expected from the host's
    // press below.
    t.table(1).PlayWithFriends();
    t.advance(0.2);
    EXPECT_EQ(t.table(1).dealMessage->text, "Creating match...");
    t.table(0).PlayWithFriends();
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).match.IsGameStarted; }, 2));
    EXPECT_EQ(t.table(1).match.vornPlayers.size(), 2u);
}

TEST(JoinByCode, aWrongCodeShowsTheJoinFailedPanel) {
    MultiClientTable t;
    // No room has been made in this test, so any code would be wrong.
    t.addClient(GameMode::JOIN_ROOM, "0000");
    t.advance(1);
    EXPECT_TRUE(t.table(0).roomJoinFailedPanel->activeSelf());
}

TEST(Seats, helpersAnswerForBotsMembersAndStrangers) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(2));
    PhotonManager& pm = t.table(1);
    // Taken right after the start, before the bot wait has ended, so the count is just the two
    // people.
    EXPECT_EQ(pm.getPlayersCount(), 2);
    EXPECT_EQ(pm.getPlayerIndex(t.room(0).localPlayerId()), 0);
    EXPECT_EQ(pm.getPlayerIndex(12345), -1);
    EXPECT_EQ(pm.getPlayerName(t.room(0).localPlayerId()), "Player 1");
    EXPECT_EQ(pm.getPlayerName(12345), "");
    for (int32_t id : {30, 40, 50, 60}) EXPECT_TRUE(PhotonManager::IsPlayerBot(id));
    EXPECT_FALSE(PhotonManager::IsPlayerBot(31));
}

TEST(BotTurns, aBotsSingleFittingCardIsPlayedOneSecondAfterItsTurn) {
    testing::MidMatch mid(2);
    ASSERT_TRUE(mid.started());
    const int32_t a = mid.id(0);
    // The host's client plays for bot 50 at seat 1: one card, and it fits.
    MatchState s = testing::midMatchState({a, 50}, {{25 * BLUE + 3, 25 * BLUE + 5}, {7}}, {60, 61, 62}, 8);
    mid.set(s);
    mid.pm(0).raise(vorn::PLAYER_TURN, 50);
    // The index of the seat to move is set by hand on both copies, since the state was placed
    // directly and no earlier turn has moved it there.
    mid.pm(0).match.vornGamePlayerIndex = 1;
    mid.pm(1).match.vornGamePlayerIndex = 1;
    // Ids 7 and 8 are the two red fours (2 * 4 - 1 and 2 * 4), so the bot's one card fits the top
    // card in colour and value.
    mid.pm(0).raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{50, RED, 1, 4});
    mid.settle(0.9);
    EXPECT_EQ(mid.pm(0).match.handOf(50).size(), 1u);
    mid.settle(0.3);
    // Read on the other client, so the card must have gone through the room and not just left the
    // host's hand.
    EXPECT_TRUE(mid.pm(1).match.handOf(50).empty());
    EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table());
}

TEST(BotTurns, aBotLayingItsSecondLastCardCallsFirst) {
    testing::MidMatch mid(2);
    ASSERT_TRUE(mid.started());
    const int32_t a = mid.id(0);
    MatchState s = testing::midMatchState({a, 50}, {{25 * BLUE + 3, 25 * BLUE + 5}, {7, 25 * BLUE + 1}},
                                          {60, 61, 62}, 8, 1);
    mid.set(s);
    // Starts the bot's turn directly, without an announcement; the state above already has seat 1
    // to move.
    mid.pm(0).OnBotsTurn();
    mid.settle();
    const auto& log = mid.table().applied(1);
    int say = -1, push = -1;
    for (size_t k = 0; k < log.size(); ++k) {
        // Keeps the first position of each event in client 1's record. A push that did not come
        // stays at -1, and `say < push` then fails too.
        if (log[k].code == vorn::SAY_VORN && say < 0) say = static_cast<int>(k);
        if (log[k].code == vorn::PUSHED_VORN_CARD && push < 0) push = static_cast<int>(k);
    }
    ASSERT_GE(say, 0);
    EXPECT_LT(say, push);
    EXPECT_FALSE(mid.pm(1).challengeButton->activeSelf());
}

class SimulatorRuns : public ::testing::TestWithParam<int> {};

TEST_P(SimulatorRuns, seededMatchesOfEverySeatCountEndWithAWinnerAndNoFailure) {
    MatchSimOptions o;
    o.seats = GetParam();
    // At most two people, so with three or four seats the rest are bots, and with two seats there
    // are none.
    o.humans = std::min(2, o.seats);
    o.matches = 200;
    o.seed = 100 + GetParam();
    o.threads = 2;
    // Players forget their call in a good part of the cases, so the matches also pass through the
    // penalty for it.
    o.forgetCall = 0.4;
    MatchSimReport report = runMatches(o);
    EXPECT_EQ(report.failures(), 0) << matchSummaryLine(report);
    for (const auto& r : report.records) {
        EXPECT_GE(r.winner, 0) << "seed " << r.seed << ": " << r.failure;
        EXPECT_EQ(r.clients.size(), static_cast<size_t>(o.humans));
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, SimulatorRuns, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace tablaro
