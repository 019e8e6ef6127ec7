#include "server/rooms/room_server.h"

#include "platform/rooms/asio.h"
#include "platform/rooms/overload.h"
#include "server/rooms/room_metrics.h"
#include "server/rooms/ws_frames.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "server/common/cores.h"
#include "server/net/address_limits.h"
#include "server/net/log_throttle.h"

namespace tablaro::rooms {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {
constexpr auto CLOSE_TIMEOUT = std::chrono::seconds(3);
constexpr auto TICK = std::chrono::milliseconds(250);
// Connections still in their HTTP handshake, beyond the session limit.
constexpr size_t HANDSHAKE_ALLOWANCE = 64;
// Descriptors kept free of connections: the listener, the log, the resolver; and
// each I/O thread's own (its epoll and wake-up descriptors).
constexpr size_t DESCRIPTOR_RESERVE = 32;
constexpr size_t DESCRIPTORS_PER_THREAD = 3;
// Connections closed to make room whose threads have not let them go yet: at this
// many, accepting waits for them, so the descriptors stay within the limit.
constexpr size_t EVICTIONS_AT_ONCE = 4;
// Connection slots WebSocket sessions may never take (a sixteenth of the limit, 1
// to 16): they stay for handshakes and /health, so a server whose descriptors are
// all held by players still answers its health check and can turn clients away
// with a clear answer.
size_t handshakeReserve(size_t connectionLimit) {
    return std::clamp<size_t>(connectionLimit / 16, 1, 16);
}
constexpr auto ACCEPT_PAUSE_FIRST = std::chrono::milliseconds(50);
constexpr auto ACCEPT_PAUSE_LONGEST = std::chrono::seconds(1);
// Bytes one thread reads from the sockets at a time (shared by its connections).
constexpr size_t READ_CHUNK = 64 * 1024;
// Reads of one connection in a row before the others of its thread get a turn.
constexpr int READS_PER_TURN = 4;
// Queue slots a connection keeps between writes; more are given back.
constexpr size_t KEPT_SLOTS = 32;
// A random join may follow the rooms from thread to thread this often.
constexpr int MOST_MOVES = 4;

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

const char* levelName(RoomCore::LogLevel level) {
    switch (level) {
        case RoomCore::LogLevel::Error: return "error";
        case RoomCore::LogLevel::Warning: return "warning";
        case RoomCore::LogLevel::Info: return "info";
        case RoomCore::LogLevel::Debug: return "debug";
    }
    return "?";
}

// The thread that holds rooms named `name` of game version `version`.
size_t threadOf(const std::string& version, const std::string& name, size_t threads) {
    if (threads <= 1) return 0;
    size_t h = std::hash<std::string>{}(version);
    h ^= std::hash<std::string>{}(name) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h % threads;
}

// The room a named operation is about, or nullptr when it names none.
const std::string* namedRoom(const wire::ClientMessage& m) {
    if (auto* j = std::get_if<wire::JoinRoom>(&m)) return &j->name;
    if (auto* j = std::get_if<wire::JoinOrCreateRoom>(&m)) return j->name.empty() ? nullptr : &j->name;
    if (auto* c = std::get_if<wire::CreateRoom>(&m)) return c->name.empty() ? nullptr : &c->name;
    return nullptr;
}

// A descriptor on its way to another thread; closed if it never gets there.
struct Descriptor {
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int take() { return std::exchange(fd, -1); }
    int fd;
};

// One encoded server frame, shared by every connection it goes to.
struct OutFrame {
    std::string bytes;  // header and payload
    size_t header = 0;
    bool message = false;  // a message of the room protocol (not a control frame)
    std::string_view payload() const { return std::string_view(bytes).substr(header); }
};
using Frame = std::shared_ptr<const OutFrame>;

Frame makeFrame(std::string bytes, bool message = false) {
    auto f = std::make_shared<OutFrame>();
    f->header = ws::headerSize(bytes);
    f->bytes = std::move(bytes);
    f->message = message;
    return f;
}

Frame encodeFrame(const wire::ServerMessage& message) {
    return makeFrame(ws::frame(ws::Binary, wire::encode(message)), true);
}

}  // namespace

class Conn;

namespace {
// Counts one received frame and the time it took, however its handling ends.
struct FrameTimer {
    FrameTimer(RoomMetrics& m, size_t b) : metrics(m), bytes(b), started(std::chrono::steady_clock::now()) {}
    ~FrameTimer() {
        metrics.received(bytes, raised,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;
    RoomMetrics& metrics;
    size_t bytes;
    std::chrono::steady_clock::time_point started;
    bool raised = false;
};

// The rooms of every thread as random joins see them: which thread holds each,
// and which is oldest. Touched when a room's members or flags change, never per
// event; a lock, since every thread's rooms report here.
class RoomRegistry {
public:
    struct Place {
        size_t thread = 0;
        std::string name;
    };
    void update(size_t thread, const RoomCore::RoomView& v) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto key = std::make_pair(v.version, v.name);
        if (v.removed) {
            rooms_.erase(key);
            return;
        }
        auto [it, fresh] = rooms_.try_emplace(key);
        if (fresh) it->second.serial = next_++;
        it->second.thread = thread;
        it->second.options = v.options;
        it->second.members = v.members;
        it->second.seatCap = v.seatCap;
    }
    // The oldest open, visible room of version with a free seat (and maxPlayers
    // seats when that is not 0).
    std::optional<Place> best(const std::string& version, int maxPlayers) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry* found = nullptr;
        const std::string* name = nullptr;
        for (auto it = rooms_.lower_bound({version, ""}); it != rooms_.end() && it->first.first == version; ++it) {
            const Entry& e = it->second;
            bool fits = e.options.isVisible && e.options.isOpen &&
                        (maxPlayers == 0 || e.options.maxPlayers == maxPlayers) && e.members < e.seatCap;
            if (fits && (!found || e.serial < found->serial)) {
                found = &e;
                name = &it->first.second;
            }
        }
        if (!found) return std::nullopt;
        return Place{found->thread, *name};
    }

private:
    struct Entry {
        uint64_t serial = 0;
        size_t thread = 0;
        RoomOptions options;
        int members = 0;
        int seatCap = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Entry> rooms_;
    uint64_t next_ = 1;
};
}  // namespace

// One I/O thread: its io_context, its rooms (a core of their own) and the
// connections whose I/O runs here. Everything in it is touched by its thread only.
struct Worker final : RoomCore::Sink, RoomCore::Directory {
    Worker(RoomServer::Impl& server, size_t index);

