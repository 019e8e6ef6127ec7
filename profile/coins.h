#pragma once
// The coin balance and the XP total are stored as 32-bit ints. Every credit
// goes through these helpers so that a large prize or a doubled prize ends at
// the largest 32-bit value instead of wrapping into a negative balance.
#include <cstdint>
#include <limits>

namespace tablaro {

class Prefs;

inline constexpr int32_t COINS_MAX = std::numeric_limits<int32_t>::max();

// value + amount, held to the range of a 32-bit int.
int32_t saturatingAdd(int32_t value, int64_t amount);
// 2 * value, held to the range of a 32-bit int.
int32_t saturatingDouble(int32_t value);

// Adds amount to the stored "coins" (default 10000), saturating, writes it
// back and answers the new balance.
int32_t creditStoredCoins(Prefs& prefs, int64_t amount);

}  // namespace tablaro
