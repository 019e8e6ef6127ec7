#pragma once
// Turn order and card effects as functions of the match state. Every client runs
// them on receipt of the event that laid the card, so every copy moves its
// index, direction and piles alike; what they answer is the list of events that
// the master (and only the master) raises next, in order.
#include <vector>

#include "core/match_state.h"
#include "core/vorn_events.h"
#include "platform/engine/random.h"

namespace tablaro {

using MasterEvents = std::vector<OutgoingEvent>;

// One step of the turn order in the current direction.
void updateGamePlayerIndex(MatchState& state);

// PLAYER_TURN [n] then HIGHLIGHT_CARD [n, colour, CONSIDER_COLOR, value] for the
// seat that moves now.
MasterEvents raiseTurn(const MatchState& state, int32_t colour, int32_t value);
std::vector<int32_t> highlightFor(int32_t player, int32_t colour, int32_t value);

MasterEvents handleNumberCard(MatchState& state);
// The next seat takes two cards and loses its turn. With an empty draw pile (or
// one card left) every client joins the discard pile into the draw pile; the
// master, given its generator, shuffles a copy and raises it as SEND_DRAW_PILE
// before DRAW_TWO_CARD. Cards taken off the pile here wait in pendingDrawTwo.
MasterEvents handleDrawTwoCard(MatchState& state, const Card& card, Random* masterRandom);
MasterEvents handleSkipCard(MatchState& state, const Card& card);
MasterEvents handleReverseCard(MatchState& state, const Card& card);  // begin card only
MasterEvents handleWildCard(MatchState& state);                       // begin card only

// A card laid from a hand or straight from the deck (never a wild one).
MasterEvents WhoShouldMoveNext(MatchState& state, const Card& card, Random* masterRandom);
// The begin card's effect; vornGamePlayerIndex is 0 then.
MasterEvents WhoShouldBeginTheGame(MatchState& state, const Card& card, Random* masterRandom);
// A drawn card was kept: the turn passes, the card to match is unchanged.
MasterEvents handleExistingCard(MatchState& state, const Card& card);
// NO_CHALLENGE and DRAW_SIX_CARDS: the player takes the cards and loses the turn.
MasterEvents handleDrawnCards(MatchState& state, const std::vector<int32_t>& content);

// Gives a player cards off the draw pile (FINE_PLAYER, DRAW_FOUR_CARDS and the
// like); the ids were checked to be in the draw pile.
void giveCardsFromDrawPile(MatchState& state, int32_t player, const std::vector<int32_t>& cards);

}  // namespace tablaro
