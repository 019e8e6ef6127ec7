#pragma once
// The game's view of the realtime room service: connect with a game version, enter
// rooms, see their members and master client, and exchange events.
//
// Threading: every method, and every listener callback, runs on the thread that
// calls service() (the game's main loop). Notifications are queued by the
// transport and delivered only from inside service(), never from inside another
// method, so a callback may safely call back into the client.
#include <memory>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "platform/rooms/room_types.h"

namespace tablaro::rooms {

class RoomListener {
public:
    virtual ~RoomListener() = default;
    virtual void onConnectedToMaster() {}
    // The connection ended: refused, lost (keep-alive), closed by the service or by
    // disconnect(). The client is out of any room afterwards (no onLeftRoom).
    virtual void onDisconnected(const std::string& why) { (void)why; }
    virtual void onCreatedRoom() {}  // followed by onJoinedRoom
    virtual void onJoinedRoom() {}
    virtual void onLeftRoom() {}  // after leaveRoom()
    virtual void onJoinRandomFailed(FailureReason, const std::string&) {}
    virtual void onJoinRoomFailed(FailureReason, const std::string&) {}  // join and join-or-create
    virtual void onCreateRoomFailed(FailureReason, const std::string&) {}
    virtual void onPlayerEnteredRoom(const Member&) {}
    virtual void onPlayerLeftRoom(const Member&) {}
    // Always reported before the departure that caused it.
    virtual void onMasterClientSwitched(const Member& newMaster) { (void)newMaster; }
    virtual void onPlayerPropertiesChanged(const Member&) {}
    virtual void onRoomOptionsChanged(const RoomOptions&) {}
    virtual void onEvent(uint8_t code, const EventContent& content, int senderId) {
        (void)code, (void)content, (void)senderId;
    }
    // A request was refused outside of a room operation (an event over a limit, a
    // master hand-over not allowed, ...). The connection stays up unless the
    // service also closes it, which onDisconnected then reports.
    virtual void onServiceError(ErrorCode, const std::string&) {}
};

class RoomClient {
public:
    virtual ~RoomClient() = default;

    // The listener is not owned; nullptr drops notifications.
    virtual void setListener(RoomListener* listener) = 0;

    // --- connection
    // Starts connecting; onConnectedToMaster or onDisconnected follows. Clients of
    // different game versions never meet. Returns false when already connected or
    // connecting.
    virtual bool connect(const std::string& gameVersion) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;  // connected to the service (greeting answered)
    // A connection that hears nothing for this long counts as lost (default 10 s).
    // Takes effect at the next connect().
    virtual void setKeepAliveTimeout(double seconds) = 0;
    // While the game does not call service() (paused app), the transport keeps the
    // connection alive for at most this long (default 60 s)...
    virtual void setBackgroundTimeout(double seconds) = 0;
    // ...unless background keep-alive is off: then a game that stops calling
    // service() is dropped after the keep-alive time-out.
    virtual void setBackgroundKeepAlive(bool enabled) = 0;

    // --- the local player, sent with every room operation (and to the room at once
    // while in one)
    virtual void setNickName(const std::string& nickName) = 0;
    virtual void setCustomProperty(const std::string& key, const std::string& value) = 0;
    virtual const std::string& nickName() const = 0;

    // --- rooms. Each answers later with onCreatedRoom/onJoinedRoom or a failure.
    // No name: the service chooses one.
    virtual void createRoom(const std::optional<std::string>& name, const RoomOptions& options) = 0;
    virtual void joinRoom(const std::string& name) = 0;
    virtual void joinOrCreateRoom(const std::string& name, const RoomOptions& options) = 0;
    // The oldest visible, open room with a free seat whose seat limit is maxPlayers
    // (0: any seat limit).
    virtual void joinRandomRoom(int maxPlayers) = 0;
    // Returns false when in no room and entering none.
    virtual bool leaveRoom() = 0;

    // --- the current room (empty values outside a room)
    virtual bool inRoom() const = 0;
    virtual const std::string& roomName() const = 0;
    virtual const RoomOptions& roomOptions() const = 0;
    virtual void setRoomOpen(bool isOpen) = 0;
    virtual void setRoomVisible(bool isVisible) = 0;
    virtual const std::vector<Member>& members() const = 0;  // in join order
    virtual const Member* findMember(int playerId) const = 0;
    virtual int playerCount() const = 0;
    virtual int localPlayerId() const = 0;   // -1 outside a room
    virtual int masterClientId() const = 0;  // -1 outside a room
    virtual bool isMasterClient() const = 0;
    // Any member may make itself master; the master may hand the role to another
    // member. Returns false when that is plainly not allowed or not in a room.
    virtual bool setMasterClient(int playerId) = 0;

    // Raises an event to every member, the sender included, reliably and in the
    // room's one order; the service stamps the sender id. False outside a room.
    virtual bool raiseEvent(uint8_t code, const EventContent& content) = 0;

    // Delivers the queued notifications on the calling thread. Call once per frame.
    virtual void service() = 0;
    // The time (on the service's clock) before which service() calls, made
    // once a frame, would deliver nothing and expire nothing: minus infinity
    // while anything is queued, and for a transport that cannot tell.
    virtual double quietUntil() const { return -std::numeric_limits<double>::infinity(); }
};

class EmbeddedRoomService;

// A client of the in-process service; the service must outlive it.
std::unique_ptr<RoomClient> makeEmbeddedClient(EmbeddedRoomService& service);
// A client of tablaro-roomd at "ws://host:port"; its I/O runs on a thread of its own.
std::unique_ptr<RoomClient> makeWebSocketClient(const std::string& url);

}  // namespace tablaro::rooms
