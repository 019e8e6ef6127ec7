/*
 * Keeps sessions and rooms in step and turns requests into answers and broadcasts through the
 * Sink, with the time passed in by the caller. handle() checks the greeting and the request rate,
 * then operate() picks the action for the message; createRoom(), enter() and leave() do the work
 * of changing who is where. A session's room pointer and that room's member list change together
 * in enter() and leave(). If a directory is set, it is asked first about requests to enter a room
 * and told of changes through changed(). Totals are also counted in census_, beside the local
 * tables.
 */
#include "platform/rooms/room_core.h"

#include "platform/rooms/overload.h"

#include <algorithm>
#include <limits>

namespace tablaro::rooms {

namespace {
// The idle limit a session starts with; onHello() replaces it with the one the client asked for,
// within bounds.
constexpr double GREETING_TIMEOUT_SECONDS = 10;
}  // namespace

// Owned by rooms_ through a pointer, so its address holds while the map changes and Session::room
// may point at it. A room is erased only when it has no members, so no session is left with a
// dangling pointer.
struct RoomCore::Room {
    std::string version;
    std::string name;
    uint64_t serial = 0;  // creation order; also the room's name in logs
    RoomOptions options;
    std::vector<std::pair<SessionId, Member>> members;  // join order
    int masterId = -1;
    // Only counts up, so an id is not given out twice in one room: if players 1 and 2 entered and
    // 2 left, the next to enter gets 3 or, if that is reserved, a later one.
    int nextPlayerId = 1;
    double emptySince = 0;
};

struct RoomCore::Session {
    SessionId id = 0;
    bool greeted = false;
    uint16_t protocolVersion = 0;
    std::string gameVersion;
    double idleTimeout = GREETING_TIMEOUT_SECONDS;
    double lastSeen = 0;
    Room* room = nullptr;
    int playerId = -1;
    wire::Profile profile;
    double tokens = 0;
    double lastRefill = 0;
};

RoomCore::Handover::Handover() = default;
// A parcel still holding its session was not adopted, so the session's place in the census is
// given back here. After adopt() session_ is null and the count stays with the new core.
RoomCore::Handover::~Handover() {
    if (session_ && census_) census_->sessions.fetch_sub(1);
}

RoomCore::RoomCore(RoomLimits limits, Sink& sink) : limits_(limits), sink_(sink) {}
// A Handover can still refer to the census after this core is gone, so the core takes out only its
// own share. Sessions that were handed over are no longer in sessions_ and are not subtracted
// twice.
RoomCore::~RoomCore() {
    for (const auto& [key, room] : rooms_) census_->members.fetch_sub(static_cast<int64_t>(room->members.size()));
    census_->rooms.fetch_sub(static_cast<int64_t>(rooms_.size()));
    census_->sessions.fetch_sub(static_cast<int64_t>(sessions_.size()));
}

size_t RoomCore::sessionCount() const { return sessions_.size(); }
size_t RoomCore::roomCount() const { return rooms_.size(); }

size_t RoomCore::memberCount() const {
    size_t n = 0;
    for (const auto& [key, room] : rooms_) n += room->members.size();
    return n;
}

bool RoomCore::hasRoom(const std::string& version, const std::string& name) const {
    return rooms_.count({version, name}) != 0;
}

void RoomCore::log(LogLevel level, const std::string& line) const {
    if (log_) log_(level, line);
}

std::optional<SessionId> RoomCore::openSession(double now) {
    // Counts first and takes the count back on refusal, so that cores sharing one census cannot
    // both claim the last place. fetch_add returns the value before: with a limit of 100 the
    // hundredth session reads 99 and is let in, the next reads 100 and is refused.
    if (census_->sessions.fetch_add(1) >= limits_.maxSessions) {
        census_->sessions.fetch_sub(1);
        log(LogLevel::Warning, "session refused: limit of " + std::to_string(limits_.maxSessions) +
                                   " reached");
        return std::nullopt;
    }
    auto s = std::make_unique<Session>();
    s->id = nextSession_++;
    s->lastSeen = now;
    s->tokens = limits_.eventBurst;
    s->lastRefill = now;
    SessionId id = s->id;
    sessions_.emplace(id, std::move(s));
    log(LogLevel::Debug, "session " + std::to_string(id) + " opened");
    return id;
}

// For an end that comes from the transport's side: the other members hear of the departure, but
// nothing is sent to this session. An unknown id is ignored, so closing twice does no harm.
void RoomCore::closeSession(SessionId id, double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    leave(*it->second, now, false);
    sessions_.erase(it);
    census_->sessions.fetch_sub(1);
    log(LogLevel::Debug, "session " + std::to_string(id) + " closed");
}

// The error goes out while the session can still be reached, and sink_.close() comes last, when
// the session has left its room and sessions_. The Session is destroyed here, so a caller holding
// a reference to it must return at once, as handle() and onHello() do.
void RoomCore::kick(SessionId id, ErrorCode code, const std::string& reason, double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    sink_.deliver(id, wire::Error{code, reason});
    leave(*it->second, now, false);
    sessions_.erase(it);
    census_->sessions.fetch_sub(1);
    log(LogLevel::Info, "session " + std::to_string(id) + " dropped: " + reason);
    sink_.close(id, code, reason);
}

// Time is kept from running backwards, and a given idleTimeout replaces the negotiated one without
// the clamping of onHello().
void RoomCore::touch(SessionId id, double now, std::optional<double> idleTimeout) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    it->second->lastSeen = std::max(it->second->lastSeen, now);
    if (idleTimeout) it->second->idleTimeout = *idleTimeout;
}

