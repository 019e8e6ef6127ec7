/*
 * Ranks the seats when a match ends and turns each place into coins, XP and display text.
 * finishingOrder puts the winner first and asks chooseNextPlace for the following seats, which
 * compares hand sizes and then the points from handPoints. The coin functions clamp negative input
 * and double with saturation, so an extreme stake cannot overflow. Nothing here keeps state
 * between calls.
 */
#include "core/results.h"

#include <algorithm>

#include "core/match_state.h"
#include "profile/coins.h"

namespace tablaro {

int32_t cardPoints(VornCardValue value) {
    switch (value) {
        case DRAW_TWO:
        case REVERSE:
        case SKIP:
            return 20;
        case WILD_CARD:
        case DRAW_FOUR:
            return 50;
        default:
            return value >= ZERO && value <= NINE ? static_cast<int32_t>(value) : 0;
    }
}

int32_t handPoints(const std::vector<int32_t>& cardIds) {
    int32_t sum = 0;  // at most 108 cards of 50 points: no overflow
    for (int32_t id : cardIds)
        if (auto card = vornCard(id)) sum += cardPoints(card->cardValue);
    return sum;
}

int32_t chooseNextPlace(const std::vector<int32_t>& players, int32_t excluded, const Hands& hands) {
    // The lambda returns a reference, so a seat without an entry in hands needs an empty vector
    // that outlives the call. Such a seat counts as holding no cards and ranks ahead of seats that
    // hold some.
    static const std::vector<int32_t> none;
    auto handOf = [&](int32_t p) -> const std::vector<int32_t>& {
        auto it = hands.find(p);
        return it == hands.end() ? none : it->second;
    };
    bool any = false;
    size_t fewest = 0;
    // The first pass finds the smallest hand size, and the second compares points only among seats
    // of that size. With hands of 3, 2 and 2 cards worth 90, 12 and 25 points, the third seat is
    // chosen despite the first seat's 90.
    for (int32_t p : players) {
        if (p == excluded) continue;
        const size_t n = handOf(p).size();
        if (!any || n < fewest) fewest = n;
        any = true;
    }
    if (!any) return NO_PLAYER;
    int32_t chosen = NO_PLAYER;
    int32_t best = 0;
    for (int32_t p : players) {
        if (p == excluded || handOf(p).size() != fewest) continue;
        const int32_t points = handPoints(handOf(p));
        // The strict comparison keeps the earlier seat on equal points. The NO_PLAYER test lets a
        // hand worth 0 points be chosen.
        if (chosen == NO_PLAYER || points > best) {
            chosen = p;
            best = points;
        }
    }
    return chosen;
}

std::vector<int32_t> finishingOrder(int32_t winner, const std::vector<int32_t>& seatOrder,
                                    const Hands& hands) {
    std::vector<int32_t> players = seatOrder;
    std::vector<int32_t> places{winner};
    // The winner must leave the working copy, or the last place, which takes the front seat
    // unchecked, could list it twice. For seats {0, 1, 2, 3}, winner 2, and hands of 3, 1 and 3
    // cards for seats 0, 1 and 3, seat 1 is second; if seat 3 has more points than seat 0, the
    // result is {2, 1, 3, 0}.
    removeCard(players, winner);
    // Second and third: fewest cards, then points. Fourth: the first seat left.
    for (int place = 2; place <= MATCH_PLACES && !players.empty(); ++place) {
        const int32_t next = place < MATCH_PLACES ? chooseNextPlace(players, winner, hands) : players.front();
        places.push_back(next);
        removeCard(players, next);
    }
    return places;
}

int32_t coinsForPlace(int place, int32_t bet) {
    const int32_t b = std::max<int32_t>(bet, 0);
    switch (place) {
        case 1:
            return saturatingDouble(b);
        case 2:
            return b;
        case 3:
            // Integer division drops the odd coin: a stake of 25 pays 12.
            return b / 2;
        default:
            return 0;
    }
}

int32_t xpForPlace(int place, const PlaceXp& xp) {
    switch (place) {
        case 1:
            return xp.first;
        case 2:
            return xp.second;
        case 3:
            return xp.third;
        case 4:
            return xp.fourth;
        default:
            return 0;
    }
}

std::optional<int32_t> balanceAfterStake(int32_t coins, int32_t bet) {
    // A negative bet would add coins through the subtraction. A balance equal to the bet is
    // accepted and leaves 0.
    if (bet < 0 || coins < bet) return std::nullopt;
    return coins - bet;
}

int32_t doubledCoinsCredit(int32_t shownCoins) { return saturatingDouble(std::max<int32_t>(shownCoins, 0)); }

std::array<std::string, MATCH_PLACES> prizeCoinTexts(int32_t bet) {
    return {std::to_string(coinsForPlace(1, bet)), std::to_string(coinsForPlace(2, bet)),
            std::to_string(coinsForPlace(3, bet)), "0"};
}

std::array<std::string, MATCH_PLACES> prizeXpTexts(const PlaceXp& xp) {
    return {std::to_string(xp.first), std::to_string(xp.second), std::to_string(xp.third),
            std::to_string(xp.fourth)};
}

std::string scoreShareText(int32_t wonCoins, const std::string& storeLink) {
    return "I earned " + std::to_string(wonCoins) + " coins in  Tablaro.\nDownload today and join me!\n" +
           storeLink;
}

std::string watchVideoMessage(int32_t coins) { return "Watch a video to get " + std::to_string(coins) + " coins."; }

std::string rewardMessage(int32_t coins) { return "You have received " + std::to_string(coins) + " coins."; }

std::string xpText(int32_t xp) { return std::to_string(xp) + " XP"; }

}  // namespace tablaro
