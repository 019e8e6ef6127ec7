// PhotonManager: players who leave or drop, the master role moving to another
// client, the local client losing its connection, and giving up. Before the
// start a leaver frees the seat; once bots take part, or once the match has
// started, a bot takes the leaver's seat with the leaver's name and cards, and
// the master (a new one when the master left) resumes what was left pending.
#include <algorithm>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {
GameMode modeNow() {
    auto* lm = LevelManager::getInstance();
    return lm ? lm->gameMode : GameMode::MULTIPLAYER;
}

void show(GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

void rename(int32_t& field, int32_t from, int32_t to) {
    if (field == from) field = to;
}

// The player a master event names in its first field: the turn and its
// highlight, a draw two's target, the begin card's chooser, a fine, a skip.
int32_t* playerNamedByMaster(uint8_t code, EventContent& content) {
    switch (code) {
        case vorn::PLAYER_TURN:
        case vorn::CHOOSE_COLOR:
        case vorn::PLAYER_SKIPPED: return std::get_if<int32_t>(&content);
        case vorn::DRAW_TWO_CARD:
        case vorn::HIGHLIGHT_CARD:
        case vorn::FINE_PLAYER: {
            auto* a = std::get_if<std::vector<int32_t>>(&content);
            return a && !a->empty() ? &a->front() : nullptr;
        }
        default: return nullptr;
    }
}
}  // namespace

void PhotonManager::readLeaversAsTheirBots(uint8_t code, EventContent& content) const {
    int32_t* named = playerNamedByMaster(code, content);
    if (!named) return;
    if (auto it = botInPlaceOf_.find(*named); it != botInPlaceOf_.end()) *named = it->second;
}

void PhotonManager::onMemberLeft(const rooms::Member& leaver) {
    const int32_t id = leaver.playerId;
    logLine(cat("member ", id, " left the room"));
    if (match.IsGameOver || match.matchDecided) return;
    ++departuresSeen;
    const bool started = match.IsGameStarted;
    auto restartBotTimer = [this] {
        cancelInvoke(multiplayer::TIMER_BOTS);
        invoke(multiplayer::TIMER_BOTS, static_cast<float>(BOTS_START_TIME), [this] { onlinePlayersNotFound(); });
    };
    auto freeSeat = [&] {
        playSound(AudioManager::PLAYER_LEFT);
        removeCard(match.vornPlayers, id);
        HandlePlayerDisconnect(id);
    };
    switch (modeNow()) {
        case GameMode::MULTIPLAYER:
            if (!started && !OfflinePlayerAdded) {
                freeSeat();
                if (isNewMaster) restartBotTimer();
                return;
            }
            if (!started && isNewMaster) restartBotTimer();
            HandlePlayerDisconnetWithBots(id);
            return;
        case GameMode::JOIN_ROOM:
        case GameMode::CREATE_ROOM:
            if (!started)
                freeSeat();
            else
                HandlePlayerDisconnetWithBots(id);
            return;
        default:
            return;
    }
}

void PhotonManager::HandlePlayerDisconnect(int32_t leaver) {
    const int slot = getPlayerIndex(leaver);
    if (slot >= 0) {
        for (size_t i = static_cast<size_t>(slot); i + 1 < gamePlayers.size(); ++i) gamePlayers[i] = gamePlayers[i + 1];
        if (!gamePlayers.empty()) gamePlayers.back() = GamePlayer{};
        playerIndex = getPlayersCount();
    }
    auto* r = room();
    if (!r || !r->isMasterClient()) {
        redrawSeatViews();
        return;
    }
    if (nonMasterCanStartGame) return;
    if (r->playerCount() <= 1) {
        // Alone again: the empty seats search, and newcomers can find the room.
        for (size_t k = 1; k < playerViews.size(); ++k) clearSeatView(static_cast<int>(k));
        if (searchingPanel) searchingPanel->setActive(true);
        if (searchingMessage) searchingMessage->text = SEARCHING_FOR_PLAYERS;
        // A private room stays hidden: friends find it by its code.
        if (modeNow() == GameMode::MULTIPLAYER) r->setRoomVisible(true);
        r->setRoomOpen(true);
        if (playWithFriend) playWithFriend->setActive(false);
    } else {
        redrawSeatViews();
    }
}

