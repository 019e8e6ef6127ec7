#pragma once
// tablaro-roomd's server: many rooms in one process, each client one WebSocket
// connection. Each room lives on one of the server's I/O threads, and so does the
// I/O of its members' connections: that one thread is what gives the room its one
// total order. A connection that joins a room on another thread moves there first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/rooms/room_core.h"
#include "server/rooms/cluster_node.h"
#include "server/common/log_format.h"

namespace tablaro::rooms {

struct RoomServerConfig {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: a free port, see RoomServer::port()
    unsigned threads = 0;  // I/O threads, each with rooms of its own; 0: one per core
    RoomLimits limits;
    size_t maxQueuedBytes = 4 << 20;  // unsent output per connection before it is dropped
    // Open TCP connections, sessions and handshakes together; 0: the open-file
    // limit less a reserve, and never more than the session limit plus a handshake
    // allowance. At the limit the oldest connection still in its handshake gives way.
    size_t maxConnections = 0;
    // Open connections from one address (IPv6: one /64); 0: no limit.
    size_t maxConnectionsPerAddress = 4096;
    // The HTTP request and the WebSocket handshake must be done within this time.
    double handshakeTimeoutSeconds = 10;
    RoomCore::LogLevel logLevel = RoomCore::LogLevel::Info;
    std::function<void(const std::string&)> logSink;  // default: standard error
    // A node of a cluster when set: rooms are found through the shared directory. An
    // empty advertise address, or one with port 0, takes the listening port.
    std::optional<ClusterConfig> cluster;
    LogFormat logFormat = LogFormat::KeyValue;        // the form of each log line
    bool metricsOnMainPort = true;  // GET /metrics beside /health; off with --metrics-address
};

struct RoomServerStats {
    size_t connections = 0;
    size_t sessions = 0;
    size_t rooms = 0;
};

class RoomServer {
public:
    explicit RoomServer(RoomServerConfig config);
    ~RoomServer();  // stops and joins a background thread

    // Binds and listens; throws std::runtime_error when that fails. Returns the port.
    uint16_t listen();
    uint16_t port() const { return port_; }
    // Runs the server on the calling thread (and the others it starts) until stop()
    // has finished.
    void run();
    // Runs it on threads of its own.
    void start();
    // Any thread: tells every client the service stops, closes the connections and
    // ends run(). Idempotent.
    void stop();
    void join();

    // Any thread but the server's own; blocks until every I/O thread answers.
    RoomServerStats stats();
    // Any thread: the metrics in the Prometheus text form.
    std::string metricsText();
    // For tests: moves the server's clock as if `seconds` had passed with every
    // connection answering its keep-alive, then drops what is due (time-to-live).
    void advanceClock(double seconds);
    // For tests: as time passing with nobody answering, then drops what is due.
    void advanceClockSilently(double seconds);

private:
    friend class Conn;  // one connection of the server, defined with it
    friend struct Worker;  // one I/O thread with its rooms
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace tablaro::rooms
