// The polled client: callbacks only inside poll(), in arrival order, several
// calls in flight, failures mapped, the private key kept out of every log line.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/scores/curl_score_transport.h"
#include "platform/scores/fake_score_transport.h"
#include "platform/scores/score_client.h"

namespace tablaro {
namespace {

// Drives ScoreClient through a FakeScoreTransport, whose answers the test hands in, and once
// through the real CurlScoreTransport against a closed port. In the fixture tests leaderboards()
// starts a call, the fake is given an answer or a failure, and poll() then runs the callback.
// Callbacks made by record() append a tag and the error code to seen, so one comparison checks
// both order and result. Log lines are gathered in the same way and searched for the key.
constexpr const char* PRIVATE_KEY = "fedcba9876543210fedcba9876543210";

ScoreSettings settings(std::string base = "http://127.0.0.1:8280") {
    return {std::move(base), "0123456789abcdef0123456789abcdef", PRIVATE_KEY};
}

class ScoreClientTest : public ::testing::Test {
protected:
    ScoreClientTest() {
        auto fake = std::make_unique<FakeScoreTransport>();
        // Taken before the move below gives the fake to the client; the pointer is good only while
        // the client keeps it.
        transport = fake.get();
        client = std::make_unique<ScoreClient>(settings(), std::move(fake),
                                               [this](const std::string& line) { logLines.push_back(line); });
    }
    ScoreClient::Callback record(const std::string& tag) {
        // The tag is copied into the callback, which runs in a later poll() when the argument is
        // gone. Code 207 under tag "c" is recorded as "c:207".
        return [this, tag](const ScoreAnswer& a) { seen.push_back(tag + ":" + std::to_string(a.errorcode)); };
    }

    FakeScoreTransport* transport = nullptr;
    std::unique_ptr<ScoreClient> client;
    std::vector<std::string> seen;
    std::vector<std::string> logLines;
};

TEST_F(ScoreClientTest, callbacks_run_inside_poll_in_the_order_answers_arrive) {
    auto a = client->leaderboards("save", {{"table", "highscores"}}, record("a"));
    auto b = client->leaderboards("list", {{"table", "highscores"}}, record("b"));
    auto c = client->leaderboards("rank", {{"table", "highscores"}}, record("c"));
    EXPECT_EQ(client->inFlight(), 3u);
    // All three calls reach the transport at once; none waits for an earlier one to end.
    ASSERT_EQ(transport->sent().size(), 3u);

    // The second call is answered first, so an order taken from the start of the calls would show
    // up as a mismatch.
    transport->answer(b, R"({"success":true,"errorcode":0})");
    EXPECT_TRUE(seen.empty()) << "no callback may run outside poll()";
    client->poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"b:0"}));

    transport->answer(c, R"({"success":false,"errorcode":207})");
    // The first call ends last, as a transport failure, and so must appear last and with code 1.
    transport->fail(a, "Connection refused");
    client->poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"b:0", "c:207", "a:1"}));
    EXPECT_EQ(client->inFlight(), 0u);
    // One more poll() with nothing in flight shows that finished callbacks are not kept.
    client->poll();
    EXPECT_EQ(seen.size(), 3u) << "each callback runs once";
}

TEST_F(ScoreClientTest, a_callback_may_start_a_call_that_ends_in_a_later_poll) {
    client->leaderboards("list", {}, [&](const ScoreAnswer&) {
        seen.push_back("first");
        // This call starts while poll() is still delivering the first answer, so the client must
        // cope with its set of calls growing at that moment.
        client->leaderboards("rank", {}, record("second"));
    });
    transport->answer(transport->open().front(), R"({"success":true,"errorcode":0})");
    client->poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
    // open() lists the calls still without an answer. The first has left it, so front() is now the
    // call that the callback started.
    ASSERT_EQ(transport->open().size(), 1u);
    // An empty body counts as no answer, hence "second:1" below.
    transport->answer(transport->open().front(), "");
    client->poll();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second:1"}));
}

TEST_F(ScoreClientTest, the_request_posts_the_form_to_the_game_address) {
    client->leaderboards("list", {{"table", "highscores"}}, {});
    const auto& sent = transport->sent().at(0);
    EXPECT_EQ(sent.url, "http://127.0.0.1:8280/v1?publickey=0123456789abcdef0123456789abcdef");
    // rfind with position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(sent.formBody.rfind("data=", 0), 0u);
    EXPECT_NE(sent.formBody.find("&hash="), std::string::npos);
}

TEST_F(ScoreClientTest, no_log_line_holds_the_private_key) {
    // The key travels as a player name here, so a log line that printed the parameters would be
    // caught as well. The callback is empty, and poll() has to accept that.
    auto id = client->leaderboards("save", {{"playername", PRIVATE_KEY}}, {});
    transport->answer(id, std::string(R"({"success":false,"errorcode":4,"message":"x"})"));
    client->poll();
    // Without at least one line the loop below would pass without checking anything.
    ASSERT_FALSE(logLines.empty());
    for (const auto& line : logLines) EXPECT_EQ(line.find(PRIVATE_KEY), std::string::npos) << line;
}

TEST(ScoreClientUnconfigured, fails_every_call_with_code_1_and_sends_nothing) {
    auto fake = std::make_unique<FakeScoreTransport>();
    auto* transport = fake.get();
    // Default settings are not configured, so the call is not handed to the transport. Its failure
    // still waits for poll(), like an answer from the network.
    ScoreClient client(ScoreSettings{}, std::move(fake));
    std::vector<int> codes;
    client.leaderboards("save", {}, [&](const ScoreAnswer& a) { codes.push_back(a.errorcode); });
    EXPECT_TRUE(codes.empty());
    client.poll();
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_TRUE(transport->sent().empty());
}

// A loopback port with nothing listening: bound, never listened on, and kept
// open so no other process can take it during the test.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // sin_port stays 0, which lets the system choose a free port; getsockname below reads back
        // which one it was.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(CurlScoreTransport, a_refused_connection_is_error_code_1_with_the_transport_message) {
    ClosedPort closed;
    // Port 0 means the setup got no port, and a connection to it would test something else.
    ASSERT_NE(closed.port(), 0);
    ScoreClient client(settings("http://127.0.0.1:" + std::to_string(closed.port())),
                       std::make_unique<CurlScoreTransport>());
    // Stays empty until the callback runs, which tells a missing callback from a failed answer.
    std::optional<ScoreAnswer> got;
    client.leaderboards("list", {{"table", "highscores"}}, [&](const ScoreAnswer& a) { got = a; });
    // Bounded, event-driven wait: a refused loopback connection ends quickly.
    for (int i = 0; i < 2000 && !got; ++i) {
        client.poll();
        // 2000 rounds of 5 ms limit the sleeping to about 10 seconds; the check before it skips
        // the last sleep once the answer is in.
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->success);
    EXPECT_EQ(got->errorcode, 1);
    EXPECT_FALSE(got->message.empty());
}

}  // namespace
}  // namespace tablaro