    void deliver(SessionId session, const wire::ServerMessage& message) override;
    void deliverToAll(const std::vector<SessionId>& sessions, const wire::ServerMessage& message) override;
    void close(SessionId session, ErrorCode code, const std::string& reason) override;
    bool route(SessionId session, const wire::ClientMessage& operation) override;
    void roomChanged(const RoomCore::RoomView& room) override;

    void onTick();
    void beginShutdown();
    void forget(uint64_t number, SessionId session);
    // Takes a connection (and its session) that arrived from another thread.
    void arrive(std::shared_ptr<Conn> conn, std::shared_ptr<Descriptor> fd, std::shared_ptr<RoomCore::Handover> session,
                std::function<void(Worker&, SessionId)> then);

    RoomServer::Impl& s;
    const size_t index;
    net::io_context ioc{1};
    RoomCore core;
    net::steady_timer tick;
    net::steady_timer shutdownGuard;
    bool stopping = false;
    std::unordered_map<uint64_t, std::shared_ptr<Conn>> conns;  // every connection of this thread
    std::unordered_map<SessionId, Conn*> bySession;
    std::unordered_map<SessionId, int> moves;  // sessions that arrived for a random join, and how often they moved
    std::vector<char> scratch;                  // what this thread's connections read goes here first
    std::unique_ptr<ClusterNode> cluster;
    std::thread thread;
};

struct RoomServer::Impl {
    explicit Impl(RoomServerConfig c)
        : config(std::move(c)),
          threads(config.threads ? config.threads : tablaro::servers::coresToRun()),
          census(std::make_shared<RoomCore::Census>()),
          addresses({0, config.maxConnectionsPerAddress, 0, 1}) {
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < threads; ++i) workers.push_back(std::make_unique<Worker>(*this, i));
        acceptor.emplace(workers[0]->ioc);
        acceptPause.emplace(workers[0]->ioc);
    }
    ~Impl() {
        // The cluster's node objects go first (the first one, which owns the link,
        // last), while every core they drive is still there.
        for (size_t i = workers.size(); i-- > 0;) workers[i]->cluster.reset();
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() + offset.load();
    }
    void log(RoomCore::LogLevel level, const std::string& line) {
        if (level > config.logLevel) return;
        std::string text = formatLogLine(config.logFormat, logClockMs(), levelName(level), line);
        std::lock_guard<std::mutex> lock(logMutex);
        if (config.logSink) {
            config.logSink(text);
        } else {
            std::cerr << text << std::endl;
        }
    }

    void accept();
    void admit(tcp::socket socket, Worker& to);
    // A connection asking for the WebSocket upgrade becomes a session if the
    // sessions leave the handshake reserve free; it then leaves the handshakes.
    // Refused: how many refusals to report now (0: none yet), counted under the lock.
    bool takeSessionSlot(uint64_t number, uint64_t& report) {
        std::lock_guard<std::mutex> lock(admission);
        const size_t sessions = live - handshaking.size() - evicting.size();
        if (connectionLimit > 1 && sessions >= connectionLimit - handshakeReserve(connectionLimit)) {
            report = sessionRefusals.note();
            return false;
        }
        handshaking.erase(number);
        return true;
    }
    std::string metricsText() {
        size_t open;
        {
            std::lock_guard<std::mutex> lock(admission);
            open = live;
        }
        return metrics.text(open, static_cast<size_t>(census->sessions.load()),
                            static_cast<size_t>(census->rooms.load()), static_cast<size_t>(census->members.load()));
    }
    void joinCluster(uint16_t port);
    // Runs f on every I/O thread and waits for them all (from outside them).
    void onEveryThread(const std::function<void(Worker&)>& f);
    // Called by a thread whose connections are all gone after the stop.
    void threadDone();

    RoomServerConfig config;
    const size_t threads;
    std::shared_ptr<RoomCore::Census> census;
    tablaro::net::AddressLimits addresses;
    RoomMetrics metrics;
    RoomRegistry registry;
    std::chrono::steady_clock::time_point start;
    std::atomic<double> offset{0};  // test clock
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::mutex logMutex;
    std::vector<std::unique_ptr<Worker>> workers;

    // The first thread's: accepting and admitting.
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptPause;  // after a failed accept (out of descriptors)
    std::chrono::steady_clock::duration acceptPauseNext = ACCEPT_PAUSE_FIRST;
    tablaro::net::LogThrottle acceptWarnings;
    tablaro::net::LogThrottle refusalWarnings;
    tablaro::net::LogThrottle sessionRefusals;  // under the admission lock
    size_t connectionLimit = 0;  // set by listen()
    uint64_t nextConn = 1;
    size_t nextWorker = 0;

