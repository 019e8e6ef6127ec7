/*
 * Keeps a client's connection and room state and turns service messages into listener callbacks.
 * Requests check conn_ and room_, then go out through transmit(); answers and closures wait in
 * pending_ until service() hands them to apply() or onClosed(), so listeners are called from there
 * and not inside a request. Each entry carries the generation of its connection, and generation_
 * rises whenever a connection starts, ends or moves, which makes older entries void. room_
 * normally goes from None through Entering to InRoom and back through Leaving, and room news that
 * does not fit the current state is dropped.
 */
#include "platform/rooms/client_base.h"

#include "platform/rooms/overload.h"

#include <algorithm>
#include <cmath>

namespace tablaro::rooms {

bool ClientBase::connect(const std::string& gameVersion) {
    if (conn_ != Conn::Disconnected) return false;
    // Raised before the transport opens, so whatever is posted with the current number counts and
    // leftovers of the last connection are skipped.
    ++generation_;
    conn_ = Conn::Connecting;
    wire::Hello hello;
    hello.gameVersion = gameVersion;
    hello.keepAliveMs = static_cast<uint32_t>(std::lround(keepAlive_ * 1000));
    hello_ = hello;
    claiming_.reset();
    openTransport(hello);
    return true;
}

void ClientBase::disconnect() {
    if (conn_ == Conn::Disconnected) return;
    closeTransport();
    ++generation_;
    conn_ = Conn::Disconnected;
    room_ = RoomState::None;
    claiming_.reset();
    clearRoom();
    // Stamped after the increment so that this notice survives while earlier entries are dropped;
    // onDisconnected then comes from service(), not from this call.
    postClosed(generation_, "disconnected by the client");
}

void ClientBase::openTransportAt(const std::string& url, const wire::Hello&) {
    // No redirect is followed here: the posted closure makes service() end the connection and
    // report it.
    postClosed(generation_, "this transport cannot follow the room to " + url);
}

void ClientBase::setKeepAliveTimeout(double seconds) {
    // Zero, negative, infinite or NaN values are ignored and the old timeout stays; a new one goes
    // out with the next connect().
    if (std::isfinite(seconds) && seconds > 0) keepAlive_ = seconds;
}

void ClientBase::setBackgroundTimeout(double seconds) {
    if (std::isfinite(seconds) && seconds >= 0) background_ = seconds;
}

void ClientBase::setNickName(const std::string& nickName) {
    profile_.nickName = nickName;
    // Outside a room the change stays in profile_, which the create, join and claim requests carry
    // along.
    if (room_ == RoomState::InRoom) transmit(wire::SetProfile{profile_});
}

void ClientBase::setCustomProperty(const std::string& key, const std::string& value) {
    profile_.properties[key] = value;
    if (room_ == RoomState::InRoom) transmit(wire::SetProfile{profile_});
}

bool ClientBase::beginOperation(wire::Operation op) {
    if (conn_ != Conn::Connected) {
        // Refusals are queued like the service's own answers, so the listener meets both in the
        // same way. room_ is left alone, since an operation may already be under way.
        post(generation_, wire::OperationFailed{op, FailureReason::NotConnected, "not connected"});
        return false;
    }
    if (room_ != RoomState::None) {
        post(generation_, wire::OperationFailed{op, FailureReason::InvalidRequest,
                                                "already in a room or entering one"});
        return false;
    }
    return true;
}

void ClientBase::createRoom(const std::optional<std::string>& name, const RoomOptions& options) {
    if (!beginOperation(wire::Operation::Create)) return;
    room_ = RoomState::Entering;
    // Entering is set first and taken back if nothing could be sent; otherwise beginOperation()
    // would refuse later attempts.
    if (!transmit(wire::CreateRoom{name.value_or(""), options, profile_})) {
        room_ = RoomState::None;
        post(generation_, wire::OperationFailed{wire::Operation::Create, FailureReason::InvalidRequest,
                                                "request cannot be sent"});
    }
}

void ClientBase::joinRoom(const std::string& name) {
    if (!beginOperation(wire::Operation::Join)) return;
    room_ = RoomState::Entering;
    if (!transmit(wire::JoinRoom{name, profile_})) {
        room_ = RoomState::None;
        post(generation_, wire::OperationFailed{wire::Operation::Join, FailureReason::InvalidRequest,
                                                "request cannot be sent"});
    }
}

void ClientBase::joinOrCreateRoom(const std::string& name, const RoomOptions& options) {
    // Counts as a join, so a failure reaches onJoinRoomFailed even where the room would have been
    // created.
    if (!beginOperation(wire::Operation::Join)) return;
    room_ = RoomState::Entering;
    if (!transmit(wire::JoinOrCreateRoom{name, options, profile_})) {
        room_ = RoomState::None;
        post(generation_, wire::OperationFailed{wire::Operation::Join, FailureReason::InvalidRequest,
                                                "request cannot be sent"});
    }
}

void ClientBase::joinRandomRoom(int maxPlayers) {
    if (!beginOperation(wire::Operation::JoinRandom)) return;
    room_ = RoomState::Entering;
    if (!transmit(wire::JoinRandomRoom{maxPlayers, profile_})) {
        room_ = RoomState::None;
        post(generation_, wire::OperationFailed{wire::Operation::JoinRandom,
                                                FailureReason::InvalidRequest, "request cannot be sent"});
    }
}

bool ClientBase::leaveRoom() {
    // Leaving is allowed while still entering; a JoinedRoom that arrives afterwards finds room_
    // changed and is ignored.
    if (room_ != RoomState::InRoom && room_ != RoomState::Entering) return false;
    // Until the service confirms, the room's notifications are no longer shown.
    room_ = RoomState::Leaving;
    clearRoom();
    transmit(wire::LeaveRoom{});
    return true;
}

void ClientBase::setRoomOpen(bool isOpen) {
    // Only the flag being changed has a value. options_ stays as it is until RoomUpdated brings
    // the new options.
    if (room_ == RoomState::InRoom) transmit(wire::SetRoomFlags{isOpen, std::nullopt});
}

void ClientBase::setRoomVisible(bool isVisible) {
    if (room_ == RoomState::InRoom) transmit(wire::SetRoomFlags{std::nullopt, isVisible});
}

const Member* ClientBase::findMember(int playerId) const {
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const Member& m) { return m.playerId == playerId; });
    // Points into members_, so it holds only until the list changes.
    return it == members_.end() ? nullptr : &*it;
}

