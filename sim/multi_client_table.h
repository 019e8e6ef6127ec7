#pragma once
// Two to four clients of the card game in one process, on one in-process room
// service and one virtual clock, each with its own context (its own scene,
// prefs, generator). After every frame the standing checks run: every client
// applied the same events with the same outcome and holds, after each of them,
// the same piles, hands, seat order, turn index, direction and highlight; once
// the match has started every card id is in exactly one place.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "core/vorn_events.h"
#include "platform/rooms/embedded_service.h"
#include "profile/level_manager.h"

namespace tablaro {

class PhotonManager;

struct TableOptions {
    uint64_t seed = 1;
    float frameTime = DEFAULT_FRAME_TIME;
    // Keep a picture of the shared state after every event, for failure messages
    // (tests); without it only hashes are kept (the simulator).
    bool detailed = true;
    // Log lines from this level up go to stderr (every line is kept in the log).
    LogLevel logLevel = LogLevel::Warn;
    // Record every event's content too (tests).
    bool keepContents = true;
    // Called for every client right after its scene is built, before its first frame.
    std::function<void(int client, PhotonManager&)> onClientBuilt;
    // Makes the room client of each client (by its number); without it every
    // client joins the table's in-process service.
    std::function<std::shared_ptr<rooms::RoomClient>(int client)> makeRoomClient;
    // Called before every frame with the virtual time the frame ends at (a paced
    // run waits here for the wall clock).
    std::function<void(double now)> beforeFrame;
    // Frames in which nothing is due for any client are left out: the clocks
    // move on to the frame before the next due timer, motion, input, delivery
    // or driver action. The frames that run, and so the match, are the same.
    // Needs afterFrameQuietUntil when afterFrame is set; never with beforeFrame.
    bool skipQuietFrames = false;
};

// One event as one client applied it.
struct AppliedEvent {
    uint8_t code;
    EventContent content;
    int32_t sender;
    bool accepted;
    uint64_t stateHash;
};

class MultiClientTable {
public:
    explicit MultiClientTable(TableOptions options = {});
    ~MultiClientTable();
    MultiClientTable(const MultiClientTable&) = delete;
    MultiClientTable& operator=(const MultiClientTable&) = delete;

    // Adds a client that loads the "multiplayer" scene in the given mode (with the
    // room code for JOIN_ROOM); it connects on its first frame. Answers its index.
    // Its number (its name, seed and picture; the index unless given) lets
    // tables in several processes make the clients one table would.
    int addClient(GameMode mode, const std::string& roomName = "", int number = -1);

    // Convenience: a host creates a private room, `clients - 1` others join it by
    // its code one after the other; with fewer than four, the host then presses
    // play-with-friends. Answers false when a step did not happen in time.
    bool startPrivateMatch(int clients);
    // Convenience: `clients` clients make quick matches one after the other (the
    // first creates the public room, the others join it). Answers false when one
    // did not get in.
    bool startQuickMatch(int clients);

    int size() const { return static_cast<int>(clients_.size()); }
    Context& context(int i) { return *clients_[i]->context; }
    PhotonManager& table(int i) { return *clients_[i]->table; }
    rooms::RoomClient& room(int i) { return *clients_[i]->room; }
    rooms::EmbeddedRoomService& service() { return *service_; }
    std::vector<Context*> contexts();
    double now() const { return now_; }

    // One lock-step frame of every client, then the standing checks.
    void tick();
    // With skipQuietFrames and every client quiet, moves the clocks over the
    // quiet frames (at most maxFrames) instead; else tick(). Answers how many
    // frames passed.
    long step(long maxFrames);
    // Frames run or left out so far.
    long long framesRun() const { return framesRun_; }
    long long framesSkipped() const { return framesSkipped_; }
    void advance(double seconds);
    // Runs frames until pred() holds; false when maxSeconds passed first.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds);
    // Every present client's match is over (clients that left do not count).
    bool allOver() const;

    // --- departures. A client that left is compared up to the events it had
    // applied when it left, never after.
    enum class Departure { Leave, Drop };
    // Client i gives up (LeaveAndGoHome), or its connection breaks (on the
    // in-process service the service's injected loss; on a network client the
    // socket is closed).
    void leave(int i);
    void drop(int i);
    // Client i went by its own buttons (the quit dialog): stop comparing it.
    // Its controller may be gone after the frame that loads the next scene.
    void markDeparted(int i);
    bool departed(int i) const { return clients_[static_cast<size_t>(i)]->departed; }
    int presentClients() const;
    // The reference client of the checks: the first one still present (0 when none).
    int firstPresent() const;

    // Called after every frame (drivers of human seats act here).
    std::function<void()> afterFrame;
    // The time before which afterFrame would do nothing (for skipQuietFrames).
    std::function<double()> afterFrameQuietUntil;

    // --- the standing checks
    bool ok() const { return failures_.empty(); }
    const std::vector<std::string>& failures() const { return failures_; }
    // Events that every client applied and that were compared.
    long long eventsChecked() const { return checked_; }
    // The events client i applied from the deal on.
    const std::vector<AppliedEvent>& applied(int i) const { return clients_[i]->applied; }
    // Events by code as the first client applied them (accepted ones).
    std::map<int, int> eventsByCode() const;
    // The seat order of the deal (SEND_VORN_PLAYERS_LIST) as the first client got it.
    const std::vector<int32_t>& seatOrder() const { return seatOrder_; }
    // The same as client i got it (empty before its deal).
    const std::vector<int32_t>& seatOrderOf(int i) const { return clients_[static_cast<size_t>(i)]->seatOrder; }
    // Hash of every client's final shared state (equal on all when ok()).
    uint64_t finalStateHash() const;
    // Hash of the events client i applied (code, sender, outcome, state after
    // each) and of its final shared state: equal for every client of one match,
    // in whichever process it runs.
    uint64_t matchDigest(int i) const;

private:
    struct Client {
        std::unique_ptr<Context> context;
        std::shared_ptr<rooms::RoomClient> room;
        PhotonManager* table = nullptr;
        std::vector<AppliedEvent> applied;
        std::vector<std::string> pictures;  // detailed only
        std::vector<int32_t> seatOrder;     // of the deal, as this client got it
        bool recording = false;
        bool decided = false;
        bool departed = false;
        size_t appliedWhenDeparted = 0;
    };
    void onApplied(int client, uint8_t code, const EventContent& content, int32_t sender,
                   bool accepted);
    void compare();
    void fail(const std::string& what);

    TableOptions options_;
    double now_ = 0;
    std::unique_ptr<rooms::EmbeddedRoomService> service_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::string> failures_;
    size_t compared_ = 0;
    long long checked_ = 0;
    std::vector<int32_t> seatOrder_;
    long long framesRun_ = 0;
    long long framesSkipped_ = 0;
};

}  // namespace tablaro
