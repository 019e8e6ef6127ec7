// PhotonManager: the end of the match. Every client ranks the seats from its
// own copy of the hands and credits only its own player: coins and XP by
// place, the rate-us prompt for a winner, the rewarded-video offers. The
// choices are the pure functions of core/results.h.
#include <memory>
#include <string>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/results.h"
#include "core/results_scene.h"
#include "core/rewarded_video_offers.h"
#include "platform/engine/context.h"
#include "platform/share/share_sheet.h"
#include "profile/coins.h"
#include "profile/leader_board_manager.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

// Takes the stake at the start of a match and, at its end, ranks the seats, pays the local player
// and opens the result panel after a delay. GameOver calls the four place methods in order; each
// takes its player out of match.vornPlayers, so the next chooses among those left, and adds the id
// to finishedPlaces, which showVornGameOver reads for the title. Coins are written to the stored
// preferences first, and the new balance is then passed to the leader board if there is one.
// Without a LevelManager the bet counts as 0.
int32_t currentBet() {
    LevelManager* levels = LevelManager::getInstance();
    return levels ? levels->gameBet : 0;
}

void show(GameObject* object, bool on) {
    if (object) object->setActive(on);
}

void setText(Label* label, const std::string& text) {
    if (label) label->text = text;
}

// The seat picture glides to its podium marker: every frame the fraction
// (time since start / duration) of the way from where it started.
void moveToPodium(PhotonManager& pm, int32_t playerId, GameObject* marker) {
    GamePlayerInfo* info = pm.seatInfo(playerId);
    if (!info || !info->view || !marker) return;
    GameObject* view = info->view;
    const Vec3 from = view->position();
    // A duration of zero or less would otherwise be a divisor below; the tiny value makes the
    // picture arrive on the first step that has any length.
    const float duration = pm.PODIUM_MOTION_TIME > 0 ? pm.PODIUM_MOTION_TIME : 0.0001f;
    // The scheduler copies a step before each call, so the clock lives outside it.
    auto clock = std::make_shared<float>(0.0f);
    pm.startStep([view, marker, from, duration, clock](float dt) {
        // Either object may be destroyed while the motion runs; returning false ends it.
        if (view->destroyed() || marker->destroyed()) return false;
        *clock += dt;
        if (*clock >= duration) {
            // The last step rarely hits the duration exactly, so the picture is set on the marker
            // itself.
            view->setPosition(marker->position());
            return false;
        }
        // With a duration of 2 s and 0.5 s gone, the picture is a quarter of the way. The marker
        // is read anew at each step, so a marker that moves is followed.
        view->setPosition(Vec3::lerp(from, marker->position(), *clock / duration));
        return true;
    });
}

}  // namespace

void PhotonManager::showPrizeTable() {
    const auto coins = prizeCoinTexts(currentBet());
    // Stops at the shorter of labels and texts, so a scene with fewer labels is filled as far as
    // it goes.
    for (size_t i = 0; i < winningCoins.size() && i < coins.size(); ++i) setText(winningCoins[i], coins[i]);
    PlaceXp xp;
    // Without a leader board the default values of PlaceXp are shown.
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance())
        xp = {board->WIN_MATCH_XP, board->WIN_MATCH_XP_2, board->WIN_MATCH_XP_3, board->WIN_MATCH_XP_4};
    const auto xps = prizeXpTexts(xp);
    for (size_t i = 0; i < winningXps.size() && i < xps.size(); ++i) setText(winningXps[i], xps[i]);
}

void PhotonManager::deductBetCoins() {
    Prefs& prefs = context().prefs();
    const int32_t coins = prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT);
    const int32_t bet = currentBet();
    // Cleared first, so that a refused stake leaves 0 and not the amount of an earlier match.
    betTaken = 0;
    const auto after = balanceAfterStake(coins, bet);
    // No value means the stake cannot be taken; the stored balance stays as it is and the game
    // goes on.
    if (!after) {
        logLine(cat("stake ", bet, " not taken: the balance is ", coins));
        return;
    }
    prefs.setInt(prefkeys::COINS, *after);
    betTaken = bet;
    logLine(cat("stake ", bet, " taken, balance ", *after));
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->UpdatePlayerCoins(*after);
}

// Lets the timer set by receivePushedCard end the match with the winner stored there.
void PhotonManager::ShowGameOver() { GameOver(match.gameFinishedPlayerId); }

