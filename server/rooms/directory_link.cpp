/*
 * Runs the directory script in Redis for one node, on a single thread that uses the connection
 * until stop() has joined it. call() queues a job, loop() takes the jobs one by one in order,
 * run() turns each into a script call, and the reply goes back through post_ or directly on the
 * link's thread. Between jobs loop() sends the heartbeat, and a successful beat, not just a
 * connection, marks the link as up. Callers on other threads only change the queue and flags under
 * mutex_ and wake the thread.
 */
#include "server/rooms/directory_link.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <memory>

#include "server/rooms/directory_script.h"

namespace tablaro::rooms::cluster {

namespace {
// Splits into whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 µs.
timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// Passes lengths along with the pointers, so names and tokens may contain spaces or zero bytes.
// The result is null when the connection failed.
ReplyPtr command(redisContext* ctx, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return ReplyPtr(static_cast<redisReply*>(
        redisCommandArgv(ctx, static_cast<int>(argv.size()), argv.data(), lengths.data())));
}

// Nil and nested arrays become an empty string, so callers cannot tell them from an empty value.
std::string text(const redisReply* r) {
    switch (r->type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR: return std::string(r->str, r->len);
        case REDIS_REPLY_INTEGER: return std::to_string(r->integer);
        default: return {};
    }
}

bool parsePort(std::string_view s, int& out, int low, int high) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be a number: "6379x" fails on the leftover character, "70000" on the
    // upper bound of a port.
    return ec == std::errc() && end == s.data() + s.size() && out >= low && out <= high;
}
}  // namespace

// Cuts the address from the back: "cache:6380/2" after the scheme gives database 2, then port
// 6380, then host cache. A missing port or database keeps the defaults 6379 and 0.
std::optional<RedisAddress> parseRedisUrl(const std::string& url) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string_view rest(url);
    rest.remove_prefix(scheme.size());
    RedisAddress a;
    size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        std::string_view db = rest.substr(slash + 1);
        if (!db.empty() && !parsePort(db, a.database, 0, 1 << 20)) return std::nullopt;
        rest = rest.substr(0, slash);
    }
    size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && rest.find(']') == std::string_view::npos) {
        if (!parsePort(rest.substr(colon + 1), a.port, 1, 65535)) return std::nullopt;
        rest = rest.substr(0, colon);
    }
    // An address with user details before an @ is refused, as RedisAddress has no place for them.
    if (rest.empty() || rest.find('@') != std::string_view::npos) return std::nullopt;
    a.host = std::string(rest);
    return a;
}

DirectoryLink::DirectoryLink(LinkConfig config, Post post, Events events)
    : config_(std::move(config)), post_(std::move(post)), events_(std::move(events)) {}

DirectoryLink::~DirectoryLink() {
    // The thread must have ended before the context it uses is freed.
    stop();
    if (ctx_) redisFree(ctx_);
}

void DirectoryLink::start() {
    thread_ = std::thread([this] { loop(); });
}

void DirectoryLink::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which loop() needs to finish. A second stop() finds nothing
    // to join, so the destructor may follow an explicit call.
    if (thread_.joinable()) thread_.join();
}

void DirectoryLink::call(std::vector<std::string> args, Done done, bool direct) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(args), std::move(done), direct});
    }
    wake_.notify_one();
}

void DirectoryLink::beatSoon() {
    {
        std::lock_guard lock(mutex_);
        beatNow_ = true;
    }
    wake_.notify_one();
}

