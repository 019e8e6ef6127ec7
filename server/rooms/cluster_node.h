#pragma once
// A room server as one node of a cluster: its rooms still live only here, but which
// node holds a name, and which room a random join takes, is decided in the shared
// directory (Redis). Joins whose room lives elsewhere are answered with a Redirect
// and a seat reserved for a few seconds; the client claims it on that node.
//
// Everything but drain() runs on the server's I/O thread, the thread that drives the
// core; the directory's answers come back there through the post function.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>

#include "platform/rooms/room_core.h"
#include "server/rooms/directory_link.h"

namespace tablaro::rooms {

struct ClusterConfig {
    std::string redisUrl;   // redis://host:port[/database]
    std::string advertise;  // ws://host:port clients of other nodes are sent to
    int heartbeatTtlMs = 3000;
    int reservationMs = 5000;  // how long a redirected client has to claim its seat
    double drainSeconds = 0;   // on stop: how long rooms already playing may go on
};

class ClusterNode final : public RoomCore::Directory {
public:
    using Post = cluster::DirectoryLink::Post;
    // Throws std::invalid_argument for an address that is not redis://host:port.
    ClusterNode(ClusterConfig config, RoomCore& core, std::function<double()> now, Post post,
                RoomCore::LogFn log);
    ~ClusterNode() override;

    void start();
    // Any thread but the I/O thread: stops taking room operations and leaves the
    // directory, waiting at most `wait` for Redis to confirm.
    void drain(std::chrono::milliseconds wait);
    bool directoryUp() const { return link_->up(); }
    const std::string& nodeId() const { return nodeId_; }

    bool route(SessionId session, const wire::ClientMessage& operation) override;
    void roomChanged(const RoomCore::RoomView& room) override;

private:
    using Reply = cluster::DirectoryLink::Reply;
    void answered(SessionId session, const wire::ClientMessage& operation, const std::string& token,
                  const std::optional<Reply>& reply);
    void enterHere(SessionId session, const wire::ClientMessage& operation, const std::string& name, bool create,
                   wire::Operation op, const std::string& token);
    void republish();
    void publish(const RoomCore::RoomView& room, const std::string& claim);
    void release(const std::string& token);
    std::string newToken();
    int seatCap(const RoomOptions& options) const;
    void log(RoomCore::LogLevel level, const std::string& line) const;

    ClusterConfig config_;
    RoomCore& core_;
    std::function<double()> now_;
    RoomCore::LogFn log_;
    std::string nodeId_;
    std::unique_ptr<cluster::DirectoryLink> link_;
    std::mt19937_64 random_;
    std::unordered_set<SessionId> pending_;  // sessions whose operation is at the directory
    std::optional<std::string> claim_;       // the reservation the core's next entry takes
    std::atomic<bool> draining_{false};
};

}  // namespace tablaro::rooms
