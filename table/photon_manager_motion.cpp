// PhotonManager: the timed motions of the table's cards. Each has a flag, a
// clock and a duration; once per frame every running motion adds the frame
// time to its clock and blends its views from where they are towards their
// targets by clock / duration (at most 1), so a card moves fast first, slows
// down and lands in the frame in which the clock passes the duration. The end
// check of a later frame, once the clock is greater than the duration, ends
// the motion and runs what follows it.
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

bool live(const GameObject* view) {
    return view && !view->destroyed();
}

// The normalised straight blend of two rotations along the shorter way.
Quat blend(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t}
        .normalized();
}

void blendTowards(GameObject* view, const VornCardTransform& target, float t) {
    if (!live(view)) return;
    view->setLocalPosition(Vec3::lerp(view->localPosition(), target.position(), t));
    view->setLocalRotation(blend(view->localRotation(), target.rotation(), t));
}

void blendPositionTowards(GameObject* view, Vec3 target, float t) {
    if (!live(view)) return;
    view->setLocalPosition(Vec3::lerp(view->localPosition(), target, t));
}

// Adds the frame time to a clock and answers the blend factor.
float advanceClock(float& clock, float motionDuration, float dt) {
    clock += dt;
    return motionDuration > 0 ? clamp01(clock / motionDuration) : 1.0f;
}

}  // namespace

// ------------------------------------------------------------ starts

void PhotonManager::startAnimateCardFromDeckToPlayer() {
    animateVornFromDeckToPlayer = true;
    deckToPlayerduration = 0;
    deckToPlayerdurationEndDuration = 1.0f;
}

void PhotonManager::startAnimateCardFromDeckToOtherPlayer() {
    animateVornFromDeckToOtherPlayer = true;
    deckToOtherPlayerduration = 0;
    deckToOtherPlayerendDuration = 1.5f;
}

void PhotonManager::startSingleCardMotion(float motionDuration) {
    // One clock for the four single-card motions: a start resets it for all.
    duration = 0;
    endDuration = motionDuration;
}

void PhotonManager::startAnimateCardFromDeckToDiscardPile(GameObject* card, bool isBeginCard) {
    deckToPlayerCard = card;
    IsBeginCard = isBeginCard;
    animateVornFromDeckToDiscardPile = true;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateCardToDiscardPile() {
    animatePushedVornCard = true;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateWildCardToDiscardPile() {
    animatePushedVornWildCard = true;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateCardFromOtherPlayerToDiscardPile(GameObject* card) {
    playerToDiscardPileCard = card;
    animateVornFromPlayerToDiscardPile = true;
    startSingleCardMotion(1.0f);
}

void PhotonManager::startCircularToHorizontalAnimation() {
    animateCircularToHorizontal = true;
    circularToHorizontalduration = 0;
    circularToHorizontalEndDuration = 0.25f;
}

void PhotonManager::startAnimatePlayableVornCards() {
    animatePlayableVornCards = true;
    playableVornCardduration = 0;
    playableVornCardEndduration = 0.5f;
}

void PhotonManager::shakeCamera() {
    if (cameraAnim) cameraAnim->setTrigger("shake");
}

// ------------------------------------------------------------ end checks

void PhotonManager::motionEndChecks() {
    if (animateVornFromDeckToPlayer && deckToPlayerduration > deckToPlayerdurationEndDuration) {
        animateVornFromDeckToPlayer = false;
        drawnCards.clear();
    }
    if (animateVornFromDeckToDiscardPile && duration > endDuration) {
        animateVornFromDeckToDiscardPile = false;
        deckToPlayerCard = nullptr;
        if (IsBeginCard) {
            IsBeginCard = false;
            WhoShouldBeginTheGame();
        }
    }
    if (animatePushedVornCard && duration > endDuration) {
        animatePushedVornCard = false;
        pushedCard = nullptr;
    }
    if (animatePushedVornWildCard && duration > endDuration) {
        animatePushedVornWildCard = false;
        InstantiateColoredWildDrawFourCard(wildMotionColour_);
        pushedCard = nullptr;
    }
    if (animateVornFromDeckToOtherPlayer &&
        deckToOtherPlayerduration > deckToOtherPlayerendDuration) {
        animateVornFromDeckToOtherPlayer = false;
        drawnCards.clear();
    }
    if (animateVornFromPlayerToDiscardPile && duration > endDuration) {
        animateVornFromPlayerToDiscardPile = false;
        playerToDiscardPileCard = nullptr;
    }
    if (animateCircularToHorizontal &&
        circularToHorizontalduration > circularToHorizontalEndDuration) {
        animateCircularToHorizontal = false;
        if (!playableVornCards.empty()) startAnimatePlayableVornCards();
    }
    if (animatePlayableVornCards && playableVornCardduration > playableVornCardEndduration)
        animatePlayableVornCards = false;
}

// ------------------------------------------------------------ steps

void PhotonManager::motionSteps(float dt) {
    const Vec3 centre{0, 0, 0};
    const Vec3 pile = discardContainer ? discardContainer->position() : centre;
    if (animatePushedVornCard)
        blendPositionTowards(pushedCard, centre, advanceClock(duration, endDuration, dt));
    if (animatePushedVornWildCard)
        blendPositionTowards(pushedCard, centre, advanceClock(duration, endDuration, dt));
    if (animateVornFromDeckToPlayer) {
        const float t = advanceClock(deckToPlayerduration, deckToPlayerdurationEndDuration, dt);
        for (auto& [view, target] : drawnCards) blendTowards(view, target, t);
    }
    if (animateVornFromDeckToOtherPlayer) {
        const float t = advanceClock(deckToOtherPlayerduration, deckToOtherPlayerendDuration, dt);
        for (auto& [view, target] : drawnCards) blendTowards(view, target, t);
    }
    if (animateVornFromDeckToDiscardPile)
        blendPositionTowards(deckToPlayerCard, pile, advanceClock(duration, endDuration, dt));
    if (animateCircularToHorizontal) {
        const float t =
            advanceClock(circularToHorizontalduration, circularToHorizontalEndDuration, dt);
        for (auto& [view, target] : horizontalCards) blendTowards(view, target, t);
    }
    if (animateVornFromPlayerToDiscardPile)
        blendPositionTowards(playerToDiscardPileCard, pile,
                             advanceClock(duration, endDuration, dt));
    if (animatePlayableVornCards) {
        const float t = advanceClock(playableVornCardduration, playableVornCardEndduration, dt);
        for (GameObject* view : playableVornCards) {
            if (!live(view)) continue;
            const Vec3 now = view->localPosition();
            blendPositionTowards(view, {now.x, PLAYABLE_CARD_LIFT_Y, now.z}, t);
        }
    }
}

}  // namespace tablaro
