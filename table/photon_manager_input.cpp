// PhotonManager: the table's frame (touch input, then the motions' end checks,
// then their steps, then the timer text) and the touch gestures: a touch on a
// playable card picks it up and the card follows the finger; let go after more
// than half a unit up or down it is laid; a touch on any other card switches
// the hand between fan and row; a touch on the deck draws on the local turn.
#include <algorithm>
#include <cmath>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {
bool open(const GameObject* panel) {
    return panel && panel->activeInHierarchy();
}
}  // namespace

void PhotonManager::tableFrame(float deltaTime) {
    if (context().input().backPressed()) OnBackKey();
    touchInput();
    motionEndChecks();
    motionSteps(deltaTime);
    updateTurnRing();
    refreshMessageBox();
    if (TimerView && remainingTurnSeconds) TimerView->text = timerText(remainingTurnSeconds());
}

// The back key goes one step back: it closes the dialog or panel on top;
// with none open it asks whether to leave (the quit dialog), and on the
// result screen it goes home.
void PhotonManager::OnBackKey() {
    if (open(adRewardedRetryPanel)) {
        adRewardedRetryPanel->setActive(false);
    } else if (open(adRewardedPanel)) {
        rewardedDialogOkClicked();
    } else if (open(mutePanel)) {
        CloseMutePanel();
    } else if (open(chatMessagePanel)) {
        CloseChatWindow();
    } else if (open(quitPanel)) {
        QuitCancelClicked();
    } else if (open(quitMenuPanel)) {
        OnMenuCancelClick();
    } else if (match.IsGameOver || open(gameOverView)) {
        LeaveAndGoHome();
    } else {
        QuitGame();
    }
}

bool PhotonManager::IsAnyPanelOpen() const {
    return open(chatMessagePanel) || open(quitPanel) || open(gameOverView) || open(quitMenuPanel) ||
           open(mutePanel) || open(noInternetPanel);
}

void PhotonManager::touchInput() {
    Input& input = context().input();
    if (input.pointerDown() && !IsAnyPanelOpen()) highlightSelectedCard();
    const Vec3 touch = context().camera().screenToWorldPoint(input.pointerPosition());
    if (input.pointerHeld() && userTouchedCard) {
        if (userTouchedCard->destroyed()) {
            userTouchedCard = nullptr;
            canPushCard = false;
            return;
        }
        const Vec3 at = userTouchedCard->position();
        userTouchedCard->setPosition({touch.x, touch.y, at.z});
        if (std::fabs(initialTouchPosition.y - touch.y) > DRAG_THRESHOLD) canPushCard = true;
    }
    if (input.pointerUp() && userTouchedCard) {
        GameObject* card = userTouchedCard;
        userTouchedCard = nullptr;
        if (card->destroyed()) {
            canPushCard = false;
            return;
        }
        if (canPushCard) {
            handOverTouchedCard(card);
        } else {
            card->setLocalPosition(vornCardOriginalPosition);  // back into the hand, no motion
            if (auto* image = card->getComponent<Image>())
                image->sortingOrder = touchedCardSortingOrder_;
        }
    }
}

void PhotonManager::highlightSelectedCard() {
    const Vec3 world = context().camera().screenToWorldPoint(context().input().pointerPosition());
    GameObject* hit = context().physics().overlapPoint({world.x, world.y});
    if (!hit) return;
    if (hit->tag() == multiplayer::TAG_CARD) {
        vornCardOriginalPosition = hit->localPosition();
        userTouchedCard = hit;
        if (std::find(playableVornCards.begin(), playableVornCards.end(), hit) !=
            playableVornCards.end()) {
            touchedCardInitialLocation = hit->position();
            initialTouchPosition = world;
            canPushCard = false;
            if (auto* image = hit->getComponent<Image>()) {
                touchedCardSortingOrder_ = image->sortingOrder;
                image->sortingOrder = DRAGGED_CARD_SORTING_ORDER;
            }
            playSound(audioSource.c_str());
            return;
        }
        // A card that may not be laid now, or any other card of the table.
        userTouchedCard = nullptr;
        if (isCircular) {
            MoveUserCardsUpAndHorizontal();
        } else {
            MoveUserCardsDownAndCircular();
            startCircularToHorizontalAnimation();
        }
        isCircular = !isCircular;
        return;
    }
    if (hit->tag() == multiplayer::TAG_DECK && isVornPlayerTurn) {
        if (cardHighlights) cardHighlights->setActive(false);
        DrawCardFromDeck();
    }
}

void PhotonManager::handOverTouchedCard(GameObject* card) {
    if (discardContainer) {
        card->setParent(discardContainer, true);
        if (auto* image = card->getComponent<Image>())
            image->sortingOrder = discardContainer->childCount();
    }
    int32_t id = -1;
    for (auto& [cardId, view] : instantiatedVornCards)
        if (view == card) id = cardId;
    if (id >= 0) {
        const Card c = *vornCard(id);
        if (c.isWild()) {
            isDrawFourWildCard = c.cardValue == DRAW_FOUR;
            showColorSelector(id, card);
        } else {
            pushVornCard(id, card);
        }
    }
    if (cardHighlights) cardHighlights->setActive(false);
    userTouchedCard = nullptr;
    playableVornCards.clear();
    MoveUserCardsDownAndCircular();
    startCircularToHorizontalAnimation();
    canPushCard = false;
}

}  // namespace tablaro
