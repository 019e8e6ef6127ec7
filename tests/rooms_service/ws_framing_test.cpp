// tablaro-roomd's WebSocket frames over a real connection (the frame reader alone is
// in ws_frames_test.cpp): fragments and control frames between them are taken as a
// client may send them, every broken frame ends the connection with a protocol
// error, and requests sent with a join follow the connection to its room's thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rooms/overload.h"
#include "platform/rooms/wire.h"
#include "room_harness.h"
#include "server/rooms/room_server.h"
#include "server/rooms/ws_frames.h"
#include "support/raw_client.h"
#include "support/roomd_threads.h"

namespace tablaro::rooms::testing {
namespace {

using tablaro::testing::RawClient;
using std::chrono::milliseconds;

// A client frame: masked with a fixed key unless unmasked is asked for.
std::string clientFrame(uint8_t first, std::string_view payload, bool masked = true) {
    std::string out;
    out.push_back(static_cast<char>(first));
    const uint8_t mask = masked ? 0x80 : 0;
    const size_t n = payload.size();
    // The number is the width in bits of the length field: 7 up to 125 bytes, 16 up to 65535, 64
    // beyond.
    int form = n < 126 ? 7 : n <= 0xFFFF ? 16 : 64;
    if (form == 7) {
        out.push_back(static_cast<char>(mask | n));
    } else if (form == 16) {
        out.push_back(static_cast<char>(mask | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(mask | 127));
        // Highest byte first; the widening to 64 bits keeps the shift by 56 defined where size_t
        // is narrower.
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((uint64_t(n) >> shift) & 0xFF));
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    // The key is sent even with an empty payload, since the mask bit has already promised it.
    if (masked) out.append(key, 4);
    // The key repeats every four bytes: a leading 'a' (0x61) is sent as 0x61 ^ 0x11 = 0x70.
    for (size_t i = 0; i < n; ++i) out.push_back(masked ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i]);
    return out;
}

// A raw connection past the WebSocket handshake, reading the server's frames.
class RawSession {
public:
    // The constructor does the whole handshake and throws nothing of its own on failure, so a test
    // has to ask ok() before it uses the session.
    explicit RawSession(uint16_t port) : c_(port) {
        ok_ = c_.connected() &&
              c_.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        if (!ok_) return;
        auto r = c_.response();
        // The accept value is the one the WebSocket standard's calculation gives for the key sent
        // above; if the key changes, this text must change with it.
        ok_ = r && r->status == 101 && r->head.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos;
    }
    bool ok() const { return ok_; }
    bool send(const std::string& bytes) { return c_.send(bytes); }
    // The next frame: its first byte and payload.
    std::optional<std::pair<uint8_t, std::string>> next() {
        // Gives nullopt as soon as a part of the frame cannot be read, so callers can tell a
        // missing frame from one with an empty payload.
        auto head = c_.bytes(2);
        if (!head) return std::nullopt;
        const uint8_t first = static_cast<uint8_t>((*head)[0]);
        uint64_t n = static_cast<uint8_t>((*head)[1]);
        EXPECT_EQ(n & 0x80, 0u) << "a server frame is never masked";
        // If the mask bit was set, the failure is already recorded; clearing it lets the length
        // still be read as a number.
        n &= 0x7F;
        if (n >= 126) {
            auto ext = c_.bytes(n == 126 ? 2 : 8);
            if (!ext) return std::nullopt;
            n = 0;
            // Highest byte first: 01 2C gives 1 * 256 + 44 = 300. Without the cast a byte from
            // 0x80 up could be negative and fill the upper bits with ones.
            for (char ch : *ext) n = (n << 8) | static_cast<uint8_t>(ch);
        }
        auto body = c_.bytes(static_cast<size_t>(n));
        if (!body) return std::nullopt;
        return std::make_pair(first, *body);
    }
    bool closedWithin(milliseconds wait) { return c_.closedWithin(wait); }

private:
    RawClient c_;
    bool ok_ = false;
};

// A close frame may come without a code; 0 then stands for none, so a comparison with an expected
// code fails instead of reading past the end. The bytes 03 E8 give 1000.
uint16_t closeCode(const std::string& payload) {
    return payload.size() < 2 ? 0 : static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]));
}

