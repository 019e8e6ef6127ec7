// The tablaro-roomd binary itself: its help, a free port, health and SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/rooms/asio.h"
#include "platform/rooms/room_client.h"
#include "tests/support/prometheus_text.h"
#include "room_harness.h"

namespace tablaro::rooms::testing {
namespace {

// The binary lies beside the test executables in <build>/bin.
std::filesystem::path roomdPath() {
    // The link /proc/self/exe leads to the running test executable, so the lookup does not depend
    // on the working directory.
    return std::filesystem::canonical("/proc/self/exe").parent_path() / "tablaro-roomd";
}

// Whoever receives a Child has to fclose out and reap pid. When no pipe could be made, both keep
// their defaults, -1 and null.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Starts tablaro-roomd with args. Its standard output comes back through a pipe, where the
// start-up lines are read; its standard error is thrown away.
Child spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        close(fds[0]);
        std::vector<char*> argv;
        // Still finds the test's own directory, since until execv the forked child runs the same
        // executable.
        std::string exe = roomdPath().string();
        argv.push_back(exe.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    // The parent must give up its write end, or readAll would never see the end of the output,
    // even after the child is gone.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Waits at most 20 s for the child; its exit status, or -1.
int reap(pid_t pid) {
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        // Death by a signal counts as -1. A server that SIGTERM simply killed, without an orderly
        // shutdown, therefore fails the checks for status 0.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The time is up after 2000 rounds of 10 ms. The blocking waitpid then collects the killed
    // child, so no zombie stays behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Returns at end of file, which comes when the child has closed its output. It suits only runs
// that end by themselves; with a serving process it would block.
std::string readAll(FILE* f) {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

class RoomdBinary : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a build without the server
        // does not fail here.
        if (!std::filesystem::exists(roomdPath())) GTEST_SKIP() << "tablaro-roomd is not built";
    }
};

TEST_F(RoomdBinary, helpDocumentsEveryFlag) {
    Child c = spawn({"--help"});
    // The output is drained before reaping: a child blocked on a full pipe would never exit.
    std::string help = readAll(c.out);
    fclose(c.out);
    EXPECT_EQ(reap(c.pid), 0);
    for (const char* flag : {"--address", "--port", "--max-connections", "--max-rooms", "--max-members",
                             "--max-frame-bytes", "--max-content-bytes", "--event-rate", "--event-burst",
                             "--max-room-ttl-ms", "--max-keep-alive", "--max-backlog-bytes", "--log-level",
                             "--log-format", "--metrics-address", "--help", "/health", "SIGTERM"}) {
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    }
}

TEST_F(RoomdBinary, aBadFlagIsRefused) {
    Child c = spawn({"--log-level", "chatty"});
    readAll(c.out);
    fclose(c.out);
    EXPECT_NE(reap(c.pid), 0);
}

TEST_F(RoomdBinary, servesOnAFreePortAndStopsOnSigterm) {
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The start-up
    // line tells which one it was.
    Child c = spawn({"--port", "0"});
    char line[256] = {};
    ASSERT_TRUE(fgets(line, sizeof line, c.out)) << "no start-up line";
    std::string text(line);
    // The port follows the last colon; colons earlier in the line do not matter. A line ending in
    // ":40123" gives 40123, and stoi stops at the line end.
    auto colon = text.rfind(':');
    ASSERT_NE(colon, std::string::npos) << text;
    int port = std::stoi(text.substr(colon + 1));
    ASSERT_GT(port, 0);

    Probe p;
    p.client = makeWebSocketClient("ws://127.0.0.1:" + std::to_string(port));
    p->setListener(&p);
    p->connect("v1");
    // One deadline covers both loops, so connecting and later noticing the disconnect share the 20
    // s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!p->isConnected() && std::chrono::steady_clock::now() < deadline) {
        p->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(p->isConnected());

    kill(c.pid, SIGTERM);
    // Status 0 means the server shut down in order. The loop below then lets the client pick up
    // the reason the server sent before it exited.
    EXPECT_EQ(reap(c.pid), 0);
    fclose(c.out);
    while (p.count("disconnected:") == 0 && std::chrono::steady_clock::now() < deadline) {
        p->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(p.saw("disconnected:the service stops"));
}

// GET target on a fresh connection: the status and the body.
std::pair<int, std::string> httpGet(int port, const std::string& target) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code ec;
    http::read(stream, buffer, response, ec);
    return {static_cast<int>(response.result_int()), response.body()};
}

// Consumes exactly one line, so a second call reads the next start-up line. Gives -1 at the end of
// the output or for a line without a colon.
int portOf(FILE* out) {
    char line[256] = {};
    if (!fgets(line, sizeof line, out)) return -1;
    std::string text(line);
    auto colon = text.rfind(':');
    return colon == std::string::npos ? -1 : std::stoi(text.substr(colon + 1));
}

TEST_F(RoomdBinary, metricsAreOnTheMainPortOrOnlyOnTheirOwnAddress) {
    {
        Child c = spawn({"--port", "0", "--log-format", "json"});
        int port = portOf(c.out);
        ASSERT_GT(port, 0);
        auto [status, body] = httpGet(port, "/metrics");
        EXPECT_EQ(status, 200);
        EXPECT_NO_THROW(tablaro::testing::parsePrometheusText(body)) << body;
        // This process is fresh and nobody else has connected, so the gauge can only show the
        // request that reads it.
        EXPECT_NE(body.find("tablaro_rooms_connections 1\n"), std::string::npos) << "the scrape's own connection";
        kill(c.pid, SIGTERM);
        EXPECT_EQ(reap(c.pid), 0);
        fclose(c.out);
    }
    Child c = spawn({"--port", "0", "--metrics-address", "127.0.0.1:0"});
    // The order of these two calls matters: the main port is printed first, the metrics port on
    // the line after it.
    int port = portOf(c.out);
    int metricsPort = portOf(c.out);
    ASSERT_GT(port, 0);
    ASSERT_GT(metricsPort, 0);
    EXPECT_EQ(httpGet(port, "/metrics").first, 404);
    EXPECT_EQ(httpGet(port, "/health").first, 200);
    auto [status, body] = httpGet(metricsPort, "/metrics");
    EXPECT_EQ(status, 200);
    auto m = tablaro::testing::parsePrometheusText(body);
    // The /metrics request answered 404 and the /health request both count. The scrape on the
    // metrics address does not.
    EXPECT_EQ(m.count("tablaro_rooms_connections_accepted_total"), 2) << "the two requests on the main port";
    EXPECT_EQ(httpGet(metricsPort, "/health").first, 404) << "the metrics address serves the metrics only";
    kill(c.pid, SIGTERM);
    EXPECT_EQ(reap(c.pid), 0);
    fclose(c.out);
    Child bad = spawn({"--port", "0", "--metrics-address", "nowhere"});
    readAll(bad.out);
    fclose(bad.out);
    // The exact status tells a rejected address from a failed exec (127) and from a crash or a
    // hang (-1).
    EXPECT_EQ(reap(bad.pid), 2);
}

}  // namespace
}  // namespace tablaro::rooms::testing