    // Counts of every thread's connections, kept under this lock: a connection is
    // admitted on the first thread and forgotten on its own.
    std::mutex admission;
    size_t live = 0;                 // open connections
    std::set<uint64_t> evicting;     // closed to make room, not yet forgotten
    bool acceptHeld = false;         // accepting waits for the evictions under way
    std::map<uint64_t, std::pair<std::weak_ptr<Conn>, Worker*>> handshaking;  // before their session, oldest first
};

// One client connection: an HTTP request first (health check or WebSocket
// upgrade), then binary frames both ways. It belongs to one thread at a time.
class Conn : public std::enable_shared_from_this<Conn> {
public:
    Conn(Worker& worker, tcp::socket socket, uint64_t number, tablaro::net::AddressLimits::Slot slot)
        : w_(&worker), number_(number), slot_(std::move(slot)) {
        stream_.emplace(std::move(socket));
    }

    uint64_t number() const { return number_; }
    SessionId session() const { return session_; }
    void dropSession() { session_ = 0; }

    void start() {
        parser_ = std::make_unique<http::request_parser<http::empty_body>>();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(1024);
        stream_->expires_after(seconds(server().config.handshakeTimeoutSeconds));
        reading_ = true;
        http::async_read(*stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->reading_ = false;
            if (ec) return self->gone();
            self->onRequest();
        });
    }

    void queue(const Frame& frame) {
        if (closing_ || overflowed_ || !sock_) return;
        if (queued_ + frame->bytes.size() > server().config.maxQueuedBytes) {
            // A reader too slow for its room: drop it rather than hold the room back.
            overflowed_ = true;
            server().log(RoomCore::LogLevel::Warning,
                         "connection " + std::to_string(number_) + " dropped: output backlog over the limit");
            net::post(w_->ioc, [self = shared_from_this()] {
                if (self->session_) {
                    SessionId id = self->session_;
                    self->session_ = 0;
                    self->w_->bySession.erase(id);
                    self->w_->core.closeSession(id, self->server().now());
                }
                self->abort();
            });
            return;
        }
        queued_ += frame->bytes.size();
        if (frame->message) server().metrics.queued(frame->payload());
        queue_.push_back(frame);
        // Everything queued while this turn of the thread runs goes out in one write.
        if (!writing_ && !flushPosted_) {
            flushPosted_ = true;
            net::post(w_->ioc, [self = shared_from_this()] {
                self->flushPosted_ = false;
                self->writeQueued();
            });
        }
    }

    void closeAfterFlush(uint16_t code, const std::string& reason) {
        if (closing_) return;
        if (!sock_) return abort();
        queue(makeFrame(ws::closeFrame(code, reason.substr(0, 120))));
        closing_ = true;
        if (!writing_ && !flushPosted_) writeQueued();
    }

    // Closed to make room for a newer connection.
    void evict() { abort(); }

    // Closes the socket at once. A pending read then fails and forgets the
    // connection; without one it is forgotten here.
    void abort() {
        beast::error_code ignored;
        if (sock_) {
            sock_->close(ignored);
        } else if (stream_) {
            stream_->socket().close(ignored);
        }
        if (closeTimer_) closeTimer_->cancel();
        if (!reading_) gone();
    }

    // Takes the connection and its session (in no room) to thread `to`, where
    // `then` runs with its new session id. Starts once nothing is under way here.
    void moveTo(Worker& to, std::function<void(Worker&, SessionId)> then) {
        moving_ = true;
        moveTarget_ = &to;
        moveThen_ = std::move(then);
        // It goes once the turn that asked for it ends (never from inside the core):
        // the reading turn under way, a write finishing, or the wait cut short here.
        if (reading_) {
            beast::error_code ignored;
            sock_->cancel(ignored);
        }
    }

    // On the new thread: the connection's state as it left the old one. False
    // when the socket cannot be taken in here (the descriptor is then closed).
    bool landed(Worker& here, Descriptor& fd) {
        w_ = &here;
        sock_.emplace(here.ioc);
        beast::error_code ec;
        sock_->assign(v6_ ? tcp::v6() : tcp::v4(), fd.fd, ec);
        if (ec) {
            server().log(RoomCore::LogLevel::Warning,
                         "connection " + std::to_string(number_) + " lost moving to its room's thread: " + ec.message());
            sock_.reset();
            return false;
        }
        fd.take();
        sock_->non_blocking(true, ec);
        return true;
    }
    void setSession(SessionId id) { session_ = id; }
    // Goes on reading after a move: first what was read before it, then the socket.
    void resume() {
        if (closing_ || forgotten_) return;
        net::post(w_->ioc, [self = shared_from_this()] { self->onReadable(); });
    }

private:
    RoomServer::Impl& server() { return w_->s; }

    void onRequest() {
        auto& req = parser_->get();
        if (websocket::is_upgrade(req)) {
            if (server().stopping) return abort();
            if (uint64_t report = 0; !server().takeSessionSlot(number_, report)) {
                server().metrics.refused("too_many_sessions");
                if (report) {
                    server().log(RoomCore::LogLevel::Warning, "refused " + std::to_string(report) +
                                                                  " WebSocket upgrade(s): too many connections");
                }
                return respond(http::status::service_unavailable, "text/plain", "too many connections\n");
            }
            handshake_ = std::make_unique<websocket::stream<beast::tcp_stream&>>(*stream_);
            // The TCP stream's deadline, set for the whole handshake, bounds it.
            handshake_->set_option(websocket::stream_base::timeout{
                websocket::stream_base::none(), websocket::stream_base::none(), false});
            reading_ = true;
            handshake_->async_accept(req, [self = shared_from_this()](beast::error_code ec) {
                self->reading_ = false;
                if (ec) return self->gone();
                self->onOpen();
            });
            return;
        }
        // Plain HTTP: the health check, nothing else.
        auto& s = server();
        if (req.method() == http::verb::get && req.target() == "/health") {
            return respond(http::status::ok, "application/json",
                           "{\"status\":\"" + std::string(s.stopping ? "stopping" : "ok") +
                               "\",\"connections\":" + std::to_string(s.census->sessions.load()) +
                               ",\"rooms\":" + std::to_string(s.census->rooms.load()) +
                               (w_->cluster ? std::string(",\"directory\":\"") +
                                                  (w_->cluster->directoryUp() ? "up" : "down") + "\""
                                            : std::string()) +
                               "}\n");
        }
        if (req.method() == http::verb::get && s.config.metricsOnMainPort &&
            req.target().substr(0, req.target().find('?')) == "/metrics") {
            return respond(http::status::ok, metrics::TEXT_CONTENT_TYPE, s.metricsText());
        }
        respond(http::status::not_found, "text/plain", "not found\n");
    }

