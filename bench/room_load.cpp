// Load of the room service: N rooms of 4 clients, every client raising events with
// a window of its own events in flight. Prints events delivered per second and the
// latency from raise to delivery (every member, the sender included).
//   bench_room_load --rooms 25 --events 400 --transport websocket
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rooms/embedded_service.h"
#include "platform/rooms/room_client.h"
#include "server/rooms/room_server.h"

using namespace tablaro::rooms;
using Clock = std::chrono::steady_clock;

namespace {

int64_t micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct LoadClient : RoomListener {
    std::unique_ptr<RoomClient> client;
    std::vector<int64_t>* latencies = nullptr;
    int sent = 0;
    int ownBack = 0;   // own events seen again
    long delivered = 0;
    bool failed = false;

    void onEvent(uint8_t, const EventContent& content, int senderId) override {
        auto* a = std::get_if<std::vector<int32_t>>(&content);
        if (!a || a->size() != 3) return;
        int64_t sentAt = (static_cast<int64_t>(static_cast<uint32_t>((*a)[0])) << 32) |
                         static_cast<uint32_t>((*a)[1]);
        latencies->push_back(micros() - sentAt);
        ++delivered;
        if (senderId == client->localPlayerId()) ++ownBack;
    }
    void onDisconnected(const std::string& why) override {
        std::fprintf(stderr, "client lost: %s\n", why.c_str());
        failed = true;
    }
    void onJoinRoomFailed(FailureReason, const std::string& why) override {
        std::fprintf(stderr, "join failed: %s\n", why.c_str());
        failed = true;
    }
};

template <class Pred>
bool pump(std::vector<std::unique_ptr<LoadClient>>& all, Pred done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        for (auto& c : all) c->client->service();
    }
    return done();
}

double percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k] / 1000.0;
}

int runLoad(const std::string& transport, int rooms, int events, int window) {
    RoomLimits limits;
    limits.eventsPerSecond = 1e9;  // the benchmark measures the service, not its guard
    limits.eventBurst = 1e9;
    std::unique_ptr<RoomServer> server;
    std::unique_ptr<EmbeddedRoomService> embedded;
    std::string url;
    if (transport == "websocket") {
        RoomServerConfig config;
        config.limits = limits;
        config.maxQueuedBytes = 64 << 20;
        config.logLevel = RoomCore::LogLevel::Warning;
        server = std::make_unique<RoomServer>(config);
        url = "ws://127.0.0.1:" + std::to_string(server->listen());
        server->start();
    } else {
        embedded = std::make_unique<EmbeddedRoomService>(limits);
    }

    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(rooms) * 16 * events);
    std::vector<std::unique_ptr<LoadClient>> all;
    for (int i = 0; i < rooms * 4; ++i) {
        auto c = std::make_unique<LoadClient>();
        c->client = server ? makeWebSocketClient(url) : makeEmbeddedClient(*embedded);
        c->client->setListener(c.get());
        c->latencies = &latencies;
        c->client->connect("bench");
        all.push_back(std::move(c));
    }
    auto connected = [&] {
        return std::all_of(all.begin(), all.end(), [](auto& c) { return c->client->isConnected() || c->failed; });
    };
    if (!pump(all, connected, 30)) return std::fprintf(stderr, "connecting timed out\n"), 1;
    for (int r = 0; r < rooms; ++r) all[r * 4]->client->createRoom("load-" + std::to_string(r), {true, true, 4, 0});
    pump(all, [&] { for (int r = 0; r < rooms; ++r) if (!all[r * 4]->client->inRoom()) return false; return true; }, 30);
    for (int i = 0; i < rooms * 4; ++i) {
        if (i % 4) all[i]->client->joinRoom("load-" + std::to_string(i / 4));
    }
    auto seated = [&] {
        return std::all_of(all.begin(), all.end(), [](auto& c) { return c->client->playerCount() == 4 || c->failed; });
    };
    if (!pump(all, seated, 30)) return std::fprintf(stderr, "seating timed out\n"), 1;

    auto start = Clock::now();
    auto finished = [&] {
        for (auto& c : all) {
            if (c->failed) return true;
            if (c->ownBack < events) {
                // Keep the window full.
                while (c->sent < events && c->sent - c->ownBack < window) {
                    int64_t t = micros();
                    c->client->raiseEvent(33, std::vector<int32_t>{static_cast<int32_t>(t >> 32),
                                                                   static_cast<int32_t>(t & 0xFFFFFFFF), c->sent});
                    ++c->sent;
                }
                return false;
            }
        }
        return true;
    };
    bool done = pump(all, finished, 120);
    // The last deliveries to other members may still be on their way.
    long expected = static_cast<long>(rooms) * 16 * events;
    pump(all, [&] { long n = 0; for (auto& c : all) n += c->delivered; return n >= expected; }, 30);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long delivered = 0;
    for (auto& c : all) delivered += c->delivered;
    bool failed = std::any_of(all.begin(), all.end(), [](auto& c) { return c->failed; });

    std::printf("transport=%s rooms=%d clients=%d events_raised=%d window=%d\n", transport.c_str(), rooms,
                rooms * 4, rooms * 4 * events, window);
    std::printf("delivered=%ld of %ld in %.3f s: %.0f events delivered/s\n", delivered, expected, seconds,
                delivered / seconds);
    std::printf("latency ms: p50=%.3f p90=%.3f p99=%.3f max=%.3f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9), percentile(latencies, 0.99), percentile(latencies, 1.0));
    all.clear();
    if (server) server->stop();
    return done && !failed && delivered == expected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Room service load: N rooms of 4 clients raising events (loopback only)"};
    int rooms = 25, events = 400, window = 8;
    std::string transport = "websocket";
    app.add_option("--rooms", rooms, "Rooms of four clients")->capture_default_str()->check(CLI::Range(1, 500));
    app.add_option("--events", events, "Events each client raises")->capture_default_str()->check(CLI::Range(1, 1000000));
    app.add_option("--window", window, "Own events a client keeps in flight")->capture_default_str()->check(CLI::Range(1, 1000));
    app.add_option("--transport", transport, "websocket (tablaro-roomd's server in-process) or embedded")
        ->capture_default_str()
        ->check(CLI::IsMember({"websocket", "embedded"}));
    CLI11_PARSE(app, argc, argv);
    return runLoad(transport, rooms, events, window);
}
