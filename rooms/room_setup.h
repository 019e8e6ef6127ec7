#pragma once
// How a client reaches the room service: the room client is a service of the
// context, and its service() runs once per frame as a frame poller.
#include <memory>

#include "platform/rooms/room_client.h"

namespace tablaro {

class Context;

// Sets the client as the context's rooms::RoomClient service and registers its
// service() with ctx.addFramePoller. Answers the poller's id.
int installRoomClient(Context& context, std::shared_ptr<rooms::RoomClient> client);

}  // namespace tablaro