    // Answers the HTTP request and ends the connection.
    void respond(http::status status, const char* contentType, std::string body) {
        response_ = std::make_unique<http::response<http::string_body>>();
        auto& response = *response_;
        response.version(parser_->get().version());
        response.keep_alive(false);
        response.set(http::field::server, "tablaro-roomd");
        response.result(status);
        response.set(http::field::content_type, contentType);
        response.body() = std::move(body);
        response.set("X-Content-Type-Options", "nosniff");
        response.prepare_payload();
        http::async_write(*stream_, response, [self = shared_from_this()](beast::error_code, size_t) {
            beast::error_code ignored;
            self->stream_->socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->gone();
        });
    }

    void onOpen() {
        // From here on the connection keeps only its socket and what it has not
        // handled yet: an idle member costs little.
        stream_->expires_never();
        tcp::socket socket = stream_->release_socket();
        handshake_.reset();
        stream_.reset();
        parser_.reset();
        auto rest = buffer_.data();
        pending_.assign(static_cast<const char*>(rest.data()), rest.size());
        buffer_ = beast::flat_buffer();
        sock_.emplace(std::move(socket));
        beast::error_code ignored;
        sock_->non_blocking(true, ignored);
        v6_ = sock_->local_endpoint(ignored).address().is_v6();
        {
            std::lock_guard<std::mutex> lock(server().admission);
            server().handshaking.erase(number_);
        }
        auto id = w_->core.openSession(server().now());
        if (!id) {
            queue(encodeFrame(wire::ServerMessage{wire::Error{ErrorCode::ServerFull, "the service is full"}}));
            closeAfterFlush(ws::CLOSE_TRY_AGAIN_LATER, "the service is full");
            return;
        }
        session_ = *id;
        w_->bySession[session_] = this;
        server().log(RoomCore::LogLevel::Debug, "connection " + std::to_string(number_) + " is session " +
                                                    std::to_string(session_));
        onReadable();
    }

