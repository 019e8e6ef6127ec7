// tablaro-sim: plays games headless on virtual time and reports what
// happened. Each mode lives in sim/; this main only reads the command line.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "rooms/room_setup.h"
#include "sim/match_processes.h"
#include "sim/match_sim.h"
#include "sim/suit_game_sim.h"

// Reads one flat set of options for all modes, checks the combinations that a check on a single
// option cannot see, and hands control to one mode, whose result becomes the exit code. The suit
// game is taken first and skips the card game's checks; then come the worker, the benchmark and
// the plain run. The card game's options are written straight into one MatchSimOptions, so the
// values it starts with are the defaults. A combination that cannot work ends with exit code 2
// before a match begins.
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
    bool bench = false, worker = false;
    app.add_option("--seats", match.seats, "seats at each table")->check(CLI::Range(2, 4));
    app.add_option("--humans", match.humans, "seats played by separate clients, the rest by bots")
        ->check(CLI::Range(1, 4));
    // The handle is kept so that the benchmark can tell whether --matches was given; the value
    // alone would not show it.
    auto* matches =
        app.add_option("--matches", match.matches, "number of matches")->check(CLI::Range(1, 10000000));
    app.add_option("--threads", match.threads, "matches run at once")->check(CLI::Range(1, 64));
    app.add_option("--forget-call", match.forgetCall,
                   "chance that a human seat leaves the one-card call out")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--leave-rate", match.leaveRate,
                   "chance that a human seat gives up before each of its turns (one person stays)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--drop-rate", match.dropRate,
                   "chance that a human seat loses its connection before each of its turns")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--idle-rate", match.idleRate,
                   "chance that a human seat lets a turn, a colour choice or a draw-four question run "
                   "out (60 s)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--stake", match.stake, "coins every client stakes on a match")
        ->check(CLI::Range(0, 1000000000));
    app.add_flag("--private", match.privateRoom,
                 "the first client creates a private room, the others join it by its code, the host "
                 "presses play (else a quick match)");
    app.add_option("--max-match-seconds", match.maxMatchSeconds, "virtual seconds a match may last")
        ->check(CLI::Range(10.0, 100000.0));
    app.add_option("--rooms", match.roomsUrl,
                   "room server ws://host:port, or the nodes of a cluster separated by commas: every "
                   "client gets its own connection, to a node drawn from the match's seed (else one "
                   "room service inside this program)");
    app.add_option("--processes", match.processes,
                   "with --rooms: spread the clients of each match over this many child "
                   "processes (0: all in this one)")
        ->check(CLI::Range(0, 16));
    app.add_option("--time-scale", match.timeScale,
                   "with --rooms: virtual seconds per wall-clock second")
        ->check(CLI::Range(1.0, 200.0));
    // A CLI11 check returns an empty text for a good value and the complaint otherwise. size()
    // counts bytes: 21 letters of two UTF-8 bytes make 42 and are refused.
    app.add_option("--game-version", match.gameVersion,
                   "with --rooms: prefix of each match's game version on the server")
        ->check([](const std::string& v) { return v.size() <= 40 ? std::string() : "at most 40 bytes"; });
    app.add_flag("--every-frame", match.everyFrame,
                 "run every frame, also those in which nothing is due (the same matches, slower)");
    app.add_option("--json", json, "write a report of every match to this file");
    app.add_flag("--bench", bench, "run the fixed benchmark workload and print its figures");
    // The child processes of --processes run this mode; it is no mode for people.
    app.add_flag("--worker", worker)->group("");
    // Returns from main() itself on --help or a refused value, so the code below can rely on the
    // ranges above.
    CLI11_PARSE(app, argc, argv);

    if (suitGame) {
        tablaro::SuitGameOptions options;
        // Only the suit game uses --games; the card game counts with --matches.
        options.games = games;
        options.seed = seed;
        return tablaro::runSuitGameCommand(options);
    }
    // --seats 2 --humans 3 passes both ranges, so the pair has to be compared here.
    if (match.humans > match.seats) {
        std::fprintf(stderr, "--humans cannot exceed --seats\n");
        return 2;
    }
    if (match.privateRoom && match.humans < 2) {
        std::fprintf(stderr, "--private needs --humans 2 or more: the host plays with friends\n");
        return 2;
    }
    // Without --rooms the room service lives inside this process, where clients in other processes
    // could not reach it.
    if (match.processes > 0 && match.roomsUrl.empty()) {
        std::fprintf(stderr, "--processes needs --rooms: separate processes meet only on a room server\n");
        return 2;
    }
    if (!match.roomsUrl.empty()) {
        const auto servers = tablaro::roomServerList(match.roomsUrl);
        // any_of() is false for an empty list, so that case needs its own test. One bad address
        // refuses the whole list.
        if (servers.empty() || std::any_of(servers.begin(), servers.end(),
                                           [](const std::string& s) { return !tablaro::isRoomServerAddress(s); })) {
            std::fprintf(stderr, "--rooms wants an address ws://host:port, or several separated by commas\n");
            return 2;
        }
    }
    // The worker is tested first, so it wins if --bench is given too.
    if (worker) return tablaro::runMatchWorker(match);
    if (bench) return tablaro::runMatchBenchCommand(match, matches->count() > 0);
    // Only the plain run takes --seed; the two modes above were called with the seed that
    // MatchSimOptions starts with.
    match.seed = seed;
    return tablaro::runMatchSimCommand(match, json);
}
