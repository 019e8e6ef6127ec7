#pragma once
// The card game's event protocol: every code, the kind of content it carries,
// and the receiver's checks. Every client runs the same checks on the same
// state, so an event that fails them is ignored on every client alike and the
// copies stay equal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/match_state.h"
#include "platform/rooms/room_types.h"

namespace tablaro {

using rooms::EventContent;

namespace vorn {
inline constexpr uint8_t SEND_PLAYER_1_VORN_CARDS = 21;
inline constexpr uint8_t SEND_PLAYER_2_VORN_CARDS = 22;
inline constexpr uint8_t SEND_PLAYER_3_VORN_CARDS = 23;
inline constexpr uint8_t SEND_PLAYER_4_VORN_CARDS = 24;
inline constexpr uint8_t DRAWN_BEGIN_CARD = 25;
inline constexpr uint8_t SEND_DRAW_PILE = 26;
inline constexpr uint8_t SEND_VORN_PLAYERS_LIST = 27;
inline constexpr uint8_t DRAW_TWO_CARD = 29;
inline constexpr uint8_t PLAYER_TURN = 30;
inline constexpr uint8_t HIGHLIGHT_CARD = 31;
inline constexpr uint8_t CHOOSE_COLOR = 32;
inline constexpr uint8_t PUSHED_VORN_CARD = 33;
inline constexpr uint8_t BEGIN_GAME = 34;
inline constexpr uint8_t COLOR_CHOOSEN = 35;
inline constexpr uint8_t FROM_DECK_TO_PLAYER = 36;
inline constexpr uint8_t FROM_DECK_TO_DISCARD_PILE = 37;
inline constexpr uint8_t PUSHED_WILD_FOUR_CARD = 38;
inline constexpr uint8_t DRAW_FOUR_CARDS = 39;
inline constexpr uint8_t DRAW_SIX_CARDS = 40;
inline constexpr uint8_t NO_CHALLENGE = 41;
inline constexpr uint8_t SAY_VORN = 42;
inline constexpr uint8_t PUSHED_WILD_CARD = 43;
inline constexpr uint8_t OFFLINE_PLAYER_JOINED = 44;
inline constexpr uint8_t CHALLENGE_VORN_PLAYER = 45;
inline constexpr uint8_t FINE_PLAYER = 46;
inline constexpr uint8_t PLAYER_SKIPPED = 47;
inline constexpr uint8_t PLAYER_TURN_ENDS = 48;
inline constexpr uint8_t SEND_VORN_MESSAGE = 49;
inline constexpr uint8_t SEND_MESSAGE = 111;

inline constexpr int32_t BOT_PLAYER_1_ID = 30;
inline constexpr int32_t BOT_PLAYER_2_ID = 40;
inline constexpr int32_t BOT_PLAYER_3_ID = 50;
inline constexpr int32_t BOT_PLAYER_4_ID = 60;
}  // namespace vorn

// True exactly for 30, 40, 50 and 60.
bool IsPlayerBot(int32_t playerId);

enum class ContentKind { Nothing, Int, IntArray, Text };
// The kind each code 21 to 49 carries; nothing for a code outside the protocol.
std::optional<ContentKind> contentKindOf(uint8_t code);
const char* eventName(uint8_t code);

// One event the rules ask a client to raise.
struct OutgoingEvent {
    uint8_t code = 0;
    EventContent content;
    friend bool operator==(const OutgoingEvent&, const OutgoingEvent&) = default;
};

// Who sent an event, as the receiving client sees the room at that moment.
struct EventOrigin {
    int32_t senderId = -1;
    int32_t masterId = -1;
    bool isFromMaster() const { return senderId >= 0 && senderId == masterId; }
};

// Empty when the event may be applied to `state`; otherwise why it is refused.
// Checks the kind and length of the content, that named cards are where the
// event says, and that the sender may raise this event.
std::string checkVornEvent(uint8_t code, const EventContent& content, const EventOrigin& origin,
                           const MatchState& state);

// Content access for events that passed the check.
const std::vector<int32_t>& intArray(const EventContent& content);
int32_t intValue(const EventContent& content);
std::string describeContent(const EventContent& content);

// The text of SEND_VORN_MESSAGE: "VORN:<id>"; parse answers the id or nothing.
std::string vornMessageText(int32_t callerId);
std::optional<int32_t> parseVornMessage(const std::string& text);

}  // namespace tablaro
