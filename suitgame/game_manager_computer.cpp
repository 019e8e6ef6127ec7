// GameManager: the computer's moves. The choices themselves are the pure
// functions of computer_choice.h; this file turns them into played cards.
#include "platform/engine/context.h"
#include "suitgame/game_manager.h"

namespace tablaro {

using namespace suitgame;

void GameManager::computerRandomMove() {
    userTurn = true;
    const int pos = chooseLeadPosition(comcards, userSuitAvailablity, context().random());
    if (pos < 0) {
        context().log().warn("offline: the computer has no card to lead");
        return;
    }
    playComputerCard(static_cast<size_t>(pos), true);
}

bool GameManager::computerMoveBasedOnUserCard() {
    auto led = cardOfView(thrownCard);
    if (!led) led = lastUserCard;
    if (!led) return false;
    const int pos = chooseFollowPosition(comcards, led->suit, context().random());
    if (pos < 0) return true;
    playComputerCard(static_cast<size_t>(pos), false);
    return false;
}

void GameManager::hitUser(const Card& thrownCard) {
    const int pos = chooseHitPosition(comcards, userSuitAvailablity);
    if (pos < 0) {
        context().log().warn("offline: the computer has no card to hit with");
        return;
    }
    const int id = comcards[static_cast<size_t>(pos)];
    context().log().info(cat("offline: the computer hits card ", cardId(thrownCard), " with ", id));
    lastCompCard = cardOf(id);
    // The hit card is made once, at the computer's place on the table, and
    // flies straight into the user's column with his own card.
    sendCardsToUser(id, userMovedCardGO);
}

void GameManager::playComputerCard(size_t position, bool lead) {
    if (position >= comcards.size()) return;
    const int id = comcards[position];
    clearDealMessage();
    GameObject* view = makeCardView(id, nullptr);
    if (computerCardStartLocation) view->setPosition(computerCardStartLocation->position());
    view->setRotation(Quat::identity());
    compMovedCardGO = view;
    lastCompCard = cardOf(id);
    comcards.erase(comcards.begin() + static_cast<long>(position));
    tableCards.push_back(id);
    startCompCardFlight();
    updateCompCards();
    if (lead) thrownCard = view;
}

}  // namespace tablaro
