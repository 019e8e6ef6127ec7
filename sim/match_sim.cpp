/*
 * Plays whole matches, condenses what each client saw into one judged record per match, and
 * reports the run as text, JSON and an exit code. runMatches deals match numbers out to threads,
 * or hands the whole run to child processes. A match here builds a table, seats its clients, gives
 * each a driver, and runs until it is over, a check fails or the time limit passes. Each client
 * then yields an outcome, and assembleMatch compares the outcomes with one reference client. It
 * needs just the options, the seed and the outcomes, so it does not depend on where the clients
 * ran.
 */
#include "sim/match_sim.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/photon_manager.h"
#include "core/vorn_events.h"
#include "platform/engine/log.h"
#include "platform/rooms/room_client.h"
#include "profile/level_manager.h"
#include "rooms/room_setup.h"
#include "sim/echo_timed_client.h"
#include "sim/match_processes.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"

namespace tablaro {

namespace {

std::string stateDetail(MultiClientTable& table) {
    const MatchState& s = table.table(0).match;
    std::string why = "\n  state: " + describeSharedState(s) + "\n  last events:";
    const auto& log = table.applied(0);
    // Starts twelve entries before the end: at 8 for a log of 20, at 0 for a log of 5. The
    // comparison comes first because the unsigned subtraction would wrap round for a short log.
    for (size_t k = log.size() > 12 ? log.size() - 12 : 0; k < log.size(); ++k)
        why += std::string(" ") + eventName(log[k].code) + (log[k].accepted ? "" : "(refused)") + "=" +
               describeContent(log[k].content) + "@" + std::to_string(log[k].sender);
    return why;
}

}  // namespace

// The index i picks the client within this table, while number is its number within the match; the
// two differ when a table holds only some of a match's clients.
ClientOutcome clientOutcome(MultiClientTable& table, int i, int number, const ProfileSnapshot& before) {
    ClientOutcome o;
    o.client = number;
    PhotonManager& pm = table.table(i);
    o.playerId = table.room(i).localPlayerId();
    // A negative id from the room is replaced by the id the table itself holds, so that
    // assembleMatch can still find the client's seat and place.
    if (o.playerId < 0) o.playerId = pm.localId();
    o.ended = pm.match.IsGameOver;
    o.digest = table.matchDigest(i);
    o.finalStateHash = sharedStateHash(pm.match);
    // The winner is read from the final hands, not from an event. Without an empty hand it stays
    // -1, which assembleMatch reports as a failure.
    for (const auto& [id, hand] : pm.match.vornPlayersCard)
        if (hand.empty()) o.winner = id;
    for (const auto& e : table.applied(i)) {
        // Refused events are left out of the counts by code and of the turns, but the total below
        // takes the whole log, so the counts by code can add up to less than events.
        if (!e.accepted) continue;
        ++o.eventsByCode[e.code];
        if (e.code == vorn::PLAYER_TURN) ++o.turns;
    }
    o.events = static_cast<long long>(table.applied(i).size());
    o.seatOrder = table.seatOrderOf(i);
    o.places = pm.finishedPlaces;
    o.result = clientResult(pm, before);
    o.processId = static_cast<long long>(getpid());
    if (!table.ok()) o.failure = table.failures().front();
    o.departed = table.departed(i);
    o.timeOuts = pm.timeOutsRaised;
    o.handOvers = pm.masterHandOvers;
    return o;
}

std::unique_ptr<SeatDriver> makeSeatDriver(const MatchSimOptions& options, MultiClientTable& table, int i,
                                           uint64_t seed) {
    DriverOptions d;
    d.seed = seed;
    d.forgetCall = options.forgetCall;
    d.leaveRate = options.leaveRate;
    d.dropRate = options.dropRate;
    d.idleRate = options.idleRate;
    auto driver = std::make_unique<SeatDriver>(table.table(i), d);
    // The callbacks hold the table by reference, so the table must outlive the driver; the index
    // is copied because it is gone once this function returns.
    driver->depart = [&table, i](SeatDeparture how) {
        if (how == SeatDeparture::Leave)
            table.leave(i);
        else
            table.drop(i);
    };
    // The person with the highest id at the table stays, so a match always
    // keeps one client to finish it; every client can tell from its own copy.
    driver->mayDepart = [&table, i] {
        const PhotonManager& pm = table.table(i);
        // With persons 1, 2 and 3 at the table, 1 and 2 may depart and 3 may not. Bots are passed
        // over, since a bot with a higher id would otherwise let the last person go.
        int32_t highest = -1;
        for (int32_t id : pm.match.vornPlayers)
            if (!IsPlayerBot(id)) highest = std::max(highest, id);
        return pm.localId() != highest;
    };
    return driver;
}

void addDriverCounts(ClientOutcome& outcome, const SeatDriver& driver) {
    outcome.leaves = driver.leaves();
    outcome.drops = driver.drops();
}

// Fills the record first and judges it afterwards, so a failed match still carries its clients,
// counts and results. The checks run from the broadest to the finest, and the first that fails
// gives the failure text; a later message therefore means that the earlier checks held.
MatchRecord assembleMatch(const MatchSimOptions& options, uint64_t seed, std::vector<ClientOutcome> outcomes,
                          std::string failure) {
    std::sort(outcomes.begin(), outcomes.end(),
              [](const ClientOutcome& a, const ClientOutcome& b) { return a.client < b.client; });
    MatchRecord record;
    record.seed = seed;
    // A private room deals to the friends who came, with no bots.
    record.seats = options.privateRoom ? options.humans : options.seats;
    auto finish = [&](const std::string& why) {
        record.failure = why;
        return record;
    };
    if (outcomes.empty()) return finish(failure.empty() ? "no client reported" : failure);
    // The reference is the first client still at the table at the end.
    size_t ref = 0;
    while (ref + 1 < outcomes.size() && outcomes[ref].departed) ++ref;
    const ClientOutcome& first = outcomes[ref];
    // A client whose worker was killed once the match was decided (while the
    // last events still travelled) holds its place under its own id: it sat
    // at the table to the end, and its lost connection is no departure.
    auto placedBeforeItsKill = [&](const ClientOutcome& o) {
        return o.killed && !first.departed &&
               std::find(first.places.begin(), first.places.end(), o.playerId) != first.places.end();
    };
    for (const ClientOutcome& o : outcomes) {
        if (placedBeforeItsKill(o)) continue;
        record.leaves += o.leaves;
        record.drops += o.drops;
        record.timeOuts += o.timeOuts;
        record.handOvers += o.handOvers;
    }
    // These values come from the reference client alone. The digest and event comparison below is
    // what makes them stand for every client that stayed.
    record.winner = first.winner;
    record.turns = first.turns;
    record.events = first.events;
    record.eventsByCode = first.eventsByCode;
    record.finalStateHash = first.finalStateHash;
    record.playSeconds = first.playSeconds;
    std::vector<std::vector<int32_t>> placesByClient;
    std::vector<ClientResult> presentResults;
    // A seat whose person left is played to the end by the bot of its position.
    std::vector<int32_t> finalSeats = first.seatOrder;
    for (const ClientOutcome& o : outcomes) {
        // Stays -1 when the reference's deal does not hold this client's id, for instance when the
        // client never got one; no final seat is then replaced.
        int seat = -1;
        for (size_t k = 0; k < first.seatOrder.size(); ++k)
            if (first.seatOrder[k] == o.playerId) seat = static_cast<int>(k);
        record.clients.emplace_back(o.playerId, seat);
        record.results.push_back(o.result);
        record.processIds.push_back(o.processId);
        // The entry is worked out again instead of being reported, because the addresses, the seed
        // and the client's number settle it.
        if (!options.roomsUrl.empty()) record.entries.push_back(entryNode(options.roomsUrl, seed, o.client));
        record.wallSeconds = std::max(record.wallSeconds, o.wallSeconds);
        if (o.departed) {
            // The bot's id depends on the position: seat 0 gives BOT_PLAYER_1_ID, seat 2 gives
            // that plus 20. Without the replacement the places, which name the bot, would not
            // match the seats.
            if (seat >= 0 && !placedBeforeItsKill(o))
                finalSeats[static_cast<size_t>(seat)] = vorn::BOT_PLAYER_1_ID + 10 * seat;
            continue;
        }
        // Both lists skip departed clients in step, so they stay parallel. A client number in a
        // fault from checkMatchResults thus counts only those present: if client 0 departed,
        // client 1 appears there as 0.
        placesByClient.push_back(o.places);
        presentResults.push_back(o.result);
    }
    // A failure handed in wins over everything found here, but it is applied only now, after the
    // clients' fields are filled.
    if (!failure.empty()) return finish(failure);
    if (outcomes.size() != static_cast<size_t>(options.humans))
        return finish(cat(outcomes.size(), " of ", options.humans, " clients reported"));
    for (const ClientOutcome& o : outcomes)
        if (!o.failure.empty()) return finish(cat("client ", o.client, ": ", o.failure));
    if (first.departed) return finish("every client left the match");
    // Only clients that stayed must have seen the end; a departed one stopped following the match
    // when it went.
    for (const ClientOutcome& o : outcomes)
        if (!o.departed && !o.ended)
            return finish(cat("the match did not end within ", static_cast<int>(options.maxMatchSeconds),
                              " s on client ", o.client));
    for (const ClientOutcome& o : outcomes) {
        // One who left paid the stake and won nothing.
        if (!o.departed || o.killed) continue;
        // A client that began with 1000 coins and paid 250 must now hold 750, a change of -250;
        // one that paid nothing must show no change. Killed clients are passed over because they
        // reported no coins of their own.
        const int64_t change = int64_t{o.result.after.coins} - o.result.before.coins;
        if (change != -int64_t{o.result.stake})
            return finish(cat("client ", o.client, " left and its coins changed by ", change));
    }
    for (const ClientOutcome& o : outcomes)
        if (!o.departed && (o.digest != first.digest || o.events != first.events))
            return finish(cat("client ", o.client, " ended with another match than client ", first.client,
                              " (", o.events, " events against ", first.events, ")"));
    if (record.winner < 0) return finish("the match ended without an empty hand");
    if (first.seatOrder.size() != static_cast<size_t>(record.seats))
        return finish(cat("the table had ", first.seatOrder.size(), " seats"));
    // Takes finalSeats, not the dealt seats, so that bots which took over a seat count as its
    // holders.
    if (std::string fault = checkMatchResults(finalSeats, placesByClient, presentResults, options.stake);
        !fault.empty())
        return finish("results: " + fault);
    return record;
}

static MatchRecord runMatchWithEchoes(const MatchSimOptions& options, uint64_t seed, std::shared_ptr<EchoTimes> echoes) {
    const auto wallStart = std::chrono::steady_clock::now();
    const bool network = !options.roomsUrl.empty();
    TableOptions to;
    to.seed = seed;
    to.frameTime = options.frameTime;
    to.detailed = options.detailed;
    // stateDetail prints the content of each logged event, and it is called only for detailed
    // runs.
    to.keepContents = options.detailed;
    to.logLevel = LogLevel::Off;
    to.skipQuietFrames = !options.everyFrame;
    if (network) {
        to.makeRoomClient = networkRoomClients(options.roomsUrl, seed, echoes);
        // At a time scale of 20, a frame of 0.05 virtual seconds corresponds to 2.5 ms of wall
        // time.
        to.beforeFrame = wallClockPacer(options.timeScale);
    }
    const std::string version = network ? networkGameVersion(options, seed) : std::string();
    std::vector<ProfileSnapshot> before;
    to.onClientBuilt = [&](int, PhotonManager& pm) {
        pm.botFillSeats = options.seats;
        if (auto* lm = pm.context().instance<LevelManager>()) {
            lm->gameBet = options.stake;
            if (network) lm->gameVersion = version;
        }
        // The snapshot must precede the taking of the stake, or the coin change would no longer
        // equal prize minus stake. It is appended without regard to the client's number and later
        // read by index, so clients must be built once each and in order.
        before.push_back(snapshotProfile(pm.context()));
    };
    MultiClientTable table(to);
    std::vector<std::unique_ptr<SeatDriver>> drivers;
    // Negative until the deal is seen. It is set after the first frame that shows a seat order, so
    // it is exact to one frame.
    double dealtAt = -1;
    table.afterFrame = [&] {
        // The list of drivers is empty until the clients are seated, so a frame run while they are
        // still joining polls nobody.
        for (auto& d : drivers) d->poll(table.now());
        if (dealtAt < 0 && !table.seatOrder().empty()) dealtAt = table.now();
    };
    // Answers the earliest time at which a driver needs a frame: for drivers quiet until 3.0 and
    // 5.2 it is 3.0, without drivers infinity. A later answer could let the table leave out a
    // frame in which a driver is due.
    table.afterFrameQuietUntil = [&] {
        double until = std::numeric_limits<double>::infinity();
        for (auto& d : drivers) until = std::min(until, d->quietUntil());
        return until;
    };
    const bool seated = options.privateRoom ? table.startPrivateMatch(options.humans)
                                            : table.startQuickMatch(options.humans);
    // Without a common room there are no outcomes to compare, so the record is made here, with the
    // seed kept for a replay.
    if (!seated) {
        MatchRecord record;
        record.seed = seed;
        record.seats = options.seats;
        record.failure = "the clients did not get into one room";
        if (!table.ok()) record.failure += "; " + table.failures().front();
        return record;
    }
    // Each client draws from a seed of its own: match seed 1 gives 7777 and 7778 to clients 0 and
    // 1, match seed 2 starts at 15554, so neighbouring matches do not share driver seeds.
    for (int i = 0; i < table.size(); ++i)
        drivers.push_back(makeSeatDriver(options, table, i, seed * 7777 + static_cast<uint64_t>(i)));
    // Also stops on a failed table check, and ended is then true as well; the failure text reaches
    // the record through the client outcomes. False means that the time limit passed.
    const bool ended = table.runUntil([&] { return table.allOver() || !table.ok(); }, options.maxMatchSeconds);
    // Read before the extra second below, so that second does not count as play.
    const double endedAt = table.now();
    table.advance(1.0);  // let the last events reach every client
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::vector<ClientOutcome> outcomes;
    for (int i = 0; i < table.size(); ++i) {
        outcomes.push_back(clientOutcome(table, i, i, before[static_cast<size_t>(i)]));
        addDriverCounts(outcomes.back(), *drivers[static_cast<size_t>(i)]);
        // A deal seen at 3.0 and an end at 183.5 give 180.5 seconds; a match that was never dealt
        // gives 0.
        outcomes.back().playSeconds = dealtAt < 0 ? 0 : endedAt - dealtAt;
        outcomes.back().wallSeconds = wall;
    }
    std::string failure;
    // Without detail the text stays empty, and assembleMatch finds the unfinished client itself
    // and writes the shorter message.
    if (!ended && options.detailed) failure = cat("the match did not end within ",
                                                  static_cast<int>(options.maxMatchSeconds), " s", stateDetail(table));
    MatchRecord record = assembleMatch(options, seed, std::move(outcomes), failure);
    record.framesRun = table.framesRun();
    record.framesSkipped = table.framesSkipped();
    return record;
}

MatchRecord runMatch(const MatchSimOptions& options, uint64_t seed) {
    return runMatchWithEchoes(options, seed, nullptr);
}

long long MatchSimReport::events() const {
    long long n = 0;
    for (const auto& r : records) n += r.events;
    return n;
}

int MatchSimReport::turns() const {
    int n = 0;
    for (const auto& r : records) n += r.turns;
    return n;
}

int MatchSimReport::matchesAcrossEntryNodes() const {
    int n = 0;
    for (const auto& r : records) {
        // A match counts once, however many of its entries differ from the first. Off the network
        // the list is empty, and any_of then answers false without touching front().
        n += std::any_of(r.entries.begin(), r.entries.end(), [&](const std::string& e) { return e != r.entries.front(); });
    }
    return n;
}

int MatchSimReport::failures() const {
    int n = 0;
    for (const auto& r : records) n += r.ok() ? 0 : 1;
    return n;
}

double MatchSimReport::matchesPerSecond() const {
    return wallSeconds > 0 ? static_cast<double>(records.size()) / wallSeconds : 0;
}

// Mixes in each hash byte by byte, lowest first, so the byte order of the machine plays no part.
// The order of the records does matter, which is why they must stand in seed order whatever thread
// ran them.
uint64_t MatchSimReport::signature() const {
    uint64_t h = 1469598103934665603ull;
    for (const auto& r : records) {
        for (int i = 0; i < 8; ++i) {
            h ^= (r.finalStateHash >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

MatchSimReport runMatches(const MatchSimOptions& options) {
    if (options.processes > 0) return runMatchesInProcesses(options);
    MatchSimReport report;
    // The slots exist before any thread starts, and each thread writes only the slots whose
    // numbers it drew, so the records need no lock and the vector must not grow meanwhile.
    report.records.resize(static_cast<size_t>(std::max(0, options.matches)));
    auto echoes = options.roomsUrl.empty() ? nullptr : std::make_shared<EchoTimes>();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    auto worker = [&] {
        // The atomic counter gives each number to one thread. Record k belongs to seed + k, so the
        // number of threads does not change which matches are played.
        for (int k = next++; k < options.matches; k = next++)
            report.records[k] = runMatchWithEchoes(options, options.seed + static_cast<uint64_t>(k), echoes);
    };
    // Kept within 1 and 64: 0 becomes 1 and 200 becomes 64. The calling thread works too, so 4
    // threads means 3 started ones.
    const int threads = std::max(1, std::min(options.threads, 64));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // All threads must be done before the time is taken and the echo samples and records are read.
    for (auto& t : pool) t.join();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (echoes) report.echoSeconds = echoes->samples();
    return report;
}

DepartureCounts departureCounts(const MatchSimReport& report) {
    DepartureCounts d;
    for (const auto& r : report.records) {
        d.leaves += r.leaves;
        d.drops += r.drops;
        d.timeOuts += r.timeOuts;
        d.handOvers += r.handOvers;
    }
    return d;
}

std::string matchSummaryLine(const MatchSimReport& report) {
    char line[200];
    std::snprintf(line, sizeof line, "matches %zu, events %lld, failures %d, matches/s %.1f",
                  report.records.size(), report.events(), report.failures(), report.matchesPerSecond());
    return line;
}

std::string matchReportJson(const MatchSimOptions& options, const MatchSimReport& report) {
    nlohmann::json out;
    out["options"] = {{"seats", options.seats},     {"humans", options.humans},
                      {"matches", options.matches}, {"seed", options.seed},
                      {"forgetCall", options.forgetCall}, {"stake", options.stake},
                      {"private", options.privateRoom}, {"leaveRate", options.leaveRate},
                      {"dropRate", options.dropRate}, {"idleRate", options.idleRate}};
    if (!options.roomsUrl.empty())
        out["options"].update({{"rooms", options.roomsUrl},
                               {"processes", options.processes},
                               {"timeScale", options.timeScale}});
    const DepartureCounts d = departureCounts(report);
    out["summary"] = {{"matches", report.records.size()},
                      {"events", report.events()},
                      {"failures", report.failures()},
                      {"matchesPerSecond", report.matchesPerSecond()},
                      {"leaves", d.leaves},
                      {"drops", d.drops},
                      {"timeOuts", d.timeOuts},
                      {"masterHandOvers", d.handOvers}};
    if (options.processes > 0) out["summary"]["workersKilled"] = report.workersKilled;
    if (!options.roomsUrl.empty()) out["summary"]["matchesAcrossEntryNodes"] = report.matchesAcrossEntryNodes();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : report.records) {
        nlohmann::json m = {{"seed", r.seed},         {"seats", r.seats},       {"winner", r.winner},
                            {"turns", r.turns},       {"playSeconds", r.playSeconds},
                            {"leaves", r.leaves},     {"drops", r.drops},       {"timeOuts", r.timeOuts},
                            {"masterHandOvers", r.handOvers}};
        nlohmann::json byCode = nlohmann::json::object();
        // JSON object keys are strings, so the event code is written as decimal text.
        for (const auto& [code, n] : r.eventsByCode) byCode[std::to_string(code)] = n;
        m["events"] = byCode;
        nlohmann::json clients = nlohmann::json::array();
        for (size_t i = 0; i < r.clients.size(); ++i) {
            nlohmann::json c = {{"playerId", r.clients[i].first}, {"seat", r.clients[i].second}};
            // The lists run parallel to clients, but some can be shorter: entries is empty off the
            // network, for one. Each is therefore checked before it is read.
            if (i < r.results.size()) c.update(clientResultJson(r.results[i]));
            if (options.processes > 0 && i < r.processIds.size()) c["process"] = r.processIds[i];
            if (i < r.entries.size()) c["entry"] = r.entries[i];
            clients.push_back(std::move(c));
        }
        m["clients"] = clients;
        if (!r.ok()) m["failure"] = r.failure;
        list.push_back(std::move(m));
    }
    out["matches"] = std::move(list);
    return out.dump(1);
}

int runMatchSimCommand(const MatchSimOptions& given, const std::string& jsonPath) {
    MatchSimOptions options = given;
    // A single match in this process is taken as a replay, so its failure carries the shared state
    // and the last events.
    options.detailed = options.detailed || (options.matches == 1 && options.processes == 0);
    MatchSimReport report = runMatches(options);
    std::printf("%s\n", matchSummaryLine(report).c_str());
    const bool departures = options.leaveRate > 0 || options.dropRate > 0 || options.idleRate > 0;
    if (departures) {
        const DepartureCounts d = departureCounts(report);
        std::printf("leaves %lld, drops %lld, time-outs %lld, master hand-overs %lld\n", d.leaves, d.drops,
                    d.timeOuts, d.handOvers);
        if (options.processes > 0) std::printf("worker processes killed: %d\n", report.workersKilled);
    }
    // Stays empty without departures. Otherwise the replay command repeats the rates, because the
    // drivers would act differently without them.
    char rates[160] = "";
    if (departures)
        std::snprintf(rates, sizeof rates, " --leave-rate %g --drop-rate %g --idle-rate %g", options.leaveRate,
                      options.dropRate, options.idleRate);
    if (roomServerList(options.roomsUrl).size() > 1)
        std::printf("matches whose clients entered through different room servers: %d of %zu\n",
                    report.matchesAcrossEntryNodes(), report.records.size());
    // Match 0 of a run plays the given seed itself, so the record's own seed with one match
    // replays it: the third match of a run from seed 1 is replayed with seed 3.
    for (const auto& r : report.records)
        if (!r.ok())
            std::printf("failed match seed %llu (replay: --seed %llu --matches 1 --seats %d --humans %d%s%s): %s\n",
                        static_cast<unsigned long long>(r.seed), static_cast<unsigned long long>(r.seed),
                        options.seats, options.humans, options.privateRoom ? " --private" : "", rates,
                        r.failure.c_str());
    if (!jsonPath.empty()) {
        std::ofstream file(jsonPath);
        file << matchReportJson(options, report) << "\n";
        // A file that could not be opened shows here too, since the stream keeps its error state
        // through the write. The exit code is then 1 even if every match held.
        if (!file) {
            std::fprintf(stderr, "could not write %s\n", jsonPath.c_str());
            return 1;
        }
    }
    return report.failures() == 0 ? 0 : 1;
}

namespace {

// Sorts its own copy and picks a stored value without interpolating. For 50 samples, 0.5 picks
// index 25, 0.99 picks 49, and 1.0 would give 50 but is held to 49, the largest. No samples give
// 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[k];
}

}  // namespace

// Fixes the seats, the seed, the forgotten calls and the kind of room, so that signatures can be
// compared between runs; options not set here, such as the stake, the threads and the departure
// rates, stay as given and can change the result.
int runMatchBenchCommand(const MatchSimOptions& given, bool matchesGiven) {
    MatchSimOptions options = given;
    options.seats = 4;
    options.humans = given.humans;  // 1 unless given
    options.seed = 1;
    options.forgetCall = 0;
    options.privateRoom = false;
    options.matches = matchesGiven ? given.matches : (given.roomsUrl.empty() ? 2000 : 100);
    MatchSimReport report = runMatches(options);
    // At least 1, so that a run without turns does not divide by zero.
    const int turns = std::max(1, report.turns());
    double play = 0, wall = 0;
    // The wall times are summed over matches, not elapsed time: four matches of 10 ms on two
    // threads add up to 40 ms, though the run may take about 20.
    for (const auto& r : report.records) play += r.playSeconds, wall += r.wallSeconds;
    const char* where = options.roomsUrl.empty() ? "in-process service" : "room server";
    std::printf("bench: %zu four-seat matches (%d human seat%s) on the %s, %.1f matches/s, %.0f events/s, "
                "failures %d, signature %016llx\n",
                report.records.size(), options.humans, options.humans == 1 ? "" : "s", where,
                report.matchesPerSecond(),
                report.wallSeconds > 0 ? static_cast<double>(report.events()) / report.wallSeconds : 0.0,
                report.failures(), static_cast<unsigned long long>(report.signature()));
    std::printf("bench: mean turn %.3f s of play (virtual), %.3f ms of wall time per turn within a match\n",
                play / turns, 1000.0 * wall / turns);
    if (options.roomsUrl.empty()) {
        double run = 0, skipped = 0;
        for (const auto& r : report.records) run += static_cast<double>(r.framesRun), skipped += static_cast<double>(r.framesSkipped);
        const double n = std::max<double>(1, static_cast<double>(report.records.size()));
        std::printf("bench: %.0f frames run and %.0f left out (nothing due) per match\n", run / n, skipped / n);
    }
    if (!options.roomsUrl.empty()) {
        double sum = 0;
        for (double e : report.echoSeconds) sum += e;
        const size_t n = report.echoSeconds.size();
        std::printf("bench: %zu raised events came back in %.3f ms on average (median %.3f, 99th percentile %.3f, "
                    "most %.3f); time scale %.0f, processes %d\n",
                    n, n ? 1000.0 * sum / static_cast<double>(n) : 0.0, 1000.0 * percentile(report.echoSeconds, 0.5),
                    1000.0 * percentile(report.echoSeconds, 0.99), 1000.0 * percentile(report.echoSeconds, 1.0),
                    options.timeScale, options.processes);
    }
    return report.failures() == 0 ? 0 : 1;
}

}  // namespace tablaro