// The earliest time at which expire() could have work, or infinity with no session and no empty
// room. A session last heard at 20 with a limit of 10 gives 30; a room empty since 12 with a
// time-to-live of 5000 ms gives 17, so the result is 17.
double RoomCore::nextDeadline() const {
    double at = std::numeric_limits<double>::infinity();
    for (const auto& [id, s] : sessions_) at = std::min(at, s->lastSeen + s->idleTimeout);
    for (const auto& [key, r] : rooms_)
        if (r->members.empty()) at = std::min(at, r->emptySince + r->options.emptyRoomTtlMs / 1000.0);
    return at;
}

void RoomCore::expire(double now) {
    std::vector<SessionId> lapsed;
    for (const auto& [id, s] : sessions_) {
        if (now - s->lastSeen > s->idleTimeout) lapsed.push_back(id);
    }
    std::sort(lapsed.begin(), lapsed.end());  // a fixed order keeps runs reproducible
    for (SessionId id : lapsed) {
        kick(id, ErrorCode::Timeout, "nothing heard within the keep-alive time", now);
    }
    // Runs after the sessions, so a room emptied by the kicks above has emptySince equal to now
    // and waits out its full time-to-live; one with a time-to-live of zero was already removed in
    // leave().
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        const Room& r = *it->second;
        if (r.members.empty() && now - r.emptySince >= r.options.emptyRoomTtlMs / 1000.0) {
            log(LogLevel::Info, "room #" + std::to_string(r.serial) + " removed after its time-to-live");
            // Must come before the erase, because the view is built from the room itself.
            changed(r, true);
            it = rooms_.erase(it);
            census_->rooms.fetch_sub(1);
        } else {
            ++it;
        }
    }
}

void RoomCore::handle(SessionId id, const wire::ClientMessage& message, double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Session& s = *it->second;
    s.lastSeen = std::max(s.lastSeen, now);

    if (!s.greeted) {
        if (auto* hello = std::get_if<wire::Hello>(&message)) {
            onHello(s, *hello);
        } else {
            error(s, ErrorCode::NotConnected, "greeting expected first");
        }
        return;
    }
    // Answered before the token bucket, so keep-alives cost nothing.
    if (std::holds_alternative<wire::Ping>(message)) {
        sink_.deliver(id, wire::Pong{});
        return;
    }
    // Every other request costs a token: one bucket bounds events and room
    // operations alike. A client far over the rate is dropped.
    s.tokens = std::min(limits_.eventBurst, s.tokens + (now - s.lastRefill) * limits_.eventsPerSecond);
    s.lastRefill = now;
    // Refused requests are charged too, so a client that keeps sending sinks further. With a burst
    // of 20 and no time passing, requests 1 to 20 bring the bucket to 0 and are served, 21 to 40
    // are refused with an error, and the 41st reaches -21 and ends the session.
    s.tokens -= 1;
    if (s.tokens < -limits_.eventBurst) {
        kick(id, ErrorCode::Flood, "far over the request rate", now);
        return;
    }
    if (s.tokens < 0) {
        error(s, ErrorCode::LimitExceeded, "request rate exceeded; request dropped");
        return;
    }

    operate(s, message, now);
}

