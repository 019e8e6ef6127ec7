/*
 * Serves the text made by a render callback over HTTP from a thread of its own. start() binds the
 * port on the caller's thread, so failures reach the caller, and then runs the accept loop, which
 * spawns one coroutine per connection. All coroutines share that single thread, so render is never
 * called twice at once by a listener, but a slow render holds up every other connection.
 */
#include "server/common/metrics_listener.h"

#include <charconv>
#include <thread>

#include "platform/rooms/asio.h"
#include "server/common/metrics.h"

namespace tablaro::metrics {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::pair<std::string, uint16_t>> parseHostPort(const std::string& text) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        // In "[::1]:9100" the "]:" is found at index 4, which gives the host "::1" and the port
        // "9100".
        size_t close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        size_t colon = text.rfind(':');
        // The first and last colon must be the same one, so an IPv6 address without brackets is
        // refused instead of being split at a guess.
        if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Checking the end refuses trailing characters, as in "80x". Port 0 passes; start() then
    // reports the port the system picked.
    if (ec != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
    beast::error_code bad;
    // Only numeric addresses pass; a host name is refused, as nothing is resolved here.
    asio::ip::make_address(host, bad);
    if (bad) return std::nullopt;
    return std::make_pair(host, static_cast<uint16_t>(value));
}

struct MetricsListener::Impl {
    std::function<std::string()> render;
    asio::io_context io{1};
    // Must stay below io: it is built from io and has to be destroyed before it.
    tcp::acceptor acceptor{io};
    std::thread thread;
    bool started = false;

    asio::awaitable<void> accept() {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                // A closed acceptor ends the loop; after other errors it goes on accepting.
                if (!acceptor.is_open()) co_return;
                continue;
            }
            asio::co_spawn(io, answer(beast::tcp_stream(std::move(socket))), asio::detached);
        }
    }

    asio::awaitable<void> answer(beast::tcp_stream stream) {
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        parser.header_limit(8 * 1024);
        parser.body_limit(0);
        // Set once, so the ten seconds cover reading the request and writing the response
        // together.
        stream.expires_after(std::chrono::seconds(10));
        beast::error_code ec;
        co_await http::async_read(stream, buffer, parser,
                                  asio::redirect_error(asio::use_awaitable, ec));
        // A malformed, oversized or late request gets no response; dropping the stream closes the
        // connection.
        if (ec) co_return;
        const auto& request = parser.get();
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.set(http::field::server, "tablaro-metrics");
        response.set("X-Content-Type-Options", "nosniff");
        response.keep_alive(false);
        std::string_view target(request.target().data(), request.target().size());
        // The query is ignored: "/metrics?x=1" is compared as "/metrics".
        if (target.substr(0, target.find('?')) == "/metrics" &&
            (request.method() == http::verb::get || request.method() == http::verb::head)) {
            response.set(http::field::content_type, TEXT_CONTENT_TYPE);
            response.body() = render();
        } else {
            response.result(http::status::not_found);
            response.set(http::field::content_type, "text/plain; charset=utf-8");
            response.body() = "not found\n";
        }
        response.prepare_payload();
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    }
};

MetricsListener::MetricsListener(std::function<std::string()> render)
    : impl_(std::make_unique<Impl>()) {
    impl_->render = std::move(render);
}

MetricsListener::~MetricsListener() {
    stop();
}

uint16_t MetricsListener::start(const std::string& address, uint16_t port) {
    Impl& s = *impl_;
    beast::error_code ec;
    auto ip = asio::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("invalid metrics address " + address);
    tcp::endpoint endpoint(ip, port);
    // Each step runs only if the one before it succeeded, so ec still holds the first error when
    // the message is made.
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen for metrics on " + address + ":" +
                                 std::to_string(port) + ": " + ec.message());
    uint16_t bound = s.acceptor.local_endpoint().port();
    // Spawned before the thread starts, because run() returns at once when the context has no
    // work.
    asio::co_spawn(s.io, s.accept(), asio::detached);
    s.started = true;
    s.thread = std::thread([&s] { s.io.run(); });
    return bound;
}

// Does nothing before start() or when called again. Stopping the context abandons unfinished
// connections, and the join waits for a render in progress, so what the callback uses may be
// destroyed once this returns.
void MetricsListener::stop() {
    Impl& s = *impl_;
    if (!s.started) return;
    s.started = false;
    asio::post(s.io, [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
    });
    s.io.stop();
    if (s.thread.joinable()) s.thread.join();
}

}  // namespace tablaro::metrics
