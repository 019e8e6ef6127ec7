#pragma once
// The main menu's controller: the game-mode screens, the stakes and the coin
// check before a match, the private room code, the reward and offer panels,
// the leaderboard and level-up panels, the settings with their toggles and
// links, and the rate-us and quit prompts. It holds the scene's objects as a
// scene file would hand them; an absent object is skipped.
//
// Definitions by concern: menu_manager.cpp (start, frame, mode screens and
// stakes), menu_panels.cpp (alerts, offers, rewards, leaderboard, level-up),
// menu_settings.cpp (settings, links and prompts).
#include <cstdint>
#include <limits>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/components.h"

namespace tablaro {

class MenuDropdown;

inline constexpr int LEVEL_UP_COINS = 1000;

class MenuManager : public Behaviour {
public:
    // --- Stakes ---
    static constexpr int COIN_250 = 250;
    static constexpr int COIN_500 = 500;
    static constexpr int COIN_1000 = 1000;
    static constexpr int COIN_2500 = 2500;

    // --- Panels ---
    GameObject* roomIdPanel = nullptr;  // the room-code entry
    GameObject* joinPanel = nullptr;    // the private-match choices
    GameObject* betPanel = nullptr;     // the stake buttons
    GameObject* noCoinsPanel = nullptr;
    GameObject* adRewardedPanel = nullptr;  // the reward message; children "message" and "xp"
    GameObject* adRewardedRetryPanel = nullptr;
    GameObject* watchAdPanel = nullptr;
    GameObject* invitePanel = nullptr;
    GameObject* forceUpdatePanel = nullptr;
    GameObject* settingsPanel = nullptr;
    GameObject* rateUsPanel = nullptr;
    GameObject* quitPanel = nullptr;
    GameObject* leaderBoardPanel = nullptr;
    GameObject* levelUpPanel = nullptr;
    GameObject* levelUpBackground = nullptr;
    GameObject* menuPanel = nullptr;      // the game modes
    GameObject* menuPanelHelp = nullptr;  // the game modes with the tutorial
    GameObject* rewardContainer = nullptr;

    // --- Buttons and marks ---
    GameObject* closeBetPanel = nullptr;
    GameObject* playButton = nullptr;
    GameObject* createRoomButton = nullptr;
    GameObject* settingsButton = nullptr;
    GameObject* leaderBoardButton = nullptr;
    GameObject* helpButton = nullptr;
    GameObject* gameTitle = nullptr;
    GameObject* bet250Selected = nullptr;
    GameObject* bet500Selected = nullptr;
    GameObject* bet1000Selected = nullptr;
    GameObject* bet2500Selected = nullptr;

    // --- Texts ---
    Label* coinsText = nullptr;  // the balance
    Label* screenTitle = nullptr;
    Label* watchAdCoin = nullptr;      // the no-coins alert's offer
    Label* watchAddMessage = nullptr;  // the watch-ad offer
    Label* watchApXp = nullptr;
    Label* facebookXp = nullptr;
    Label* inviteXp = nullptr;
    Label* levelNumber = nullptr;  // the level-up panel's level
    // Says why a typed room code is refused; hidden while there is nothing to say.
    Label* roomCodeMessage = nullptr;

    // --- Inputs ---
    InputField* roomNameField = nullptr;
    MenuDropdown* dropDown = nullptr;  // the player-count list

    // --- Toggles: images showing one of the two sprites ---
    Image* audioToggle = nullptr;
    Image* vibrationToggle = nullptr;
    std::string enabledAudio = "toggle_on";
    std::string diabledAudio = "toggle_off";

    // --- Effects ---
    Animator* anim = nullptr;              // the screen animator ("fade")
    ParticleEffect* levelUpAnim = nullptr;  // the level-up particles

    // --- State ---
    GameObject* currentSelected = nullptr;  // the stake mark now chosen
    int coins = 0;                          // the balance as last read
    bool isPrivateMatch = false;
    float AppVersion = 0;
    float MarketAndroidVersion = 1;  // the version on the store (the scene's value)
    bool showPlayersDropDown = false;
    bool canHaveFivePlayer = false;