void PhotonManager::GameOver(int32_t winnerId) {
    // The end can be reached more than once, and a second pass would rank the remaining seats
    // again and pay twice.
    if (match.IsGameOver) return;
    match.IsGameOver = true;
    isVornPlayerTurn = false;
    // A bot's turn or challenge still waiting on a timer would otherwise act in a finished match.
    cancelInvoke(multiplayer::TIMER_BOT_TURN);
    cancelInvoke(multiplayer::TIMER_BOT_CHALLENGE);
    logLine(cat("game over: ", winnerId, " emptied the hand"));

    playSound(AudioManager::GAME_OVER);
    show(quitMenuPanel, false);
    show(chatButton, false);
    for (GameObject* rank : VorngameOverRanks) show(rank, true);
    show(gameOverPanel, true);
    show(gameOverParticle, true);
    if (gameOverParticle)
        if (auto* effect = gameOverParticle->getComponent<ParticleEffect>()) effect->play();
    // The panel opens later, by which time the places below have been filled in.
    invoke(multiplayer::TIMER_SHOW_VORN_GAME_OVER, SHOW_GAME_OVER_SCREEN, [this] { showVornGameOver(); });

    finishedPlaces.clear();
    showFirstWinner(winnerId);
    showSecondWinner(winnerId);
    showThirdWinner();
    showFourthWinner();
    logLine(cat("places: ", finishedPlaces.size()));
}

void PhotonManager::showFirstWinner(int32_t winner) {
    moveToPodium(*this, winner, firstPlayerPosition);
    // removeCard serves here to take a player id out of the seat list, not a card.
    removeCard(match.vornPlayers, winner);
    finishedPlaces.push_back(winner);
    // Each client ranks the winner, but only the winner's own client goes on to pay.
    if (!isLocal(winner)) return;
    const int32_t coins = coinsForPlace(1, currentBet());
    setText(vornCoins, std::to_string(coins));
    rewardPlayer(coins);
    if (LevelManager* levels = LevelManager::getInstance()) levels->showRateUs();
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) {
        setText(vornXps, std::to_string(board->WIN_MATCH_XP));
        board->UpdatePlayerXp(board->WIN_MATCH_XP);
    }
}

void PhotonManager::showSecondWinner(int32_t winner) {
    const int32_t second = chooseNextPlace(match.vornPlayers, winner, match.vornPlayersCard);
    // Nobody is left to rank, so the place stays empty and finishedPlaces stays shorter.
    if (second == NO_PLAYER) return;
    moveToPodium(*this, second, secondPlayerPosition);
    removeCard(match.vornPlayers, second);
    finishedPlaces.push_back(second);
    if (!isLocal(second)) return;
    const int32_t coins = coinsForPlace(2, currentBet());
    setText(vornCoins, std::to_string(coins));
    rewardPlayer(coins);
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) {
        setText(vornXps, std::to_string(board->WIN_MATCH_XP_2));
        board->UpdatePlayerXp(board->WIN_MATCH_XP_2);
    }
}

void PhotonManager::showThirdWinner() {
    // The first two are already out of the list, so no id has to be passed over.
    const int32_t third = chooseNextPlace(match.vornPlayers, NO_PLAYER, match.vornPlayersCard);
    if (third == NO_PLAYER) return;
    if (isLocal(third)) {
        const int32_t coins = coinsForPlace(3, currentBet());
        setText(vornCoins, std::to_string(coins));
        rewardPlayer(coins);
        if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) {
            board->UpdatePlayerXp(board->WIN_MATCH_XP_3);
            setText(vornXps, std::to_string(board->WIN_MATCH_XP_3));
        }
    }
    moveToPodium(*this, third, thirdPlayerPosition);
    removeCard(match.vornPlayers, third);
    finishedPlaces.push_back(third);
}

void PhotonManager::showFourthWinner() {
    // With three seats, the three calls before this one have emptied the list.
    if (match.vornPlayers.empty()) return;
    // Whoever remains is last, so the hands need not be compared.
    const int32_t fourth = match.vornPlayers.front();
    if (isLocal(fourth)) {
        // The last place wins no coins: rewardPlayer is not called, and a rewarded video is
        // offered instead.
        setText(vornCoins, "0");
        ShowRewardVideoUI();
        if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) {
            board->UpdatePlayerXp(board->WIN_MATCH_XP_4);
            setText(vornXps, std::to_string(board->WIN_MATCH_XP_4));
        }
    }
    moveToPodium(*this, fourth, fourthPlayerPosition);
    removeCard(match.vornPlayers, fourth);
    finishedPlaces.push_back(fourth);
}

void PhotonManager::rewardPlayer(int32_t coins) {
    // Kept for ShareScore, which names the amount in its text.
    wonCoins = coins;
    const int32_t balance = creditStoredCoins(context().prefs(), coins);
    logLine(cat("credited ", coins, " coins, balance ", balance));
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->UpdatePlayerCoins(balance);
}

