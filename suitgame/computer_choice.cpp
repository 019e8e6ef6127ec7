/*
 * Reduces a hand to a count and a position span per suit, then picks a position from those spans.
 * The hand must be sorted by id so that each suit forms one unbroken run. Nothing is kept between
 * calls except the caller's availability map, which leading only reads and hitting may change.
 */
#include "suitgame/computer_choice.h"

namespace tablaro::suitgame {

namespace {
int index(Suit s) { return static_cast<int>(s); }

// A suit missing from the map counts as possibly held.
bool mayHold(const SuitAvailability& available, Suit s) {
    auto it = available.find(s);
    return it == available.end() || it->second;
}

// The upper bound of range is excluded, hence the + 1: a span of 3 to 6 gives 3, 4, 5 or 6. The
// span must not be empty.
int randomIn(const SuitSpan& span, Random& random) { return random.range(span.first, span.last + 1); }
}  // namespace

SuitAvailability freshAvailability() {
    return {{Suit::SPADE, true}, {Suit::CLUB, true}, {Suit::DIAMOND, true}, {Suit::HEART, true}};
}

std::array<SuitSpan, 4> countSuits(const std::vector<int>& hand) {
    std::array<SuitSpan, 4> spans{};
    for (int pos = 0; pos < static_cast<int>(hand.size()); ++pos) {
        if (!isCardId(hand[pos])) continue;
        SuitSpan& s = spans[index(suitOf(hand[pos]))];
        if (s.count == 0) s.first = pos;
        s.last = pos;
        ++s.count;
    }
    return spans;
}

int chooseLeadPosition(const std::vector<int>& hand, const SuitAvailability& available,
                       Random& random) {
    if (hand.empty()) return -1;
    const auto spans = countSuits(hand);
    // With 5 spades the user is known to lack, 3 clubs, 3 diamonds and 1 heart, the weights are 0,
    // 3, 3, 1. Two suits share the best weight, so the first club is led.
    std::array<int, 4> weight{};
    for (Suit s : COMPUTER_SUIT_ORDER)
        weight[index(s)] = mayHold(available, s) ? spans[index(s)].count : 0;

    int best = -1;
    for (int w : weight) best = std::max(best, w);
    int atBest = 0;
    for (int w : weight) atBest += (w == best);

    if (atBest == 1) {
        for (Suit s : COMPUTER_SUIT_ORDER)
            if (weight[index(s)] == best) return randomIn(spans[index(s)], random);
    }
    if (atBest == 4) {
        if (best != 0) return randomIn(spans[index(Suit::SPADE)], random);
        for (Suit s : COMPUTER_SUIT_ORDER)
            if (spans[index(s)].count > 0) return randomIn(spans[index(s)], random);
        return -1;
    }
    // Two or three suits tie here, and their weight is above 0, because a best of 0 means all four
    // are equal.
    for (Suit s : COMPUTER_SUIT_ORDER)
        if (weight[index(s)] == best) return spans[index(s)].first;
    return -1;
}

int chooseFollowPosition(const std::vector<int>& hand, Suit led, Random& random) {
    const SuitSpan span = countSuits(hand)[index(led)];
    if (span.count == 0) return -1;
    return randomIn(span, random);
}

int chooseHitPosition(const std::vector<int>& hand, SuitAvailability& available) {
    if (hand.empty()) return -1;
    const auto spans = countSuits(hand);
    for (Suit s : COMPUTER_SUIT_ORDER) {
        if (spans[index(s)].count > 0 && !mayHold(available, s)) {
            available[s] = true;
            return spans[index(s)].first;
        }
    }
    int best = 0;
    // The strict comparison keeps the earlier position when values are equal.
    for (int pos = 1; pos < static_cast<int>(hand.size()); ++pos)
        if (valueOf(hand[pos]) > valueOf(hand[best])) best = pos;
    return best;
}

}  // namespace tablaro::suitgame
