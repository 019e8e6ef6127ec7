#include "sim/match_sim.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/photon_manager.h"
#include "profile/level_manager.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"

namespace tablaro {

MatchRecord runMatch(const MatchSimOptions& options, uint64_t seed) {
    MatchRecord record;
    record.seed = seed;
    record.seats = options.seats;
    TableOptions to;
    to.seed = seed;
    to.frameTime = options.frameTime;
    to.detailed = options.detailed;
    to.keepContents = options.detailed;
    to.logLevel = LogLevel::Off;
    const int seats = options.seats;
    std::vector<ProfileSnapshot> before;
    to.onClientBuilt = [&](int, PhotonManager& pm) {
        pm.botFillSeats = seats;
        if (auto* lm = pm.context().instance<LevelManager>()) lm->gameBet = options.stake;
        before.push_back(snapshotProfile(pm.context()));
    };
    MultiClientTable table(to);
    std::vector<std::unique_ptr<SeatDriver>> drivers;
    table.afterFrame = [&] {
        for (auto& d : drivers) d->poll(table.now());
    };
    auto finish = [&](const std::string& why) {
        record.failure = why;
        if (!table.ok()) record.failure += (why.empty() ? "" : "; ") + table.failures().front();
        return record;
    };
    if (!table.startQuickMatch(options.humans)) return finish("the clients did not get into one room");
    for (int i = 0; i < table.size(); ++i) {
        DriverOptions d;
        d.seed = seed * 7777 + static_cast<uint64_t>(i);
        d.forgetCall = options.forgetCall;
        drivers.push_back(std::make_unique<SeatDriver>(table.table(i), d));
    }
    const bool ended = table.runUntil(
        [&] { return table.allOver() || !table.ok(); }, options.maxMatchSeconds);
    table.advance(1.0);  // let the last events reach every client
    const MatchState& s = table.table(0).match;
    for (const auto& [id, hand] : s.vornPlayersCard)
        if (hand.empty()) record.winner = id;
    for (const auto& e : table.applied(0))
        if (e.accepted && e.code == vorn::PLAYER_TURN) ++record.turns;
    record.events = table.eventsChecked();
    record.eventsByCode = table.eventsByCode();
    record.finalStateHash = table.finalStateHash();
    const auto& order = table.seatOrder();
    for (int i = 0; i < table.size(); ++i) {
        const int32_t id = table.room(i).localPlayerId();
        int seat = -1;
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k] == id) seat = static_cast<int>(k);
        record.clients.emplace_back(id, seat);
    }
    if (!ended) {
        std::string why = "the match did not end within " +
                          std::to_string(static_cast<int>(options.maxMatchSeconds)) + " s";
        if (options.detailed) {
            why += "\n  state: " + describeSharedState(s) + "\n  last events:";
            const auto& log = table.applied(0);
            for (size_t k = log.size() > 12 ? log.size() - 12 : 0; k < log.size(); ++k)
                why += std::string(" ") + eventName(log[k].code) + (log[k].accepted ? "" : "(refused)") +
                       "=" + describeContent(log[k].content) + "@" + std::to_string(log[k].sender);
        }
        return finish(why);
    }
    std::vector<std::vector<int32_t>> placesByClient;
    for (int i = 0; i < table.size(); ++i) {
        placesByClient.push_back(table.table(i).finishedPlaces);
        record.results.push_back(clientResult(table.table(i), before[static_cast<size_t>(i)]));
    }
    if (!table.ok()) return finish("");
    if (record.winner < 0) return finish("the match ended without an empty hand");
    if (order.size() != static_cast<size_t>(options.seats))
        return finish("the table had " + std::to_string(order.size()) + " seats");
    if (std::string fault = checkMatchResults(order, placesByClient, record.results, options.stake);
        !fault.empty())
        return finish("results: " + fault);
    return record;
}

long long MatchSimReport::events() const {
    long long n = 0;
    for (const auto& r : records) n += r.events;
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
    MatchSimReport report;
    report.records.resize(static_cast<size_t>(std::max(0, options.matches)));
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int k = next++; k < options.matches; k = next++)
            report.records[k] = runMatch(options, options.seed + static_cast<uint64_t>(k));
    };
    const int threads = std::max(1, std::min(options.threads, 64));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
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
                      {"forgetCall", options.forgetCall}, {"stake", options.stake}};
    out["summary"] = {{"matches", report.records.size()},
                      {"events", report.events()},
                      {"failures", report.failures()},
                      {"matchesPerSecond", report.matchesPerSecond()}};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : report.records) {
        nlohmann::json m = {{"seed", r.seed}, {"seats", r.seats}, {"winner", r.winner}, {"turns", r.turns}};
        nlohmann::json byCode = nlohmann::json::object();
        for (const auto& [code, n] : r.eventsByCode) byCode[std::to_string(code)] = n;
        m["events"] = byCode;
        nlohmann::json clients = nlohmann::json::array();
        for (size_t i = 0; i < r.clients.size(); ++i) {
            nlohmann::json c = {{"playerId", r.clients[i].first}, {"seat", r.clients[i].second}};
            if (i < r.results.size()) c.update(clientResultJson(r.results[i]));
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
    options.detailed = options.detailed || options.matches == 1;
    MatchSimReport report = runMatches(options);
    std::printf("%s\n", matchSummaryLine(report).c_str());
    for (const auto& r : report.records)
        if (!r.ok())
            std::printf("failed match seed %llu (replay: --seed %llu --matches 1 --seats %d --humans %d): %s\n",
                        static_cast<unsigned long long>(r.seed), static_cast<unsigned long long>(r.seed),
                        options.seats, options.humans, r.failure.c_str());
    if (!jsonPath.empty()) {
        std::ofstream file(jsonPath);
        file << matchReportJson(options, report) << "\n";
        if (!file) {
            std::fprintf(stderr, "could not write %s\n", jsonPath.c_str());
            return 1;
        }
    }
    return report.failures() == 0 ? 0 : 1;
}

int runMatchBenchCommand(int threads) {
    MatchSimOptions options;
    options.seats = 4;
    options.humans = 1;
    options.matches = 2000;
    options.seed = 1;
    options.threads = threads;
    MatchSimReport report = runMatches(options);
    std::printf("bench: %zu four-seat matches, %.1f matches/s, %.0f events/s, failures %d, signature %016llx\n",
                report.records.size(), report.matchesPerSecond(),
                report.wallSeconds > 0 ? static_cast<double>(report.events()) / report.wallSeconds : 0.0,
                report.failures(), static_cast<unsigned long long>(report.signature()));
    return report.failures() == 0 ? 0 : 1;
}

}  // namespace tablaro
