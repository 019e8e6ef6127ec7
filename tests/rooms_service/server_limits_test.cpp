// The room server at its limits: connections per address, the handshake
// deadline, a full server with idle half-open connections, and a process out
// of file descriptors. It must refuse what is over a limit, keep /health and
// the players served, stay quiet and idle, and recover by itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/rooms/room_client.h"
#include "room_harness.h"
#include "server/rooms/room_server.h"
#include "support/raw_client.h"
#include "support/roomd_threads.h"

namespace tablaro::rooms::testing {
namespace {

using tablaro::testing::RawClient;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string HEALTH = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A /health request from source; its status, or 0 without an answer.
int health(uint16_t port, const char* source = "127.0.0.1") {
    RawClient c(port, source);
    if (!c.connected() || !c.send(HEALTH)) return 0;
    auto r = c.response(milliseconds(5000));
    return r ? r->status : 0;
}

// True when a WebSocket client gets its session within the time.
bool connects(uint16_t port, milliseconds wait = milliseconds(10000)) {
    Probe p;
    p.client = makeWebSocketClient("ws://127.0.0.1:" + std::to_string(port));
    p->setListener(&p);
    p->connect("v1");
    auto deadline = Clock::now() + wait;
    while (!p->isConnected() && p.count("disconnected:") == 0 && Clock::now() < deadline) {
        p->service();
        std::this_thread::sleep_for(milliseconds(2));
    }
    return p->isConnected();
}

class InProcessServer {
public:
    explicit InProcessServer(RoomServerConfig config) : server_(withQuietLog(std::move(config))) {
        port_ = server_.listen();
        server_.start();
    }
    ~InProcessServer() {
        server_.stop();
        server_.join();
    }
    uint16_t port() const { return port_; }
    RoomServer& server() { return server_; }
    size_t connectionsWithin(size_t wanted, milliseconds wait) {
        auto deadline = Clock::now() + wait;
        size_t n = server_.stats().connections;
        while (n != wanted && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
            n = server_.stats().connections;
        }
        return n;
    }

private:
    static RoomServerConfig withQuietLog(RoomServerConfig c) {
        c.threads = tablaro::testing::roomdThreads();
        c.logSink = [](const std::string&) {};
        return c;
    }
    RoomServer server_;
    uint16_t port_ = 0;
};

TEST(RoomServerLimits, a_full_address_is_refused_while_another_is_served) {
    RoomServerConfig config;
    config.maxConnectionsPerAddress = 2;
    InProcessServer s(config);
    RawClient a(s.port(), "127.0.0.1"), b(s.port(), "127.0.0.1");
    ASSERT_TRUE(a.connected() && b.connected());
    ASSERT_EQ(s.connectionsWithin(2, milliseconds(5000)), 2u);
    RawClient third(s.port(), "127.0.0.1");
    EXPECT_TRUE(third.closedWithin(milliseconds(5000))) << "a third connection of one address was kept";
    EXPECT_EQ(health(s.port(), "127.0.0.2"), 200);
    // Once one of its connections closes, the address is served again.
    a.close();
    ASSERT_EQ(s.connectionsWithin(1, milliseconds(5000)), 1u);
    EXPECT_EQ(health(s.port(), "127.0.0.1"), 200);
}

TEST(RoomServerLimits, a_handshake_that_stalls_is_cut_off_at_its_deadline) {
    RoomServerConfig config;
    config.handshakeTimeoutSeconds = 0.5;
    InProcessServer s(config);
    struct Case {
        const char* name;
        std::string sent;
    } cases[] = {
        {"nothing sent", ""},
        {"half a request line", "GET /hea"},
        {"an upgrade header that never ends",
         "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"},
    };
    std::vector<RawClient> clients;
    for (const auto& c : cases) {
        clients.emplace_back(s.port());
        ASSERT_TRUE(clients.back().send(c.sent)) << c.name;
    }
    auto begin = Clock::now();
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_TRUE(clients[i].closedWithin(milliseconds(5000))) << cases[i].name;
    }
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(4));
    EXPECT_EQ(s.connectionsWithin(0, milliseconds(5000)), 0u);
}

TEST(RoomServerLimits, when_full_the_oldest_half_open_connection_gives_way) {
    RoomServerConfig config;
    config.maxConnections = 20;
    InProcessServer s(config);
    std::vector<RawClient> idle;
    for (int i = 0; i < 40; ++i) idle.emplace_back(s.port());  // connect and say nothing
    ASSERT_EQ(s.connectionsWithin(20, milliseconds(5000)), 20u);
    // The first ones were closed to make room for the later ones.
    EXPECT_TRUE(idle.front().closedWithin(milliseconds(2000)));
    EXPECT_FALSE(idle.back().closedWithin(milliseconds(200)));
    // /health and a player still get in.
    EXPECT_EQ(health(s.port()), 200);
    EXPECT_TRUE(connects(s.port()));
}

