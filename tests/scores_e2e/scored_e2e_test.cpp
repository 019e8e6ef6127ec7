// The game's request layer against a running tablaro-scored: saves, the three
// lists, the rank; durability across kill -9; refusing a too open games file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/scores/curl_score_transport.h"
#include "platform/scores/score_client.h"
#include "scored_process.h"

namespace tablaro::testing {
namespace {

// Each test works in its own directory, starts real server processes on a database file there and
// talks to them through ScoreClient over curl. The leaderboards() calls only begin a request; the
// answer reaches its callback while settle() polls the client. Callbacks write into local
// variables by reference, so settle() has to run before these are read or go out of scope.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";

class ScoredEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests apart when they run side by side. Leftovers
        // under the same name are removed first, so the database starts empty.
        dir_ = std::filesystem::temp_directory_path() /
               ("tablaro-scored-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(std::filesystem::exists(scoredBinary())) << "tablaro-scored is not built";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Each call uses the same scores.db, so a second start() within a test sees what the first
    // process stored. The port is new each time, so a client made for the earlier process cannot
    // be reused.
    std::unique_ptr<ScoredProcess> start() {
        auto p = std::make_unique<ScoredProcess>(
            std::vector<std::string>{"--port", "0", "--db", (dir_ / "scores.db").string(), "--log-level", "warn"},
            std::vector<std::string>{"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
        return p;
    }
    static std::unique_ptr<ScoreClient> clientFor(uint16_t port) {
        return std::make_unique<ScoreClient>(ScoreSettings{"http://127.0.0.1:" + std::to_string(port), PUB, PRIV},
                                             std::make_unique<CurlScoreTransport>());
    }
    // Polls like the game's main loop until no call is in flight (bounded).
    static void settle(ScoreClient& client) {
        // 15000 rounds of 2 ms allow at least 30 seconds before the assertion below fails.
        for (int frame = 0; frame < 15000 && client.inFlight() > 0; ++frame) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(client.inFlight(), 0u) << "calls did not end";
    }
    static OrderedJson saveParams(const std::string& id, const std::string& name, int points) {
        return {{"playername", name}, {"playerid", id}, {"points", points}, {"table", "highscores"},
                {"source", "tablaro"}, {"fields", {{"coins", "10000"}, {"avatar", "2"}, {"levels", "3"}}}};
    }

    std::filesystem::path dir_;
};

TEST_F(ScoredEndToEnd, saves_then_the_three_lists_and_the_rank) {
    auto server = start();
    auto port = server->port();
    ASSERT_TRUE(port) << server->errors();
    auto client = clientFor(*port);

    std::vector<int> saveCodes;
    // Several calls in flight at once, as the game makes them.
    for (auto [id, name, points] : {std::tuple{"11", "Ana", 300}, {"22", "Bo", 1200}, {"33", "Zo\xc3\xab +/=", 700}}) {
        client->leaderboards("save", saveParams(id, name, points),
                             [&](const ScoreAnswer& a) { saveCodes.push_back(a.errorcode); });
    }
    settle(*client);
    // All three codes are expected to be 0, so the order in which the answers arrive does not
    // matter.
    EXPECT_EQ(saveCodes, (std::vector<int>{0, 0, 0}));

    std::map<std::string, ScoreList> lists;
    for (const char* mode : {"alltime", "today", "last7days"}) {
        client->leaderboards("list",
                             {{"table", "highscores"}, {"page", 1}, {"perpage", 100}, {"mode", mode},
                              {"highest", true}, {"source", "tablaro"}},
                             [&, mode = std::string(mode)](const ScoreAnswer& a) {
                                 EXPECT_TRUE(a.success) << mode << ": " << a.message;
                                 lists[mode] = readScoreList(a);
                             });
    }
    std::optional<ScoreRecord> rank;
    client->leaderboards("rank", {{"table", "highscores"}, {"playerid", "33"}, {"mode", "today"}, {"source", "tablaro"}},
                         [&](const ScoreAnswer& a) { rank = readRankRecord(a); });
    // Stays empty unless the callback runs, so the ASSERT_TRUE on it below also catches an answer
    // that never came.
    std::optional<ScoreList> own;
    client->leaderboards("list",
                         {{"table", "highscores"}, {"playerid", "11"}, {"perpage", 1}, {"highest", true}, {"source", "tablaro"}},
                         [&](const ScoreAnswer& a) { own = readScoreList(a); });
    settle(*client);

    // One entry per mode shows that all three lists were answered. With 1200, 700 and 300 points
    // the order in each is Bo, Zoë, Ana.
    ASSERT_EQ(lists.size(), 3u);
    for (const auto& [mode, list] : lists) {
        EXPECT_EQ(list.numscores, 3) << mode;
        ASSERT_EQ(list.scores.size(), 3u) << mode;
        EXPECT_EQ(list.scores[0].playername, "Bo") << mode;
        EXPECT_EQ(list.scores[1].playername, "Zo\xc3\xab +/=") << mode;
        EXPECT_EQ(list.scores[2].points, 300) << mode;
        EXPECT_EQ(list.scores[2].rank, 3) << mode;
        EXPECT_EQ(list.scores[1].field("avatar"), "2") << mode;
    }
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->rank, 1);
    EXPECT_EQ(rank->points, 700);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->scores.size(), 1u);
    EXPECT_EQ(own->scores[0].playername, "Ana");

    // Waiting for the exit first means the errors() call below returns the complete log, not just
    // a part of it.
    EXPECT_EQ(server->signalAndWait(SIGTERM), 0) << "clean exit on SIGTERM";
    std::string log = server->errors();
    EXPECT_EQ(log.find(PRIV), std::string::npos);
    EXPECT_EQ(log.find(PUB), std::string::npos);
}

TEST_F(ScoredEndToEnd, an_answered_save_survives_kill_9) {
    {
        auto server = start();
        auto port = server->port();
        ASSERT_TRUE(port) << server->errors();
        auto client = clientFor(*port);
        // A start value other than 0, so a callback that never ran cannot pass for a successful
        // save.
        int code = -99;
        client->leaderboards("save", saveParams("44", "Kept", 4242), [&](const ScoreAnswer& a) { code = a.errorcode; });
        settle(*client);
        ASSERT_EQ(code, 0);
        // The -1 means the process was ended by the signal and did not exit by itself. The wait
        // also makes sure it is gone before the next one opens the same database file.
        EXPECT_EQ(server->signalAndWait(SIGKILL), -1);
    }
    auto server = start();
    auto port = server->port();
    ASSERT_TRUE(port) << server->errors();
    auto client = clientFor(*port);
    ScoreList list;
    client->leaderboards("list", {{"table", "highscores"}, {"source", "tablaro"}, {"highest", true}},
                         [&](const ScoreAnswer& a) { list = readScoreList(a); });
    settle(*client);
    // Exactly one row: the save was neither lost nor stored twice.
    ASSERT_EQ(list.scores.size(), 1u);
    EXPECT_EQ(list.scores[0].points, 4242);
}

TEST_F(ScoredEndToEnd, a_games_file_readable_by_others_is_refused) {
    auto file = dir_ / "games";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the mode is changed and a server reads it. The comment line and the wide gap between the
    // keys are part of what the second server has to parse.
    std::ofstream(file) << "# public private\n" << PUB << "   " << PRIV << "\n";
    ::chmod(file.c_str(), 0644);
    // ScoredProcess takes its arguments by value, so the same list serves both runs, and the
    // file's mode is the only difference between them. No game is passed in the environment, and
    // the constructor drops an inherited one, so the keys have to come from the file.
    std::vector<std::string> args{"--port", "0", "--db", (dir_ / "scores.db").string(), "--games", file.string()};
    {
        ScoredProcess refused(args, {});
        EXPECT_EQ(refused.waitExit(), 2);
        std::string log = refused.errors();
        // The message must tell the operator how to repair the mode, without quoting the private
        // key from the file.
        EXPECT_NE(log.find("chmod 600"), std::string::npos) << log;
        EXPECT_EQ(log.find(PRIV), std::string::npos);
    }
    ::chmod(file.c_str(), 0600);
    ScoredProcess accepted(args, {});
    auto port = accepted.port();
    ASSERT_TRUE(port) << accepted.errors();
    auto client = clientFor(*port);
    int code = -99;
    client->leaderboards("save", saveParams("1", "A", 1), [&](const ScoreAnswer& a) { code = a.errorcode; });
    settle(*client);
    // A save signed with PRIV is accepted only if the key pair was read from the file.
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace tablaro::testing
