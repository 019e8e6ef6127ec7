// tablaro-roomd's server over real loopback sockets, fed what no honest client
// sends: every bad frame is answered with an error or a disconnect, never a crash,
// and rooms elsewhere go on.
#include <gtest/gtest.h>

#include "platform/rooms/asio.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "platform/rooms/wire.h"
#include "room_harness.h"
#include "server/rooms/room_server.h"
#include "tests/support/roomd_threads.h"

namespace tablaro::rooms::testing {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

void setReceiveTimeout(int fd, int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A WebSocket connection that sends whatever bytes the test gives it.
class RawSocket {
public:
    // Connects and completes the WebSocket handshake but sends no greeting, so each test decides
    // what the first frame is. A failure here throws.
    explicit RawSocket(uint16_t port) : ws_(ioc_) {
        ws_.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        setReceiveTimeout(ws_.next_layer().native_handle(), 10);
        ws_.handshake("127.0.0.1", "/");
        ws_.binary(true);
        // Bounds what this side accepts from the server to 1 MiB a message. It does not restrict
        // what send can write.
        ws_.read_message_max(1 << 20);
    }
    // Reports a failed write as false instead of throwing, because the server may hang up in the
    // middle of a test; the flood test ends its loop on it. Binary mode is restored after a text
    // frame, so one odd frame does not alter the later ones.
    bool send(const std::string& bytes, bool binary = true) {
        beast::error_code ec;
        ws_.binary(binary);
        ws_.write(net::buffer(bytes), ec);
        ws_.binary(true);
        return !ec;
    }
    // True only if the first answer is a Welcome that repeats the requested protocol version. A
    // client greeting with version 1 must thus be answered in version 1, not in the server's
    // newest.
    bool greet(const std::string& version = "v1", uint16_t protocol = wire::PROTOCOL_VERSION) {
        if (!send(wire::encode(wire::ClientMessage{wire::Hello{protocol, version, 10000}}))) return false;
        auto m = next();
        return m && std::holds_alternative<wire::Welcome>(*m) && std::get<wire::Welcome>(*m).protocolVersion == protocol;
    }
    // The next frame from the service; nullopt once the connection is closed (or
    // after ten silent seconds, which fails the test through timedOut).
    std::optional<wire::ServerMessage> next() {
        // Once a read has failed the connection counts as closed for good. This lets waitClosed be
        // called after nextError has already met the end.
        if (closed) return std::nullopt;
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) {
            closed = true;
            timedOut = ec == net::error::would_block || ec == net::error::try_again;
            // The code from the server's close frame; it stays none if the connection ended
            // without one.
            closeCode = static_cast<websocket::close_code>(ws_.reason().code);
            return std::nullopt;
        }
        auto d = wire::decodeServer(beast::buffers_to_string(buffer.data()));
        EXPECT_TRUE(d.message) << "the service sent an undecodable frame: " << d.error;
        // An undecodable frame fails the test and also yields nullopt, but closed stays false, so
        // waitClosed does not take it for a disconnect.
        return d.message;
    }
    // Reads until an Error arrives; nullopt when the connection closes first.
    std::optional<wire::Error> nextError() {
        // Skips other messages, such as events of a room the client has joined.
        while (auto m = next()) {
            if (auto* e = std::get_if<wire::Error>(&*m)) return *e;
        }
        return std::nullopt;
    }
    // Reads until the connection closes; true unless it merely went silent.
    bool waitClosed() {
        while (next()) {
        }
        return closed && !timedOut;
    }
    bool closed = false;
    bool timedOut = false;
    websocket::close_code closeCode = websocket::close_code::none;

private:
    net::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
};

// Takes ints so that bytes above 127, such as 0xF0, can be written plainly; in a list of char they
// would be narrowing errors. Zero bytes are kept, because the string is built byte by byte.
std::string frame(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Every test starts with a running server and two well-behaved clients, Alice and Bob, alone in
// the room "calm". Tests misuse other connections and then check that this room noticed nothing it
// should not have.
class ServerInput : public ::testing::Test {
protected:
    void SetUp() override {
        RoomServerConfig c;
        c.threads = tablaro::testing::roomdThreads();
        // Tests depend on these numbers: 2000 characters of content are over 1024 but fit a
        // 4096-byte frame, 5000 characters fit neither, and 30 more clients fill the 32 sessions.
        c.limits.maxFrameBytes = 4096;
        c.limits.maxContentBytes = 1024;
        c.limits.eventsPerSecond = 50;
        c.limits.eventBurst = 50;
        c.limits.maxSessions = 32;
        c.logSink = [](const std::string&) {};
        server = std::make_unique<RoomServer>(c);
        port = server->listen();
        server->start();
        // Two honest clients in a room of their own, checked after each abuse.
        for (auto* p : {&alice, &bob}) {
            p->client = makeWebSocketClient("ws://127.0.0.1:" + std::to_string(port));
            (*p)->setListener(p);
            (*p)->connect("v1");
        }
        // The clients make progress only while pump services them, so each step is awaited before
        // the next one.
        ASSERT_TRUE(pump([&] { return alice->isConnected() && bob->isConnected(); }));
        // Alice must be inside before Bob asks: joining a room that does not exist yet would fail.
        alice->createRoom(std::string("calm"), {true, true, 4, 0});
        ASSERT_TRUE(pump([&] { return alice->inRoom(); }));
        bob->joinRoom("calm");
        // Both views are awaited, so no test starts while Alice has still to hear of Bob.
        ASSERT_TRUE(pump([&] { return bob->inRoom() && alice->playerCount() == 2; }));
    }
    void TearDown() override {
        // The clients go before the server. A test may already have stopped and joined it, as the
        // last one does, so stop and join must bear a second call.
        alice.client.reset();
        bob.client.reset();
        server->stop();
        server->join();
    }
    // Drives both clients from the test's own thread until done holds, for at most 20 s. The
    // condition is checked once more after the deadline, so a result from the last round still
    // counts.
    bool pump(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            alice->service();
            bob->service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The calm room still works: an event from each side reaches the other.
    void expectCalmRoomGoesOn() {
        // A new number for each call sets this round's events apart from those of earlier rounds.
        int n = ++exchanges;
        alice->raiseEvent(30, n);
        bob->raiseEvent(31, n);
        std::string fromAlice = "event:30:" + std::to_string(alice->localPlayerId()) + ":int " + std::to_string(n);
        std::string fromBob = "event:31:" + std::to_string(bob->localPlayerId()) + ":int " + std::to_string(n);
        // Each side also receives its own event, in the room's order, which may put it after the other's.
        EXPECT_TRUE(pump([&] {
            return bob.saw(fromAlice) && alice.saw(fromBob) && alice.count("event:") >= 2 * n;
        }));
        EXPECT_EQ(alice.count("playerLeft"), 0);
        // Two events a round reach each client, its own and the other's, so after round 3 the
        // count must be exactly 6. Usable only while nobody else's event has been accepted in the
        // room; after one, the equality can no longer hold.
        EXPECT_EQ(alice.count("event:"), 2 * n) << "nothing foreign reached the calm room";
    }

    std::unique_ptr<RoomServer> server;
    uint16_t port = 0;
    Probe alice, bob;
    int exchanges = 0;
};

// One row of the table: what is sent, whether a greeting comes first, whether it goes as a binary
// frame, the error code that must come back, and whether the server then hangs up.
struct BadFrame {
    const char* what;
    bool greetFirst;
    std::string bytes;
    bool binary;
    ErrorCode expected;
    bool closes;
};

TEST_F(ServerInput, everyBadFrameIsAnsweredAndOnlyItsSenderSuffers) {
    std::string longArray = frame({0x0B, 33, 2, 0x00, 0x05, 0, 0, 0, 1, 0, 0, 0, 2});  // says 5, holds 2
    // 0xC3 opens a two-byte UTF-8 character and needs a following byte from 0x80 to 0xBF; 0x28 is
    // not one. The stated length of 2 is right, so only the text itself is at fault.
    std::string badUtf8 = frame({0x0B, 111, 3, 0x00, 0x02, 0xC3, 0x28});
    // A well-formed frame, but of a kind that only the service sends. From a client it counts as
    // an unknown kind, and the connection survives.
    std::string forged = wire::encode(wire::ServerMessage{wire::Event{33, 1, std::vector<int32_t>{1, 5}}});
    // Derived from the constant, so it remains one step too new when the protocol version is
    // raised.
    std::string newerHello = wire::encode(wire::ClientMessage{wire::Hello{wire::PROTOCOL_VERSION + 1, "v1", 10000}});
    std::string zeroHello = wire::encode(wire::ClientMessage{wire::Hello{0, "v1", 10000}});
    // The room exists, so the missing greeting is the only reason to refuse this.
    std::string early = wire::encode(wire::ClientMessage{wire::JoinRoom{"calm", {}}});
    const BadFrame cases[] = {
        {"empty frame", true, "", true, ErrorCode::BadFrame, true},
        {"truncated greeting", false, frame({0x01, 0x00}), true, ErrorCode::BadFrame, true},
        {"array shorter than its count", true, longArray, true, ErrorCode::BadFrame, true},
        {"unknown content kind", true, frame({0x0B, 33, 0x09}), true, ErrorCode::BadFrame, true},
        {"trailing bytes", true, frame({0x02, 0x00}), true, ErrorCode::BadFrame, true},
        {"text not UTF-8", true, badUtf8, true, ErrorCode::BadFrame, true},
        {"boolean flags out of range", true, frame({0x09, 0xF0}), true, ErrorCode::BadFrame, true},
        {"text frame", true, "hello", false, ErrorCode::BadFrame, true},
        {"unknown kind", true, frame({0x55, 1, 2, 3}), true, ErrorCode::UnknownKind, false},
        {"service event forged by a client", true, forged, true, ErrorCode::UnknownKind, false},
        {"request before the greeting", false, early, true, ErrorCode::NotConnected, false},
        {"newer protocol version", false, newerHello, true, ErrorCode::VersionMismatch, true},
        {"protocol version 0", false, zeroHello, true, ErrorCode::VersionMismatch, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh connection, since most of them end with the server closing it.
        RawSocket raw(port);
        if (c.greetFirst) {
            ASSERT_TRUE(raw.greet());
        }
        ASSERT_TRUE(raw.send(c.bytes, c.binary));
        // The error has to arrive before the close; a silent hang-up gives nullopt and fails.
        auto error = raw.nextError();
        ASSERT_TRUE(error) << "no error before the close";
        EXPECT_EQ(error->code, c.expected) << error->message;
        EXPECT_FALSE(error->message.empty());
        if (c.closes) {
            EXPECT_TRUE(raw.waitClosed());
        } else {
            // Still served: a ping is answered.
            ASSERT_TRUE(raw.send(wire::encode(wire::ClientMessage{wire::Ping{}})));
            auto m = raw.next();
            ASSERT_TRUE(m);
            // Either answer shows that the server still reads this connection. The case without a
            // greeting has no session yet, so an error is accepted there too.
            EXPECT_TRUE(std::holds_alternative<wire::Pong>(*m) || std::holds_alternative<wire::Error>(*m));
        }
        // Run after every row, so the trace names the frame that did the harm. After the 13 rows
        // each calm client has received 26 events.
        expectCalmRoomGoesOn();
    }
    // Only "calm" is left.
    EXPECT_EQ(server->stats().rooms, 1u) << "no bad frame made a room";
}

TEST_F(ServerInput, aClientOfTheFirstProtocolVersionIsStillServed) {
    RawSocket old(port);
    // Asks for protocol version 1, and greet insists that the Welcome names version 1 as well.
    ASSERT_TRUE(old.greet("v1", 1));
    ASSERT_TRUE(old.send(wire::encode(wire::ClientMessage{wire::JoinRoom{"calm", {"Old", {}}}})));
    auto m = old.next();
    ASSERT_TRUE(m);
    ASSERT_TRUE(std::holds_alternative<wire::JoinedRoom>(*m));
    EXPECT_EQ(std::get<wire::JoinedRoom>(*m).members.size(), 3u);  // Alice, Bob and the old client
    ASSERT_TRUE(pump([&] { return alice->playerCount() == 3; }));

    // A single server holds no reservations: a claim fails as a join.
    RawSocket claimer(port);
    ASSERT_TRUE(claimer.greet());
    ASSERT_TRUE(claimer.send(wire::encode(wire::ClientMessage{wire::ClaimSeat{"0123abcd", {"Claimer", {}}}})));
    m = claimer.next();
    ASSERT_TRUE(m);
    ASSERT_TRUE(std::holds_alternative<wire::OperationFailed>(*m));
    // The claim gets the same reason as a join to a room that does not exist.
    EXPECT_EQ(std::get<wire::OperationFailed>(*m).reason, FailureReason::NoSuchRoom);
}

TEST_F(ServerInput, aFrameOverTheSizeLimitClosesTheConnection) {
    RawSocket raw(port);
    ASSERT_TRUE(raw.greet());
    // 5000 characters exceed the 4096 bytes allowed for a whole frame, so the connection is closed
    // at the WebSocket level with too_big instead of receiving an error message.
    std::string huge = wire::encode(wire::ClientMessage{wire::RaiseEvent{111, std::string(5000, 'x')}});
    // The result is ignored on purpose: the server may hang up while the frame is still being
    // written.
    raw.send(huge);
    EXPECT_TRUE(raw.waitClosed());
    EXPECT_EQ(raw.closeCode, websocket::close_code::too_big);
    expectCalmRoomGoesOn();
}

TEST_F(ServerInput, contentOverItsLimitIsRefusedButTheMemberStays) {
    RawSocket raw(port);
    ASSERT_TRUE(raw.greet());
    raw.send(wire::encode(wire::ClientMessage{wire::JoinRoom{"calm", {"mallory", {}}}}));
    auto joined = raw.next();
    ASSERT_TRUE(joined && std::holds_alternative<wire::JoinedRoom>(*joined));
    ASSERT_TRUE(pump([&] { return alice->playerCount() == 3; }));
    // Over the 1024 bytes allowed for content, yet within the 4096 for a frame. That is why it
    // gets an error and not a close.
    raw.send(wire::encode(wire::ClientMessage{wire::RaiseEvent{111, std::string(2000, 'x')}}));
    auto error = raw.nextError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::LimitExceeded);
    // Its exact event count also proves that the refused content was not passed on to Alice or
    // Bob.
    expectCalmRoomGoesOn();
    EXPECT_EQ(alice->playerCount(), 3);
}

TEST_F(ServerInput, aFloodIsCutOffAndTheFloodersRoomSeesItLeave) {
    RawSocket raw(port);
    ASSERT_TRUE(raw.greet());
    raw.send(wire::encode(wire::ClientMessage{wire::JoinRoom{"calm", {}}}));
    ASSERT_TRUE(pump([&] { return alice->playerCount() == 3; }));
    int sent = 0;
    // The allowance is a burst of 50 and then 50 a second, which 2000 events in a tight loop far
    // exceed. The loop ends early once a write fails because the server has hung up.
    for (; sent < 2000; ++sent) {
        if (!raw.send(wire::encode(wire::ClientMessage{wire::RaiseEvent{99, sent}}))) break;
    }
    bool sawLimit = false, sawFlood = false;
    // Reads until the connection closes, passing over the events echoed to the sender. Excess
    // events draw LimitExceeded and the cut-off draws Flood; both must have been seen.
    while (auto e = raw.nextError()) {
        sawLimit |= e->code == ErrorCode::LimitExceeded;
        sawFlood |= e->code == ErrorCode::Flood;
    }
    EXPECT_TRUE(sawLimit);
    EXPECT_TRUE(sawFlood);
    EXPECT_TRUE(raw.closed && !raw.timedOut);
    ASSERT_TRUE(pump([&] { return alice.count("playerLeft") == 1; }));
    // Events within the allowance did reach Alice, so the bound is the number sent, not zero.
    EXPECT_LT(alice.count("event:99:"), sent) << "the excess never reached the room";
    // Now the calm room has seen the flooder's accepted events; count only fresh ones.
    int before = alice.count("event:");
    // expectCalmRoomGoesOn cannot serve here, since its exact count would include the flooder's
    // accepted events. One fresh event measured against the count before it replaces that check.
    alice->raiseEvent(30, 1);
    std::string line = "event:30:" + std::to_string(alice->localPlayerId()) + ":int 1";
    EXPECT_TRUE(pump([&] { return bob.saw(line); }));
    EXPECT_TRUE(pump([&] { return alice.count("event:") == before + 1; }));
}

TEST_F(ServerInput, garbageInsteadOfAHandshakeIsClosedAndTheServerServesOn) {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    setReceiveTimeout(s.native_handle(), 10);
    // The blank line at the end completes a header as far as HTTP is concerned, so the server has
    // no reason to wait for more input.
    net::write(s, net::buffer(std::string("\x16\x03\x01 not http at all\r\n\r\n")));
    char buf[256];
    beast::error_code ec;
    // Any answer is read and dropped until the connection ends. The cap stops the loop if the
    // server never ceases to write.
    size_t total = 0;
    while (!ec && total < 100000) total += s.read_some(net::buffer(buf), ec);
    // Both are a close. A reset can take the place of a plain end when a socket is closed with
    // input still unread.
    EXPECT_TRUE(ec == net::error::eof || ec == net::error::connection_reset) << ec.message();
    expectCalmRoomGoesOn();
}

TEST_F(ServerInput, theHealthEndpointReportsConnectionsAndRooms) {
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    setReceiveTimeout(s.native_handle(), 10);
    // The loop below reads until an error, so the test relies on the server closing the connection
    // after its answer, although the request does not ask for that.
    net::write(s, net::buffer(std::string("GET /health HTTP/1.1\r\nHost: x\r\n\r\n")));
    std::string answer;
    char buf[512];
    beast::error_code ec;
    while (!ec) answer.append(buf, s.read_some(net::buffer(buf), ec));
    EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
    // The two connections are Alice and Bob; the request itself is not counted. The room is
    // "calm".
    EXPECT_NE(answer.find("{\"status\":\"ok\",\"connections\":2,\"rooms\":1}"), std::string::npos) << answer;
}

TEST_F(ServerInput, silenceBeyondTheKeepAliveTimeDropsOnlyTheSilent) {
    RawSocket quiet(port), talker(port);
    ASSERT_TRUE(quiet.greet());
    ASSERT_TRUE(talker.greet());
    // A step of 6 does not reach the limit by itself. After the second one the quiet client has
    // been silent for 12, the talker, heard in between, for only 6.
    server->advanceClockSilently(6);
    ASSERT_TRUE(talker.send(wire::encode(wire::ClientMessage{wire::Ping{}})));
    ASSERT_TRUE(talker.next());  // the pong: the server has heard it at the new time
    server->advanceClockSilently(6);
    // Nothing was sent to provoke this: the server finds the silence by itself, says Timeout and
    // then closes.
    auto error = quiet.nextError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::Timeout);
    EXPECT_TRUE(quiet.waitClosed());
    ASSERT_TRUE(talker.send(wire::encode(wire::ClientMessage{wire::Ping{}})));
    auto pong = talker.next();
    ASSERT_TRUE(pong);
    EXPECT_TRUE(std::holds_alternative<wire::Pong>(*pong));
}

TEST_F(ServerInput, theConnectionLimitTurnsTheNextClientAway) {
    std::vector<std::unique_ptr<RawSocket>> crowd;
    for (int i = 0; i < 30; ++i) {  // 32 sessions, alice and bob hold two
        // Held by pointer because a RawSocket contains an io_context, which can be neither copied
        // nor moved into a growing vector.
        crowd.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(crowd.back()->greet());
    }
    // Client 33 still completes the WebSocket handshake in this constructor. It is turned away
    // with an error frame before it has sent a greeting.
    RawSocket extra(port);
    auto error = extra.nextError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::ServerFull);
    EXPECT_TRUE(extra.waitClosed());
    expectCalmRoomGoesOn();
}

TEST_F(ServerInput, stoppingTellsEveryClientWhy) {
    // Called while both clients are still connected; pump then lets them read the reason and the
    // disconnect, which each must report exactly once.
    server->stop();
    ASSERT_TRUE(pump([&] { return alice.count("disconnected:") == 1 && bob.count("disconnected:") == 1; }));
    EXPECT_TRUE(alice.saw("disconnected:the service stops")) << alice.log.back();
    server->join();
}

}  // namespace
}  // namespace tablaro::rooms::testing