    void waitReadable() {
        reading_ = true;
        sock_->async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            self->reading_ = false;
            if (self->moving_) return self->tryMove();
            if (ec) return self->gone();
            self->onReadable();
        });
    }

    // Reads what the socket holds (into the thread's buffer, after what is left of
    // the last read) and handles every whole frame.
    void onReadable() {
        if (forgotten_ || !sock_) return;
        if (moving_) return tryMove();
        auto& buf = w_->scratch;
        for (int turn = 0; turn < READS_PER_TURN; ++turn) {
            size_t have = pending_.size();
            if (buf.size() < have + READ_CHUNK) buf.resize(have + READ_CHUNK);
            std::memcpy(buf.data(), pending_.data(), have);
            std::string().swap(pending_);
            beast::error_code ec;
            size_t room = buf.size() - have;
            size_t n = sock_->read_some(net::buffer(buf.data() + have, room), ec);
            if (ec == net::error::would_block || ec == net::error::try_again) {
                n = 0;
                ec = {};
            } else if (ec) {
                return gone();
            }
            size_t used = handleFrames(buf.data(), have + n);
            if (used < have + n) pending_.assign(buf.data() + used, have + n - used);
            if (forgotten_) return;
            if (moving_) return tryMove();
            if (n == 0) return waitReadable();  // the socket is empty: wait for more
            if (n < room && !closing_) return waitReadable();
        }
        // A busy client: let the others of this thread have their turn.
        net::post(w_->ioc, [self = shared_from_this()] { self->onReadable(); });
    }

    // Handles the whole frames at the start of data; returns the bytes they took.
    size_t handleFrames(char* data, size_t size) {
        size_t at = 0;
        while (at < size && !forgotten_ && !moving_) {
            if (closing_) return size;  // after our close only the peer's end matters
            ws::Frame f;
            size_t used = 0;
            const char* why = "";
            size_t most = static_cast<size_t>(server().config.limits.maxFrameBytes);
            auto r = ws::readFrame(data + at, size - at, most, f, used, why);
            if (r == ws::ReadResult::NeedMore) break;
            if (r == ws::ReadResult::Bad) {
                server().log(RoomCore::LogLevel::Info,
                             "connection " + std::to_string(number_) + " broke the WebSocket framing: " + why);
                failSession();
                closeAfterFlush(ws::CLOSE_PROTOCOL_ERROR, why);
                return size;
            }
            if (r == ws::ReadResult::TooBig) {
                tooBig();
                return size;
            }
            at += used;
            switch (f.opcode) {
                case ws::Ping: queue(makeFrame(ws::frame(ws::Pong, f.payload))); continue;
                case ws::Pong: continue;
                case ws::Close:
                    // The peer ends: answer its close and let it go.
                    failSession();
                    closeAfterFlush(ws::CLOSE_NORMAL, "");
                    return size;
                case ws::Text:
                case ws::Binary:
                    if (inMessage_) {
                        failSession();
                        closeAfterFlush(ws::CLOSE_PROTOCOL_ERROR, "a new message inside a fragmented one");
                        return size;
                    }
                    if (f.fin) {
                        onMessage(f.opcode == ws::Binary, f.payload);
                        continue;
                    }
                    inMessage_ = true;
                    messageBinary_ = f.opcode == ws::Binary;
                    message_.assign(f.payload);
                    continue;
                case ws::Continuation:
                    if (!inMessage_) {
                        failSession();
                        closeAfterFlush(ws::CLOSE_PROTOCOL_ERROR, "a continuation without a message");
                        return size;
                    }
                    if (message_.size() + f.payload.size() > most) {
                        tooBig();
                        return size;
                    }
                    message_.append(f.payload);
                    if (f.fin) {
                        inMessage_ = false;
                        std::string whole;
                        whole.swap(message_);
                        onMessage(messageBinary_, whole);
                    }
                    continue;
            }
        }
        return at;
    }

    void tooBig() {
        server().log(RoomCore::LogLevel::Info, "connection " + std::to_string(number_) + " sent an oversized frame");
        failSession();
        closeAfterFlush(ws::CLOSE_TOO_BIG, "message too big");
    }

    // The session ends with the connection (it leaves its room now).
    void failSession() {
        if (!session_) return;
        SessionId id = session_;
        session_ = 0;
        w_->bySession.erase(id);
        w_->core.closeSession(id, server().now());
    }

    void onMessage(bool binary, std::string_view frame) {
        auto& s = server();
        FrameTimer timing(s.metrics, frame.size());
        if (!binary) return reject("text frames are not spoken here");
        auto decoded = wire::decodeClient(frame);
        if (decoded.unknownKind) {
            queue(encodeFrame(wire::ServerMessage{wire::Error{ErrorCode::UnknownKind, decoded.error}}));
        } else if (!decoded.message) {
            return reject(decoded.error);
        } else if (session_) {
            timing.raised = std::holds_alternative<wire::RaiseEvent>(*decoded.message);
            w_->core.handle(session_, *decoded.message, s.now());
        }
    }

    // A frame that does not decode ends the connection.
    void reject(const std::string& why) {
        server().log(RoomCore::LogLevel::Info,
                     "connection " + std::to_string(number_) + " sent a bad frame: " + why);
        queue(encodeFrame(wire::ServerMessage{wire::Error{ErrorCode::BadFrame, why}}));
        failSession();
        closeAfterFlush(ws::CLOSE_POLICY_ERROR, "bad frame");
    }

    void writeQueued() {
        if (writing_ || queue_.empty() || !sock_) {
            if (!writing_ && queue_.empty()) afterWrites();
            return;
        }
        writing_ = true;
        sending_.swap(queue_);
        buffers_.clear();
        buffers_.reserve(sending_.size());
        for (const auto& f : sending_) buffers_.emplace_back(f->bytes.data(), f->bytes.size());
        net::async_write(*sock_, buffers_, [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->writing_ = false;
            size_t payload = 0;
            for (const auto& f : self->sending_) payload += f->message ? f->payload().size() : 0;
            // What a burst grew is given back, so a member idle after it costs little again.
            self->sending_.clear();
            if (self->sending_.capacity() > KEPT_SLOTS) std::vector<Frame>().swap(self->sending_);
            if (self->buffers_.capacity() > KEPT_SLOTS) std::vector<net::const_buffer>().swap(self->buffers_);
            if (ec) return self->abort();
            self->server().metrics.written(payload);
            self->queued_ -= n;
            if (!self->queue_.empty()) return self->writeQueued();
            self->afterWrites();
        });
    }

    // Nothing is left to write.
    void afterWrites() {
        if (forgotten_) return;
        if (moving_) return tryMove();
        if (closing_ && !closeStarted_) {
            // Our close frame is out: wait for the peer to end the connection, a few
            // seconds at most.
            closeStarted_ = true;
            beast::error_code ignored;
            sock_->shutdown(tcp::socket::shutdown_send, ignored);
            closeTimer_ = std::make_unique<net::steady_timer>(w_->ioc, CLOSE_TIMEOUT);
            closeTimer_->async_wait([self = shared_from_this()](beast::error_code ec) {
                if (!ec) self->abort();
            });
            if (!reading_) drainUntilEnd();
        }
    }

    // After our close: reads and drops what comes until the peer ends.
    void drainUntilEnd() {
        if (forgotten_ || !sock_ || !sock_->is_open()) return;
        char sink[512];
        for (;;) {
            beast::error_code ec;
            sock_->read_some(net::buffer(sink), ec);
            if (ec == net::error::would_block || ec == net::error::try_again) break;
            if (ec) return abort();
        }
        reading_ = true;
        sock_->async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            self->reading_ = false;
            if (ec) return self->gone();
            self->drainUntilEnd();
        });
    }

    void tryMove() {
        if (!moving_ || reading_ || writing_ || flushPosted_ || forgotten_) return;
        if (closing_ || !sock_ || !sock_->is_open()) {
            moving_ = false;
            return abort();
        }
        Worker& from = *w_;
        Worker& to = *moveTarget_;
        moving_ = false;
        std::shared_ptr<RoomCore::Handover> parcel = from.core.handOver(session_);
        if (!parcel) return abort();
        from.bySession.erase(session_);
        session_ = 0;
        auto fd = std::make_shared<Descriptor>(sock_->release());
        sock_.reset();
        auto self = shared_from_this();
        from.conns.erase(number_);
        net::post(to.ioc, [&to, self, fd, parcel, then = std::move(moveThen_)]() mutable {
            to.arrive(std::move(self), std::move(fd), std::move(parcel), std::move(then));
        });
    }

