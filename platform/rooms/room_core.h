#pragma once
// The room logic of the service, free of any transport and of the wall clock: both
// the embedded service and tablaro-roomd drive it, so they behave alike. Every call
// takes the current time in seconds; the core is single-threaded and deterministic.
#include <atomic>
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
    struct Session;
    struct Room;

public:
    // Where the core's output goes. Neither call may re-enter the core.
    struct Sink {
        virtual ~Sink() = default;
        virtual void deliver(SessionId session, const wire::ServerMessage& message) = 0;
        // One message for several sessions (a room's members, in join order).
        virtual void deliverToAll(const std::vector<SessionId>& sessions, const wire::ServerMessage& message) {
            for (SessionId s : sessions) deliver(s, message);
        }
        // The core ends the session (after delivering an Error with the same code);
        // the core has already forgotten it when this returns.
        virtual void close(SessionId session, ErrorCode code, const std::string& reason) = 0;
    };
    // One room as a directory sees it.
    struct RoomView {
        std::string version;
        std::string name;
        int members = 0;
        int seatCap = 0;  // members the room may hold
        RoomOptions options;
        bool removed = false;
    };
    // A room directory shared with other nodes (a cluster). The core asks it about
    // every room operation once the core's own checks passed (greeting, request rate,
    // not in a room yet, profile); when route() answers true the operation is the
    // directory's, which ends it later with joinHere, createHere, sendTo or
    // failOperation. Neither call may re-enter the core.
    struct Directory {
        virtual ~Directory() = default;
        virtual bool route(SessionId session, const wire::ClientMessage& operation) = 0;
        // A room's members or flags changed, or it was removed.
        virtual void roomChanged(const RoomView& room) = 0;
    };
    struct SessionView {
        std::string gameVersion;
        uint16_t protocolVersion = 0;
        bool inRoom = false;
    };
    // Sessions, rooms and members counted over every core that shares it (the cores
    // of one process, one per thread): the session and room limits hold for them all.
    struct Census {
        std::atomic<int64_t> sessions{0};
        std::atomic<int64_t> rooms{0};
        std::atomic<int64_t> members{0};
    };
    // A session on its way from one core to another, with all it carries (greeting,
    // profile, request budget, keep-alive). It stays counted in the census meanwhile;
    // dropped on the way, it is uncounted.
    class Handover {
    public:
        Handover();
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;

    private:
        friend class RoomCore;
        std::unique_ptr<Session> session_;
        std::shared_ptr<Census> census_;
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
    // The earliest time at which expire() could drop a session or a room
    // (infinity when there is none).
    double nextDeadline() const;

    void setLog(LogFn log) { log_ = std::move(log); }
    // Counts in `census` (shared with other cores) from now on; set before any session.
    void shareCensus(std::shared_ptr<Census> census) { census_ = std::move(census); }
    // The names this core may give a room it names itself (several cores of one
    // process each own a part of the names); default: any.
    void setNameFilter(std::function<bool(const std::string& version, const std::string& name)> owns) {
        ownsName_ = std::move(owns);
    }
    // Takes a session that is in no room out of this core (nullptr for an unknown
    // session or one in a room); nothing is sent to it.
    std::unique_ptr<Handover> handOver(SessionId session);
    // Takes in a session handed over by another core of the process, under a new id.
    SessionId adopt(Handover& session, double now);
    // Carries out a room operation whose greeting and request budget were settled on
    // the core that handed the session over.
    void carryOut(SessionId session, const wire::ClientMessage& operation, double now);

    // --- for a directory
    void setDirectory(Directory* directory) { directory_ = directory; }
    std::optional<SessionView> sessionView(SessionId session) const;
    // Enters the room of this node named `name` for the session, as operation op.
    void joinHere(SessionId session, const std::string& name, const wire::Profile& profile,
                  wire::Operation op, double now);
    // Creates the room `name` on this node and enters it.
    void createHere(SessionId session, const std::string& name, const RoomOptions& options,
                    const wire::Profile& profile, wire::Operation op, double now);
    void failOperation(SessionId session, wire::Operation op, FailureReason reason, const std::string& message);
    void sendTo(SessionId session, const wire::ServerMessage& message);
    std::vector<RoomView> rooms() const;
    RoomView view(const std::string& version, const std::string& name) const;
    const RoomLimits& limits() const { return limits_; }
    size_t sessionCount() const;
    size_t roomCount() const;
    // Members of all rooms together (counts every room: for metrics, not per frame).
    size_t memberCount() const;
    bool hasRoom(const std::string& gameVersion, const std::string& name) const;

private:
    void onHello(Session& s, const wire::Hello& m);
    void operate(Session& s, const wire::ClientMessage& message, double now);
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
    RoomView viewOf(const Room& room) const;
    void changed(const Room& room, bool removed = false);
    void log(LogLevel level, const std::string& line) const;

    RoomLimits limits_;
    Sink& sink_;
    LogFn log_;
    Directory* directory_ = nullptr;
    std::unordered_map<SessionId, std::unique_ptr<Session>> sessions_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Room>> rooms_;  // (version, name)
    std::shared_ptr<Census> census_ = std::make_shared<Census>();
    std::function<bool(const std::string&, const std::string&)> ownsName_;
    std::vector<SessionId> recipients_;  // reused by broadcast
    SessionId nextSession_ = 1;
    uint64_t nextRoomSerial_ = 1;
};

}  // namespace tablaro::rooms
