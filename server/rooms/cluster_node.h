#pragma once
// A room server as one node of a cluster: its rooms still live only here, but which
// node holds a name, and which room a random join takes, is decided in the shared
// directory (Redis). Joins whose room lives elsewhere are answered with a Redirect
// and a seat reserved for a few seconds; the client claims it on that node.
//
// A server with several I/O threads has one node object per thread (each drives
// that thread's core) sharing one directory link: one node of the cluster. All but
// drain() runs on the node object's own thread; the directory's answers come back
// there through its post function.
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
    // Another thread's part of the same node: shares first's link and identity.
    ClusterNode(ClusterNode& first, RoomCore& core, Post post);
    ~ClusterNode() override;
    // Where a room the directory placed on this node lives when it is not this
    // object's core: answers true when it takes the session there, and then calls
    // enterHere on that thread's node object.
    using Relocate = std::function<bool(SessionId session, const wire::ClientMessage& operation,
                                        const std::string& name, bool create, wire::Operation op,
                                        const std::string& token)>;
    void setRelocate(Relocate relocate) { relocate_ = std::move(relocate); }
    // Seats the session in room `name` of this core (created when create), taking the
    // directory's reservation `token`.
    void enterHere(SessionId session, const wire::ClientMessage& operation, const std::string& name, bool create,
                   wire::Operation op, const std::string& token);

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
    void republish();
    void call(std::vector<std::string> args, cluster::DirectoryLink::Done done);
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
    // What the node objects of one node share.
    struct Shared {
        std::unique_ptr<cluster::DirectoryLink> link;
        std::vector<ClusterNode*> nodes;  // set up before start()
        std::atomic<bool> draining{false};
    };
    std::shared_ptr<Shared> shared_;
    cluster::DirectoryLink* link_ = nullptr;
    Post post_;
    Relocate relocate_;
    std::mt19937_64 random_;
    std::unordered_set<SessionId> pending_;  // sessions whose operation is at the directory
    std::optional<std::string> claim_;       // the reservation the core's next entry takes
};

}  // namespace tablaro::rooms
