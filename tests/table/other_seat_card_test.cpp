// A card laid by another seat, as each client's table shows it: the face takes
// the place of the seat's last face-down card on the discard pile, turned by
// a whole angle from -60 to 59 degrees, and the seat's arc closes up.
#include <gtest/gtest.h>

#include <cmath>

#include "core/photon_manager.h"
#include "table/hand_layout.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::failuresOf;
using testing::MidMatch;
using testing::midMatchState;

TEST(OtherSeatCard, itsFaceGoesOnThePileAndTheArcClosesUp) {
    MidMatch mid{3};
    ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
    const int32_t a = mid.id(0), b = mid.id(1), c = mid.id(2);
    // RED FIVE, RED SIX, BLUE NINE, GREEN ONE, ... (25 per colour, ZERO first).
    const std::vector<int32_t> pile = {51, 53, 55, 57, 59, 61};
    mid.set(midMatchState({a, b, c}, {{3, 84}, {9, 11}, {13}}, pile, 15, 1));
    PhotonManager& seen = mid.pm(0);
    GameObject* arc = seen.seatInfo(b)->vornCardContainer;
    const int before = arc->childCount();
    ASSERT_GT(before, 1);
    const Vec3 lastBack = arc->child(before - 1)->position();
    const int pileViews = seen.discardContainer->childCount();
    mid.pm(1).sendVornCard(9, nullptr);  // b lays RED FIVE
    mid.table().advance(0.02);
    ASSERT_EQ(seen.discardContainer->childCount(), pileViews + 1);
    GameObject* face = seen.discardContainer->child(seen.discardContainer->childCount() - 1);
    EXPECT_EQ(face->getComponent<VornCardView>()->cardId, 9);
    EXPECT_EQ(face->getComponent<Image>()->sortingOrder, seen.discardContainer->childCount());
    EXPECT_LT(Vec3::distance(face->position(), lastBack), 0.5f)
        << "starts where the last face-down card lay";
    float angle = face->localRotation().eulerZ();
    if (angle >= 180) angle -= 360;
    EXPECT_GE(angle, -60.0f);
    EXPECT_LT(angle, 60.0f);
    EXPECT_NEAR(angle, std::round(angle), 1e-3) << "a whole angle";
    EXPECT_TRUE(seen.animateVornFromPlayerToDiscardPile);
    // The seat's arc is laid out again for one card less (b sits at the left of a).
    mid.table().advance(0.1);
    ASSERT_EQ(arc->childCount(), before - 1);
    const auto slots = arcSlots(SeatSide::Left, before - 1);
    for (int j = 0; j < arc->childCount(); ++j) {
        EXPECT_NEAR(arc->child(j)->localPosition().x, slots[static_cast<size_t>(j)].x, 1e-5) << j;
        EXPECT_NEAR(arc->child(j)->localPosition().y, slots[static_cast<size_t>(j)].y, 1e-5) << j;
    }
    // It lands on the centre of the pile in one second.
    mid.table().advance(1.2);
    EXPECT_LT(Vec3::distance(face->localPosition(), seen.discardContainer->position()), 1e-4);
    EXPECT_FALSE(seen.animateVornFromPlayerToDiscardPile);
    EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table());
}

}  // namespace
}  // namespace tablaro
