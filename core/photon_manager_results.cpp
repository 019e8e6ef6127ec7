// PhotonManager: the end of the match. These are the hooks the results code
// (finishing order, rewards, the result panel) completes.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

void PhotonManager::ShowGameOver() { GameOver(match.gameFinishedPlayerId); }

void PhotonManager::GameOver(int32_t winnerId) {
    if (match.IsGameOver) return;
    match.IsGameOver = true;
    isVornPlayerTurn = false;
    cancelInvoke(multiplayer::TIMER_BOT_TURN);
    cancelInvoke(multiplayer::TIMER_BOT_CHALLENGE);
    logLine(cat("game over: ", winnerId, " emptied the hand"));
}

void PhotonManager::deductBetCoins() { logLine("the stake is taken when the match starts"); }

}  // namespace tablaro
