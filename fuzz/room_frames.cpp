// Fuzzes the room service's frame decoder in both directions and drives the room
// logic with whatever decodes. Input: one frame, or (first byte 0xFF) a run of
// frames each preceded by its length byte, handled by one session in order.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rooms/room_core.h"
#include "platform/rooms/wire.h"

using namespace tablaro::rooms;

namespace {

struct NullSink : RoomCore::Sink {
    void deliver(SessionId, const wire::ServerMessage& m) override {
        // Whatever the core answers must itself be a valid frame.
        if (!wire::decodeServer(wire::encode(m)).message) __builtin_trap();
    }
    void close(SessionId, ErrorCode, const std::string&) override {}
};

// Decoding is total, and what decodes re-encodes to a frame that decodes to the
// same bytes again.
template <class Decode>
void roundTrip(std::string_view frame, Decode decode) {
    auto d = decode(frame);
    if (!d.message) {
        if (d.error.empty()) __builtin_trap();  // every refusal has a reason
        return;
    }
    std::string once = wire::encode(*d.message);
    auto again = decode(once);
    if (!again.message || wire::encode(*again.message) != once) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    roundTrip(input, wire::decodeClient);
    roundTrip(input, wire::decodeServer);

    NullSink sink;
    RoomLimits limits;
    limits.maxRooms = 8;
    RoomCore core(limits, sink);
    auto other = core.openSession(0);
    core.handle(*other, wire::Hello{wire::PROTOCOL_VERSION, "v1", 10000}, 0);
    core.handle(*other, wire::JoinOrCreateRoom{"1234", {true, true, 4, 1000}, {}}, 0);
    auto session = core.openSession(0);
    double now = 0;
    auto feed = [&](std::string_view frame) {
        auto d = wire::decodeClient(frame);
        if (d.message) core.handle(*session, *d.message, now);
        now += 0.01;
        core.expire(now);
    };
    if (!input.empty() && static_cast<uint8_t>(input[0]) == 0xFF) {
        core.handle(*session, wire::Hello{wire::PROTOCOL_VERSION, "v1", 10000}, 0);
        size_t pos = 1;
        while (pos < input.size()) {
            size_t n = static_cast<uint8_t>(input[pos++]);
            feed(input.substr(pos, n));
            pos += n;
        }
    } else {
        feed(input);
    }
    core.closeSession(*session, now);
    return 0;
}
