/*
 * Runs several clients of one card match in a single process, frame by frame on one virtual clock,
 * and checks that they stay in agreement. Adding a client builds its context, installs a room
 * client and loads the multiplayer scene, whose controller then reports applied events back here.
 * Those reports fill a record per client, and after each frame that runs the records are compared
 * position by position. Stretches where nothing is due can be passed over by moving the clocks
 * alone. Problems collect as messages instead of stopping the run.
 */
#include "sim/multi_client_table.h"

#include <algorithm>
#include <limits>

#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "profile/pref_keys.h"
#include "rooms/room_setup.h"

namespace tablaro {

MultiClientTable::MultiClientTable(TableOptions options) : options_(std::move(options)) {
    service_ = std::make_unique<rooms::EmbeddedRoomService>([this] { return now_; });
}

MultiClientTable::~MultiClientTable() {
    // Scenes first (their controllers leave the rooms), then the clients, then the service.
    for (auto& c : clients_) {
        ContextScope scope(*c->context);
        c->context.reset();
    }
    clients_.clear();
    service_.reset();
}

std::vector<Context*> MultiClientTable::contexts() {
    std::vector<Context*> out;
    for (auto& c : clients_) out.push_back(c->context.get());
    return out;
}

int MultiClientTable::addClient(GameMode mode, const std::string& roomName, int number) {
    const int index = size();
    // The number, not the index, feeds the name, the seed and the avatar: with table seed 1,
    // number 2 gives the seed 1000003 + 15838 + 1 = 1015842 in whichever process the client is
    // built.
    if (number < 0) number = index;
    auto client = std::make_unique<Client>();
    ContextOptions co;
    co.name = "client" + std::to_string(number);
    // One seed for the table; each client's generator gets its own stream of it.
    co.seed = options_.seed * 1000003ull + static_cast<uint64_t>(number) * 7919ull + 1;
    client->context = std::make_unique<Context>(std::move(co));
    Context& ctx = *client->context;
    ctx.log().setPrefix(ctx.name() + ": ");
    ctx.log().setLevel(options_.logLevel);
    ctx.prefs().setString(prefkeys::NAME, "Player " + std::to_string(number + 1));
    ctx.prefs().setInt(prefkeys::AVATAR, number);
    client->room = options_.makeRoomClient ? options_.makeRoomClient(number)
                                           : std::shared_ptr<rooms::RoomClient>(rooms::makeEmbeddedClient(*service_));
    installRoomClient(ctx, client->room);
    {
        ContextScope scope(ctx);
        registerMultiplayerScene(ctx);
        ctx.scenes().loadScene("multiplayer");
        if (auto* lm = ctx.instance<LevelManager>()) {
            lm->gameMode = mode;
            lm->roomName = roomName;
        }
        client->table = ctx.instance<PhotonManager>();
    }
    // The index names the slot that push_back fills below, and onApplied looks the client up by
    // it. No event may therefore be applied before that, not even from within onClientBuilt.
    client->table->onVornEventApplied = [this, index](uint8_t code, const EventContent& content,
                                                       int32_t sender, bool accepted) {
        onApplied(index, code, content, sender, accepted);
    };
    if (options_.onClientBuilt) options_.onClientBuilt(index, *client->table);
    clients_.push_back(std::move(client));
    return index;
}

bool MultiClientTable::startPrivateMatch(int clients) {
    addClient(GameMode::CREATE_ROOM);
    if (!runUntil([&] { return room(0).inRoom(); }, 10)) return fail("the host got no room"), false;
    const std::string code = room(0).roomName();
    for (int i = 1; i < clients; ++i) {
        int k = addClient(GameMode::JOIN_ROOM, code);
        // The host's player list must reach exactly k + 1 before the next client is added, so
        // clients join in index order; for k = 2 the wait ends at three players.
        if (!runUntil([&] { return room(k).inRoom() && table(0).match.vornPlayers.size() == size_t(k + 1); },
                      10))
            return fail("client " + std::to_string(k) + " did not get in"), false;
    }
    if (clients < 4) table(0).PlayWithFriends();
    return runUntil([&] { return table(0).match.IsGameStarted; }, 10) ||
           (fail("the match did not start"), false);
}

bool MultiClientTable::startQuickMatch(int clients) {
    for (int i = 0; i < clients; ++i) {
        int k = addClient(GameMode::MULTIPLAYER);
        if (!runUntil([&] { return room(k).inRoom() && table(0).match.vornPlayers.size() >= size_t(k + 1); },
                      10))
            return fail("client " + std::to_string(k) + " did not get a room"), false;
    }
    return true;
}

void MultiClientTable::tick() {
    ++framesRun_;
    // The clock moves first, so during the frame the service already reads the time at which the
    // frame ends. The comparison waits until every client has ticked.
    now_ += options_.frameTime;
    if (options_.beforeFrame) options_.beforeFrame(now_);
    for (auto& c : clients_) c->context->tick(options_.frameTime);
    compare();
    if (afterFrame) afterFrame();
}

long MultiClientTable::step(long maxFrames) {
    if (maxFrames < 1) return 0;
    // Minus infinity means no skipping: the loop below then never starts and an ordinary frame
    // runs. Each client can only lower the bound, and once it lies before now_ the rest need not
    // be asked.
    double quiet = -std::numeric_limits<double>::infinity();
    if (options_.skipQuietFrames && !options_.beforeFrame && (!afterFrame || afterFrameQuietUntil)) {
        quiet = afterFrame ? afterFrameQuietUntil() : std::numeric_limits<double>::infinity();
        for (auto& c : clients_) {
            if (quiet < now_) break;
            quiet = std::min(quiet, c->context->quietUntil());
        }
    }
    // A frame is left out only when the one after it still ends before
    // anything is due: the frame before each due time runs, so a client's
    // keep-alive is renewed before any service deadline and the frame in
    // which something falls due runs as it would have.
    const float dt = options_.frameTime;
    long skipped = 0;
    // With dt 0.25, now_ 1.0 and quiet 2.0, two frames are skipped (1.5 and 1.75 lie below 2.0)
    // and the clock stops at 1.5; the next frame to run ends at 1.75, the one after it at 2.0.
    // Adding dt one frame at a time gives now_ the same rounding as real frames would.
    while (skipped < maxFrames && now_ + dt + dt < quiet) {
        now_ += dt;
        for (auto& c : clients_) c->context->skipFrame(dt);
        ++skipped;
    }
    if (skipped > 0) {
        framesSkipped_ += skipped;
        return skipped;
    }
    tick();
    return 1;
}

void MultiClientTable::advance(double seconds) {
    // Rounds up to whole frames, yet forgives an excess under a thousandth of a frame: 4.0 stays 4
    // and 3.33 becomes 4.
    const long frames = static_cast<long>(seconds / options_.frameTime + 0.999);
    for (long i = 0; i < frames;) i += step(frames - i);
}

bool MultiClientTable::runUntil(const std::function<bool()>& pred, double maxSeconds) {
    double elapsed = 0;
    while (!pred()) {
        if (elapsed >= maxSeconds) return false;
        // A step may leave out fewer frames than the time left allows (one
        // short, against rounding); the last ones run one at a time.
        const double left = (maxSeconds - elapsed) / options_.frameTime;
        // Five frames left allow a step of 4, and 1.5 left still allow 1, so the loop keeps
        // moving. The cap at 1e9 keeps the cast to long in range when maxSeconds is huge.
        const long allowed = std::max(1L, static_cast<long>(std::min(left, 1e9)) - 1);
        const long frames = step(allowed);
        for (long i = 0; i < frames; ++i) elapsed += options_.frameTime;
    }
    return true;
}

bool MultiClientTable::allOver() const {
    // The departed test comes first because the controller of a client that left may no longer
    // exist, so its table pointer must not be followed. A table without clients counts as over.
    return std::all_of(clients_.begin(), clients_.end(),
                       [](const auto& c) { return c->departed || c->table->match.IsGameOver; });
}

void MultiClientTable::markDeparted(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (c.departed) return;
    c.departed = true;
    c.appliedWhenDeparted = c.applied.size();
}

void MultiClientTable::leave(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (c.departed) return;
    // Marked before the controller acts, so events that leaving itself brings about fall outside
    // the compared range.
    markDeparted(i);
    ContextScope scope(*c.context);
    c.table->LeaveAndGoHome();
}

void MultiClientTable::drop(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (c.departed) return;
    c.departed = true;
    c.appliedWhenDeparted = c.applied.size();
    ContextScope scope(*c.context);
    if (options_.makeRoomClient)
        c.room->disconnect();
    else
        service_->dropConnection(*c.room);
}

int MultiClientTable::presentClients() const {
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->departed; }));
}

