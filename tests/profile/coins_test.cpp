/*
 * Pins down coin arithmetic and the short text shown for a balance. Additions and doublings stop
 * at the 32-bit limits, and crediting reads the stored balance, adds with that same limit and
 * stores the sum.
 */
#include <gtest/gtest.h>

#include <limits>

#include "menu/menu_manager.h"
#include "platform/prefs/memory_prefs.h"
#include "profile/coins.h"
#include "profile/pref_keys.h"

namespace tablaro {
namespace {

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t MIN = std::numeric_limits<int32_t>::min();

struct CoinTextCase {
    int coins;
    const char* text;
};

// Text is plain below 10000, then in K, then in M from a million, with two decimals unless the
// amount is whole. The unit is picked before rounding, so 999999 becomes 1000.00K and not 1M.
// Negative amounts stay plain.
TEST(CoinText, shortTextOfEveryRange) {
    const CoinTextCase cases[] = {
        {0, "0"},           {9999, "9999"},         {10000, "10K"},       {12345, "12.35K"},
        {12500, "12.50K"},  {25000, "25K"},         {999999, "1000.00K"}, {1000000, "1M"},
        {2000000, "2M"},    {1250000, "1.25M"},     {2500000, "2.50M"},   {-1, "-1"},
        {-250000, "-250000"}, {MAX, "2147.48M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuManager::getRepresentationcoins(c.coins), c.text) << "coins " << c.coins;
}

struct AddCase {
    int32_t value;
    int64_t amount;
    int32_t expected;
};

// Amounts are 64 bits wide, and at their extremes even a 64-bit sum with the value would overflow,
// as MAX plus the largest int64_t does.
TEST(Coins, creditsSaturateInsteadOfWrapping) {
    const AddCase cases[] = {
        {10000, 500, 10500},
        {MAX - 100, 100, MAX},
        {MAX - 100, 101, MAX},
        {MAX, 1, MAX},
        {MAX, std::numeric_limits<int64_t>::max(), MAX},
        {MIN, -1, MIN},
        {0, std::numeric_limits<int64_t>::min(), MIN},
        {5, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saturatingAdd(c.value, c.amount), c.expected) << c.value << " + " << c.amount;
}

TEST(Coins, doublingSaturates) {
    EXPECT_EQ(saturatingDouble(1000), 2000);
    // MAX / 2 + 1 is 1073741824, the smallest value whose double, 2147483648, no longer fits.
    EXPECT_EQ(saturatingDouble(MAX / 2 + 1), MAX);
    EXPECT_EQ(saturatingDouble(MAX), MAX);
}

TEST(Coins, creditStartsFromTheDefaultBalanceAndStoresTheResult) {
    MemoryPrefs prefs;
    // Nothing is stored yet, so the sum is the default 10000 plus 250.
    EXPECT_EQ(creditStoredCoins(prefs, 250), 10250);
    EXPECT_EQ(prefs.getInt(prefkeys::COINS, 0), 10250);
    prefs.setInt(prefkeys::COINS, MAX - 10);
    EXPECT_EQ(creditStoredCoins(prefs, 5000), MAX);
    EXPECT_EQ(prefs.getInt(prefkeys::COINS, 0), MAX);
}

}  // namespace
}  // namespace tablaro
