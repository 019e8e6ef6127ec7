#pragma once
// What a card of the shedding game is: the record every card template carries,
// the 108-card catalogue, and the coloured faces laid over a wild card once its
// colour is known. The rules read only these records, never a picture.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/component.h"

namespace tablaro {

enum class Suit : int32_t { SPADE = 0, HEART = 1, CLUB = 2, DIAMOND = 3 };
enum class CardValue : int32_t {
    TWO = 2, THREE, FOUR, FIVE, SIX, SEVEN, EIGHT, NINE, TEN, JACK = 11, QUEEN = 12, KING = 13, ACE = 14
};
enum class Type : int32_t { NUMBER_CARD = 0, ACTION_CARD = 1 };
enum VornCardValue : int32_t {
    ZERO = 0, ONE, TWO, THREE, FOUR, FIVE, SIX, SEVEN, EIGHT, NINE,
    DRAW_TWO = 10, REVERSE = 11, SKIP = 12, WILD_CARD = 13, DRAW_FOUR = 14
};
enum VornCardColor : int32_t { RED = 0, YELLOW = 1, GREEN = 2, BLUE = 3, BLACK = 4 };

struct Card {
    static constexpr int32_t CONSIDER_COLOR = 1;
    static constexpr int32_t NOT_CONSIDER_COLOR = 0;

    Suit suit = Suit::SPADE;             // offline suit game only
    CardValue value = CardValue::TWO;    // offline suit game only
    Type type = Type::NUMBER_CARD;       // ACTION_CARD for the values 10 to 14
    VornCardValue cardValue = ZERO;
    VornCardColor cardColor = RED;

    bool isWild() const { return cardValue == WILD_CARD || cardValue == DRAW_FOUR; }
    friend bool operator==(const Card&, const Card&) = default;
};

inline constexpr int32_t TOTAL_VORN_CARDS = 108;

// The catalogue, ids running by colour (RED, YELLOW, GREEN, BLUE, BLACK) and,
// within a colour, by value: per colour one ZERO, two each of ONE to NINE,
// DRAW_TWO, REVERSE and SKIP (25 cards, ids 25c to 25c + 24); then four
// WILD_CARD (100 to 103) and four DRAW_FOUR (104 to 107).
const std::array<Card, TOTAL_VORN_CARDS>& vornCardTable();
// The record of a card id; nothing for an id outside 0 to 107.
std::optional<Card> vornCard(int32_t id);
inline bool isCardId(int32_t id) { return id >= 0 && id < TOTAL_VORN_CARDS; }

// The coloured face of a wild card (WILD_CARD or DRAW_FOUR) for one of the four
// colours; BLACK or an unknown colour answers RED's face.
Card colouredWildFace(VornCardValue wildValue, int32_t colour);

// A short text for logs and test messages: "RED 7", "BLUE SKIP", "BLACK DRAW_FOUR".
std::string describe(const Card& card);
std::string describeCardId(int32_t id);

// The record on every card template object of the match scene (and on every
// view made from one). cardId is -1 on faces and on the face-down template.
class VornCardView : public CloneableComponent<VornCardView> {
public:
    Card card;
    int32_t cardId = -1;
};

}  // namespace tablaro