// Only a session outside any room can move, since Session::room and the member list belong to this
// core. The census is left alone: the session stays counted while it travels in the parcel. Null
// for an unknown id or a session in a room.
std::unique_ptr<RoomCore::Handover> RoomCore::handOver(SessionId id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second->room) return nullptr;
    auto parcel = std::make_unique<Handover>();
    parcel->session_ = std::move(it->second);
    parcel->census_ = census_;
    sessions_.erase(it);
    log(LogLevel::Debug, "session " + std::to_string(id) + " handed over");
    return parcel;
}

// Gives the session a new id, because a core numbers its sessions by its own counter; greeting,
// request tokens and profile come along unchanged. The parcel must still hold a session, and is
// empty afterwards, so its destructor does not lower the count.
SessionId RoomCore::adopt(Handover& parcel, double now) {
    auto s = std::move(parcel.session_);
    s->id = nextSession_++;
    s->lastSeen = std::max(s->lastSeen, now);
    SessionId id = s->id;
    sessions_.emplace(id, std::move(s));
    log(LogLevel::Debug, "session " + std::to_string(id) + " taken over");
    return id;
}

// Skips the greeting check, the token charge and the lastSeen update of handle().
void RoomCore::carryOut(SessionId id, const wire::ClientMessage& message, double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    operate(*it->second, message, now);
}

