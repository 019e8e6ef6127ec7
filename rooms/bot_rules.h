#pragma once
// The bots' decisions as functions of a hand and the highlight, shared by the
// master's bots and by the simulator's drivers of human seats.
#include <utility>
#include <vector>

#include "core/card.h"
#include "platform/engine/random.h"

namespace tablaro {

// An insertion-ordered count per colour.
using ColorCount = std::vector<std::pair<int32_t, int32_t>>;

struct BotPass {
    std::vector<int32_t> playable;  // in the order added
    ColorCount colorCount;
    int32_t chosenColor = RED;
    int32_t bestCount = 0;
};

// First pass: cards of colour c or value v, with the colour that first reached
// the highest count. Second pass (used when the first finds nothing): the wild
// cards, every card of the hand counted by colour, BLACK chosen with the number
// of BLACK cards as its count.
BotPass botFirstPass(const std::vector<int32_t>& hand, int32_t colour, int32_t value);
BotPass botSecondPass(const std::vector<int32_t>& hand);

// setBotCard's choice: the (r + 1)-th playable card of cardColor, r random in
// [0, maxColor); the last such card when the walk ends first; -1 when none.
int32_t pickBotCard(const std::vector<int32_t>& playable, int32_t cardColor, int32_t maxColor,
                    Random& random);
// The colour for a wild: walking the counts in order and skipping BLACK, the first
// colour whose count beats every earlier one; RED when none.
int32_t botWildColour(const ColorCount& colorCount);
// makeBotChooseColor's colour: the hand's colours counted in hand order, BLACK not
// counted; RED for a hand of wilds only.
int32_t botColourForHand(const std::vector<int32_t>& hand);
// letBotChallengePlayer's choice: always against a sender of 10 or more cards,
// else an even chance.
bool botChallengesDrawFour(size_t senderHandSize, Random& random);

// A whole decision for a turn, as a bot makes it.
struct BotMove {
    bool draw = false;
    int32_t card = -1;
    int32_t colour = RED;  // for a wild card
    bool sayVorn = false;  // the hand holds two cards
};
BotMove decideBotMove(const std::vector<int32_t>& hand, int32_t colour, int32_t value, Random& random);

}  // namespace tablaro