bool ClientBase::setMasterClient(int playerId) {
    if (!inRoom() || !findMember(playerId)) return false;
    // A member may take the role for itself, but only the master may hand it to someone else. True
    // means the request was sent; masterId_ changes when MasterChanged arrives.
    if (playerId != localId_ && !isMasterClient()) return false;
    return transmit(wire::SetMaster{playerId});
}

bool ClientBase::raiseEvent(uint8_t code, const EventContent& content) {
    if (!inRoom()) return false;
    return transmit(wire::RaiseEvent{code, content});
}

void ClientBase::post(uint64_t generation, wire::ServerMessage message) {
    pending_.push_back({generation, std::move(message)});
}

void ClientBase::postClosed(uint64_t generation, std::string why) {
    pending_.push_back({generation, Closed{std::move(why)}});
}

void ClientBase::service() {
    onService();
    // Only what is queued now: a callback that raises events cannot keep this call
    // from returning.
    std::deque<Incoming> batch;
    batch.swap(pending_);
    for (auto& in : batch) {
        // Checked per entry because a callback can disconnect midway: if generation 3 becomes 4,
        // the rest of the batch is skipped and the new closure waits in pending_ for the next
        // call.
        if (in.generation != generation_) continue;
        if (auto* closed = std::get_if<Closed>(&in.item)) {
            onClosed(closed->why);
        } else {
            apply(std::get<wire::ServerMessage>(in.item));
        }
    }
}

double ClientBase::quietUntil() const {
    // Queued entries need service() at once, which minus infinity says to a caller comparing it
    // with a clock.
    return pending_.empty() ? transportQuietUntil() : -std::numeric_limits<double>::infinity();
}

void ClientBase::onClosed(const std::string& why) {
    bool wasConnected = conn_ != Conn::Disconnected;
    // After disconnect() the transport is already closed, so only the reset and the callback
    // remain.
    if (wasConnected) {
        closeTransport();
        ++generation_;  // nothing more of this connection is delivered
    }
    conn_ = Conn::Disconnected;
    room_ = RoomState::None;
    claiming_.reset();
    clearRoom();
    // Called last, with the state already reset, so the listener may call connect() from here.
    if (listener_) listener_->onDisconnected(why);
}

