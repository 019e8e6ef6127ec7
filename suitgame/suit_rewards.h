#pragma once
// What a finished suit game hands to the profile: the new coin balance (the
// stored "coins" is already written) and the XP award. Both go through
// LeaderBoardManager when the context has one; without it the balance stays
// as stored and no XP is awarded, since XP only ever moves through
// LeaderBoardManager.
#include <cstdint>

namespace tablaro {

class Context;

void reportOfflineCoins(Context& context, int32_t balance);
// A won game earns LeaderBoardManager's WIN_MATCH_XP, a lost one its WIN_MATCH_XP_3.
void awardOfflineXp(Context& context, bool won);

}  // namespace tablaro
