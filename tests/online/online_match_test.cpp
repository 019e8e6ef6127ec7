#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "core/results.h"
#include "roomd_process.h"
#include "sim/match_processes.h"
#include "sim/match_sim.h"

namespace tablaro {
namespace {

// One room server for the suite, on a free loopback port.
class OnlineMatches : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<testing::RoomdProcess>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->port()) << "tablaro-roomd did not start"; }

    // Each test its own game versions: its matches meet nobody else's.
    static MatchSimOptions networkOptions(const std::string& version) {
        MatchSimOptions o;
        o.roomsUrl = server_->url();
        o.program = testing::builtProgram("tablaro-sim");
        o.timeScale = 20;
        o.seed = 1;
        o.maxMatchSeconds = 3600;
        o.gameVersion = "online-test-" + version + "-" + std::to_string(::getpid());
        return o;
    }

    // The checks of every match that ended well: every client has a seat of
    // its own and was paid for its own place.
    static void expectPaidSeats(const MatchRecord& r, int seats) {
        ASSERT_EQ(r.results.size(), r.clients.size());
        std::set<int> seatsTaken, places;
        for (size_t i = 0; i < r.clients.size(); ++i) {
            const int seat = r.clients[i].second;
            EXPECT_TRUE(seat >= 0 && seat < seats) << "seed " << r.seed << " client " << i;
            seatsTaken.insert(seat);
            const ClientResult& c = r.results[i];
            places.insert(c.place);
            EXPECT_EQ(c.stake, 250);
            EXPECT_EQ(c.after.coins - c.before.coins, coinsForPlace(c.place, 250) - c.stake)
                << "seed " << r.seed << " client " << i << " place " << c.place;
            EXPECT_GT(c.after.xp, c.before.xp);
        }
        EXPECT_EQ(seatsTaken.size(), r.clients.size()) << "seed " << r.seed;
        EXPECT_EQ(places.size(), r.clients.size()) << "seed " << r.seed;
    }

    // Each client of a match ran in a process of its own, none in this one.
    static void expectSeparateProcesses(const MatchRecord& r) {
        std::set<long long> pids(r.processIds.begin(), r.processIds.end());
        EXPECT_EQ(pids.size(), r.processIds.size()) << "seed " << r.seed;
        EXPECT_EQ(pids.count(static_cast<long long>(::getpid())), 0u) << "seed " << r.seed;
    }

    static std::unique_ptr<testing::RoomdProcess> server_;
};

std::unique_ptr<testing::RoomdProcess> OnlineMatches::server_;

TEST_F(OnlineMatches, fiftyQuickMatchesOfTwoHumanProcessesAndTwoBotsEndAlikeOnEveryClient) {
    MatchSimOptions o = networkOptions("quick");
    o.seats = 4;
    o.humans = 2;
    o.matches = 50;
    o.processes = 2;
    o.threads = 25;
    const MatchSimReport report = runMatches(o);
    ASSERT_EQ(report.records.size(), 50u);
    for (const MatchRecord& r : report.records) {
        ASSERT_TRUE(r.ok()) << "seed " << r.seed << ": " << r.failure;
        ASSERT_EQ(r.clients.size(), 2u);
        expectPaidSeats(r, 4);
        expectSeparateProcesses(r);
        EXPECT_GT(r.turns, 0);
    }
    EXPECT_EQ(report.failures(), 0);
    // The events went through the server: every raised event came back.
    EXPECT_GT(report.echoSeconds.size(), 1000u);
}

TEST_F(OnlineMatches, matchesWhoseClientsLoseTheirConnectionsEndAlikeAmongThoseStillThere) {
    MatchSimOptions o = networkOptions("drops");
    o.seats = 4;
    o.humans = 3;
    o.matches = 12;
    o.processes = 2;
    o.threads = 6;
    o.dropRate = 0.05;
    const MatchSimReport report = runMatches(o);
    ASSERT_EQ(report.records.size(), 12u);
    for (const MatchRecord& r : report.records) {
        EXPECT_TRUE(r.ok()) << "seed " << r.seed << ": " << r.failure;
        EXPECT_GE(r.winner, 0) << "seed " << r.seed;
    }
    EXPECT_GT(departureCounts(report).drops, 0) << "the run must lose some connections";
    EXPECT_EQ(report.failures(), 0);
    // A drop kills the worker process holding the client: all it held lost their connections.
    EXPECT_GE(report.workersKilled, 1) << "a drop must kill its worker process";
    // Every kill dropped at least the client that chose to go.
    EXPECT_GE(departureCounts(report).drops, report.workersKilled);
}

TEST_F(OnlineMatches, aPrivateRoomByCodeRunsFromTheHostsPlayToTheEnd) {
    MatchSimOptions o = networkOptions("private");
    o.seats = 4;
    o.humans = 3;  // the host and two friends, each a process of its own
    o.privateRoom = true;
    o.matches = 6;
    o.processes = 3;
    o.threads = 6;
    const MatchSimReport report = runMatches(o);
    ASSERT_EQ(report.records.size(), 6u);
    for (const MatchRecord& r : report.records) {
        ASSERT_TRUE(r.ok()) << "seed " << r.seed << ": " << r.failure;
        ASSERT_EQ(r.clients.size(), 3u);
        EXPECT_EQ(r.seats, 3) << "a private room deals to the friends who came";
        expectPaidSeats(r, 3);
        expectSeparateProcesses(r);
    }
}

