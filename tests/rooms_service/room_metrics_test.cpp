// tablaro-roomd's metrics after a known exchange of frames: every counter
// equals the traffic, the gauges the server's state, and the text parses. The
// same exchange checks that log lines, in both forms, never carry a room code,
// a nick name, chat text or a client address.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/rooms/asio.h"
#include "platform/rooms/wire.h"
#include "server/common/metrics.h"
#include "server/rooms/room_server.h"
#include "tests/support/prometheus_text.h"
#include "tests/support/roomd_threads.h"

namespace tablaro::rooms {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A client speaking the wire format directly, counting the bytes both ways.
class Peer {
  public:
    // Returns only once the TCP connection and the WebSocket handshake are done, so a Peer that
    // exists is an open connection. Failures throw and end the test.
    explicit Peer(uint16_t port) : ws_(ioc_) {
        ws_.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        timeval tv{10, 0};
        ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ws_.handshake("127.0.0.1", "/");
        ws_.binary(true);
    }
    // Counts the payload alone, without WebSocket framing or the handshake, because the test
    // compares the sum with the server's byte counter. A failed write throws before the counters
    // move.
    void send(const std::string& frame) {
        ws_.write(net::buffer(frame));
        ++framesSent;
        bytesSent += frame.size();
    }
    void send(const wire::ClientMessage& m) { send(wire::encode(m)); }
    // The frame is counted before it is decoded, so the totals hold what arrived on the wire,
    // whether or not it could be understood.
    wire::ServerMessage next() {
        beast::flat_buffer buffer;
        ws_.read(buffer);
        std::string bytes = beast::buffers_to_string(buffer.data());
        ++framesReceived;
        bytesReceived += bytes.size();
        auto d = wire::decodeServer(bytes);
        if (!d.message) throw std::runtime_error("undecodable frame: " + d.error);
        return *d.message;
    }
    // Strict about order: the very next frame must be a T, and nothing is skipped. An exchange
    // must therefore consume each frame in the order the server sends it.
    template <class T>
    T expect() {
        auto m = next();
        if (!std::holds_alternative<T>(m)) throw std::runtime_error("unexpected message kind");
        return std::get<T>(m);
    }
    // The port the server sees as this client's, which together with the loopback address makes
    // the string the log test searches for.
    uint16_t localPort() { return ws_.next_layer().local_endpoint().port(); }
    size_t framesSent = 0, bytesSent = 0, framesReceived = 0, bytesReceived = 0;

  private:
    net::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
};

// Returns the body only for a 200 answer with the metrics content type; anything else throws. The
// connection stays open until the function returns, so the server still holds it while it builds
// the answer.
std::string httpGet(uint16_t port, const std::string& target) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    if (response.result() != http::status::ok)
        throw std::runtime_error("status " + std::to_string(response.result_int()));
    if (response[http::field::content_type] != metrics::TEXT_CONTENT_TYPE)
        throw std::runtime_error("content type");
    return response.body();
}

// The log test searches every line for these as plain substrings. A value that could turn up in
// ordinary log text would make that test fail for no good reason.
const char* const ROOM = "4711";
const char* const NICK = "Zebulon-Nick";
const char* const CHAT = "meet me behind the station";

// What one run leaves behind for the assertions. "In" and "out" are seen from the server: framesIn
// sums what the clients sent, framesOut what they received.
struct Exchange {
    testing::PromExposition m;
    std::vector<std::string> logs;
    size_t framesIn = 0, bytesIn = 0, framesOut = 0, bytesOut = 0;
    std::vector<std::string> clientAddresses;  // "127.0.0.1:PORT" of each client
};

