// The network client on its own: addresses it cannot use, a service it cannot
// reach, and a service that goes silent.
#include <gtest/gtest.h>

#include "platform/rooms/asio.h"

#include <chrono>
#include <thread>

#include "room_harness.h"

namespace tablaro::rooms::testing {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Drives a client made from an address by hand: pumpOne calls service() over and over until a
// condition holds, and the Probe, registered as listener, logs what the client reports. Each test
// sets the listener, calls connect, then looks for one "disconnected:" entry and the reason after
// it. The condition is tested before the first service() and again after the 20 seconds, so a
// result that arrives in the last round still counts.
bool pumpOne(Probe& p, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        p->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The listener is left to the caller: the Probe is returned by value, so its address in here need
// not be the address the caller ends up with.
Probe connectTo(const std::string& url) {
    Probe p;
    p.client = makeWebSocketClient(url);
    return p;
}

TEST(WebSocketClient, anAddressThatIsNotWsIsReportedAsTheReason) {
    // In turn: another scheme, no host, a port that is not a number, and an IPv6 bracket that is
    // never closed.
    for (const char* url : {"http://127.0.0.1:1", "ws://", "ws://127.0.0.1:port", "ws://[::1"}) {
        Probe p = connectTo(url);
        p->setListener(&p);
        // connect still returns true for such an address; the failure comes through the listener,
        // on the first service().
        ASSERT_TRUE(p->connect("v1"));
        p->service();
        ASSERT_EQ(p.count("disconnected:"), 1) << url;
        EXPECT_NE(p.log.back().find("not a ws://host:port address"), std::string::npos) << p.log.back();
        EXPECT_FALSE(p->isConnected());
    }
}

TEST(WebSocketClient, aServiceThatIsNotThereIsReported) {
    net::io_context ioc;
    // Port 0 lets the system pick a free port, which local_endpoint() then tells.
    tcp::acceptor a(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    uint16_t port = a.local_endpoint().port();
    a.close();  // the port is free and nobody listens
    Probe p = connectTo("ws://127.0.0.1:" + std::to_string(port));
    p->setListener(&p);
    p->connect("v1");
    ASSERT_TRUE(pumpOne(p, [&] { return p.count("disconnected:") == 1; }));
    EXPECT_NE(p.log.back().find("cannot reach"), std::string::npos) << p.log.back();
}

TEST(WebSocketClient, aServiceThatGoesSilentIsDetectedByTheKeepAlive) {
    // A service that accepts, reads the greeting and never answers anything.
    net::io_context ioc;
    // The acceptor listens from here on, so the client may connect before the thread has reached
    // accept.
    tcp::acceptor a(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    uint16_t port = a.local_endpoint().port();
    std::atomic<bool> done{false};
    std::thread mute([&] {
        tcp::socket s(ioc);
        a.accept(s);
        websocket::stream<tcp::socket> ws(std::move(s));
        // The handshake is completed, so what the client misses is an answer to its greeting, not
        // the connection.
        ws.accept();
        beast::flat_buffer b;
        // With an error code the read reports a closed socket by ending the loop; a throw would
        // leave the thread and terminate the program.
        beast::error_code ec;
        while (!ec && !done) ws.read(b, ec), b.consume(b.size());
    });
    Probe p = connectTo("ws://127.0.0.1:" + std::to_string(port));
    p->setListener(&p);
    p->setKeepAliveTimeout(1);
    p->connect("v1");
    ASSERT_TRUE(pumpOne(p, [&] { return p.count("disconnected:") == 1; }));
    EXPECT_EQ(p.log.back(), "disconnected:connection lost: nothing heard within the keep-alive time");
    EXPECT_FALSE(p.saw("connected"));
    // The flag alone cannot wake a blocked read, so the client is reset before the join.
    done = true;
    p.client.reset();  // closes the socket, which ends the mute service's read
    mute.join();
}

}  // namespace
}  // namespace tablaro::rooms::testing