public:
    void gone() {
        if (forgotten_) return;
        auto self = shared_from_this();  // forget() lets go of the thread's reference
        forgotten_ = true;
        if (closeTimer_) closeTimer_->cancel();
        w_->forget(number_, session_);
        session_ = 0;
    }

private:
    Worker* w_;
    uint64_t number_;
    tablaro::net::AddressLimits::Slot slot_;  // counts the connection for its address
    // The HTTP request and the WebSocket handshake.
    std::optional<beast::tcp_stream> stream_;
    std::unique_ptr<http::request_parser<http::empty_body>> parser_;
    std::unique_ptr<http::response<http::string_body>> response_;
    std::unique_ptr<websocket::stream<beast::tcp_stream&>> handshake_;
    beast::flat_buffer buffer_;
    // After the handshake.
    std::optional<tcp::socket> sock_;
    std::string pending_;  // bytes read and not handled yet (part of a frame)
    std::string message_;  // a fragmented message so far
    bool inMessage_ = false;
    bool messageBinary_ = false;
    std::vector<Frame> queue_;
    std::vector<Frame> sending_;
    std::vector<net::const_buffer> buffers_;
    std::unique_ptr<net::steady_timer> closeTimer_;
    size_t queued_ = 0;
    bool writing_ = false;
    bool flushPosted_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    bool overflowed_ = false;
    bool forgotten_ = false;
    bool reading_ = false;
    bool moving_ = false;
    bool v6_ = false;
    Worker* moveTarget_ = nullptr;
    std::function<void(Worker&, SessionId)> moveThen_;
    SessionId session_ = 0;
};

Worker::Worker(RoomServer::Impl& server, size_t i)
    : s(server), index(i), core(server.config.limits, *this), tick(ioc), shutdownGuard(ioc) {
    core.shareCensus(s.census);
    core.setLog([this](RoomCore::LogLevel level, const std::string& line) { s.log(level, line); });
    if (s.threads > 1) {
        core.setNameFilter([this](const std::string& version, const std::string& name) {
            return threadOf(version, name, s.threads) == index;
        });
    }
    core.setDirectory(this);
}

void Worker::deliver(SessionId session, const wire::ServerMessage& message) {
    auto it = bySession.find(session);
    if (it != bySession.end()) it->second->queue(encodeFrame(message));
}

void Worker::deliverToAll(const std::vector<SessionId>& sessions, const wire::ServerMessage& message) {
    // Encoded once; every member's queue holds the same bytes.
    Frame frame;
    for (SessionId session : sessions) {
        auto it = bySession.find(session);
        if (it == bySession.end()) continue;
        if (!frame) frame = encodeFrame(message);
        it->second->queue(frame);
    }
}

void Worker::close(SessionId session, ErrorCode code, const std::string& reason) {
    auto it = bySession.find(session);
    if (it == bySession.end()) return;
    Conn* conn = it->second;
    bySession.erase(it);
    conn->dropSession();
    conn->closeAfterFlush(code == ErrorCode::ShuttingDown ? ws::CLOSE_GOING_AWAY : ws::CLOSE_POLICY_ERROR, reason);
}

bool Worker::route(SessionId session, const wire::ClientMessage& m) {
    int moved = 0;
    if (auto it = moves.find(session); it != moves.end()) {
        moved = it->second;
        moves.erase(it);
    }
    auto who = core.sessionView(session);
    if (!who) return cluster ? cluster->route(session, m) : false;
    auto it = bySession.find(session);
    Conn* conn = it == bySession.end() ? nullptr : it->second;
    // A named room lives on the thread its name belongs to: go there first.
    if (const std::string* name = namedRoom(m); name && conn && s.threads > 1) {
        size_t to = threadOf(who->gameVersion, *name, s.threads);
        if (to != index) {
            conn->moveTo(*s.workers[to], [m](Worker& there, SessionId id) { there.core.carryOut(id, m, there.s.now()); });
            return true;
        }
    }
    if (cluster) return cluster->route(session, m);
    if (auto* random = std::get_if<wire::JoinRandomRoom>(&m); random && conn && s.threads > 1 && moved < MOST_MOVES) {
        auto best = s.registry.best(who->gameVersion, random->maxPlayers);
        if (best && best->thread != index) {
            conn->moveTo(*s.workers[best->thread], [m, moved](Worker& there, SessionId id) {
                there.moves[id] = moved + 1;
                there.core.carryOut(id, m, there.s.now());
                there.moves.erase(id);
            });
            return true;
        }
    }
    return false;
}

void Worker::roomChanged(const RoomCore::RoomView& room) {
    if (cluster) return cluster->roomChanged(room);
    if (s.threads > 1) s.registry.update(index, room);
}

void Worker::arrive(std::shared_ptr<Conn> conn, std::shared_ptr<Descriptor> fd,
                    std::shared_ptr<RoomCore::Handover> parcel, std::function<void(Worker&, SessionId)> then) {
    if (stopping) {
        // Too late: the descriptor closes and the session is let go with them.
        std::lock_guard<std::mutex> lock(s.admission);
        --s.live;
        return;
    }
    conns[conn->number()] = conn;
    if (!conn->landed(*this, *fd)) {
        conn->gone();  // the session is let go with the parcel
        return;
    }
    SessionId id = core.adopt(*parcel, s.now());
    conn->setSession(id);
    bySession[id] = conn.get();
    then(*this, id);
    conn->resume();
}

void Worker::forget(uint64_t number, SessionId session) {
    if (session) {
        bySession.erase(session);
        core.closeSession(session, s.now());
    }
    conns.erase(number);
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(s.admission);
        --s.live;
        if (s.evicting.erase(number) && s.acceptHeld && s.evicting.size() < EVICTIONS_AT_ONCE) {
            s.acceptHeld = false;
            resume = true;
        }
        s.handshaking.erase(number);
    }
    if (resume) {
        RoomServer::Impl* server = &s;
        net::post(s.workers[0]->ioc, [server] {
            if (!server->stopping) server->accept();
        });
    }
    if (stopping && conns.empty()) shutdownGuard.cancel();
}