// tablaro-roomd in a child process whose open-file limit (soft and hard) is
// `files`, its standard error collected in a pipe.
class LimitedRoomd {
public:
    LimitedRoomd(rlim_t files, std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        std::string exe = (std::filesystem::canonical("/proc/self/exe").parent_path() / "tablaro-roomd").string();
        args.insert(args.begin(), {exe, "--port", "0", "--log-level", "warning", "--threads",
                                   tablaro::testing::roomdThreadsArg()});
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            rlimit limit{files, files};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        err_ = err[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
        FILE* f = ::fdopen(out[0], "r");
        char line[256] = {};
        if (f && std::fgets(line, sizeof line, f)) {
            std::string text(line);
            if (auto colon = text.rfind(':'); colon != std::string::npos) port_ = std::stoi(text.substr(colon + 1));
        }
        out_ = f;
    }
    ~LimitedRoomd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
        if (err_ >= 0) ::close(err_);
    }
    uint16_t port() const { return static_cast<uint16_t>(port_); }
    // Processor time the process has used so far, user and system.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
        double utime = 0, stime = 0;
        fields >> utime >> stime;
        return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // What it wrote to standard error since the last call.
    std::string log() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) log_.append(buffer, static_cast<size_t>(n));
        return log_;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* out_ = nullptr;
    int err_ = -1;
    std::string log_;
};

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The counts of the "accept failed N time(s)" lines of a log, in order.
std::vector<uint64_t> acceptFailures(const std::string& log) {
    std::vector<uint64_t> counts;
    const std::string key = "accept failed ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        counts.push_back(std::strtoull(log.c_str() + at + key.size(), nullptr, 10));
    }
    return counts;
}

TEST(RoomServerLimits, out_of_descriptors_it_backs_off_stays_quiet_and_recovers) {
    // A socket limit far above the descriptors: the accepts themselves fail.
    LimitedRoomd roomd(64, {"--max-sockets", "1000"});
    ASSERT_GT(roomd.port(), 0) << "tablaro-roomd did not start";
    std::vector<RawClient> flood;
    for (int i = 0; i < 100; ++i) {
        flood.emplace_back(roomd.port());
        ASSERT_TRUE(flood.back().connected());
    }
    std::this_thread::sleep_for(milliseconds(500));
    double cpu0 = roomd.cpuSeconds();
    std::this_thread::sleep_for(milliseconds(3000));
    double used = roomd.cpuSeconds() - cpu0;
    EXPECT_LT(used, 0.3) << "the server spins while out of descriptors";
    std::string log = roomd.log();
    EXPECT_NE(log.find("accept failed"), std::string::npos) << log;
    EXPECT_LE(lines(log), 8u) << log;
    // The lines count the failures between them, and the pause grows: from
    // 50 ms, doubling up to a second, about ten tries fit in these 3.5 s (a
    // steady 50 ms would make seventy).
    auto tries = acceptFailures(log);
    EXPECT_GE(tries.size(), 2u) << "one line a second while it keeps failing\n" << log;
    uint64_t total = 0;
    for (uint64_t n : tries) total += n;
    EXPECT_GE(total, 3u) << log;
    EXPECT_LE(total, 20u) << "the pause between tries does not grow\n" << log;

    // Once the idle ones are gone, new connections are taken again.
    flood.clear();
    EXPECT_EQ(health(roomd.port()), 200);
    EXPECT_TRUE(connects(roomd.port()));
}

TEST(RoomServerLimits, at_a_small_descriptor_limit_health_and_players_still_get_in) {
    // The default socket limit follows the descriptors, so accepts never fail;
    // the idle half-open connections give way to newer ones.
    LimitedRoomd roomd(96, {});
    ASSERT_GT(roomd.port(), 0) << "tablaro-roomd did not start";
    std::vector<RawClient> flood;
    for (int i = 0; i < 150; ++i) {
        flood.emplace_back(roomd.port());
        ASSERT_TRUE(flood.back().connected());
    }
    std::this_thread::sleep_for(milliseconds(500));
    double cpu0 = roomd.cpuSeconds();
    std::this_thread::sleep_for(milliseconds(2000));
    EXPECT_LT(roomd.cpuSeconds() - cpu0, 0.3);
    EXPECT_EQ(health(roomd.port()), 200);
    EXPECT_TRUE(connects(roomd.port()));
    std::string log = roomd.log();
    EXPECT_EQ(log.find("accept failed"), std::string::npos) << log;
    EXPECT_LE(lines(log), 8u) << log;
}

// A WebSocket upgrade; the answer's status, or 0 without an answer. An upgraded
// connection (a session on the server) is kept in `into`.
int openSession(uint16_t port, std::vector<RawClient>& into) {
    RawClient c(port);
    if (!c.connected() ||
        !c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")) {
        return 0;
    }
    auto r = c.response(milliseconds(5000));
    if (!r) return 0;
    if (r->status == 101) into.push_back(std::move(c));
    return r->status;
}

TEST(RoomServerLimits, full_of_sessions_at_its_descriptor_limit_it_still_answers_health) {
    // Sessions never take the last slots: those stay for handshakes and /health.
    LimitedRoomd roomd(96, {});
    ASSERT_GT(roomd.port(), 0) << "tablaro-roomd did not start";
    std::vector<RawClient> sessions;
    int refused = 0;
    for (int i = 0; i < 100 && refused == 0; ++i) {
        int status = openSession(roomd.port(), sessions);
        if (status != 101) refused = status;
    }
    ASSERT_GE(sessions.size(), 32u) << "too few sessions opened";
    EXPECT_EQ(refused, 503) << "the upgrade past the sessions' share is turned away with an answer";
    EXPECT_EQ(health(roomd.port()), 200) << "with " << sessions.size() << " sessions open";
    // One leaves: a player gets its place.
    sessions.pop_back();
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_TRUE(connects(roomd.port()));
    std::string log = roomd.log();
    EXPECT_EQ(log.find("accept failed"), std::string::npos) << log;
    EXPECT_LE(lines(log), 8u) << log;
}

}  // namespace
}  // namespace tablaro::rooms::testing
