/*
 * Computes where cards lie and at what angle from little more than their count, keeping no state
 * between calls. The fan and the side arcs step one coordinate evenly, take the other from
 * arcHeight's flattened circle and turn each card by 5 degrees more than the last; the row is
 * flat. insertionIndex separately finds where a new card enters a hand.
 */
#include "table/hand_layout.h"

#include <cmath>

namespace tablaro {

namespace {
// sqrt(R^2 - v^2) / 1.8 in single precision; a point on (or, by the last
// bit, just past) the circle's edge lies on it.
float arcHeight(float radius, float v) {
    // Rounded steps can put v a hair beyond the radius; the test below then gives 0 instead of the
    // NaN a negative root would yield.
    const float inside = radius * radius - v * v;
    return inside > 0 ? std::sqrt(inside) / 1.8f : 0.0f;
}
}  // namespace

int halfToEven(int n) {
    return static_cast<int>(std::nearbyint(static_cast<double>(n) / 2.0));
}

float roundTwoDecimals(float v) {
    // The float widens exactly; nearbyint rounds halves to even in the
    // default rounding mode.
    return static_cast<float>(std::nearbyint(static_cast<double>(v) * 100.0) / 100.0);
}

float fanSpacing(int n) {
    if (n <= 10) return 0.4f;
    if (n <= 14) return 0.3f;
    return 0.2f;
}

std::vector<CardSlot> fanSlots(int n) {
    std::vector<CardSlot> slots;
    if (n <= 0) return slots;
    const float a = fanSpacing(n);
    // For n = 5: a = 0.4, c = 2, radius = 0.4 * 2 = 0.8 and start = 10, so x runs -0.8 to 0.8, y
    // is 0 at both ends and about 0.44 in the middle, and the angles fall from 10 to -10.
    const int c = n / 2;
    const float radius = a * static_cast<float>(halfToEven(n));
    const float start = 5.0f * static_cast<float>(n / 2);
    float x = roundTwoDecimals(-(a * static_cast<float>(c)));
    for (int s = 0; s < n; ++s) {
        // Each step adds to the already rounded x, so float error does not build up along the fan.
        if (s > 0) x = roundTwoDecimals(x + a);
        slots.push_back({x, arcHeight(radius, x), static_cast<float>(n - s),
                         start - 5.0f * static_cast<float>(s)});
    }
    return slots;
}

std::vector<CardSlot> rowSlots(int n, const std::vector<float>& currentZ) {
    std::vector<CardSlot> slots;
    float x = static_cast<float>(n / 2) * -0.6f;
    for (int s = 0; s < n; ++s, x += 0.6f) {
        // A card without an entry in currentZ gets z 0; surplus entries are ignored.
        const float z =
            static_cast<size_t>(s) < currentZ.size() ? currentZ[static_cast<size_t>(s)] : 0.0f;
        slots.push_back({x, 0.6f, z, 0});
    }
    return slots;
}

std::vector<CardSlot> arcSlots(SeatSide side, int n) {
    std::vector<CardSlot> slots;
    if (n <= 0) return slots;
    // Three cards at the left: radius 0.2 * 2 = 0.4, y runs 0.2, 0, -0.2, x is 0.19, 0.22, 0.19
    // and the angles are 275, 270, 265.
    const float radius = 0.2f * static_cast<float>(halfToEven(n));
    const int f = n / 2;
    const float q = static_cast<float>(n / 2);
    const bool top = side == SeatSide::Top;
    // The coordinate that steps: y from the top down at the sides, x from the left at the top.
    float step =
        roundTwoDecimals(top ? -0.2f * static_cast<float>(f) : 0.2f * static_cast<float>(f));
    for (int j = 1; j <= n; ++j) {
        if (j > 1) step = roundTwoDecimals(top ? step + 0.2f : step - 0.2f);
        const float across = roundTwoDecimals(arcHeight(radius, step));
        const float k = static_cast<float>(j - 1);
        CardSlot slot;
        slot.z = static_cast<float>(j);
        switch (side) {
            case SeatSide::Left:
                slot.x = across, slot.y = step, slot.angle = 270.0f + 5.0f * q - 5.0f * k;
                break;
            case SeatSide::Top:
                slot.x = step, slot.y = -across, slot.angle = -5.0f * q + 5.0f * k;
                break;
            case SeatSide::Right:
                slot.x = -across, slot.y = step, slot.angle = 90.0f - 5.0f * q + 5.0f * k;
                break;
        }
        slots.push_back(slot);
    }
    return slots;
}

size_t insertionIndex(const std::vector<Card>& others, const Card& fresh) {
    for (size_t i = 0; i < others.size(); ++i) {
        const Card& c = others[i];
        // Equal cards stop the search too, so a duplicate goes in front of its twin. The result
        // keeps a hand sorted only if others is sorted by colour, then value.
        if (c.cardColor > fresh.cardColor ||
            (c.cardColor == fresh.cardColor && c.cardValue >= fresh.cardValue))
            return i;
    }
    return others.size();
}

}  // namespace tablaro