    // --- Texts the player sees ---
    static constexpr const char* MULTIPLAYER_TITLE = "MULTIPLAYER";
    static constexpr const char* PRIVATE_MATCH_TITLE = "PRIVATE MATCH";
    static constexpr const char* GAME_MODES_TITLE = "GAME MODES";
    static constexpr const char* SHARE_TEXT = "I'm playing Tablaro.\nDownload today and join me!\n";
    // A private room's code: the digits the room service names rooms by.
    static constexpr int ROOM_CODE_LENGTH = 4;
    static constexpr const char* ROOM_CODE_REFUSED = "Digits only, 4 of them";

    void start() override;
    void update(float deltaTime) override;
    double quietUntil() const override { return -std::numeric_limits<double>::infinity(); }

    // --- Game modes (menu_manager.cpp) ---
    void OnMultiplyerClicked();
    void OnPlayWithFriendsClicked();
    void OnOfflineClicked();
    void LaunchHelpMode();
    void HelpItemClicked();
    void GoBackToMenu();

    // --- Stakes ---
    // Move the stake mark; bet1500Coins chooses the 2500 mark.
    void bet250Coins();
    void bet500Coins();
    void bet1000Coins();
    void bet1500Coins();
    // Choose the stake and start at once; the visible mark stays.
    void OnBet250Clicked();
    void OnBet500Clicked();
    void OnBet1000Clicked();
    void OnBet2500Clicked();
    // The stake of currentSelected; 250 when it is none of the four marks.
    int selectedStake() const;
    // Writes the selected stake to LevelManager.gameBet, unless no mark is chosen.
    void setBet();

    // --- Starting a match ---
    // Reads the stored balance afresh; too few coins show the alert.
    void OnPlayGameClicked();
    // Check the cached balance (coins), not the stored one.
    void OnCreateRoomClicked();
    void OnJoinRoomClicked();
    void OnJoinUserEnteredRoom();
    void closeEnterJoinPanel();
    void OnPlayerSelected(int playerIndex);
    // Opens the private match screen with the code typed in, for the player to confirm.
    void OpenGameRoom(const std::string& roomId);

    // --- Alerts, offers and rewards (menu_panels.cpp) ---
    void showNoCoinsAlert();
    void closeNoCoinsAlert();
    void WatchVideoClicked();
    void watchAdClicked();
    void watchAdCloseClicked();
    void rewardedDialogOkClicked();
    void rewardedDialogRetryClicked();
    void FacebooInviteClicked();
    void FacebookInviteCloseClicked();
    void InviteFacebookFriends();
    void ShareFacebook();
    // The reward message; the coins and XP were credited by the caller.
    void showCoinRewardPanel(int coins, int xp);
    void showRewardedReTryPanel();

    // --- Leaderboard panel ---
    void ShowLeaderBoard();
    void HideLeaderBoard();
    void OnClickAllTimeLeaderBoard();
    void OnClickTodaysLeaderBoard();
    void OnClickWeeksLeaderBoard();
    void ClearLeadeboard();

    // --- Level-up ---
    // The short text of a coin amount used by every coin caption: below
    // 10000 the plain number; then thousands ("25K", "12.35K"); from a
    // million on millions ("2M", "1.25M").
    static std::string getRepresentationcoins(int coins);
    // Shows the level-up panel once when a level-up is waiting.
    void CanShowLevelUp();
    // The panel's button: closes it and credits the level-up coins.
    void CollectLevelUpCoins();

    // --- Settings, links and prompts (menu_settings.cpp) ---
    void ShowSettings();
    void CloseSettings();
    void ToggleAudio();
    void ToggleVibration();
    void UpdateApp();
    void RateUs();
    void LikeUs();
    void FollowUs();
    void ShareApp();
    void FacebookButtonClick();
    void RateUsClicked();
    void RateUsLaterClicked();
    void QuitGame();
    void CancelQuit();

    // What the menu last asked of the banner ad (the ad service follows it).
    bool bannerShown() const { return bannerShown_; }

private:
    void playClick() const;
    void fade() const;
    void showBanner(bool shown);
    // Moves the stake mark without starting anything.
    void moveMark(GameObject* mark);
    void chooseAndStart(GameObject* mark);
    void startMatch(int mode, int stake);
    void refreshToggle(Image* toggle, const char* key) const;
    void refuseRoomCode(const std::string& why);
    void openStorePage();
    // Opens an http(s) address through the device; anything else is refused and logged.
    void openWebAddress(const std::string& address) const;

    bool bannerShown_ = true;
    std::string refusedText_;  // the code as it stood when it was refused
};

}  // namespace tablaro