// Three clients greet; A makes the room, B joins, A raises three events (one of
// them chat text), C asks for a room that does not exist and sends a frame of an
// unknown kind. Then the metrics are scraped.
Exchange runExchange(LogFormat format) {
    Exchange out;
    // The sink below captures this mutex and the result by reference. Both are declared before the
    // server, so they outlive it and any log call it still makes.
    std::mutex logMutex;
    RoomServerConfig config;
    config.threads = tablaro::testing::roomdThreads();
    // The most talkative level gives the privacy check the most lines to search.
    config.logLevel = RoomCore::LogLevel::Debug;
    config.logFormat = format;
    config.logSink = [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        out.logs.push_back(line);
    };
    RoomServer server(config);
    // The port is known once listen returns; the peers need it, and they connect after start.
    uint16_t port = server.listen();
    server.start();
    {
        // The peers live only in this block. The scrape has to happen inside it, or the gauges
        // would no longer show three sessions and a room with two members.
        Peer a(port), b(port), c(port);
        for (Peer* p : {&a, &b, &c}) {
            p->send(wire::ClientMessage{wire::Hello{wire::PROTOCOL_VERSION, "v1", 10000}});
            p->expect<wire::Welcome>();
        }
        wire::Profile profile{NICK, {{"pic", "Empty:3"}}};
        a.send(wire::ClientMessage{wire::CreateRoom{ROOM, RoomOptions{true, true, 4, 0}, profile}});
        a.expect<wire::JoinedRoom>();
        b.send(wire::ClientMessage{wire::JoinRoom{ROOM, wire::Profile{"other", {}}}});
        b.expect<wire::JoinedRoom>();
        // A hears of B before any event. This frame must be consumed here, or the first expect for
        // an Event below would meet it and throw.
        a.expect<wire::PlayerEntered>();
        a.send(wire::ClientMessage{wire::RaiseEvent{30, EventContent{int32_t{7}}}});
        a.send(
            wire::ClientMessage{wire::RaiseEvent{31, EventContent{std::vector<int32_t>{1, 2, 3}}}});
        a.send(wire::ClientMessage{wire::RaiseEvent{40, EventContent{std::string(CHAT)}}});
        // Three events to two members make six event frames. C is in no room and receives none.
        for (int i = 0; i < 3; ++i) {
            a.expect<wire::Event>();  // the room's order includes the sender
            b.expect<wire::Event>();
        }
        // A failed join leaves C connected, so the same connection can go on to send the unknown
        // frame.
        c.send(wire::ClientMessage{wire::JoinRoom{"nope", {}}});
        EXPECT_EQ(c.expect<wire::OperationFailed>().reason, FailureReason::NoSuchRoom);
        c.send(std::string("\x55\x01\x02", 3));
        EXPECT_EQ(c.expect<wire::Error>().code, ErrorCode::UnknownKind);
        // Every reply the exchange calls for has been read by now, so these sums are final before
        // the scrape. The HTTP request goes through httpGet and adds nothing to them.
        for (Peer* p : {&a, &b, &c}) {
            out.framesIn += p->framesSent;
            out.bytesIn += p->bytesSent;
            out.framesOut += p->framesReceived;
            out.bytesOut += p->bytesReceived;
            out.clientAddresses.push_back("127.0.0.1:" + std::to_string(p->localPort()));
        }
        std::string text = httpGet(port, "/metrics");
        out.m = testing::parsePrometheusText(text);
        // The same gauge read in process, without HTTP. The room still exists because A and B are
        // still connected.
        EXPECT_EQ(server.metricsText().find("tablaro_rooms_rooms 1\n") != std::string::npos, true);
    }
    // No server thread may still append to the logs when the result is returned, hence stop and
    // then join.
    server.stop();
    server.join();
    return out;
}

