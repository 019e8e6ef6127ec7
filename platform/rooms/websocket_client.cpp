// The network transport: a WebSocket connection to tablaro-roomd whose I/O runs on
// a thread of its own. Decoded messages wait in a locked queue until the game's
// service() call hands them to the client on the main thread.
#include "platform/rooms/asio.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/rooms/client_base.h"

namespace tablaro::rooms {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// 1 << 20 is 1048576 bytes. Set as read_message_max, it makes the read of a larger message fail,
// which ends the connection.
constexpr size_t MAX_INCOMING_FRAME = 1 << 20;
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);

// Monotonic, so setting the wall clock can neither cause nor hide a keep-alive time-out. Only the
// difference of two readings has a meaning.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Url {
    std::string host, port, path;
};

// "ws://host:port[/path]", host possibly a bracketed IPv6 address.
std::optional<Url> parseUrl(const std::string& url) {
    const std::string scheme = "ws://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    Url u;
    // Without a slash the position is npos: the path becomes "/", and substr(0, npos) below keeps
    // the whole rest as authority.
    size_t slash = rest.find('/');
    u.path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string authority = rest.substr(0, slash);
    size_t colon;
    // An IPv6 host has colons of its own, so the port's colon is sought only from the bracket on:
    // "[::1]:7000" gives host "::1" and port "7000".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        u.host = authority.substr(1, close - 1);
        colon = authority.find(':', close);
    } else {
        colon = authority.rfind(':');
        u.host = authority.substr(0, colon);
    }
    // No colon means port 80, whereas a colon with nothing behind it leaves the port empty and is
    // refused below.
    u.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (u.host.empty() || u.port.empty() || u.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return u;
}

// What the I/O thread hands to the main thread.
struct Inbox {
    struct Item {
        std::optional<wire::ServerMessage> message;
        std::string closedWhy;  // when message is empty: the connection ended
    };
    std::mutex mutex;
    std::deque<Item> items;
    void push(Item item) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
    }
    // Swaps the whole queue out under the lock, so the caller works through the items without
    // holding up the I/O thread.
    std::deque<Item> take() {
        std::lock_guard lock(mutex);
        std::deque<Item> out;
        out.swap(items);
        return out;
    }
};

// One connection, used once. After start() its state belongs to the I/O thread; the main thread
// touches only the inbox and the atomics directly and posts everything else to the io_context.
// Pending handlers hold a shared_ptr to it, so it must be owned by one before start() is called.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Url url, std::string hello, double keepAlive)
        : url_(std::move(url)),
          guard_(ioc_.get_executor()),
          resolver_(ioc_),
          ws_(ioc_),
          timer_(ioc_),
          keepAlive_(keepAlive) {
        // The greeting takes the front of the queue, so frames sent while still connecting can't
        // overtake it.
        writes_.push_back(std::move(hello));
        lastServiced_ = steadySeconds();
    }

    Inbox& inbox() { return inbox_; }
    net::io_context& ioc() { return ioc_; }

    void start() {
        auto self = shared_from_this();
        beast::get_lowest_layer(ws_).expires_after(CONNECT_TIMEOUT);
        resolver_.async_resolve(url_.host, url_.port, [self](beast::error_code ec, tcp::resolver::results_type r) {
            if (ec) return self->finish("cannot resolve the room service: " + ec.message());
            beast::get_lowest_layer(self->ws_).async_connect(r, [self](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->finish("cannot reach the room service: " + ec.message());
                self->onConnected();
            });
        });
    }

    // Main thread.
    void send(std::string frame) {
        net::post(ioc_, [self = shared_from_this(), frame = std::move(frame)]() mutable {
            self->writes_.push_back(std::move(frame));
            // Before the handshake is done the frame only waits; the handshake's handler starts
            // the writing.
            if (self->open_) self->writeNext();
        });
    }
    // The I/O thread runs until stop() has been handled, so no posted handler is
    // ever left behind in a stopped context.
    void stop() {
        // Posted, so it runs on the I/O thread after the sends posted earlier. Dropping the guard
        // lets run() return, but only once the operations still pending have completed.
        net::post(ioc_, [self = shared_from_this()] {
            self->close();
            self->guard_.reset();
        });
    }
    void serviced(bool backgroundKeepAlive, double backgroundSeconds) {
        lastServiced_ = steadySeconds();
        backgroundKeepAlive_ = backgroundKeepAlive;
        backgroundSeconds_ = backgroundSeconds;
    }
    bool finished() const { return finished_; }

