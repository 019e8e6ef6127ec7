#pragma once
// The state of one match as every client holds it: piles, hands, seat order,
// turn index, direction, the highlight record and the flags of the calls and
// challenges. A plain value: the rules (deck_rules.h, turn_rules.h,
// play_rules.h) change it, the table controller turns those changes into views.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/card.h"

namespace tablaro {

inline constexpr int32_t NO_PLAYER = -999;           // challengeVornPlayerId, lastChallengedPlayerId
inline constexpr int32_t NO_DRAW_FOUR_SENDER = -1111; // draw4SentPlayerId
inline constexpr int32_t NOT_SET = -1;               // hasSameColorCards

struct MatchState {
    // --- piles and hands (ids 0 to 107)
    std::vector<int32_t> vornCards;        // the draw pile; element 0 is the top card
    std::vector<int32_t> vornDiscardPile;  // the last element is the card laid last
    std::map<int32_t, std::vector<int32_t>> vornPlayersCard;  // hand by player id
    // Cards a DRAW_TWO took off the draw pile on receipt of the card that caused
    // it, held until DRAW_TWO_CARD (which names them) hands them to the target.
    std::vector<int32_t> pendingDrawTwo;

    // --- seats and turn
    std::vector<int32_t> vornPlayers;  // seat order = turn order
    int32_t vornGamePlayerIndex = 0;   // index into vornPlayers of the seat that moves
    bool isDirectionLeft = true;       // true: to the next higher index
    std::vector<int32_t> highlights;   // [player, colour, CONSIDER_COLOR, value or -1]; empty: none
    int32_t turnPlayerId = 0;          // id of the last PLAYER_TURN

    // --- the card to match
    Card currentVornCard;         // the card laid last, or a coloured wild face
    bool hasCurrentVornCard = false;
    int32_t beginCard = -1;

    // --- wild cards, calls and challenges
    int32_t vornPlayerSelectedColor = 0;
    int32_t hasSameColorCards = NOT_SET;
    int32_t draw4SentPlayerId = NO_DRAW_FOUR_SENDER;
    int32_t challengeVornPlayerId = NO_PLAYER;
    int32_t lastChallengedPlayerId = NO_PLAYER;
    bool isBeginWildCard = false;
    int32_t colorChooserPlayerId = 0;

    // --- phases
    bool IsGameStarted = false;
    bool IsGameOver = false;
    // A hand was emptied: the match is decided at that event on every client,
    // and no later card event is applied.
    bool matchDecided = false;
    int32_t gameFinishedPlayerId = 0;

    // The id of the seat that moves now, or NO_PLAYER with no seats.
    int32_t movingPlayer() const;
    int32_t seatOf(int32_t playerId) const;  // position in vornPlayers, -1 when absent
    bool isSeated(int32_t playerId) const { return seatOf(playerId) >= 0; }
    // The hand of a player; an empty list for a player without one.
    const std::vector<int32_t>& handOf(int32_t playerId) const;
    std::vector<int32_t>& mutableHand(int32_t playerId) { return vornPlayersCard[playerId]; }
    bool holds(int32_t playerId, int32_t card) const;
};

// The part of the state that every client's copy must agree on after every
// event: piles, hands, seat order, turn index, direction and highlight.
bool sameSharedState(const MatchState& a, const MatchState& b);
uint64_t sharedStateHash(const MatchState& state);
// A one-line picture of the shared part, for failure messages.
std::string describeSharedState(const MatchState& state);

// Empty when every id 0 to 107 is in exactly one place (draw pile, discard pile,
// a hand, or held for a DRAW_TWO); otherwise what is wrong.
std::string cardPlacementError(const MatchState& state);

// Removes the first occurrence of id; false when absent.
bool removeCard(std::vector<int32_t>& list, int32_t id);
bool contains(const std::vector<int32_t>& list, int32_t id);

}  // namespace tablaro
