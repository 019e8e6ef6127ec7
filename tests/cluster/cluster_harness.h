/*
 * Starts real server programs and drives them from the test's thread. RedisServer and Node each
 * own a Process, so their children end with them; a Node learns its port from its child's first
 * output line, while RedisServer is told its port and tries until it gets an answer. Cluster state
 * can be read from two sides: the directory's keys through RedisServer, and a node's own view
 * through its health answer. pump() services the clients whose callbacks fill the Player records,
 * and eventually() waits for conditions that change without the players.
 */
#pragma once
// What the cluster tests run: a redis-server and tablaro-roomd nodes as child
// processes on free loopback ports, a look into the directory through hiredis, and
// players (WebSocket room clients) pumped from the test's thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/room_client.h"
#include "tests/support/roomd_threads.h"

// Declared by hand because POSIX leaves that to the program; passing it on gives the children the
// test's environment.
extern char** environ;

namespace tablaro::testing::cluster {

using Clock = std::chrono::steady_clock;

// Resolves the running test binary through /proc, so the wanted program must lie in the same
// directory, whatever the working directory is.
inline std::string builtProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Searches PATH first and then the usual directories, and returns nothing when no executable is
// found, so the caller can decide what a missing program means.
inline std::optional<std::string> findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/bin:/usr/sbin:/usr/local/bin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An unset PATH makes the list start with a colon, which yields an empty first entry; it
        // is skipped and not taken as the current directory.
        if (dir.empty()) continue;
        auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// A port free at the time of asking (the kernel's pick for a socket closed at once).
inline uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel to choose one, and getsockname then reads the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A child process; its standard output is read line by line when captured, else dropped.
class Process {
public:
    Process(std::vector<std::string> args, bool capture) {
        int out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (capture && ::pipe(out) == 0) {
            // The child's standard output becomes the pipe's write end; the read end is closed
            // there because only the parent reads.
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            // Also taken when the pipe cannot be made. out_ then stays -1 and readLine() returns
            // an empty string at once.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        std::vector<char*> argv;
        // The pointers lead into args, which lives until the constructor returns, and the list
        // must end with a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so args[0] has to be a path to the program. It reports
        // failure by its return value, and pid_ = -1 then marks that there is no child.
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end; with it open, reading would never reach
        // end of file after the child exits.
        if (out[1] >= 0) ::close(out[1]);
        out_ = out[0];
    }
    ~Process() {
        // Kill first, then reap: without the signal, wait() could spend its whole limit on a
        // healthy child, and without the wait a zombie would remain.
        signal(SIGKILL);
        wait();
        if (out_ >= 0) ::close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Tells that a child was started and not yet reaped. One that exited by itself still counts as
    // running until wait() collects it.
    bool running() const { return pid_ > 0; }
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Waits for the process to end; false if it is still running after `limit`.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (pid_ <= 0) return true;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            // WNOHANG keeps the call from blocking, so the limit holds. Clearing pid_ after
            // reaping stops a later signal() from reaching an unrelated process that was given the
            // same id.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Returns what was read so far when the time runs out or the output ends, so an empty string
    // can mean a blank line, a silent child or no capture.
    std::string readLine(std::chrono::seconds limit) {
        std::string line;
        auto deadline = Clock::now() + limit;
        while (out_ >= 0 && Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            // Polling in steps of 100 ms lets the loop look at its deadline while the child is
            // silent.
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            // Reads one byte at a time so that nothing after the newline is taken from the pipe
            // and the next call starts on the next line.
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// A redis-server without persistence: the directory is rebuilt from the nodes.
class RedisServer {
public:
    RedisServer(std::string binary, uint16_t port) : binary_(std::move(binary)), port_(port) {}
    ~RedisServer() { ctx_.reset(); }

    // Call stop() before starting again: the new child is spawned before the old Process is
    // released, and both would want the same port.
    bool start() {
        process_ = std::make_unique<Process>(
            std::vector<std::string>{binary_, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                                     "--appendonly", "no", "--protected-mode", "no", "--daemonize", "no"},
            false);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            // The server needs a moment before it listens, so refused connections are retried
            // every 20 ms for up to 10 seconds.
            if (connect()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void stop() {
        ctx_.reset();
        if (!process_) return;
        process_->signal(SIGTERM);
        // Gives the server the default 10 seconds to end on SIGTERM; the reset below kills it if
        // it is still there.
        process_->wait();
        process_.reset();
    }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

    // One command; its answer flattened to strings (an array's items, or the value).
    std::vector<std::string> query(const std::vector<std::string>& args) {
        // Connects on demand, so queries work again after a stop() and start() without further
        // steps.
        if (!ctx_ && !connect()) return {};
        std::vector<const char*> argv;
        std::vector<size_t> len;
        for (auto& a : args) argv.push_back(a.data()), len.push_back(a.size());
        auto* r = static_cast<redisReply*>(redisCommandArgv(ctx_.get(), int(argv.size()), argv.data(), len.data()));
        std::vector<std::string> out;
        // A null reply means the connection broke, and hiredis cannot reuse such a context.
        // Dropping it makes the next query connect afresh; the caller sees the same empty result
        // as for a missing key.
        if (!r) {
            ctx_.reset();
            return out;
        }
        auto text = [](redisReply* x) -> std::string {
            if (x->type == REDIS_REPLY_INTEGER) return std::to_string(x->integer);
            // Error replies carry their text here as well, so a refused command returns its
            // message and not an empty result.
            if (x->str) return std::string(x->str, x->len);
            return {};
        };
        if (r->type == REDIS_REPLY_ARRAY) {
            for (size_t i = 0; i < r->elements; ++i) out.push_back(text(r->element[i]));
        } else if (r->type != REDIS_REPLY_NIL) {
            out.push_back(text(r));
        }
        freeReplyObject(r);
        return out;
    }
    // The id of the live node that advertises `url`; empty when none does.
    std::string nodeAt(const std::string& url) {
        for (const auto& id : query({"SMEMBERS", "tablaro:nodes"})) {
            // An id can still be in the set after its own key is gone. The GET then gives an empty
            // result and the id is passed over, so set membership alone does not make a node live.
            auto at = query({"GET", "tablaro:node:" + id});
            if (!at.empty() && at[0] == url) return id;
        }
        return {};
    }
    // The room keys whose hash names the node as theirs.
    std::vector<std::string> roomsHeldBy(const std::string& node) {
        std::vector<std::string> out;
        for (const auto& key : query({"KEYS", "tablaro:room:*"})) {
            auto owner = query({"HGET", key, "node"});
            if (!owner.empty() && owner[0] == node) out.push_back(key);
        }
        return out;
    }

private:
    struct Free {
        void operator()(redisContext* c) const { redisFree(c); }
    };
    bool connect() {
        // One second bounds both the connection attempt and, through redisSetTimeout, each later
        // command, so a hung server cannot block a test for good.
        timeval tv{1, 0};
        redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, tv);
        if (!c || c->err) {
            // hiredis returns an allocated context even when connecting failed, and it has to be
            // freed here.
            if (c) redisFree(c);
            return false;
        }
        redisSetTimeout(c, tv);
        // Stored before the PING, because query() would call connect() again if it found no
        // context.
        ctx_.reset(c);
        auto pong = query({"PING"});
        return !pong.empty() && pong[0] == "PONG";
    }
    std::string binary_;
    uint16_t port_;
    std::unique_ptr<Process> process_;
    std::unique_ptr<redisContext, Free> ctx_;
};

// The body of GET /health from a node; empty when it does not answer.
inline std::string health(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A node that accepts the connection but stays silent ends the read after two seconds.
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        // Asking the node to close the connection lets the read loop end at end of file and not at
        // the receive timeout.
        std::string req = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
            char buf[1024];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) reply.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // The blank line ends the headers, and the 4 skips its two line breaks. The status is not
    // looked at, so an error answer's body is returned too.
    auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// A tablaro-roomd node of the cluster at `redisUrl`.
class Node {
public:
    Node(const std::string& redisUrl, int ttlMs, std::vector<std::string> extra = {}) {
        // Port 0 lets each node take a free port, so several can run side by side without agreeing
        // on numbers beforehand.
        std::vector<std::string> args{builtProgram("tablaro-roomd"), "--address", "127.0.0.1", "--port", "0",
                                      "--log-level", "warning", "--cluster", redisUrl, "--advertise",
                                      "ws://127.0.0.1:0", "--cluster-ttl-ms", std::to_string(ttlMs),
                                      "--threads", tablaro::testing::roomdThreadsArg()};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<Process>(args, true);
        std::string line = process_->readLine(std::chrono::seconds(30));
        auto colon = line.rfind(':');
        // The port follows the last colon, so a line ending in ":40123" gives 40123. If the node
        // fails to start or says something else, port_ stays 0.
        if (line.find("listening on") != std::string::npos && colon != std::string::npos)
            port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }
    uint16_t port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    std::string health() const { return cluster::health(port_); }
    // A node that does not answer gives an empty body and so counts as not connected to the
    // directory.
    bool directoryUp() const { return health().find("\"directory\":\"up\"") != std::string::npos; }
    int rooms() const {
        std::string h = health();
        auto at = h.find("\"rooms\":");
        // Returns -1 without an answer, to keep that apart from 0 rooms. The 8 is the length of
        // the key with its quotes and colon, so "rooms":3 is read from the 3.
        return at == std::string::npos ? -1 : std::atoi(h.c_str() + at + 8);
    }
    Process& process() { return *process_; }

private:
    std::unique_ptr<Process> process_;
    uint16_t port_ = 0;
};

// A player of the tests: a WebSocket room client and what it saw.
struct Player : rooms::RoomListener {
    std::unique_ptr<rooms::RoomClient> client;
    std::string entry;  // the node it connected to
    // Quick-match behaviour: a random join of rooms of four, a new public room when
    // none has a seat, and another random join when creating failed.
    bool quickMatch = false;
    int created = 0;
    int joined = 0;
    size_t mostMembers = 0;
    std::vector<std::pair<rooms::FailureReason, std::string>> failures;
    std::string disconnected;
    std::vector<std::pair<int, rooms::EventContent>> events;  // sender, content

    // client is declared before entry and so is built first, while url still holds its text; the
    // move comes after.
    explicit Player(std::string url) : client(rooms::makeWebSocketClient(url)), entry(std::move(url)) {
        // The client is given this object's address, so a Player has to stay where it was
        // constructed.
        client->setListener(this);
    }
    rooms::RoomClient* operator->() { return client.get(); }

    void onConnectedToMaster() override {
        // The first join is asked for here, so quickMatch must be set before the player is pumped
        // to its connection.
        if (quickMatch) client->joinRandomRoom(4);
    }
    // The question mark replaces an empty reason, so a non-empty string always means that a
    // disconnection was reported.
    void onDisconnected(const std::string& why) override { disconnected = why.empty() ? "?" : why; }
    void onCreatedRoom() override { ++created; }
    void onJoinedRoom() override {
        ++joined;
        // Keeps the highest count seen, which later departures do not lower.
        mostMembers = std::max(mostMembers, client->members().size());
    }
    void onPlayerEnteredRoom(const rooms::Member&) override {
        mostMembers = std::max(mostMembers, client->members().size());
    }
    void onJoinRandomFailed(rooms::FailureReason r, const std::string& why) override {
        failures.emplace_back(r, why);
        // A failed random join leads to creating a room, and a failed creation leads back to a
        // random join, so the two alternate until one succeeds. Each failure is recorded on the
        // way.
        if (quickMatch) client->createRoom(std::nullopt, {true, true, 4, 0});
    }
    void onJoinRoomFailed(rooms::FailureReason r, const std::string& why) override { failures.emplace_back(r, why); }
    void onCreateRoomFailed(rooms::FailureReason r, const std::string& why) override {
        failures.emplace_back(r, why);
        if (quickMatch) client->joinRandomRoom(4);
    }
    void onEvent(uint8_t, const rooms::EventContent& content, int sender) override {
        events.emplace_back(sender, content);
    }
    bool sawEvent(int sender, int32_t value) const {
        for (const auto& [s, c] : events) {
            // The type is tested first because std::get throws when the content holds another
            // type.
            if (s == sender && std::holds_alternative<int32_t>(c) && std::get<int32_t>(c) == value) return true;
        }
        return false;
    }
};

// Services every player until done() holds; false after `limit`.
inline bool pump(const std::vector<Player*>& players, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        // Players are serviced before the condition is tested, so done() sees the newest
        // callbacks. A player left out of the list makes no progress here.
        for (auto* p : players) p->client->service();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits for a condition that needs no pumping.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look catches a condition that came true during the final sleep, and makes a limit
    // of zero still test once.
    return done();
}

}  // namespace tablaro::testing::cluster
