#include "server/scores/http_server.h"

#include "server/scores/asio.h"

namespace tablaro {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct ScoreHttpServer::Impl {
    const ScoreService& service;
    ServerLog& log;
    ScoreServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::thread> threads;
    std::atomic<bool> stopped{false};

    Impl(const ScoreService& s, ServerLog& l, ScoreServerOptions o)
        : service(s), log(l), options(std::move(o)), io(options.threads < 1 ? 1 : options.threads) {}

    asio::awaitable<void> accept() {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
                log.warn("accept: " + ec.message());
                continue;
            }
            asio::co_spawn(io, serve(beast::tcp_stream(std::move(socket))), asio::detached);
        }
    }

    asio::awaitable<void> serve(beast::tcp_stream stream) {
        beast::flat_buffer buffer;
        const auto idle = std::chrono::seconds(options.idleTimeoutSeconds);
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(SCORE_MAX_BODY_BYTES);
            parser.header_limit(16 * 1024);
            stream.expires_after(idle);
            beast::error_code ec;
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
                ec == beast::error::timeout || ec == asio::error::connection_reset) {
                break;
            }
            if (ec == http::error::body_limit) {
                co_await refuse(stream, ScoreService::oversized(), parser.get().version());
                co_return;
            }
            if (ec) {
                log.debug("bad HTTP request: " + ec.message());
                HttpReply bad{400, R"({"success":false,"errorcode":4,"message":"malformed HTTP request"})"};
                co_await refuse(stream, bad, 11);
                co_return;
            }
            auto& request = parser.get();
            HttpReply reply = service.handle(std::string(request.method_string()),
                                             std::string(request.target()), request.body());
            log.debug(std::string(request.method_string()) + " " +
                      std::string(request.target().substr(0, request.target().find('?'))) + " -> " +
                      std::to_string(reply.status));
            http::response<http::string_body> response{static_cast<http::status>(reply.status),
                                                       request.version()};
            response.set(http::field::server, "tablaro-scored");
            response.set(http::field::content_type, "application/json");
            response.keep_alive(request.keep_alive());
            response.body() = std::move(reply.body);
            response.prepare_payload();
            co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
            if (ec || !response.keep_alive()) break;
        }
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    // Answers and closes; reads what the client still sends for a moment, so
    // that the answer is not lost to a reset while its body is in flight.
    asio::awaitable<void> refuse(beast::tcp_stream& stream, HttpReply reply, unsigned version) {
        http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
        response.set(http::field::server, "tablaro-scored");
        response.set(http::field::content_type, "application/json");
        response.keep_alive(false);
        response.body() = std::move(reply.body);
        response.prepare_payload();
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
    asio::co_spawn(s.io, s.accept(), asio::detached);
    int count = s.options.threads < 1 ? 1 : s.options.threads;
    for (int i = 0; i < count; ++i) s.threads.emplace_back([&s] { s.io.run(); });
    return port;
}

void ScoreHttpServer::stop() {
    Impl& s = *impl_;
    if (s.stopped.exchange(true)) return;
    asio::post(s.io, [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
    });
    s.io.stop();
    for (auto& t : s.threads) {
        if (t.joinable()) t.join();
    }
}

}  // namespace tablaro
