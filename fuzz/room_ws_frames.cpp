// Fuzzes the room server's reader of clients' WebSocket frames: a run of bytes is
// read frame after frame as a connection's buffer would be. Every answer stays
// inside the bytes given, a refusal always has a reason, and the bytes of a frame
// cut short never read as a different frame.
#include <cstdint>
#include <cstring>
#include <vector>

#include "server/rooms/ws_frames.h"

using namespace tablaro::rooms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the payload limit, so both sides of it are reached.
    const size_t most = size_t{1} << (data[0] % 20);
    std::vector<char> bytes(data + 1, data + size);
    std::vector<char> original = bytes;
    size_t at = 0;
    while (at < bytes.size()) {
        ws::Frame f;
        size_t used = 0;
        const char* why = "";
        const size_t left = bytes.size() - at;
        auto r = ws::readFrame(bytes.data() + at, left, most, f, used, why);
        if (r == ws::ReadResult::Bad) {
            if (!why || !*why) __builtin_trap();
            break;
        }
        if (r != ws::ReadResult::Frame) break;
        if (used == 0 || used > left) __builtin_trap();
        if (f.payload.size() > most) __builtin_trap();
        if (f.payload.data() < bytes.data() + at || f.payload.data() + f.payload.size() > bytes.data() + at + used)
            __builtin_trap();
        // The same frame with its last byte missing is incomplete, never another frame.
        std::vector<char> cut(original.begin() + static_cast<long>(at),
                              original.begin() + static_cast<long>(at + used - 1));
        ws::Frame g;
        size_t usedCut = 0;
        if (ws::readFrame(cut.data(), cut.size(), most, g, usedCut, why) != ws::ReadResult::NeedMore)
            __builtin_trap();
        at += used;
    }
    return 0;
}