void RoomCore::operate(Session& s, const wire::ClientMessage& message, double now) {
    // Room operations carry the player's profile; a bad one fails the operation.
    auto badProfile = [&](wire::Operation op, const wire::Profile& p) {
        auto why = checkProfile(p);
        if (why) fail(s, op, FailureReason::InvalidRequest, *why);
        return why.has_value();
    };
    std::visit(
        Overload{
            [&](const wire::Hello&) { error(s, ErrorCode::BadRequest, "already greeted"); },
            [&](const wire::Ping&) {},
            [&](const wire::CreateRoom& m) {
                if (s.room) return fail(s, wire::Operation::Create, FailureReason::InvalidRequest, "already in a room");
                if (badProfile(wire::Operation::Create, m.profile)) return;
                // A true result means the directory has taken the request over. Nothing more is
                // answered here and s is not touched again, since the session may have left
                // through handOver() by then.
                if (directory_ && directory_->route(s.id, message)) return;
                if (Room* r = createRoom(s, m.name, m.options, wire::Operation::Create))
                    enter(s, *r, m.profile, true, wire::Operation::Create);
            },
            [&](const wire::JoinRoom& m) {
                if (s.room) return fail(s, wire::Operation::Join, FailureReason::InvalidRequest, "already in a room");
                if (badProfile(wire::Operation::Join, m.profile)) return;
                if (directory_ && directory_->route(s.id, message)) return;
                Room* r = findRoom(s.gameVersion, m.name);
                if (!r) return fail(s, wire::Operation::Join, FailureReason::NoSuchRoom, "no room of that name");
                enter(s, *r, m.profile, false, wire::Operation::Join);
            },
            [&](const wire::JoinOrCreateRoom& m) {
                if (s.room) return fail(s, wire::Operation::Join, FailureReason::InvalidRequest, "already in a room");
                if (badProfile(wire::Operation::Join, m.profile)) return;
                // An empty name is not routed; it ends in the failure below, because createRoom()
                // would otherwise read it as a wish for a service-chosen name.
                if (!m.name.empty() && directory_ && directory_->route(s.id, message)) return;
                if (Room* r = findRoom(s.gameVersion, m.name)) {
                    return enter(s, *r, m.profile, false, wire::Operation::Join);
                }
                if (m.name.empty()) return fail(s, wire::Operation::Join, FailureReason::InvalidRequest, "a room name is required");
                if (Room* r = createRoom(s, m.name, m.options, wire::Operation::Join))
                    enter(s, *r, m.profile, true, wire::Operation::Join);
            },
            [&](const wire::JoinRandomRoom& m) {
                if (s.room) return fail(s, wire::Operation::JoinRandom, FailureReason::InvalidRequest, "already in a room");
                if (badProfile(wire::Operation::JoinRandom, m.profile)) return;
                if (m.maxPlayers < 0) return fail(s, wire::Operation::JoinRandom, FailureReason::InvalidRequest, "negative seat limit");
                if (directory_ && directory_->route(s.id, message)) return;
                Room* best = nullptr;
                // Keys sort by version first, so the rooms of one version stand together and the
                // loop stops at the first key of another. Within a version they are in name order,
                // not by age, so all must be looked at: with room a of serial 5 and b of serial 2,
                // both fitting, b is taken.
                for (auto r = rooms_.lower_bound({s.gameVersion, ""});
                     r != rooms_.end() && r->first.first == s.gameVersion; ++r) {
                    const Room& room = *r->second;
                    bool fits = room.options.isVisible && room.options.isOpen &&
                                (m.maxPlayers == 0 || room.options.maxPlayers == m.maxPlayers) &&
                                static_cast<int>(room.members.size()) < seatCap(room);
                    if (fits && (!best || room.serial < best->serial)) best = r->second.get();
                }
                if (!best) return fail(s, wire::Operation::JoinRandom, FailureReason::NoSuchRoom, "no open room with a free seat");
                enter(s, *best, m.profile, false, wire::Operation::JoinRandom);
            },
            [&](const wire::LeaveRoom&) {
                if (s.room) {
                    leave(s, now, true);
                } else {
                    sink_.deliver(s.id, wire::LeftRoom{});  // leaving twice is harmless
                }
            },
            [&](const wire::SetProfile& m) {
                if (auto why = checkProfile(m.profile)) return error(s, ErrorCode::BadRequest, *why);
                s.profile = m.profile;
                if (!s.room) return;
                // The room holds its own copy of the member, so it must be updated beside
                // s.profile. The sender is among those told.
                for (auto& [sid, member] : s.room->members) {
                    if (sid != s.id) continue;
                    member.nickName = m.profile.nickName;
                    member.customProperties = m.profile.properties;
                    broadcast(*s.room, wire::MemberUpdated{member});
                    break;
                }
            },
            [&](const wire::SetRoomFlags& m) {
                if (!s.room) return error(s, ErrorCode::NotInRoom, "not in a room");
                RoomOptions o = s.room->options;
                if (m.isOpen) o.isOpen = *m.isOpen;
                if (m.isVisible) o.isVisible = *m.isVisible;
                if (o == s.room->options) return;
                s.room->options = o;
                broadcast(*s.room, wire::RoomUpdated{o});
                changed(*s.room);
            },
            [&](const wire::SetMaster& m) {
                if (!s.room) return error(s, ErrorCode::NotInRoom, "not in a room");
                Room& r = *s.room;
                bool isMember = std::any_of(r.members.begin(), r.members.end(),
                                            [&](const auto& e) { return e.second.playerId == m.playerId; });
                if (!isMember) return error(s, ErrorCode::BadRequest, "no member with that id");
                if (m.playerId != s.playerId && r.masterId != s.playerId)
                    return error(s, ErrorCode::NotAllowed, "only the master may hand the role to another member");
                if (r.masterId == m.playerId) return;
                r.masterId = m.playerId;
                broadcast(r, wire::MasterChanged{m.playerId});
            },
            [&](const wire::RaiseEvent& m) { raise(s, m, now); },
            [&](const wire::ClaimSeat& m) {
                if (s.room) return fail(s, wire::Operation::Join, FailureReason::InvalidRequest, "already in a room");
                if (badProfile(wire::Operation::Join, m.profile)) return;
                if (directory_ && directory_->route(s.id, message)) return;
                fail(s, wire::Operation::Join, FailureReason::NoSuchRoom, "no seat is reserved on this node");
            },
        },
        message);
}

