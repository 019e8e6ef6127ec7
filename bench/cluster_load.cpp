// Load of a cluster of room servers that run on their own (tablaro-roomd
// --cluster): every node gets the same rooms of four, each member keeping a window
// of its own events in flight, and the run prints deliveries per second in all and
// the latency from raise to delivery. With --join-cost it times joins instead: a
// join on the node that holds the room against one sent there from another node
// (redirect, new connection, seat claim).
//   bench_cluster_load --nodes ws://127.0.0.1:7401,ws://127.0.0.1:7402 --rooms-per-node 25
//   bench_cluster_load --nodes ws://127.0.0.1:7401,ws://127.0.0.1:7402 --join-cost 200
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/room_client.h"

using namespace tablaro::rooms;
using Clock = std::chrono::steady_clock;

namespace {

// Drives room clients against the given nodes and measures them from the client side with one
// steady clock. In the load mode each thread owns its clients, seats them four to a room, waits at
// a gate until all threads are seated, and then raises events that carry their own send time, from
// which each receiver works out the latency. The main thread opens the gate and reads the results
// only after joining the threads, so the latency lists need no lock. The join mode uses a single
// thread and one joiner at a time. Both poll their clients until a condition holds or a deadline
// passes.
int64_t micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Empty items are dropped, so "a,,b," gives two entries and "," gives none.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// Takes microseconds and returns milliseconds, 0 for an empty list. It picks the nearest rank:
// with 5 values and p = 0.9, k = floor(0.9 * 4 + 0.5) = 4, the largest. nth_element() reorders the
// caller's list, which avoids a full sort.
double percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return static_cast<double>(v[k]) / 1000.0;
}

// One connection and its counts. It is the listener of its own client and so must keep its
// address, which is why Clients holds pointers. latencies belongs to someone else and is shared by
// the clients of one thread.
struct LoadClient : RoomListener {
    std::unique_ptr<RoomClient> client;
    std::vector<int64_t>* latencies = nullptr;
    int sent = 0;
    // sent - ownBack is the number of own events in flight, which the window limits.
    int ownBack = 0;
    // Counts events from every sender, so a full run leaves 4 * events here for each client.
    long delivered = 0;
    int joined = 0;
    bool failed = false;

    void onEvent(uint8_t, const EventContent& content, int senderId) override {
        auto* a = std::get_if<std::vector<int32_t>>(&content);
        // Only lists of three numbers are measured: the two halves of the send time and the
        // sender's running number.
        if (!a || a->size() != 3) return;
        // The low half passes through uint32_t because a negative int32_t would be sign-extended
        // and overwrite the high half with ones.
        int64_t sentAt =
            (static_cast<int64_t>(static_cast<uint32_t>((*a)[0])) << 32) | static_cast<uint32_t>((*a)[1]);
        latencies->push_back(micros() - sentAt);
        ++delivered;
        if (senderId == client->localPlayerId()) ++ownBack;
    }
    void onJoinedRoom() override { ++joined; }
    void onDisconnected(const std::string& why) override {
        std::fprintf(stderr, "client lost: %s\n", why.c_str());
        failed = true;
    }
    void onJoinRoomFailed(FailureReason, const std::string& why) override {
        std::fprintf(stderr, "join failed: %s\n", why.c_str());
        failed = true;
    }
    void onCreateRoomFailed(FailureReason, const std::string& why) override {
        std::fprintf(stderr, "create failed: %s\n", why.c_str());
        failed = true;
    }
};

using Clients = std::vector<std::unique_ptr<LoadClient>>;

template <class Pred>
bool pump(Clients& all, Pred done, double seconds) {
    // Polls without sleeping, so that wake-up delays do not enter the latencies. done runs before
    // each round and once after the deadline, so a condition met in the last round still counts.
    // It may also do work: the load raises its events from there.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        for (auto& c : all) c->client->service();
    }
    return done();
}

std::unique_ptr<LoadClient> makeClient(const std::string& url, std::vector<int64_t>* latencies,
                                       const std::string& version) {
    auto c = std::make_unique<LoadClient>();
    c->client = makeWebSocketClient(url);
    // The listener and the latency list are set before connect(), so no callback can find them
    // missing.
    c->client->setListener(c.get());
    c->latencies = latencies;
    c->client->connect(version);
    return c;
}

// One generator thread: its rooms, on their nodes, raising until each member has
// seen `events` of its own events back.
struct Part {
    Clients clients;
    std::vector<int64_t> latencies;
    // Stays false when the thread gives up early, for instance because its clients could not be
    // seated.
    bool ok = false;
};

