#pragma once
// WebSocket frames after the opening handshake, as the room server speaks them:
// unmasked frames out (one encoding shared by every member it goes to) and a
// reader of the masked frames clients send, checking every size and kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tablaro::rooms::ws {

enum Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Close codes this server sends.
constexpr uint16_t CLOSE_NORMAL = 1000;
constexpr uint16_t CLOSE_GOING_AWAY = 1001;
constexpr uint16_t CLOSE_PROTOCOL_ERROR = 1002;
constexpr uint16_t CLOSE_POLICY_ERROR = 1008;
constexpr uint16_t CLOSE_TOO_BIG = 1009;
constexpr uint16_t CLOSE_TRY_AGAIN_LATER = 1013;

// One whole server frame (FIN set, unmasked) carrying payload.
std::string frame(Opcode opcode, std::string_view payload);
// A close frame with a code and a reason (cut to fit a control frame).
std::string closeFrame(uint16_t code, std::string_view reason);
// The length of a server frame's header (2, 4 or 10), read from its second byte.
size_t headerSize(std::string_view frame);

// One frame read from a client.
struct Frame {
    bool fin = false;
    Opcode opcode = Continuation;
    std::string_view payload;  // unmasked in place
};

enum class ReadResult { Frame, NeedMore, Bad, TooBig };

// Reads the frame at the start of data (unmasking its payload in place). Frame:
// `used` bytes make it; NeedMore: the frame is not complete yet; Bad: not a frame
// a client may send (why says what); TooBig: its payload is over maxPayload.
ReadResult readFrame(char* data, size_t size, size_t maxPayload, Frame& out, size_t& used, const char*& why);

}  // namespace tablaro::rooms::ws
