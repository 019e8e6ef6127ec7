// PhotonManager: the one-card call, the missing-call challenge with its fine,
// and the draw-four challenge with its three outcomes.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/play_rules.h"
#include "core/turn_rules.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"

namespace tablaro {

// Raises the last-card call and the answers to a draw-four as events, and applies them to match
// when they are received. challengeVornPlayerId has two meanings in turn: SayVORNClicked and
// receiveSayVorn store who called, while CanChallengeVornPlayer either uses that call up or stores
// who failed to make it. The call therefore has to be recorded before the card that leaves one in
// hand is processed. receivePushedWildFour arms drawFourPending_ on the client that must answer;
// ChallengeNoClicked or ChallengeYesClicked disarms it, so one draw-four gets one answer.
void PhotonManager::SayVORNClicked() {
    const int32_t m = match.movingPlayer();
    match.challengeVornPlayerId = m;
    if (vornButton) vornButton->setActive(false);
    raise(vorn::SAY_VORN, m);
    sendVornMessage("VORN", m);
}

void PhotonManager::sendVornMessage(const std::string& text, int32_t player) {
    // Player 3 gives "VORN:3". receiveVornMessage cuts at the first colon, so the text itself must
    // not contain one.
    raise(vorn::SEND_VORN_MESSAGE, text + ":" + std::to_string(player));
}

// Expects the hand after the laid card was removed, so a size of 1 means the call was due with
// that card. If the record names this player the call was made; otherwise the player is recorded
// as open to a challenge.
void PhotonManager::CanChallengeVornPlayer(int32_t player, const std::vector<int32_t>& hand) {
    if (hand.size() != 1) return;
    if (player == match.challengeVornPlayerId) {
        match.challengeVornPlayerId = NO_PLAYER;  // the call is used up
        return;
    }
    match.challengeVornPlayerId = player;
    const int32_t m = match.movingPlayer();
    // The master alone acts for a bot, so the challenge is not raised once per client.
    if (IsPlayerBot(m) && isMaster()) {
        ChallengeVornPlayer();  // the bot catches the missing call at once
    } else if (!isLocal(player)) {
        if (challengeButton) challengeButton->setActive(true);
        // Without the cancel, a timer left from an earlier missed call could hide the button
        // before its new 5 seconds are over.
        cancelInvoke(multiplayer::TIMER_HIDE_CHALLENGE);
        invoke(multiplayer::TIMER_HIDE_CHALLENGE, 5.0f, [this] { HideChallengeButton(); });
    }
}

void PhotonManager::ChallengeVornPlayer() {
    if (challengeButton) challengeButton->setActive(false);
    // A record cleared meanwhile names nobody; such a challenge would change nothing.
    if (match.challengeVornPlayerId == NO_PLAYER) return;
    // The payload names the player who missed the call, not the challenger; receiveChallenge fines
    // that id.
    raise(vorn::CHALLENGE_VORN_PLAYER, match.challengeVornPlayerId);
}

void PhotonManager::HideChallengeButton() {
    if (challengeButton) challengeButton->setActive(false);
}

void PhotonManager::FinePlayer(int32_t player) {
    if (!isMaster()) return;
    // Player 2 fined with cards 17 and 40 is sent as {2, 17, 40}, which receiveFine splits again.
    std::vector<int32_t> cards = drawTwoCards();
    cards.insert(cards.begin(), player);
    raise(vorn::FINE_PLAYER, cards);
}

void PhotonManager::ChallengeNoClicked() {
    if (challengePanel) challengePanel->setActive(false);
    // A second click, or an answer that comes after the first, ends here and draws no more cards.
    if (!drawFourPending_) return;
    drawFourPending_ = false;
    const int32_t t = match.movingPlayer();
    std::vector<int32_t> cards = drawFourCards();
    // The views of the local player's own cards are made here, because receiveDrawnCards adds
    // views for other seats only.
    if (isLocal(t)) {
        for (int32_t c : cards)
            if (GameObject* view = makeLocalCardView(c)) RePositionVornCards(view);
        startAnimateCardFromDeckToPlayer();
    }
    cards.insert(cards.begin(), t);
    raise(vorn::NO_CHALLENGE, cards);
    match.hasSameColorCards = NOT_SET;
}

void PhotonManager::ChallengeYesClicked() {
    if (challengePanel) challengePanel->setActive(false);
    if (!drawFourPending_) return;
    drawFourPending_ = false;
    const int32_t t = match.movingPlayer();
    // The value was worked out by the sender: 0 means the challenge fails and the challenger draws
    // six, 1 means the sender takes four and the challenger keeps the turn.
    if (match.hasSameColorCards == 0) {
        std::vector<int32_t> cards = drawSixCards();
        if (isLocal(t)) {
            for (int32_t c : cards)
                if (GameObject* view = makeLocalCardView(c)) RePositionVornCards(view);
            startAnimateCardFromDeckToPlayer();
        }
        cards.insert(cards.begin(), t);
        raise(vorn::DRAW_SIX_CARDS, cards);
    } else if (match.hasSameColorCards == 1 && match.draw4SentPlayerId != NO_DRAW_FOUR_SENDER) {
        std::vector<int32_t> cards = drawFourCards();
        // The id in front is the draw-four's sender, not the mover. No views are made here, since
        // receiveFine makes them for the owner.
        cards.insert(cards.begin(), match.draw4SentPlayerId);
        raise(vorn::DRAW_FOUR_CARDS, cards);
        if (isLocal(t)) {
            isVornPlayerTurn = true;
            match.turnPlayerId = t;
            if (cardHighlights) cardHighlights->setActive(true);
            movePlayableCardsUp(match.currentVornCard.cardValue, match.currentVornCard.cardColor);
        }
    }
    match.hasSameColorCards = NOT_SET;
    match.draw4SentPlayerId = NO_DRAW_FOUR_SENDER;
}

// Takes {player, card, colour, held} as sendWildCards builds it, where held becomes
// hasSameColorCards.
void PhotonManager::receivePushedWildFour(const std::vector<int32_t>& a) {
    const int32_t id = a[0], card = a[1], colour = a[2];
    dropLoader();
    match.draw4SentPlayerId = id;
    match.vornPlayerSelectedColor = colour;
    match.hasSameColorCards = a[3];
    setHighlighter(id, false);
    match.vornDiscardPile.push_back(card);
    removeCard(match.mutableHand(id), card);
    match.currentVornCard = colouredWildFace(DRAW_FOUR, colour);
    // The local sender already started its own animation in OnColorSelected.
    if (!isLocal(id)) {
        if (!IsPlayerBot(id)) playSound(AudioManager::PLAY_PLACE_CARD);
        if (GameObject* view = showOtherSeatCard(id, card)) {
            isDrawFourWildCard = true;
            invoke(multiplayer::TIMER_SHAKE_CAMERA, CAMERA_SHAKE_DELAY, [this] { shakeCamera(); });
            pushedCard = view;
            wildMotionColour_ = colour;
            startAnimateWildCardToDiscardPile();
            playSound(AudioManager::WILD_CARD);
        }
    }
    const auto& hand = match.handOf(id);
    if (hand.empty()) {
        match.matchDecided = true;
        GameOver(id);
        return;
    }
    // The turn has to move on before movingPlayer() is read below, so that t is the player who
    // must answer.
    updateGamePlayerIndex(match);
    CanChallengeVornPlayer(id, hand);
    const int32_t t = match.movingPlayer();
    setHighlighter(t, true);
    if (GamePlayerInfo* info = seatInfo(t)) currentLoader = info->playerLoader;
    startTurnTimer(t);
    // Cleared first so that a flag left from an earlier draw-four cannot stay armed on a client
    // that has nothing to answer.
    drawFourPending_ = false;
    drawFourSender_ = id;
    drawFourHeld_ = a[3];
    if (isLocal(t)) {
        drawFourPending_ = true;
        if (challengePanel) challengePanel->setActive(true);
    } else if (IsPlayerBot(t) && isMaster()) {
        drawFourPending_ = true;
        letBotChallengePlayer(id);
    }
}

void PhotonManager::receiveDrawFour(const std::vector<int32_t>& a) {
    if (challengeMessage) challengeMessage->text = "CHALLENGE SUCCESSFUL";
    if (challengeAnimator) challengeAnimator->setTrigger("show_challenge");
    ShowVornMessage("DRAW 4 CARDS");
    receiveFine(a);
    // The target keeps the turn and plays on the coloured draw-four face. Every
    // client stores the same highlight, so the copies stay equal.
    const int32_t t = match.movingPlayer();
    match.highlights = highlightFor(t, match.currentVornCard.cardColor, DRAW_FOUR);
    if (IsPlayerBot(t) && isMaster()) scheduleBotTurn(t, 2.0f);
}

void PhotonManager::receiveFine(const std::vector<int32_t>& a) {
    const int32_t id = a[0];
    std::vector<int32_t> cards(a.begin() + 1, a.end());
    // The match copy is updated on each receiving client; only the views differ, with faces for
    // the owner and card backs for the others.
    giveCardsFromDrawPile(match, id, cards);
    if (isLocal(id)) {
        for (int32_t c : cards)
            if (GameObject* view = makeLocalCardView(c)) RePositionVornCards(view);
        startAnimateCardFromDeckToPlayer();
    } else {
        addFaceDownCards(id, static_cast<int>(cards.size()));
        startAnimateCardFromDeckToOtherPlayer();
    }
}

void PhotonManager::receiveDrawnCards(uint8_t code, const std::vector<int32_t>& a) {
    if (code == vorn::DRAW_SIX_CARDS) {
        if (challengeMessage) challengeMessage->text = "CHALLENGE FAILED";
        if (challengeAnimator) challengeAnimator->setTrigger("show_challenge");
        ShowVornMessage("DRAW 6 CARDS");
    } else {
        ShowVornMessage("DRAW 4 CARDS");
    }
    const int32_t id = a[0];
    setHighlighter(id, false);
    dropLoader();
    if (!isLocal(id)) {
        // The id in front is not a card: seven entries mean six card backs.
        addFaceDownCards(id, static_cast<int>(a.size()) - 1);
        startAnimateCardFromDeckToOtherPlayer();
    }
    raiseMaster(handleDrawnCards(match, a));
}

void PhotonManager::receiveSayVorn(int32_t id) {
    match.challengeVornPlayerId = id;
    if (challengeButton) challengeButton->setActive(false);
    if (cameraAnim) cameraAnim->setTrigger("zoom");
    ShowVornMessage("VORN");
    playSound(AudioManager::VORN);
}

void PhotonManager::receiveChallenge(int32_t id) {
    if (challengeButton) challengeButton->setActive(false);
    match.challengeVornPlayerId = NO_PLAYER;
    // Several clients may challenge the same missed call, and only the first event leads to a
    // fine. receivePushedCard clears this id, so a later miss can be fined again.
    if (id == match.lastChallengedPlayerId) return;  // fined already
    match.lastChallengedPlayerId = id;
    FinePlayer(id);
}

void PhotonManager::receiveVornMessage(const std::string& text) {
    auto colon = text.find(':');
    auto id = parseVornMessage(text);
    // A text without a readable id is dropped.
    if (id) ChatVornMessage(text.substr(0, colon), *id);
}

}  // namespace tablaro