void RoomCore::onHello(Session& s, const wire::Hello& m) {
    if (m.protocolVersion < wire::OLDEST_PROTOCOL_VERSION || m.protocolVersion > wire::PROTOCOL_VERSION) {
        return kick(s.id, ErrorCode::VersionMismatch,
                    "protocol version " + std::to_string(m.protocolVersion) + " not spoken here (" +
                        std::to_string(wire::OLDEST_PROTOCOL_VERSION) + " to " +
                        std::to_string(wire::PROTOCOL_VERSION) + " are)",
                    s.lastSeen);
    }
    if (m.gameVersion.empty() || m.gameVersion.size() > static_cast<size_t>(limits_.maxNameBytes)) {
        return kick(s.id, ErrorCode::BadRequest, "game version empty or too long", s.lastSeen);
    }
    s.greeted = true;
    s.protocolVersion = m.protocolVersion;
    s.gameVersion = m.gameVersion;
    s.idleTimeout = std::clamp(m.keepAliveMs / 1000.0, limits_.minKeepAliveSeconds, limits_.maxKeepAliveSeconds);
    sink_.deliver(s.id, wire::Welcome{m.protocolVersion});
    log(LogLevel::Debug, "session " + std::to_string(s.id) + " greeted");
}

std::optional<std::string> RoomCore::checkProfile(const wire::Profile& p) const {
    if (p.nickName.size() > static_cast<size_t>(limits_.maxNickBytes)) return "nick name too long";
    if (p.properties.size() > static_cast<size_t>(limits_.maxProperties)) return "too many properties";
    for (const auto& [k, v] : p.properties) {
        if (k.empty()) return "empty property key";
        if (k.size() > static_cast<size_t>(limits_.maxPropertyBytes) ||
            v.size() > static_cast<size_t>(limits_.maxPropertyBytes))
            return "property too long";
    }
    return std::nullopt;
}

std::optional<std::string> RoomCore::checkOptions(const RoomOptions& o) const {
    if (o.maxPlayers < 0 || o.maxPlayers > limits_.maxMembersPerRoom) return "seat limit out of range";
    if (o.emptyRoomTtlMs < 0 || o.emptyRoomTtlMs > limits_.maxRoomTtlMs) return "time-to-live out of range";
    return std::nullopt;
}

RoomCore::Room* RoomCore::findRoom(const std::string& version, const std::string& name) {
    auto it = rooms_.find({version, name});
    return it == rooms_.end() ? nullptr : it->second.get();
}

// An option of 0 means no limit of its own: with a service limit of 16, an option of 0 gives 16
// and one of 4 gives 4.
int RoomCore::seatCap(const Room& room) const {
    return room.options.maxPlayers > 0 ? std::min(room.options.maxPlayers, limits_.maxMembersPerRoom)
                                       : limits_.maxMembersPerRoom;
}

