/*
 * Feeds hand-made results to checkMatchResults, which returns an empty text for a consistent match
 * and otherwise a message naming the fault. The faulty cases look only for a fragment of that
 * message, so its other wording may change. The last test pins the exact JSON of one client's
 * result.
 */
#include <gtest/gtest.h>

#include "sim/match_results.h"

namespace tablaro {
namespace {

ClientResult result(int32_t id, int place, int32_t stake, int32_t before, int32_t after) {
    ClientResult r;
    r.playerId = id;
    r.place = place;
    r.stake = stake;
    r.before = {before, 0};
    r.after = {after, 0};
    return r;
}

TEST(MatchResultsCheck, findsEachKindOfFault) {
    const std::vector<int32_t> seats{1, 2, 30, 40};
    const std::vector<int32_t> places{2, 30, 1, 40};
    // Player 1 is third: 10000 - 250 + 125 = 9875. Player 2 is first: 10000 - 250 + 500 = 10250.
    // Seats 30 and 40 are ranked but have no result entry, and the check accepts that.
    const std::vector<ClientResult> good{result(1, 3, 250, 10000, 9875), result(2, 1, 250, 10000, 10250)};
    EXPECT_EQ(checkMatchResults(seats, {places, places}, good, 250), "");

    const struct {
        const char* name;
        std::vector<std::vector<int32_t>> places;
        std::vector<ClientResult> results;
        const char* fault;
    } cases[] = {
        {"clients disagree", {places, {30, 2, 1, 40}}, good, "other places"},
        {"a seat twice", {{2, 2, 1, 40}, {2, 2, 1, 40}}, good, "permutation"},
        {"a seat missing", {{2, 30, 1}, {2, 30, 1}}, good, "permutation"},
        {"wrong credit", {places, places}, {result(1, 3, 250, 10000, 10000)}, "coins changed by 0 instead of -125"},
        {"stake taken though not covered", {places, places}, {result(1, 3, 250, 100, -25)}, "paid 250 instead of 0"},
        {"no place", {places, places}, {result(7, 0, 250, 10000, 9750)}, "took no place"},
    };
    for (const auto& c : cases) {
        const std::string fault = checkMatchResults(seats, c.places, c.results, 250);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

TEST(MatchResultsCheck, theReportCarriesPlaceStakeCoinsAndXp) {
    ClientResult r = result(5, 2, 500, 9000, 9000);
    r.before.xp = 10;
    r.after.xp = 110;
    // The whole text is compared, so adding or renaming a field breaks this test.
    EXPECT_EQ(clientResultJson(r).dump(),
              R"({"coins_after":9000,"coins_before":9000,"place":2,"stake":500,"xp_after":110,"xp_before":10})");
}

}  // namespace
}  // namespace tablaro
