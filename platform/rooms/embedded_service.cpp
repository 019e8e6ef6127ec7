/*
 * Connects clients and a RoomCore within one process by plain calls: a request goes through
 * transmit() straight into the core, and the core's answers come back through Sink, which finds
 * the client by session id and queues them with post(). Nothing is handed to a listener on the
 * way. The clients_ table holds raw pointers, so client and service both cut the link when they
 * end. Time reaches the core as an argument taken from now(), and update() lets it expire what is
 * overdue.
 */
#include "platform/rooms/embedded_service.h"

#include "platform/rooms/client_base.h"

namespace tablaro::rooms {

// A client whose requests are handled by the service at once; the answers wait in
// its queue for the next service() call.
class EmbeddedClient final : public ClientBase {
public:
    explicit EmbeddedClient(EmbeddedRoomService& service) : service_(&service) {}
    // The service holds a raw pointer to this client, so it must be removed before the object
    // dies.
    ~EmbeddedClient() override { closeTransport(); }

    void receive(const wire::ServerMessage& message) { post(generation(), message); }
    void lost(const std::string& why) {
        session_ = 0;
        postClosed(generation(), why);
    }
    void detach() {  // the service is going away
        service_ = nullptr;
        session_ = 0;
        postClosed(generation(), "the room service stopped");
    }
    SessionId session() const { return session_; }

protected:
    void openTransport(const wire::Hello& hello) override {
        if (!service_) return postClosed(generation(), "the room service stopped");
        auto id = service_->core_.openSession(service_->now());
        if (!id) return postClosed(generation(), "the service holds its maximum number of connections");
        session_ = *id;
        // The client is entered in clients_ before the greeting is handled, because the core
        // answers within handle() and Sink::deliver() drops messages for a session it cannot find.
        service_->clients_[session_] = this;
        service_->core_.handle(session_, hello, service_->now());
    }
    void closeTransport() override {
        if (!service_ || session_ == 0) return;
        SessionId id = session_;
        session_ = 0;
        service_->clients_.erase(id);
        service_->core_.closeSession(id, service_->now());
    }
    bool transmit(const wire::ClientMessage& message) override {
        if (!service_ || session_ == 0) return false;
        service_->core_.handle(session_, message, service_->now());
        return true;
    }
    void onService() override {
        if (!service_) return;
        if (session_ != 0) {
            // Calling service() is what keeps an embedded client alive; a paused game
            // is carried by the background keep-alive for its time-out, if enabled.
            double grace = keepAliveSeconds() + (backgroundKeepAlive() ? backgroundSeconds() : 0);
            // Touching comes before update(), or a client that paused too long would expire itself
            // by its own call. With the default settings the limit set is 10 + 60 = 70 seconds,
            // and 10 with background keep-alive off.
            service_->core_.touch(session_, service_->now(), grace);
        }
        service_->update();
    }

    // What service() does with nothing queued: keep this session alive and
    // expire others; only the service's deadlines can make that do anything.
    double transportQuietUntil() const override {
        return service_ ? service_->core_.nextDeadline() : std::numeric_limits<double>::infinity();
    }

private:
    EmbeddedRoomService* service_;
    SessionId session_ = 0;
};

EmbeddedRoomService::EmbeddedRoomService(RoomLimits limits) : EmbeddedRoomService(Clock{}, limits) {}

EmbeddedRoomService::EmbeddedRoomService(Clock clock, RoomLimits limits)
    : clock_(std::move(clock)), sink_(*this), core_(limits, sink_) {}

EmbeddedRoomService::~EmbeddedRoomService() {
    auto clients = std::move(clients_);
    for (auto& [id, client] : clients) client->detach();
}

double EmbeddedRoomService::now() const { return clock_ ? clock_() : virtualNow_; }

void EmbeddedRoomService::advance(double seconds) {
    if (!clock_ && seconds > 0) virtualNow_ += seconds;
    update();
}

void EmbeddedRoomService::update() { core_.expire(now()); }

void EmbeddedRoomService::dropConnection(const RoomClient& client) {
    for (auto& [id, c] : clients_) {
        if (c != &client) continue;
        // Copied because id and c refer into the entry erased next; the loop must then end, as its
        // iterator is gone too.
        SessionId session = id;
        EmbeddedClient* victim = c;
        clients_.erase(session);
        core_.closeSession(session, now());
        victim->lost("connection lost");
        return;
    }
}

void EmbeddedRoomService::Sink::deliver(SessionId session, const wire::ServerMessage& message) {
    auto it = service.clients_.find(session);
    if (it != service.clients_.end()) it->second->receive(message);
}

void EmbeddedRoomService::Sink::close(SessionId session, ErrorCode, const std::string& reason) {
    auto it = service.clients_.find(session);
    if (it == service.clients_.end()) return;
    EmbeddedClient* client = it->second;
    service.clients_.erase(it);
    client->lost(reason);
}

std::unique_ptr<RoomClient> makeEmbeddedClient(EmbeddedRoomService& service) {
    return std::make_unique<EmbeddedClient>(service);
}

}  // namespace tablaro::rooms
