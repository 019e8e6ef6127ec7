#pragma once
// The geometry of the table's card layouts, as plain functions of a card
// count: the local hand's fan and row, the face-down arcs of the other seats,
// and the place where a card joins a hand. All values are local to the
// card's container; angles are about z in degrees.
#include <vector>

#include "core/card.h"
#include "table/vorn_card_transform.h"

namespace tablaro {

// The side of the table a screen seat sits on (screen seat 0 is the local hand).
enum class SeatSide { Left = 1, Top = 2, Right = 3 };

// n / 2 rounded to the nearest whole number, halves to the even one (0.5 -> 0, 2.5 -> 2).
int halfToEven(int n);
// v rounded to two decimals with halves to the even digit, kept in single precision.
float roundTwoDecimals(float v);

// Spacing of the fan by card count: 0.4 up to ten cards, 0.3 up to fourteen, 0.2 beyond.
float fanSpacing(int n);

// A slot: a position and a z angle.
struct CardSlot {
    float x = 0, y = 0, z = 0;
    float angle = 0;
    VornCardTransform transform() const { return VornCardTransform::of({x, y, z}, angle); }
};

// The fan of n cards, slot 0 leftmost: x steps by the spacing from -(a * (n div 2)),
// each sum rounded to two decimals; y = sqrt(R^2 - x^2) / 1.8 with
// R = a * halfToEven(n); z = n - s; angle 5 * (n div 2) - 5 * s.
std::vector<CardSlot> fanSlots(int n);

// The row of n cards at y 0.6, x from (n div 2) * -0.6 by 0.6 (not rounded),
// without rotation. The z of each slot is the card's own, given by the caller.
std::vector<CardSlot> rowSlots(int n, const std::vector<float>& currentZ);

// The face-down arc of n cards at one side of the table (card j = 1..n in
// child order is entry j - 1, with z = j). Every computed coordinate is
// rounded to two decimals.
std::vector<CardSlot> arcSlots(SeatSide side, int n);

// Where a card joins a hand held in `others` order: before the first card
// whose colour is greater, or of equal colour and a value greater than or
// equal; `others.size()` when there is none.
size_t insertionIndex(const std::vector<Card>& others, const Card& fresh);

}  // namespace tablaro
