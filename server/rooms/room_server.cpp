#include "server/rooms/room_server.h"

#include "platform/rooms/asio.h"
#include "server/rooms/room_metrics.h"

#include <sys/resource.h>

#include <chrono>
#include <deque>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <unordered_map>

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
// Descriptors kept free of connections: the listener, the log, the resolver.
constexpr size_t DESCRIPTOR_RESERVE = 32;
constexpr auto ACCEPT_PAUSE_FIRST = std::chrono::milliseconds(50);
constexpr auto ACCEPT_PAUSE_LONGEST = std::chrono::seconds(1);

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
}  // namespace

struct RoomServer::Impl : RoomCore::Sink {
    explicit Impl(RoomServerConfig c)
        : config(std::move(c)),
          addresses({0, config.maxConnectionsPerAddress, 0, 1}),
          acceptor(ioc),
          acceptPause(ioc),
          tick(ioc),
          shutdownGuard(ioc),
          core(config.limits, *this) {
        start = std::chrono::steady_clock::now();
        core.setLog([this](RoomCore::LogLevel level, const std::string& line) { log(level, line); });
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() + offset;
    }
    void log(RoomCore::LogLevel level, const std::string& line) const {
        if (level > config.logLevel) return;
        std::string text = formatLogLine(config.logFormat, logClockMs(), levelName(level), line);
        if (config.logSink) {
            config.logSink(text);
        } else {
            std::cerr << text << std::endl;
        }
    }

    void deliver(SessionId session, const wire::ServerMessage& message) override;
    void close(SessionId session, ErrorCode code, const std::string& reason) override;
    void accept();
    void admit(tcp::socket socket);
    void onTick();
    void beginShutdown();
    void forget(uint64_t number, SessionId session);
    std::string metricsText() {
        return metrics.text(live.size(), core.sessionCount(), core.roomCount(), core.memberCount());
    }

    RoomServerConfig config;
    tablaro::net::AddressLimits addresses;
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer acceptPause;  // after a failed accept (out of descriptors)
    std::chrono::steady_clock::duration acceptPauseNext = ACCEPT_PAUSE_FIRST;
    tablaro::net::LogThrottle acceptWarnings;
    tablaro::net::LogThrottle refusalWarnings;
    size_t connectionLimit = 0;  // set by listen()
    net::steady_timer tick;
    net::steady_timer shutdownGuard;
    RoomCore core;
    std::chrono::steady_clock::time_point start;
    double offset = 0;  // test clock
    bool stopping = false;
    std::atomic<bool> running{false};
    uint64_t nextConn = 1;
    std::unordered_map<uint64_t, std::shared_ptr<Conn>> live;
    std::set<uint64_t> handshaking;  // numbers of live connections before their session, oldest first
    size_t evictedPending = 0;       // live connections closed to make room, not yet forgotten
    std::unordered_map<SessionId, std::shared_ptr<Conn>> bySession;
    RoomMetrics metrics;
    std::unique_ptr<ClusterNode> cluster;  // last: it goes first, before the core it drives

    void joinCluster(uint16_t port);
};

// One client connection: an HTTP request first (health check or WebSocket
// upgrade), then binary frames both ways.
class Conn : public std::enable_shared_from_this<Conn> {
public:
    Conn(RoomServer::Impl& server, tcp::socket socket, uint64_t number, tablaro::net::AddressLimits::Slot slot)
        : s_(server), number_(number), stream_(std::move(socket)), slot_(std::move(slot)) {}

    uint64_t number() const { return number_; }
    SessionId session() const { return session_; }
    void dropSession() { session_ = 0; }

    void start() {
        parser_.emplace();
        parser_->header_limit(8 * 1024);
        parser_->body_limit(1024);
        stream_.expires_after(seconds(s_.config.handshakeTimeoutSeconds));
        reading_ = true;
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->reading_ = false;
            if (ec) return self->gone();
            self->onRequest();
        });
    }

    void queue(std::string frame) {
        if (closing_ || overflowed_ || !ws_) return;
        if (queued_ + frame.size() > s_.config.maxQueuedBytes) {
            // A reader too slow for its room: drop it rather than hold the room back.
            overflowed_ = true;
            s_.log(RoomCore::LogLevel::Warning, "connection " + std::to_string(number_) +
                                                    " dropped: output backlog over the limit");
            net::post(s_.ioc, [self = shared_from_this()] {
                if (self->session_) {
                    SessionId id = self->session_;
                    self->session_ = 0;
                    self->s_.bySession.erase(id);
                    self->s_.core.closeSession(id, self->s_.now());
                }
                self->abort();
            });
            return;
        }
        queued_ += frame.size();
        s_.metrics.queued(frame);
        writes_.push_back(std::move(frame));
        writeNext();
    }

    void closeAfterFlush(websocket::close_code code, const std::string& reason) {
        if (closing_) return;
        closing_ = true;
        closeReason_ = websocket::close_reason(code, reason.substr(0, 120));
        if (!ws_) return abort();
        if (!writing_) doClose();
    }

    // Closed to make room for a newer connection.
    void evict() {
        evicted_ = true;
        abort();
    }
    bool evicted() const { return evicted_; }

    // Closes the socket at once. A pending read then fails and forgets the
    // connection; without one it is forgotten here.
    void abort() {
        beast::error_code ignored;
        if (ws_) {
            beast::get_lowest_layer(*ws_).socket().close(ignored);
        } else {
            stream_.socket().close(ignored);
        }
        if (!reading_) gone();
    }

