#include "profile/coins.h"

#include <algorithm>

#include "platform/prefs/prefs.h"
#include "profile/pref_keys.h"

namespace tablaro {

int32_t saturatingAdd(int32_t value, int64_t amount) {
    // Both operands fit in 63 bits of magnitude here, so the sum cannot overflow int64.
    const int64_t lo = std::numeric_limits<int32_t>::min();
    const int64_t hi = std::numeric_limits<int32_t>::max();
    const int64_t a = std::clamp<int64_t>(amount, lo - hi, hi - lo);
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + a, lo, hi));
}

int32_t saturatingDouble(int32_t value) { return saturatingAdd(value, value); }

int32_t creditStoredCoins(Prefs& prefs, int64_t amount) {
    const int32_t balance =
        saturatingAdd(prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT), amount);
    prefs.setInt(prefkeys::COINS, balance);
    return balance;
}

}  // namespace tablaro