void DirectoryLink::loop() {
    // Three beats fit in one time-to-live: 3000 ms gives a beat every 1000 ms, so a single late
    // one does not unregister the node. Very small values are held at 50 ms.
    const auto interval = std::chrono::milliseconds(std::max(50, config_.heartbeatTtlMs / 3));
    // Already due, so the node registers as soon as the thread starts.
    auto nextBeat = std::chrono::steady_clock::now();
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextBeat, [&] { return stopping_ || beatNow_ || !jobs_.empty(); });
            // Jobs are looked at before stopping_, so calls queued before the stop, such as a
            // leave, still run.
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            } else if (stopping_) {
                return;
            }
        }
        // Runs with mutex_ released: a command can block until its timeout, and call() must not
        // hold up an I/O thread meanwhile.
        if (job) {
            auto reply = run(job->args);
            if (job->direct) {
                job->done(std::move(reply));
            } else {
                post_([done = std::move(job->done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
            }
        }
        bool due;
        {
            std::lock_guard lock(mutex_);
            // Checked after each single job, so a long queue cannot starve the heartbeat. Several
            // beatSoon() requests merge into one beat.
            due = beatNow_ || std::chrono::steady_clock::now() >= nextBeat;
            beatNow_ = false;
        }
        if (due && !stopping_) {
            beat();
            nextBeat = std::chrono::steady_clock::now() + interval;
        }
    }
}

bool DirectoryLink::ensureConnected() {
    if (ctx_) return true;
    auto now = std::chrono::steady_clock::now();
    // Limits how often a dead Redis is tried. With 500 ms, after an attempt refused at 0 ms a call
    // at 200 ms fails at once and one at 500 ms tries again.
    if (now - lastAttempt_ < config_.retryInterval) return false;
    lastAttempt_ = now;
    redisContext* ctx =
        redisConnectWithTimeout(config_.redis.host.c_str(), config_.redis.port, toTimeval(config_.commandTimeout));
    // hiredis reports most failures in a context that still has to be freed; null means it could
    // not even allocate one.
    if (!ctx || ctx->err) {
        if (ctx) redisFree(ctx);
        return false;
    }
    redisSetTimeout(ctx, toTimeval(config_.commandTimeout));
    if (config_.redis.database != 0) {
        auto r = command(ctx, {"SELECT", std::to_string(config_.redis.database)});
        if (!r || r->type == REDIS_REPLY_ERROR) {
            if (events_.warn) events_.warn("room directory: cannot select database: " + (r ? text(r.get()) : ""));
            redisFree(ctx);
            return false;
        }
    }
    auto loaded = command(ctx, {"SCRIPT", "LOAD", DIRECTORY_SCRIPT});
    if (!loaded || loaded->type != REDIS_REPLY_STRING) {
        if (events_.warn)
            events_.warn("room directory: cannot load the directory script: " + (loaded ? text(loaded.get()) : ""));
        redisFree(ctx);
        return false;
    }
    sha_ = text(loaded.get());
    // Stored only now, so a non-null ctx_ means that the database is selected and the script is
    // loaded.
    ctx_ = ctx;
    freshConnection_ = true;
    return true;
}

void DirectoryLink::disconnect(const std::string& why) {
    if (ctx_) {
        if (events_.warn) events_.warn("room directory unreachable: " + why);
        redisFree(ctx_);
        ctx_ = nullptr;
    }
    setUp(false);
}

void DirectoryLink::setUp(bool up) {
    // Only a real change is reported, so repeated beats or failures do not repeat the event.
    if (up_.exchange(up) == up) return;
    if (events_.stateChanged) post_([f = events_.stateChanged, up] { f(up); });
}

std::optional<DirectoryLink::Reply> DirectoryLink::run(const std::vector<std::string>& args) {
    if (!ensureConnected()) return std::nullopt;
    // Zero keys, then the operation, this node's id and the remaining arguments: the script reads
    // the operation as ARGV[1], the node as ARGV[2] and args[1] as ARGV[3].
    std::vector<std::string> argv{"EVALSHA", sha_, "0"};
    argv.push_back(args.empty() ? std::string() : args[0]);
    argv.push_back(config_.nodeId);
    argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    auto r = command(ctx_, argv);
    // Redis can lose its script cache while the connection lives on. EVAL sends the full source
    // and caches it again, so the next EVALSHA works.
    if (r && r->type == REDIS_REPLY_ERROR && text(r.get()).rfind("NOSCRIPT", 0) == 0) {
        argv[0] = "EVAL";
        argv[1] = DIRECTORY_SCRIPT;
        r = command(ctx_, argv);
    }
    // No reply means a broken or timed-out connection, which hiredis cannot use again. The script
    // may have run all the same, so nullopt does not prove that nothing changed.
    if (!r) {
        disconnect(ctx_->errstr[0] ? ctx_->errstr : "connection lost");
        return std::nullopt;
    }
    // An error reply fails this call alone; the connection stays in use.
    if (r->type == REDIS_REPLY_ERROR) {
        if (events_.warn) events_.warn("room directory refused " + argv[3] + ": " + text(r.get()));
        return std::nullopt;
    }
    Reply out;
    if (r->type == REDIS_REPLY_ARRAY) {
        for (size_t i = 0; i < r->elements; ++i) out.push_back(text(r->element[i]));
    } else {
        out.push_back(text(r.get()));
    }
    return out;
}

void DirectoryLink::beat() {
    // Read before run(), which may itself connect. freshConnection_ covers a connection that an
    // earlier job opened, and it stays set until a beat succeeds.
    bool fresh = !ctx_ || freshConnection_;
    auto reply = run({"beat", config_.advertise, std::to_string(config_.heartbeatTtlMs)});
    if (!reply || reply->empty() || (*reply)[0] != "ok") return;
    freshConnection_ = false;
    setUp(true);
    // After a new connection the node's rooms are published again: updates made while
    // Redis was away never reached it, and a restarted Redis knows nothing.
    bool forgotten = reply->size() < 2 || (*reply)[1] != "1";
    // Posted after the state change from setUp(), so the node learns that it is registered before
    // it is asked to publish its rooms.
    if ((fresh || forgotten) && events_.republish) post_(events_.republish);
}

}  // namespace tablaro::rooms::cluster
