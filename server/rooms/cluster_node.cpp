/*
 * Places clients' room operations through a directory shared by the nodes of a cluster, then
 * seats, redirects or refuses each client by the answer. route() asks the question and marks the
 * session pending, answered() reads the outcome, and enterHere() has the core seat the client,
 * whose roomChanged() call reports the room's new state back. A granted seat is tied to a
 * reservation token that is later reported as taken, released, or left to lapse. The node objects
 * of one server share the link, the node id and the draining flag; the first object alone builds,
 * starts and stops the link.
 */
#include "server/rooms/cluster_node.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "platform/rooms/overload.h"

namespace tablaro::rooms {

namespace {
// Whatever is neither a create nor a random join counts as Join, so join-or-create and seat claims
// report their failures to the client as a failed Join.
wire::Operation operationOf(const wire::ClientMessage& m) {
    if (std::holds_alternative<wire::CreateRoom>(m)) return wire::Operation::Create;
    if (std::holds_alternative<wire::JoinRandomRoom>(m)) return wire::Operation::JoinRandom;
    return wire::Operation::Join;
}

// The result refers into m, so it is valid only as long as the message is. The static empty
// profile lets message types without one return a reference too.
const wire::Profile& profileOf(const wire::ClientMessage& m) {
    static const wire::Profile none;
    return std::visit(Overload{[](const wire::CreateRoom& x) -> const wire::Profile& { return x.profile; },
                               [](const wire::JoinRoom& x) -> const wire::Profile& { return x.profile; },
                               [](const wire::JoinOrCreateRoom& x) -> const wire::Profile& { return x.profile; },
                               [](const wire::JoinRandomRoom& x) -> const wire::Profile& { return x.profile; },
                               [](const wire::ClaimSeat& x) -> const wire::Profile& { return x.profile; },
                               [](const auto&) -> const wire::Profile& { return none; }},
                      m);
}

// Only the two messages that can create a room carry options; the others get the defaults.
RoomOptions optionsOf(const wire::ClientMessage& m) {
    if (auto* c = std::get_if<wire::CreateRoom>(&m)) return c->options;
    if (auto* j = std::get_if<wire::JoinOrCreateRoom>(&m)) return j->options;
    return {};
}

// The script compares its open and visible flags with the string '1', so booleans must travel in
// this form.
const char* bit(bool b) { return b ? "1" : "0"; }

constexpr const char* UNREACHABLE = "the room directory is unreachable; try again shortly";
}  // namespace

ClusterNode::ClusterNode(ClusterConfig config, RoomCore& core, std::function<double()> now, Post post,
                         RoomCore::LogFn log)
    : config_(std::move(config)), core_(core), now_(std::move(now)), log_(std::move(log)),
      shared_(std::make_shared<Shared>()), post_(post), random_(std::random_device{}()) {
    // A bad address is rejected here, before the link exists, so a constructed node has a parsed
    // Redis address.
    auto redis = cluster::parseRedisUrl(config_.redisUrl);
    if (!redis) throw std::invalid_argument("not a redis://host:port address: " + config_.redisUrl);
    // 64 random bits as 16 hex digits plus the terminator fill the 17 bytes. The id is drawn anew
    // for each first node object, so a restarted server registers as a different node.
    char id[17];
    snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(random_()));
    nodeId_ = id;
    cluster::LinkConfig lc;
    lc.redis = *redis;
    lc.nodeId = nodeId_;
    lc.advertise = config_.advertise;
    lc.heartbeatTtlMs = config_.heartbeatTtlMs;
    cluster::DirectoryLink::Events events;
    events.stateChanged = [this](bool up) {
        this->log(up ? RoomCore::LogLevel::Info : RoomCore::LogLevel::Warning,
            up ? "registered with the room directory as node " + nodeId_
               : "lost the room directory: serving this node's rooms, refusing joins that need it");
    };
    // Captures the raw pointer because Shared owns the link and the link owns this callback: a
    // shared_ptr here would form a cycle and Shared would never be freed.
    events.republish = [shared = shared_.get()] {
        for (ClusterNode* node : shared->nodes) {
            if (node == shared->nodes.front()) {
                node->republish();
            } else {
                // The callback already runs on the first node's thread, but the other objects'
                // cores belong to other threads, so each republishes through its own post
                // function.
                node->post_([node] { node->republish(); });
            }
        }
    };
    events.warn = [this](const std::string& line) { this->log(RoomCore::LogLevel::Warning, line); };
    // post is moved away only now; post_ took its own copy in the initializer list.
    shared_->link = std::make_unique<cluster::DirectoryLink>(std::move(lc), std::move(post), std::move(events));
    shared_->nodes.push_back(this);
    link_ = shared_->link.get();
}

