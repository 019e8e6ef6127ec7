#include "server/scores/http_server.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/scores/score_codec.h"
#include "server/net/address_limits.h"
#include "server/net/log_throttle.h"
#include "server/scores/asio.h"

#if defined(__GNUC__) && !defined(__clang__)
// gcc 12 takes the frame of a coroutine with many locals as allocated by the
// global operator new and warns that Asio's frame operator delete frees it; Asio
// allocates and frees its frames as one pair, so the warning is wrong here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace tablaro {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

std::string refusalBody(int errorcode, const char* message) {
    return std::string(R"({"success":false,"errorcode":)") + std::to_string(errorcode) + R"(,"message":")" +
           message + "\"}";
}

// A whole answer for a connection refused before it is read: small enough to
// go out in one non-blocking write, so a refusal never waits on the client.
std::string refusalResponse(int status, const char* reason, int errorcode, const char* message) {
    std::string body = refusalBody(errorcode, message);
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nServer: tablaro-scored\r\nContent-Type: application/json\r\nConnection: close\r\n"
           "Retry-After: 1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// A reply that comes later (a save waiting for its commit), given to the
// connection's strand: the waiting coroutine sleeps on `wake` until it is
// there. Only the strand touches `wake` and `reply`; the timer is made only
// for a reply that does come later (not for every request).
struct LaterReply {
    explicit LaterReply(asio::any_io_executor e) : executor(std::move(e)) {}
    asio::any_io_executor executor;
    std::optional<asio::steady_timer> wake;
    std::optional<HttpReply> reply;
};

struct ScoreHttpServer::Impl {
    const ScoreService& service;
    ServerLog& log;
    ScoreServerOptions options;
    net::AddressLimits limits;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::thread> threads;
    std::atomic<bool> stopped{false};
    // Warnings of the accept loop, at most one a second each (its strand alone uses them).
    net::LogThrottle refusalWarnings;
    net::LogThrottle acceptWarnings;
    // Replies promised and not given yet: stop() waits for them.
    std::atomic<size_t> laterOwed{0};
    std::mutex laterMutex;  // with laterDone, for stop() to wait on laterOwed
    std::condition_variable laterDone;

    Impl(const ScoreService& s, ServerLog& l, ScoreServerOptions o)
        : service(s),
          log(l),
          options(std::move(o)),
          limits({options.maxConnections, options.maxConnectionsPerAddress, options.requestsPerSecond,
                  options.requestBurst}),
          io(options.threads < 1 ? 1 : options.threads) {}

    asio::awaitable<void> accept() {
        auto backOff = std::chrono::milliseconds(50);
        for (;;) {
            beast::error_code ec;
            // Every connection gets a strand of its own: its reads, writes and
            // time-outs then never run on two threads at once.
            tcp::socket socket =
                co_await acceptor.async_accept(asio::make_strand(io), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                if (uint64_t count = acceptWarnings.note()) {
                    log.warn("accept failed " + std::to_string(count) + " time(s): " + ec.message());
                }
                // Out of descriptors or buffers: wait, longer each time, instead of spinning.
                asio::steady_timer pause(io, backOff);
                backOff = std::min<std::chrono::milliseconds>(backOff * 2, std::chrono::seconds(1));
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                continue;
            }
            backOff = std::chrono::milliseconds(50);
            beast::error_code peerError;
            tcp::endpoint peer = socket.remote_endpoint(peerError);
            if (peerError) continue;  // already gone
            net::AddressLimits::Slot slot;
            net::Admission admission = limits.admit(peer.address(), slot);
            if (admission != net::Admission::Admitted) {
                refuse(socket, admission);
                continue;
            }
            auto executor = socket.get_executor();
            asio::co_spawn(executor, serve(std::move(socket), std::move(slot)), asio::detached);
        }
    }

    void refuse(tcp::socket& socket, net::Admission admission) {
        static const std::string serverFull =
            refusalResponse(503, "Service Unavailable", score_error::GENERAL, "the server is at its connection limit");
        static const std::string addressFull = refusalResponse(
            429, "Too Many Requests", score_error::TOO_MANY_REQUESTS, "too many connections from this address");
        const std::string& text = admission == net::Admission::ServerFull ? serverFull : addressFull;
        if (options.refused) {
            options.refused(admission == net::Admission::ServerFull ? "server_full" : "address_full");
        }
        beast::error_code ignored;
        socket.non_blocking(true, ignored);
        // What the client already sent is read first, so the close is not a reset
        // that could throw the answer away.
        std::array<char, 4096> sink;
        socket.read_some(asio::buffer(sink), ignored);
        socket.write_some(asio::buffer(text), ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        if (uint64_t count = refusalWarnings.note()) {
            log.warn("refused " + std::to_string(count) + " connection(s) over the connection limits");
        }
    }

    static http::response<http::string_body> makeResponse(HttpReply reply, unsigned version, bool keepAlive) {
        http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
        response.set(http::field::server, "tablaro-scored");
        response.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers) response.set(name, value);
        response.set("X-Content-Type-Options", "nosniff");
        if (reply.status == 429) response.set(http::field::retry_after, "1");
        response.keep_alive(keepAlive);
        response.body() = std::move(reply.body);
        response.prepare_payload();
        return response;
    }

    asio::awaitable<void> serve(tcp::socket socket, net::AddressLimits::Slot slot) {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            // Between requests the connection may rest for the idle time...
            if (buffer.size() == 0) {
                stream.expires_after(seconds(options.idleTimeoutSeconds));
                size_t n = co_await stream.async_read_some(buffer.prepare(4096),
                                                           asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                buffer.commit(n);
            }
            // ...but once a request has begun, all of it must arrive by its deadline.
            stream.expires_after(seconds(options.requestTimeoutSeconds));
            http::request_parser<http::string_body> parser;
            parser.body_limit(SCORE_MAX_BODY_BYTES);
            parser.header_limit(16 * 1024);
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
                ec == beast::error::timeout || ec == asio::error::connection_reset) {
                break;
            }
            if (ec == http::error::body_limit) {
                if (options.refused) options.refused("oversized");
                co_await refuse(stream, ScoreService::oversized(), parser.get().version());
                co_return;
            }
            if (ec) {
                log.debug("bad HTTP request: " + ec.message());
                if (options.refused) options.refused("malformed");
                HttpReply bad{400, refusalBody(score_error::INVALID_REQUEST, "malformed HTTP request")};
                co_await refuse(stream, bad, 11);
                co_return;
            }
            auto& request = parser.get();
            HttpReply reply;
            if (!limits.allowRequest(slot.key())) {
                reply = {429, refusalBody(score_error::TOO_MANY_REQUESTS, "too many requests from this address")};
                if (log.enabled(LogLevel::DEBUG)) {
                    log.debug("request of " + net::AddressLimits::describe(slot.key()) + " over the rate limit");
                }
                if (options.refused) options.refused("rate_limited");
            } else {
                auto waiting = std::make_shared<LaterReply>(stream.get_executor());
                std::optional<HttpReply> now = route(request, waiting);
                if (now) {
                    reply = std::move(*now);
                } else {
                    // Nothing else runs on this connection meanwhile: the next
                    // request is read after this one is answered.
                    // The reply is posted to this strand, so it cannot come
                    // before the wait has begun.
                    waiting->wake.emplace(waiting->executor, std::chrono::steady_clock::time_point::max());
                    while (!waiting->reply) {
                        co_await waiting->wake->async_wait(asio::redirect_error(asio::use_awaitable, ec));
                    }
                    reply = std::move(*waiting->reply);
                }
            }
            if (log.enabled(LogLevel::DEBUG)) {
                log.debug(std::string(request.method_string()) + " " +
                          std::string(request.target().substr(0, request.target().find('?'))) + " -> " +
                          std::to_string(reply.status));
            }
            auto response = makeResponse(std::move(reply), request.version(), request.keep_alive());
            stream.expires_after(seconds(options.requestTimeoutSeconds));
            co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
            if (ec || !response.keep_alive()) break;
        }
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // The answer now, or nothing when it comes later to `waiting` (posted to
    // its strand by whichever thread gives it).
    std::optional<HttpReply> route(const http::request<http::string_body>& request,
                                   const std::shared_ptr<LaterReply>& waiting) {
        ++laterOwed;
        auto later = [this, waiting](HttpReply reply) {
            asio::post(waiting->executor, [waiting, reply = std::move(reply)]() mutable {
                waiting->reply = std::move(reply);
                if (waiting->wake) waiting->wake->cancel();
            });
            paid();
        };
        const std::string_view method(request.method_string().data(), request.method_string().size());
        const std::string_view target(request.target().data(), request.target().size());
        std::optional<HttpReply> now = options.route ? options.route(method, target, request.body(), later)
                                                     : service.handle(method, target, request.body(), later);
        if (now) paid();  // later is never called
        return now;
    }

    void paid() {
        if (--laterOwed == 0) {
            // Taken so that the notice cannot fall between stop()'s check and its wait.
            std::lock_guard lock(laterMutex);
            laterDone.notify_all();
        }
    }

    // Answers and closes; reads what the client still sends for a moment, so
    // that the answer is not lost to a reset while its body is in flight.
    asio::awaitable<void> refuse(beast::tcp_stream& stream, HttpReply reply, unsigned version) {
        auto response = makeResponse(std::move(reply), version, false);
        beast::error_code ec;
        stream.expires_after(std::chrono::seconds(5));
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        std::array<char, 4096> sink;
        size_t drained = 0;
        while (!ec && drained < (1u << 20)) {
            drained += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
        }
    }
};

ScoreHttpServer::ScoreHttpServer(const ScoreService& service, ServerLog& log, ScoreServerOptions options)
    : impl_(std::make_unique<Impl>(service, log, std::move(options))) {}

ScoreHttpServer::~ScoreHttpServer() { stop(); }

uint16_t ScoreHttpServer::start() {
    Impl& s = *impl_;
    beast::error_code ec;
    auto address = asio::ip::make_address(s.options.address, ec);
    if (ec) throw std::runtime_error("invalid listen address " + s.options.address);
    tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                                 std::to_string(s.options.port) + ": " + ec.message());
    }
    uint16_t port = s.acceptor.local_endpoint().port();
    // The accept loop has a strand of its own too: it alone touches the acceptor.
    asio::co_spawn(asio::make_strand(s.io), s.accept(), asio::detached);
    int count = s.options.threads < 1 ? 1 : s.options.threads;
    for (int i = 0; i < count; ++i) s.threads.emplace_back([&s] { s.io.run(); });
    return port;
}

void ScoreHttpServer::stop() {
    Impl& s = *impl_;
    if (s.stopped.exchange(true)) return;
    s.io.stop();
    for (auto& t : s.threads) {
        if (t.joinable()) t.join();
    }
    {
        // A save still committing calls back into the service and this server.
        std::unique_lock lock(s.laterMutex);
        s.laterDone.wait(lock, [&] { return s.laterOwed == 0; });
    }
    beast::error_code ignored;
    s.acceptor.close(ignored);
}

size_t ScoreHttpServer::connections() const { return impl_->limits.connections(); }

}  // namespace tablaro
