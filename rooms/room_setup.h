#pragma once
// How a client reaches the room service: the room client is a service of the
// context, and its service() runs once per frame as a frame poller.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <cstdint>

#include "platform/rooms/room_client.h"

namespace tablaro {

class Context;

// Sets the client as the context's rooms::RoomClient service and registers its
// service() with ctx.addFramePoller. Answers the poller's id.
int installRoomClient(Context& context, std::shared_ptr<rooms::RoomClient> client);

// True for "ws://HOST:PORT" with a host name or address (IPv6 in brackets)
// and a port from 1 to 65535, and nothing after the port but an optional "/".
bool isRoomServerAddress(const std::string& address);

// The addresses of a comma-separated list of room servers (nodes of one
// cluster), spaces around each trimmed, empty entries dropped.
std::vector<std::string> roomServerList(const std::string& list);
// One of the list's servers, drawn from the seed: each client enters the
// cluster through a node of its own.
std::string pickRoomServer(const std::string& list, uint64_t seed);

// The room server the game uses (one address, or a comma-separated list of
// the nodes of a cluster, each a room server address), each source taken only when the one before
// it has none: the flag, the environment's TABLARO_ROOMS, then the "rooms"
// key of the config file ("key = value" lines, "#" starts a comment; the
// file may hold other keys). Answers "" for the in-process service. Answers
// nothing and sets error when the config file is named but unreadable or the
// chosen address is not a room server address.
std::optional<std::string> roomServerAddress(const std::string& flag,
                                             const std::function<const char*(const char*)>& env,
                                             const std::string& configFile, std::string* error);

}  // namespace tablaro
