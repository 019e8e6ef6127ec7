// The score server under hostile and heavy load: half-sent requests and idle
// keep-alive connections by the thousand, floods from one address, and the
// connection limits. The server must stay up, free what it cut off and keep
// serving everyone else.
#include <sys/resource.h>

#include <thread>

#include "score_server_fixture.h"
#include "server/net/address_limits.h"
#include "support/raw_client.h"

namespace tablaro::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string healthRequest() { return "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

std::string postRequest(const std::string& body) {
    return "POST /v1?publickey=" + PUBLIC_KEY +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string listForm() {
    OrderedJson p = {{"table", "highscores"}, {"page", 1}, {"perpage", 100}, {"mode", "alltime"},
                     {"highest", true}, {"source", "tablaro"}};
    return buildScoreRequest("http://127.0.0.1", PUBLIC_KEY, PRIVATE_KEY, "leaderboards", "list", p).formBody;
}

class HostileLoad : public ScoreServerTest {
protected:
    // Waits until the server holds no connection; returns how many it still holds.
    size_t drainedWithin(milliseconds wait) {
        auto deadline = Clock::now() + wait;
        while (server_->connections() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
        return server_->connections();
    }
    // The ordinary use still works: a save, then the list shows it.
    void expectServing() {
        ASSERT_EQ(save("p1", "Ana", 42).json().value("success", false), true);
        OrderedJson answer = list("alltime");
        EXPECT_EQ(answer.value("success", false), true) << answer.dump();
        EXPECT_EQ(ids(answer), std::vector<std::string>{"p1"});
    }
};

TEST_P(HostileLoad, half_sent_requests_are_cut_off_at_their_deadlines_and_freed) {
    ASSERT_TRUE(raiseDescriptorLimit(4096)) << "needs 4096 descriptors";
    ScoreServerOptions options;
    options.idleTimeoutSeconds = 2;
    options.requestTimeoutSeconds = 1;
    restartServer(options);

    const std::string target = "POST /v1?publickey=" + PUBLIC_KEY + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string starts[] = {
        target + "Content-Length: 100000\r\n",                          // the header never ends
        target + "Content-Length: 100000\r\n\r\n",                      // over the body limit, never sent
        target + "Content-Length: 60000\r\n\r\ndata=" + std::string(100, 'A'),  // a body that stops
        "",                                                             // nothing at all
        "GET /hea",                                                     // a request line that stops
    };
    std::vector<RawClient> clients;
    for (int i = 0; i < 500; ++i) {
        clients.emplace_back(port_);
        ASSERT_TRUE(clients.back().connected()) << "connection " << i;
        ASSERT_TRUE(clients.back().send(starts[i % std::size(starts)]));
    }
    // Every one is cut off: the started requests after 1 s, the silent ones after 2 s,
    // the oversized ones once their refusal has been sent.
    int stillOpen = 0;
    for (auto& c : clients) {
        if (!c.closedWithin(milliseconds(15000))) ++stillOpen;
    }
    EXPECT_EQ(stillOpen, 0);
    EXPECT_EQ(drainedWithin(milliseconds(10000)), 0u);
    expectServing();
}

TEST_P(HostileLoad, two_thousand_idle_keep_alive_connections_time_out_together) {
    ASSERT_TRUE(raiseDescriptorLimit(6000)) << "needs 6000 descriptors";
    ScoreServerOptions options;
    options.idleTimeoutSeconds = 3;
    restartServer(options);

    auto begin = Clock::now();
    std::vector<RawClient> clients;
    for (int i = 0; i < 2000; ++i) {
        clients.emplace_back(port_);
        ASSERT_TRUE(clients.back().connected()) << "connection " << i;
        ASSERT_TRUE(clients.back().send(healthRequest()));
    }
    for (auto& c : clients) {
        auto r = c.response();
        ASSERT_TRUE(r) << "no answer on a keep-alive connection";
        ASSERT_EQ(r->status, 200);
    }
    // All are still open unless setting them up took longer than the idle time
    // (a slow machine, or a sanitizer): then the first may be gone already.
    if (Clock::now() - begin < std::chrono::seconds(3)) {
        EXPECT_EQ(server_->connections(), 2000u);
    }
    int stillOpen = 0;
    for (auto& c : clients) {
        if (!c.closedWithin(milliseconds(15000))) ++stillOpen;
    }
    EXPECT_EQ(stillOpen, 0);
    EXPECT_EQ(drainedWithin(milliseconds(10000)), 0u);
    expectServing();
}

TEST_P(HostileLoad, a_flooding_address_gets_429_and_code_5_while_another_is_served) {
    ScoreServerOptions options;
    options.requestsPerSecond = 2;
    options.requestBurst = 5;
    restartServer(options);

    RawClient flood(port_, "127.0.0.1");
    ASSERT_TRUE(flood.connected());
    const std::string request = postRequest(listForm());
    int served = 0, refused = 0;
    auto begin = Clock::now();
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(flood.send(request));
        auto r = flood.response();
        ASSERT_TRUE(r) << "request " << i << " got no answer";
        if (r->status == 200) {
            ++served;
            continue;
        }
        ++refused;
        EXPECT_EQ(r->status, 429);
        EXPECT_EQ(r->json().value("success", true), false) << r->body;
        EXPECT_EQ(r->json().value("errorcode", 0), score_error::TOO_MANY_REQUESTS) << r->body;
        EXPECT_NE(r->head.find("Retry-After:"), std::string::npos) << r->head;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_LE(served, 5 + static_cast<int>(elapsed * 2) + 1) << "over " << elapsed << " s";
    EXPECT_GE(refused, 1);

    // Meanwhile another address is served, on the same connection kind.
    RawClient other(port_, "127.0.0.2");
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.send(request));
    auto r = other.response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;

    // And the flooding address is served again once its rate allows.
    std::this_thread::sleep_for(milliseconds(1200));
    ASSERT_TRUE(flood.send(request));
    r = flood.response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

TEST_P(HostileLoad, connection_limits_refuse_the_full_address_and_the_full_server) {
    ScoreServerOptions options;
    options.maxConnectionsPerAddress = 3;
    options.maxConnections = 5;
    restartServer(options);

    // An admitted connection answers; a refused one gets its answer and is closed.
    auto admitted = [&](const char* source) {
        RawClient c(port_, source);
        EXPECT_TRUE(c.connected());
        EXPECT_TRUE(c.send(healthRequest()));
        auto r = c.response();
        EXPECT_TRUE(r && r->status == 200) << source << ": " << (r ? r->head : "no answer");
        return c;
    };
    auto refusedWith = [&](const char* source) {
        RawClient c(port_, source);
        EXPECT_TRUE(c.connected());
        auto r = c.response();  // the refusal comes without a request
        EXPECT_TRUE(c.closedWithin(milliseconds(5000))) << source << " was kept open";
        return r ? r->status : 0;
    };

    std::vector<RawClient> held;
    for (int i = 0; i < 3; ++i) held.push_back(admitted("127.0.0.1"));
    int status = refusedWith("127.0.0.1");
    EXPECT_EQ(status, 429);
    held.push_back(admitted("127.0.0.2"));  // another address is served meanwhile
    held.push_back(admitted("127.0.0.3"));
    EXPECT_EQ(server_->connections(), 5u);
    EXPECT_EQ(refusedWith("127.0.0.4"), 503);

    // Once one closes, its address may connect again.
    held.front().close();
    auto deadline = Clock::now() + milliseconds(5000);
    while (server_->connections() > 4 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    held.push_back(admitted("127.0.0.1"));
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileLoad, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

TEST(AddressLimits, addresses_are_counted_by_host_and_ipv6_by_its_64_prefix) {
    using net::AddressLimits;
    auto key = [](const char* text) { return AddressLimits::keyOf(boost::asio::ip::make_address(text)); };
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff::9", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::1", "127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(key(c.a) == key(c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(AddressLimits::describe(key("2001:db8:1:2::1")), "2001:db8:1:2::/64");
    EXPECT_EQ(AddressLimits::describe(key("::ffff:192.0.2.1")), "192.0.2.1");
}

TEST(AddressLimits, the_bucket_refills_at_its_rate_and_idle_addresses_are_forgotten) {
    using net::AddressLimits;
    AddressLimits limits({0, 0, 10, 3});
    auto k = AddressLimits::keyOf(boost::asio::ip::make_address("192.0.2.7"));
    auto t = AddressLimits::Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limits.allowRequest(k, t)) << i;
    EXPECT_FALSE(limits.allowRequest(k, t));
    EXPECT_FALSE(limits.allowRequest(k, t + milliseconds(50)));  // half a token
    EXPECT_TRUE(limits.allowRequest(k, t + milliseconds(110)));
    EXPECT_FALSE(limits.allowRequest(k, t + milliseconds(120)));
    EXPECT_TRUE(limits.allowRequest(k, t + std::chrono::seconds(10)));  // full again, not more
    EXPECT_TRUE(limits.allowRequest(k, t + std::chrono::seconds(10)));
    EXPECT_TRUE(limits.allowRequest(k, t + std::chrono::seconds(10)));
    EXPECT_FALSE(limits.allowRequest(k, t + std::chrono::seconds(10)));

    // Thousands of one-off addresses do not stay in memory once they are full again.
    auto later = t + std::chrono::seconds(20);
    for (uint32_t i = 0; i < 10000; ++i) {
        boost::asio::ip::address_v4 a(0x0a000000u + i);
        limits.allowRequest(AddressLimits::keyOf(boost::asio::ip::address(a)), later);
    }
    limits.allowRequest(k, later + std::chrono::seconds(10));
    for (int i = 0; i < 5000; ++i) limits.allowRequest(k, later + std::chrono::seconds(10));
    EXPECT_LT(limits.trackedAddresses(), 5000u);
}

}  // namespace
}  // namespace tablaro::testing