private:
    void onConnected() {
        auto self = shared_from_this();
        // Lifts the connect limit from the TCP stream; left in place it would cut off the running
        // connection. The handshake gets its own limit through the WebSocket options.
        beast::get_lowest_layer(ws_).expires_never();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::client);
        t.idle_timeout = websocket::stream_base::none();  // our own keep-alive watches the line
        t.handshake_timeout = CONNECT_TIMEOUT;
        ws_.set_option(t);
        ws_.read_message_max(MAX_INCOMING_FRAME);
        ws_.binary(true);
        ws_.async_handshake(url_.host, url_.path, [self](beast::error_code ec) {
            if (ec) return self->finish("room service handshake failed: " + ec.message());
            self->open_ = true;
            self->lastHeard_ = steadySeconds();
            self->writeNext();
            self->readNext();
            self->tick();
        });
    }

    void readNext() {
        auto self = shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code ec, size_t) {
            if (ec) {
                // The text of an Error message received earlier says more than the bare transport
                // error, so it becomes the reason.
                if (!self->closeReason_.empty()) return self->finish(self->closeReason_);
                return self->finish("connection lost: " + ec.message());
            }
            self->lastHeard_ = steadySeconds();
            auto data = self->buffer_.data();
            std::string_view frame(static_cast<const char*>(data.data()), data.size());
            // The frame is a view into buffer_, so it has to be decoded before consume() releases
            // the bytes.
            auto decoded = wire::decodeServer(frame);
            self->buffer_.consume(self->buffer_.size());
            if (decoded.message) {
                // Copies the text first, because the push below moves the message away.
                if (auto* e = std::get_if<wire::Error>(&*decoded.message)) self->closeReason_ = e->message;
                self->inbox_.push({std::move(decoded.message), {}});
            } else if (!decoded.unknownKind) {
                return self->finish("bad frame from the room service: " + decoded.error);
            }
            self->readNext();
        });
    }

    void writeNext() {
        // Only one async_write may be under way on a stream. The completion handler calls back
        // here, so the queue empties one frame at a time.
        if (writing_ || writes_.empty() || !open_) return;
        writing_ = true;
        auto self = shared_from_this();
        // net::buffer doesn't copy, so the frame stays at the front until it is written. Appending
        // to a deque leaves references to its elements valid.
        ws_.async_write(net::buffer(writes_.front()), [self](beast::error_code ec, size_t) {
            self->writing_ = false;
            if (ec) return self->finish("connection lost: " + ec.message());
            self->writes_.pop_front();
            self->writeNext();
        });
    }

    // Keep-alive: a ping every quarter of the time-out while the game runs (or the
    // background keep-alive carries it); silence for the whole time-out is a loss.
    void tick() {
        // With a time-out of 20 s this fires every 5 s; the floor of 0.05 s keeps a tiny time-out
        // from spinning the timer.
        timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(0.05, keepAlive_ / 4))));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->finished_) return;
            double now = steadySeconds();
            // Checked only on a tick, so with 20 s and ticks of 5 s a loss is noticed up to about
            // 25 s after the last frame.
            if (now - self->lastHeard_ > self->keepAlive_)
                return self->finish("connection lost: nothing heard within the keep-alive time");
            double idle = now - self->lastServiced_;
            // Pings stop once the game hasn't called service() for long enough. With a 20 s
            // time-out that is 10 s without background keep-alive, or 60 s when it is on with 60
            // seconds.
            double carried = self->backgroundKeepAlive_ ? self->backgroundSeconds_.load() : self->keepAlive_ / 2;
            if (idle < carried || idle < self->keepAlive_ / 2) {
                self->writes_.push_back(wire::encode(wire::ClientMessage{wire::Ping{}}));
                self->writeNext();
            }
            self->tick();
        });
    }

    // Every ending comes through here, and the first reason wins. Closing the socket makes pending
    // operations fail, and their handlers call this again to no effect, so the inbox gets a single
    // closing item.
    void finish(const std::string& why) {
        if (finished_) return;
        finished_ = true;
        inbox_.push({std::nullopt, why});
        timer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void close() {
        if (finished_) return;
        if (!open_) return finish("disconnected by the client");
        // From here writeNext() starts no further frame; only a write already under way may
        // complete.
        open_ = false;
        timer_.cancel();
        // The TCP stream has had no limit since the connect. One is needed again, as the thread,
        // which the client's destructor joins, can't end before the close does.
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(2));
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            self->finish("disconnected by the client");
        });
    }

    Url url_;
    net::io_context ioc_;
    net::executor_work_guard<net::io_context::executor_type> guard_;
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    net::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::deque<std::string> writes_;
    bool writing_ = false;
    bool open_ = false;
    std::string closeReason_;
    double lastHeard_ = 0;
    const double keepAlive_;
    // Written by the main thread in serviced() and read by tick() on the I/O thread, hence atomic.
    std::atomic<double> lastServiced_{0};
    std::atomic<bool> backgroundKeepAlive_{true};
    std::atomic<double> backgroundSeconds_{60};
    std::atomic<bool> finished_{false};
    Inbox inbox_;
};