// Returns null after sending the failure itself, so callers just stop. The new room has no members
// yet, so the caller must follow with enter() and created set to true, which cannot be refused.
RoomCore::Room* RoomCore::createRoom(Session& s, const std::string& requested, const RoomOptions& options,
                                     wire::Operation op) {
    if (requested.size() > static_cast<size_t>(limits_.maxNameBytes)) {
        fail(s, op, FailureReason::CreationFailed, "room name too long");
        return nullptr;
    }
    if (auto why = checkOptions(options)) {
        fail(s, op, FailureReason::CreationFailed, *why);
        return nullptr;
    }
    // A place is reserved in the census before the name is checked, so the refusal below has to
    // give it back.
    if (census_->rooms.fetch_add(1) >= limits_.maxRooms) {
        census_->rooms.fetch_sub(1);
        fail(s, op, FailureReason::LimitExceeded, "the service holds its maximum number of rooms");
        return nullptr;
    }
    if (!requested.empty() && findRoom(s.gameVersion, requested)) {
        census_->rooms.fetch_sub(1);
        fail(s, op, FailureReason::CreationFailed, "a room of that name exists");
        return nullptr;
    }
    std::string name = requested;
    if (name.empty()) {
        // Service-chosen names carry a prefix that four-digit private codes never have.
        uint64_t n = nextRoomSerial_;
        do name = "room-" + std::to_string(n++);
        while (findRoom(s.gameVersion, name) || (ownsName_ && !ownsName_(s.gameVersion, name)));
    }
    auto room = std::make_unique<Room>();
    room->version = s.gameVersion;
    room->name = name;
    room->serial = nextRoomSerial_++;
    room->options = options;
    Room* r = room.get();
    rooms_.emplace(std::make_pair(s.gameVersion, name), std::move(room));
    log(LogLevel::Info, "room #" + std::to_string(r->serial) + " created by session " + std::to_string(s.id) +
                            (options.isVisible ? " (public)" : " (private)"));
    return r;
}

void RoomCore::enter(Session& s, Room& room, const wire::Profile& profile, bool created, wire::Operation op) {
    // The creator always enters its new room, whatever its flags say.
    if (!created && !room.options.isOpen) return fail(s, op, FailureReason::RoomClosed, "the room is closed");
    if (!created && static_cast<int>(room.members.size()) >= seatCap(room))
        return fail(s, op, FailureReason::RoomFull, "the room is full");
    while (isReservedPlayerId(room.nextPlayerId)) ++room.nextPlayerId;
    Member member{room.nextPlayerId++, profile.nickName, profile.properties};
    s.profile = profile;
    s.room = &room;
    s.playerId = member.playerId;
    if (room.members.empty()) room.masterId = member.playerId;
    // Sent before the newcomer joins the list, so only the others hear of it; the newcomer learns
    // the full list, itself included, from JoinedRoom.
    broadcast(room, wire::PlayerEntered{member});
    room.members.emplace_back(s.id, member);
    census_->members.fetch_add(1);

    wire::JoinedRoom joined;
    joined.created = created;
    joined.roomName = room.name;
    joined.options = room.options;
    joined.localId = member.playerId;
    joined.masterId = room.masterId;
    for (const auto& e : room.members) joined.members.push_back(e.second);
    sink_.deliver(s.id, joined);
    changed(room);
    log(LogLevel::Info, "session " + std::to_string(s.id) + " entered room #" + std::to_string(room.serial) +
                            " (" + std::to_string(room.members.size()) + " members)");
}

// Does nothing outside a room. tellLeaver is true only for a LeaveRoom request; a session being
// closed or kicked gets no LeftRoom.
void RoomCore::leave(Session& s, double now, bool tellLeaver) {
    Room* room = s.room;
    if (!room) return;
    s.room = nullptr;
    int id = s.playerId;
    s.playerId = -1;
    auto& ms = room->members;
    ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const auto& e) { return e.first == s.id; }), ms.end());
    census_->members.fetch_sub(1);
    if (tellLeaver) sink_.deliver(s.id, wire::LeftRoom{});
    if (ms.empty()) {
        room->masterId = -1;
        room->emptySince = now;
        if (room->options.emptyRoomTtlMs <= 0) {
            log(LogLevel::Info, "room #" + std::to_string(room->serial) + " removed: empty");
            changed(*room, true);
            // After this erase room dangles, so nothing below may use it.
            rooms_.erase({room->version, room->name});
            census_->rooms.fetch_sub(1);
        } else {
            changed(*room);
        }
        return;
    }
    changed(*room);
    // The hand-over comes first, so every member knows the new master when it
    // handles the departure.
    if (room->masterId == id) {
        // Members stand in join order, so the longest-present one takes over: if 3, 5 and 8 are in
        // and master 5 leaves, 3 is next.
        room->masterId = ms.front().second.playerId;
        broadcast(*room, wire::MasterChanged{room->masterId});
    }
    broadcast(*room, wire::PlayerLeft{id});
}

