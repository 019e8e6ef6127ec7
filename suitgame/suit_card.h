#pragma once
// The 52 cards of the suit game. A card is an id from 0 to 51 into the
// scene's template table; the table's order is fixed: id 0 is the ace of
// spades, each suit is a block of 13 ids starting with its ace, values falling
// as the ids rise (id mod 13 = 14 - value), suits in the order SPADE, HEART,
// CLUB, DIAMOND.
//
// These types live in their own namespace because the multiplayer deck has a
// card record of its own; only the suit and value fields matter here.
#include <optional>
#include <string>

#include "platform/engine/component.h"

namespace tablaro::suitgame {

enum class Suit : int { SPADE = 0, HEART = 1, CLUB = 2, DIAMOND = 3 };

enum class CardValue : int {
    TWO = 2, THREE, FOUR, FIVE, SIX, SEVEN, EIGHT, NINE, TEN, JACK, QUEEN, KING, ACE = 14
};

inline constexpr int SUIT_CARDS = 52;
inline constexpr int CARDS_PER_SUIT = 13;
inline constexpr int ACE_OF_SPADES = 0;

// The record every card template carries.
struct Card {
    Suit suit = Suit::SPADE;
    CardValue value = CardValue::ACE;
    friend bool operator==(const Card&, const Card&) = default;
};

// The component that puts a Card on a template (and so on every view made from it).
class CardFace : public CloneableComponent<CardFace> {
public:
    Card card;
};

inline bool isCardId(int id) { return id >= 0 && id < SUIT_CARDS; }
// The card of an id in the table order; the id must be in 0..51.
Card cardOf(int id);
// The id of a card in the table order.
int cardId(const Card& card);
inline Suit suitOf(int id) { return cardOf(id).suit; }
inline int valueOf(int id) { return static_cast<int>(cardOf(id).value); }
// The Card of a card view, or nothing when the object carries none.
std::optional<Card> cardOfView(const class tablaro::GameObject* view);

// "Spade", "Heart", "Club", "Diamond".
const char* suitName(Suit suit);
// The sprite a card face is drawn with.
std::string cardSprite(int id);

}  // namespace tablaro::suitgame
