#pragma once
// The in-process room service: several clients of one process share it (tests, the
// simulator, the game with no server configured). It runs no thread and reads no
// wall clock: time comes from the given clock or from advance(), so a seeded run
// replays exactly.
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/rooms/room_client.h"
#include "platform/rooms/room_core.h"

namespace tablaro::rooms {

class EmbeddedClient;

class EmbeddedRoomService {
public:
    using Clock = std::function<double()>;  // seconds

    // Time is the service's own virtual clock, moved only by advance().
    explicit EmbeddedRoomService(RoomLimits limits = {});
    // Time is read from clock (e.g. the engine context's virtual time).
    explicit EmbeddedRoomService(Clock clock, RoomLimits limits = {});
    ~EmbeddedRoomService();
    EmbeddedRoomService(const EmbeddedRoomService&) = delete;
    EmbeddedRoomService& operator=(const EmbeddedRoomService&) = delete;

    double now() const;
    // Moves the built-in clock (ignored with an outside clock) and runs update().
    void advance(double seconds);
    // Drops connections not heard from within their time-out and empty rooms past
    // their time-to-live. Every client's service() runs it too.
    void update();

    // Breaks the connection of one client, as a network failure would: the others
    // see it leave, the client reports the loss at its next service().
    void dropConnection(const RoomClient& client);

    RoomCore& core() { return core_; }
    const RoomCore& core() const { return core_; }

private:
    friend class EmbeddedClient;
    struct Sink : RoomCore::Sink {
        explicit Sink(EmbeddedRoomService& s) : service(s) {}
        void deliver(SessionId session, const wire::ServerMessage& message) override;
        void close(SessionId session, ErrorCode code, const std::string& reason) override;
        EmbeddedRoomService& service;
    };

    Clock clock_;
    double virtualNow_ = 0;
    Sink sink_;
    RoomCore core_;
    std::unordered_map<SessionId, EmbeddedClient*> clients_;
};

}  // namespace tablaro::rooms
