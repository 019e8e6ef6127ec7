// Two tablaro-scored processes on one PostgreSQL database answer as one: saves of
// the same players sent to both at once all land, the lists from both agree, and a
// save through one is in the next list through the other.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "platform/scores/curl_score_transport.h"
#include "platform/scores/score_client.h"
#include "scored_process.h"

namespace tablaro::testing {
namespace {

// Creates a database of its own on the PostgreSQL server named by TABLARO_TEST_PG, starts two
// server processes on it and gives each a client. One test sends many saves through both at once
// and compares the two lists; the other saves through one process and reads through the other,
// swapping roles each round. Requests only finish while settle() polls both clients, so results
// are read after it returns.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";

// Opens a connection for just this command. PGRES_COMMAND_OK is the status of a statement that
// returns no rows, so a query with a result would count as failed, as does a failed connection.
bool adminCommand(const std::string& admin, const std::string& sql) {
    PGconn* conn = PQconnectdb(admin.c_str());
    bool ok = false;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    // libpq needs this even after a failed connection, to free the object.
    PQfinish(conn);
    return ok;
}

// The admin address with its database replaced: postgresql://[authority]/NAME[?query].
std::optional<std::string> withDatabase(const std::string& admin, const std::string& name) {
    for (const std::string scheme : {"postgresql://", "postgres://"}) {
        if (admin.rfind(scheme, 0) != 0) continue;
        size_t slash = admin.find('/', scheme.size());
        size_t query = admin.find('?', scheme.size());
        std::string authority = admin.substr(scheme.size(), std::min(slash, query) - scheme.size());
        std::string rest = query == std::string::npos ? "" : admin.substr(query);
        return scheme + authority + "/" + name + rest;
    }
    // Connection strings in libpq's key=value form end here, and SetUp then skips the test.
    return std::nullopt;
}

// servers_ and clients_ run in parallel: the client at index i talks to the process at index i.
class TwoScoreProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* admin = std::getenv("TABLARO_TEST_PG");
        if (!admin || !*admin) GTEST_SKIP() << "TABLARO_TEST_PG is not set; PostgreSQL cases skipped";
        admin_ = admin;
        std::random_device rd;
        name_ = "tablaro_two_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
        auto url = withDatabase(admin_, name_);
        if (!url) GTEST_SKIP() << "TABLARO_TEST_PG is not a postgresql:// address, which tablaro-scored --db needs";
        ASSERT_TRUE(adminCommand(admin_, "CREATE DATABASE " + name_));
        // Set only once the database exists, because TearDown also runs after a skip or a failure
        // in SetUp and must drop nothing it did not create.
        created_ = true;
        for (int i = 0; i < 2; ++i) {
            servers_.push_back(std::make_unique<ScoredProcess>(
                std::vector<std::string>{"--port", "0", "--db", *url, "--db-connections", "4", "--log-level", "warn"},
                std::vector<std::string>{"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV}));
            // Waits for the printed port, so the first process is already listening when the
            // second one starts on the same database.
            auto port = servers_.back()->port();
            ASSERT_TRUE(port) << servers_.back()->errors();
            clients_.push_back(std::make_unique<ScoreClient>(
                ScoreSettings{"http://127.0.0.1:" + std::to_string(*port), PUB, PRIV},
                std::make_unique<CurlScoreTransport>()));
        }
    }
    void TearDown() override {
        clients_.clear();
        // Kills and reaps both processes before the drop. PostgreSQL refuses to drop a database
        // with open sessions, and FORCE ends those that may still linger on its side.
        servers_.clear();
        if (created_) adminCommand(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    void settle() {
        // Polls both clients in each round and returns only when neither has a call left, which
        // makes it a barrier across the two processes.
        for (int frame = 0; frame < 15000; ++frame) {
            size_t busy = 0;
            for (auto& c : clients_) {
                c->poll();
                busy += c->inFlight();
            }
            if (busy == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "calls did not end";
    }
    // The points and the save's number k are repeated inside the fields, so a stored row can be
    // checked against itself.
    static OrderedJson save(const std::string& id, int points, int k) {
        return {{"playername", "Player " + id}, {"playerid", id}, {"points", points}, {"table", "highscores"},
                {"source", "tablaro"}, {"fields", {{"k", std::to_string(k)}, {"points", std::to_string(points)}}}};
    }
    // Runs settle() before returning, so the references captured by the callback stay valid and
    // other calls still in flight on either client finish too.
    ScoreList list(int server, std::optional<std::string> player = {}) {
        OrderedJson q = {{"table", "highscores"}, {"page", 1}, {"perpage", 100}, {"mode", "alltime"},
                         {"highest", true}, {"source", "tablaro"}};
        if (player) q["playerid"] = *player;
        ScoreList out;
        bool answered = false;
        clients_[server]->leaderboards("list", q, [&](const ScoreAnswer& a) {
            EXPECT_TRUE(a.success) << a.message;
            out = readScoreList(a);
            answered = true;
        });
        settle();
        EXPECT_TRUE(answered);
        return out;
    }

    std::string admin_, name_;
    bool created_ = false;
    std::vector<std::unique_ptr<ScoredProcess>> servers_;
    std::vector<std::unique_ptr<ScoreClient>> clients_;
};

TEST_F(TwoScoreProcesses, concurrentSavesThroughBothLandAndBothListAlike) {
    constexpr int PLAYERS = 20, SAVES = 6;
    std::map<std::string, std::set<int64_t>> answered;  // player -> points of its answered saves
    int refused = 0;
    // Every save of every player at once, each player's saves alternating between the servers.
    for (int k = 0; k < SAVES; ++k) {
        for (int p = 0; p < PLAYERS; ++p) {
            const std::string id = "id" + std::to_string(p);
            // Player 3's sixth save (k = 5) has 305 points. With fewer than 100 saves each,
            // players' ranges never overlap, and points % 100 gives k back.
            const int points = p * 100 + k;
            // Player 3 sends save 0 to server 1, save 1 to server 0, and so on. The id and points
            // are captured by value because the loop has moved on when the answer arrives.
            clients_[(p + k) % 2]->leaderboards("save", save(id, points, k), [&, id, points](const ScoreAnswer& a) {
                if (a.errorcode == 0) {
                    answered[id].insert(points);
                } else {
                    ++refused;
                }
            });
        }
    }
    settle();
    EXPECT_EQ(refused, 0);
    ASSERT_EQ(answered.size(), static_cast<size_t>(PLAYERS));

    // Nothing is being saved any more, so both lists must match row by row. A page of 100 holds
    // all 20 players.
    ScoreList a = list(0), b = list(1);
    EXPECT_EQ(a.numscores, PLAYERS);
    ASSERT_EQ(a.scores.size(), b.scores.size());
    for (size_t i = 0; i < a.scores.size(); ++i) {
        const ScoreRecord& x = a.scores[i];
        const ScoreRecord& y = b.scores[i];
        EXPECT_EQ(x.playerid, y.playerid) << "row " << i;
        EXPECT_EQ(x.points, y.points) << "row " << i;
        EXPECT_EQ(x.rank, y.rank) << "row " << i;
        EXPECT_EQ(x.fields, y.fields) << "row " << i;
        // One save's fields, whole, and a save that was answered.
        EXPECT_EQ(x.field("points"), std::to_string(x.points)) << x.playerid << ": fields of two saves mixed";
        // A row with 305 points must carry k = 5; another value would mean its fields came from a
        // different save.
        EXPECT_EQ(x.field("k"), std::to_string(x.points % 100)) << x.playerid;
        // Which of a player's six saves stays is left open; it only has to be one that was
        // answered with success.
        EXPECT_TRUE(answered[x.playerid].count(x.points)) << x.playerid << " holds a save nobody answered";
    }
}

TEST_F(TwoScoreProcesses, aSaveThroughOneIsInTheNextListThroughTheOther) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Even rounds save through process 0 and read through process 1, odd rounds the other way
        // round. The points rise by one each time, so a stale list would show a lower number than
        // expected.
        const int through = round % 2;
        int code = -1;
        clients_[through]->leaderboards("save", save("late", 5000 + round, round),
                                        [&](const ScoreAnswer& a) { code = a.errorcode; });
        settle();
        ASSERT_EQ(code, 0);
        ScoreList own = list(1 - through, std::string("late"));
        ASSERT_EQ(own.scores.size(), 1u);
        EXPECT_EQ(own.scores[0].points, 5000 + round) << "the other process answered an older list";
        // The full list is checked as well as the one filtered by player. The database is new for
        // each test, so this player is the only one in it and must be on top.
        ScoreList top = list(1 - through);
        ASSERT_FALSE(top.scores.empty());
        EXPECT_EQ(top.scores[0].playerid, "late");
        EXPECT_EQ(top.scores[0].points, 5000 + round);
    }
}

}  // namespace
}  // namespace tablaro::testing