// Each test gets a server of its own, so the rooms and session counts of one test do not show up
// in another.
class ServerFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RoomServerConfig c;
        c.threads = tablaro::testing::roomdThreads();
        // Small enough that the test for oversized messages passes it with five fragments of 1000
        // bytes.
        c.limits.maxFrameBytes = 4096;
        c.logLevel = RoomCore::LogLevel::Debug;
        c.logSink = [](const std::string& line) {
            // The server logs at debug level, but the lines are printed only when this variable is
            // set in the environment.
            if (std::getenv("TABLARO_ROOMS_TEST_LOG")) std::fprintf(stderr, "roomd: %s\n", line.c_str());
        };
        server = std::make_unique<RoomServer>(c);
        // listen() returns the port the server was given, which the tests need in order to
        // connect.
        port = server->listen();
        server->start();
    }
    void TearDown() override {
        // join() waits for the server's threads, so stop() has to come first.
        server->stop();
        server->join();
    }
    std::unique_ptr<RoomServer> server;
    uint16_t port = 0;
};

// Only the encoded message, without a WebSocket frame around it, so that tests can cut it up or
// wrap it wrongly.
const std::string HELLO = wire::encode(wire::ClientMessage{wire::Hello{wire::PROTOCOL_VERSION, "v1", 10000}});

TEST_F(ServerFrames, aGreetingInFragmentsWithAPingBetweenIsWelcomed) {
    RawSession s(port);
    ASSERT_TRUE(s.ok());
    // The split below takes two bytes, then one, then the rest; with more than three bytes the
    // last fragment is not empty.
    ASSERT_GT(HELLO.size(), 3u);
    std::string bytes = clientFrame(0x02, HELLO.substr(0, 2)) + clientFrame(0x89, "are you there") +
                        clientFrame(0x00, HELLO.substr(2, 1)) + clientFrame(0x80, HELLO.substr(3));
    // Sent a byte at a time, so the server also meets every frame cut at every point.
    for (char ch : bytes) ASSERT_TRUE(s.send(std::string(1, ch)));
    // The pong comes first because the ping is complete before the greeting's last fragment is
    // sent. 0x8A is a final frame with opcode 10, and it returns the ping's text.
    auto pong = s.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->first, 0x8A);
    EXPECT_EQ(pong->second, "are you there");
    auto welcome = s.next();
    ASSERT_TRUE(welcome);
    // 0x82 is a binary message in a single frame.
    EXPECT_EQ(welcome->first, 0x82);
    auto decoded = wire::decodeServer(welcome->second);
    ASSERT_TRUE(decoded.message) << decoded.error;
    EXPECT_TRUE(std::holds_alternative<wire::Welcome>(*decoded.message));
}

TEST_F(ServerFrames, aBrokenFrameIsAnsweredWithAProtocolErrorAndTheConnectionCloses) {
    // 0xA2 is a binary frame with the reserved bit 0x20 set, and 0x87 carries opcode 7. The frames
    // of the last two cases are well formed on their own: what is wrong is their order, so the
    // server must remember between frames whether a message is open.
    const std::pair<const char*, std::string> cases[] = {
        {"unmasked", clientFrame(0x82, HELLO, false)},
        {"a reserved bit", clientFrame(0xA2, HELLO)},
        {"an unknown opcode", clientFrame(0x87, HELLO)},
        {"a continuation without a message", clientFrame(0x80, HELLO)},
        {"a new message inside a fragmented one", clientFrame(0x02, "a") + clientFrame(0x82, HELLO)},
    };
    for (const auto& [what, bytes] : cases) {
        // A new connection for each case, since the one before it has been closed by the server.
        RawSession s(port);
        ASSERT_TRUE(s.ok()) << what;
        ASSERT_TRUE(s.send(bytes)) << what;
        auto close = s.next();
        ASSERT_TRUE(close) << what;
        // The close is the first frame to arrive, so the greeting carried by the broken frame has
        // not been answered with a welcome.
        EXPECT_EQ(close->first, 0x88) << what;
        EXPECT_EQ(closeCode(close->second), ws::CLOSE_PROTOCOL_ERROR) << what;
        EXPECT_TRUE(s.closedWithin(milliseconds(5000))) << what;
    }
}

