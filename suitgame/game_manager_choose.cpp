// GameManager: choosing a card in the user's hand and playing it.
#include <algorithm>

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"

namespace tablaro {

using namespace suitgame;

void GameManager::touchAt(Vec2 world) {
    if (shown(opponentHithelpPanel) || shown(hithelpPanel) || shown(gameOverPanel) || shown(quitDialog))
        return;
    touchCard(context().physics().overlapPoint(world));
}

void GameManager::touchCard(GameObject* view) {
    // Only the user's own hand can be chosen: the cards on the table and in
    // flight carry colliders too.
    if (!isInUserHand(view)) return;
    if (!IsInteractable(view)) return;
    shiftCard(view);
}

bool GameManager::IsInteractable(GameObject* card) const {
    const auto chosen = cardOfView(card);
    if (!chosen) return false;
    if (startHitDragging || !shown(pushButton)) return false;
    const auto led = cardOfView(thrownCard);
    if (!led) return true;
    if (userHoldsSuit(led->suit)) {
        if (chosen->suit != led->suit) return false;
        return !turnOne || chosen->value == CardValue::ACE;
    }
    return true;
}

void GameManager::shiftCard(GameObject* card) {
    if (!card) return;
    // Cards of the diamond column, at the right edge, move the other way.
    auto sideways = [this](GameObject* view, float towardsRight) {
        const float sign = view->parent() == diamondContainer ? -1.0f : 1.0f;
        Vec3 p = view->localPosition();
        p.x += sign * towardsRight * OFFSET_MOVEMENT;
        view->setLocalPosition(p);
    };
    if (lastCard) sideways(lastCard, -1.0f);
    sideways(card, 1.0f);
    lastCard = card;
    userTouchedCard = card;
    Context& ctx = context();
    if (selectVoice_ && ctx.prefs().getInt(prefkeys::AUDIO, prefkeys::AUDIO_DEFAULT) == 1)
        ctx.audio().play(*selectVoice_);
    setShown(arrowImage, true);
}

void GameManager::shiftAceToRight() {
    if (lastCard || !spadeContainer || spadeContainer->childCount() == 0) return;
    GameObject* first = spadeContainer->child(0);
    const auto card = cardOfView(first);
    if (card && cardId(*card) == ACE_OF_SPADES) shiftCard(first);
}

void GameManager::showDealMessage(const std::string& text) {
    if (dealMessage) dealMessage->text = text;
    if (dealAnimator) dealAnimator->setTrigger(offline::TRIGGER_MOVE);
    invoke(offline::TIMER_CLEAR_DEAL_MESSAGE, DEAL_MESSAGE_SECONDS, [this] { clearDealMessage(); });
}

// A message is about the card to play now: it goes once one is played.
void GameManager::clearDealMessage() {
    cancelInvoke(offline::TIMER_CLEAR_DEAL_MESSAGE);
    if (dealMessage) dealMessage->text.clear();
}

std::string GameManager::getDealHelpMessage() const {
    const auto led = cardOfView(thrownCard);
    if (led && userHoldsSuit(led->suit))
        return cat("Choose a ", suitName(led->suit), " card and press 'deal'");
    return offline::CHOOSE_ANY_MESSAGE;
}

void GameManager::pushUserCard() {
    if (!lastCard) {
        showDealMessage(getDealHelpMessage());
        return;
    }
    // One card per turn: a card still flying has not been answered yet.
    if (starAnimateUserCard) return;
    GameObject* view = lastCard;
    const auto card = cardOfView(view);
    if (!card) return;
    turnOne = false;
    clearDealMessage();
    setShown(pushButton, false);
    setShown(aceCardsPanel, false);
    setShown(dealButtonPanel, false);
    thrownCard = view;
    userMovedCardGO = view;
    lastUserCard = *card;

    GameObject* column = view->parent();
    view->setParent(nullptr, true);
    playSound(AudioManager::PLAY_PLACE_CARD);
    startUserCardFlight();
    // The cards above it in the column, all of lower value, close the gap.
    if (column) {
        for (GameObject* other : column->children()) {
            const auto c = cardOfView(other);
            if (!c || c->value >= card->value) continue;
            Vec3 p = other->localPosition();
            p.y = std::max(0.0f, p.y - CARD_VERTICAL_OFFSET);
            other->setLocalPosition(p);
        }
    }
    const int id = cardId(*card);
    removeId(usercards, id);
    tableCards.push_back(id);
    lastCard = nullptr;
    userTouchedCard = nullptr;
}

}  // namespace tablaro
