// tablaro-roomd: the room server for online play.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

#include "server/common/log_format.h"
#include "server/common/metrics_listener.h"
#include "server/rooms/room_server.h"

int main(int argc, char** argv) {
    using tablaro::rooms::RoomCore;
    tablaro::rooms::RoomServerConfig config;
    config.port = 7350;
    // A reference and not a copy: the options below write straight into config.limits, and so does
    // the keep-alive adjustment after parsing.
    auto& l = config.limits;
    std::string logLevel = "info";
    tablaro::rooms::ClusterConfig cluster;
    std::string logFormat = "keyvalue";
    std::string metricsAddress;

    CLI::App app{"tablaro-roomd: hosts the rooms of online play over WebSocket (ws://address:port).\n"
                 "GET /health on the same port answers with a JSON status line.\n"
                 "Stops cleanly on SIGTERM or SIGINT."};
    app.add_option("--address", config.address, "Address to listen on (loopback by default)")
        ->capture_default_str();
    app.add_option("--port", config.port, "TCP port; 0 picks a free one and prints it")->capture_default_str();
    app.add_option("--threads", config.threads,
                   "I/O threads, each holding rooms of its own; 0: one per core this process may use")
        ->capture_default_str();
    // PositiveNumber refuses 0 here, so this limit cannot be switched off by setting it to 0.
    app.add_option("--max-connections", l.maxSessions, "Most client connections at once")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-rooms", l.maxRooms, "Most rooms at once")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-members", l.maxMembersPerRoom, "Most members of one room (and the highest seat limit)")
        ->capture_default_str()->check(CLI::Range(1, 1000));
    // 16 << 20 is 16,777,216 bytes, or 16 MiB, the most that either this option or the next one
    // accepts.
    app.add_option("--max-frame-bytes", l.maxFrameBytes, "Largest frame a client may send; larger ones close it")
        ->capture_default_str()->check(CLI::Range(256, 16 << 20));
    app.add_option("--max-content-bytes", l.maxContentBytes, "Largest encoded event content; larger events are refused")
        ->capture_default_str()->check(CLI::Range(16, 16 << 20));
    app.add_option("--event-rate", l.eventsPerSecond, "Requests per second one connection may send on average")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--event-burst", l.eventBurst,
                   "Requests one connection may send at once; twice as far over the rate drops it")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-room-ttl-ms", l.maxRoomTtlMs, "Longest time-to-live a room may ask for, ms")
        ->capture_default_str()->check(CLI::NonNegativeNumber);
    app.add_option("--max-keep-alive", l.maxKeepAliveSeconds, "Longest keep-alive time-out a client may ask for, s")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-backlog-bytes", config.maxQueuedBytes,
                   "Unsent output one connection may hold before it is dropped")
        ->capture_default_str()->check(CLI::PositiveNumber);
    // There is no PositiveNumber check on this option or the next, because 0 has a meaning of its
    // own in both.
    app.add_option("--max-sockets", config.maxConnections,
                   "Most open TCP connections of every kind (sessions, handshakes, health checks); "
                   "0: the open-file limit less 32. When full, the oldest unfinished handshake gives way")
        ->capture_default_str();
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress,
                   "Most open connections from one address (IPv6: one /64); 0: no limit")
        ->capture_default_str();
    app.add_option("--handshake-timeout", config.handshakeTimeoutSeconds,
                   "Seconds a connection has for its HTTP request and WebSocket handshake")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--log-level", logLevel, "error, warning, info or debug")
        ->capture_default_str()
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}));
    app.add_option("--cluster", cluster.redisUrl,
                   "Join the cluster whose room directory is this Redis (redis://host:port[/db]); "
                   "without it the server runs alone");
    app.add_option("--advertise", cluster.advertise,
                   "ws://host:port that clients of other nodes reach this node at (default: the listening "
                   "address; port 0 takes the listening port)");
    app.add_option("--cluster-ttl-ms", cluster.heartbeatTtlMs,
                   "Time-to-live of the node's heartbeat: a node silent this long leaves the directory")
        ->capture_default_str()->check(CLI::Range(300, 600000));
    app.add_option("--reservation-ms", cluster.reservationMs,
                   "How long a seat reserved for a client sent to another node is held")
        ->capture_default_str()->check(CLI::Range(500, 60000));
    app.add_option("--drain-seconds", cluster.drainSeconds,
                   "With --cluster, on SIGTERM: how long the rooms already playing may go on (no new rooms or "
                   "joins meanwhile) before every client is told the service stops")
        ->capture_default_str()->check(CLI::Range(0.0, 3600.0));
    app.add_option("--log-format", logFormat, "keyvalue or json: the form of each log line")
        ->capture_default_str()
        ->check(CLI::IsMember({"keyvalue", "json"}));
    app.add_option("--metrics-address", metricsAddress,
                   "Serve GET /metrics on HOST:PORT instead of the main port (e.g. a private interface)");
    // Returns from main on a bad option or on --help. Past this point the values have passed their
    // checks, and some lines below rely on that.
    CLI11_PARSE(app, argc, argv);
    // These checks involve two options or the form of an address, so they are made by hand after
    // parsing; like the other refused settings below, they exit with 2.
    if (!cluster.advertise.empty() && cluster.redisUrl.empty()) {
        std::cerr << "tablaro-roomd: --advertise needs --cluster" << std::endl;
        return 2;
    }
    // Only the scheme is tested here; the host and port behind it are not looked at.
    if (!cluster.advertise.empty() && cluster.advertise.rfind("ws://", 0) != 0) {
        std::cerr << "tablaro-roomd: --advertise takes a ws://host:port address" << std::endl;
        return 2;
    }
    // The cluster settings reach the server only together with a directory address. Without
    // --cluster, options such as --drain-seconds are parsed but have no effect.
    if (!cluster.redisUrl.empty()) config.cluster = cluster;
    // Dereferenced without a test because the parser has already limited the text to keyvalue or
    // json; a new format has to be added in both places.
    config.logFormat = *tablaro::parseLogFormat(logFormat);
    std::optional<std::pair<std::string, uint16_t>> metricsAt;
    if (!metricsAddress.empty()) {
        metricsAt = tablaro::metrics::parseHostPort(metricsAddress);
        if (!metricsAt) {
            std::cerr << "tablaro-roomd: --metrics-address must be HOST:PORT" << std::endl;
            return 2;
        }
        // Metrics are served in one place: naming a separate address takes them off the main port.
        config.metricsOnMainPort = false;
    }

    static const std::map<std::string, RoomCore::LogLevel> LEVELS{
        {"error", RoomCore::LogLevel::Error},
        {"warning", RoomCore::LogLevel::Warning},
        {"info", RoomCore::LogLevel::Info},
        {"debug", RoomCore::LogLevel::Debug}};
    // at() would throw on an unknown name, but IsMember has let through only the four names in
    // this table, so the two lists must be kept alike.
    config.logLevel = LEVELS.at(logLevel);
    // Keeps the range from turning inside out: if the minimum were 5 s and the option gave 3 s,
    // the minimum would become 3 s as well.
    if (l.minKeepAliveSeconds > l.maxKeepAliveSeconds) l.minKeepAliveSeconds = l.maxKeepAliveSeconds;

    // Each connection is a descriptor: use all the process may have.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // A process may raise its soft limit up to the hard one without special rights. If the
        // call fails, the old limit simply stays. This comes before the server is made, because
        // --max-sockets 0 is derived from the limit: 1024 open files would give 992 sockets.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Signals are taken by one waiting thread, so the server stops from ordinary code.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Must happen before any thread starts, since new threads inherit the mask. A thread that had
    // these signals unblocked could receive one, and the default action would end the process on
    // the spot.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tablaro::rooms::RoomServer server(config);
    // Always built, but started only when an address was given. It is declared after the server,
    // so it is destroyed first and its callback never outlives what it reads.
    tablaro::metrics::MetricsListener metricsListener([&server] { return server.metricsText(); });
    try {
        // The returned port is the real one, which matters when 0 was asked for. Listening comes
        // before the waiter thread is created, so the early return on failure leaves no running
        // thread behind; destroying an unjoined std::thread would terminate the process.
        uint16_t port = server.listen();
        std::cout << "tablaro-roomd listening on " << config.address << ":" << port << std::endl;
        if (metricsAt) {
            uint16_t metricsPort = metricsListener.start(metricsAt->first, metricsAt->second);
            std::cout << "tablaro-roomd metrics on " << metricsAt->first << ":" << metricsPort << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "tablaro-roomd: " << e.what() << std::endl;
        return 1;
    }
    // A signal that arrived after the mask was set but before this thread ran stays pending, and
    // sigwait() picks it up at once.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        std::cerr << tablaro::formatLogLine(config.logFormat, tablaro::logClockMs(), "info", "signal received",
                                            {{"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}})
                  << std::endl;
        server.stop();
    });
    // Blocks the main thread for the life of the server.
    server.run();
    // run() also ends without a signal only if stop() was called; wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The thread uses signals, config and server by reference, so it has to finish before main
    // lets go of them. When the kill above is what woke it, it still logs a signal and calls
    // stop() once more.
    waiter.join();
    // Stopped while the server still exists, because answering a metrics request calls into it.
    metricsListener.stop();
    return 0;
}
