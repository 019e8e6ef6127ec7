// Touches through the headless pointer: picking a card up, the drag of more
// than half a unit that lays it, taps that switch the layout, and panels that
// take the touch.
#include <gtest/gtest.h>

#include "table/hand_layout.h"
#include "tests/table/table_fixture.h"

namespace tablaro::tabletest {
namespace {

// The camera shows 10 units over 960 pixels: 96 pixels a unit, the world
// origin at the screen's centre (270, 480).
constexpr float PX = 96.0f;
// Screen y grows in the same direction as world y here, so three units below the centre is 480 -
// 288 = pixel row 192.
const Vec2 START{270, 480 - 3 * PX};  // the world point (0, -3)

class Touch : public TableScene {
  protected:
    // Both cards must be in the hand before they are placed, since laying out the second one can
    // move the first. The turn flag and the playable list are then written directly, so no dealt
    // match or turn event is needed.
    void SetUp() override {
        TableScene::SetUp();
        seat({ME, 11});
        card = handCard(40);   // YELLOW
        other = handCard(90);  // BLUE, not playable
        ContextScope scope(ctx);
        // The playable card lies under the start of the touch, nearest to the viewer.
        card->setPosition({0, -3.0f, -5.0f});
        other->setPosition({1.5f, -3.0f, 0});
        // Taken in local space and only after the world position is set, because the put-back
        // checks compare local coordinates.
        home = card->localPosition();
        pm->isVornPlayerTurn = true;
        pm->playableVornCards = {card};
    }
    // Each of the three pointer helpers queues one event and runs one frame of 1/60 s, so the
    // scene has handled that event before the next one is queued or anything is asserted.
    void press(Vec2 at) {
        ctx.input().queuePress(at);
        frame(1.0f / 60);
    }
    void move(Vec2 at) {
        ctx.input().queueMove(at);
        frame(1.0f / 60);
    }
    void release(Vec2 at) {
        ctx.input().queueRelease(at);
        frame(1.0f / 60);
    }
    // Laying a card is recognised by its new parent; a card that was put back hangs under
    // vornCardContainer again.
    bool laid() const { return card->parent() == pm->discardContainer; }
    GameObject* card = nullptr;
    GameObject* other = nullptr;
    Vec3 home{};
};

struct DragCase {
    const char* what;
    // Signed, positive upwards; the test multiplies it by PX, so 0.51 becomes 48.96 pixels.
    float dy;  // world units
    bool lays;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's text instead
// of its raw bytes.
void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.what;
}

class DragThreshold : public Touch, public ::testing::WithParamInterface<DragCase> {};

// Runs press, move and release once per case, then checks either the laid state or the put-back
// state. The limit is strict: 0.5 is 48 pixels, which floats hold exactly, so that case sits right
// on the boundary and must not lay.
TEST_P(DragThreshold, onlyAVerticalDragBeyondHalfAUnitLays) {
    const DragCase c = GetParam();
    press(START);
    ASSERT_EQ(pm->userTouchedCard, card);
    // The 10 pixels sideways show that only the vertical part counts. In the 0.5 cases the
    // straight-line distance is about 49 pixels, or 0.51 units, and would lay the card if it were
    // the measure.
    const Vec2 to{START.x + 10, START.y + c.dy * PX};
    move(to);
    // The card follows the finger, keeping its z, drawn above the pile.
    EXPECT_NEAR(card->position().y, -3.0f + c.dy, 1e-4);
    EXPECT_EQ(card->getComponent<Image>()->sortingOrder, PhotonManager::DRAGGED_CARD_SORTING_ORDER);
    EXPECT_FLOAT_EQ(card->position().z, -5.0f);
    release(to);
    EXPECT_EQ(laid(), c.lays);
    EXPECT_EQ(pm->userTouchedCard, nullptr);
    if (c.lays) {
        EXPECT_EQ(pm->instantiatedVornCards.count(40), 0u);
        EXPECT_EQ(pm->pushedCard, card);
        EXPECT_TRUE(pm->animatePushedVornCard);
        // The card already hangs under the container when the children are counted, so its order
        // includes itself and equals the size of the pile.
        EXPECT_EQ(card->getComponent<Image>()->sortingOrder, pm->discardContainer->childCount());
        EXPECT_TRUE(pm->playableVornCards.empty());
        EXPECT_FALSE(pm->isVornPlayerTurn);
        EXPECT_TRUE(pm->animateCircularToHorizontal) << "the rest of the hand closes into a fan";
    } else {
        // A drag that is too short must leave no trace: the view stays registered under its id,
        // keeps its parent and place, and remains playable for another try.
        EXPECT_EQ(pm->instantiatedVornCards.count(40), 1u);
        EXPECT_EQ(card->parent(), pm->vornCardContainer);
        EXPECT_FLOAT_EQ(card->localPosition().y, home.y);
        EXPECT_FLOAT_EQ(card->localPosition().x, home.x);
        EXPECT_EQ(pm->playableVornCards.size(), 1u);
        EXPECT_EQ(card->getComponent<Image>()->sortingOrder, 0) << "back among the hand's cards";
    }
}

INSTANTIATE_TEST_SUITE_P(UpAndDown, DragThreshold,
                         ::testing::Values(DragCase{"exactly 0.5 up", 0.5f, false},
                                           DragCase{"0.51 up", 0.51f, true},
                                           DragCase{"exactly 0.5 down", -0.5f, false},
                                           DragCase{"0.51 down", -0.51f, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "exactly 0.5 up" becomes "exactly_0_5_up". The texts must still
                             // differ after this replacement, as a suite needs unique names.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Passing the limit once, here with 57.6 pixels, sets canPushCard, and coming back does not clear
// it. The release acts on that flag rather than on the final distance, and resets it so that the
// next touch starts afresh.
TEST_F(Touch, aDragPastTheThresholdLaysTheCardEvenIfTheFingerComesBack) {
    press(START);
    move({START.x, START.y + 0.6f * PX});
    EXPECT_TRUE(pm->canPushCard);
    move(START);
    release(START);
    EXPECT_TRUE(laid());
    EXPECT_FALSE(pm->canPushCard);
}

TEST_F(Touch, aTapOnAPlayableCardPutsItBack) {
    press(START);
    release(START);
    EXPECT_FALSE(laid());
    EXPECT_EQ(card->localPosition().x, home.x);
    EXPECT_EQ(card->localPosition().y, home.y);
    // Asserted before the element is read, since indexing an empty vector would be undefined.
    ASSERT_EQ(pm->playableVornCards.size(), 1u);
    EXPECT_EQ(pm->playableVornCards[0], card);
    EXPECT_TRUE(pm->isCircular) << "a playable card does not switch the layout";
    // It can be picked up again and laid.
    press(START);
    move({START.x, START.y + PX});
    release({START.x, START.y + PX});
    EXPECT_TRUE(laid());
}

TEST_F(Touch, aTapOnACardThatMayNotBeLaidSwitchesTheLayout) {
    // The card at world (1.5, -3) maps to pixel (414, 192). The press alone is enough: the layout
    // switches without waiting for a release.
    press(ctx.camera().worldToScreenPoint(other->position()));
    EXPECT_EQ(pm->userTouchedCard, nullptr);
    EXPECT_FALSE(pm->isCircular);
    EXPECT_TRUE(pm->animateCircularToHorizontal);
    ASSERT_EQ(pm->horizontalCards.size(), 2u);
    // The entries hold where each view is heading, not where it is now, so they can be checked
    // while the animation is still running.
    EXPECT_FLOAT_EQ(pm->horizontalCards.at(other).position_y, 0.6f) << "row targets";
}

// The pile needs a view on it to be touched, so one is placed at the world origin, which is the
// pixel (270, 480) used for both taps.
TEST_F(Touch, aTapOnTheDiscardPileSwitchesTheLayoutBothWays) {
    GameObject* onPile = nullptr;
    {
        ContextScope scope(ctx);
        onPile = pm->makeCardView(pm->vornCardsViews[0], pm->discardContainer);
        onPile->setPosition({0, 0, 0});
    }
    const Vec2 centre{270, 480};
    press(centre);
    release(centre);
    EXPECT_FALSE(pm->isCircular);
    EXPECT_FLOAT_EQ(pm->horizontalCards.at(card).position_y, 0.6f);
    // Thirty frames give the first switch half a second to animate before the second tap asks for
    // the way back.
    for (int f = 0; f < 30; ++f) frame(1.0f / 60);
    press(centre);
    release(centre);
    EXPECT_TRUE(pm->isCircular);
    // Card 40 was dealt into the hand first, so it takes slot 0 of the two-card fan.
    const auto fan = fanSlots(2);
    EXPECT_FLOAT_EQ(pm->horizontalCards.at(card).position_x, fan[0].x);
    EXPECT_TRUE(pm->animateCircularToHorizontal);
}

// Tries both kinds of touch, on the playable card and on the other one, because they lead to
// different actions: picking up and switching the layout. The open panel has to stop both.
TEST_F(Touch, aTouchWhileAPanelIsOpenIsIgnored) {
    pm->gameOverView->setActive(true);
    EXPECT_TRUE(pm->IsAnyPanelOpen());
    press(START);
    EXPECT_EQ(pm->userTouchedCard, nullptr);
    release(START);
    press(ctx.camera().worldToScreenPoint(other->position()));
    EXPECT_TRUE(pm->isCircular);
    EXPECT_FALSE(pm->animateCircularToHorizontal);
}

// An open panel blocks only the start of a touch. Once a card is held, its move and release are
// still handled; otherwise the card would be left hanging under the finger.
TEST_F(Touch, aDragInProgressContinuesWhenAPanelOpens) {
    press(START);
    pm->gameOverView->setActive(true);
    move({START.x, START.y + PX});
    release({START.x, START.y + PX});
    EXPECT_TRUE(laid());
}

TEST_F(Touch, theDeckDrawsOnlyOnTheLocalTurn) {
    const Vec2 deck = ctx.camera().worldToScreenPoint(pm->deckPosition->position());
    pm->isVornPlayerTurn = false;
    // Switched on beforehand so that, together with the one playable card from SetUp, there is
    // visible state that an ignored touch must leave alone.
    pm->cardHighlights->setActive(true);
    press(deck);
    release(deck);
    EXPECT_TRUE(pm->cardHighlights->activeSelf()) << "outside the turn the deck does nothing";
    EXPECT_EQ(pm->playableVornCards.size(), 1u);
}

}  // namespace
}  // namespace tablaro::tabletest
