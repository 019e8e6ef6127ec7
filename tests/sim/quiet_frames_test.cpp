// Leaving out the frames in which nothing is due must not change a match: the
// same events, states, places, coins and play time as running every frame.
#include <gtest/gtest.h>

#include "sim/match_sim.h"

namespace tablaro {
namespace {

// The three rates default to 0, so a row that names only the first fields plays without departures
// or idle turns.
struct Case {
    const char* name;
    int seats, humans;
    double forgetCall;
    bool privateRoom;
    double leaveRate = 0, dropRate = 0, idleRate = 0;
};

class QuietFrames : public ::testing::TestWithParam<Case> {};

// Both runs use the same seed and options and differ only in whether quiet frames are run, so any
// difference in a record comes from the skipping.
TEST_P(QuietFrames, leaveTheMatchesAsRunningEveryFrame) {
    const Case c = GetParam();
    MatchSimOptions options;
    options.seats = c.seats;
    options.humans = c.humans;
    options.forgetCall = c.forgetCall;
    options.privateRoom = c.privateRoom;
    options.leaveRate = c.leaveRate;
    options.dropRate = c.dropRate;
    options.idleRate = c.idleRate;
    options.matches = 6;
    options.seed = 40;
    // Copied after every option is set; an option assigned below this line would reach only one of
    // the two runs.
    MatchSimOptions every = options;
    every.everyFrame = true;
    const MatchSimReport skipped = runMatches(options);
    const MatchSimReport all = runMatches(every);
    // Fatal on purpose, because the loop uses one index for both lists.
    ASSERT_EQ(skipped.records.size(), all.records.size());
    EXPECT_EQ(skipped.signature(), all.signature());
    int departures = 0, timeOuts = 0;
    for (size_t k = 0; k < all.records.size(); ++k) {
        const MatchRecord& a = all.records[k];
        const MatchRecord& s = skipped.records[k];
        SCOPED_TRACE("seed " + std::to_string(a.seed));
        // Two matches that failed in the same way could still compare equal, so success is
        // required before the fields are compared.
        ASSERT_TRUE(a.ok()) << a.failure;
        ASSERT_TRUE(s.ok()) << s.failure;
        EXPECT_EQ(s.finalStateHash, a.finalStateHash);
        EXPECT_EQ(s.events, a.events);
        EXPECT_EQ(s.eventsByCode, a.eventsByCode);
        EXPECT_EQ(s.turns, a.turns);
        EXPECT_EQ(s.winner, a.winner);
        EXPECT_EQ(s.leaves, a.leaves);
        EXPECT_EQ(s.drops, a.drops);
        EXPECT_EQ(s.timeOuts, a.timeOuts);
        EXPECT_EQ(s.handOvers, a.handOvers);
        // Summed over all six matches, since a single match may well see nobody leave.
        departures += a.leaves + a.drops;
        timeOuts += a.timeOuts;
        EXPECT_EQ(s.clients, a.clients);
        EXPECT_DOUBLE_EQ(s.playSeconds, a.playSeconds);
        ASSERT_EQ(s.results.size(), a.results.size());
        for (size_t i = 0; i < a.results.size(); ++i) {
            EXPECT_EQ(s.results[i].place, a.results[i].place);
            EXPECT_EQ(s.results[i].stake, a.results[i].stake);
            EXPECT_EQ(s.results[i].after.coins, a.results[i].after.coins);
            EXPECT_EQ(s.results[i].after.xp, a.results[i].after.xp);
        }
        // The same time passed, most of it without running frames.
        EXPECT_EQ(s.framesRun + s.framesSkipped, a.framesRun);
        EXPECT_EQ(a.framesSkipped, 0);
        // Without this the test would also pass if skipping never happened, as both runs would
        // then be identical. With 1000 frames in the full run, 150 run and 850 skipped would
        // satisfy both checks.
        EXPECT_GT(s.framesSkipped, 0);
    }
    // A case with departure rates proves nothing if no one departs under this seed, so the
    // reference run must show at least one.
    if (c.leaveRate + c.dropRate > 0) { EXPECT_GT(departures, 0) << "the case should see people go"; }
    if (c.idleRate > 0) { EXPECT_GT(timeOuts, 0) << "the case should see turns time out"; }
}

// The lambda turns each case name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tables, QuietFrames,
                         ::testing::Values(Case{"oneHumanThreeBots", 4, 1, 0, false},
                                           Case{"fourHumans", 4, 4, 0, false},
                                           Case{"twoHumansForgettingCalls", 3, 2, 0.4, false},
                                           Case{"privateRoomOfThree", 3, 3, 0, true},
                                           // Time-outs, departures and the master's hand-over.
                                           Case{"idlersLeaversAndDrops", 4, 4, 0, false, 0.05, 0.05, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tablaro
