// PhotonManager: the turn timer. Every client counts the turn of the seat in
// turn from the moment it received the turn, and empties that seat's ring; only
// the client whose own player is concerned acts when the time is up.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

void PhotonManager::AddTunrManager() {
    if (turnManager) return;
    turnManager = &gameObject().addComponent<TurnTimer>();
    turnManager->TurnDuration = TURN_DELAY;
    turnManager->onTurnTimeIsUp = [this] { OnTurnTimeIsUp(); };
    remainingTurnSeconds = [this] { return turnManager ? turnManager->remainingSecondsInTurn() : 0.0f; };
}

void PhotonManager::startTurnTimer(int32_t playerId) {
    (void)playerId;  // the seat's ring is currentLoader already
    if (currentLoader) currentLoader->fillAmount = 1.0f;
    if (turnManager) turnManager->beginTurn();
}

void PhotonManager::updateTurnRing() {
    if (!match.IsGameStarted || match.IsGameOver || !currentLoader || !turnManager) return;
    const float duration = turnManager->TurnDuration > 0 ? turnManager->TurnDuration : 1.0f;
    currentLoader->fillAmount = turnManager->remainingSecondsInTurn() / duration;
}

void PhotonManager::OnTurnTimeIsUp() {
    if (match.IsGameOver || match.matchDecided) return;
    auto shown = [](const GameObject* o) { return o && o->activeInHierarchy(); };
    if (isVornPlayerTurn) {
        // Nothing was done in time: the turn ends for the local player.
        isVornPlayerTurn = false;
        playableVornCards.clear();
        userTouchedCard = nullptr;
        canPushCard = false;
        if (vornButton) vornButton->setActive(false);
        if (cardHighlights) cardHighlights->setActive(false);
        MoveUserCardsDownAndCircular();
        const int32_t id = match.movingPlayer();
        ++timeOutsRaised;
        logLine(cat("time out: the turn of ", id, " ends"));
        raise(vorn::PLAYER_TURN_ENDS, id);
    } else if (shown(challengePanel)) {
        logLine("time out: the draw four is challenged");
        ++timeOutsRaised;
        ChallengeYesClicked();
    } else if (shown(colorPickerPanel)) {
        // One of the four colours with equal chances, never a wild's black.
        match.vornPlayerSelectedColor = context().random().range(RED, BLUE + 1);
        logLine(cat("time out: colour ", match.vornPlayerSelectedColor, " chosen"));
        ++timeOutsRaised;
        OnColorSelected();
    }
}

}  // namespace tablaro