int MultiClientTable::firstPresent() const {
    for (size_t i = 0; i < clients_.size(); ++i)
        if (!clients_[i]->departed) return static_cast<int>(i);
    return 0;
}

void MultiClientTable::fail(const std::string& what) {
    if (failures_.size() < 20) failures_.push_back(what);
}

void MultiClientTable::onApplied(int client, uint8_t code, const EventContent& content,
                                 int32_t sender, bool accepted) {
    Client& c = *clients_[client];
    // Each client's record starts with the deal's seat order; earlier events
    // (seating) reach only the members present then.
    if (!c.recording) {
        // Only an accepted event of code 27 opens the record, and it falls through to become entry
        // 0 itself. That gives the records a common starting point, which comparing by position
        // relies on.
        if (code != 27 || !accepted) return;
        c.recording = true;
        c.seatOrder = intArray(content);
        if (client == 0) seatOrder_ = c.seatOrder;
    }
    const MatchState& s = c.table->match;
    // After the deciding event every client refuses card events, while the end of
    // the match (on its own timers) rearranges the seats: the record stops there.
    if (c.decided) return;
    // Read from the state after the event: the deciding event is still recorded, and the return
    // above stops the next one.
    c.decided = s.matchDecided;
    c.applied.push_back(AppliedEvent{code, options_.keepContents ? content : EventContent{}, sender,
                                     accepted, sharedStateHash(s)});
    // Grows in step with applied, since compare() uses one index for both.
    if (options_.detailed) c.pictures.push_back(describeSharedState(s));
    if (s.IsGameStarted && accepted) {
        // Between SEND_VORN_PLAYERS_LIST and SEND_DRAW_PILE the deal is on its way.
        if (std::string e = cardPlacementError(s); !e.empty())
            fail(c.context->name() + " after " + eventName(code) + " #" +
                 std::to_string(c.applied.size()) + ": " + e);
    }
}