int runLoad(const std::vector<std::string>& nodes, int roomsPerNode, int events, int window, int threads) {
    // Room r goes to thread r % threads and node r % nodes. Two nodes with 25 rooms each make 50
    // rooms; of four threads, the first two then get 13 rooms and the others 12.
    const int rooms = roomsPerNode * static_cast<int>(nodes.size());
    // Sized once and never resized: the threads hold references to the parts, and the clients
    // point to the lists inside them.
    std::vector<Part> parts(static_cast<size_t>(threads));
    for (int r = 0; r < rooms; ++r) {
        Part& part = parts[static_cast<size_t>(r % threads)];
        // Every member enters through the room's own node: the load on the nodes'
        // rooms, not on the directory.
        const std::string& node = nodes[static_cast<size_t>(r) % nodes.size()];
        for (int m = 0; m < 4; ++m) part.clients.push_back(makeClient(node, &part.latencies, "load"));
    }
    std::atomic<int> seatedParts{0};
    // The gate that makes all threads start raising together. Seated threads keep looking at it.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    Clock::time_point start;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Part& part = parts[static_cast<size_t>(t)];
            Clients& all = part.clients;
            // Each client receives the events of all four members, so with this room the list need
            // not grow while latencies are taken.
            part.latencies.reserve(all.size() * 4 * static_cast<size_t>(events));
            auto connected = [&] {
                // A failed client counts as settled, so that one lost connection does not use up
                // the whole minute. part.ok still becomes false because of it.
                return std::all_of(all.begin(), all.end(),
                                   [](auto& c) { return c->client->isConnected() || c->failed; });
            };
            if (!pump(all, connected, 60)) return;
            const size_t roomsHere = all.size() / 4;
            for (size_t r = 0; r < roomsHere; ++r) {
                // Only the first client of each four creates a room. The thread number in the name
                // keeps the rooms of different threads apart.
                all[r * 4]->client->createRoom("load-" + std::to_string(t) + "-" + std::to_string(r),
                                               {false, true, 4, 0});
            }
            pump(all, [&] {
                for (size_t r = 0; r < roomsHere; ++r) {
                    if (!all[r * 4]->client->inRoom() && !all[r * 4]->failed) return false;
                }
                return true;
            }, 60);
            // The other three wait until the creators are inside, since the room must exist before
            // it can be joined. Client 5 has 5 % 4 = 1 and joins room 5 / 4 = 1.
            for (size_t i = 0; i < all.size(); ++i) {
                if (i % 4) all[i]->client->joinRoom("load-" + std::to_string(t) + "-" + std::to_string(i / 4));
            }
            auto seated = [&] {
                return std::all_of(all.begin(), all.end(),
                                   [](auto& c) { return c->client->playerCount() == 4 || c->failed; });
            };
            if (!pump(all, seated, 60)) return;
            ++seatedParts;
            // The clients are still served while waiting, so the connections do not go silent
            // before the start.
            while (!go) {
                for (auto& c : all) c->client->service();
            }
            // Both the sender and the test for the end. With a window of 8, a client's ninth event
            // leaves only after one of its own has come back. A failed client ends the wait at
            // once, because the full count can no longer be reached.
            auto finished = [&] {
                bool all_done = true;
                for (auto& c : all) {
                    if (c->failed) return true;
                    while (c->sent < events && c->sent - c->ownBack < window) {
                        int64_t now = micros();
                        c->client->raiseEvent(33, std::vector<int32_t>{static_cast<int32_t>(now >> 32),
                                                                       static_cast<int32_t>(now & 0xFFFFFFFF),
                                                                       c->sent});
                        ++c->sent;
                    }
                    if (c->ownBack < events) all_done = false;
                }
                return all_done;
            };
            bool done = pump(all, finished, 300);
            const long expected = static_cast<long>(all.size()) * 4 * events;
            // Getting one's own events back does not show that the others' have arrived, so the
            // rest gets up to 30 seconds more. With 100 clients and 400 events the thread expects
            // 100 * 4 * 400 = 160000 deliveries.
            pump(all, [&] {
                long n = 0;
                for (auto& c : all) n += c->delivered;
                return n >= expected;
            }, 30);
            part.ok = done && std::none_of(all.begin(), all.end(), [](auto& c) { return c->failed; });
        });
    }
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (seatedParts < threads && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (seatedParts < threads) {
        std::fprintf(stderr, "seating timed out\n");
        // Threads already seated wait for go, so join() could not return with the gate closed.
        // They run their load before they end.
        go = true;
        for (auto& w : workers) w.join();
        return 1;
    }
    start = Clock::now();
    go = true;
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<int64_t> latencies;
    long delivered = 0;
    bool ok = true;
    for (auto& p : parts) {
        latencies.insert(latencies.end(), p.latencies.begin(), p.latencies.end());
        for (auto& c : p.clients) delivered += c->delivered;
        ok = ok && p.ok;
    }
    // Four members each raise an event and each event reaches all four: 16 deliveries a room. 50
    // rooms with 400 events make 320000.
    const long expected = static_cast<long>(rooms) * 16 * events;
    std::printf("nodes=%zu rooms=%d (%d per node) clients=%d events_raised=%d window=%d threads=%d\n", nodes.size(),
                rooms, roomsPerNode, rooms * 4, rooms * 4 * events, window, threads);
    std::printf("delivered=%ld of %ld in %.3f s: %.0f events delivered/s (%.0f per node)\n", delivered, expected,
                seconds, static_cast<double>(delivered) / seconds,
                static_cast<double>(delivered) / seconds / static_cast<double>(nodes.size()));
    // p = 1.0 picks the last rank, which is the maximum.
    std::printf("latency ms: p50=%.3f p90=%.3f p99=%.3f max=%.3f\n", percentile(latencies, 0.5),
                percentile(latencies, 0.9), percentile(latencies, 0.99), percentile(latencies, 1.0));
    // The clients are destroyed while the lists they point to still exist; by the order of the
    // members in Part, the list would otherwise go first.
    for (auto& p : parts) p.clients.clear();
    return ok && delivered == expected ? 0 : 1;
}