void Worker::onTick() {
    tick.expires_after(TICK);
    tick.async_wait([this](beast::error_code ec) {
        if (ec || stopping) return;
        core.expire(s.now());
        onTick();
    });
}

void Worker::beginShutdown() {
    if (stopping) return;
    stopping = true;
    tick.cancel();
    std::vector<std::shared_ptr<Conn>> handshaking;
    for (auto& [n, conn] : conns) {
        if (!conn->session()) handshaking.push_back(conn);
    }
    auto sessions = bySession;
    for (auto& [id, conn] : sessions) {
        conn->queue(encodeFrame(wire::ServerMessage{wire::Error{ErrorCode::ShuttingDown, "the service stops"}}));
        close(id, ErrorCode::ShuttingDown, "the service stops");
        core.closeSession(id, s.now());
    }
    for (auto& conn : handshaking) conn->abort();
    if (conns.empty()) return;
    shutdownGuard.expires_after(CLOSE_TIMEOUT + std::chrono::seconds(1));
    shutdownGuard.async_wait([this](beast::error_code ec) {
        if (!ec) ioc.stop();  // clients that never finish their close
    });
}

void RoomServer::Impl::accept() {
    Worker& to = *workers[nextWorker];
    acceptor->async_accept(to.ioc, [this, &to](beast::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            if (ec == net::error::operation_aborted) return;
            // Out of descriptors (EMFILE, ENFILE), of buffers or of memory: the
            // waiting connection stays queued, so trying again at once would spin.
            // Wait, longer each time up to a second, and say so once a second.
            if (uint64_t count = acceptWarnings.note()) {
                log(RoomCore::LogLevel::Warning, "accept failed " + std::to_string(count) +
                                                     " time(s): " + ec.message() + "; retrying");
            }
            acceptPause->expires_after(acceptPauseNext);
            acceptPauseNext = std::min<std::chrono::steady_clock::duration>(acceptPauseNext * 2, ACCEPT_PAUSE_LONGEST);
            acceptPause->async_wait([this](beast::error_code waited) {
                if (!waited && !stopping) accept();
            });
            return;
        }
        acceptPauseNext = ACCEPT_PAUSE_FIRST;
        nextWorker = (nextWorker + 1) % workers.size();
        admit(std::move(socket), to);
        {
            std::lock_guard<std::mutex> lock(admission);
            if (evicting.size() >= EVICTIONS_AT_ONCE) {
                acceptHeld = true;  // forget() takes it up again
                return;
            }
        }
        accept();
    });
}

void RoomServer::Impl::admit(tcp::socket socket, Worker& to) {
    beast::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const char* refusal = nullptr;
    tablaro::net::AddressLimits::Slot slot;
    uint64_t n = 0;
    {
        std::lock_guard<std::mutex> lock(admission);
        if (live - evicting.size() >= connectionLimit && !handshaking.empty()) {
            // Full: the connection that has waited longest in its handshake gives way,
            // so idle half-open connections cannot lock out players or /health.
            auto oldest = handshaking.begin();
            evicting.insert(oldest->first);
            metrics.refused("handshake_evicted");
            net::post(oldest->second.second->ioc, [victim = oldest->second.first] {
                if (auto conn = victim.lock()) conn->evict();
            });
            handshaking.erase(oldest);
        }
        if (live - evicting.size() >= connectionLimit) {
            refusal = "too many connections";
            metrics.refused("too_many_connections");
        } else if (addresses.admit(peer.address(), slot) != tablaro::net::Admission::Admitted) {
            refusal = "too many connections from one address";
            metrics.refused("too_many_from_address");
        } else {
            ++live;
            n = nextConn++;
        }
    }
    if (refusal) {
        if (uint64_t count = refusalWarnings.note()) {
            log(RoomCore::LogLevel::Warning, "refused " + std::to_string(count) + " connection(s): " + refusal);
        }
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);  // events are small and urgent
    metrics.accepted();
    auto conn = std::make_shared<Conn>(to, std::move(socket), n, std::move(slot));
    {
        std::lock_guard<std::mutex> lock(admission);
        handshaking.emplace(n, std::make_pair(std::weak_ptr<Conn>(conn), &to));
    }
    net::post(to.ioc, [&to, conn] {
        if (to.stopping) {
            conn->gone();
            return;
        }
        to.conns[conn->number()] = conn;
        conn->start();
    });
}

void RoomServer::Impl::joinCluster(uint16_t port) {
    ClusterConfig c = *config.cluster;
    const std::string bound = std::to_string(port);
    if (c.advertise.empty()) c.advertise = "ws://" + config.address + ":" + bound;
    if (c.advertise.size() > 2 && c.advertise.compare(c.advertise.size() - 2, 2, ":0") == 0)
        c.advertise.replace(c.advertise.size() - 1, 1, bound);
    auto logFn = [this](RoomCore::LogLevel level, const std::string& line) { log(level, line); };
    for (auto& w : workers) {
        Worker* here = w.get();
        auto post = [here](std::function<void()> f) { net::post(here->ioc, std::move(f)); };
        if (!workers[0]->cluster) {
            here->cluster = std::make_unique<ClusterNode>(c, here->core, [this] { return now(); }, post, logFn);
        } else {
            here->cluster = std::make_unique<ClusterNode>(*workers[0]->cluster, here->core, post);
        }
        // A room the directory gives this node lives on the thread its name belongs to.
        here->cluster->setRelocate([this, here](SessionId session, const wire::ClientMessage& m,
                                                const std::string& name, bool create, wire::Operation op,
                                                const std::string& token) {
            auto who = here->core.sessionView(session);
            if (!who || threads <= 1) return false;
            size_t to = threadOf(who->gameVersion, name, threads);
            if (to == here->index) return false;
            auto it = here->bySession.find(session);
            if (it == here->bySession.end()) return false;
            it->second->moveTo(*workers[to], [m, name, create, op, token](Worker& there, SessionId id) {
                there.cluster->enterHere(id, m, name, create, op, token);
            });
            return true;
        });
    }
    for (auto& w : workers) w->cluster->start();
    log(RoomCore::LogLevel::Info, "node " + workers[0]->cluster->nodeId() + " of the cluster at " + c.redisUrl +
                                      ", reached at " + c.advertise);
}