void ClientBase::clearRoom() {
    roomName_.clear();
    options_ = {};
    members_.clear();
    localId_ = -1;
    masterId_ = -1;
}

void ClientBase::apply(const wire::ServerMessage& message) {
    RoomListener* l = listener_;
    bool here = room_ == RoomState::InRoom;
    std::visit(
        Overload{
            [&](const wire::Welcome&) {
                // After a redirect conn_ is still Connected, so the second node's greeting is not
                // reported as a new connection.
                if (conn_ != Conn::Connecting) return;
                conn_ = Conn::Connected;
                if (l) l->onConnectedToMaster();
            },
            [&](const wire::Pong&) {},
            [&](const wire::Error& m) {
                if (l) l->onServiceError(m.code, m.message);
            },
            [&](const wire::OperationFailed& m) {
                if (room_ == RoomState::Entering) room_ = RoomState::None;
                // A failed claim is the failure of the operation that was redirected.
                wire::Operation op = claiming_.value_or(m.operation);
                claiming_.reset();
                if (!l) return;
                // A redirected join whose claim is refused ends in onJoinRoomFailed, whatever
                // operation the message names.
                switch (op) {
                    case wire::Operation::Create: return l->onCreateRoomFailed(m.reason, m.message);
                    case wire::Operation::Join: return l->onJoinRoomFailed(m.reason, m.message);
                    case wire::Operation::JoinRandom: return l->onJoinRandomFailed(m.reason, m.message);
                }
            },
            [&](const wire::JoinedRoom& m) {
                if (room_ != RoomState::Entering) return;  // left again before the answer came
                claiming_.reset();
                room_ = RoomState::InRoom;
                roomName_ = m.roomName;
                options_ = m.options;
                members_ = m.members;
                localId_ = m.localId;
                masterId_ = m.masterId;
                if (!l) return;
                // The room fields are filled before the callbacks, which may read them; creation
                // is reported before joining.
                if (m.created) l->onCreatedRoom();
                l->onJoinedRoom();
            },
            [&](const wire::PlayerEntered& m) {
                if (!here) return;
                members_.push_back(m.member);
                if (l) l->onPlayerEnteredRoom(m.member);
            },
            [&](const wire::PlayerLeft& m) {
                if (!here) return;
                auto it = std::find_if(members_.begin(), members_.end(),
                                       [&](const Member& x) { return x.playerId == m.playerId; });
                if (it == members_.end()) return;
                // Copied before the erase, so the callback gets the full member while the list no
                // longer holds it.
                Member gone = *it;
                members_.erase(it);
                if (l) l->onPlayerLeftRoom(gone);
            },
            [&](const wire::MasterChanged& m) {
                if (!here) return;
                // Stored even if the id is not in the list; the listener is told only for a known
                // member.
                masterId_ = m.playerId;
                if (const Member* master = findMember(m.playerId); master && l) {
                    Member copy = *master;  // the callback may change the list
                    l->onMasterClientSwitched(copy);
                }
            },
            [&](const wire::MemberUpdated& m) {
                if (!here) return;
                for (auto& x : members_) {
                    if (x.playerId != m.member.playerId) continue;
                    x = m.member;
                    if (l) l->onPlayerPropertiesChanged(m.member);
                    break;
                }
            },
            [&](const wire::RoomUpdated& m) {
                if (!here) return;
                options_ = m.options;
                if (l) l->onRoomOptionsChanged(m.options);
            },
            [&](const wire::Event& m) {
                if (here && l) l->onEvent(m.code, m.content, m.senderId);
            },
            [&](const wire::LeftRoom&) {
                if (room_ != RoomState::Leaving) return;
                room_ = RoomState::None;
                if (l) l->onLeftRoom();
            },
            [&](const wire::Redirect& m) {
                // Left before the answer came: the reserved seat lapses on its own.
                if (room_ != RoomState::Entering || claiming_) return;
                // The room lives on another node: move the connection there and claim
                // the seat; the claim travels right behind the greeting.
                closeTransport();
                // Raised after closing the old connection and before opening the next, so a late
                // closure of the old one is ignored and what the new one posts counts. room_ stays
                // Entering throughout.
                ++generation_;
                claiming_ = m.operation;
                openTransportAt(m.address, hello_);
                transmit(wire::ClaimSeat{m.token, profile_});
            },
        },
        message);
}

}  // namespace tablaro::rooms
