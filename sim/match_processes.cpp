/*
 * Plays many matches over a networked room service with the clients spread over worker processes,
 * and gathers the results in one report. runMatchesInProcesses starts the workers and talks to
 * them in JSON lines over pipes: it sends "add" and "stay" and reads back "in", "gone" and "done".
 * In a worker, runMatchWorker gives each match a MatchPart with its own thread, which plays the
 * local clients on one table and reports their outcomes. Clients enter one after another, because
 * each "in" makes the parent send the next "add".
 */
#include "sim/match_processes.h"

#include <random>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rooms/room_setup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "core/photon_manager.h"
#include "platform/engine/log.h"
#include "profile/level_manager.h"
#include "sim/echo_timed_client.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"

extern char** environ;

namespace tablaro {

namespace {

using SteadyClock = std::chrono::steady_clock;

// ------------------------------------------------------------- the reports

template <typename T>
bool readField(const nlohmann::json& j, const char* key, T& out) {
    // A missing key and a value of the wrong type both give false and leave out as it was, so a
    // caller can set a default beforehand.
    const auto it = j.find(key);
    if (it == j.end()) return false;
    try {
        out = it->get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

nlohmann::json snapshotJson(const ProfileSnapshot& s) { return {{"coins", s.coins}, {"xp", s.xp}}; }

bool snapshotFromJson(const nlohmann::json& j, ProfileSnapshot& s) {
    return j.is_object() && readField(j, "coins", s.coins) && readField(j, "xp", s.xp);
}

}  // namespace

// The keys must match those outcomeFromJson reads, which requires every one of them. JSON object
// keys are strings, so 12 events of code 7 become "7": 12. The killed flag is not among the keys,
// because the parent sets it itself in killWorker.
nlohmann::json outcomeToJson(const ClientOutcome& o) {
    nlohmann::json byCode = nlohmann::json::object();
    for (const auto& [code, n] : o.eventsByCode) byCode[std::to_string(code)] = n;
    return {{"client", o.client},
            {"playerId", o.playerId},
            {"ended", o.ended},
            {"digest", o.digest},
            {"finalStateHash", o.finalStateHash},
            {"events", o.events},
            {"turns", o.turns},
            {"winner", o.winner},
            {"eventsByCode", byCode},
            {"seatOrder", o.seatOrder},
            {"places", o.places},
            {"result",
             {{"playerId", o.result.playerId},
              {"place", o.result.place},
              {"stake", o.result.stake},
              {"before", snapshotJson(o.result.before)},
              {"after", snapshotJson(o.result.after)}}},
            {"playSeconds", o.playSeconds},
            {"wallSeconds", o.wallSeconds},
            {"processId", o.processId},
            {"failure", o.failure},
            {"departed", o.departed},
            {"leaves", o.leaves},
            {"drops", o.drops},
            {"timeOuts", o.timeOuts},
            {"handOvers", o.handOvers}};
}

// Fills o as it goes, so after a false return it may be half filled and has to be thrown away. The
// report comes from another process, which is why ranges are checked as well as types.
bool outcomeFromJson(const nlohmann::json& j, ClientOutcome& o) {
    if (!j.is_object()) return false;
    nlohmann::json byCode, result;
    const bool fields = readField(j, "client", o.client) && readField(j, "playerId", o.playerId) &&
                        readField(j, "ended", o.ended) && readField(j, "digest", o.digest) &&
                        readField(j, "finalStateHash", o.finalStateHash) && readField(j, "events", o.events) &&
                        readField(j, "turns", o.turns) && readField(j, "winner", o.winner) &&
                        readField(j, "eventsByCode", byCode) && readField(j, "seatOrder", o.seatOrder) &&
                        readField(j, "places", o.places) && readField(j, "result", result) &&
                        readField(j, "playSeconds", o.playSeconds) && readField(j, "wallSeconds", o.wallSeconds) &&
                        readField(j, "processId", o.processId) && readField(j, "failure", o.failure) &&
                        readField(j, "departed", o.departed) && readField(j, "leaves", o.leaves) &&
                        readField(j, "drops", o.drops) && readField(j, "timeOuts", o.timeOuts) &&
                        readField(j, "handOvers", o.handOvers);
    if (!fields || !byCode.is_object() || !result.is_object()) return false;
    // A match has at most four clients, numbered 0 to 3, and the parent later uses such numbers by
    // client.
    if (o.client < 0 || o.client > 3 || o.events < 0 || o.turns < 0 || o.seatOrder.size() > 4 || o.places.size() > 4)
        return false;
    // One client can leave or drop at most once.
    if (o.leaves < 0 || o.leaves > 1 || o.drops < 0 || o.drops > 1 || o.timeOuts < 0 || o.handOvers < 0) return false;
    o.eventsByCode.clear();
    for (const auto& [key, value] : byCode.items()) {
        if (!value.is_number_integer()) return false;
        try {
            // stoi stops at the first character that is no digit, so "12x" gives 12 with used at
            // 2, which differs from the length 3 and is refused. Text without a number, or one too
            // large for an int, throws and is refused in the catch.
            size_t used = 0;
            const int code = std::stoi(key, &used);
            if (used != key.size() || code < 0 || code > 255) return false;
            o.eventsByCode[code] = value.get<int>();
        } catch (const std::exception&) {
            return false;
        }
    }
    nlohmann::json before, after;
    return readField(result, "playerId", o.result.playerId) && readField(result, "place", o.result.place) &&
           readField(result, "stake", o.result.stake) && readField(result, "before", before) &&
           readField(result, "after", after) && snapshotFromJson(before, o.result.before) &&
           snapshotFromJson(after, o.result.after);
}

// Paces a table's frames by the wall clock: frame after frame, the table waits
// until the wall clock has reached its virtual time divided by the scale. A
// table that falls behind (a busy machine) runs its frames without waiting
// until it has caught up, so the virtual clocks of all tables of a match stay
// about equal to the scaled wall time since each began.
std::function<void(double)> wallClockPacer(double timeScale) {
    const auto start = SteadyClock::now();
    return [start, timeScale](double now) {
        // At a scale of 4, virtual second 10 is due 2.5 real seconds after the pacer was made. A
        // moment already past makes sleep_until return at once, which is how a late table catches
        // up. The scale must be above zero.
        const auto due = start + std::chrono::duration_cast<SteadyClock::duration>(
                                     std::chrono::duration<double>(now / timeScale));
        std::this_thread::sleep_until(due);
    };
}

// The choice depends only on the list, the seed and the client number, so a repeated run sends
// each client to the same node, while clients of one match can enter through different ones. With
// no node parsed the text is returned as given, and a single node needs no draw.
std::string entryNode(const std::string& urls, uint64_t seed, int client) {
    const auto nodes = roomServerList(urls);
    if (nodes.size() < 2) return nodes.empty() ? urls : nodes.front();
    // seed_seq keeps 32 bits of each value, so the 64-bit seed goes in as two halves.
    std::seed_seq mix{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), static_cast<uint32_t>(client)};
    std::mt19937 pick(mix);
    return nodes[pick() % nodes.size()];
}

std::function<std::shared_ptr<rooms::RoomClient>(int)> networkRoomClients(const std::string& urls, uint64_t seed,
                                                                           std::shared_ptr<EchoTimes> echoes) {
    // Captured by value, because the table calls this later, for each client it builds. All
    // clients made here add to the same echo times.
    return [urls, seed, echoes](int client) -> std::shared_ptr<rooms::RoomClient> {
        return std::make_shared<EchoTimedClient>(
            std::shared_ptr<rooms::RoomClient>(rooms::makeWebSocketClient(entryNode(urls, seed, client))), echoes);
    };
}

std::string networkGameVersion(const MatchSimOptions& options, uint64_t seed) {
    // With no version given and seed 42 this is "sim-42". Every process works out the same text
    // for a match, and matches with different seeds get different ones.
    return cat(options.gameVersion.empty() ? std::string("sim") : options.gameVersion, "-", seed);
}

// ---------------------------------------------------------------- the worker

namespace {

// Lines to the parent, whole, from any thread.
class LineOut {
public:
    void write(const nlohmann::json& line) {
        // The text is made outside the lock and holds its own newline, so lines from several match
        // threads cannot mix.
        const std::string text = line.dump() + "\n";
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Output to a pipe is held back in a full buffer; without the flush the parent would not
        // hear of an entry and would not send the next client.
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

// One "add" command on its way from the thread that reads commands to the thread of its match.
struct AddClient {
    int client = 0;
    GameMode mode = GameMode::MULTIPLAYER;
    std::string room;
};

// The clients one worker holds of one match, on a table of their own with a
// thread of its own.
class MatchPart {
public:
    // Options and output are kept by reference, so both must outlive run(). runMatchWorker holds
    // to this by joining the threads before it returns.
    MatchPart(const MatchSimOptions& options, int match, uint64_t seed, int local, LineOut& out)
        : options_(options), match_(match), seed_(seed), local_(local), out_(out) {}

    // Called from the thread that reads commands, while run() works on another; only pending_,
    // under mutex_, passes between them.
    void add(AddClient a) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(std::move(a));
        }
        wake_.notify_one();
    }
    int local() const { return local_; }
    // No client of this part departs any more: a worker holding others of the
    // match was killed, and these must finish it.
    void stay() { stay_ = true; }
    void run();

private:
    void report();

