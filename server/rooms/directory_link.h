#pragma once
// The node's line to the room directory in Redis. hiredis is a blocking client, so
// every command runs on the link's own thread, never on the server's I/O thread;
// answers travel back through the post function the server gives (its I/O thread).
// The link beats the heartbeat, reconnects after Redis went away, and says when the
// node's rooms must be published again (Redis restarted or forgot the node).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct redisContext;

namespace tablaro::rooms::cluster {

struct RedisAddress {
    std::string host;
    int port = 6379;
    int database = 0;
};
// "redis://host:port[/database]"; nullopt when it is not one.
std::optional<RedisAddress> parseRedisUrl(const std::string& url);

struct LinkConfig {
    RedisAddress redis;
    std::string nodeId;
    std::string advertise;  // ws://host:port, what other nodes redirect clients to
    int heartbeatTtlMs = 3000;
    std::chrono::milliseconds commandTimeout{1000};
    std::chrono::milliseconds retryInterval{500};
};

class DirectoryLink {
public:
    using Reply = std::vector<std::string>;
    // nullopt: the directory could not be reached (or answered with an error).
    using Done = std::function<void(std::optional<Reply>)>;
    using Post = std::function<void(std::function<void()>)>;
    struct Events {
        std::function<void(bool up)> stateChanged;
        std::function<void()> republish;  // the directory lost this node's rooms
        std::function<void(const std::string&)> warn;
    };

    DirectoryLink(LinkConfig config, Post post, Events events);
    ~DirectoryLink();  // stops after the queued calls
    DirectoryLink(const DirectoryLink&) = delete;
    DirectoryLink& operator=(const DirectoryLink&) = delete;

    void start();
    void stop();
    // Runs the directory script's operation `args[0]` for this node with the rest
    // of args. done runs through post, or on the link's thread when direct.
    void call(std::vector<std::string> args, Done done, bool direct = false);
    // Beat at once rather than at the next interval (the node found itself forgotten).
    void beatSoon();
    bool up() const { return up_; }
    const LinkConfig& config() const { return config_; }

private:
    struct Job {
        std::vector<std::string> args;
        Done done;
        bool direct = false;
    };
    void loop();
    bool ensureConnected();
    void disconnect(const std::string& why);
    std::optional<Reply> run(const std::vector<std::string>& args);
    void beat();
    void setUp(bool up);

    LinkConfig config_;
    Post post_;
    Events events_;
    std::string sha_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool beatNow_ = false;
    std::thread thread_;
    // Link thread only.
    redisContext* ctx_ = nullptr;
    std::chrono::steady_clock::time_point lastAttempt_{};
    bool freshConnection_ = false;
    std::atomic<bool> up_{false};
};

}  // namespace tablaro::rooms::cluster
