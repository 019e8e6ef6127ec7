#pragma once
// The end of a match as pure functions: hand points, the four places, the
// coins and XP of each place, the stake rule, the doubled prize and the texts
// of the result panel. The table controller applies them to its views.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/card.h"

namespace tablaro {

inline constexpr int MATCH_PLACES = 4;

// Points of one card for ranking the seats that did not finish: DRAW_TWO,
// REVERSE and SKIP 20, WILD_CARD and DRAW_FOUR 50, a number card its face.
int32_t cardPoints(VornCardValue value);
// The sum over a hand of card ids; an id outside the catalogue counts 0.
int32_t handPoints(const std::vector<int32_t>& cardIds);

using Hands = std::map<int32_t, std::vector<int32_t>>;

// The seat that takes the next place among `players` (in seat order), leaving
// out `excluded`: fewest cards, then the highest hand points, then the one
// met first. NO_PLAYER (-999) when no seat is left.
int32_t chooseNextPlace(const std::vector<int32_t>& players, int32_t excluded, const Hands& hands);

// The places of a match that `winner` ended: the winner first, then each
// following place chosen among the seats still listed, at most four places
// and never more than the seats (two seats: two places). The winner takes the
// first place even when no longer listed.
std::vector<int32_t> finishingOrder(int32_t winner, const std::vector<int32_t>& seatOrder,
                                    const Hands& hands);

// Coins credited for a place (1 to 4) at stake `bet`: 2*bet, bet, bet div 2,
// 0. Saturates at the largest 32-bit value; a negative stake counts as 0.
int32_t coinsForPlace(int place, int32_t bet);

struct PlaceXp {
    int32_t first = 200, second = 100, third = 50, fourth = 25;
};
int32_t xpForPlace(int place, const PlaceXp& xp);

// The stored balance after the stake is taken, or nothing when it is not
// taken: the balance does not cover it, or the stake is negative.
std::optional<int32_t> balanceAfterStake(int32_t coins, int32_t bet);

// What a double-coins video adds: twice the coins shown for the place,
// saturating; a negative shown amount adds nothing.
int32_t doubledCoinsCredit(int32_t shownCoins);

// The prize table shown before the match: the coins of places 1 to 4 ("0"
// for the last), and the XP of places 1 to 4.
std::array<std::string, MATCH_PLACES> prizeCoinTexts(int32_t bet);
std::array<std::string, MATCH_PLACES> prizeXpTexts(const PlaceXp& xp);

// Texts of the result panel and its dialogs.
std::string scoreShareText(int32_t wonCoins, const std::string& storeLink);
std::string watchVideoMessage(int32_t coins);   // "Watch a video to get 500 coins."
std::string rewardMessage(int32_t coins);       // "You have received 2000 coins."
std::string xpText(int32_t xp);                 // "300 XP"

}  // namespace tablaro