void RoomServer::Impl::onEveryThread(const std::function<void(Worker&)>& f) {
    std::vector<std::future<void>> answers;
    for (auto& w : workers) {
        if (!running) {
            f(*w);
            continue;
        }
        auto done = std::make_shared<std::promise<void>>();
        answers.push_back(done->get_future());
        net::post(w->ioc, [&f, &w, done] {
            f(*w);
            done->set_value();
        });
    }
    for (auto& a : answers) a.get();
}

RoomServer::RoomServer(RoomServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

RoomServer::~RoomServer() {
    stop();
    join();
}

uint16_t RoomServer::listen() {
    auto& a = *impl_->acceptor;
    try {
        tcp::endpoint endpoint(net::ip::make_address(impl_->config.address), impl_->config.port);
        a.open(endpoint.protocol());
        a.set_option(net::socket_base::reuse_address(true));
        a.bind(endpoint);
        a.listen(net::socket_base::max_listen_connections);
    } catch (const boost::system::system_error& e) {
        throw std::runtime_error("cannot listen on " + impl_->config.address + ":" +
                                 std::to_string(impl_->config.port) + ": " + e.code().message());
    }
    port_ = a.local_endpoint().port();
    size_t limit = impl_->config.maxConnections;
    if (limit == 0) {
        limit = static_cast<size_t>(impl_->config.limits.maxSessions) + HANDSHAKE_ALLOWANCE;
        if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            const size_t reserve = DESCRIPTOR_RESERVE + DESCRIPTORS_PER_THREAD * impl_->threads;
            size_t usable = files.rlim_cur > reserve + 8 ? files.rlim_cur - reserve : files.rlim_cur / 4;
            limit = std::min(limit, usable);
        }
    }
    impl_->connectionLimit = std::max<size_t>(limit, 1);
    if (impl_->config.cluster) impl_->joinCluster(port_);
    impl_->accept();
    for (auto& w : impl_->workers) w->onTick();
    impl_->log(RoomCore::LogLevel::Info, "listening on " + impl_->config.address + ":" + std::to_string(port_) +
                                             " with " + std::to_string(impl_->threads) + " thread(s)");
    return port_;
}

void RoomServer::run() {
    impl_->running = true;
    auto& workers = impl_->workers;
    for (size_t i = 1; i < workers.size(); ++i) {
        Worker* w = workers[i].get();
        w->thread = std::thread([w] { w->ioc.run(); });
    }
    workers[0]->ioc.run();
    for (size_t i = 1; i < workers.size(); ++i) {
        if (workers[i]->thread.joinable()) workers[i]->thread.join();
    }
    impl_->running = false;
    impl_->log(RoomCore::LogLevel::Info, "stopped");
}

void RoomServer::start() {
    impl_->running = true;
    thread_ = std::thread([this] { run(); });
}

void RoomServer::stop() {
    // A node leaves the directory first, so no client is sent here any more, and
    // takes no new room operations; the rooms already playing may go on for the
    // drain time.
    auto* impl = impl_.get();
    if (impl->workers[0]->cluster && impl->running) {
        impl->workers[0]->cluster->drain(std::chrono::seconds(2));
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(impl->config.cluster->drainSeconds);
        while (std::chrono::steady_clock::now() < until && impl->census->rooms.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (impl->stopping.exchange(true)) return;
    net::post(impl->workers[0]->ioc, [impl] {
        impl->log(RoomCore::LogLevel::Info, "shutting down: " + std::to_string(impl->census->sessions.load()) +
                                                " connections, " + std::to_string(impl->census->rooms.load()) +
                                                " rooms");
        beast::error_code ignored;
        impl->acceptor->close(ignored);
        impl->acceptPause->cancel();
    });
    for (auto& w : impl->workers) {
        Worker* here = w.get();
        net::post(here->ioc, [here] { here->beginShutdown(); });
    }
}

void RoomServer::join() {
    if (thread_.joinable()) thread_.join();
}

RoomServerStats RoomServer::stats() {
    std::mutex m;
    RoomServerStats total;
    impl_->onEveryThread([&](Worker& w) {
        std::lock_guard<std::mutex> lock(m);
        total.connections += w.conns.size();
        total.sessions += w.core.sessionCount();
        total.rooms += w.core.roomCount();
    });
    return total;
}

std::string RoomServer::metricsText() { return impl_->metricsText(); }

void RoomServer::advanceClock(double seconds) {
    impl_->offset = impl_->offset.load() + seconds;
    impl_->onEveryThread([](Worker& w) {
        for (const auto& [id, conn] : w.bySession) w.core.touch(id, w.s.now());
        w.core.expire(w.s.now());
    });
}

void RoomServer::advanceClockSilently(double seconds) {
    impl_->offset = impl_->offset.load() + seconds;
    impl_->onEveryThread([](Worker& w) { w.core.expire(w.s.now()); });
}

}  // namespace tablaro::rooms
