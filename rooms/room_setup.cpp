#include "rooms/room_setup.h"

#include "platform/engine/context.h"

namespace tablaro {

int installRoomClient(Context& context, std::shared_ptr<rooms::RoomClient> client) {
    rooms::RoomClient* raw = client.get();
    context.setService<rooms::RoomClient>(std::move(client));
    // The context keeps the client alive, so the poller's pointer stays valid.
    return context.addFramePoller([raw] { raw->service(); });
}

}  // namespace tablaro
