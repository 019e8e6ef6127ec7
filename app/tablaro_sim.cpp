// tablaro-sim: plays games headless on virtual time and reports what
// happened. Each mode lives in sim/; this main only reads the command line.
#include <cstdint>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "sim/suit_game_sim.h"

int main(int argc, char** argv) {
    CLI::App app{"Tablaro simulator: whole games headless on virtual time"};
    bool suitGame = false;
    int games = 100;
    uint64_t seed = 1;
    app.add_flag("--suit-game", suitGame, "play the offline suit game with a scripted user");
    app.add_option("--games", games, "number of games")->check(CLI::Range(1, 10000000));
    app.add_option("--seed", seed, "seed of the first client's random generator");
    CLI11_PARSE(app, argc, argv);

    if (suitGame) {
        tablaro::SuitGameOptions options;
        options.games = games;
        options.seed = seed;
        return tablaro::runSuitGameCommand(options);
    }
    std::fprintf(stderr, "choose a mode (--suit-game); see --help\n");
    return 2;
}