private:
    void onRequest() {
        auto& req = parser_->get();
        if (websocket::is_upgrade(req)) {
            if (s_.stopping) return abort();
            ws_.emplace(std::move(stream_));
            auto& lowest = beast::get_lowest_layer(*ws_);
            lowest.expires_never();
            websocket::stream_base::timeout t =
                websocket::stream_base::timeout::suggested(beast::role_type::server);
            t.handshake_timeout = seconds(s_.config.handshakeTimeoutSeconds);
            t.idle_timeout = websocket::stream_base::none();  // the room logic keeps its own time
            ws_->set_option(t);
            ws_->read_message_max(static_cast<size_t>(s_.config.limits.maxFrameBytes));
            ws_->binary(true);
            reading_ = true;
            ws_->async_accept(req, [self = shared_from_this()](beast::error_code ec) {
                self->reading_ = false;
                if (ec) return self->gone();
                self->onOpen();
            });
            return;
        }
        // Plain HTTP: the health check, nothing else.
        response_.version(req.version());
        response_.keep_alive(false);
        response_.set(http::field::server, "tablaro-roomd");
        if (req.method() == http::verb::get && req.target() == "/health") {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, "application/json");
            response_.body() = "{\"status\":\"" + std::string(s_.stopping ? "stopping" : "ok") +
                               "\",\"connections\":" + std::to_string(s_.bySession.size()) +
                               ",\"rooms\":" + std::to_string(s_.core.roomCount()) +
                               (s_.cluster ? std::string(",\"directory\":\"") +
                                                 (s_.cluster->directoryUp() ? "up" : "down") + "\""
                                           : std::string()) +
                               "}\n";
        } else if (req.method() == http::verb::get && s_.config.metricsOnMainPort &&
                   req.target().substr(0, req.target().find('?')) == "/metrics") {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, metrics::TEXT_CONTENT_TYPE);
            response_.body() = s_.metricsText();
        } else {
            response_.result(http::status::not_found);
            response_.set(http::field::content_type, "text/plain");
            response_.body() = "not found\n";
        }
        response_.set("X-Content-Type-Options", "nosniff");
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->gone();
        });
    }

    void onOpen() {
        s_.handshaking.erase(number_);
        auto id = s_.core.openSession(s_.now());
        if (!id) {
            queue(wire::encode(wire::ServerMessage{wire::Error{ErrorCode::ServerFull, "the service is full"}}));
            closeAfterFlush(websocket::close_code::try_again_later, "the service is full");
            return;
        }
        session_ = *id;
        s_.bySession[session_] = shared_from_this();
        s_.log(RoomCore::LogLevel::Debug, "connection " + std::to_string(number_) + " is session " +
                                              std::to_string(session_));
        readNext();
    }

    void readNext() {
        reading_ = true;
        ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->reading_ = false;
            if (ec) {
                if (ec == websocket::error::message_too_big) {
                    self->s_.log(RoomCore::LogLevel::Info,
                                 "connection " + std::to_string(self->number_) + " sent an oversized frame");
                }
                return self->gone();
            }
            self->onFrame();
        });
    }

    void onFrame() {
        auto data = buffer_.data();
        std::string frame(static_cast<const char*>(data.data()), data.size());
        buffer_.consume(buffer_.size());
        FrameTimer timing(s_.metrics, frame.size());
        if (!ws_->got_binary()) return reject("text frames are not spoken here");
        auto decoded = wire::decodeClient(frame);
        if (decoded.unknownKind) {
            queue(wire::encode(wire::ServerMessage{wire::Error{ErrorCode::UnknownKind, decoded.error}}));
        } else if (!decoded.message) {
            return reject(decoded.error);
        } else if (session_) {
            timing.raised = std::holds_alternative<wire::RaiseEvent>(*decoded.message);
            s_.core.handle(session_, *decoded.message, s_.now());
        }
        if (!closing_) readNext();
    }

    // A frame that does not decode ends the connection.
    void reject(const std::string& why) {
        s_.log(RoomCore::LogLevel::Info, "connection " + std::to_string(number_) + " sent a bad frame: " + why);
        queue(wire::encode(wire::ServerMessage{wire::Error{ErrorCode::BadFrame, why}}));
        if (session_) {
            SessionId id = session_;
            session_ = 0;
            s_.bySession.erase(id);
            s_.core.closeSession(id, s_.now());
        }
        closeAfterFlush(websocket::close_code::policy_error, "bad frame");
    }

    void writeNext() {
        if (writing_ || writes_.empty()) return;
        writing_ = true;
        ws_->async_write(net::buffer(writes_.front()), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->writing_ = false;
            if (ec) return self->abort();
            self->s_.metrics.written(n);
            self->queued_ -= n;
            self->writes_.pop_front();
            if (!self->writes_.empty()) return self->writeNext();
            if (self->closing_) self->doClose();
        });
    }

    void doClose() {
        if (closeStarted_) return;
        closeStarted_ = true;
        beast::get_lowest_layer(*ws_).expires_after(CLOSE_TIMEOUT);
        ws_->async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->abort(); });
    }

    void gone() {
        if (forgotten_) return;
        forgotten_ = true;
        s_.forget(number_, session_);
        session_ = 0;
    }

    RoomServer::Impl& s_;
    uint64_t number_;
    beast::tcp_stream stream_;
    tablaro::net::AddressLimits::Slot slot_;  // counts the connection for its address
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::response<http::string_body> response_;
    std::optional<websocket::stream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> writes_;
    size_t queued_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    bool overflowed_ = false;
    bool forgotten_ = false;
    bool reading_ = false;
    bool evicted_ = false;
    SessionId session_ = 0;
    websocket::close_reason closeReason_;
};