RoomCore::RoomView RoomCore::viewOf(const Room& room) const {
    return {room.version, room.name, static_cast<int>(room.members.size()), seatCap(room), room.options, false};
}

void RoomCore::changed(const Room& room, bool removed) {
    if (!directory_) return;
    RoomView v = viewOf(room);
    v.removed = removed;
    directory_->roomChanged(v);
}

std::optional<RoomCore::SessionView> RoomCore::sessionView(SessionId id) const {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    const Session& s = *it->second;
    return SessionView{s.gameVersion, s.protocolVersion, s.room != nullptr};
}

// Joins a room of this core without asking the directory first, unlike the JoinRoom case in
// operate(), so a request already placed here is not routed again.
void RoomCore::joinHere(SessionId id, const std::string& name, const wire::Profile& profile, wire::Operation op,
                        double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Session& s = *it->second;
    s.lastSeen = std::max(s.lastSeen, now);
    if (s.room) return fail(s, op, FailureReason::InvalidRequest, "already in a room");
    Room* r = findRoom(s.gameVersion, name);
    if (!r) return fail(s, op, FailureReason::NoSuchRoom, "no room of that name");
    enter(s, *r, profile, false, op);
}

void RoomCore::createHere(SessionId id, const std::string& name, const RoomOptions& options,
                          const wire::Profile& profile, wire::Operation op, double now) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Session& s = *it->second;
    s.lastSeen = std::max(s.lastSeen, now);
    if (s.room) return fail(s, op, FailureReason::InvalidRequest, "already in a room");
    if (Room* r = createRoom(s, name, options, op)) enter(s, *r, profile, true, op);
}

// An answer can arrive after its session is gone; it is then dropped.
void RoomCore::failOperation(SessionId id, wire::Operation op, FailureReason reason, const std::string& message) {
    if (sessions_.count(id)) sink_.deliver(id, wire::OperationFailed{op, reason, message});
}

void RoomCore::sendTo(SessionId id, const wire::ServerMessage& message) {
    if (sessions_.count(id)) sink_.deliver(id, message);
}

std::vector<RoomCore::RoomView> RoomCore::rooms() const {
    std::vector<RoomView> out;
    out.reserve(rooms_.size());
    for (const auto& [key, room] : rooms_) out.push_back(viewOf(*room));
    return out;
}

RoomCore::RoomView RoomCore::view(const std::string& version, const std::string& name) const {
    auto it = rooms_.find({version, name});
    if (it == rooms_.end()) {
        RoomView gone;
        gone.version = version;
        gone.name = name;
        gone.removed = true;
        return gone;
    }
    return viewOf(*it->second);
}

void RoomCore::raise(Session& s, const wire::RaiseEvent& m, double now) {
    (void)now;
    if (!s.room) return error(s, ErrorCode::NotInRoom, "events need a room");
    if (wire::encodedSize(m.content) > static_cast<size_t>(limits_.maxContentBytes))
        return error(s, ErrorCode::LimitExceeded, "event content too large; event dropped");
    // The sender id is taken from the session, not from the message, and the sender receives its
    // own event too.
    broadcast(*s.room, wire::Event{m.code, s.playerId, m.content});
}

// The recipient list is a member reused by each call to save allocations. With no members, as when
// the first player enters, it is empty.
void RoomCore::broadcast(const Room& room, const wire::ServerMessage& message) {
    recipients_.clear();
    for (const auto& e : room.members) recipients_.push_back(e.first);
    sink_.deliverToAll(recipients_, message);
}

void RoomCore::fail(Session& s, wire::Operation op, FailureReason reason, const std::string& message) {
    sink_.deliver(s.id, wire::OperationFailed{op, reason, message});
}

void RoomCore::error(Session& s, ErrorCode code, const std::string& message) {
    sink_.deliver(s.id, wire::Error{code, message});
}

}  // namespace tablaro::rooms