// Taking over first's node id matters: a room held by another thread of this server compares equal
// to nodeId_ in answered() and is entered locally instead of being redirected.
ClusterNode::ClusterNode(ClusterNode& first, RoomCore& core, Post post)
    : config_(first.config_), core_(core), now_(first.now_), log_(first.log_), nodeId_(first.nodeId_),
      shared_(first.shared_), link_(first.link_), post_(std::move(post)), random_(std::random_device{}()) {
    shared_->nodes.push_back(this);
}

ClusterNode::~ClusterNode() {
    // stop() joins the link's thread once the queued calls have run. The other objects leave the
    // shared link alone.
    if (shared_->nodes.front() == this) link_->stop();
}

void ClusterNode::start() {
    if (shared_->nodes.front() == this) link_->start();
}

// Gets the answer back to this object's own thread. The first node relies on the link's post
// function; the others ask for a direct callback on the link's thread and post from there, which
// spares a detour over the first thread. That callback holds a copy of post_, so it does not touch
// this object from the wrong thread.
void ClusterNode::call(std::vector<std::string> args, cluster::DirectoryLink::Done done) {
    if (shared_->nodes.front() == this) return link_->call(std::move(args), std::move(done));
    // The link posts to the first node's thread: answers for this one are posted on.
    link_->call(std::move(args), [post = post_, done = std::move(done)](std::optional<Reply> reply) {
        post([done, reply = std::move(reply)] { done(reply); });
    }, true);
}

void ClusterNode::log(RoomCore::LogLevel level, const std::string& line) const {
    if (log_) log_(level, line);
}

void ClusterNode::drain(std::chrono::milliseconds wait) {
    // The first caller sets the flag and goes on; a repeated drain() returns at once without
    // waiting.
    if (shared_->draining.exchange(true)) return;
    // Shared with the callback, since the answer may still arrive after the wait has timed out and
    // this function has returned.
    auto left = std::make_shared<std::promise<void>>();
    auto done = left->get_future();
    // Direct, so the promise is fulfilled on the link's thread and does not depend on an I/O
    // thread still handling posts. The queue is in order, so updates queued earlier reach Redis
    // before the leave.
    link_->call({"leave"}, [left](std::optional<Reply>) { left->set_value(); }, true);
    if (done.wait_for(wait) != std::future_status::ready) {
        log(RoomCore::LogLevel::Warning, "the room directory did not confirm the node's leave; its heartbeat lapses");
    }
}

// With a core limit of 16, maxPlayers 4 gives 4, 50 gives 16, and 0, meaning no limit of its own,
// gives 16.
int ClusterNode::seatCap(const RoomOptions& o) const {
    int most = core_.limits().maxMembersPerRoom;
    return o.maxPlayers > 0 ? std::min(o.maxPlayers, most) : most;
}

std::string ClusterNode::newToken() {
    // Two 64-bit draws at 16 hex digits each, plus the terminator.
    char t[33];
    snprintf(t, sizeof t, "%016llx%016llx", static_cast<unsigned long long>(random_()),
             static_cast<unsigned long long>(random_()));
    return t;
}