class WebSocketClient final : public ClientBase {
public:
    explicit WebSocketClient(std::string url) : url_(std::move(url)) {}
    ~WebSocketClient() override {
        // Has to happen here, while this class's members still exist. It also moves the running
        // thread into retired_, so the loop joins that one too.
        closeTransport();
        for (auto& t : retired_) t.join();
    }

protected:
    void openTransport(const wire::Hello& hello) override { openTransportAt(url_, hello); }
    void openTransportAt(const std::string& address, const wire::Hello& hello) override {
        auto url = parseUrl(address);
        if (!url) return postClosed(generation(), "not a ws://host:port address: " + address);
        conn_ = std::make_shared<Connection>(*url, wire::encode(wire::ClientMessage{hello}), keepAliveSeconds());
        // Gives the connection the current settings before its thread starts, so tick() never
        // works with the defaults.
        conn_->serviced(backgroundKeepAlive(), backgroundSeconds());
        connGeneration_ = generation();
        conn_->start();
        // The thread must have been moved out by closeTransport() before, since assigning to a
        // joinable std::thread terminates the program. The captured pointer keeps the io_context
        // alive until run() returns.
        thread_ = std::thread([c = conn_] { c->ioc().run(); });
    }
    void closeTransport() override {
        if (!conn_) return;
        drain();  // what arrived before the close still counts
        conn_->stop();
        // Whatever still reaches the inbox after this, such as the closing item of stop(), is no
        // longer posted.
        conn_.reset();
        // Joining here would block the main thread until the closing handshake ends, so that waits
        // for the destructor.
        if (thread_.joinable()) retired_.push_back(std::move(thread_));
    }
    // True means queued for the I/O thread, not sent. Encoding happens on the caller's side, so a
    // message too long to encode is refused at once and the connection stays up.
    bool transmit(const wire::ClientMessage& message) override {
        if (!conn_ || conn_->finished()) return false;
        std::string frame;
        try {
            frame = wire::encode(message);
        } catch (const std::length_error&) {
            return false;
        }
        conn_->send(std::move(frame));
        return true;
    }
    void onService() override {
        if (conn_) {
            conn_->serviced(backgroundKeepAlive(), backgroundSeconds());
            drain();
        }
    }

private:
    void drain() {
        for (auto& item : conn_->inbox().take()) {
            if (item.message) {
                // Uses the generation noted when this connection was opened, not the current one.
                post(connGeneration_, std::move(*item.message));
            } else {
                postClosed(connGeneration_, item.closedWhy);
            }
        }
    }

    std::string url_;
    std::shared_ptr<Connection> conn_;
    uint64_t connGeneration_ = 0;
    std::thread thread_;
    std::vector<std::thread> retired_;  // threads of closed connections, winding down
};

}  // namespace

std::unique_ptr<RoomClient> makeWebSocketClient(const std::string& url) {
    return std::make_unique<WebSocketClient>(url);
}

}  // namespace tablaro::rooms