TEST_F(OnlineMatches, clientsOfOneProcessEachGetAConnectionOfTheirOwn) {
    MatchSimOptions o = networkOptions("local");
    o.seats = 3;
    o.humans = 3;
    o.matches = 3;
    o.threads = 3;
    const MatchSimReport report = runMatches(o);
    ASSERT_EQ(report.records.size(), 3u);
    for (const MatchRecord& r : report.records) {
        ASSERT_TRUE(r.ok()) << "seed " << r.seed << ": " << r.failure;
        expectPaidSeats(r, 3);
    }
    EXPECT_FALSE(report.echoSeconds.empty());
}

// The parent must not wait for workers that cannot run: every match fails
// with a reason and the run ends.
TEST_F(OnlineMatches, workersThatEndOrNeverStartFailTheirMatchesWithoutHanging) {
    for (const char* program : {"/bin/true", "/nonexistent/tablaro-sim"}) {
        MatchSimOptions o = networkOptions("broken");
        o.humans = 2;
        o.matches = 4;
        o.processes = 2;
        o.threads = 2;
        o.program = program;
        const MatchSimReport report = runMatches(o);
        ASSERT_EQ(report.records.size(), 4u) << program;
        EXPECT_EQ(report.failures(), 4) << program;
        for (const MatchRecord& r : report.records) EXPECT_FALSE(r.failure.empty()) << program;
    }
}

// Scripted workers: the parent's bookkeeping of killed clients on its own.
// Matches 0 and 1 run (threads 2); worker 0 holds match 0's client 0 and
// match 1's client 1, worker 1 the others. Match 1's client 1 drops, so worker
// 0 is killed and a fresh one takes its slot; match 1 ends and match 2 starts
// on the fresh worker and worker 1. Then match 2's client on worker 1 drops
// while match 0 is still played by worker 1 alone: killing worker 1 now would
// leave match 0 with nobody, so its drop must stay a closed connection.
TEST_F(OnlineMatches, aFreshWorkerInAKilledOnesSlotDoesNotCountAsHoldingTheKilledClients) {
    auto in = [](int match, int client) {
        return nlohmann::json{{"ev", "in"}, {"match", match}, {"client", client}, {"player", 10 * match + client + 1},
                              {"room", "r"}}.dump();
    };
    auto gone = [](int match, int client) {
        return nlohmann::json{{"ev", "gone"}, {"match", match}, {"client", client}, {"how", "drop"}}.dump();
    };
    auto done = [](int match, int client) {
        ClientOutcome o;
        o.client = client;
        o.playerId = 10 * match + client + 1;
        o.ended = true;
        return nlohmann::json{{"ev", "done"}, {"match", match}, {"outcomes", {outcomeToJson(o)}},
                              {"echoes", nlohmann::json::array()}}.dump();
    };
    auto when = [](int match, int client) {
        return "*'\"client\":" + std::to_string(client) + ",'*'\"match\":" + std::to_string(match) + ",'*";
    };
    const std::string path = ::testing::TempDir() + "scripted_worker_" + std::to_string(::getpid()) + ".sh";
    {
        std::ofstream script(path);
        script << "#!/bin/sh\n"
               << "while IFS= read -r line; do\n"
               << "  case \"$line\" in *'\"op\":\"add\"'*) ;; *) continue ;; esac\n"
               << "  case \"$line\" in\n"
               << "    " << when(0, 0) << ") echo '" << in(0, 0) << "' ;;\n"
               << "    " << when(0, 1) << ") echo '" << in(0, 1) << "'; (sleep 4; echo '" << done(0, 1) << "') & ;;\n"
               << "    " << when(1, 0) << ") echo '" << in(1, 0) << "'; (sleep 1; echo '" << done(1, 0) << "') & ;;\n"
               << "    " << when(1, 1) << ") echo '" << in(1, 1) << "'; (sleep 0.3; echo '" << gone(1, 1) << "') & ;;\n"
               << "    " << when(2, 0) << ") echo '" << in(2, 0) << "'; (sleep 2; echo '" << done(2, 0) << "') & ;;\n"
               << "    " << when(2, 1) << ") echo '" << in(2, 1) << "'; (sleep 0.3; echo '" << gone(2, 1)
               << "'; sleep 1; echo '" << done(2, 1) << "') & ;;\n"
               << "  esac\n"
               << "done\n"
               << "wait\n";
    }
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    MatchSimOptions o = networkOptions("scripted");
    o.humans = 2;
    o.matches = 3;
    o.processes = 2;
    o.threads = 2;
    o.dropRate = 0.05;
    o.program = path;
    const MatchSimReport report = runMatches(o);
    ::unlink(path.c_str());
    ASSERT_EQ(report.records.size(), 3u);
    EXPECT_EQ(report.workersKilled, 1) << "only the first drop may kill its worker";
    for (const MatchRecord& r : report.records)
        EXPECT_EQ(r.failure.find("every client left"), std::string::npos) << "seed " << r.seed << ": " << r.failure;
    // Match 0 kept its client on worker 1 to the end.
    EXPECT_EQ(report.records[0].failure.find("clients reported"), std::string::npos) << report.records[0].failure;
}

}  // namespace
}  // namespace tablaro