TEST(RoomMetrics, countersEqualAKnownExchangeAndGaugesTheServersState) {
    Exchange x = runExchange(LogFormat::KeyValue);
    const auto& m = x.m;
    EXPECT_EQ(m.types.at("tablaro_rooms_frames_in_total"), "counter");
    EXPECT_EQ(m.types.at("tablaro_rooms_frame_duration_seconds"), "histogram");
    // 3 greetings, 1 create, 1 join, 3 events, 1 failed join and 1 unknown frame.
    EXPECT_EQ(x.framesIn, 10u);
    EXPECT_EQ(m.count("tablaro_rooms_frames_in_total"), x.framesIn);
    EXPECT_EQ(m.count("tablaro_rooms_bytes_in_total"), x.bytesIn);
    // The histogram holds one observation per incoming frame, the refused ones included.
    EXPECT_EQ(m.count("tablaro_rooms_frame_duration_seconds_count"), x.framesIn);
    EXPECT_EQ(x.framesOut, 14u);  // 3 welcomes, 2 joined, 1 entered, 6 events, 1 failure, 1 error
    EXPECT_EQ(m.count("tablaro_rooms_frames_out_total"), x.framesOut);
    EXPECT_EQ(m.count("tablaro_rooms_bytes_out_total"), x.bytesOut);
    EXPECT_EQ(m.count("tablaro_rooms_events_in_total"), 3);
    EXPECT_EQ(m.count("tablaro_rooms_events_out_total"), 6);
    EXPECT_EQ(m.count("tablaro_rooms_refused_total", {{"reason", "no_such_room"}}), 1);
    EXPECT_EQ(m.count("tablaro_rooms_refused_total", {{"reason", "unknown_message_kind"}}), 1);
    // Summing over all reasons catches a refusal booked under an unexpected label: the two checked
    // above are 1 each, so a total of 2 leaves nothing for others.
    double refusals = 0;
    for (const auto& s : m.samples) {
        if (s.name == "tablaro_rooms_refused_total") refusals += s.value;
    }
    EXPECT_EQ(refusals, 2);
    // Four connections: the three clients and the scrape itself, which is no session.
    EXPECT_EQ(m.count("tablaro_rooms_connections_accepted_total"), 4);
    EXPECT_EQ(m.count("tablaro_rooms_connections"), 4);
    EXPECT_EQ(m.count("tablaro_rooms_sessions"), 3);
    EXPECT_EQ(m.count("tablaro_rooms_rooms"), 1);
    // A and B. C has a session but belongs to no room.
    EXPECT_EQ(m.count("tablaro_rooms_members"), 2);
}

TEST(RoomMetrics, logLinesInBothFormsCarryTheLevelAndNoRoomCodeNickChatOrAddress) {
    for (LogFormat format : {LogFormat::KeyValue, LogFormat::Json}) {
        Exchange x = runExchange(format);
        // Without some lines the loop below would pass while checking nothing.
        ASSERT_GE(x.logs.size(), 3u) << "debug logging says something about the exchange";
        // regex_match has to cover the whole line, so text before the timestamp or an unknown
        // level name fails.
        static const std::regex KEY_VALUE(
            R"(ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(error|warning|info|debug) msg=.*)");
        for (const auto& line : x.logs) {
            SCOPED_TRACE(line);
            // The sink receives one line per call, without its line end.
            EXPECT_EQ(line.find('\n'), std::string::npos);
            if (format == LogFormat::KeyValue) {
                EXPECT_TRUE(std::regex_match(line, KEY_VALUE));
            } else {
                // With exceptions switched off, malformed input gives a discarded value, which is
                // no object and so fails the next assertion instead of throwing.
                auto json = nlohmann::json::parse(line, nullptr, false);
                ASSERT_TRUE(json.is_object());
                EXPECT_TRUE(json["level"].is_string());
                EXPECT_TRUE(json["msg"].is_string());
                EXPECT_TRUE(json["ts"].is_string());
            }
            for (const char* secret : {ROOM, NICK, CHAT}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << secret;
            }
            // The address is compared together with its port, so a line naming only the loopback
            // address would not match.
            for (const auto& address : x.clientAddresses)
                EXPECT_EQ(line.find(address), std::string::npos) << address;
        }
    }
}

}  // namespace
}  // namespace tablaro::rooms