// True means the operation is dealt with here: refused, or under way at the directory with the
// client answered later. False leaves the message to the core.
bool ClusterNode::route(SessionId session, const wire::ClientMessage& m) {
    const wire::Operation op = operationOf(m);
    auto who = core_.sessionView(session);
    if (!who) return true;
    if (shared_->draining) {
        core_.failOperation(session, op, FailureReason::NotConnected,
                            "this node is shutting down; connect to another one");
        return true;
    }
    // One operation per session: a second one sent before the directory answers could otherwise
    // reserve a second seat for the same client.
    if (pending_.count(session)) {
        core_.failOperation(session, op, FailureReason::InvalidRequest, "a room operation is already under way");
        return true;
    }
    if (!link_->up()) {
        // Without the directory this node's own rooms stay joinable by name; nothing
        // else can be decided safely.
        const std::string* name = nullptr;
        if (auto* j = std::get_if<wire::JoinRoom>(&m)) name = &j->name;
        if (auto* j = std::get_if<wire::JoinOrCreateRoom>(&m)) name = &j->name;
        if (name && core_.hasRoom(who->gameVersion, *name)) return false;
        core_.failOperation(session, op, FailureReason::NotConnected,
                            "the room directory is unreachable: only rooms on this node can be joined by name "
                            "until it is back");
        return true;
    }
    // Made before asking, so the seat can be named in a release however the operation ends.
    const std::string token = newToken();
    const std::string ttl = std::to_string(config_.reservationMs);
    const std::string& ver = who->gameVersion;
    // The order is that of the script's create(): version, name, limit, cap, open, visible, token,
    // time-to-live. The limit is the client's raw maxPlayers, which random joins match on, while
    // the cap is the real number of seats.
    auto room = [&](const std::string& name, const RoomOptions& o) {
        return std::vector<std::string>{ver, name, std::to_string(o.maxPlayers), std::to_string(seatCap(o)),
                                        bit(o.isOpen), bit(o.isVisible), token, ttl};
    };
    std::vector<std::string> args = std::visit(
        Overload{[&](const wire::CreateRoom& x) {
                     auto a = room(x.name, x.options);
                     a.insert(a.begin(), "create");
                     return a;
                 },
                 [&](const wire::JoinOrCreateRoom& x) {
                     auto a = room(x.name, x.options);
                     a.insert(a.begin(), "joinorcreate");
                     return a;
                 },
                 [&](const wire::JoinRoom& x) { return std::vector<std::string>{"join", ver, x.name, token, ttl}; },
                 [&](const wire::JoinRandomRoom& x) {
                     return std::vector<std::string>{"random", ver, std::to_string(x.maxPlayers), token, ttl};
                 },
                 [&](const wire::ClaimSeat& x) { return std::vector<std::string>{"claim", x.token, ttl}; },
                 [&](const auto&) { return std::vector<std::string>{}; }},
        m);
    // Message types without a directory operation produce no arguments and go to the core.
    if (args.empty()) return false;
    pending_.insert(session);
    // The message is captured by value, because the answer comes after route() has returned and
    // the caller's reference may be gone.
    call(std::move(args), [this, session, m, token](std::optional<Reply> reply) {
        answered(session, m, token, reply);
    });
    return true;
}

void ClusterNode::answered(SessionId session, const wire::ClientMessage& m, const std::string& token,
                           const std::optional<Reply>& reply) {
    // Cleared before anything else, so that every way out below lets the session start another
    // operation.
    pending_.erase(session);
    const wire::Operation op = operationOf(m);
    const bool claim = std::holds_alternative<wire::ClaimSeat>(m);
    // A claim uses the token the client brought from its redirect; the one route() generated was
    // never sent to the directory in that case.
    const std::string& held = claim ? std::get<wire::ClaimSeat>(m).token : token;
    auto who = core_.sessionView(session);
    const bool ok = reply && !reply->empty() && (*reply)[0] == "ok";
    // The session may have ended or entered a room while the question was out. Without a release,
    // the seat would stay blocked until its reservation lapsed.
    if (!who || who->inRoom) {
        if (ok) release(held);  // the client went away meanwhile
        return;
    }
    if (!reply || reply->empty()) return core_.failOperation(session, op, FailureReason::NotConnected, UNREACHABLE);
    const std::string& outcome = (*reply)[0];
    // The directory no longer knows this node's heartbeat. An early beat registers it again; the
    // operation itself is not repeated, so the client has to retry.
    if (outcome == "unregistered") {
        link_->beatSoon();
        return core_.failOperation(session, op, FailureReason::NotConnected,
                                   "this node is registering with the room directory again; try again shortly");
    }
    if (outcome == "none") {
        return core_.failOperation(session, op, FailureReason::NoSuchRoom,
                                   op == wire::Operation::JoinRandom ? "no open room with a free seat"
                                                                     : "no room of that name");
    }
    if (outcome == "full") return core_.failOperation(session, op, FailureReason::RoomFull, "the room is full");
    if (outcome == "closed") return core_.failOperation(session, op, FailureReason::RoomClosed, "the room is closed");
    if (outcome == "taken")
        return core_.failOperation(session, op, FailureReason::CreationFailed, "a room of that name exists");
    if (outcome == "gone")
        return core_.failOperation(session, op, FailureReason::NoSuchRoom,
                                   "the seat reservation lapsed or is not for this node");
    if (!ok) return core_.failOperation(session, op, FailureReason::NotConnected, UNREACHABLE);

    // A claim's answer is shorter than that of the other operations and names no node, since the
    // script grants a claim only on the room's own node.
    if (claim) {
        // {ok, version, name}
        if (reply->size() < 3 || (*reply)[1] != who->gameVersion) {
            release(held);
            return core_.failOperation(session, op, FailureReason::VersionMismatch,
                                       "the reserved seat is in a room of another game version");
        }
        // Never a creation: the reservation was made in a room that already had an entry.
        return enterHere(session, m, (*reply)[2], false, op, held);
    }
    // {ok, node, address, name, created}
    if (reply->size() < 5) return core_.failOperation(session, op, FailureReason::NotConnected, UNREACHABLE);
    const std::string& node = (*reply)[1];
    const std::string& address = (*reply)[2];
    const std::string& name = (*reply)[3];
    const bool created = (*reply)[4] == "1";
    // A newly created room always takes this branch, because the script creates rooms only for the
    // node that asks.
    if (node == nodeId_) return enterHere(session, m, name, created, op, token);
    // Clients below protocol version 2 get no Redirect, and an empty address leads nowhere. The
    // seat is given back at once instead of being held for the full reservation time.
    if (who->protocolVersion < 2 || address.empty()) {
        release(token);
        return core_.failOperation(session, op, FailureReason::NoSuchRoom,
                                   "the room is on another node, which this client cannot follow");
    }
    log(RoomCore::LogLevel::Debug, "session " + std::to_string(session) + " sent to " + address);
    // The seat stays reserved under the token, which the client presents on the other node within
    // the time sent along.
    core_.sendTo(session, wire::Redirect{op, address, token, static_cast<uint32_t>(config_.reservationMs)});
}