void PhotonManager::HandlePlayerDisconnetWithBots(int32_t leaver) {
    const int k = match.seatOf(leaver);
    if (k < 0 || IsPlayerBot(leaver)) return;
    const int32_t bot = vorn::BOT_PLAYER_1_ID + 10 * k;
    match.vornPlayers[static_cast<size_t>(k)] = bot;
    OfflinePlayer identity;
    identity.name = getPlayerName(leaver);
    if (auto info = gamePlayerInfos.find(leaver); info != gamePlayerInfos.end() && identity.name.empty())
        identity.name = info->second.playerName;
    vornOfflinePlayers[bot] = identity;
    botInPlaceOf_[leaver] = bot;
    logLine(cat("bot ", bot, " takes the seat of ", leaver));
    // What this client would raise as a new master goes to the bot too.
    for (OutgoingEvent& e : owedMasterEvents_) readLeaversAsTheirBots(e.code, e.content);
    if (!match.IsGameStarted) return;

    // Every client moves the same state to the bot at the same point of the
    // room's order, so the copies stay equal.
    if (auto hand = match.vornPlayersCard.find(leaver); hand != match.vornPlayersCard.end()) {
        match.vornPlayersCard[bot] = std::move(hand->second);
        match.vornPlayersCard.erase(leaver);
    }
    if (auto info = gamePlayerInfos.find(leaver); info != gamePlayerInfos.end()) {
        gamePlayerInfos[bot] = info->second;
        gamePlayerInfos.erase(leaver);
    }
    if (!match.highlights.empty()) rename(match.highlights[0], leaver, bot);
    const bool hadTurn = match.turnPlayerId == leaver;
    rename(match.turnPlayerId, leaver, bot);
    rename(match.draw4SentPlayerId, leaver, bot);
    rename(match.challengeVornPlayerId, leaver, bot);
    rename(match.lastChallengedPlayerId, leaver, bot);
    rename(match.colorChooserPlayerId, leaver, bot);
    rename(match.gameFinishedPlayerId, leaver, bot);
    rename(drawFourSender_, leaver, bot);
    if (muteStates.erase(leaver)) muteStates[bot] = true;
    if (mutingPlayerId == leaver) mutingPlayerId = bot;

    if (!isMaster()) return;
    const bool handOver = isNewMaster;
    if (handOver) {
        isNewMaster = false;
        ++masterHandOvers;
    }
    const int32_t moving = match.movingPlayer();
    // The begin card's colour is still to be chosen by the seat that left.
    if (match.isBeginWildCard && match.colorChooserPlayerId == bot) {
        match.colorChooserPlayerId = NO_PLAYER;
        match.isBeginWildCard = false;
        makeBotChooseColor(bot);
        return;
    }
    // What the old master owed the table on its last receipts (a turn to
    // announce, a draw two to hand over) is raised now.
    if (handOver && !owedMasterEvents_.empty()) {
        std::vector<OutgoingEvent> owed = std::move(owedMasterEvents_);
        owedMasterEvents_.clear();
        logLine(cat("the new master raises ", owed.size(), " owed event(s)"));
        raiseAll(owed);
        return;
    }
    if (!IsPlayerBot(moving) || (!hadTurn && !handOver && !drawFourAnswerDue_)) {
        if (handOver && match.turnPlayerId != moving && match.highlights.size() == 4 && !drawFourAnswerDue_) {
            // The turn the old master did not announce.
            const Card& top = match.currentVornCard;
            const int32_t value = top.isWild() ? -1 : top.cardValue;
            raise(vorn::PLAYER_TURN, moving);
            raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{moving, top.cardColor, Card::CONSIDER_COLOR, value});
        }
        return;
    }
    // A bot is to act, and its pending call was the leaver's or the old master's.
    if (drawFourAnswerDue_) {
        drawFourPending_ = true;
        letBotChallengePlayer(match.draw4SentPlayerId);
        return;
    }
    if (match.highlights.size() == 4 && match.highlights[0] == moving) {
        cancelInvoke(multiplayer::TIMER_BOT_TURN);
        OnBotsTurn();
    } else if (handOver) {
        const Card& top = match.currentVornCard;
        const int32_t value = top.isWild() ? -1 : top.cardValue;
        raise(vorn::PLAYER_TURN, moving);
        raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{moving, top.cardColor, Card::CONSIDER_COLOR, value});
    }
}