    const MatchSimOptions& options_;
    const int match_;
    const uint64_t seed_;
    // How many clients this part will hold in the end. run() may not stop before that many have
    // arrived.
    const int local_;
    LineOut& out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AddClient> pending_;
    // Atomic, because the reading thread sets it while the match thread tests it. Once set it is
    // not cleared again.
    std::atomic<bool> stay_{false};
};

// The whole life of one part: each round takes in new clients, runs one tick, reports clients that
// are now seated, lets the host start a private room, and tests for the end. The table and its
// drivers are touched by this thread alone. A part that ends on an error or on the time limit
// still sends its report, since the parent counts parts.
void MatchPart::run() {
    const auto wallStart = SteadyClock::now();
    auto echoes = std::make_shared<EchoTimes>();
    const std::string version = networkGameVersion(options_, seed_);
    TableOptions to;
    to.seed = seed_;
    to.frameTime = options_.frameTime;
    to.detailed = false;
    to.keepContents = false;
    to.logLevel = LogLevel::Off;
    to.makeRoomClient = networkRoomClients(options_.roomsUrl, seed_, echoes);
    to.beforeFrame = wallClockPacer(options_.timeScale);
    std::vector<ProfileSnapshot> before;
    // The snapshot is the "before" side of the client's result. It is read later by table index,
    // so this has to run once per client, in the order they are added.
    to.onClientBuilt = [&](int, PhotonManager& pm) {
        pm.botFillSeats = options_.seats;
        if (auto* lm = pm.context().instance<LevelManager>()) {
            lm->gameBet = options_.stake;
            lm->gameVersion = version;
        }
        before.push_back(snapshotProfile(pm.context()));
    };
    MultiClientTable table(to);
    std::vector<int> numbers;       // client number by table index
    std::vector<GameMode> modes;
    std::vector<bool> inReported;
    std::vector<std::unique_ptr<SeatDriver>> drivers;
    // Virtual time at which client 0 of this table first saw a seat order; -1 means not dealt yet.
    double dealtAt = -1;
    table.afterFrame = [&] {
        for (auto& d : drivers) d->poll(table.now());
        if (dealtAt < 0 && table.size() > 0 && !table.seatOrderOf(0).empty()) dealtAt = table.now();
    };
    bool pressedPlay = false;
    while (true) {
        std::deque<AddClient> adds;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // An empty table has nothing to run, so the thread sleeps until its first client;
            // runMatchWorker adds one right after it starts the thread. With clients present it
            // must not block, and new ones are just picked up between ticks.
            if (table.size() == 0) wake_.wait(lock, [&] { return !pending_.empty(); });
            // Taking the whole queue at once keeps the lock short: the clients are built after it
            // is released, and add() does not have to wait for that.
            adds.swap(pending_);
        }
        for (AddClient& a : adds) {
            const int index = table.addClient(a.mode, a.room, a.client);
            numbers.push_back(a.client);
            modes.push_back(a.mode);
            inReported.push_back(false);
            // Each client gets its own random stream that repeats from run to run: seed 3 and
            // client 2 give 3 * 7777 + 2 = 23333.
            drivers.push_back(makeSeatDriver(options_, table, index, seed_ * 7777 + static_cast<uint64_t>(a.client)));
            // The parent hears of every departure: it kills this process for a drop.
            SeatDriver& d = *drivers.back();
            // Wraps the driver's own callback, which moves into the capture before the new one is
            // assigned. The line goes out before the departure itself, so the parent knows of it
            // even if this process is killed right after.
            d.depart = [this, number = a.client, depart = std::move(d.depart)](SeatDeparture how) {
                out_.write({{"ev", "gone"},
                            {"match", match_},
                            {"client", number},
                            {"how", how == SeatDeparture::Drop ? "drop" : "leave"}});
                depart(how);
            };
            // stay() overrides the driver's own wish to go.
            d.mayDepart = [this, mayDepart = std::move(d.mayDepart)] { return !stay_ && mayDepart(); };
        }
        table.tick();
        for (int i = 0; i < table.size(); ++i) {
            // Each client is reported once. Client 2, for example, has to see three players,
            // itself included, before it counts; the parent then sends client 3, so the seats fill
            // in client order.
            if (inReported[i] || !table.room(i).inRoom()) continue;
            // A joiner counts as in once it sees everyone before it seated.
            if (modes[i] != GameMode::CREATE_ROOM &&
                table.table(i).match.vornPlayers.size() < static_cast<size_t>(numbers[i] + 1))
                continue;
            inReported[i] = true;
            out_.write({{"ev", "in"},
                        {"match", match_},
                        {"client", numbers[i]},
                        {"player", table.table(i).localId()},
                        {"room", table.room(i).roomName()}});
        }
        // The host of a private room presses play once all its friends sit.
        for (int i = 0; i < table.size(); ++i)
            if (options_.privateRoom && numbers[i] == 0 && !pressedPlay && options_.humans < 4 &&
                table.table(i).match.vornPlayers.size() == static_cast<size_t>(options_.humans)) {
                // Only the part that holds client 0 gets here, and only once. A room of four
                // humans needs no press, because there is no seat left to fill.
                table.table(i).PlayWithFriends();
                pressedPlay = true;
            }
        // The count matters: a part told to expect two clients must not end while the second is
        // still to come.
        if (table.size() == local_ && table.allOver()) break;
        // A table in error or past its virtual time limit is given up, and the report shows how
        // far its clients came.
        if (!table.ok() || table.now() > options_.maxMatchSeconds) break;
    }
    // Taken before the extra second below, so that second does not count as play.
    const double endedAt = table.now();
    table.advance(1.0);  // let the last events reach every client
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    nlohmann::json outcomes = nlohmann::json::array();
    for (int i = 0; i < table.size(); ++i) {
        ClientOutcome o = clientOutcome(table, i, numbers[i], before[static_cast<size_t>(i)]);
        addDriverCounts(o, *drivers[static_cast<size_t>(i)]);
        // Dealt at 12 and ended at 95 gives 83 virtual seconds; a match that was not dealt gives
        // 0.
        o.playSeconds = dealtAt < 0 ? 0 : endedAt - dealtAt;
        o.wallSeconds = wall;
        outcomes.push_back(outcomeToJson(o));
    }
    out_.write({{"ev", "done"}, {"match", match_}, {"outcomes", outcomes}, {"echoes", echoes->samples()}});
}

bool parseMode(const std::string& text, GameMode& mode) {
    if (text == "quick") mode = GameMode::MULTIPLAYER;
    else if (text == "create") mode = GameMode::CREATE_ROOM;
    else if (text == "join") mode = GameMode::JOIN_ROOM;
    else return false;
    return true;
}

}  // namespace

// Reads one command per line until its input ends, which is how the parent asks it to stop, then
// waits for the matches still running. Returns 0, or 2 for a missing service address or a command
// it cannot accept.
int runMatchWorker(const MatchSimOptions& options) {
    if (options.roomsUrl.empty()) {
        std::fprintf(stderr, "tablaro-sim worker: --rooms is needed\n");
        return 2;
    }
    LineOut out;
    std::map<int, std::unique_ptr<MatchPart>> parts;
    std::vector<std::thread> threads;
    std::string line;
    int code = 0;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        // With exceptions turned off, bad JSON gives a discarded value, which is no object and
        // ends up in the bad-command branch.
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        int match = -1, client = -1, local = 0;
        uint64_t seed = 0;
        std::string op, mode, room;
        AddClient a;
        if (j.is_object() && readField(j, "op", op) && op == "stay" && readField(j, "match", match)) {
            // The parent sends "stay" to all other workers without asking who holds the match, so
            // an unknown number is normal here.
            if (auto it = parts.find(match); it != parts.end()) it->second->stay();
            continue;
        }
        // The tests run from left to right and fill the variables on the way, so the range checks
        // at the end see values that were read.
        if (j.is_discarded() || !j.is_object() || !readField(j, "op", op) || op != "add" ||
            !readField(j, "match", match) || !readField(j, "seed", seed) || !readField(j, "client", client) ||
            !readField(j, "mode", mode) || !readField(j, "room", room) || !readField(j, "local", local) ||
            match < 0 || client < 0 || client >= options.humans || local < 1 || local > options.humans ||
            !parseMode(mode, a.mode) || room.size() > 64) {
            std::fprintf(stderr, "tablaro-sim worker: bad command: %.200s\n", line.c_str());
            code = 2;
            // Stops the reading only: matches already started are still played out and reported
            // before the worker returns 2.
            break;
        }
        a.client = client;
        a.room = room;
        // The first "add" of a match makes its part and fixes seed and local; in later ones these
        // two are checked but not used.
        auto& part = parts[match];
        if (!part) {
            part = std::make_unique<MatchPart>(options, match, seed, local, out);
            // The plain pointer stays good: each part sits in its own allocation, is not erased,
            // and lives until after the join.
            threads.emplace_back([p = part.get()] { p->run(); });
        }
        part->add(std::move(a));
    }
    // Needed before return, since destroying a joinable thread ends the program and the parts
    // still use out and options.
    for (auto& t : threads) t.join();
    return code;
}

