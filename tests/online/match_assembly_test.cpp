/*
 * Checks how the reports of a match's clients are merged into one MatchRecord, and how a single
 * report travels through JSON. Helpers build outcomes that agree with each other; a test hands
 * them to assembleMatch as they are or with something changed, then reads the record or its
 * failure text. The JSON tests write a good outcome with outcomeToJson, spoil it where a fault is
 * wanted, and read it with outcomeFromJson. Seats, places and pay in the helpers depend on each
 * other, so a change to one must be carried into the others.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/results.h"
#include "sim/match_processes.h"
#include "sim/match_sim.h"

namespace tablaro {
namespace {

// Two clients (players 1 and 2) of a four-seat match with two bots (100, 101)
// who agree on everything and were paid for their places.
std::vector<ClientOutcome> agreeingClients() {
    std::vector<ClientOutcome> out;
    const std::vector<int32_t> seats = {1, 2, 100, 101};
    // Player ids from first to last place, while seats lists them by seat. Player 2 stands first
    // here and player 1 third, which fixes the winner and the two result.place values below.
    const std::vector<int32_t> places = {2, 100, 1, 101};
    for (int c = 0; c < 2; ++c) {
        ClientOutcome o;
        o.client = c;
        o.playerId = c + 1;
        o.ended = true;
        o.digest = 0xabcdef;
        o.finalStateHash = 0x1234;
        o.events = 120;
        o.turns = 30;
        o.winner = 2;
        o.eventsByCode = {{27, 1}, {3, 30}};
        o.seatOrder = seats;
        o.places = places;
        o.result.playerId = c + 1;
        o.result.place = c == 0 ? 3 : 1;
        o.result.stake = 250;
        o.result.before = {10000, 0};
        // The stake is taken off and the pay for the place added, both from the same 250. Changing
        // the stake here without changing twoHumans() would break the pay check.
        o.result.after = {10000 - 250 + coinsForPlace(o.result.place, 250), 50};
        o.processId = 4000 + c;
        out.push_back(o);
    }
    return out;
}

MatchSimOptions twoHumans() {
    MatchSimOptions o;
    o.seats = 4;
    o.humans = 2;
    o.stake = 250;
    return o;
}

TEST(MatchAssembly, clientsThatAgreeMakeAGoodRecordInClientOrder) {
    auto outcomes = agreeingClients();
    // Swapping puts client 1 first, so the expectations on clients and processIds below hold only
    // if the record is ordered by client number.
    std::swap(outcomes[0], outcomes[1]);  // reports come in any order
    const MatchRecord r = assembleMatch(twoHumans(), 7, outcomes);
    EXPECT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.winner, 2);
    ASSERT_EQ(r.clients.size(), 2u);
    // The pair is the player id and its seat, the index in seatOrder: player 1 sits at 0, player 2
    // at 1.
    EXPECT_EQ(r.clients[0], std::make_pair(int32_t{1}, 0));
    EXPECT_EQ(r.clients[1], std::make_pair(int32_t{2}, 1));
    EXPECT_EQ(r.processIds, (std::vector<long long>{4000, 4001}));
}

struct Fault {
    const char* name;
    // Changes the agreeing outcomes in place, before they are assembled.
    std::function<void(std::vector<ClientOutcome>&)> spoil;
    const char* expected;  // part of the failure
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fault;
// it prints the case name instead of the raw bytes of the struct.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class MatchAssemblyFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(MatchAssemblyFaults, aDisagreementOrAMissingPieceFailsTheMatch) {
    auto outcomes = agreeingClients();
    // The outcomes were good until here, so the failure found below comes from this one change.
    GetParam().spoil(outcomes);
    const MatchRecord r = assembleMatch(twoHumans(), 7, outcomes);
    EXPECT_NE(r.failure.find(GetParam().expected), std::string::npos) << r.failure;
}

// A fault meant to be a disagreement changes one client only: digest ^= 1 turns 0xabcdef into
// 0xabcdee for client 1. The winner and seat count faults change both clients alike, so that the
// two still agree and the later check is the one that speaks. Case names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchAssemblyFaults,
    ::testing::Values(
        Fault{"otherDigest", [](auto& o) { o[1].digest ^= 1; }, "ended with another match"},
        Fault{"otherEventCount", [](auto& o) { o[1].events += 1; }, "ended with another match"},
        Fault{"missingClient", [](auto& o) { o.pop_back(); }, "1 of 2 clients reported"},
        Fault{"notEnded", [](auto& o) { o[0].ended = false; }, "did not end"},
        Fault{"ownCheckFailed", [](auto& o) { o[1].failure = "a card twice"; }, "client 1: a card twice"},
        Fault{"noWinner", [](auto& o) { o[0].winner = o[1].winner = -1; }, "without an empty hand"},
        Fault{"threeSeats", [](auto& o) { for (auto& c : o) c.seatOrder.pop_back(); }, "3 seats"},
        Fault{"otherPlaces", [](auto& o) { std::swap(o[1].places[0], o[1].places[1]); }, "other places"},
        Fault{"wrongPay", [](auto& o) { o[1].result.after.coins += 1; }, "coins changed by"}),
    [](const auto& info) { return std::string(info.param.name); });

// Client 1 (player 2) lost with its killed worker: nothing of its own came.
ClientOutcome killedClient() {
    ClientOutcome o;
    o.client = 1;
    o.playerId = 2;
    o.departed = true;
    o.killed = true;
    // The outcome carries one drop in both halves of the test below; whether the record counts it
    // depends on the places the other client reports.
    o.drops = 1;
    return o;
}

TEST(MatchAssembly, aClientKilledAfterTheDecisionKeepsItsPlaceAndOneKilledBeforeIsPlayedOnByItsBot) {
    // Killed once the match was decided: the places name it, and its loss is no drop.
    auto after = agreeingClients();
    after[1] = killedClient();
    MatchRecord r = assembleMatch(twoHumans(), 7, after);
    EXPECT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.drops, 0);
    // The killed client brought no seat order of its own, yet its seat 1 is still in the record.
    EXPECT_EQ(r.clients[1], std::make_pair(int32_t{2}, 1));
    // Killed during the match: the bot of its position (40) finished in its seat.
    auto during = agreeingClients();
    during[1] = killedClient();
    during[0].places = {40, 100, 1, 101};
    // Player 1 is still at index 2 of the places, so third place and its pay stay right; only the
    // first entry differs from the agreeing outcome.
    during[0].result.place = 3;
    r = assembleMatch(twoHumans(), 7, during);
    EXPECT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.drops, 1);
    // Killed during the match, yet the places name neither it nor its bot.
    during[0].places = {7, 100, 1, 101};
    // Player 7 has no seat in this match, so the places no longer match the seated players, even
    // with a bot standing in for one.
    EXPECT_NE(assembleMatch(twoHumans(), 7, during).failure.find("not a permutation"), std::string::npos);
}

TEST(MatchAssembly, aGivenFailureComesFirst) {
    // The outcomes are good, so the failure can only be the one passed in.
    const MatchRecord r = assembleMatch(twoHumans(), 7, agreeingClients(), "worker gone");
    EXPECT_EQ(r.failure, "worker gone");
    EXPECT_EQ(assembleMatch(twoHumans(), 7, {}).failure, "no client reported");
}

TEST(WorkerReports, aClientReportReadsBackAsItWasWritten) {
    const ClientOutcome o = agreeingClients()[1];
    ClientOutcome back;
    // Goes through text and not just a json object, so number formats and string keys are tested
    // too.
    ASSERT_TRUE(outcomeFromJson(nlohmann::json::parse(outcomeToJson(o).dump()), back));
    EXPECT_EQ(back.client, o.client);
    EXPECT_EQ(back.digest, o.digest);
    // JSON object keys are strings, so the event codes must be turned into text and back into
    // numbers.
    EXPECT_EQ(back.eventsByCode, o.eventsByCode);
    EXPECT_EQ(back.seatOrder, o.seatOrder);
    EXPECT_EQ(back.places, o.places);
    EXPECT_EQ(back.result.after.coins, o.result.after.coins);
    EXPECT_EQ(back.result.before.xp, o.result.before.xp);
    EXPECT_EQ(back.processId, o.processId);
}

struct BadReport {
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
};
void PrintTo(const BadReport& b, std::ostream* os) { *os << b.name; }

class WorkerReportFaults : public ::testing::TestWithParam<BadReport> {};

TEST_P(WorkerReportFaults, aMalformedClientReportIsRefused) {
    nlohmann::json j = outcomeToJson(agreeingClients()[0]);
    // The report is a valid one until this call, so the refusal below is due to the spoiled field.
    GetParam().spoil(j);
    ClientOutcome o;
    EXPECT_FALSE(outcomeFromJson(j, o));
}

// The braces choose the JSON type: {{"x", 1}} becomes an object with key x, since its entry is a
// pair that starts with a string, while {"a"} and {1, 2, 3, 4, 5} become arrays. The event code
// cases therefore keep the right shape and fail on the key alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerReportFaults,
    ::testing::Values(BadReport{"notAnObject", [](auto& j) { j = nlohmann::json::array(); }},
                      BadReport{"missingDigest", [](auto& j) { j.erase("digest"); }},
                      BadReport{"digestAsText", [](auto& j) { j["digest"] = "abc"; }},
                      BadReport{"clientOutOfRange", [](auto& j) { j["client"] = 9; }},
                      BadReport{"negativeEvents", [](auto& j) { j["events"] = -1; }},
                      BadReport{"fiveSeats", [](auto& j) { j["seatOrder"] = {1, 2, 3, 4, 5}; }},
                      BadReport{"eventCodeNotANumber", [](auto& j) { j["eventsByCode"] = {{"x", 1}}; }},
                      BadReport{"eventCodeTooLarge", [](auto& j) { j["eventsByCode"] = {{"300", 1}}; }},
                      BadReport{"resultWithoutCoins", [](auto& j) { j["result"]["after"].erase("coins"); }},
                      BadReport{"placesOfText", [](auto& j) { j["places"] = {"a"}; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tablaro