void PhotonManager::onMasterSwitched(const rooms::Member& newMaster) {
    isNewMaster = isLocal(newMaster.playerId);
    logLine(cat("master is now ", newMaster.playerId));
}

void PhotonManager::onConnectionLost(const std::string& why) {
    logLine("disconnected: " + why);
    if (leaveRoom || match.IsGameOver) return;
    if (match.IsGameStarted || modeNow() != GameMode::CREATE_ROOM) {
        if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::PLAY_TICK);
        if (playerViews.size() > 4) {
            if (playerViews[2].profileAnim) playerViews[2].profileAnim->setBool("searching", false);
            if (playerViews[4].profileAnim) playerViews[4].profileAnim->setBool("searching", false);
        }
        cancelInvoke(multiplayer::TIMER_BOT_TURN);
        cancelInvoke(multiplayer::TIMER_BOT_CHALLENGE);
        cancelInvoke(multiplayer::TIMER_BOTS);
        cancelInvoke(multiplayer::TIMER_ADD_BOT);
        isVornPlayerTurn = false;
        show(noInternetPanel, true);
        return;
    }
    // A private host before the start enters its room again by the same code.
    playerIndex = 0;
    Connect();
}

void PhotonManager::NoInternetOkClicked() {
    playSound(AudioManager::PLAY_CLICK);
    leaveRoom = true;
    context().scenes().loadScene("menu");
    if (showBannerAd) showBannerAd();
    if (showInterstitialAd) showInterstitialAd();
}

void PhotonManager::NoInternetOfflineClicked() {
    playSound(AudioManager::PLAY_CLICK);
    leaveRoom = true;
    context().scenes().loadScene("offline");
}

void PhotonManager::onLocalLeftRoom() {
    logLine("left the room");
    if (modeNow() != GameMode::CREATE_ROOM) return;
    removeCard(match.vornPlayers, thisPlayerId);
    for (GamePlayerView& v : playerViews) {
        if (!v.name) continue;
        v.name->text.clear();
        if (v.pic) v.pic->gameObject().setActive(false);
        if (v.profileAnim) v.profileAnim->setBool("searching", true);
    }
}

// ---------------------------------------------------------------- the table menu and the quit dialog

void PhotonManager::OnMenuClick() {
    playSound(AudioManager::PLAY_CLICK);
    if (match.IsGameStarted && quitMenuText) quitMenuText->text = "Give Up";
    show(quitMenuPanel, true);
}

void PhotonManager::OnMenuOutsideClick() { show(quitMenuPanel, false); }

void PhotonManager::OnMenuQuitClick() {
    playSound(AudioManager::PLAY_CLICK);
    show(quitMenuPanel, false);
    QuitGame();
}

void PhotonManager::OnMenuCancelClick() {
    playSound(AudioManager::PLAY_CLICK);
    show(quitMenuPanel, false);
}

void PhotonManager::QuitGame() {
    playSound(AudioManager::PLAY_CLICK);
    if (match.IsGameStarted) {
        auto* lm = LevelManager::getInstance();
        const int stake = lm ? lm->gameBet : 0;
        if (quitMessage) quitMessage->text = "Do you want to Give Up?";
        if (quitSubMessage) quitSubMessage->text = "You will lose " + std::to_string(stake) + " bet coins";
        if (quitButton) quitButton->text = "Give Up";
        if (quitMenuText) quitMenuText->text = "Give Up";
    }
    show(quitPanel, true);
}

void PhotonManager::QuitCancelClicked() {
    playSound(AudioManager::PLAY_CLICK);
    show(quitPanel, false);
}

void PhotonManager::QuitOkClicked() {
    playSound(AudioManager::PLAY_CLICK);
    LeaveAndGoHome();
}

void PhotonManager::LeaveAndGoHome() {
    playSound(AudioManager::PLAY_CLICK);
    if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::GAME_OVER);
    leaveRoom = true;
    cancelInvoke();
    isVornPlayerTurn = false;
    if (auto* r = room()) r->leaveRoom();
    GoBackToMenu();
}

void PhotonManager::GoBackToMenu() {
    if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::PLAY_TICK);
    context().scenes().loadScene("menu");
    if (showBannerAd) showBannerAd();
    if (!isRewarded && showInterstitialAd) showInterstitialAd();
}

}  // namespace tablaro
