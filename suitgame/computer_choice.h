#pragma once
// The computer's three choices in the suit game, as functions of its hand
// (card ids in ascending order) and of what it believes the user holds.
// Each answers a position in the hand, or -1 when there is no card to play.
#include <array>
#include <map>
#include <vector>

#include "platform/engine/random.h"
#include "suitgame/suit_card.h"

namespace tablaro::suitgame {

// true: the user may still hold the suit.
using SuitAvailability = std::map<Suit, bool>;

// Every suit marked as possibly held.
SuitAvailability freshAvailability();

// The order in which the computer considers suits: SPADE, CLUB, DIAMOND, HEART.
inline constexpr std::array<Suit, 4> COMPUTER_SUIT_ORDER = {Suit::SPADE, Suit::CLUB, Suit::DIAMOND,
                                                            Suit::HEART};

// Per suit: how many cards, and the positions of the first and last of them.
struct SuitSpan {
    int count = 0;
    int first = -1;
    int last = -1;
};
std::array<SuitSpan, 4> countSuits(const std::vector<int>& hand);

// Leading: weight of a suit = cards held of it while the user may hold it,
// else 0. A single heaviest suit: a random card of it. All weights equal and
// not 0: a random spade; all 0: a random card of the first held suit in the
// computer's order. A tie for the greatest weight: the first (highest) card
// of the first tied suit in that order.
int chooseLeadPosition(const std::vector<int>& hand, const SuitAvailability& available,
                       Random& random);

// Following: a random card of the led suit, or -1 when the hand has none.
int chooseFollowPosition(const std::vector<int>& hand, Suit led, Random& random);

// Hitting: the highest card of the first held suit (computer's order) that
// the user is known to lack, which then counts as held by him again; when
// there is none, the highest card of the hand (the lowest id among equals).
int chooseHitPosition(const std::vector<int>& hand, SuitAvailability& available);

}  // namespace tablaro::suitgame