void RoomServer::Impl::deliver(SessionId session, const wire::ServerMessage& message) {
    auto it = bySession.find(session);
    if (it != bySession.end()) it->second->queue(wire::encode(message));
}

void RoomServer::Impl::close(SessionId session, ErrorCode code, const std::string& reason) {
    auto it = bySession.find(session);
    if (it == bySession.end()) return;
    auto conn = it->second;
    bySession.erase(it);
    conn->dropSession();
    conn->closeAfterFlush(code == ErrorCode::ShuttingDown ? websocket::close_code::going_away
                                                          : websocket::close_code::policy_error,
                          reason);
}

void RoomServer::Impl::forget(uint64_t number, SessionId session) {
    if (session) {
        bySession.erase(session);
        core.closeSession(session, now());
    }
    if (auto it = live.find(number); it != live.end() && it->second->evicted()) --evictedPending;
    live.erase(number);
    handshaking.erase(number);
    if (stopping && live.empty()) shutdownGuard.cancel();
}

void RoomServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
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
            acceptPause.expires_after(acceptPauseNext);
            acceptPauseNext = std::min<std::chrono::steady_clock::duration>(acceptPauseNext * 2, ACCEPT_PAUSE_LONGEST);
            acceptPause.async_wait([this](beast::error_code waited) {
                if (!waited && !stopping) accept();
            });
            return;
        }
        acceptPauseNext = ACCEPT_PAUSE_FIRST;
        admit(std::move(socket));
        accept();
    });
}

