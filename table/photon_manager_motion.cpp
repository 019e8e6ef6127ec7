// PhotonManager: the timed motions of cards. Each motion has a flag, a clock and
// a duration; when the clock reaches the duration the cards stand at their
// targets and the motion's end runs (the begin card's effect, a wild card's
// coloured face). The blend of positions on the way is the presentation's.
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {
void place(GameObject* view, const VornCardTransform& t) {
    if (!view || view->destroyed()) return;
    view->setLocalPosition(t.position());
    view->setLocalRotation(t.rotation());
}
}  // namespace

void PhotonManager::startAnimateCardFromDeckToPlayer() {
    deckToHand_ = Motion{true, 0, 1.0f};
}

void PhotonManager::startAnimateCardFromDeckToOtherPlayer() {
    deckToSeat_ = Motion{true, 0, 1.5f};
}

void PhotonManager::startSingleCardMotion(float duration) {
    // The four single-card motions share one clock and one duration.
    singleCard_ = Motion{true, 0, duration};
}

void PhotonManager::startAnimateCardFromDeckToDiscardPile(GameObject* card, bool isBeginCard) {
    deckToDiscardCard_ = card;
    deckToDiscardMotion_ = true;
    IsBeginCard = isBeginCard;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateCardToDiscardPile() {
    pushedMotion_ = true;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateWildCardToDiscardPile() {
    wildMotion_ = true;
    startSingleCardMotion(0.5f);
}

void PhotonManager::startAnimateCardFromOtherPlayerToDiscardPile(GameObject* card) {
    playerToDiscardCard_ = card;
    seatToPileMotion_ = true;
    startSingleCardMotion(1.0f);
}

void PhotonManager::startCircularToHorizontalAnimation() {
    circularSwitch_ = Motion{true, 0, 0.25f};
}

void PhotonManager::shakeCamera() {
    if (cameraAnim) cameraAnim->setTrigger("shake");
}

void PhotonManager::landDrawnCards() {
    for (auto& [view, target] : drawnCards) place(view, target);
    drawnCards.clear();
}

void PhotonManager::finishSingleCardMotion() {
    singleCard_.running = false;
    const Vec3 centre{0, 0, 0};
    if (deckToDiscardMotion_) {
        deckToDiscardMotion_ = false;
        if (deckToDiscardCard_ && !deckToDiscardCard_->destroyed())
            deckToDiscardCard_->setLocalPosition(centre);
        deckToDiscardCard_ = nullptr;
        if (IsBeginCard) {
            IsBeginCard = false;
            WhoShouldBeginTheGame();
        }
    }
    if (seatToPileMotion_) {
        seatToPileMotion_ = false;
        if (playerToDiscardCard_ && !playerToDiscardCard_->destroyed())
            playerToDiscardCard_->setLocalPosition(centre);
        playerToDiscardCard_ = nullptr;
    }
    if (pushedMotion_ || wildMotion_) {
        if (pushedCard && !pushedCard->destroyed()) pushedCard->setLocalPosition(centre);
        if (wildMotion_) InstantiateColoredWildDrawFourCard(wildMotionColour_);
        pushedMotion_ = wildMotion_ = false;
        pushedCard = nullptr;
    }
}

void PhotonManager::updateMotions(float dt) {
    if (deckToHand_.running && (deckToHand_.clock += dt) >= deckToHand_.duration) {
        deckToHand_.running = false;
        landDrawnCards();
    }
    if (deckToSeat_.running && (deckToSeat_.clock += dt) >= deckToSeat_.duration) {
        deckToSeat_.running = false;
        landDrawnCards();
    }
    if (singleCard_.running && (singleCard_.clock += dt) >= singleCard_.duration)
        finishSingleCardMotion();
    if (circularSwitch_.running && (circularSwitch_.clock += dt) >= circularSwitch_.duration) {
        circularSwitch_.running = false;
        for (auto& [view, target] : horizontalCards) place(view, target);
    }
}

}  // namespace tablaro