void ClusterNode::enterHere(SessionId session, const wire::ClientMessage& m, const std::string& name, bool create,
                            wire::Operation op, const std::string& token) {
    // When the room belongs to another thread's core, relocate_ moves the session and enterHere()
    // runs again on that object. Its own relocate_ is asked too, so it must answer false for a
    // room on its core.
    if (relocate_ && relocate_(session, m, name, create, op, token)) return;
    claim_ = token;  // roomChanged() takes it when the core seats the client
    if (create) {
        core_.createHere(session, name, optionsOf(m), profileOf(m), op, now_());
    } else {
        core_.joinHere(session, name, profileOf(m), op, now_());
    }
    // Relies on the core calling roomChanged() before createHere() or joinHere() returns: a token
    // still present means no room reported a change.
    if (claim_) {
        // The core refused after all: free the seat and tell the directory the room's
        // true state.
        claim_.reset();
        release(token);
        // The room is looked up by the session's game version, so nothing can be published if the
        // session has ended.
        auto who = core_.sessionView(session);
        if (who) publish(core_.view(who->gameVersion, name), "");
    }
}

// The token is cleared before publishing, so one room change alone reports the seat as taken and
// later changes carry an empty claim.
void ClusterNode::roomChanged(const RoomCore::RoomView& room) {
    std::string claim = claim_.value_or("");
    claim_.reset();
    publish(room, claim);
}

void ClusterNode::publish(const RoomCore::RoomView& room, const std::string& claim) {
    // Once drain() has begun, a room change must not put back an entry that the leave removes.
    if (shared_->draining) return;
    std::vector<std::string> args;
    if (room.removed) {
        args = {"drop", room.version, room.name, claim};
    } else {
        // Sends the room's whole state, not a difference, so a lost update is made good by the
        // next one. Members come first, then limit, cap, the two flags and the claim, as the
        // script reads them by position.
        const RoomOptions& o = room.options;
        args = {"sync", room.version, room.name, std::to_string(room.members), std::to_string(o.maxPlayers),
                std::to_string(room.seatCap), bit(o.isOpen), bit(o.isVisible), claim};
    }
    call(std::move(args), [this, name = room.name](std::optional<Reply> reply) {
        if (!reply || reply->empty()) return;  // published again once the directory is back
        // The early beat finds the node unknown, which makes the link call for a republish; this
        // room is listed again that way.
        if ((*reply)[0] == "unregistered") link_->beatSoon();
        if ((*reply)[0] == "taken")
            log(RoomCore::LogLevel::Warning,
                "room " + name + " is held by another node in the directory; it stays unlisted");
    });
}

// No one waits for the answer: a release that gets lost leaves the reservation to lapse, and the
// script ignores a token it does not know.
void ClusterNode::release(const std::string& token) {
    call({"release", token}, [](std::optional<Reply>) {});
}

// Covers this object's core only, hence the round over all node objects in the republish event.
// The empty claim leaves seats still reserved untouched.
void ClusterNode::republish() {
    auto rooms = core_.rooms();
    log(RoomCore::LogLevel::Info, "publishing " + std::to_string(rooms.size()) + " rooms to the room directory");
    for (const auto& r : rooms) publish(r, "");
}

}  // namespace tablaro::rooms
