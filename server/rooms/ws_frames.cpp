/*
 * Builds outgoing WebSocket frames and parses incoming ones on plain byte buffers, keeping no
 * state between calls. closeFrame packs a code and a reason and hands them to frame, while
 * headerSize tells from a built frame where its payload begins. readFrame judges the header field
 * by field and changes the buffer only once the whole frame is there, so after NeedMore a caller
 * can add bytes and retry from the same start.
 */
#include "server/rooms/ws_frames.h"

#include <cstring>

namespace tablaro::rooms::ws {

std::string frame(Opcode opcode, std::string_view payload) {
    std::string out;
    const size_t n = payload.size();
    out.reserve(n + 10);
    out.push_back(static_cast<char>(0x80 | opcode));
    // The second byte holds a length up to 125 itself; 126 and 127 announce 2 or 8 length bytes,
    // high byte first. So 300 goes out as 126, 1, 44.
    if (n < 126) {
        out.push_back(static_cast<char>(n));
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((uint64_t(n) >> shift) & 0xFF));
    }
    out.append(payload);
    return out;
}

std::string closeFrame(uint16_t code, std::string_view reason) {
    std::string body;
    body.push_back(static_cast<char>(code >> 8));
    body.push_back(static_cast<char>(code & 0xFF));
    // With the two code bytes, 123 bytes of reason make 125, the most a control frame may carry.
    body.append(reason.substr(0, 123));
    return frame(Close, body);
}

size_t headerSize(std::string_view frame) {
    if (frame.size() < 2) return frame.size();
    const uint8_t len = static_cast<uint8_t>(frame[1]) & 0x7F;
    return len < 126 ? 2 : len == 126 ? 4 : 10;
}

ReadResult readFrame(char* data, size_t size, size_t maxPayload, Frame& out, size_t& used, const char*& why) {
    if (size < 2) return ReadResult::NeedMore;
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    const bool fin = (b[0] & 0x80) != 0;
    const uint8_t opcode = b[0] & 0x0F;
    if ((b[0] & 0x70) != 0) {
        why = "reserved bits set";
        return ReadResult::Bad;
    }
    const bool control = (opcode & 0x08) != 0;
    if (opcode != Continuation && opcode != Text && opcode != Binary && opcode != Close && opcode != Ping &&
        opcode != Pong) {
        why = "unknown opcode";
        return ReadResult::Bad;
    }
    if ((b[1] & 0x80) == 0) {
        why = "client frames must be masked";
        return ReadResult::Bad;
    }
    uint64_t length = b[1] & 0x7F;
    size_t header = 2;
    if (length == 126) {
        if (size < 4) return ReadResult::NeedMore;
        length = (uint64_t(b[2]) << 8) | b[3];
        header = 4;
        if (length < 126) {
            why = "length not in its shortest form";
            return ReadResult::Bad;
        }
    } else if (length == 127) {
        if (size < 10) return ReadResult::NeedMore;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | b[2 + i];
        header = 10;
        if (length >> 63) {
            why = "length out of range";
            return ReadResult::Bad;
        }
        if (length <= 0xFFFF) {
            why = "length not in its shortest form";
            return ReadResult::Bad;
        }
    }
    if (control && (!fin || length > 125)) {
        why = "fragmented or oversized control frame";
        return ReadResult::Bad;
    }
    // Judged from the header alone, so an oversized payload is turned down without waiting for it
    // to arrive.
    if (length > maxPayload) return ReadResult::TooBig;
    header += 4;  // the mask
    // The first test keeps size - header from wrapping below zero.
    if (size < header || size - header < length) return ReadResult::NeedMore;
    uint8_t mask[4];
    std::memcpy(mask, data + header - 4, 4);
    char* payload = data + header;
    // A second pass would mask the bytes again, so the caller must move on by used before reading
    // the next frame.
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i & 3]);
    out.fin = fin;
    out.opcode = static_cast<Opcode>(opcode);
    out.payload = std::string_view(payload, static_cast<size_t>(length));
    used = header + static_cast<size_t>(length);
    return ReadResult::Frame;
}

}  // namespace tablaro::rooms::ws
