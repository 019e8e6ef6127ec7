// Whole games with the scripted user: every card stays in exactly one place
// and every game ends.
#include "sim/suit_game_sim.h"

#include <gtest/gtest.h>

#include "offline_table.h"

namespace tablaro::testing {
namespace {

// Wins plus losses must equal the games played, so a game that stops without a result fails even
// if no card is wrong. The average of more than 5 tricks guards against games that end almost at
// once.
TEST(SuitGameSimulation, seeded_games_end_without_a_lost_or_doubled_card) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SuitGameOptions options;
        options.games = 20;
        options.seed = seed;
        const SuitGameReport report = runSuitGames(options);
        EXPECT_EQ(report.games, 20);
        EXPECT_EQ(report.failures, 0) << (report.failureNotes.empty() ? "" : report.failureNotes.front());
        EXPECT_EQ(report.wins + report.losses, 20);
        EXPECT_GT(report.averageTricks(), 5.0);
    }
}

// Both runs share one process, so nothing left over from the first may reach the second.
TEST(SuitGameSimulation, a_seed_replays_exactly) {
    SuitGameOptions options;
    options.games = 8;
    options.seed = 42;
    const SuitGameReport a = runSuitGames(options), b = runSuitGames(options);
    EXPECT_EQ(a.wins, b.wins);
    EXPECT_EQ(a.tricks, b.tricks);
    EXPECT_DOUBLE_EQ(a.virtualSeconds, b.virtualSeconds);
}

class CardAccounting : public OfflineTable {};

TEST_F(CardAccounting, the_check_finds_a_card_lost_or_doubled) {
    playedBefore();
    GameManager& g = openWith({0, 20}, {5, 40});
    // Copied right after the deal as the base for each check. Each change below is undone before
    // the next: 20 in both hands, 0 both held and cleared, then 0 nowhere.
    const std::vector<int> undealt = g.undealtCards;
    EXPECT_EQ(checkSuitCards(g, undealt), "");
    g.comcards.push_back(20);
    EXPECT_NE(checkSuitCards(g, undealt), "");
    g.comcards.pop_back();
    g.clearedCards.push_back(0);
    EXPECT_NE(checkSuitCards(g, undealt), "");
    g.clearedCards.clear();
    g.usercards.erase(g.usercards.begin());
    EXPECT_NE(checkSuitCards(g, undealt), "") << "a card missing everywhere";
}

}  // namespace
}  // namespace tablaro::testing