void PhotonManager::showVornGameOver() {
    // The title says the local player's place; SHARE shows only where there is a share sheet.
    if (vornGameOverPanel) {
        // Stays 0 if the local player is not among the places. With places {4, 2, 7} and local
        // player 2, the index is 1 and the place 2.
        int place = 0;
        for (size_t i = 0; i < finishedPlaces.size(); ++i)
            if (isLocal(finishedPlaces[i])) place = static_cast<int>(i) + 1;
        if (GameObject* title = vornGameOverPanel->find(multiplayer::RESULT_PLACE))
            if (auto* l = title->getComponent<Label>()) l->text = resultPlaceText(place);
        show(vornGameOverPanel->find(multiplayer::SHARE_SCORE_BUTTON),
             shareText || context().service<ShareSheet>() != nullptr);
    }
    show(VorngameOverParticle, true);
    if (VorngameOverParticle)
        if (auto* effect = VorngameOverParticle->getComponent<ParticleEffect>()) effect->play();
    show(vornGameOverPanel, true);
}

void PhotonManager::ShowRewardVideoUI() {
    show(doubleCoinsUI, false);
    show(rewardedVideoUI, true);
    if (auto* ads = context().service<RewardedVideoOffers>()) setText(watchAddMessage, watchVideoMessage(ads->watchAdCoins()));
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance())
        setText(watchApXp, xpText(board->REWARDED_AD_XP));
}

void PhotonManager::DoubleRewardCoins() {
    playSound(AudioManager::PLAY_CLICK);
    auto* ads = context().service<RewardedVideoOffers>();
    // A missing service and a video that could not be shown are treated alike: both open the retry
    // panel.
    if (!ads || !ads->showRewardedVideoToDoubleCoins()) showRewardedReTryPanel();
}

void PhotonManager::ShowRewardedVideo() {
    playSound(AudioManager::PLAY_CLICK);
    auto* ads = context().service<RewardedVideoOffers>();
    if (!ads || !ads->showRewardedVideo()) showRewardedReTryPanel();
}

void PhotonManager::rewardedDialogRetryClicked() {
    // Closed before the retry, so a panel opened again by a new failure is not hidden by this
    // call.
    show(adRewardedRetryPanel, false);
    if (auto* ads = context().service<RewardedVideoOffers>()) ads->RetryRewardedVideo();
}

void PhotonManager::rewardedDialogOkClicked() {
    isRewarded = true;
    show(adRewardedPanel, false);
}

void PhotonManager::showDoubledCoins(int32_t xp) {
    // The amount is read back from the result label, as the panel shows it;
    // a label that holds no number doubles nothing.
    int32_t shown = 0;
    if (vornCoins) {
        try {
            size_t used = 0;
            const long long v = std::stoll(vornCoins->text, &used);
            // The whole text must be a number: "250 coins" parses as 250 but uses only 3 of 9
            // characters, so it counts as 0.
            if (used == vornCoins->text.size()) shown = saturatingAdd(0, v);
        } catch (const std::exception&) {
            // std::stoll throws for text that does not start with a number and for one too large
            // for its type.
            shown = 0;
        }
    }
    const int32_t credit = doubledCoinsCredit(shown);
    // rewardPlayer has already stored the prize once, so this is a second credit on top of it.
    const int32_t balance = creditStoredCoins(context().prefs(), credit);
    logLine(cat("doubled prize: ", credit, " coins, balance ", balance));
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->UpdatePlayerCoins(balance);
    showCoinRewardPanel(credit, xp);
}

void PhotonManager::showCoinRewardPanel(int32_t coins, int32_t xp) {
    show(adRewardedPanel, true);
    if (adRewardedPanel) {
        if (GameObject* m = adRewardedPanel->find(multiplayer::REWARD_MESSAGE))
            setText(m->getComponent<Label>(), rewardMessage(coins));
        if (GameObject* x = adRewardedPanel->find(multiplayer::REWARD_XP))
            setText(x->getComponent<Label>(), xpText(xp));
    }
    playSound(AudioManager::PLAY_COIN_COLLECT);
}

void PhotonManager::showRewardedReTryPanel() { show(adRewardedRetryPanel, true); }

void PhotonManager::ShareScore() {
    playSound(AudioManager::PLAY_CLICK);
    // Stored even when there is no way to share.
    lastShareText = scoreShareText(wonCoins, shareUrl);
    // The shareText callback goes first if it is set; the platform's share sheet is used only
    // without it.
    if (shareText)
        shareText(lastShareText);
    else if (ShareSheet* sheet = context().service<ShareSheet>())
        sheet->ShareRoomId(lastShareText);
    else
        logLine("no share sheet: nothing shared");
}

}  // namespace tablaro
