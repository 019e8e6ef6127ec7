// tablaro-sim: plays games headless on virtual time and reports what
// happened. Each mode lives in sim/; this main only reads the command line.
#include <cstdint>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "sim/match_sim.h"
#include "sim/suit_game_sim.h"

int main(int argc, char** argv) {
    CLI::App app{"Tablaro simulator: whole games headless on virtual time"};
    bool suitGame = false;
    int games = 100;
    uint64_t seed = 1;
    app.add_flag("--suit-game", suitGame, "play the offline suit game with a scripted user");
    app.add_option("--games", games, "number of games")->check(CLI::Range(1, 10000000));
    app.add_option("--seed", seed, "seed of the first client's random generator");
    // The card game (the default mode).
    tablaro::MatchSimOptions match;
    std::string json;
    bool bench = false;
    app.add_option("--seats", match.seats, "seats at each table")->check(CLI::Range(2, 4));
    app.add_option("--humans", match.humans, "seats played by separate clients, the rest by bots")
        ->check(CLI::Range(1, 4));
    app.add_option("--matches", match.matches, "number of matches")->check(CLI::Range(1, 10000000));
    app.add_option("--threads", match.threads, "matches run at once")->check(CLI::Range(1, 64));
    app.add_option("--forget-call", match.forgetCall,
                   "chance that a human seat leaves the one-card call out")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--stake", match.stake, "coins every client stakes on a match")
        ->check(CLI::Range(0, 1000000000));
    app.add_option("--json", json, "write a report of every match to this file");
    app.add_flag("--bench", bench, "run the fixed benchmark workload and print its figures");
    CLI11_PARSE(app, argc, argv);

    if (suitGame) {
        tablaro::SuitGameOptions options;
        options.games = games;
        options.seed = seed;
        return tablaro::runSuitGameCommand(options);
    }
    if (bench) return tablaro::runMatchBenchCommand(match.threads);
    if (match.humans > match.seats) {
        std::fprintf(stderr, "--humans cannot exceed --seats\n");
        return 2;
    }
    match.seed = seed;
    return tablaro::runMatchSimCommand(match, json);
}
