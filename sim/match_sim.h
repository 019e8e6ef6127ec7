#pragma once
// Whole card-game matches headless: `humans` clients make a quick match (or a
// private room by code) one after the other, the master seats bots until the
// table has `seats` seats, and every human seat is played by a SeatDriver
// through the local player's operations. The table's standing checks run
// after every event.
//
// By default the clients share one in-process room service and one virtual
// clock. With `roomsUrl` every client has its own WebSocket connection to
// tablaro-roomd and the frames are paced by the wall clock (`timeScale`
// virtual seconds per wall second); with `processes` the clients of each
// match are spread over that many child processes as well (sim/match_processes.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/match_results.h"

namespace tablaro {

class MultiClientTable;

struct MatchSimOptions {
    int seats = 4;              // 2 to 4
    int humans = 1;             // 1 to seats: separate clients; the rest are bots
    int matches = 100;
    uint64_t seed = 1;          // match k plays with seed + k
    int threads = 1;            // matches run at once
    double forgetCall = 0;      // chance a driver leaves the call out
    float frameTime = 0.05f;    // virtual seconds per frame
    double maxMatchSeconds = 7200;  // virtual
    bool detailed = false;      // failures carry both clients' states (a replay of one match)
    bool everyFrame = false;    // run the frames in which nothing is due too (in-process only)
    int32_t stake = 250;        // every client's stake (LevelManager::gameBet)
    // The first client creates a room by code, the others join by it and the
    // host deals to them (no bots: `seats` does not count).
    bool privateRoom = false;
    // Before each of its turns a human seat leaves (gives up), or loses its
    // connection, with these chances; with idleRate it lets a turn, a colour
    // choice or a draw-four question run out. One person always stays.
    double leaveRate = 0, dropRate = 0, idleRate = 0;
    // --- network play
    std::string roomsUrl;       // ws://host:port, or several comma-separated; empty: the in-process service
    int processes = 0;          // 0: every client in this process; else child processes
    double timeScale = 20;      // virtual seconds per wall second on the network
    std::string gameVersion;    // prefix of each match's game version on the network
    std::string program;        // the tablaro-sim to start as a child (processes > 0)
};

// What one client saw of its match, in whichever process it ran.
struct ClientOutcome {
    int client = 0;                  // its number within the match
    int32_t playerId = -1;
    bool ended = false;              // its match was over in time
    uint64_t digest = 0;             // MultiClientTable::matchDigest
    uint64_t finalStateHash = 0;
    long long events = 0;            // events it applied from the deal to the decision
    int turns = 0;
    int32_t winner = -1;
    std::map<int, int> eventsByCode;
    std::vector<int32_t> seatOrder;  // of the deal
    std::vector<int32_t> places;
    ClientResult result;
    double playSeconds = 0;          // virtual seconds from the deal to the end
    double wallSeconds = 0;          // wall seconds its table ran
    long long processId = 0;         // the process it ran in
    std::string failure;             // the standing checks of its own table
    bool departed = false;           // it left or lost its connection during the match
    int leaves = 0, drops = 0;       // its own departures (0 or 1)
    int timeOuts = 0;                // time-outs it raised for its own seat
    int handOvers = 0;               // departures it handled as the new master
    // Its worker process was killed during the match: it lost its connection
    // with it and reported nothing of its own.
    bool killed = false;
};

struct MatchRecord {
    uint64_t seed = 0;
    int seats = 0;
    int32_t winner = -1;
    int turns = 0;
    long long events = 0;                          // events every client applied alike
    std::map<int, int> eventsByCode;
    std::vector<std::pair<int32_t, int>> clients;  // player id and seat of each client
    std::vector<ClientResult> results;             // each client's place, stake, coins and XP
    std::vector<long long> processIds;             // the process each client ran in
    std::vector<std::string> entries;              // the room server each client connected to
    uint64_t finalStateHash = 0;
    double playSeconds = 0;                        // virtual, from the deal to the end
    double wallSeconds = 0;
    long long framesRun = 0, framesSkipped = 0;    // in-process: frames run and left out
    std::string failure;                           // empty when every check held
    int leaves = 0, drops = 0, timeOuts = 0, handOvers = 0;
    bool ok() const { return failure.empty(); }
};

// The outcome of client i of a finished (or stopped) table.
ClientOutcome clientOutcome(MultiClientTable& table, int i, int number, const ProfileSnapshot& before);
// A match's record from the outcomes of all its clients (any order): they must
// agree on the digest, the match must have a winner and `seats` seats, and
// the results must hold (checkMatchResults). `failure` comes first if given.
MatchRecord assembleMatch(const MatchSimOptions& options, uint64_t seed, std::vector<ClientOutcome> outcomes,
                          std::string failure = {});

MatchRecord runMatch(const MatchSimOptions& options, uint64_t seed);

class SeatDriver;
struct DriverOptions;
// The driver of client i's seat with the options' departure and idle chances:
// it leaves or drops through the table, never as the last person seated.
std::unique_ptr<SeatDriver> makeSeatDriver(const MatchSimOptions& options, MultiClientTable& table, int i,
                                           uint64_t seed);
// Copies a driver's departure counts into an outcome.
void addDriverCounts(ClientOutcome& outcome, const SeatDriver& driver);

struct MatchSimReport {
    std::vector<MatchRecord> records;  // in seed order
    std::vector<double> echoSeconds;   // network: wall time of each raised event's return
    double wallSeconds = 0;
    int workersKilled = 0;             // worker processes killed to drop their clients
    long long events() const;
    int turns() const;
    int failures() const;
    double matchesPerSecond() const;
    // Matches whose clients did not all connect to the same room server.
    int matchesAcrossEntryNodes() const;
    // A hash of every final match state, in seed order: it changes only when play changes.
    uint64_t signature() const;
};

MatchSimReport runMatches(const MatchSimOptions& options);
std::string matchSummaryLine(const MatchSimReport& report);
struct DepartureCounts {
    long long leaves = 0, drops = 0, timeOuts = 0, handOvers = 0;
};
DepartureCounts departureCounts(const MatchSimReport& report);
std::string matchReportJson(const MatchSimOptions& options, const MatchSimReport& report);

// The card-game modes of tablaro-sim: answers the process exit code.
int runMatchSimCommand(const MatchSimOptions& options, const std::string& jsonPath);
// The fixed benchmark: 2000 four-seat matches with one human seat (or
// options.humans) from seed 1 on the in-process service; with a room server
// (options.roomsUrl) the first 100 of the same seeds over the network. A given
// `matches` replaces either count.
int runMatchBenchCommand(const MatchSimOptions& options, bool matchesGiven);

}  // namespace tablaro
