// Soak of tablaro-roomd (a benchmark, not a test): many WebSocket connections
// churning for a long time. Each connection connects, says Hello, joins a room of
// four (join-or-create), raises events while it reads the room's, leaves, closes
// and comes back after a pause. Every minute it prints the server's resident
// memory and what the clients saw; at the end a summary: how far the memory
// moved, refusals and errors (there should be none below the limits), and the
// server's log lines.
//   bench_room_soak --connections 10000 --minutes 10
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/roomd_child.h"
#include "platform/rooms/wire.h"
#include "server/scores/asio.h"

#include <boost/beast/websocket.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace tablaro::rooms;
using namespace tablaro::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Client coroutines on several I/O threads update these while the main thread samples them, so the
// fields are atomic. A printed line may mix values from slightly different moments.
struct Counters {
    std::atomic<uint64_t> cycles{0};       // whole connect .. close rounds
    std::atomic<uint64_t> connects{0};
    std::atomic<uint64_t> refused{0};      // connect or handshake failed
    std::atomic<uint64_t> errors{0};       // anything else that went wrong
    std::atomic<uint64_t> events{0};       // events delivered to the clients
    std::atomic<int64_t> open{0};          // connections open right now
    std::atomic<int> reported{0};
};

// The post-increment gives each caller its own old value, so exactly the ten callers that get 0 to
// 9 print, even with several threads reporting at once. The eleventh gets 10 and stays silent.
void report(Counters& c, const std::string& what) {
    if (c.reported++ < 10) std::fprintf(stderr, "client: %s\n", what.c_str());
}

// One object serves all the clients: the coroutines reach it through this, so it, the io_context
// and the counters must outlive the I/O threads. What belongs to a single connection lives in
// round()'s locals.
struct Soak {
    asio::io_context& io;
    tcp::endpoint server;
    Counters& counters;
    Clock::time_point stopAt;
    int events = 10;
    int pauseMs = 400;

    using Ws = websocket::stream<beast::tcp_stream>;

