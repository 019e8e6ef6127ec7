// tablaro-scored: the score server. Keeps the players' records and answers the
// game's leaderboard calls over HTTP (see docs/score-service.md).
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "server/scores/game_keys.h"
#include "server/scores/http_server.h"
#include "server/scores/score_service.h"
#include "server/scores/score_store.h"
#include "server/scores/server_log.h"

using namespace tablaro;

int main(int argc, char** argv) {
    CLI::App app{"tablaro-scored: the Tablaro score server (leaderboards and profile backups)"};
    ScoreServerOptions options;
    options.port = 8280;
    std::string db = "tablaro-scores.db";
    std::string gamesFile;
    std::string logLevel = "info";
    int connections = 4;
    app.add_option("--listen", options.address, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one (printed on stdout)")
        ->capture_default_str();
    app.add_option("--db", db, "SQLite file path, or postgresql://... for PostgreSQL")
        ->capture_default_str();
    app.add_option("--games", gamesFile,
                   "file of games, one a line: PUBLIC_KEY PRIVATE_KEY (mode 600); "
                   "else TABLARO_SCORES_GAME=PUBLIC:PRIVATE in the environment");
    app.add_option("--log-level", logLevel, "error, warn, info or debug")->capture_default_str();
    app.add_option("--threads", options.threads, "worker threads")->capture_default_str();
    app.add_option("--db-connections", connections, "PostgreSQL connections")->capture_default_str();
    app.add_option("--idle-timeout", options.idleTimeoutSeconds,
                   "seconds a keep-alive connection may wait between requests")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--request-timeout", options.requestTimeoutSeconds,
                   "seconds from a request's first byte to its last (slow senders are cut off)")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-connections", options.maxConnections, "open connections in total; 0: no limit")
        ->capture_default_str();
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "open connections from one address (IPv6: one /64); 0: no limit")
        ->capture_default_str();
    app.add_option("--rate", options.requestsPerSecond,
                   "requests per second one address may make on average (over it: HTTP 429, error code 5); "
                   "0: no limit")
        ->capture_default_str()->check(CLI::NonNegativeNumber);
    app.add_option("--burst", options.requestBurst, "requests one address may make at once")
        ->capture_default_str()->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    auto level = parseLogLevel(logLevel);
    if (!level) {
        std::cerr << "tablaro-scored: unknown log level " << logLevel << "\n";
        return 2;
    }
    ServerLog log(*level);

    GameKeys games;
    std::string error;
    if (!gamesFile.empty()) {
        auto loaded = GameKeys::fromFile(gamesFile, &error);
        if (!loaded) {
            log.error(error);
            return 2;
        }
        games.merge(*loaded);
    }
    if (const char* pair = std::getenv("TABLARO_SCORES_GAME"); pair && *pair) {
        auto loaded = GameKeys::fromPair(pair, &error);
        if (!loaded) {
            log.error(error);
            return 2;
        }
        games.merge(*loaded);
        // Nothing started from here needs to see the secret.
        ::unsetenv("TABLARO_SCORES_GAME");
    }
    if (games.size() == 0) {
        log.error("no game configured: give --games FILE or TABLARO_SCORES_GAME=PUBLIC:PRIVATE");
        return 2;
    }

    // Each connection is a descriptor: use all the process may have.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // The signals are taken by sigwait below, never by a worker thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        auto store = openScoreStore(db, connections);
        ScoreService service(*store, games, log);
        ScoreHttpServer server(service, log, options);
        uint16_t port = server.start();
        std::printf("tablaro-scored listening on %s:%u\n", options.address.c_str(), unsigned(port));
        std::fflush(stdout);
        log.info("serving " + std::to_string(games.size()) + " game(s) from the " +
                 store->engineName() + " store, schema version " +
                 std::to_string(store->schemaVersion()));
        int received = 0;
        sigwait(&signals, &received);
        log.info(std::string("stopping on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));
        server.stop();
    } catch (const std::exception& e) {
        log.error(e.what());
        return 1;
    }
    return 0;
}
