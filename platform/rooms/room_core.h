#pragma once
// The room logic of the service, free of any transport and of the wall clock: both
// the embedded service and tablaro-roomd drive it, so they behave alike. Every call
// takes the current time in seconds; the core is single-threaded and deterministic.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rooms/room_types.h"
#include "platform/rooms/wire.h"

namespace tablaro::rooms {

using SessionId = uint64_t;

class RoomCore {
public:
    // Where the core's output goes. Neither call may re-enter the core.
    struct Sink {
        virtual ~Sink() = default;
        virtual void deliver(SessionId session, const wire::ServerMessage& message) = 0;
        // The core ends the session (after delivering an Error with the same code);
        // the core has already forgotten it when this returns.
        virtual void close(SessionId session, ErrorCode code, const std::string& reason) = 0;
    };
    enum class LogLevel { Error, Warning, Info, Debug };
    using LogFn = std::function<void(LogLevel, const std::string&)>;

    RoomCore(RoomLimits limits, Sink& sink);
    ~RoomCore();

    // A new connection. Nullopt when the session limit is reached.
    std::optional<SessionId> openSession(double now);
    // The transport lost the session; it leaves its room. Unknown ids are ignored.
    void closeSession(SessionId session, double now);
    void handle(SessionId session, const wire::ClientMessage& message, double now);
    // Counts as hearing from the session; idleTimeout (seconds) replaces the one
    // agreed in the greeting when given.
    void touch(SessionId session, double now, std::optional<double> idleTimeout = {});
    // Drops sessions not heard from within their time-out and empty rooms past their
    // time-to-live.
    void expire(double now);

    void setLog(LogFn log) { log_ = std::move(log); }
    const RoomLimits& limits() const { return limits_; }
    size_t sessionCount() const;
    size_t roomCount() const;
    bool hasRoom(const std::string& gameVersion, const std::string& name) const;

private:
    struct Session;
    struct Room;
    void onHello(Session& s, const wire::Hello& m);
    void enter(Session& s, Room& room, const wire::Profile& profile, bool created,
               wire::Operation op);
    Room* createRoom(Session& s, const std::string& name, const RoomOptions& options,
                     wire::Operation op);
    void leave(Session& s, double now, bool tellLeaver);
    void raise(Session& s, const wire::RaiseEvent& m, double now);
    void broadcast(const Room& room, const wire::ServerMessage& message);
    void fail(Session& s, wire::Operation op, FailureReason reason, const std::string& message);
    void error(Session& s, ErrorCode code, const std::string& message);
    void kick(SessionId id, ErrorCode code, const std::string& reason, double now);
    std::optional<std::string> checkProfile(const wire::Profile& p) const;
    std::optional<std::string> checkOptions(const RoomOptions& o) const;
    Room* findRoom(const std::string& version, const std::string& name);
    int seatCap(const Room& room) const;
    void log(LogLevel level, const std::string& line) const;

    RoomLimits limits_;
    Sink& sink_;
    LogFn log_;
    std::unordered_map<SessionId, std::unique_ptr<Session>> sessions_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Room>> rooms_;  // (version, name)
    SessionId nextSession_ = 1;
    uint64_t nextRoomSerial_ = 1;
};

}  // namespace tablaro::rooms
