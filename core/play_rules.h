#pragma once
// What a player may lay: the playable cards for a highlight, the drawn card that
// is laid at once, the held flag of a draw four, a last playable card.
#include <vector>

#include "core/match_state.h"

namespace tablaro {

// A card fits (value, colour) when its value is that value, its colour that
// colour, or it is WILD_CARD or DRAW_FOUR. A value of -1 matches no value.
bool isPlayableFor(const Card& card, int32_t value, int32_t colour);
// The hand's playable cards, in hand order.
std::vector<int32_t> playableCards(const std::vector<int32_t>& hand, int32_t value, int32_t colour);

// A drawn card is laid at once when it is not wild and matches the card on top
// by colour or value.
bool drawnCardFits(const Card& drawn, const Card& onTop);

// 1 when any card of the player's hand has the colour of `onTop`, else 0.
int32_t checkPlayerHasSameColorCards(const MatchState& state, int32_t player, const Card& onTop);

// The player holds exactly one card and it fits the stored highlight.
bool isLastMoveableCards(const MatchState& state, int32_t player);

}  // namespace tablaro
