/*
 * Checks how the colon-separated level text becomes a list of XP thresholds and how three lookups
 * read that list. The lookup tests parse the default LEVELS text through standardTable, so a
 * change to that text breaks their expected numbers. displayedLevel and levelTarget count a
 * threshold as passed once it is reached, while levelForServicePoints needs more than the
 * threshold.
 */
#include <gtest/gtest.h>

#include "profile/leader_board_manager.h"
#include "profile/level_table.h"

namespace tablaro {
namespace {

std::vector<int32_t> standardTable() {
    LeaderBoardManager defaults;
    auto parsed = parseLevelTable(defaults.LEVELS);
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(std::vector<int32_t>{});
}

TEST(LevelTable, theStandardTableHasTwentyRisingThresholds) {
    auto t = standardTable();
    ASSERT_EQ(t.size(), 20u);
    EXPECT_EQ(t.front(), 200);
    EXPECT_EQ(t[2], 1000);
    EXPECT_EQ(t.back(), 100000);
}

TEST(LevelTable, textsThatAreNotATableLeaveNothing) {
    EXPECT_FALSE(parseLevelTable("200").has_value());
    EXPECT_FALSE(parseLevelTable("").has_value());
    EXPECT_FALSE(parseLevelTable("200:x:500").has_value());
    EXPECT_FALSE(parseLevelTable("200::500").has_value());
    EXPECT_FALSE(parseLevelTable("200:99999999999").has_value());
    EXPECT_EQ(parseLevelTable("5:10"), (std::vector<int32_t>{5, 10}));
}

struct ShownCase {
    int64_t xp;
    int level;
    int32_t target;
};

TEST(LevelTable, displayedLevelAndTargetAtTheThresholds) {
    const auto t = standardTable();
    // The level is one plus the thresholds reached: 500 XP has reached 200 and 500, giving level 3
    // and target 1000. From 100000 on, level and target stay at 20 and 100000.
    const ShownCase cases[] = {
        {0, 1, 200},         {199, 1, 200},       {200, 2, 500},   {499, 2, 500},
        {500, 3, 1000},      {650, 3, 1000},      {84999, 19, 85000}, {85000, 20, 100000},
        {100000, 20, 100000}, {150000, 20, 100000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayedLevel(t, c.xp), c.level) << "xp " << c.xp;
        EXPECT_EQ(levelTarget(t, c.xp), c.target) << "xp " << c.xp;
    }
}

TEST(LevelTable, levelFromServicePointsCountsOnlyThresholdsStrictlyBelow) {
    const auto t = standardTable();
    // There is no cap at 20 here: 100001 lies above all twenty thresholds and gives 21.
    const std::pair<int64_t, int> cases[] = {
        {0, 1}, {200, 1}, {201, 2}, {500, 2}, {501, 3}, {100000, 20}, {100001, 21}, {5000000, 21}, {-5, 1},
    };
    for (const auto& [points, level] : cases)
        EXPECT_EQ(levelForServicePoints(t, points), level) << "points " << points;
}

}  // namespace
}  // namespace tablaro
