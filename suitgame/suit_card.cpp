/*
 * Converts between card ids and suit and value pairs by arithmetic, and reads the card a view
 * carries in its CardFace component.
 */
#include "suitgame/suit_card.h"

#include "platform/engine/game_object.h"

namespace tablaro::suitgame {

Card cardOf(int id) {
    // Id 15: 15 / 13 = 1 is HEART and 14 - 15 % 13 = 12 is QUEEN; cardId goes back with 1 * 13 +
    // (14 - 12) = 15.
    return Card{static_cast<Suit>(id / CARDS_PER_SUIT),
                static_cast<CardValue>(14 - id % CARDS_PER_SUIT)};
}

int cardId(const Card& card) {
    return static_cast<int>(card.suit) * CARDS_PER_SUIT + (14 - static_cast<int>(card.value));
}

std::optional<Card> cardOfView(const GameObject* view) {
    if (!view) return std::nullopt;
    if (auto* face = view->getComponent<CardFace>()) return face->card;
    return std::nullopt;
}

const char* suitName(Suit suit) {
    switch (suit) {
        case Suit::SPADE: return "Spade";
        case Suit::HEART: return "Heart";
        case Suit::CLUB: return "Club";
        case Suit::DIAMOND: return "Diamond";
    }
    return "?";
}

std::string cardSprite(int id) { return "suit_card/" + std::to_string(id); }

}  // namespace tablaro::suitgame