// ---------------------------------------------------------------- the parent

namespace {

// Workers are further runs of this same program. readlink adds no end mark, so the string is built
// from the length it returns.
std::string ownProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "tablaro-sim";
    return std::string(path, static_cast<size_t>(n));
}

// One slot of the parent's worker list. A slot can be refilled with a new process after a kill, so
// the slot number, not the pid, is what matches refer to.
struct Worker {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    // Bytes read but not yet closed by a newline; a long report arrives in several pieces.
    std::string buffer;
    // Turns false when a write fails or the output ends. The pid and the pipes stay set, so the
    // end of runMatchesInProcesses can still close and collect the process.
    bool alive = false;
};

bool startWorker(const std::string& program, const std::vector<std::string>& args, Worker& w, std::string& error) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these ends out of workers started later. If one of them held the writing
    // end of another's input, closing it here would not end that worker.
    if (pipe2(toChild, O_CLOEXEC) != 0) return error = "pipe failed", false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]), close(toChild[1]);
        return error = "pipe failed", false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0 and 1 do not inherit close-on-exec, so the worker keeps just these two;
    // its error output stays the parent's.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself and does not have to set errno, so rc goes to
    // strerror.
    const int rc = posix_spawn(&w.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the worker's ends, or it would not see the end of the output when the
    // worker exits.
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]), close(fromChild[0]);
        error = cat("could not start ", program, ": ", std::strerror(rc));
        return false;
    }
    w.in = toChild[1];
    w.out = fromChild[0];
    w.alive = true;
    return true;
}

