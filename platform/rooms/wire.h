#pragma once
// The binary messages between a room client and the room service, and their codec.
// One message is one WebSocket binary frame; docs/room-protocol.md describes the
// layout byte by byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rooms/room_types.h"

namespace tablaro::rooms::wire {

// The version this side speaks. Version 2 added the seat claim and the redirect of
// a room that lives on another node; a service still greets version 1 clients.
constexpr uint16_t PROTOCOL_VERSION = 2;
constexpr uint16_t OLDEST_PROTOCOL_VERSION = 1;

// Bounds of the codec itself, independent of the service's configurable limits.
constexpr size_t MAX_STRING_BYTES = 65535;
constexpr size_t MAX_ARRAY_ITEMS = 16384;
constexpr size_t MAX_MEMBERS = 1024;
constexpr size_t MAX_PROPERTIES = 255;

struct Profile {
    std::string nickName;
    std::map<std::string, std::string> properties;
    friend bool operator==(const Profile&, const Profile&) = default;
};

// --- client to service
struct Hello {
    uint16_t protocolVersion = PROTOCOL_VERSION;
    std::string gameVersion;
    uint32_t keepAliveMs = 10000;
};
struct Ping {};
struct CreateRoom {
    std::string name;  // empty: the service chooses
    RoomOptions options;
    Profile profile;
};
struct JoinRoom {
    std::string name;
    Profile profile;
};
struct JoinOrCreateRoom {
    std::string name;
    RoomOptions options;
    Profile profile;
};
struct JoinRandomRoom {
    int32_t maxPlayers = 0;
    Profile profile;
};
struct LeaveRoom {};
struct SetProfile {
    Profile profile;
};
struct SetRoomFlags {
    std::optional<bool> isOpen;
    std::optional<bool> isVisible;
};
struct SetMaster {
    int32_t playerId = -1;
};
struct RaiseEvent {
    uint8_t code = 0;
    EventContent content;
};
// Takes the seat a Redirect reserved on this node (version 2).
struct ClaimSeat {
    std::string token;
    Profile profile;
};
using ClientMessage = std::variant<Hello, Ping, CreateRoom, JoinRoom, JoinOrCreateRoom,
                                   JoinRandomRoom, LeaveRoom, SetProfile, SetRoomFlags, SetMaster,
                                   RaiseEvent, ClaimSeat>;

// --- service to client
enum class Operation : uint8_t { Create = 1, Join = 2, JoinRandom = 3 };

struct Welcome {
    uint16_t protocolVersion = PROTOCOL_VERSION;
};
struct Pong {};
struct Error {
    ErrorCode code = ErrorCode::BadRequest;
    std::string message;
};
struct OperationFailed {
    Operation operation = Operation::Join;
    FailureReason reason = FailureReason::NoSuchRoom;
    std::string message;
};
struct JoinedRoom {
    bool created = false;
    std::string roomName;
    RoomOptions options;
    int32_t localId = -1;
    int32_t masterId = -1;
    std::vector<Member> members;  // join order, the joiner last
};
struct PlayerEntered {
    Member member;
};
struct PlayerLeft {
    int32_t playerId = -1;
};
struct MasterChanged {
    int32_t playerId = -1;
};
struct MemberUpdated {
    Member member;
};
struct RoomUpdated {
    RoomOptions options;
};
struct Event {
    uint8_t code = 0;
    int32_t senderId = -1;
    EventContent content;
};
struct LeftRoom {};
// The room of a join lives on another node: connect there and claim the reserved
// seat with the token before it lapses (version 2).
struct Redirect {
    Operation operation = Operation::Join;
    std::string address;  // ws://host:port of the node that holds the room
    std::string token;
    uint32_t validMs = 0;
};
using ServerMessage = std::variant<Welcome, Pong, Error, OperationFailed, JoinedRoom, PlayerEntered,
                                   PlayerLeft, MasterChanged, MemberUpdated, RoomUpdated, Event,
                                   LeftRoom, Redirect>;

// Kind bytes: client messages 0x01.., service messages 0x81...
uint8_t kindOf(const ClientMessage& message);
uint8_t kindOf(const ServerMessage& message);

std::string encode(const ClientMessage& message);
std::string encode(const ServerMessage& message);

// Outcome of decoding one frame. A frame whose kind byte is not known decodes to
// an error with unknownKind set, so a receiver can answer it without closing.
template <class Message>
struct Decoded {
    std::optional<Message> message;
    std::string error;         // empty on success
    bool unknownKind = false;  // the frame was well-formed up to an unknown kind byte
};
Decoded<ClientMessage> decodeClient(std::string_view frame);
Decoded<ServerMessage> decodeServer(std::string_view frame);

// Bytes an event content takes on the wire (its tag included).
size_t encodedSize(const EventContent& content);

bool isValidUtf8(std::string_view text);

}  // namespace tablaro::rooms::wire
