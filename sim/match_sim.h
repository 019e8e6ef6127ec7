#pragma once
// Whole card-game matches headless on virtual time: `humans` clients make a
// quick match one after the other, the master seats bots until the table has
// `seats` seats, and every human seat is played by a SeatDriver through the
// local player's operations. The table's standing checks run after every event.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/match_results.h"

namespace tablaro {

struct MatchSimOptions {
    int seats = 4;              // 2 to 4
    int humans = 1;             // 1 to seats: separate clients; the rest are bots
    int matches = 100;
    uint64_t seed = 1;          // match k plays with seed + k
    int threads = 1;
    double forgetCall = 0;      // chance a driver leaves the call out
    float frameTime = 0.05f;    // virtual seconds per frame
    double maxMatchSeconds = 7200;
    bool detailed = false;      // failures carry both clients' states (a replay of one match)
    int32_t stake = 250;        // every client's stake (LevelManager::gameBet)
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
    uint64_t finalStateHash = 0;
    std::string failure;                           // empty when every check held
    bool ok() const { return failure.empty(); }
};

MatchRecord runMatch(const MatchSimOptions& options, uint64_t seed);

struct MatchSimReport {
    std::vector<MatchRecord> records;  // in seed order
    double wallSeconds = 0;
    long long events() const;
    int failures() const;
    double matchesPerSecond() const;
    // A hash of every final match state, in seed order: it changes only when play changes.
    uint64_t signature() const;
};

MatchSimReport runMatches(const MatchSimOptions& options);
std::string matchSummaryLine(const MatchSimReport& report);
std::string matchReportJson(const MatchSimOptions& options, const MatchSimReport& report);

// The card-game modes of tablaro-sim: answers the process exit code.
int runMatchSimCommand(const MatchSimOptions& options, const std::string& jsonPath);
int runMatchBenchCommand(int threads);

}  // namespace tablaro