// A pipe may take only part of a line, so the loop goes on from where the last write stopped. An
// interrupted write is tried again; another failure marks the worker as gone, and later calls
// return false at once.
bool writeLine(Worker& w, const nlohmann::json& line) {
    if (!w.alive) return false;
    const std::string text = line.dump() + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(w.in, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return w.alive = false, false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// State of a match between being dealt and being finished; finish() removes it from the map. The
// lists by client are sized to the number of humans before the first client is sent.
struct RunningMatch {
    int index = 0;
    uint64_t seed = 0;
    SteadyClock::time_point deadline;
    std::string roomName;
    std::vector<ClientOutcome> outcomes;
    // The number of different workers that hold its clients. The match is complete when partsDone
    // reaches it, whether by a report or by a kill.
    int partsExpected = 0;
    int partsDone = 0;
    std::string failure;
    std::vector<int32_t> players;  // by client, from its entry
    std::vector<char> in;          // by client: it is seated
    std::vector<int> gone;         // by client: 0 here, 1 left, 2 dropped
    std::set<int> doneFrom;        // the workers whose report came
};

}  // namespace

// A single thread runs everything here. Each round deals matches up to the allowed number, waits a
// short while for lines from the workers, handles them, carries out wanted kills and gives up late
// matches. It ends when each match has a record, failed ones included, so every path that drops a
// match must go through finish() or count it itself.
MatchSimReport runMatchesInProcesses(const MatchSimOptions& options) {
    MatchSimReport report;
    const int total = std::max(0, options.matches);
    report.records.resize(static_cast<size_t>(total));
    const int n = std::max(1, options.processes);
    const auto start = SteadyClock::now();
    signal(SIGPIPE, SIG_IGN);  // a worker that died answers writes with EPIPE instead

    const std::string program = options.program.empty() ? ownProgram() : options.program;
    std::vector<std::string> args = {"--worker",
                                     "--rooms", options.roomsUrl,
                                     "--seats", std::to_string(options.seats),
                                     "--humans", std::to_string(options.humans),
                                     "--stake", std::to_string(options.stake),
                                     "--forget-call", std::to_string(options.forgetCall),
                                     "--leave-rate", std::to_string(options.leaveRate),
                                     "--drop-rate", std::to_string(options.dropRate),
                                     "--idle-rate", std::to_string(options.idleRate),
                                     "--time-scale", std::to_string(options.timeScale),
                                     "--max-match-seconds", std::to_string(options.maxMatchSeconds),
                                     "--game-version", options.gameVersion.empty() ? "sim" : options.gameVersion};
    if (options.privateRoom) args.push_back("--private");
    std::vector<Worker> workers(static_cast<size_t>(n));
    std::string startError;
    for (auto& w : workers)
        if (!startWorker(program, args, w, startError)) break;

    // The match number shifts the places, so client 0 is not always on the same worker. With 3
    // workers, clients 0 to 3 of match 1 go to workers 1, 2, 0 and 1.
    auto workerOf = [n](int match, int client) { return (client + match) % n; };
    std::map<int, RunningMatch> running;
    int next = 0, finished = 0;
    // Real time a match may take: its virtual limit scaled, and a margin.
    const double allowed = options.maxMatchSeconds / options.timeScale + 30;

    // Writes the record and erases the match, so the reference passed in is dead afterwards and
    // callers must not touch it again. A reason given here wins over the failure noted in the
    // match.
    auto finish = [&](RunningMatch& m, const std::string& why) {
        report.records[static_cast<size_t>(m.index)] =
            assembleMatch(options, m.seed, std::move(m.outcomes), why.empty() ? m.failure : why);
        ++finished;
        running.erase(m.index);
    };
    auto sendAdd = [&](RunningMatch& m, int client) {
        const int w = workerOf(m.index, client);
        int local = 0;
        // Tells the worker how many clients to expect. With 3 workers and 4 humans, worker 1 holds
        // clients 0 and 3 of match 1, so local is 2.
        for (int i = 0; i < options.humans; ++i) local += workerOf(m.index, i) == w ? 1 : 0;
        const char* mode = !options.privateRoom ? "quick" : client == 0 ? "create" : "join";
        return writeLine(workers[static_cast<size_t>(w)], {{"op", "add"},
                                                           {"match", m.index},
                                                           {"seed", m.seed},
                                                           {"client", client},
                                                           {"mode", mode},
                                                           {"room", client == 0 ? std::string() : m.roomName},
                                                           {"local", local}});
    };
    std::vector<char> dying(static_cast<size_t>(n), 0);  // being killed: its drops ask nothing more
    std::set<int> killWanted;                             // workers that asked to lose a connection
    // Takes one whole line from the worker in slot "from". A malformed message about a running
    // match fails that match, while a line that names no match is only printed and dropped.
    auto handle = [&](int from, const std::string& line) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        std::string ev;
        int index = -1;
        if (j.is_discarded() || !j.is_object() || !readField(j, "ev", ev) || !readField(j, "match", index)) {
            std::fprintf(stderr, "tablaro-sim: worker %d sent a line that is no report: %.200s\n", from, line.c_str());
            return;
        }
        auto it = running.find(index);
        if (it == running.end()) return;  // a match already given up
        RunningMatch& m = it->second;
        if (ev == "in") {
            int client = -1;
            std::string room;
            if (!readField(j, "client", client) || !readField(j, "room", room) || client < 0 ||
                client >= options.humans)
                return finish(m, cat("worker ", from, " reported a bad entry"));
            // Client 0 enters first, so its room name is known by the time sendAdd passes it to
            // the others.
            if (client == 0) m.roomName = room;
            int32_t player = -1;
            readField(j, "player", player);
            m.players[static_cast<size_t>(client)] = player;
            m.in[static_cast<size_t>(client)] = 1;
            // This keeps the entries in a chain: client 1 is sent only after client 0 is in, and
            // so on up to the last human.
            if (client + 1 < options.humans && !sendAdd(m, client + 1))
                return finish(m, cat("worker ", workerOf(m.index, client + 1), " is gone"));
        } else if (ev == "gone") {
            int client = -1;
            std::string how;
            if (!readField(j, "client", client) || !readField(j, "how", how) || client < 0 ||
                client >= options.humans || (how != "drop" && how != "leave"))
                return finish(m, cat("worker ", from, " reported a bad departure"));
            m.gone[static_cast<size_t>(client)] = how == "drop" ? 2 : 1;
            // The kill is only noted here and carried out after all lines of the round are
            // handled, because it changes the workers and matches that the reading loop is using.
            if (how == "drop" && !dying[static_cast<size_t>(from)]) killWanted.insert(from);
        } else if (ev == "done") {
            nlohmann::json list, echoes;
            if (!readField(j, "outcomes", list) || !list.is_array() || !readField(j, "echoes", echoes) ||
                !echoes.is_array())
                return finish(m, cat("worker ", from, " sent a bad report"));
            for (const auto& o : list) {
                ClientOutcome outcome;
                if (!outcomeFromJson(o, outcome)) return finish(m, cat("worker ", from, " sent a bad client report"));
                m.outcomes.push_back(std::move(outcome));
            }
            for (const auto& e : echoes)
                if (e.is_number()) report.echoSeconds.push_back(e.get<double>());
            m.doneFrom.insert(from);
            // With clients on three workers, the third report completes the match.
            if (++m.partsDone == m.partsExpected) finish(m, "");
        }
    };

    // A worker whose client drops is killed, so every client it holds loses its
    // connection at once, when every match it holds clients of is dealt to all
    // and keeps someone present in another live worker to finish it. Otherwise
    // the drop stays the closing of that one client's socket.
    auto touches = [&](const RunningMatch& m, int w) {
        // A worker that has reported has no more part in this match. This also keeps a fresh
        // worker in the slot from being taken for the holder of the old one's clients.
        if (m.doneFrom.count(w)) return false;
        for (int i = 0; i < options.humans; ++i)
            if (workerOf(m.index, i) == w) return true;
        return false;
    };
    // Tests every running match the worker still takes part in; one unsuitable match is enough to
    // refuse the kill.
    auto killable = [&](int w) {
        if (!workers[static_cast<size_t>(w)].alive) return false;
        for (const auto& [index, m] : running) {
            if (!touches(m, w)) continue;
            bool kept = false;
            for (int i = 0; i < options.humans; ++i) {
                // While clients are still entering, a kill would break the chain of entries, so it
                // is refused.
                if (!m.in[static_cast<size_t>(i)]) return false;
                const int v = workerOf(index, i);
                // Only a client that has not gone and sits in another live worker can finish the
                // match. If worker 0 is to be killed and the one client on worker 1 has already
                // left, nobody would remain.
                if (v != w && !m.gone[static_cast<size_t>(i)] && workers[static_cast<size_t>(v)].alive) kept = true;
            }
            if (!kept) return false;
        }
        return true;
    };
    bool broken = false;
    // The order counts: the other workers are told to stay first, then the process is killed and
    // collected, its last lines are read, its clients are recorded as lost, and only then is the
    // slot used again.
    auto killWorker = [&](int w) {
        Worker& worker = workers[static_cast<size_t>(w)];
        // Numbers rather than references, because handling the last lines can finish and erase
        // matches.
        std::vector<int> held;
        for (const auto& [index, m] : running)
            if (touches(m, w)) held.push_back(index);
        // Those left in these matches must finish them: they depart no more.
        for (int index : held)
            for (int v = 0; v < n; ++v)
                if (v != w) writeLine(workers[static_cast<size_t>(v)], {{"op", "stay"}, {"match", index}});
        const pid_t pid = worker.pid;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ++report.workersKilled;
        // What it wrote before it died still counts.
        dying[static_cast<size_t>(w)] = 1;
        // The process is dead, so this reads what is left in the pipe up to its end.
        char chunk[65536];
        for (ssize_t got; (got = read(worker.out, chunk, sizeof chunk)) != 0;) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            worker.buffer.append(chunk, static_cast<size_t>(got));
        }
        for (size_t nl; (nl = worker.buffer.find('\n')) != std::string::npos;) {
            const std::string line = worker.buffer.substr(0, nl);
            worker.buffer.erase(0, nl + 1);
            handle(w, line);
        }
        // What remains is a line the kill cut off.
        worker.buffer.clear();
        close(worker.in), close(worker.out);
        worker = Worker{};
        dying[static_cast<size_t>(w)] = 0;
        // Its clients of the matches still running lost their connection.
        for (int index : held) {
            auto it = running.find(index);
            // The last lines may have finished the match or held this worker's report for it; then
            // there is nothing to add.
            if (it == running.end() || !touches(it->second, w)) continue;
            RunningMatch& m = it->second;
            for (int i = 0; i < options.humans; ++i) {
                if (workerOf(index, i) != w) continue;
                // The dead worker cannot report these clients, so the parent makes their outcomes
                // itself. One that had left on its own counts as a leave, the others as drops, and
                // the player number is the one noted at entry.
                ClientOutcome o;
                o.client = i;
                o.playerId = m.players[static_cast<size_t>(i)];
                o.processId = pid;
                o.departed = true;
                o.killed = true;
                (m.gone[static_cast<size_t>(i)] == 1 ? o.leaves : o.drops) = 1;
                m.outcomes.push_back(std::move(o));
                // Gone for good: the fresh worker that takes this slot holds none of them.
                if (!m.gone[static_cast<size_t>(i)]) m.gone[static_cast<size_t>(i)] = 2;
            }
            m.doneFrom.insert(w);
            if (++m.partsDone == m.partsExpected) finish(m, "");
        }
        // A fresh worker takes its place for the matches still to come.
        std::string error;
        // With no match left to deal, the slot stays empty: not alive, with no pid and no pipes.
        // If the start fails, no new match is dealt, but the running ones go on.
        if (next < total && !startWorker(program, args, worker, error)) {
            std::fprintf(stderr, "tablaro-sim: %s\n", error.c_str());
            broken = true;
        }
    };
    broken = !startError.empty();
    if (broken) std::fprintf(stderr, "tablaro-sim: %s\n", startError.c_str());
    const int inFlight = std::max(1, options.threads);
    while (finished < total) {
        while (!broken && next < total && static_cast<int>(running.size()) < inFlight) {
            // The reference stays good while other matches come and go, since a map does not move
            // its elements.
            RunningMatch& m = running[next];
            m.index = next;
            // With a base seed of 100, match 3 gets 103, so a single match can be repeated by its
            // seed.
            m.seed = options.seed + static_cast<uint64_t>(next);
            m.deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                  std::chrono::duration<double>(allowed));
            std::vector<bool> used(static_cast<size_t>(n), false);
            for (int i = 0; i < options.humans; ++i) used[static_cast<size_t>(workerOf(next, i))] = true;
            // Four humans on three workers give 3 parts, on two workers 2 parts.
            m.partsExpected = static_cast<int>(std::count(used.begin(), used.end(), true));
            m.players.assign(static_cast<size_t>(options.humans), -1);
            m.in.assign(static_cast<size_t>(options.humans), 0);
            m.gone.assign(static_cast<size_t>(options.humans), 0);
            ++next;
            // Only client 0 is sent here; the others follow from handle() as the entries come in.
            if (!sendAdd(m, 0)) finish(m, "a worker is gone");
        }
        if (broken && running.empty()) {
            // Matches never started count as failed.
            for (; next < total; ++next) {
                MatchRecord& r = report.records[static_cast<size_t>(next)];
                r.seed = options.seed + static_cast<uint64_t>(next);
                r.seats = options.seats;
                r.failure = "not run: a worker process was missing";
                ++finished;
            }
            break;
        }
        std::vector<pollfd> fds;
        std::vector<int> owners;
        for (int w = 0; w < n; ++w)
            if (workers[static_cast<size_t>(w)].alive) {
                fds.push_back({workers[static_cast<size_t>(w)].out, POLLIN, 0});
                owners.push_back(w);
            }
        if (fds.empty()) {
            broken = true;
            while (!running.empty()) finish(running.begin()->second, "every worker process ended");
            continue;
        }
        // The wait ends after 200 ms even when no worker speaks, so the deadlines below are tested
        // regularly.
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
        for (size_t f = 0; f < fds.size(); ++f) {
            if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers[static_cast<size_t>(owners[f])];
            char chunk[65536];
            const ssize_t got = read(w.out, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // Workers killed on purpose are read out and closed in killWorker, so an end of output
            // here means the worker ended by itself. No further matches are dealt after that.
            if (got <= 0) {
                w.alive = false;
                broken = true;
                // Collected first, because finish() erases from the map this loop walks through.
                std::vector<int> lost;
                for (auto& [index, m] : running)
                    for (int i = 0; i < options.humans; ++i)
                        if (workerOf(index, i) == owners[f]) {
                            lost.push_back(index);
                            break;
                        }
                for (int index : lost)
                    finish(running.at(index), cat("worker process ", w.pid, " ended before its report"));
                continue;
            }
            w.buffer.append(chunk, static_cast<size_t>(got));
            // A bound on memory for a line that does not end: 64 << 20 is 67108864 bytes, or 64
            // MiB.
            if (w.buffer.size() > (64u << 20)) {
                std::fprintf(stderr, "tablaro-sim: worker %d sends lines without end\n", owners[f]);
                w.buffer.clear();
            }
            // One read can bring several lines, or the end of one and the start of the next; the
            // unfinished rest waits in the buffer.
            for (size_t nl; (nl = w.buffer.find('\n')) != std::string::npos;) {
                const std::string line = w.buffer.substr(0, nl);
                w.buffer.erase(0, nl + 1);
                handle(owners[f], line);
            }
        }
        for (const int w : killWanted)
            if (!broken && killable(w)) killWorker(w);
        // A refused kill is not tried again: that drop stays the loss of the one client's
        // connection.
        killWanted.clear();
        const auto now = SteadyClock::now();
        std::vector<int> late;
        for (auto& [index, m] : running)
            if (now > m.deadline) late.push_back(index);
        for (int index : late)
            finish(running.at(index), cat("no report from the workers within ", static_cast<int>(allowed), " s"));
    }

    // The end of their input ends the workers; one that does not stop is killed.
    for (auto& w : workers)
        if (w.in >= 0) close(w.in), w.in = -1;
    // One limit of ten seconds shared by all workers, not ten for each.
    const auto stopBy = SteadyClock::now() + std::chrono::seconds(10);
    for (auto& w : workers) {
        // An empty slot has pid -1, and waitpid would take that to mean any child.
        if (w.pid <= 0) continue;
        int status = 0;
        // With WNOHANG, 0 means the worker still runs. After the limit it is killed, and the
        // second waitpid collects it so that no zombie remains.
        while (waitpid(w.pid, &status, WNOHANG) == 0) {
            if (SteadyClock::now() > stopBy) {
                kill(w.pid, SIGKILL);
                waitpid(w.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (w.out >= 0) close(w.out), w.out = -1;
    }
    report.wallSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return report;
}

}  // namespace tablaro
