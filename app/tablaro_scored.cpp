// tablaro-scored: the score server. Keeps the players' records and answers the
// game's leaderboard calls over HTTP (see docs/score-service.md); serves the
// leaderboard web page, its read API and the metrics (docs/operations.md).
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "server/common/cores.h"
#include "server/common/metrics.h"
#include "server/common/metrics_listener.h"
#include "server/scores/game_keys.h"
#include "server/scores/http_server.h"
#include "server/scores/read_api.h"
#include "server/scores/score_metrics.h"
#include "server/scores/score_service.h"
#include "server/scores/score_store.h"
#include "server/scores/server_log.h"
#include "server/scores/sqlite_backup.h"

using namespace tablaro;

// Turns the command line and the environment into one running score server, or into a single
// SQLite backup that ends the program. Settings checked by hand end with exit code 2 before
// anything is opened; failures of the work itself end with 1. The opened store is wrapped by a
// metering layer, which feeds the service and the optional read API, and a front object joins
// these and becomes the HTTP server's route. The stop signals are blocked before the server
// starts, so that the main thread can wait for one and then stop both listeners in turn.
int main(int argc, char** argv) {
    CLI::App app{"tablaro-scored: the Tablaro score server (leaderboards, profile backups, the leaderboard page)"};
    ScoreServerOptions options;
    options.port = 8280;
    std::string db = "tablaro-scores.db";
    std::string gamesFile;
    std::string logLevel = "info";
    std::string logFormat = "keyvalue";
    std::string metricsAddress;
    std::string backupFile;
    std::string webGame;
    bool noWeb = false;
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
    app.add_option("--log-format", logFormat, "keyvalue or json")->capture_default_str();
    // The default is set before the option is added, since capture_default_str() takes the value
    // of that moment for the help text.
    options.threads = 0;
    app.add_option("--threads", options.threads, "worker threads; 0: one per core it may run on (taskset sets them)")
        ->capture_default_str()->check(CLI::NonNegativeNumber);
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
    app.add_option("--metrics-address", metricsAddress,
                   "serve GET /metrics on HOST:PORT instead of the main port (e.g. a private interface)");
    app.add_option("--web-game", webGame,
                   "public key of the game the leaderboard page shows (default: the only game)");
    app.add_flag("--no-web", noWeb, "serve no leaderboard page and no read API");
    app.add_option("--backup", backupFile,
                   "write a consistent copy of the SQLite --db file to FILE while a server may be "
                   "running on it, check it, and exit");
    CLI11_PARSE(app, argc, argv);
    // 0 asks for the machine's own count and is resolved once, after parsing, so the server is
    // handed a real number. Negative values were already refused by the check on the option.
    if (options.threads == 0) options.threads = static_cast<int>(tablaro::servers::coresToRun());

    auto level = parseLogLevel(logLevel);
    auto format = parseLogFormat(logFormat);
    if (!level || !format) {
        // If both words are unknown, the level is the one named: the format is reported just when
        // the level was understood.
        std::cerr << "tablaro-scored: unknown log " << (level ? "format " + logFormat : "level " + logLevel) << "\n";
        return 2;
    }
    ServerLog log(*level, false, *format);

    // The backup comes before the games and the port are looked at, so it needs no keys and opens
    // no listener.
    if (!backupFile.empty()) {
        // rfind() with position 0 can match only at the start, so this tests for a prefix without
        // searching the whole text.
        if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
            log.error("--backup copies a SQLite file; back PostgreSQL up with pg_dump");
            return 2;
        }
        try {
            backupSqliteFile(db, backupFile);
        } catch (const std::exception& e) {
            log.error("backup failed", {{"error", e.what()}});
            return 1;
        }
        log.info("backup written", {{"file", backupFile}});
        return 0;
    }

    GameKeys games;
    std::string error;
    if (!gamesFile.empty()) {
        auto loaded = GameKeys::fromFile(gamesFile, &error);
        // A games file that was asked for but cannot be loaded stops the start, instead of leaving
        // a server that knows fewer games than expected.
        if (!loaded) {
            log.error(error);
            return 2;
        }
        games.merge(*loaded);
    }
    // An empty variable counts as unset. The pair is merged with the games of the file, so both
    // sources may be given together.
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
    // Lowered before the lookup below. The lambda takes an unsigned char because std::tolower() is
    // undefined for negative values, which a plain char may hold.
    std::transform(webGame.begin(), webGame.end(), webGame.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!noWeb) {
        // The page shows one game, and a sole configured game needs no name. With --no-web neither
        // the default nor the check applies.
        if (webGame.empty() && games.size() == 1) webGame = games.publicKeys().front();
        if (webGame.empty() || !games.privateKeyFor(webGame)) {
            // Having no game at all was ruled out above and a single one has just been filled in,
            // so an empty name means that there are several.
            log.error(webGame.empty() ? "several games are configured: name the page's one with --web-game"
                                      : "--web-game names no configured game");
            return 2;
        }
    }
    // Stays empty without --metrics-address. The same emptiness later tells the front whether the
    // metrics belong on the main port.
    std::optional<std::pair<std::string, uint16_t>> metricsAt;
    if (!metricsAddress.empty()) {
        metricsAt = metrics::parseHostPort(metricsAddress);
        if (!metricsAt) {
            log.error("--metrics-address must be HOST:PORT");
            return 2;
        }
    }

    // Each connection is a descriptor: use all the process may have.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // A process may raise its soft limit up to the hard one without privileges. If the call
        // fails, the old limit stays and the start goes on.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // The signals are taken by sigwait below, never by a worker thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Threads inherit the mask of the thread that creates them, so this must come before the
    // server starts. Otherwise a worker could receive SIGTERM with its default action, and the
    // process would end without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // The order of these objects matters: they are destroyed in reverse, so the server goes
        // first and the engine and registry that others refer to go last.
        metrics::Registry registry;
        auto engine = openScoreStore(db, connections);
        MeteredScoreStore store(*engine, registry);
        ScoreService service(store, games, log);
        // Null with --no-web. The front gets the bare pointer, while the ownership stays here.
        std::unique_ptr<ReadApi> api;
        if (!noWeb) {
            ReadApiOptions page;
            page.game = webGame;
            api = std::make_unique<ReadApi>(store, page, log);
        }
        ScoreFront front(service, api.get(), registry, !metricsAt);
        // Both hooks must be in options before the server is built from it. They hold front by
        // reference, which outlives the server.
        options.route = [&front](std::string_view method, std::string_view target, std::string_view body,
                                 ScoreService::Respond later) {
            return front.handle(method, target, body, std::move(later));
        };
        options.refused = [&front](std::string_view reason) { front.refused(reason); };
        metrics::MetricsListener metricsListener([&registry] { return registry.text(); });
        ScoreHttpServer server(service, log, options);
        // The port is taken from start() and not from options, so that with --port 0 the printed
        // line shows the number really in use.
        uint16_t port = server.start();
        std::printf("tablaro-scored listening on %s:%u\n", options.address.c_str(), unsigned(port));
        if (metricsAt) {
            uint16_t metricsPort = metricsListener.start(metricsAt->first, metricsAt->second);
            std::printf("tablaro-scored metrics on %s:%u\n", metricsAt->first.c_str(), unsigned(metricsPort));
        }
        // Output to a pipe is buffered in blocks; without the flush a parent process waiting for
        // the port would not see these lines while the server runs.
        std::fflush(stdout);
        log.info("serving", {{"games", std::to_string(games.size())},
                             {"engine", store.engineName()},
                             {"schema", std::to_string(store.schemaVersion())},
                             {"web", noWeb ? "off" : "on"}});
        int received = 0;
        sigwait(&signals, &received);
        log.info("stopping", {{"signal", received == SIGTERM ? "SIGTERM" : "SIGINT"}});
        // Both are stopped while the service, front and registry they use still exist.
        server.stop();
        metricsListener.stop();
    } catch (const std::exception& e) {
        // log was declared outside the try block, so it can still be used after everything built
        // inside has been destroyed.
        log.error(e.what());
        return 1;
    }
    return 0;
}