    // Reads frames until one of type T arrives (others are counted or ignored).
    template <class T>
    asio::awaitable<bool> until(Ws& ws, beast::flat_buffer& buffer, std::optional<T>* out = nullptr) {
        for (;;) {
            // Set anew for each frame, the deadline limits the silence between frames, not the
            // whole wait; a busy room can keep this loop going past 30 seconds. A timeout shows up
            // as the ec of the read.
            beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
            beast::error_code ec;
            co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                ++counters.errors;
                report(counters, "read: " + ec.message());
                co_return false;
            }
            auto data = buffer.data();
            auto decoded = wire::decodeServer(std::string_view(static_cast<const char*>(data.data()), data.size()));
            // async_read appends to the buffer, so bytes left here would run into the next
            // message.
            buffer.consume(buffer.size());
            if (!decoded.message) continue;
            // Counted ahead of the type check, so an event counts even when it arrives while the
            // caller waits for, say, LeftRoom.
            if (std::holds_alternative<wire::Event>(*decoded.message)) ++counters.events;
            if (auto* e = std::get_if<wire::Error>(&*decoded.message)) {
                ++counters.errors;
                report(counters, "service error: " + e->message);
                co_return false;
            }
            if (auto* f = std::get_if<wire::OperationFailed>(&*decoded.message)) {
                ++counters.errors;
                report(counters, "operation failed: " + f->message);
                co_return false;
            }
            if (auto* t = std::get_if<T>(&*decoded.message)) {
                if (out) *out = *t;
                co_return true;
            }
        }
    }

    asio::awaitable<bool> send(Ws& ws, const wire::ClientMessage& message) {
        // async_write refers to these bytes without copying them; as a local in the coroutine
        // frame they live until the co_await finishes.
        std::string frame = wire::encode(message);
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
        beast::error_code ec;
        co_await ws.async_write(asio::buffer(frame), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            ++counters.errors;
            report(counters, "write: " + ec.message());
        }
        co_return !ec;
    }

    asio::awaitable<void> pause(int ms) {
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
        beast::error_code ec;
        co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }

    // One connection's round: true when it went through without a fault.
    asio::awaitable<bool> round(int slot, std::mt19937& rng) {
        Ws ws(co_await asio::this_coro::executor);
        beast::error_code ec;
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
        co_await beast::get_lowest_layer(ws).async_connect(server, asio::redirect_error(asio::use_awaitable, ec));
        const std::string host = "127.0.0.1", path = "/";
        if (!ec) co_await ws.async_handshake(host, path, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            ++counters.refused;
            report(counters, std::string("connect: ") + ec.message());
            co_return false;
        }
        ++counters.connects;
        // From here on each path has to reach the decrement at the end, so later failures clear ok
        // instead of returning. A refused connection has already returned, before being counted as
        // open.
        ++counters.open;
        ws.binary(true);
        beast::flat_buffer buffer;
        // (The messages are built before each co_await: gcc 12 cannot keep an
        // array temporary, a literal's or an initializer list's, across one.)
        wire::Hello hello;
        hello.gameVersion = std::string("soak");
        hello.keepAliveMs = 30000;
        // The && chains stop at the first failure, so one fault skips the remaining steps and adds
        // a single error.
        bool ok = co_await send(ws, hello) && co_await until<wire::Welcome>(ws, buffer);
        wire::JoinOrCreateRoom join;
        // Integer division puts four neighbouring slots in one room: slots 8 to 11 all give
        // soak-2. A returning client asks for the same room again.
        join.name = std::string("soak-") + std::to_string(slot / 4);
        join.profile.nickName = std::string("soak") + std::to_string(slot);
        std::optional<wire::JoinedRoom> joined;
        ok = ok && co_await send(ws, join) && co_await until<wire::JoinedRoom>(ws, buffer, &joined);
        // With pauseMs at 400 this draws 200 to 600 ms, so the mean stays 400.
        std::uniform_int_distribution<int> jitter(pauseMs / 2, pauseMs * 3 / 2);
        for (int e = 0; ok && e < events; ++e) {
            // Each event comes back to its sender too: wait for it, reading the room's others.
            wire::RaiseEvent raise;
            raise.code = 1;
            raise.content = std::vector<int32_t>(2, slot);
            ok = co_await send(ws, raise);
            // Other members' events may come first; until() counts them and this loop drops them.
            // Only the event with this client's own localId ends the wait, so a client never has
            // two of its own events under way.
            while (ok) {
                std::optional<wire::Event> event;
                ok = co_await until<wire::Event>(ws, buffer, &event);
                if (ok && event && joined && event->senderId == joined->localId) break;
            }
            if (ok) co_await pause(jitter(rng));
        }
        ok = ok && co_await send(ws, wire::LeaveRoom{}) && co_await until<wire::LeftRoom>(ws, buffer);
        // Only a faultless round does the closing handshake; after a failure ws just drops the
        // connection when it is destroyed.
        if (ok) {
            beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
            co_await ws.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                ++counters.errors;
                report(counters, "close: " + ec.message());
                ok = false;
            }
        }
        --counters.open;
        co_return ok;
    }

    asio::awaitable<void> run(int slot, int startDelayMs) {
        std::mt19937 rng(static_cast<unsigned>(slot) * 7919u + 1);
        co_await pause(startDelayMs);
        // Checked only between rounds, so a round under way at stopAt is completed. Once the last
        // coroutine returns, io.run() is out of work and the threads end.
        while (Clock::now() < stopAt) {
            bool ok = co_await round(slot, rng);
            if (ok) ++counters.cycles;
            // After a good round 0 to 800 ms at the default pauseMs of 400; after a failed one up
            // to a second whatever pauseMs is, so a refusing server is not retried in a tight
            // loop.
            std::uniform_int_distribution<int> away(0, ok ? pauseMs * 2 : 1000);
            co_await pause(away(rng));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Soak of tablaro-roomd: churning WebSocket connections, memory sampled each minute"};
    int connections = 10000;
    double minutes = 10;
    int threads = 4;
    int events = 10;
    int pauseMs = 400;
    double sampleSeconds = 60;
    std::string roomd = (std::filesystem::canonical("/proc/self/exe").parent_path() / "tablaro-roomd").string();
    app.add_option("--connections", connections, "connections churning at once")->capture_default_str();
    app.add_option("--minutes", minutes, "how long")->capture_default_str();
    app.add_option("--threads", threads, "client I/O threads")->capture_default_str();
    app.add_option("--events", events, "events each connection raises per round")->capture_default_str();
    app.add_option("--pause-ms", pauseMs, "mean pause between events and between rounds")->capture_default_str();
    app.add_option("--sample-seconds", sampleSeconds, "seconds between memory samples")->capture_default_str();
    app.add_option("--roomd", roomd, "the tablaro-roomd binary")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // Done before the fork, so the child inherits the raised limit; both processes hold a socket
    // per connection.
    raiseFileLimit();

    // The server in a process of its own, so its memory is its own.
    RoomdChild server;
    // 10000 connections give limits of 10100 connections and 2600 rooms, against 2500 rooms that
    // the clients name.
    if (!server.start(roomd,
                      {"--max-connections", std::to_string(connections + 100), "--max-rooms",
                       std::to_string(connections / 4 + 100), "--max-connections-per-address", "0"},
                      "")) {
        return 1;
    }
    const pid_t pid = server.pid;
    const uint16_t port = server.port;

    asio::io_context io(threads);
    Counters counters;
    auto begin = Clock::now();
    Soak soak{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), counters,
              begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60)), events,
              pauseMs};
    // The connections come up over the first ten seconds.
    for (int i = 0; i < connections; ++i) {
        // A strand for each client keeps its handlers from running on two threads at once. Client
        // 2500 of 10000 starts after 2500 ms. Spawning comes before the threads start, since
        // io.run() would return at once without work.
        asio::co_spawn(asio::make_strand(io), soak.run(i, static_cast<int>(10000LL * i / connections)), asio::detached);
    }
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&] { io.run(); });

    std::printf("soak: %d connections for %.1f min against tablaro-roomd pid %d (port %u)\n", connections, minutes,
                int(pid), unsigned(port));
    std::printf("minute  rss_kib  open  cycles  connects  refused  errors  events  log_lines\n");
    std::vector<long> samples;
    auto sample = [&](double at) {
        long rss = rssKib(pid);
        samples.push_back(rss);
        std::printf("%6.1f  %7ld  %5lld  %6llu  %8llu  %7llu  %6llu  %8llu  %9llu\n", at, rss,
                    static_cast<long long>(counters.open.load()), (unsigned long long)counters.cycles.load(),
                    (unsigned long long)counters.connects.load(), (unsigned long long)counters.refused.load(),
                    (unsigned long long)counters.errors.load(), (unsigned long long)counters.events.load(),
                    (unsigned long long)server.logLines.load());
        std::fflush(stdout);
    };
    // Times count from begin, so delays in printing do not add up. The extra second admits a
    // sample due exactly at stopAt despite rounding.
    for (int k = 1; begin + std::chrono::duration<double>(k * sampleSeconds) <= soak.stopAt + std::chrono::seconds(1); ++k) {
        std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(k * sampleSeconds)));
        sample(k * sampleSeconds / 60);
    }
    for (auto& t : pool) t.join();  // every connection finishes its round
    // Has to come before stop(), while the process still has memory to read.
    sample(std::chrono::duration<double>(Clock::now() - begin).count() / 60);
    // Joins the log reader, so firstLog needs no lock below and logLines is final.
    const int exit = server.stop();

    long first = samples.size() > 1 ? samples[1] : samples.front();  // after the ramp-up minute
    long low = first, high = first;
    // Ten minutes at 60 seconds give eleven samples: index 1 is minute 2, index 9 minute 10, and
    // index 10, taken after the clients have gone, is left out.
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
    // The move is signed, last loaded sample minus first; the percentage is the whole spread.
    // First 50000, low 49000, high 52000 and last 51000 print +1000 KiB and 6.0%.
    std::printf("summary: rss from minute 2 on %ld..%ld KiB (moved %+ld KiB, %.1f%%), last %ld KiB; "
                "cycles %llu, refused %llu, errors %llu, server log lines %llu, exit %d\n",
                low, high, samples[samples.size() - 2] - first,
                100.0 * static_cast<double>(high - low) / static_cast<double>(std::max(1L, first)),
                samples[samples.size() - 2], (unsigned long long)counters.cycles.load(),
                (unsigned long long)counters.refused.load(), (unsigned long long)counters.errors.load(),
                (unsigned long long)server.logLines.load(), exit);
    if (!server.firstLog.empty()) std::printf("server log (start):\n%s\n", server.firstLog.c_str());
    return 0;
}
