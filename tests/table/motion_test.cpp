// The timed motions of the table, frame by frame.
#include <gtest/gtest.h>

#include "table/hand_layout.h"
#include "tests/table/table_fixture.h"

namespace tablaro::tabletest {
namespace {

using Motion = TableScene;

GameObject* looseCard(Context& ctx, GameObject* parent, Vec3 local) {
    GameObject& o = ctx.createObject("card", parent);
    o.addComponent<Image>().sprite = "card/0";
    o.setLocalPosition(local);
    return &o;
}

TEST_F(Motion, aFlightCoversAQuarterThenHalfTheRestThenThreeQuartersOfTheRest) {
    ContextScope scope(ctx);
    GameObject* card = looseCard(ctx, pm->vornCardContainer, {0, 0, 0});
    pm->drawnCards[card] = VornCardTransform::of({1, 0, 0}, 90);
    pm->startAnimateCardFromDeckToPlayer();
    const float expected[4] = {0.25f, 0.625f, 0.90625f, 1.0f};
    for (int f = 0; f < 4; ++f) {
        frame(0.25f);
        EXPECT_NEAR(card->localPosition().x, expected[f], 1e-6) << "frame " << f + 1;
        EXPECT_TRUE(pm->animateVornFromDeckToPlayer) << "frame " << f + 1;
    }
    // Landed in the fourth frame, turned fully; the end check of a later frame ends it.
    EXPECT_NEAR(card->localRotation().eulerZ(), 90.0f, 1e-3);
    frame(0.25f);
    frame(0.25f);
    EXPECT_FALSE(pm->animateVornFromDeckToPlayer);
    EXPECT_TRUE(pm->drawnCards.empty());
    EXPECT_FLOAT_EQ(card->localPosition().x, 1.0f);
}

TEST_F(Motion, theSingleCardMotionsShareOneClock) {
    ContextScope scope(ctx);
    GameObject* fromDeck = looseCard(ctx, pm->discardContainer, {2, 2, 0});
    GameObject* fromSeat = looseCard(ctx, pm->discardContainer, {-2, 2, 0});
    pm->startAnimateCardFromDeckToDiscardPile(fromDeck, false);
    frame(0.25f);  // the deck card alone: half of its 0.5 s, half the way
    EXPECT_NEAR(fromDeck->localPosition().x, 1.0f, 1e-6);
    // A later start resets the clock for both, and both add the frame time to it.
    pm->startAnimateCardFromOtherPlayerToDiscardPile(fromSeat);
    EXPECT_FLOAT_EQ(pm->duration, 0);
    EXPECT_FLOAT_EQ(pm->endDuration, 1.0f);
    frame(0.25f);
    EXPECT_FLOAT_EQ(pm->duration, 0.5f) << "two running motions advance it twice";
    frame(0.25f);  // the seat's card steps second and passes the duration first
    EXPECT_NEAR(fromSeat->localPosition().x, 0, 1e-6);
    EXPECT_GT(fromDeck->localPosition().x, 0.01f);
    frame(0.25f);  // the deck card passes it in its next step
    EXPECT_NEAR(fromDeck->localPosition().x, 0, 1e-6);
    EXPECT_TRUE(pm->animateVornFromDeckToDiscardPile);
    EXPECT_TRUE(pm->animateVornFromPlayerToDiscardPile);
    frame(0.25f);  // and both end together
    EXPECT_FALSE(pm->animateVornFromDeckToDiscardPile);
    EXPECT_FALSE(pm->animateVornFromPlayerToDiscardPile);
}

TEST_F(Motion, bothFlightsMoveEveryCardOfTheSharedTargets) {
    ContextScope scope(ctx);
    GameObject* theirs = looseCard(ctx, pm->playerViews[1].container, {0, 0, 0});
    pm->drawnCards[theirs] = VornCardTransform::of({3, 0, 0}, 0);
    pm->startAnimateCardFromDeckToOtherPlayer();  // 1.5 s
    frame(0.25f);
    GameObject* mine = looseCard(ctx, pm->vornCardContainer, {0, 0, 0});
    pm->drawnCards[mine] = VornCardTransform::of({1, 0, 0}, 0);
    pm->startAnimateCardFromDeckToPlayer();  // 1 s
    for (int f = 0; f < 4; ++f) frame(0.25f);
    // The local flight's clock passed its duration: every waiting card landed.
    EXPECT_FLOAT_EQ(mine->localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(theirs->localPosition().x, 3.0f);
}

TEST_F(Motion, aFlightThatEndsFirstEmptiesTheTargetsAndTheOtherSeatsCardsStop) {
    ContextScope scope(ctx);
    GameObject* mine = looseCard(ctx, pm->vornCardContainer, {0, 0, 0});
    pm->drawnCards[mine] = VornCardTransform::of({1, 0, 0}, 0);
    pm->startAnimateCardFromDeckToPlayer();   // 1 s
    for (int f = 0; f < 4; ++f) frame(0.3f);  // landed; its clock is past the duration
    EXPECT_FLOAT_EQ(mine->localPosition().x, 1.0f);
    // Another seat draws now: its card joins the targets and its 1.5 s flight starts.
    GameObject* theirs = looseCard(ctx, pm->playerViews[1].container, {0, 0, 0});
    pm->drawnCards[theirs] = VornCardTransform::of({3, 0, 0}, 0);
    pm->startAnimateCardFromDeckToOtherPlayer();
    frame(0.3f);  // the local flight ends first and empties the shared targets
    EXPECT_FALSE(pm->animateVornFromDeckToPlayer);
    EXPECT_TRUE(pm->drawnCards.empty());
    EXPECT_TRUE(pm->animateVornFromDeckToOtherPlayer);
    for (int f = 0; f < 6; ++f) frame(0.3f);
    EXPECT_FLOAT_EQ(theirs->localPosition().x, 0.0f) << "it lost its target and stays where it was";
    EXPECT_FALSE(pm->animateVornFromDeckToOtherPlayer);
}

TEST_F(Motion, theSwitchToTheRowLiftsThePlayableCardsWhenItEnds) {
    seat({ME, 11});
    GameObject* a = handCard(5);
    GameObject* b = handCard(30);
    {
        ContextScope scope(ctx);
        pm->playableVornCards = {b};
        pm->MoveUserCardsUpAndHorizontal();
    }
    EXPECT_TRUE(pm->animateCircularToHorizontal);
    for (int f = 0; f < 2; ++f) frame(0.125f);
    EXPECT_NEAR(b->localPosition().y, 0.6f, 1e-6) << "on the row";
    EXPECT_FALSE(pm->animatePlayableVornCards);
    frame(0.125f);
    EXPECT_TRUE(pm->animateCircularToHorizontal) << "ends once its clock is past the duration";
    frame(0.125f);  // the switch ends and the lift starts
    EXPECT_FALSE(pm->animateCircularToHorizontal);
    EXPECT_TRUE(pm->animatePlayableVornCards);
    for (int f = 0; f < 4; ++f) frame(0.125f);
    EXPECT_NEAR(b->localPosition().y, PhotonManager::PLAYABLE_CARD_LIFT_Y, 1e-6);
    EXPECT_NEAR(a->localPosition().y, 0.6f, 1e-6) << "a card that may not be laid stays";
    EXPECT_NEAR(b->localPosition().x, -0.6f + 0.6f, 1e-6);
}

TEST_F(Motion, theLiftRaisesOnlyThePlayableCardsAndKeepsTheirXAndZ) {
    seat({ME, 11});
    GameObject* red = handCard(1);
    GameObject* blue = handCard(80);
    const Vec3 before = red->localPosition();
    {
        ContextScope scope(ctx);
        pm->playableVornCards = {red};
        pm->startAnimatePlayableVornCards();
    }
    for (int f = 0; f < 5; ++f) frame(0.125f);
    EXPECT_NEAR(red->localPosition().y, 1.4f, 1e-6);
    EXPECT_FLOAT_EQ(red->localPosition().x, before.x);
    EXPECT_FLOAT_EQ(red->localPosition().z, before.z);
    EXPECT_LT(blue->localPosition().y, 1.0f);
}

TEST_F(Motion, aDrawnCardGoesToItsPlaceAndTheFlyingOnesGetNewTargets) {
    seat({ME, 11});
    handCard(3);  // RED TWO; ids run by colour, then value
    {
        ContextScope scope(ctx);
        // Two cards of one draw: the first still flies when the second comes.
        GameObject* first = pm->makeLocalCardView(60);  // GREEN FIVE
        pm->RePositionVornCards(first);
        const VornCardTransform firstTarget = pm->drawnCards.at(first);
        GameObject* second = pm->makeLocalCardView(2);  // RED ONE
        pm->RePositionVornCards(second);
        EXPECT_EQ(second->siblingIndex(), 0) << "the lower red card goes first";
        ASSERT_EQ(pm->drawnCards.size(), 2u);
        EXPECT_NE(pm->drawnCards.at(first).position_x, firstTarget.position_x)
            << "three cards, new slots";
        const auto slots = fanSlots(3);
        EXPECT_FLOAT_EQ(pm->drawnCards.at(first).position_x, slots[2].x);
        EXPECT_FLOAT_EQ(pm->drawnCards.at(second).position_x, slots[0].x);
        // The card already held went to its new slot at once.
        EXPECT_FLOAT_EQ(pm->vornCardContainer->child(1)->localPosition().x, slots[1].x);
    }
}

TEST_F(Motion, shakeAndTheDrawTwoEffect) {
    ContextScope scope(ctx);
    pm->shakeCamera();
    EXPECT_TRUE(pm->cameraAnim->hasPendingTrigger("shake"));
    pm->match.currentVornCard = *vornCard(19);  // RED DRAW_TWO
    const Card k = pm->match.currentVornCard;
    ASSERT_EQ(k.cardValue, DRAW_TWO);
    ParticleEffect* effects[] = {pm->redParticle, pm->yellowParticle, pm->greenParticle,
                                 pm->blueParticle};
    pm->showDraw2Animation();
    EXPECT_EQ(effects[k.cardColor]->playCount(), 1);
    pm->match.currentVornCard = *vornCard(0);
    pm->showDraw2Animation();
    int plays = 0;
    for (auto* e : effects) plays += e->playCount();
    EXPECT_EQ(plays, 1) << "other cards show nothing";
}

}  // namespace
}  // namespace tablaro::tabletest
