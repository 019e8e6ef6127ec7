#include "suitgame/suit_rewards.h"

#include "platform/engine/context.h"
#include "profile/leader_board_manager.h"

namespace tablaro {

void reportOfflineCoins(Context& context, int32_t balance) {
    if (LeaderBoardManager* board = context.instance<LeaderBoardManager>()) {
        board->UpdatePlayerCoins(balance);
        return;
    }
    context.log().info(cat("offline: coin balance now ", balance, ", no LeaderBoardManager to report to"));
}

void awardOfflineXp(Context& context, bool won) {
    LeaderBoardManager* board = context.instance<LeaderBoardManager>();
    if (!board) {
        context.log().info("offline: no LeaderBoardManager, no XP awarded");
        return;
    }
    const int xp = won ? board->WIN_MATCH_XP : board->WIN_MATCH_XP_3;
    // The level table is filled a moment after start-up; an award that comes
    // earlier fills it first rather than being dropped.
    if (!board->levels) board->fillLevels();
    if (board->UpdatePlayerXp(xp) < 0) context.log().warn(cat("offline: ", xp, " XP could not be awarded"));
}

}  // namespace tablaro
