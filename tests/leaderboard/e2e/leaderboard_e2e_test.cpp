// The game's side of the score service against a running tablaro-scored:
// the read-back after a login, the saves after an XP award, Clear, and the
// panel's three lists with the header's rank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "leaderboard_client.h"
#include "platform/scores/curl_score_transport.h"
#include "profile/pref_keys.h"
#include "scored_process.h"

namespace tablaro::testing {
namespace {

namespace names = leaderboardnames;

// The server gets this pair through its environment and each client through settings_, so both
// sides must use the same two values.
const std::string PUB = "00112233445566778899aabbccddeeff";
const std::string PRIV = "ffeeddccbbaa99887766554433221100";

// Each test starts its own server on an empty database. Devices made within one test share that
// server but nothing else, so what one device knows about another can only have come through the
// service.
class LeaderboardEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time from sharing a database.
        dir_ = std::filesystem::temp_directory_path() /
               ("tablaro-leaderboard-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(std::filesystem::exists(scoredBinary())) << "tablaro-scored is not built";
        // Port 0 lets the system choose a free port, so the number in use has to be read back from
        // the process before the settings can be built.
        server_ = std::make_unique<ScoredProcess>(
            std::vector<std::string>{"--port", "0", "--db", (dir_ / "scores.db").string(),
                                     "--log-level", "warn"},
            std::vector<std::string>{"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
        auto port = server_->port();
        ASSERT_TRUE(port) << server_->errors();
        settings_ = {"http://127.0.0.1:" + std::to_string(*port), PUB, PRIV};
    }
    void TearDown() override {
        // The server goes before the directory that holds its database. This also runs when SetUp
        // stopped early; resetting an empty pointer does nothing.
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    // One device of the game, talking to the server.
    std::unique_ptr<LeaderboardClient> device(const std::string& userId,
                                              bool socialController = false) {
        // With a real transport the client's transport pointer stays null, so the helpers that
        // read or answer sent requests can't be used on a device.
        auto c = std::make_unique<LeaderboardClient>(
            socialController, std::make_unique<CurlScoreTransport>(), settings_);
        // The constructor has already loaded the menu as logged out; the login counts from the
        // next call on.
        c->login->id = userId;
        c->login->loggedIn = true;
        return c;
    }
    // Runs frames (with a little real time for the network) until no call is in flight.
    static void settle(LeaderboardClient& c) {
        ScoreClient* client = c.ctx.service<ScoreClient>();
        // The limit of 5000 frames with 2 ms of sleep each gives the network at least ten seconds
        // of real time, so a call that hangs ends in a failure and not in an endless loop.
        for (int frame = 0; frame < 5000 && client->inFlight() > 0; ++frame) {
            c.run(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A failed assertion here leaves only this helper; the test goes on with its next line.
        ASSERT_EQ(client->inFlight(), 0u) << "calls did not end";
    }
    // The service's record of a player, read outside the game.
    ScoreRecord serviceRecord(const std::string& userId) {
        // A client of its own, outside any device, so the record is what the service holds and not
        // what a device remembers.
        ScoreClient client(settings_, std::make_unique<CurlScoreTransport>());
        ScoreList list;
        bool done = false;
        client.leaderboards(
            "list",
            {{"table", "highscores"}, {"playerid", userId}, {"perpage", 1}, {"source", "tablaro"}},
            [&](const ScoreAnswer& a) {
                EXPECT_TRUE(a.success) << a.message;
                list = readScoreList(a);
                done = true;
            });
        // No game frames run for this client, so the loop has to poll it by hand until the
        // callback has filled the list.
        for (int i = 0; i < 5000 && !done; ++i) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(list.scores.size(), 1u);
        // An empty record lets the caller's checks fail one by one where front() on an empty list
        // would be undefined behaviour.
        return list.scores.empty() ? ScoreRecord{} : list.scores.front();
    }

    std::filesystem::path dir_;
    std::unique_ptr<ScoredProcess> server_;
    ScoreSettings settings_;
};

TEST_F(LeaderboardEndToEnd, aNewPlayerFallsBackThenASecondDeviceReadsTheProfileBack) {
    auto first = device("501", true);
    first->act([](LeaderBoardManager& b) { b.GetUserScore(); });
    settle(*first);
    // The service has no record of 501 yet, so the read-back turns to the social network for the
    // player's data.
    EXPECT_EQ(first->social->calls, (std::vector<std::string>{"getUserFacebookData"}));

    // The name arrives from the social network and creates the record.
    first->prefs().setInt(prefkeys::COINS, 4200);
    first->prefs().setInt(prefkeys::XP, 650);
    first->prefs().setInt(prefkeys::LEVEL, 3);
    // Only the name and avatar 5 are passed in; the coins, XP and level stored above go along with
    // them, as the second device shows.
    first->act([](LeaderBoardManager& b) { b.UpdatePlayerDetail("Ana <b>", 5); });
    settle(*first);

    auto second = device("501", true);
    second->run(1.1);
    second->act([](LeaderBoardManager& b) { b.GetUserScore(); });
    settle(*second);
    // For a player with a record the read-back takes the other way: photo first, then the home
    // screen, and no request for social data. The second device has its own prefs, so the values
    // below came from the service.
    EXPECT_EQ(second->social->calls,
              (std::vector<std::string>{"loadProfilePhoto", "showHomeScreen"}));
    EXPECT_EQ(second->prefs().getString(prefkeys::NAME, ""), "Ana <b>");  // stored as typed
    EXPECT_EQ(second->prefs().getInt(prefkeys::XP, 0), 650);
    EXPECT_EQ(second->prefs().getInt(prefkeys::LEVEL, 0), 3);
    EXPECT_EQ(second->prefs().getInt(prefkeys::COINS, 0), 4200);
    EXPECT_EQ(second->prefs().getInt(prefkeys::AVATAR, 0), 5);
}

TEST_F(LeaderboardEndToEnd, anXpAwardSavesTheWholeProfileAndClearOnlyTheServiceCopy) {
    auto c = device("601");
    c->prefs().setString(prefkeys::NAME, "Bo");
    c->prefs().setInt(prefkeys::XP, 150);
    c->prefs().setInt(prefkeys::AVATAR, 2);
    c->run(1.1);
    // 150 stored plus 50 awarded makes 200 points, which the record shows together with level 2.
    // The fields come back as text, the points as a number.
    c->act([](LeaderBoardManager& b) { b.UpdatePlayerXp(50); });
    settle(*c);
    ScoreRecord r = serviceRecord("601");
    EXPECT_EQ(r.playername, "Bo");
    EXPECT_EQ(r.points, 200);
    EXPECT_EQ(r.field("levels"), "2");
    // The test stores no coins for this player, so the amount comes from the game itself.
    EXPECT_EQ(r.field("coins"), "10000");
    EXPECT_EQ(r.field("avatar"), "2");

    c->act([](LeaderBoardManager& b) { b.Clear(); });
    settle(*c);
    r = serviceRecord("601");
    // Clear writes zeros for points, coins and avatar, but level 1, the lowest level. The XP on
    // the device stays at 200.
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(r.field("coins"), "0");
    EXPECT_EQ(r.field("avatar"), "0");
    EXPECT_EQ(r.field("levels"), "1");
    EXPECT_EQ(c->prefs().getInt(prefkeys::XP, 0), 200);

    c->act([](LeaderBoardManager&) { LeaderBoardManager::synchPlayerCoins(777); });
    settle(*c);
    r = serviceRecord("601");
    // The coin save carries the rest of the local profile too, so the points cleared on the
    // service return to 200.
    EXPECT_EQ(r.points, 200);
    EXPECT_EQ(r.field("coins"), "777");
}

TEST_F(LeaderboardEndToEnd, theThreeListsLeaveTheOwnRecordOutAndTheHeaderMatchesItsRank) {
    // Four players, each from a device of its own.
    const std::vector<std::tuple<std::string, std::string, int>> players = {
        {"701", "Ana", 900}, {"702", "Bo", 1500}, {"703", "Cy", 300}, {"704", "Di", 1200}};
    for (const auto& [id, name, xp] : players) {
        auto d = device(id);
        d->prefs().setString(prefkeys::NAME, name);
        d->prefs().setInt(prefkeys::AVATAR, 1);
        // A C++17 lambda can't capture a structured binding by its name, so xp is copied into a
        // capture of its own; open below is handled the same way.
        d->act([xp = xp](LeaderBoardManager& b) { b.saveXpAndLevels(xp); });
        settle(*d);
    }

    auto me = device("704");
    me->prefs().setString(prefkeys::NAME, "Di");
    // LoadData opens the all-time list and the other two change the tab, so each step sends new
    // requests. All four records were saved just before, which is why the three lists are expected
    // to be equal.
    const std::vector<std::pair<const char*, void (LeaderBoardManager::*)()>> tabs = {
        {names::MODE_ALL_TIME, &LeaderBoardManager::LoadData},
        {names::MODE_TODAY, &LeaderBoardManager::GetTodaysLeaderBoard},
        {names::MODE_LAST_7_DAYS, &LeaderBoardManager::GetWeeklyLeaderBoard}};
    for (const auto& [mode, open] : tabs) {
        me->act([open = open](LeaderBoardManager& b) { (b.*open)(); });
        settle(*me);
        ASSERT_TRUE(me->board().dataLoaded) << mode;
        std::vector<std::string> shown;
        for (GameObject* row : me->rows())
            shown.push_back(LeaderboardClient::text(*row, names::ROW_RANK) + " " +
                            LeaderboardClient::text(*row, names::ROW_NAME) + " " +
                            LeaderboardClient::text(*row, names::ROW_POINTS));
        // By points the order is Bo 1500, Di 1200, Ana 900, Cy 300. Di is the player looking, so
        // rank 2 is missing from the rows and the others keep their ranks.
        EXPECT_EQ(shown, (std::vector<std::string>{"1 Bo 1500", "3 Ana 900", "4 Cy 300"})) << mode;
        // The rank answer counts from zero and the header adds one, while the ranks in the list
        // are shown as they come.
        EXPECT_EQ(me->board().playerRank->text, "2") << mode;
        EXPECT_EQ(me->board().playerPoint->text, "1200") << mode;
        // Four records came back, and the height counts the player's own although it has no row.
        EXPECT_FLOAT_EQ(me->container().rectSize().y, 4 * names::ROW_HEIGHT) << mode;
        EXPECT_EQ(LeaderboardClient::picture(*me->rows()[0])->sprite, "avatar/1") << mode;
    }
}

}  // namespace
}  // namespace tablaro::testing
