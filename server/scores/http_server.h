#pragma once
// The score server's HTTP front (Boost.Beast): keep-alive connections, a body
// limit of 64 KiB, an idle timeout, and a pool of threads running the
// ScoreService. start() binds and returns the port; stop() ends it cleanly.
#include <atomic>
#include <cstdint>
#include <memory>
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
    int idleTimeoutSeconds = 30;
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
    // Stops accepting, closes connections, joins the threads. Idempotent.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tablaro
