#pragma once
// The level table: twenty XP thresholds; entry k (0-based) is the XP needed to
// leave level k + 1. Pure functions, shared by the level captions, the
// level-up test and the level read back from the score service.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tablaro {

// The game's level table.
inline constexpr const char* DEFAULT_LEVEL_TABLE =
    "200:500:1000:1800:2900:4400:6400:9000:12800:17000:22000:27800:34000:41000:48500:56500:"
    "65250:74500:85000:100000";

// Splits text at ':' and parses every piece as a decimal int. Answers nothing
// when the text has a single piece (the table is then left as it was) or when
// any piece is not a decimal int that fits 32 bits.
std::optional<std::vector<int32_t>> parseLevelTable(const std::string& text);

// The level shown for an XP total: the 1-based position of the first
// threshold greater than xp, or the number of thresholds when none is. An
// empty table answers 1.
int displayedLevel(const std::vector<int32_t>& levels, int64_t xp);

// The threshold that leads out of the displayed level (the caption's target).
// An empty table answers 0.
int32_t levelTarget(const std::vector<int32_t>& levels, int64_t xp);

// The level kept for a score-service record: 1 + the number of thresholds
// strictly below its points (so exactly a threshold does not count yet).
int levelForServicePoints(const std::vector<int32_t>& levels, int64_t points);

}  // namespace tablaro