void MultiClientTable::compare() {
    if (clients_.empty()) return;
    // Clients still present are compared event by event; one that left only up
    // to what it had applied when it left.
    const size_t ref0 = static_cast<size_t>(firstPresent());
    size_t common = clients_[ref0]->applied.size();
    for (auto& c : clients_)
        if (!c->departed) common = std::min(common, c->applied.size());
    for (size_t k = compared_; k < common; ++k) {
        const AppliedEvent& ref = clients_[ref0]->applied[k];
        for (size_t i = 0; i < clients_.size(); ++i) {
            if (i == ref0) continue;
            // A client that left after 12 events is checked at k = 0 to 11 and passed over from k
            // = 12, even if more events reached it later.
            if (clients_[i]->departed && k >= std::min(clients_[i]->appliedWhenDeparted, clients_[i]->applied.size()))
                continue;
            const AppliedEvent& e = clients_[i]->applied[k];
            if (e.code == ref.code && e.sender == ref.sender && e.accepted == ref.accepted &&
                e.content == ref.content &&
                e.stateHash == ref.stateHash)
                continue;
            std::string what = "event #" + std::to_string(k + 1) + " " + eventName(ref.code) + ": " +
                               clients_[ref0]->context->name() + " and " + clients_[i]->context->name() + " differ";
            if (options_.detailed)
                what += "\n  " + clients_[ref0]->context->name() + ": " + clients_[ref0]->pictures[k] + "\n  " +
                        clients_[i]->context->name() + ": " + clients_[i]->pictures[k];
            fail(what);
        }
        ++checked_;
    }
    // common can fall below compared_, for example when a client is added with an empty record;
    // the maximum keeps positions already checked from being counted again.
    compared_ = std::max(compared_, common);
}

std::map<int, int> MultiClientTable::eventsByCode() const {
    std::map<int, int> out;
    if (clients_.empty()) return out;
    for (const auto& e : clients_[0]->applied)
        if (e.accepted) ++out[e.code];
    return out;
}

uint64_t MultiClientTable::matchDigest(int i) const {
    uint64_t h = 1469598103934665603ull;
    // Takes the value's eight bytes from the lowest up, xor then multiply as in FNV-1a, so the
    // digest depends on order but not on the machine's byte order.
    auto mix = [&h](uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    const Client& c = *clients_[static_cast<size_t>(i)];
    for (const AppliedEvent& e : c.applied) {
        mix(e.code);
        mix(static_cast<uint32_t>(e.sender));
        mix(e.accepted ? 1 : 0);
        mix(e.stateHash);
    }
    mix(c.applied.size());
    // Needs the client's controller to be alive still. Event contents are not mixed in, so
    // keepContents has no influence on the digest.
    mix(sharedStateHash(c.table->match));
    return h;
}

uint64_t MultiClientTable::finalStateHash() const {
    return clients_.empty() ? 0 : sharedStateHash(clients_[0]->table->match);
}

}  // namespace tablaro
