// The room server reads clients' WebSocket frames itself: every size and kind is
// checked, a frame cut anywhere waits for its rest, and what it writes reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/rooms/ws_frames.h"

namespace tablaro::rooms::ws {
namespace {

// Client frames are built by hand and given to readFrame, which reports a whole frame, a need for
// more bytes, a bad frame or one that is too big. Tests that look at the payload keep their own
// buffer and call readFrame directly; the others go through read, whose copy of the bytes is gone
// when it returns. The fixed mask makes each frame the same on every run. The last test turns to
// the writing side, frame and closeFrame.
constexpr uint8_t MASK[4] = {0x37, 0xfa, 0x21, 0x3d};

// A client frame: the first byte as given, the length in the form asked for
// (0: shortest, 2: 16-bit, 8: 64-bit), masked unless told otherwise.
std::string clientFrame(uint8_t first, const std::string& payload, int lengthForm = 0, bool masked = true) {
    std::string out(1, static_cast<char>(first));
    const uint64_t n = payload.size();
    // Where char is signed this is -128; the OR is done in int and the cast keeps the low eight
    // bits, so 126 still becomes 0xFE.
    const char maskBit = masked ? static_cast<char>(0x80) : 0;
    if (lengthForm == 0 && n < 126) {
        out.push_back(static_cast<char>(maskBit | static_cast<char>(n)));
    } else if (lengthForm == 2 || (lengthForm == 0 && n <= 0xFFFF)) {
        // 126 announces a two-byte length, high byte first: 300 is sent as 01 2C.
        out.push_back(static_cast<char>(maskBit | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        // 127 announces an eight-byte length, also highest byte first. A lengthForm of 8 gets here
        // with a short payload too, which is how the overlong form is made.
        out.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    if (masked) out.append(reinterpret_cast<const char*>(MASK), 4);
    // The mask repeats every four bytes: the first byte 'x' (0x78) becomes 0x78 ^ 0x37 = 0x4F.
    for (size_t i = 0; i < payload.size(); ++i)
        out.push_back(masked ? static_cast<char>(payload[i] ^ static_cast<char>(MASK[i & 3])) : payload[i]);
    return out;
}

// The payload in f must not be used after this returns, since bytes is a local copy; the result,
// used and why remain valid.
ReadResult read(std::string bytes, Frame& f, size_t& used, const char*& why, size_t most = 1 << 20) {
    return readFrame(bytes.data(), bytes.size(), most, f, used, why);
}

TEST(WsFrames, wholeFramesOfEveryLengthFormReadBackUnmasked) {
    // The sizes sit at the edges: 125 is the last to fit the one-byte length, 126 the first to
    // need two bytes, and 70000 is past 65535 and needs eight.
    const std::string payloads[] = {"", "x", std::string(125, 'a'), std::string(126, 'b'), std::string(70000, 'c')};
    for (const std::string& p : payloads) {
        std::string bytes = clientFrame(0x82, p);
        std::vector<char> buffer(bytes.begin(), bytes.end());
        Frame f;
        size_t used = 0;
        const char* why = "";
        ASSERT_EQ(readFrame(buffer.data(), buffer.size(), 1 << 20, f, used, why), ReadResult::Frame) << p.size();
        EXPECT_TRUE(f.fin);
        EXPECT_EQ(f.opcode, Binary);
        // used counts header, mask and payload: for 126 characters that is 2 + 2 + 4 + 126 = 134.
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(std::string(f.payload), p);
    }
}

TEST(WsFrames, aFrameCutAtAnyByteWaitsForItsRest) {
    // 300 characters make a frame of 308 bytes with a 16-bit length, so the cuts fall in the
    // length, the mask and the payload, and at 0 before anything has come.
    const std::string bytes = clientFrame(0x82, std::string(300, 'q'));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Frame f;
        size_t used = 0;
        const char* why = "";
        EXPECT_EQ(read(bytes.substr(0, cut), f, used, why), ReadResult::NeedMore) << "cut at " << cut;
    }
}

TEST(WsFrames, framesAClientMayNotSendAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the first byte 0x80 marks the last fragment and the low four bits are the opcode. So 0xC2
    // is a binary frame with the reserved bit 0x40 set, 0x83 and 0x8B carry opcodes 3 and 11, and
    // 0x09 is a ping without its final bit. The last two cases use a longer length form than the
    // payload needs.
    const Case cases[] = {
        {"unmasked", clientFrame(0x82, "hi", 0, false)},
        {"reserved bit", clientFrame(0xC2, "hi")},
        {"unknown data opcode", clientFrame(0x83, "hi")},
        {"unknown control opcode", clientFrame(0x8B, "")},
        {"fragmented ping", clientFrame(0x09, "")},
        {"ping over 125 bytes", clientFrame(0x89, std::string(126, 'p'))},
        {"16-bit length for a short payload", clientFrame(0x82, "short", 2)},
        {"64-bit length for a 16-bit payload", clientFrame(0x82, std::string(200, 'm'), 8)},
    };
    for (const Case& c : cases) {
        Frame f;
        size_t used = 0;
        const char* why = "";
        EXPECT_EQ(read(c.bytes, f, used, why), ReadResult::Bad) << c.name;
        // why starts out empty, so text in it was put there by readFrame.
        EXPECT_STRNE(why, "") << c.name;
    }
    // A 64-bit length with its top bit set is refused before any payload is awaited.
    std::string huge = "\x82\xFF";
    // The length is given because of the zeros. No mask follows these ten bytes, yet the answer
    // must be Bad and neither NeedMore nor TooBig.
    huge.append("\x80\x00\x00\x00\x00\x00\x00\x00", 8);
    Frame f;
    size_t used = 0;
    const char* why = "";
    EXPECT_EQ(read(huge, f, used, why), ReadResult::Bad);
}

TEST(WsFrames, aPayloadOverTheLimitIsTooBigBeforeItArrives) {
    // Only the header of a 64 KiB frame is there: the limit is judged on the length alone.
    const std::string header = clientFrame(0x82, std::string(65536, 'z')).substr(0, 14);
    Frame f;
    size_t used = 0;
    const char* why = "";
    EXPECT_EQ(read(header, f, used, why, 4096), ReadResult::TooBig);
    // The limit itself is allowed: 4096 bytes pass under a limit of 4096.
    EXPECT_EQ(read(clientFrame(0x82, std::string(4096, 'z')), f, used, why, 4096), ReadResult::Frame);
}

TEST(WsFrames, fragmentsAndControlFramesKeepTheirKinds) {
    // A binary message in two parts with a ping between them: 0x02 opens it without the final bit,
    // 0x80 is the continuation that ends it.
    const std::string bytes = clientFrame(0x02, "ab") + clientFrame(0x89, "ping") + clientFrame(0x80, "cd");
    std::vector<char> buffer(bytes.begin(), bytes.end());
    struct Seen {
        bool fin;
        Opcode opcode;
        std::string payload;
    };
    std::vector<Seen> seen;
    size_t at = 0;
    while (at < buffer.size()) {
        Frame f;
        size_t used = 0;
        const char* why = "";
        ASSERT_EQ(readFrame(buffer.data() + at, buffer.size() - at, 1 << 20, f, used, why), ReadResult::Frame);
        seen.push_back({f.fin, f.opcode, std::string(f.payload)});
        // used leads to the next frame: the frames take 8, 10 and 8 bytes, so at goes 0, 8, 18,
        // 26.
        at += used;
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].fin);
    EXPECT_EQ(seen[0].opcode, Binary);
    EXPECT_EQ(seen[1].opcode, Ping);
    EXPECT_EQ(seen[1].payload, "ping");
    EXPECT_TRUE(seen[2].fin);
    EXPECT_EQ(seen[2].opcode, Continuation);
    EXPECT_EQ(seen[0].payload + seen[2].payload, "abcd");
}

TEST(WsFrames, serverFramesCarryTheirPayloadUnmaskedInTheShortestForm) {
    for (size_t n : {size_t{0}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
        const std::string payload(n, 's');
        const std::string out = frame(Binary, payload);
        const size_t header = headerSize(out);
        EXPECT_EQ(header, n < 126 ? 2u : n <= 0xFFFF ? 4u : 10u) << n;
        EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x82);
        EXPECT_EQ(static_cast<uint8_t>(out[1]) & 0x80, 0) << "server frames are not masked";
        EXPECT_EQ(out.substr(header), payload);
    }
    // The reason is longer than a close frame can hold: of 125 payload bytes two go to the code,
    // which leaves 123, so closeFrame has to shorten it.
    const std::string close = closeFrame(CLOSE_TOO_BIG, std::string(200, 'r'));
    ASSERT_GE(close.size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>(close[0]), 0x88);
    EXPECT_LE(close.size() - 2, 125u) << "a control frame's payload fits in 125 bytes";
    // The code comes first in the payload, high byte first, right after the two-byte header.
    EXPECT_EQ((static_cast<uint8_t>(close[2]) << 8) | static_cast<uint8_t>(close[3]), CLOSE_TOO_BIG);
}

}  // namespace
}  // namespace tablaro::rooms::ws
