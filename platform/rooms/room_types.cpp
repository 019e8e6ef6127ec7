/*
 * Turns the two failure enums into short English texts and tells which player ids are kept back
 * for bots. The functions hold no state, and the texts are string literals, so a caller may keep
 * the pointers. A number outside an enum still gets a text.
 */
#include "platform/rooms/room_types.h"

#include <algorithm>

namespace tablaro::rooms {

const char* toString(FailureReason reason) {
    switch (reason) {
        case FailureReason::NoSuchRoom: return "no such room";
        case FailureReason::RoomFull: return "room full";
        case FailureReason::RoomClosed: return "room closed";
        case FailureReason::CreationFailed: return "creation failed";
        case FailureReason::NotConnected: return "not connected";
        case FailureReason::VersionMismatch: return "version mismatch";
        case FailureReason::LimitExceeded: return "limit exceeded";
        case FailureReason::InvalidRequest: return "invalid request";
    }
    // Reached only by a number outside the enum, such as 9 cast to FailureReason. Without a
    // default label, compilers can warn when a new reason has no case.
    return "unknown failure";
}

const char* toString(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadFrame: return "bad frame";
        case ErrorCode::UnknownKind: return "unknown message kind";
        case ErrorCode::NotConnected: return "not connected";
        case ErrorCode::VersionMismatch: return "version mismatch";
        case ErrorCode::LimitExceeded: return "limit exceeded";
        case ErrorCode::NotInRoom: return "not in a room";
        case ErrorCode::NotAllowed: return "not allowed";
        case ErrorCode::BadRequest: return "bad request";
        case ErrorCode::ServerFull: return "server full";
        case ErrorCode::ShuttingDown: return "shutting down";
        case ErrorCode::Timeout: return "keep-alive timeout";
        case ErrorCode::Flood: return "event flood";
    }
    return "unknown error";
}

bool isReservedPlayerId(int playerId) {
    // std::find returns the end when nothing matches, so 40 gives true and 41 false.
    return std::find(std::begin(RESERVED_PLAYER_IDS), std::end(RESERVED_PLAYER_IDS), playerId) !=
           std::end(RESERVED_PLAYER_IDS);
}

}  // namespace tablaro::rooms