TEST_F(ServerFrames, aMessageOverTheLimitInFragmentsClosesWithTooBig) {
    RawSession s(port);
    ASSERT_TRUE(s.ok());
    std::string bytes;
    // Each fragment is below the limit of 4096 and four of them make 4000; the fifth brings the
    // message to 5000. None has the final bit, so the limit must be applied while the fragments
    // come in and not once the message is complete.
    for (int i = 0; i < 5; ++i) bytes += clientFrame(i == 0 ? 0x02 : 0x00, std::string(1000, 'q'));
    ASSERT_TRUE(s.send(bytes));
    auto close = s.next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->first, 0x88);
    EXPECT_EQ(closeCode(close->second), ws::CLOSE_TOO_BIG);
    EXPECT_TRUE(s.closedWithin(milliseconds(5000)));
}

TEST_F(ServerFrames, framesSentRightAfterAJoinFollowTheConnectionToItsRoom) {
    // Greeting, room and events in one write: on a server of several threads most
    // of these rooms live on another thread than the one the connection came in
    // on, and the events read with the request must go along, after the join.
    for (int r = 0; r < 16; ++r) {
        // The session ends with each round, so each room is made over a fresh connection.
        RawSession s(port);
        ASSERT_TRUE(s.ok());
        std::string bytes = clientFrame(0x82, HELLO);
        // The room names differ from round to round, so each request makes a new room, which the
        // "created" below depends on.
        bytes += clientFrame(0x82, wire::encode(wire::ClientMessage{wire::CreateRoom{
                                       "follow-" + std::to_string(r), RoomOptions{true, true, 4, 0}, {}}}));
        for (int32_t e = 0; e < 3; ++e)
            bytes += clientFrame(0x82, wire::encode(wire::ClientMessage{wire::RaiseEvent{20, EventContent{e}}}));
        ASSERT_TRUE(s.send(bytes));
        std::vector<std::string> seen;
        // Five frames are due: the welcome, the joined room and the three events, which come back
        // to the client that raised them.
        for (int i = 0; i < 5; ++i) {
            auto f = s.next();
            ASSERT_TRUE(f) << "room " << r << " after " << i << " frames";
            auto m = wire::decodeServer(f->second);
            ASSERT_TRUE(m.message) << m.error;
            // The last handler takes the remaining message types; the exact ones win over it, so
            // an unexpected message shows up as "other" in the comparison.
            std::visit(Overload{[&](const wire::Welcome&) { seen.push_back("welcome"); },
                                [&](const wire::JoinedRoom& j) { seen.push_back(j.created ? "created" : "joined"); },
                                [&](const wire::Event& e) { seen.push_back("event " + describe(e.content)); },
                                [&](const auto&) { seen.push_back("other"); }},
                       *m.message);
        }
        // Comparing the whole list checks the order too: an event handled before the join, lost or
        // sent twice changes it.
        EXPECT_EQ(seen, (std::vector<std::string>{"welcome", "created", "event int 0", "event int 1", "event int 2"}))
            << "room " << r;
    }
}

TEST_F(ServerFrames, aClientsCloseIsAnsweredAndTheConnectionEnds) {
    RawSession s(port);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.send(clientFrame(0x82, HELLO)));
    auto welcome = s.next();
    ASSERT_TRUE(welcome);
    // 03 E8 is close code 1000, high byte first, and the server is expected to answer with its own
    // normal close.
    ASSERT_TRUE(s.send(clientFrame(0x88, std::string("\x03\xe8", 2))));
    auto close = s.next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->first, 0x88);
    EXPECT_EQ(closeCode(close->second), ws::CLOSE_NORMAL);
    EXPECT_TRUE(s.closedWithin(milliseconds(5000)));
    // Read once the client has seen the connection end, so the server has to drop the session from
    // its count no later than it closes the socket.
    EXPECT_EQ(server->stats().sessions, 0u);
}

}  // namespace
}  // namespace tablaro::rooms::testing
