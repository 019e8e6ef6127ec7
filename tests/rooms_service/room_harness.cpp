/*
 * Turns client notifications into text lines and drives clients over either an in-process service
 * or a real socket server. A test makes a transport, adds probes to it and pumps; each pump
 * services the clients, whose callbacks append to the probes' logs, and the awaited condition is
 * usually a search of those logs. The shared list of probes decides who gets serviced, so a client
 * outside it makes no progress. Both transports offer the same calls but differ in how time passes
 * and in how they shut down.
 */
#include "room_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/rooms/embedded_service.h"
#include "server/rooms/room_server.h"
#include "tests/support/roomd_threads.h"

namespace tablaro::rooms::testing {

// The values 1 and 2 in an array give "array 1 2", and an empty array gives just "array". Whatever
// is left must be a string, or std::get throws.
std::string describe(const EventContent& content) {
    if (std::holds_alternative<std::monostate>(content)) return "none";
    if (auto* i = std::get_if<int32_t>(&content)) return "int " + std::to_string(*i);
    if (auto* a = std::get_if<std::vector<int32_t>>(&content)) {
        std::string s = "array";
        for (int32_t v : *a) s += " " + std::to_string(v);
        return s;
    }
    return "text " + std::get<std::string>(content);
}

// Matches a whole line exactly, whereas count() matches by prefix.
bool Probe::saw(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
}

int Probe::count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
        // A line shorter than the prefix compares unequal, so it needs no length check.
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

std::vector<std::string> Probe::eventsOnly() const {
    std::vector<std::string> out;
    for (const auto& l : roomLog) {
        // Searching backwards from position 0 can only match at the start of the line.
        if (l.rfind("event:", 0) == 0) out.push_back(l);
    }
    return out;
}

void Probe::onJoinRandomFailed(FailureReason r, const std::string&) {
    log.push_back(std::string("joinRandomFailed:") + toString(r));
}
void Probe::onJoinRoomFailed(FailureReason r, const std::string&) {
    log.push_back(std::string("joinFailed:") + toString(r));
}
void Probe::onCreateRoomFailed(FailureReason r, const std::string&) {
    log.push_back(std::string("createFailed:") + toString(r));
}
void Probe::onPlayerEnteredRoom(const Member& m) {
    log.push_back("entered:" + std::to_string(m.playerId));
    roomLog.push_back(log.back());
}
void Probe::onPlayerLeftRoom(const Member& m) {
    log.push_back("playerLeft:" + std::to_string(m.playerId));
    roomLog.push_back(log.back());
}
void Probe::onMasterClientSwitched(const Member& m) {
    log.push_back("master:" + std::to_string(m.playerId));
    roomLog.push_back(log.back());
}
// Goes to `log` alone, so tests that compare `roomLog` are not disturbed by property changes.
void Probe::onPlayerPropertiesChanged(const Member& m) {
    log.push_back("props:" + std::to_string(m.playerId));
}
void Probe::onEvent(uint8_t code, const EventContent& content, int sender) {
    // Code 33 from player 2 with the integer 5 becomes "event:33:2:int 5".
    log.push_back("event:" + std::to_string(code) + ":" + std::to_string(sender) + ":" + describe(content));
    // Markers stay in `log`, where settle() looks for them, but out of `roomLog`, so settling does
    // not alter what tests compare.
    if (code != MARKER_CODE) roomLog.push_back(log.back());
}
void Probe::onServiceError(ErrorCode code, const std::string&) {
    log.push_back(std::string("error:") + toString(code));
}

Probe& Transport::add(const std::string& gameVersion) {
    auto p = std::make_unique<Probe>();
    p->client = makeClient();
    // The listener is set before connect() so that no notification is missed.
    p->client->setListener(p.get());
    p->client->connect(gameVersion);
    Probe& ref = *p;
    owned_.push_back(std::move(p));
    // The probe must be listed before pumping, because serviceAll() only reaches listed probes.
    probes_.push_back(&ref);
    // A refused connection ends the wait too, so the caller has to check the log if it matters.
    pumpUntil([&] { return ref.saw("connected") || ref.count("disconnected") > 0; });
    return ref;
}

void Transport::serviceAll() {
    for (Probe* p : probes_) p->client->service();
}

bool Transport::settle(Probe& p) {
    // A fresh number per call keeps an earlier marker from satisfying this wait: the third call,
    // made by player 2, waits for "event:250:2:int 3".
    int marker = ++markers_;
    std::string line = "event:" + std::to_string(MARKER_CODE) + ":" +
                       std::to_string(p->localPlayerId()) + ":int " + std::to_string(marker);
    std::string room = p->roomName();
    if (!p->raiseEvent(MARKER_CODE, marker)) return false;
    return pumpUntil([&] {
        for (Probe* q : probes_) {
            // Clients in other rooms or in none are skipped, so someone leaving meanwhile does not
            // block the wait. The sender counts as well and must receive its own marker.
            if ((*q)->inRoom() && (*q)->roomName() == room && !q->saw(line)) return false;
        }
        return true;
    });
}

namespace {

class EmbeddedTransport : public Transport {
public:
    std::string name() const override { return "embedded"; }
    std::unique_ptr<RoomClient> makeClient() override { return makeEmbeddedClient(service_); }
    bool pumpUntil(const std::function<bool()>& done) override {
        // Bounded by rounds, not time: pumping never advances the virtual clock.
        for (int round = 0; round < 1000; ++round) {
            if (done()) return true;
            serviceAll();
        }
        return done();
    }
    void advance(double seconds) override {
        // Whole seconds of virtual time, every client serviced in each.
        while (seconds > 0) {
            // Short steps keep each client's silence at 1 s or less, where one long jump could
            // outlast the keep-alive. 2.5 s runs as 1, 1 and 0.5.
            double step = std::min(1.0, seconds);
            service_.advance(step);
            serviceAll();
            seconds -= step;
        }
    }

private:
    // Destroyed before the base class's probes, so owned clients outlive this service.
    EmbeddedRoomService service_;
};

// tablaro-roomd's server on a free loopback port, clients over real sockets.
class WebSocketTransport : public Transport {
public:
    WebSocketTransport() : server_(config()) {
        // listen() comes first because makeClient() needs the port it returns.
        port_ = server_.listen();
        server_.start();
    }
    ~WebSocketTransport() override {
        // The base class would otherwise release these clients only after `server_` is gone.
        for (auto& p : owned_) p->client.reset();  // clients close before the server
        server_.stop();
        server_.join();
    }
    std::string name() const override { return "websocket"; }
    std::unique_ptr<RoomClient> makeClient() override {
        return makeWebSocketClient("ws://127.0.0.1:" + std::to_string(port_));
    }
    bool pumpUntil(const std::function<bool()>& done) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            serviceAll();
            // The server works on its own threads, so the pause gives it and the sockets time to
            // deliver.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void advance(double seconds) override {
        // The clock jumps in one go and clients are serviced once, so the effects may still be in
        // transit; pump for them before checking.
        server_.advanceClock(seconds);
        serviceAll();
    }
    RoomServer& server() { return server_; }

private:
    // Static because it runs while `server_` is still being initialised.
    static RoomServerConfig config() {
        RoomServerConfig c;
        c.threads = tablaro::testing::roomdThreads();
        // TABLARO_ROOMS_TEST_LOG=1 shows the server's log while debugging a test.
        bool show = std::getenv("TABLARO_ROOMS_TEST_LOG") != nullptr;
        c.logLevel = RoomCore::LogLevel::Debug;
        // `show` is captured by value since the sink outlives this function.
        c.logSink = [show](const std::string& line) {
            if (show) std::fprintf(stderr, "roomd: %s\n", line.c_str());
        };
        return c;
    }
    RoomServer server_;
    uint16_t port_ = 0;
};

}  // namespace

// Every call starts a separate service, so tests share no rooms.
std::unique_ptr<Transport> makeTransport(const std::string& name) {
    if (name == "embedded") return std::make_unique<EmbeddedTransport>();
    if (name == "websocket") return std::make_unique<WebSocketTransport>();
    return nullptr;
}

}  // namespace tablaro::rooms::testing
