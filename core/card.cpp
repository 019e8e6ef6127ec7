/*
 * Builds the 108-card catalogue once and answers questions about a card from its id. An id is
 * simply a position in the table, so the order in which buildTable lays the cards down defines the
 * ids. vornCard checks the id and copies the record out, and the describe functions turn records
 * into text.
 */
#include "core/card.h"

namespace tablaro {
namespace {

std::array<Card, TOTAL_VORN_CARDS> buildTable() {
    std::array<Card, TOTAL_VORN_CARDS> table{};
    int id = 0;
    auto put = [&](VornCardColor colour, VornCardValue v) {
        Card c;
        c.cardColor = colour;
        c.cardValue = v;
        c.type = v >= DRAW_TWO ? Type::ACTION_CARD : Type::NUMBER_CARD;
        table[id++] = c;
    };
    for (VornCardColor colour : {RED, YELLOW, GREEN, BLUE}) {
        put(colour, ZERO);
        // Two copies of each value make 24 cards after the single ZERO, so a colour fills 25 ids.
        // Value v of colour c gets 25c + 2v - 1 and 25c + 2v: YELLOW SKIP is 48 and 49.
        for (int v = ONE; v <= SKIP; ++v) {
            put(colour, static_cast<VornCardValue>(v));
            put(colour, static_cast<VornCardValue>(v));
        }
    }
    for (int i = 0; i < 4; ++i) put(BLACK, WILD_CARD);
    for (int i = 0; i < 4; ++i) put(BLACK, DRAW_FOUR);
    return table;
}

const char* valueName(VornCardValue v) {
    static const char* names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                  "DRAW_TWO", "REVERSE", "SKIP", "WILD_CARD", "DRAW_FOUR"};
    return v >= 0 && v <= DRAW_FOUR ? names[v] : "?";
}

const char* colourName(VornCardColor c) {
    static const char* names[] = {"RED", "YELLOW", "GREEN", "BLUE", "BLACK"};
    return c >= 0 && c <= BLACK ? names[c] : "?";
}

}  // namespace

const std::array<Card, TOTAL_VORN_CARDS>& vornCardTable() {
    // Built on the first call and kept for the whole run, so references to it stay valid.
    static const std::array<Card, TOTAL_VORN_CARDS> table = buildTable();
    return table;
}

std::optional<Card> vornCard(int32_t id) {
    if (!isCardId(id)) return std::nullopt;
    return vornCardTable()[id];
}

Card colouredWildFace(VornCardValue wildValue, int32_t colour) {
    Card face;
    face.type = Type::ACTION_CARD;
    face.cardValue = wildValue == DRAW_FOUR ? DRAW_FOUR : WILD_CARD;
    face.cardColor = colour >= RED && colour <= BLUE ? static_cast<VornCardColor>(colour) : RED;
    return face;
}

std::string describe(const Card& card) {
    return std::string(colourName(card.cardColor)) + " " + valueName(card.cardValue);
}

std::string describeCardId(int32_t id) {
    auto c = vornCard(id);
    return c ? describe(*c) + " (#" + std::to_string(id) + ")" : "no card #" + std::to_string(id);
}

}  // namespace tablaro
