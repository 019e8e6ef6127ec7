/*
 * Chooses a bot's move from its hand and the current colour and value. decideBotMove tries
 * botFirstPass for matching cards, falls back to botSecondPass for wilds, and draws when both find
 * nothing. The pass result carries the chosen colour and its count to pickBotCard, and the colour
 * counts to botWildColour.
 */
#include "rooms/bot_rules.h"

namespace tablaro {

namespace {
// The reference points into the vector, so use it before the next call, which may append and move
// the entries.
int32_t& countOf(ColorCount& counts, int32_t colour) {
    for (auto& [c, n] : counts)
        if (c == colour) return n;
    counts.emplace_back(colour, 0);
    return counts.back().second;
}
}  // namespace

BotPass botFirstPass(const std::vector<int32_t>& hand, int32_t colour, int32_t value) {
    BotPass pass;
    for (int32_t id : hand) {
        auto c = vornCard(id);
        if (!c || (c->cardColor != colour && c->cardValue != value)) continue;
        pass.playable.push_back(id);
        int32_t& n = countOf(pass.colorCount, c->cardColor);
        // Strictly greater, so a tie keeps the earlier leader: playable colours red, blue, blue,
        // red choose blue, which reached 2 first.
        if (++n > pass.bestCount) {
            pass.bestCount = n;
            pass.chosenColor = c->cardColor;
        }
    }
    return pass;
}

BotPass botSecondPass(const std::vector<int32_t>& hand) {
    BotPass pass;
    pass.chosenColor = BLACK;
    for (int32_t id : hand) {
        auto c = vornCard(id);
        if (!c) continue;
        if (c->isWild()) {
            pass.playable.push_back(id);
            ++pass.bestCount;
        }
        // Counts the whole hand, not just the wilds, so that botWildColour can later name the
        // bot's commonest colour.
        ++countOf(pass.colorCount, c->cardColor);
    }
    return pass;
}

int32_t pickBotCard(const std::vector<int32_t>& playable, int32_t cardColor, int32_t maxColor,
                    Random& random) {
    const int r = random.range(0, maxColor);
    int seen = 0;
    int32_t last = -1;
    for (int32_t id : playable) {
        auto c = vornCard(id);
        if (!c || c->cardColor != cardColor) continue;
        last = id;
        // With r = 1 the first match leaves seen at 1 and the second is returned.
        if (seen++ == r) return id;
    }
    return last;
}

int32_t botWildColour(const ColorCount& colorCount) {
    int32_t best = RED, bestCount = 0;
    for (const auto& [colour, n] : colorCount) {
        if (colour == BLACK) continue;
        if (n > bestCount) {
            bestCount = n;
            best = colour;
        }
    }
    return best;
}

int32_t botColourForHand(const std::vector<int32_t>& hand) {
    ColorCount counts;
    for (int32_t id : hand)
        if (auto c = vornCard(id); c && c->cardColor != BLACK) ++countOf(counts, c->cardColor);
    return botWildColour(counts);
}

bool botChallengesDrawFour(size_t senderHandSize, Random& random) {
    if (senderHandSize >= 10) return true;
    // The range excludes its upper end, so this draws 0 or 1.
    return random.range(0, 2) == 1;
}

BotMove decideBotMove(const std::vector<int32_t>& hand, int32_t colour, int32_t value, Random& random) {
    BotMove move;
    BotPass pass = botFirstPass(hand, colour, value);
    if (pass.playable.empty()) pass = botSecondPass(hand);
    if (pass.playable.empty()) {
        move.draw = true;
        return move;
    }
    // Tested on the hand before the card leaves it, so two cards here means one afterwards.
    move.sayVorn = hand.size() == 2;
    move.card = pickBotCard(pass.playable, pass.chosenColor, pass.bestCount, random);
    // The counts belong to the pass that supplied the card: playable cards after the first, the
    // whole hand after the second.
    if (auto c = vornCard(move.card); c && c->isWild()) move.colour = botWildColour(pass.colorCount);
    return move;
}

}  // namespace tablaro
