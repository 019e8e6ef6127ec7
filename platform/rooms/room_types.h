#pragma once
// Plain values shared by the room client API, the wire codec and the room logic.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tablaro::rooms {

// The content of one room event: nothing, a 32-bit int, an array of 32-bit ints
// (element 0 first) or a UTF-8 text.
using EventContent = std::variant<std::monostate, int32_t, std::vector<int32_t>, std::string>;

struct RoomOptions {
    bool isVisible = true;   // listed for random joins
    bool isOpen = true;      // accepts new members at all
    int maxPlayers = 0;      // seat limit; 0 = none (the service's own cap still applies)
    int emptyRoomTtlMs = 0;  // how long the room survives its last member; 0 = removed at once
    friend bool operator==(const RoomOptions&, const RoomOptions&) = default;
};

struct Member {
    int playerId = -1;  // unique within the room, never 30, 40, 50 or 60
    std::string nickName;
    std::map<std::string, std::string> customProperties;  // e.g. "pic"
    friend bool operator==(const Member&, const Member&) = default;
};

// Why a room operation failed. The numbers are part of the wire format.
enum class FailureReason : uint8_t {
    NoSuchRoom = 1,
    RoomFull = 2,
    RoomClosed = 3,
    CreationFailed = 4,
    NotConnected = 5,
    VersionMismatch = 6,
    LimitExceeded = 7,
    InvalidRequest = 8,  // already in a room, malformed name or options
};

// Errors the service reports outside of room operations. The numbers are part of
// the wire format.
enum class ErrorCode : uint8_t {
    BadFrame = 1,         // the frame could not be decoded; the connection is closed
    UnknownKind = 2,      // a message kind this service does not know; ignored
    NotConnected = 3,     // a request before the greeting
    VersionMismatch = 4,  // protocol version not spoken here; the connection is closed
    LimitExceeded = 5,    // content too large or too many events; the event is dropped
    NotInRoom = 6,        // a room request while in no room
    NotAllowed = 7,       // e.g. handing the master role on without holding it
    BadRequest = 8,       // a well-formed request with invalid values
    ServerFull = 9,       // too many connections; the connection is closed
    ShuttingDown = 10,    // the service stops; the connection is closed
    Timeout = 11,         // nothing heard within the keep-alive time; the connection is closed
    Flood = 12,           // far over the event rate; the connection is closed
};

const char* toString(FailureReason reason);
const char* toString(ErrorCode code);

// Human player ids that the service never hands out: the game uses them for bots.
constexpr int RESERVED_PLAYER_IDS[] = {30, 40, 50, 60};
bool isReservedPlayerId(int playerId);

// Bounds that protect the service. The same values govern the embedded service and
// tablaro-roomd, so a client behaves alike against both.
struct RoomLimits {
    int maxFrameBytes = 64 * 1024;   // one wire frame (network transport only)
    int maxContentBytes = 8 * 1024;  // encoded event content
    int maxNameBytes = 64;           // room names and game versions
    int maxNickBytes = 64;
    int maxProperties = 16;
    int maxPropertyBytes = 512;      // one key or value
    double eventsPerSecond = 60;     // sustained event rate of one connection
    double eventBurst = 120;         // events a connection may send at once
    int maxRooms = 10000;
    int maxSessions = 10000;
    int maxMembersPerRoom = 16;      // cap for rooms without a seat limit
    int maxRoomTtlMs = 10 * 60 * 1000;
    double minKeepAliveSeconds = 1;
    double maxKeepAliveSeconds = 120;
};

}  // namespace tablaro::rooms
