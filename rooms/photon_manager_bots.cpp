// PhotonManager: the master plays for the bots. Each decision raises exactly
// the events a person's client would raise for the same act.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "rooms/bot_rules.h"

namespace tablaro {

// Arms the single timer for bot turns. The old timer is cancelled first, so at most one OnBotsTurn
// is pending. The random delay is drawn even when lastCardDelay replaces it.
void PhotonManager::scheduleBotTurn(int32_t botId, float lastCardDelay) {
    const int d = context().random().range(BOT_DELAY_MIN, BOT_DELAY_MAX);
    const float delay = isLastMoveableCards(botId) ? lastCardDelay : static_cast<float>(d);
    cancelInvoke(multiplayer::TIMER_BOT_TURN);
    invoke(multiplayer::TIMER_BOT_TURN, delay, [this] { OnBotsTurn(); });
}

void PhotonManager::OnBotsTurn() {
    // The size test guards the reads of entries 0, 1 and 3 below: the player, the colour and the
    // card value, which the departure code sets to -1 for a wild card.
    if (!isMaster() || match.IsGameOver || match.highlights.size() != 4) return;
    const int32_t bot = match.highlights[0];
    // A bot plays only while the turn is its own by the rules.
    if (!IsPlayerBot(bot) || match.movingPlayer() != bot) return;
    const std::vector<int32_t> hand = match.handOf(bot);
    const int32_t c = match.highlights[1], v = match.highlights[3];
    BotPass pass = botFirstPass(hand, c, v);
    if (!pass.playable.empty()) {
        setBotCard(hand, pass.chosenColor, pass.bestCount, pass.playable, pass.colorCount);
        return;
    }
    // The second pass sees only the hand, so it does not depend on the highlight. Its cards go on
    // as BLACK, and if it finds none the bot draws.
    pass = botSecondPass(hand);
    if (pass.playable.empty()) {
        DrawCardFromDeck();
        return;
    }
    setBotCard(hand, BLACK, pass.bestCount, pass.playable, pass.colorCount);
}

void PhotonManager::setBotCard(const std::vector<int32_t>& cards, int32_t cardColor,
                               int32_t maxColor, const std::vector<int32_t>& playableCards,
                               const ColorCount& colorCount) {
    // The call is made while the hand still holds two cards, because the play below leaves one.
    if (cards.size() == 2) SayVORNClicked();
    const int32_t card = pickBotCard(playableCards, cardColor, maxColor, context().random());
    auto c = vornCard(card);
    if (!c) return;
    if (!c->isWild()) {
        sendVornCard(card, nullptr);
        return;
    }
    isDrawFourWildCard = c->cardValue == DRAW_FOUR;
    // The flag and the colour are stored before the send, because sendWildCards is passed nothing
    // but the card.
    match.vornPlayerSelectedColor = botWildColour(colorCount);
    sendWildCards(card);
}

void PhotonManager::makeBotChooseColor(int32_t playerId) {
    if (!isMaster()) return;
    onSelectedColor(botColourForHand(match.handOf(playerId)));
}

void PhotonManager::letBotChallengePlayer(int32_t playerId) {
    // The answer is settled now and captured by value, so a change to the hand during the delay
    // does not alter it.
    const bool challenge = botChallengesDrawFour(match.handOf(playerId).size(), context().random());
    const int d = context().random().range(BOT_DELAY_MIN, BOT_DELAY_MAX);
    cancelInvoke(multiplayer::TIMER_BOT_CHALLENGE);
    invoke(multiplayer::TIMER_BOT_CHALLENGE, static_cast<float>(d), [this, challenge] {
        if (challenge)
            ChallengeYesClicked();
        else
            ChallengeNoClicked();
    });
}

}  // namespace tablaro