// Joins timed from joinRoom() to onJoinedRoom(), one at a time, each joiner already
// connected: on the room's node, and through another node.
int runJoinCost(const std::vector<std::string>& nodes, int joins) {
    // The comma operator drops the result of fprintf(), so 2 is returned.
    if (nodes.size() < 2) return std::fprintf(stderr, "--join-cost needs two nodes or more\n"), 2;
    std::vector<int64_t> none;
    Clients hosts;
    hosts.push_back(makeClient(nodes[0], &none, "joins"));
    if (!pump(hosts, [&] { return hosts[0]->client->isConnected(); }, 30)) return 1;
    // The host keeps its seat for the whole run, so the room does not stand empty between two
    // joiners.
    hosts[0]->client->createRoom(std::string("joins"), {false, true, 0, 0});
    if (!pump(hosts, [&] { return hosts[0]->client->inRoom(); }, 30)) return 1;
    std::vector<int64_t> local, remote;
    for (int i = 0; i < joins; ++i) {
        // Local and cross-node joins take turns, so a change in the machine's load during the run
        // touches both lists alike.
        for (bool across : {false, true}) {
            Clients one;
            // Goes round the nodes after the first: with three nodes, joins 0, 1 and 2 go through
            // nodes 1, 2 and 1.
            one.push_back(makeClient(across ? nodes[1 + static_cast<size_t>(i) % (nodes.size() - 1)] : nodes[0], &none,
                                     "joins"));
            LoadClient& c = *one[0];
            // Connecting is finished before the clock starts, so only the join is timed.
            if (!pump(one, [&] { return c.client->isConnected() || c.failed; }, 30) || c.failed) return 1;
            const int64_t t0 = micros();
            c.client->joinRoom("joins");
            if (!pump(one, [&] { return c.joined > 0 || c.failed; }, 30) || c.failed) return 1;
            (across ? remote : local).push_back(micros() - t0);
            c.client->leaveRoom();
            pump(one, [&] { return !c.client->inRoom(); }, 5);
            // The host is in none of the waits above and has to be served separately.
            for (auto& h : hosts) h->client->service();
        }
    }
    // v must not be empty because of the mean. main() comes here only with at least one join, and
    // each round adds one value to both lists.
    auto line = [](const char* what, std::vector<int64_t>& v) {
        double sum = 0;
        for (auto x : v) sum += static_cast<double>(x);
        std::printf("%s join ms: mean=%.3f p50=%.3f p90=%.3f p99=%.3f (%zu joins)\n", what,
                    sum / static_cast<double>(v.size()) / 1000.0, percentile(v, 0.5), percentile(v, 0.9),
                    percentile(v, 0.99), v.size());
    };
    line("local", local);
    line("cross-node", remote);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Room cluster load: rooms of 4 on every node, or the cost of a cross-node join (loopback only)"};
    std::string nodeList;
    int roomsPerNode = 25, events = 400, window = 8, threads = 4, joins = 0;
    app.add_option("--nodes", nodeList, "The nodes, ws://host:port separated by commas")->required();
    app.add_option("--rooms-per-node", roomsPerNode, "Rooms of four clients on each node")
        ->capture_default_str()->check(CLI::Range(1, 500));
    app.add_option("--events", events, "Events each client raises")->capture_default_str()->check(CLI::Range(1, 1000000));
    app.add_option("--window", window, "Own events a client keeps in flight")->capture_default_str()->check(CLI::Range(1, 1000));
    app.add_option("--threads", threads, "Generator threads")->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--join-cost", joins, "Time this many local and cross-node joins instead")
        ->check(CLI::Range(1, 100000));
    CLI11_PARSE(app, argc, argv);
    const auto nodes = split(nodeList);
    for (const auto& n : nodes) {
        // Compares the start of the text only. The colon after localhost keeps out longer host
        // names that merely begin with that word.
        if (n.rfind("ws://127.", 0) != 0 && n.rfind("ws://localhost:", 0) != 0 && n.rfind("ws://[::1]:", 0) != 0) {
            std::fprintf(stderr, "only loopback nodes: %s\n", n.c_str());
            return 2;
        }
    }
    // A list of nothing but commas satisfies required() yet leaves no node, and the load would
    // then divide by zero nodes.
    if (nodes.empty()) return 2;
    return joins > 0 ? runJoinCost(nodes, joins) : runLoad(nodes, roomsPerNode, events, window, threads);
}
