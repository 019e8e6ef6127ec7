// The menu's alerts, offers, reward messages, the leaderboard panel and the
// level-up panel.
#include "menu/menu_manager.h"
#include "menu/menu_services.h"
#include "platform/engine/context.h"
#include "profile/coins.h"
#include "profile/leader_board_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {


// A null object is skipped, so the handlers below can pass panel pointers without checking whether
// the scene has set them.
void show(GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// Without an audio manager the sound is dropped and the caller carries on.
void playSound(const char* name) {
    if (AudioManager* audio = AudioManager::getInstance()) audio->PlaySound(name);
}

// Looks the child up by name and writes to the Label on that object. If the panel, the child or
// the label is missing, nothing changes and nothing is reported, so a renamed child shows up as
// text that stays as it was.
void setChildText(GameObject* panel, const char* child, const std::string& text) {
    if (!panel) return;
    if (GameObject* o = panel->find(child))
        if (auto* label = o->getComponent<Label>()) label->text = text;
}

}  // namespace

// --- Alerts and offers ---

void MenuManager::showNoCoinsAlert() {
    // The amount is asked for at each opening, and written before the panel is shown.
    if (watchAdCoin)
        watchAdCoin->text =
            "Watch a video to get " + std::to_string(menuservices::rewardedVideoCoins(context())) + " coins";
    show(noCoinsPanel, true);
}

void MenuManager::closeNoCoinsAlert() {
    playClick();
    show(noCoinsPanel, false);
}

void MenuManager::WatchVideoClicked() {
    playClick();
    // The retry panel opens when the service returns false. No coins are credited here on success
    // either; the reward message comes through showCoinRewardPanel.
    if (!menuservices::showRewardedVideo(context())) show(adRewardedRetryPanel, true);
}

void MenuManager::watchAdClicked() {
    playClick();
    show(watchAdPanel, true);
    // When there are no ads the label keeps its earlier text, which at first is the 500-coin
    // sentence given by the scene builder.
    if (watchAddMessage && menuservices::hasAds(context()))
        watchAddMessage->text =
            "Watch a video to get " + std::to_string(menuservices::rewardedVideoCoins(context())) + " coins.";
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance())
        if (watchApXp) watchApXp->text = std::to_string(board->REWARDED_AD_XP) + " XP";
}

void MenuManager::watchAdCloseClicked() {
    playClick();
    show(watchAdPanel, false);
}

void MenuManager::rewardedDialogOkClicked() { show(adRewardedPanel, false); }

void MenuManager::rewardedDialogRetryClicked() {
    // Hidden before the retry starts. In the opposite order, a retry that failed at once and
    // opened this panel again would have it closed straight away.
    show(adRewardedRetryPanel, false);
    menuservices::retryRewardedVideo(context());
}

void MenuManager::FacebooInviteClicked() {
    playClick();
    show(invitePanel, true);
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) {
        if (facebookXp) facebookXp->text = std::to_string(board->FACEBOOK_SHARE_XP) + " XP";
        if (inviteXp) inviteXp->text = std::to_string(board->INVITE_FRIEND_XP) + " XP";
    }
}

void MenuManager::FacebookInviteCloseClicked() {
    playClick();
    show(invitePanel, false);
}

void MenuManager::InviteFacebookFriends() {
    playClick();
    menuservices::inviteFriends(context());
}

void MenuManager::ShareFacebook() {
    playClick();
    menuservices::shareOnSocialNetwork(context());
}

// Shows a reward but does not credit it. The header's balance is read back from the prefs, so the
// caller must have stored the new coins first, or the old amount appears.
void MenuManager::showCoinRewardPanel(int rewardCoins, int xp) {
    show(adRewardedPanel, true);
    setChildText(adRewardedPanel, "message", "You have received " + std::to_string(rewardCoins) + " coins.");
    setChildText(adRewardedPanel, "xp", std::to_string(xp) + " XP");
    if (coinsText)
        coinsText->text = getRepresentationcoins(
            context().prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT));
    playSound(AudioManager::PLAY_COIN_COLLECT);
}

void MenuManager::showRewardedReTryPanel() { show(adRewardedRetryPanel, true); }

// --- Leaderboard panel ---

void MenuManager::ShowLeaderBoard() {
    // The banner stays away while the window is open; HideLeaderBoard brings it back, so the two
    // calls must stay paired.
    showBanner(false);
    fade();
    playClick();
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->LoadData();
    show(leaderBoardPanel, true);
}

void MenuManager::HideLeaderBoard() {
    showBanner(true);
    fade();
    playClick();
    show(leaderBoardPanel, false);
}

// The tabs' own opening plays the click (only when the tab changes).
void MenuManager::OnClickAllTimeLeaderBoard() {
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->GetAllTimeLeaderBoard();
}

void MenuManager::OnClickTodaysLeaderBoard() {
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->GetTodaysLeaderBoard();
}

void MenuManager::OnClickWeeksLeaderBoard() {
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->GetWeeklyLeaderBoard();
}

void MenuManager::ClearLeadeboard() {
    LeaderBoardManager* board = LeaderBoardManager::getInstance();
    // Leaves before the click sound, so a tap without a board is silent.
    if (!board) return;
    playClick();
    board->Clear();
}

// --- Level-up ---

void MenuManager::CanShowLevelUp() {
    Prefs& prefs = context().prefs();
    // The stored flag is 1 while a level-up waits to be shown. Any other value means there is
    // nothing to announce.
    if (prefs.getInt(prefkeys::LEVEL_UP, prefkeys::LEVEL_UP_DEFAULT) != 1) return;
    if (levelUpAnim) levelUpAnim->play();
    showBanner(false);
    show(levelUpBackground, true);
    // Cleared on showing rather than on collecting, so calling this again while the panel is open
    // does not replay the sound and the effect.
    prefs.setInt(prefkeys::LEVEL_UP, 0);
    playSound(AudioManager::PLAY_WIN);
    show(levelUpPanel, true);
    if (levelNumber) levelNumber->text = std::to_string(prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT));
}

void MenuManager::CollectLevelUpCoins() {
    Prefs& prefs = context().prefs();
    showBanner(true);
    show(levelUpPanel, false);
    show(levelUpBackground, false);
    prefs.setInt(prefkeys::LEVEL_UP, 0);
    playSound(AudioManager::PLAY_COIN_COLLECT);
    // Not reported to the score service here: the next save carries it.
    const int32_t balance = creditStoredCoins(prefs, LEVEL_UP_COINS);
    // Uses the balance returned by the credit, so the header shows the sum with the reward already
    // in it.
    if (coinsText) coinsText->text = getRepresentationcoins(balance);
}

}  // namespace tablaro