void RoomServer::Impl::admit(tcp::socket socket) {
    beast::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const char* refusal = nullptr;
    if (live.size() - evictedPending >= connectionLimit && !handshaking.empty()) {
        // Full: the connection that has waited longest in its handshake gives way,
        // so idle half-open connections cannot lock out players or /health.
        uint64_t oldest = *handshaking.begin();
        handshaking.erase(handshaking.begin());
        if (auto it = live.find(oldest); it != live.end()) {
            ++evictedPending;
            metrics.refused("handshake_evicted");
            it->second->evict();
        }
    }
    tablaro::net::AddressLimits::Slot slot;
    if (live.size() - evictedPending >= connectionLimit) {
        refusal = "too many connections";
        metrics.refused("too_many_connections");
    } else if (addresses.admit(peer.address(), slot) != tablaro::net::Admission::Admitted) {
        refusal = "too many connections from one address";
        metrics.refused("too_many_from_address");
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
    uint64_t n = nextConn++;
    metrics.accepted();
    auto conn = std::make_shared<Conn>(*this, std::move(socket), n, std::move(slot));
    live[n] = conn;
    handshaking.insert(n);
    conn->start();
}

void RoomServer::Impl::onTick() {
    tick.expires_after(TICK);
    tick.async_wait([this](beast::error_code ec) {
        if (ec || stopping) return;
        core.expire(now());
        onTick();
    });
}

void RoomServer::Impl::beginShutdown() {
    if (stopping) return;
    stopping = true;
    log(RoomCore::LogLevel::Info, "shutting down: " + std::to_string(bySession.size()) + " connections, " +
                                      std::to_string(core.roomCount()) + " rooms");
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
    tick.cancel();
    std::vector<std::shared_ptr<Conn>> handshaking;
    for (auto& [n, conn] : live) {
        if (!conn->session()) handshaking.push_back(conn);
    }
    auto sessions = bySession;
    for (auto& [id, conn] : sessions) {
        conn->queue(wire::encode(wire::ServerMessage{wire::Error{ErrorCode::ShuttingDown, "the service stops"}}));
        close(id, ErrorCode::ShuttingDown, "the service stops");
        core.closeSession(id, now());
    }
    for (auto& conn : handshaking) conn->abort();
    if (live.empty()) return;
    shutdownGuard.expires_after(CLOSE_TIMEOUT + std::chrono::seconds(1));
    shutdownGuard.async_wait([this](beast::error_code ec) {
        if (!ec) ioc.stop();  // clients that never finish their close
    });
}

void RoomServer::Impl::joinCluster(uint16_t port) {
    ClusterConfig c = *config.cluster;
    const std::string bound = std::to_string(port);
    if (c.advertise.empty()) c.advertise = "ws://" + config.address + ":" + bound;
    if (c.advertise.size() > 2 && c.advertise.compare(c.advertise.size() - 2, 2, ":0") == 0)
        c.advertise.replace(c.advertise.size() - 1, 1, bound);
    cluster = std::make_unique<ClusterNode>(
        c, core, [this] { return now(); }, [this](std::function<void()> f) { net::post(ioc, std::move(f)); },
        [this](RoomCore::LogLevel level, const std::string& line) { log(level, line); });
    core.setDirectory(cluster.get());
    cluster->start();
    log(RoomCore::LogLevel::Info, "node " + cluster->nodeId() + " of the cluster at " + c.redisUrl +
                                      ", reached at " + c.advertise);
}

RoomServer::RoomServer(RoomServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

RoomServer::~RoomServer() {
    stop();
    join();
}

uint16_t RoomServer::listen() {
    auto& a = impl_->acceptor;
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
            size_t usable = files.rlim_cur > DESCRIPTOR_RESERVE * 2 ? files.rlim_cur - DESCRIPTOR_RESERVE : files.rlim_cur / 2;
            limit = std::min(limit, usable);
        }
    }
    impl_->connectionLimit = std::max<size_t>(limit, 1);
    if (impl_->config.cluster) impl_->joinCluster(port_);
    impl_->accept();
    impl_->onTick();
    impl_->log(RoomCore::LogLevel::Info, "listening on " + impl_->config.address + ":" + std::to_string(port_));
    return port_;
}

void RoomServer::run() {
    impl_->running = true;
    impl_->ioc.run();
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
    if (impl_->cluster && impl_->running) {
        impl_->cluster->drain(std::chrono::seconds(2));
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration<double>(impl_->config.cluster->drainSeconds);
        while (std::chrono::steady_clock::now() < until && stats().rooms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    net::post(impl_->ioc, [impl = impl_.get()] { impl->beginShutdown(); });
}

void RoomServer::join() {
    if (thread_.joinable()) thread_.join();
}

RoomServerStats RoomServer::stats() {
    auto read = [impl = impl_.get()] {
        return RoomServerStats{impl->live.size(), impl->core.sessionCount(), impl->core.roomCount()};
    };
    if (!impl_->running) return read();
    std::promise<RoomServerStats> answer;
    net::post(impl_->ioc, [&] { answer.set_value(read()); });
    return answer.get_future().get();
}

std::string RoomServer::metricsText() {
    if (!impl_->running) return impl_->metricsText();
    std::promise<std::string> answer;
    net::post(impl_->ioc, [&] { answer.set_value(impl_->metricsText()); });
    return answer.get_future().get();
}

void RoomServer::advanceClock(double seconds) {
    std::promise<void> done;
    net::post(impl_->ioc, [&, impl = impl_.get()] {
        impl->offset += seconds;
        for (const auto& [id, conn] : impl->bySession) impl->core.touch(id, impl->now());
        impl->core.expire(impl->now());
        done.set_value();
    });
    done.get_future().get();
}

void RoomServer::advanceClockSilently(double seconds) {
    std::promise<void> done;
    net::post(impl_->ioc, [&, impl = impl_.get()] {
        impl->offset += seconds;
        impl->core.expire(impl->now());
        done.set_value();
    });
    done.get_future().get();
}

}  // namespace tablaro::rooms
