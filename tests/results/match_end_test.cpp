/*
 * Plays simulated matches until all clients report the end, then compares the finishing places and
 * the stored coins and XP with the reward rules. Balances are written while the clients are being
 * built, and the seat drivers are polled after each frame. In the four-client test the outcome is
 * judged twice: by checkMatchResults, and by recomputing each balance from its starting value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/photon_manager.h"
#include "core/results.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sim/match_results.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"

namespace tablaro {
namespace {

// Balances a client held before the match. They are copied here because the prefs are overwritten
// by the stake and the prize.
struct Before {
    int32_t coins = 0, xp = 0;
};

// Whole matches on one in-process room: every client ranks the seats from its
// own copy and credits only its own player.
class MatchEnd : public ::testing::TestWithParam<uint64_t> {};

TEST_P(MatchEnd, everyClientAgreesOnThePlacesAndIsPaidForItsOwn) {
    constexpr int STAKE = 250;
    TableOptions options;
    options.seed = GetParam();
    options.detailed = false;
    options.keepContents = false;
    std::vector<Before> before(4);
    // The hook is set before the table is built from these options. It writes into before by
    // index, which is why that vector already has four entries.
    options.onClientBuilt = [&](int client, PhotonManager& pm) {
        Context& ctx = pm.context();
        ctx.instance<LevelManager>()->gameBet = STAKE;
        // Varied balances: the third client cannot cover the stake.
        const int32_t coins = client == 2 ? 100 : 10000 + client;
        ctx.prefs().setInt(prefkeys::COINS, coins);
        // Starting XP differs by client (0, 40, 80, 120), so a credit based on another client's
        // balance would not match.
        ctx.prefs().setInt(prefkeys::XP, 40 * client);
        before[static_cast<size_t>(client)] = {coins, 40 * client};
    };
    MultiClientTable table(options);
    ASSERT_TRUE(table.startPrivateMatch(4));
    std::vector<std::unique_ptr<SeatDriver>> drivers;
    for (int i = 0; i < table.size(); ++i) {
        DriverOptions d;
        // Parameter 1 gives driver seeds 10 to 13 and parameter 2 gives 20 to 23, so no two seats
        // share one.
        d.seed = GetParam() * 10 + static_cast<uint64_t>(i);
        drivers.push_back(std::make_unique<SeatDriver>(table.table(i), d));
    }
    table.afterFrame = [&] {
        for (auto& d : drivers) d->poll(table.now());
    };
    ASSERT_TRUE(table.runUntil([&] { return table.allOver(); }, 4 * 3600)) << "the match did not end";
    ASSERT_TRUE(table.ok()) << table.failures().front();

    const std::vector<int32_t> places = table.table(0).finishedPlaces;
    ASSERT_EQ(places.size(), 4u);
    std::vector<int32_t> ids;
    for (int i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.table(i).finishedPlaces, places) << "client " << i;
        ids.push_back(table.table(i).localId());
    }
    std::vector<int32_t> sortedPlaces = places, sortedIds = ids;
    std::sort(sortedPlaces.begin(), sortedPlaces.end());
    std::sort(sortedIds.begin(), sortedIds.end());
    // Equal sorted lists mean that each seat id occurs exactly once in the places, with none
    // missing or doubled.
    EXPECT_EQ(sortedPlaces, sortedIds);

    std::vector<std::vector<int32_t>> placesByClient;
    std::vector<ClientResult> results;
    for (int i = 0; i < table.size(); ++i) {
        placesByClient.push_back(table.table(i).finishedPlaces);
        results.push_back(clientResult(table.table(i), {before[static_cast<size_t>(i)].coins, before[static_cast<size_t>(i)].xp}));
    }
    EXPECT_EQ(checkMatchResults(ids, placesByClient, results, STAKE), "");

    for (int i = 0; i < table.size(); ++i) {
        PhotonManager& pm = table.table(i);
        Prefs& prefs = table.context(i).prefs();
        // The index is zero-based, so one is added to make the first entry place 1. An absent id
        // would come out as 5.
        const int place = static_cast<int>(std::find(places.begin(), places.end(), pm.localId()) - places.begin()) + 1;
        const Before& b = before[static_cast<size_t>(i)];
        // The third client holds 100 coins against a stake of 250, so its expected stake is 0, yet
        // it still earns its prize. In second place it would end at 100 - 0 + 250 = 350.
        const int32_t stake = b.coins >= STAKE ? STAKE : 0;
        EXPECT_EQ(pm.betTaken, stake) << "client " << i;
        EXPECT_EQ(prefs.getInt(prefkeys::COINS, 0), b.coins - stake + coinsForPlace(place, STAKE)) << "client " << i;
        EXPECT_EQ(prefs.getInt(prefkeys::XP, 0), b.xp + xpForPlace(place, PlaceXp{})) << "client " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MatchEnd, ::testing::Values(1u, 2u, 3u));

TEST(MatchEndWithBots, aQuickMatchFilledWithBotsRanksTheBotsToo) {
    TableOptions options;
    options.seed = 7;
    options.detailed = false;
    options.keepContents = false;
    MultiClientTable table(options);
    ASSERT_TRUE(table.startQuickMatch(1));
    SeatDriver driver(table.table(0), DriverOptions{});
    table.afterFrame = [&] { driver.poll(table.now()); };
    ASSERT_TRUE(table.runUntil([&] { return table.allOver(); }, 4 * 3600)) << "the match did not end";
    ASSERT_TRUE(table.ok()) << table.failures().front();
    PhotonManager& pm = table.table(0);
    const std::vector<int32_t>& places = pm.finishedPlaces;
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(std::count(places.begin(), places.end(), pm.localId()), 1);
    EXPECT_EQ(std::count_if(places.begin(), places.end(), [](int32_t id) { return PhotonManager::IsPlayerBot(id); }), 3);
    const int place = static_cast<int>(std::find(places.begin(), places.end(), pm.localId()) - places.begin()) + 1;
    // No balance or bet is set in this test, so the sum rests on the defaults of 10000 coins and a
    // stake of 250.
    EXPECT_EQ(table.context(0).prefs().getInt(prefkeys::COINS, 0), 10000 - 250 + coinsForPlace(place, 250));
    EXPECT_EQ(table.context(0).prefs().getInt(prefkeys::XP, 0), xpForPlace(place, PlaceXp{}));
}

}  // namespace
}  // namespace tablaro
