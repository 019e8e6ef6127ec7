#pragma once
// The score server's HTTP front (Boost.Beast): keep-alive connections, a body
// limit of 64 KiB, an idle timeout between requests and a deadline for each
// request, limits of connections and of requests per source address, and a pool
// of threads running the ScoreService. Each connection's work runs on a strand
// of its own, so no two threads ever touch one stream. start() binds and
// returns the port; stop() ends it cleanly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/scores/score_service.h"
#include "server/scores/server_log.h"

namespace tablaro {

struct ScoreServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port
    int threads = 4;
    // A keep-alive connection waits this long for the first byte of its next request.
    double idleTimeoutSeconds = 30;
    // From its first byte, a request (header and body) must arrive within this time.
    double requestTimeoutSeconds = 10;
    // Open connections in total and from one address (IPv6: one /64); 0 is no limit.
    size_t maxConnections = 20000;
    size_t maxConnectionsPerAddress = 2000;
    // Requests of one address: a sustained rate and a burst; over them the answer
    // is HTTP 429 with error code 5. A rate of 0 is no limit.
    double requestsPerSecond = 500;
    double requestBurst = 2000;
    // When set, answers every request instead of the ScoreService (the web
    // front: page, read API, metrics), and hears of requests the HTTP layer
    // refused ("oversized", "malformed"). Like ScoreService::handle, it may
    // answer later instead, through the function it is given.
    std::function<std::optional<HttpReply>(std::string_view method, std::string_view target, std::string_view body,
                                           ScoreService::Respond later)>
        route;
    std::function<void(std::string_view reason)> refused;
};

class ScoreHttpServer {
public:
    ScoreHttpServer(const ScoreService& service, ServerLog& log, ScoreServerOptions options);
    ~ScoreHttpServer();  // stops and joins
    ScoreHttpServer(const ScoreHttpServer&) = delete;
    ScoreHttpServer& operator=(const ScoreHttpServer&) = delete;

    // Binds and starts serving on the worker threads. Returns the bound port.
    // Throws std::runtime_error when the address cannot be bound.
    uint16_t start();
    // Stops accepting, closes connections, joins the threads, and waits for
    // the saves still being committed to be answered (they use the service).
    // Idempotent.
    void stop();

    // Connections open right now (those refused at once by a limit not counted).
    size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tablaro
