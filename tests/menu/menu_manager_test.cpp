// The main menu through the headless engine: the stake marks and the coin
// check before a match, the room code, the offers and their texts, the
// toggles, the prompts, the links and the way back from a match.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "game/persistent_controllers.h"
#include "menu/kp_canvas.h"
#include "menu/menu_dropdown.h"
#include "menu/menu_links.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "menu/menu_scene.h"
#include "platform/ads/ad_service.h"
#include "platform/audio/recording_audio.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/share/share_sheet.h"
#include "platform/social/social_actions.h"
#include "profile/leader_board_manager.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {
namespace {

namespace n = menunames;

class FakeAds : public AdService {
public:
    // The answer given to a request for a video; false makes the menu offer its retry panel.
    bool videoAvailable = true;
    int shows = 0, hides = 0, videos = 0, retries = 0;
    void showAd() override { ++shows; }
    void hideAd() override { ++hides; }
    void ShowInterstitial() override {}
    bool showRewardedVideo() override {
        ++videos;
        return videoAvailable;
    }
    void RetryRewardedVideo() override { ++retries; }
    // The amount the offer texts quote, as in "Watch a video to get 500 coins".
    int32_t watchAdCoins() const override { return 500; }
};

class FakeShare : public ShareSheet {
public:
    // Keeps each message in order, so a test can check both the wording and the number of shares.
    std::vector<std::string> texts;
    void ShareRoomId(const std::string& message) override { texts.push_back(message); }
};

class FakeSocial : public SocialActions {
public:
    // One counter for each action, so a button wired to the wrong action shows up as a wrong
    // count.
    int invites = 0, shares = 0, logins = 0;
    void Challenge() override { ++invites; }
    void ShareFacebook() override { ++shares; }
    void FacebookButtonClick() override { ++logins; }
};

// A device whose store app opens "market://" addresses, as a phone's does.
class PhoneDevice : public Device {
public:
    bool canOpenURL(const std::string& url) const override {
        // rfind with position 0 matches only at the start, so this is a prefix test. Other
        // addresses are left to the base device.
        return url.rfind("market://", 0) == 0 || Device::canOpenURL(url);
    }
};

// One client with the real menu scene and stand-ins for the two scenes it loads.
struct Client {
    int day = 10;  // the device's day of the month
    // Members are destroyed in reverse order, so the scope goes before the context it refers to.
    // Keep the two in this order.
    std::unique_ptr<Context> ctx;
    std::unique_ptr<ContextScope> scope;
    int matchLoads = 0, offlineLoads = 0;

    // Without a device the options keep their default one, which the link tests treat as a
    // desktop.
    explicit Client(std::unique_ptr<Device> device = nullptr) {
        ContextOptions options;
        if (device) options.device = std::move(device);
        // The clock and the scene callbacks capture this, so a Client has to stay where it was
        // built. The clock reads day at each call, which lets a test move to another day while the
        // client lives.
        options.localTime = [this] {
            std::tm t{};
            t.tm_year = 126;
            // Months count from 0, so 11 is December. Year and month are fixed, and day alone
            // tells two dates apart.
            t.tm_mon = 11;
            t.tm_mday = day;
            return t;
        };
        ctx = std::make_unique<Context>(std::move(options));
        scope = std::make_unique<ContextScope>(*ctx);
        registerMenuScene(*ctx);
        ctx->scenes().registerScene("multiplayer", [this](Context& c) {
            ++matchLoads;
            addPersistentControllers(c);
        });
        ctx->scenes().registerScene("offline", [this](Context& c) {
            ++offlineLoads;
            addPersistentControllers(c);
        });
    }
    // Loads the menu and runs its first frame (the controllers start). A
    // load asked for after the first frame happens at the end of the next one.
    MenuManager& open() {
        // The load count tells whether loadScene acted at once. If it did not, one frame carries
        // out the deferred load and a second one starts the controllers. The returned reference
        // belongs to this load, so a test that opens the menu again takes the new one.
        const int loads = ctx->scenes().loadCount();
        ctx->scenes().loadScene(n::SCENE);
        if (ctx->scenes().loadCount() == loads) frame();
        frame();
        return *menu();
    }
    void frame() { ctx->tick(DEFAULT_FRAME_TIME); }
    MenuManager* menu() const { return ctx->findComponent<MenuManager>(); }
    // Dereferences the instance, so the tests call it only after open().
    LevelManager& level() const { return *LevelManager::getInstance(); }
    Prefs& prefs() const { return ctx->prefs(); }
    int sounds(const char* name) const {
        auto* rec = dynamic_cast<RecordingAudioOutput*>(&ctx->audio());
        // A result of -1 says that the output is not the recording one, which keeps it apart from
        // a sound never started.
        return rec ? rec->startCount(name) : -1;
    }
    // A null object counts as not shown.
    bool shown(const GameObject* o) const { return o && o->activeInHierarchy(); }
    std::string scene() const { return ctx->scenes().activeScene(); }
    // Runs a scene load asked for by a handler.
    void settle() { frame(); }
};

// The order is 250, 500, 1000, 2500, so the position of the true entry names the stake: {false,
// false, true, false} means 1000.
std::vector<bool> marksShown(const Client& c) {
    const MenuManager& m = *c.menu();
    return {c.shown(m.bet250Selected), c.shown(m.bet500Selected), c.shown(m.bet1000Selected),
            c.shown(m.bet2500Selected)};
}

TEST(MenuStakes, theMarkStartsOn250AtEveryMenuStart) {
    Client c;
    MenuManager* m = &c.open();
    // The stake panel is closed on the game modes, so it is opened before the marks are read.
    m->OnMultiplyerClicked();
    EXPECT_EQ(marksShown(c), (std::vector<bool>{true, false, false, false}));
    m->bet1000Coins();
    EXPECT_EQ(marksShown(c), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(m->selectedStake(), 1000);
    m->bet1500Coins();  // the 2500 mark
    EXPECT_EQ(m->selectedStake(), 2500);
    EXPECT_EQ(marksShown(c), (std::vector<bool>{false, false, false, true}));

    // Opening again builds a new menu, so m has to be taken anew. The mark returns to 250 although
    // 2500 was chosen last.
    m = &c.open();
    m->OnMultiplyerClicked();
    EXPECT_EQ(m->currentSelected, m->bet250Selected);
    EXPECT_EQ(marksShown(c), (std::vector<bool>{true, false, false, false}));
}

TEST(MenuStakes, choosingTheCurrentMarkAgainMakesNoClick) {
    Client c;
    MenuManager& m = c.open();
    m.OnMultiplyerClicked();
    // Counted after the screen has opened, so a sound made by opening it does not enter the
    // comparison.
    const int clicks = c.sounds(AudioManager::PLAY_CLICK);
    m.bet250Coins();
    EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK), clicks);
    m.bet500Coins();
    EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK), clicks + 1);
}

TEST(MenuStakes, theStartAtOnceButtonsDoNotMoveTheVisibleMark) {
    Client c;
    // 600 covers a stake of 500 but not one of 1000, so one balance serves both the refused and
    // the accepted start.
    c.prefs().setInt(prefkeys::COINS, 600);
    MenuManager& m = c.open();
    m.OnMultiplyerClicked();
    m.OnBet1000Clicked();  // 600 coins do not cover it
    EXPECT_TRUE(c.shown(m.noCoinsPanel));
    // The selection moves to 1000 even though the start is refused and the visible mark stays on
    // 250. The two can differ, and a check of one says nothing about the other.
    EXPECT_EQ(m.currentSelected, m.bet1000Selected);
    EXPECT_EQ(marksShown(c), (std::vector<bool>{true, false, false, false}));
    // The refused stake does not reach the level settings.
    EXPECT_EQ(c.level().gameBet, 250);
    m.closeNoCoinsAlert();

    m.OnBet500Clicked();
    EXPECT_EQ(marksShown(c), (std::vector<bool>{true, false, false, false}));
    // The handler only asks for the scene; the load happens in this frame.
    c.settle();
    EXPECT_EQ(c.scene(), "multiplayer");
    EXPECT_EQ(c.level().gameBet, 500);
    EXPECT_EQ(c.level().gameMode, GameMode::MULTIPLAYER);
}

TEST(MenuStakes, aStakeButtonOnThePrivateScreenCreatesARoom) {
    Client c;
    MenuManager& m = c.open();
    m.OnPlayWithFriendsClicked();
    // The stake buttons are shared by both screens. Opened through play with friends, they create
    // a room instead of starting a quick match; the fresh balance of 10000 covers the 2500.
    m.OnBet2500Clicked();
    c.settle();
    EXPECT_EQ(c.matchLoads, 1);
    EXPECT_EQ(c.level().gameMode, GameMode::CREATE_ROOM);
    EXPECT_EQ(c.level().gameBet, 2500);
}

TEST(MenuStakes, setBetLeavesTheStakeWhenNoMarkIsChosen) {
    Client c;
    MenuManager& m = c.open();
    // With no mark chosen, selectedStake() answers 250 as a fallback, but setBet() must not store
    // it. Starting from 1000 makes the difference visible.
    c.level().gameBet = 1000;
    m.currentSelected = nullptr;
    EXPECT_EQ(m.selectedStake(), 250);
    m.setBet();
    EXPECT_EQ(c.level().gameBet, 1000);
    m.currentSelected = m.bet2500Selected;
    m.setBet();
    EXPECT_EQ(c.level().gameBet, 2500);
}

TEST(MenuCoins, aPrivateRoomGoesByTheCachedBalanceAndAQuickMatchAttemptRefreshesIt) {
    Client c;
    c.prefs().setInt(prefkeys::COINS, 200);
    MenuManager& m = c.open();
    EXPECT_EQ(m.coins, 200);
    // A reward raises the stored balance; the menu's copy stays.
    c.prefs().setInt(prefkeys::COINS, 800);
    m.OnPlayWithFriendsClicked();
    // 500 lies between the cached 200 and the stored 800, so a refusal proves that the cached copy
    // decides.
    m.bet500Coins();
    m.OnCreateRoomClicked();
    EXPECT_TRUE(c.shown(m.noCoinsPanel));
    c.settle();
    EXPECT_EQ(c.matchLoads, 0);
    EXPECT_EQ(c.level().gameMode, GameMode::MULTIPLAYER);  // unchanged
    m.closeNoCoinsAlert();

    // A quick-match attempt that is itself refused reads the balance afresh.
    m.GoBackToMenu();
    m.OnMultiplyerClicked();
    // 1000 is more than even the stored 800. The attempt is refused again, but the cached balance
    // has moved from 200 to 800 by then.
    m.bet1000Coins();
    m.OnPlayGameClicked();
    EXPECT_TRUE(c.shown(m.noCoinsPanel));
    EXPECT_EQ(m.coins, 800);
    m.closeNoCoinsAlert();

    m.GoBackToMenu();
    m.OnPlayWithFriendsClicked();
    // The same stake as in the refused attempt; it passes now because the cached balance is 800.
    m.bet500Coins();
    m.OnCreateRoomClicked();
    c.settle();
    EXPECT_EQ(c.matchLoads, 1);
    EXPECT_EQ(c.level().gameMode, GameMode::CREATE_ROOM);
    EXPECT_EQ(c.level().gameBet, 500);
}

TEST(MenuCoins, aNegativeOrUnreadableStoredBalanceCountsAsNothing) {
    // One pass stores -5000, the other a text under a key that is read as a number. Both have to
    // end as a balance of 0, which does not cover even the smallest stake.
    for (bool negative : {true, false}) {
        Client c;
        if (negative)
            c.prefs().setInt(prefkeys::COINS, -5000);
        else
            c.prefs().setString(prefkeys::COINS, "lots");
        MenuManager& m = c.open();
        EXPECT_EQ(m.coins, 0);
        EXPECT_EQ(m.coinsText->text, "0");
        m.OnMultiplyerClicked();
        m.OnPlayGameClicked();
        c.settle();
        EXPECT_TRUE(c.shown(m.noCoinsPanel)) << (negative ? "negative" : "unreadable");
        EXPECT_EQ(c.matchLoads, 0);
    }
}

TEST(MenuCoins, aFreshProfileStartsWithTenThousandCoins) {
    Client c;
    MenuManager& m = c.open();
    // Nothing was stored under the coins key, so this is the default, and the label shortens it to
    // thousands.
    EXPECT_EQ(m.coins, 10000);
    EXPECT_EQ(m.coinsText->text, "10K");
}

TEST(MenuRoomCode, onlyFourDigitsAreEverSent) {
    Client c;
    MenuManager* m = &c.open();
    m->OnPlayWithFriendsClicked();
    m->OnJoinRoomClicked();
    ASSERT_TRUE(c.shown(m->roomIdPanel));
    InputField& field = *m->roomNameField;
    EXPECT_TRUE(field.focused);

    // Empty: nothing happens, the panel stays.
    m->OnJoinUserEnteredRoom();
    EXPECT_TRUE(c.shown(m->roomIdPanel));
    EXPECT_FALSE(c.shown(&m->roomCodeMessage->gameObject()));

    // Only the letter is dropped: the digits on both sides of it stay, and the refusal message
    // appears.
    field.type("1a2");
    EXPECT_EQ(field.text, "12");
    ASSERT_TRUE(c.shown(&m->roomCodeMessage->gameObject()));
    EXPECT_EQ(m->roomCodeMessage->text, MenuManager::ROOM_CODE_REFUSED);

    // Too short: refused in the field, never sent.
    m->OnJoinUserEnteredRoom();
    c.settle();
    EXPECT_EQ(c.matchLoads, 0);

    // An accepted digit takes the message away again, but only once a frame has run.
    field.type("3");
    c.frame();
    EXPECT_FALSE(c.shown(&m->roomCodeMessage->gameObject())) << "typed on: the refusal goes";
    field.type("456");  // only one more fits
    EXPECT_EQ(field.text, "1234");
    // The digits that did not fit bring the message back, though the code is now complete. The
    // message alone does not block the join that follows.
    EXPECT_TRUE(c.shown(&m->roomCodeMessage->gameObject()));
    // Cleared so that the 1234 checked below can come only from this join.
    c.level().roomName = "";
    m->OnJoinUserEnteredRoom();
    c.settle();
    EXPECT_EQ(c.matchLoads, 1);
    EXPECT_EQ(c.level().roomName, "1234");
    EXPECT_EQ(c.level().gameMode, GameMode::JOIN_ROOM);
}

TEST(MenuRoomCode, aCodeSetFromOutsideIsCheckedToo) {
    Client c;
    MenuManager& m = c.open();
    m.OnPlayWithFriendsClicked();
    m.OnJoinRoomClicked();
    // This text is four characters long, so a check of the length alone would let it through.
    // Assigning it also bypasses the filter that typing goes through, which is why joining has to
    // check the code itself.
    m.roomNameField->text = "12 4";  // not typed: set by another part of the game
    m.OnJoinUserEnteredRoom();
    c.settle();
    EXPECT_EQ(c.matchLoads, 0);
    EXPECT_TRUE(c.shown(&m.roomCodeMessage->gameObject()));
}

TEST(MenuRoomCode, aJoinIsRefusedOnTheCachedBalance) {
    Client c;
    // 100 is below the default stake of 250. The code typed below is valid, so the balance is the
    // only ground for refusal.
    c.prefs().setInt(prefkeys::COINS, 100);
    MenuManager& m = c.open();
    m.OnPlayWithFriendsClicked();
    m.OnJoinRoomClicked();
    m.roomNameField->type("4321");
    m.OnJoinUserEnteredRoom();
    c.settle();
    EXPECT_TRUE(c.shown(m.noCoinsPanel));
    EXPECT_EQ(c.matchLoads, 0);
    // A refused join leaves no room name behind.
    EXPECT_EQ(c.level().roomName, "");
}

TEST(MenuRoomCode, openGameRoomFillsTheCodeForThePlayerToConfirm) {
    Client c;
    MenuManager& m = c.open();
    // Called straight from the game modes: it switches to the private screen and opens the code
    // panel by itself.
    m.OpenGameRoom("5678");
    EXPECT_TRUE(m.isPrivateMatch);
    EXPECT_TRUE(c.shown(m.roomIdPanel));
    EXPECT_EQ(m.roomNameField->text, "5678");
    EXPECT_EQ(m.screenTitle->text, "PRIVATE MATCH");
    c.settle();
    EXPECT_EQ(c.matchLoads, 0);  // the player confirms

    // The digits alone would give 5678, but a code with anything else in it is refused whole and
    // the field is left empty.
    m.OpenGameRoom("56<b>78");
    EXPECT_EQ(m.roomNameField->text, "");
    EXPECT_TRUE(c.shown(&m.roomCodeMessage->gameObject()));
}

TEST(MenuScreens, theModeScreensShowWhatTheyNeed) {
    Client c;
    MenuManager& m = c.open();
    EXPECT_EQ(m.screenTitle->text, "GAME MODES");
    EXPECT_TRUE(c.shown(m.menuPanelHelp));  // "show_help" is 1 on a fresh profile
    EXPECT_FALSE(c.shown(m.menuPanel));
    EXPECT_FALSE(c.shown(m.betPanel));

    m.OnMultiplyerClicked();
    EXPECT_EQ(m.screenTitle->text, "MULTIPLAYER");
    for (GameObject* o : {m.betPanel, m.closeBetPanel, m.playButton}) EXPECT_TRUE(c.shown(o)) << o->name();
    for (GameObject* o : {m.gameTitle, m.menuPanelHelp, m.rewardContainer, m.settingsButton, m.joinPanel,
                          m.leaderBoardButton, m.helpButton})
        EXPECT_FALSE(c.shown(o)) << o->name();
    // Each change of screen adds one fade. Multiplayer, back, private match and back again make
    // the four counted at the end.
    EXPECT_EQ(m.anim->triggerCount("fade"), 1);

    m.GoBackToMenu();
    for (GameObject* o : {m.gameTitle, m.menuPanelHelp, m.rewardContainer, m.settingsButton, m.leaderBoardButton,
                          m.helpButton})
        EXPECT_TRUE(c.shown(o)) << "back at the game modes: " << o->name();
    for (GameObject* o : {m.betPanel, m.playButton, m.closeBetPanel})
        EXPECT_FALSE(c.shown(o)) << "back at the game modes: " << o->name();
    m.OnPlayWithFriendsClicked();
    EXPECT_EQ(m.screenTitle->text, "PRIVATE MATCH");
    for (GameObject* o : {m.joinPanel, m.createRoomButton, m.betPanel, m.closeBetPanel}) EXPECT_TRUE(c.shown(o));
    for (GameObject* o : {m.playButton, m.settingsButton, m.leaderBoardButton}) EXPECT_FALSE(c.shown(o));

    // The help setting is read again on the way back, so the plain menu panel replaces the help
    // one without a reload of the scene.
    c.prefs().setInt(prefkeys::SHOW_HELP, 0);
    m.GoBackToMenu();
    EXPECT_EQ(m.screenTitle->text, "GAME MODES");
    EXPECT_TRUE(c.shown(m.menuPanel));
    EXPECT_FALSE(c.shown(m.joinPanel));
    EXPECT_FALSE(c.shown(m.createRoomButton));
    EXPECT_FALSE(c.shown(m.betPanel));
    EXPECT_TRUE(c.shown(m.settingsButton));
    EXPECT_EQ(m.anim->triggerCount("fade"), 4);
}

TEST(MenuScreens, thePlayerCountListStaysHiddenAndTheTableAtThree) {
    Client c;
    c.open();
    // Four players are left over from an earlier menu; the next menu start has to put the table
    // back to three.
    c.level().maxPlayer = 4;
    MenuManager& m = c.open();
    EXPECT_EQ(c.level().maxPlayer, 3);
    m.OnMultiplyerClicked();
    EXPECT_FALSE(c.shown(&m.dropDown->gameObject()));
    EXPECT_EQ(c.level().maxPlayer, 3);

    m.GoBackToMenu();
    // Both switches are set on the running menu and take effect when the stake screen opens next.
    m.showPlayersDropDown = true;
    m.canHaveFivePlayer = true;
    m.OnMultiplyerClicked();
    ASSERT_TRUE(c.shown(&m.dropDown->gameObject()));
    EXPECT_EQ(m.dropDown->options, (std::vector<std::string>{"3 Players", "4 Players", "5 Players"}));
    // The choice is an index into the options: 0 stands for 3 players, so 2 gives 5.
    m.dropDown->choose(2);
    EXPECT_EQ(c.level().maxPlayer, 5);
}

TEST(MenuScreens, offlineAndTutorialLoadTheOfflineScene) {
    for (bool tutorial : {false, true}) {
        Client c;
        MenuManager& m = c.open();
        // Both buttons lead to the same scene, and only the game mode tells them apart.
        tutorial ? m.HelpItemClicked() : m.OnOfflineClicked();
        c.settle();
        EXPECT_EQ(c.offlineLoads, 1);
        EXPECT_EQ(c.level().gameMode, tutorial ? GameMode::HELP_MODE : GameMode::OFFLINE_MODE);
    }
}

TEST(MenuScreens, comingBackFromAMatchStartsTheMenuAfreshWhileTheSettingsStay) {
    Client c;
    MenuManager* m = &c.open();
    m->OnMultiplyerClicked();
    m->bet500Coins();
    m->OnPlayGameClicked();
    c.settle();
    ASSERT_EQ(c.scene(), "multiplayer");
    // Stored after the menu is gone, so the new menu must read the balance afresh: 10750 / 1000 is
    // shown as 10.75K.
    c.prefs().setInt(prefkeys::COINS, 10750);  // the match changed the balance
    m = &c.open();
    // The stake of the last match survives in the level settings, while the mark on the new menu
    // is back on 250.
    EXPECT_EQ(c.level().gameBet, 500);
    EXPECT_EQ(c.level().gameMode, GameMode::MULTIPLAYER);
    EXPECT_EQ(m->coins, 10750);
    EXPECT_EQ(m->coinsText->text, "10.75K");
    EXPECT_FALSE(m->isPrivateMatch);
    EXPECT_EQ(m->screenTitle->text, "GAME MODES");
    EXPECT_FALSE(c.shown(m->betPanel));
    EXPECT_EQ(m->currentSelected, m->bet250Selected);
}

TEST(MenuPrompts, theBackKeyOpensTheQuitPanelRatherThanLeaving) {
    Client c;
    MenuManager& m = c.open();
    const int clicks = c.sounds(AudioManager::PLAY_CLICK);
    // The key press is only queued here; the next frame handles it.
    c.ctx->input().queueBack();
    c.frame();
    EXPECT_TRUE(c.shown(m.quitPanel));
    EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK), clicks + 1);
    // The back key opens the panel and nothing more. The device is asked to quit only by
    // QuitGame().
    EXPECT_FALSE(c.ctx->device().quitRequested());
    m.CancelQuit();
    EXPECT_FALSE(c.shown(m.quitPanel));
    m.QuitGame();
    EXPECT_TRUE(c.ctx->device().quitRequested());
}

TEST(MenuPrompts, theForceUpdatePanelShowsOnlyForANewerStoreVersion) {
    Client c;
    MenuManager& m = c.open();
    c.frame();
    EXPECT_FALSE(c.shown(m.forceUpdatePanel));
    // The version is raised on a running menu, so the panel depends on a check made after the
    // start; the frame that follows shows it.
    m.MarketAndroidVersion = m.AppVersion + 1;
    c.frame();
    EXPECT_TRUE(c.shown(m.forceUpdatePanel));
}

TEST(MenuPrompts, theRateUsPromptFollowsItsRules) {
    Client c;
    MenuManager* m = &c.open();
    EXPECT_FALSE(c.shown(m->rateUsPanel)) << "the first menu of a run";

    // A match finished second does not allow it.
    m = &c.open();
    EXPECT_FALSE(c.shown(m->rateUsPanel));

    // The permission is given between two menus and takes effect when the next one starts.
    c.level().showRateUs();  // a match won
    m = &c.open();
    EXPECT_TRUE(c.shown(m->rateUsPanel));
    m->RateUsLaterClicked();
    EXPECT_FALSE(c.shown(m->rateUsPanel));
    m = &c.open();
    EXPECT_FALSE(c.shown(m->rateUsPanel)) << "once a day";

    // Only the day changes, with no further win: the permission outlasts a "later", and the limit
    // is one prompt a day.
    c.day = 11;
    m = &c.open();
    ASSERT_TRUE(c.shown(m->rateUsPanel)) << "back another day after later";
    m->RateUsClicked();
    EXPECT_FALSE(c.shown(m->rateUsPanel));
    // The default passed here is 1, so a 0 shows that the refusal was really stored.
    EXPECT_EQ(c.prefs().getInt(prefkeys::CAN_SHOW_RATE_US, 1), 0);
    EXPECT_EQ(c.ctx->device().openedUrls().back(), menuLinks(*c.ctx).storeWebAddress());

    // A new win and a new day together would normally bring the prompt, so only the stored 0 can
    // hold it back.
    c.level().showRateUs();  // another win after rating
    c.day = 12;
    m = &c.open();
    EXPECT_FALSE(c.shown(m->rateUsPanel)) << "never after rate";
}

TEST(MenuSettings, theSoundToggleClicksOnlyWhenSwitchedOn) {
    Client c;
    MenuManager& m = c.open();
    m.ShowSettings();
    EXPECT_TRUE(c.shown(m.settingsPanel));
    EXPECT_EQ(m.audioToggle->sprite, m.enabledAudio);
    const int clicks = c.sounds(AudioManager::PLAY_CLICK);
    // Switching off stays silent and switching on clicks. The click count is therefore unchanged
    // here and one higher after the second toggle.
    m.ToggleAudio();
    // The default is the opposite of the expected value, here and in the reads below, so a setting
    // that was never stored fails the check.
    EXPECT_EQ(c.prefs().getInt(prefkeys::AUDIO, 1), 0);
    EXPECT_EQ(m.audioToggle->sprite, m.diabledAudio);
    EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK), clicks);
    m.ToggleAudio();
    EXPECT_EQ(c.prefs().getInt(prefkeys::AUDIO, 0), 1);
    EXPECT_EQ(m.audioToggle->sprite, m.enabledAudio);
    EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK), clicks + 1);
}

TEST(MenuSettings, theVibrationToggleClicksOnlyWhileSoundIsOn) {
    // The clicks are counted over two toggles, off and on again: 2 with sound on, 0 with sound
    // off.
    struct Case {
        int audio;
        int clicks;
    };
    for (const Case k : {Case{1, 2}, Case{0, 0}}) {
        Client c;
        c.prefs().setInt(prefkeys::AUDIO, k.audio);
        MenuManager& m = c.open();
        const int before = c.sounds(AudioManager::PLAY_CLICK);
        m.ToggleVibration();
        EXPECT_EQ(c.prefs().getInt(prefkeys::VIBRATE, 1), 0);
        // The vibration toggle uses the same two pictures as the sound toggle.
        EXPECT_EQ(m.vibrationToggle->sprite, m.diabledAudio);
        m.ToggleVibration();
        EXPECT_EQ(c.prefs().getInt(prefkeys::VIBRATE, 0), 1);
        EXPECT_EQ(m.vibrationToggle->sprite, m.enabledAudio);
        EXPECT_EQ(c.sounds(AudioManager::PLAY_CLICK) - before, k.clicks) << "audio " << k.audio;
    }
}

TEST(MenuSettings, theTogglesShowTheStoredSettingsAtStart) {
    Client c;
    // Only the sound setting is stored. Vibration has no stored value and shows as on.
    c.prefs().setInt(prefkeys::AUDIO, 0);
    MenuManager& m = c.open();
    EXPECT_EQ(m.audioToggle->sprite, m.diabledAudio);
    EXPECT_EQ(m.vibrationToggle->sprite, m.enabledAudio);
}

TEST(MenuLinks, theLinksOpenTheirWebAddressesAndTheStoreFallsBackOnTheDesktop) {
    Client c;
    MenuLinks links;
    links.PACKAGE_NAME = "org.example.game";
    links.facebookPage = "https://facebook.example/page";
    links.twitterPage = "http://twitter.example/page";
    c.ctx->setService(std::make_shared<MenuLinks>(links));
    MenuManager& m = c.open();
    // The default device does not open the store app's address, so the web page with the same
    // package name is opened instead.
    m.UpdateApp();
    m.LikeUs();
    m.FollowUs();
    EXPECT_EQ(c.ctx->device().openedUrls(),
              (std::vector<std::string>{"https://play.google.com/store/apps/details?id=org.example.game",
                                        "https://facebook.example/page", "http://twitter.example/page"}));

    Client phone(std::make_unique<PhoneDevice>());
    phone.ctx->setService(std::make_shared<MenuLinks>(links));
    // On a device that takes market addresses the store app is used, and the web page is not
    // opened as well.
    phone.open().RateUs();
    EXPECT_EQ(phone.ctx->device().openedUrls(),
              (std::vector<std::string>{"market://details?id=org.example.game"}));
}

TEST(MenuLinks, aLinkThatIsNoWebAddressIsNeverOpened) {
    Client c;
    MenuLinks links;
    // Refused by its form: only web addresses may reach the device.
    links.facebookPage = "file:///etc/passwd";
    c.ctx->setService(std::make_shared<MenuLinks>(links));
    c.open().LikeUs();
    EXPECT_TRUE(c.ctx->device().openedUrls().empty());
}

TEST(MenuLinks, theConfigFileSetsTheLinksAndRefusesOtherForms) {
    const std::string path = ::testing::TempDir() + "menu_links_test.conf";
    // Returns nothing because ASSERT_NE needs a void function; on failure it leaves this lambda,
    // not the test.
    auto write = [&](const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    std::string error;
    // An empty path means the defaults and is no error. With no share address set, sharing falls
    // back to the store's web page.
    auto defaults = loadMenuLinks("", &error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->shareAddress(), defaults->storeWebAddress());

    // The file may hold settings for other parts, such as rooms, which are passed over. Text after
    // a # is a remark and does not become part of the address.
    write("rooms = ws://x:1\nstore_package = org.example.app\nshare_url = https://example.org/get\n"
          "twitter_page = https://example.org/t # the maker's page\n");
    auto links = loadMenuLinks(path, &error);
    ASSERT_TRUE(links) << error;
    EXPECT_EQ(links->marketAddress(), "market://details?id=org.example.app");
    EXPECT_EQ(links->shareAddress(), "https://example.org/get");
    EXPECT_EQ(links->twitterPage, "https://example.org/t");

    // Each line breaks one rule: a scheme that is not for the web, a slash in the package name, a
    // space in an address, and a market address where a web page is wanted.
    for (const char* bad : {"facebook_page = javascript:alert(1)\n", "store_package = a/b\n",
                            "share_url = https://exa mple.org\n", "store_web_page = market://x\n"}) {
        write(bad);
        // Emptied so that the message checked below comes from this line and not from the one
        // before.
        error.clear();
        EXPECT_FALSE(loadMenuLinks(path, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // A path that names no file is an error, unlike the empty path above.
    EXPECT_FALSE(loadMenuLinks(path + ".missing", &error));
    std::remove(path.c_str());
}

TEST(MenuLinks, theShareButtonHandsTheTextToTheShareSheet) {
    Client c;
    auto share = std::make_shared<FakeShare>();
    // Registered under the interface type, because the service is looked up by that and not by the
    // fake's own class.
    c.ctx->setService<ShareSheet>(share);
    c.open().ShareApp();
    ASSERT_EQ(share->texts.size(), 1u);
    EXPECT_EQ(share->texts[0],
              "I'm playing Tablaro.\nDownload today and join me!\n" + menuLinks(*c.ctx).shareAddress());
}

TEST(MenuOffers, theAlertAndOfferTextsAreExact) {
    Client c;
    auto ads = std::make_shared<FakeAds>();
    c.ctx->setService<AdService>(ads);
    // Less than the smallest stake of 250, so the attempt below opens the panel that holds the
    // first offer text.
    c.prefs().setInt(prefkeys::COINS, 100);
    MenuManager& m = c.open();
    m.OnMultiplyerClicked();
    m.OnPlayGameClicked();
    ASSERT_TRUE(c.shown(m.noCoinsPanel));
    EXPECT_EQ(m.watchAdCoin->text, "Watch a video to get 500 coins");

    m.watchAdClicked();
    EXPECT_TRUE(c.shown(m.watchAdPanel));
    // Unlike the text on the no-coins panel, this one ends with a full stop.
    EXPECT_EQ(m.watchAddMessage->text, "Watch a video to get 500 coins.");
    EXPECT_EQ(m.watchApXp->text, "300 XP");

    m.FacebooInviteClicked();
    EXPECT_TRUE(c.shown(m.invitePanel));
    EXPECT_EQ(m.facebookXp->text, "300 XP");
    EXPECT_EQ(m.inviteXp->text, "300 XP");

    c.prefs().setInt(prefkeys::COINS, 600);  // credited by the caller
    const int coinSounds = c.sounds(AudioManager::PLAY_COIN_COLLECT);
    // The panel announces the reward but does not add it, so the test stores 100 + 500 = 600
    // first. The label is then drawn from the stored balance, while the menu's own copy stays at
    // 100.
    m.showCoinRewardPanel(500, 300);
    ASSERT_TRUE(c.shown(m.adRewardedPanel));
    EXPECT_EQ(m.adRewardedPanel->find("message")->getComponent<Label>()->text, "You have received 500 coins.");
    EXPECT_EQ(m.adRewardedPanel->find("xp")->getComponent<Label>()->text, "300 XP");
    EXPECT_EQ(m.coinsText->text, "600");
    EXPECT_EQ(m.coins, 100);  // the cached balance is not refreshed by a reward
    EXPECT_EQ(c.sounds(AudioManager::PLAY_COIN_COLLECT), coinSounds + 1);
    m.rewardedDialogOkClicked();
    EXPECT_FALSE(c.shown(m.adRewardedPanel));
}

TEST(MenuOffers, theWatchAdOfferKeepsTheSceneTextWithoutAnAdController) {
    Client c;
    MenuManager& m = c.open();
    // With no ad service there is no coin amount to put into the text, so the wording from the
    // scene has to survive the click.
    const std::string before = m.watchAddMessage->text;
    m.watchAdClicked();
    EXPECT_EQ(m.watchAddMessage->text, before);
}

TEST(MenuOffers, aVideoThatCannotBeShownOffersTheRetry) {
    Client c;
    auto ads = std::make_shared<FakeAds>();
    ads->videoAvailable = false;
    c.ctx->setService<AdService>(ads);
    MenuManager& m = c.open();
    m.WatchVideoClicked();
    EXPECT_EQ(ads->videos, 1);
    ASSERT_TRUE(c.shown(m.adRewardedRetryPanel));
    // The retry closes the panel and goes through a call of its own, RetryRewardedVideo(), counted
    // apart from the requests for a video.
    m.rewardedDialogRetryClicked();
    EXPECT_FALSE(c.shown(m.adRewardedRetryPanel));
    EXPECT_EQ(ads->retries, 1);

    ads->videoAvailable = true;
    m.WatchVideoClicked();
    EXPECT_FALSE(c.shown(m.adRewardedRetryPanel));
}

TEST(MenuOffers, theBannerIsHiddenAwayFromTheGameModesAndShownOnTheWayBack) {
    Client c;
    auto ads = std::make_shared<FakeAds>();
    c.ctx->setService<AdService>(ads);
    MenuManager& m = c.open();
    m.OnPlayWithFriendsClicked();
    EXPECT_EQ(ads->hides, 1);
    m.GoBackToMenu();
    EXPECT_EQ(ads->shows, 1);
    m.ShowLeaderBoard();
    EXPECT_EQ(ads->hides, 2);
    m.HideLeaderBoard();
    EXPECT_EQ(ads->shows, 2);
    EXPECT_TRUE(m.bannerShown());
    m.OnMultiplyerClicked();
    m.OnPlayGameClicked();
    // Opening the stake screen and starting the match hide the banner once between them, not
    // twice.
    EXPECT_EQ(ads->hides, 3);
}

TEST(MenuOffers, theInviteAndShareGoToTheSocialController) {
    Client c;
    auto social = std::make_shared<FakeSocial>();
    c.ctx->setService<SocialActions>(social);
    MenuManager& m = c.open();
    // The three handlers reach Challenge, ShareFacebook and FacebookButtonClick in turn, one call
    // each.
    m.InviteFacebookFriends();
    m.ShareFacebook();
    m.FacebookButtonClick();
    EXPECT_EQ(social->invites, 1);
    EXPECT_EQ(social->shares, 1);
    EXPECT_EQ(social->logins, 1);
}

TEST(MenuLeaderboard, thePanelOpensWithItsTabsFromTheMenu) {
    Client c;
    MenuManager& m = c.open();
    LeaderBoardManager* board = LeaderBoardManager::getInstance();
    ASSERT_NE(board, nullptr);
    m.ShowLeaderBoard();
    EXPECT_TRUE(c.shown(m.leaderBoardPanel));
    ASSERT_EQ(board->titles.size(), 3u);
    // The all-time tab comes first and is chosen on opening; today's is titles[1] and the week's
    // is titles[2].
    EXPECT_EQ(board->selectedText, board->titles[0]);
    EXPECT_TRUE(c.shown(board->fb)) << "logged out: the log-in prompt instead of the header";
    m.OnClickTodaysLeaderBoard();
    EXPECT_EQ(board->selectedText, board->titles[1]);
    m.OnClickWeeksLeaderBoard();
    EXPECT_EQ(board->selectedText, board->titles[2]);
    m.OnClickAllTimeLeaderBoard();
    EXPECT_EQ(board->selectedText, board->titles[0]);
    m.ClearLeadeboard();  // logged out: nothing leaves the device
    EXPECT_EQ(c.prefs().getInt(prefkeys::COINS, 10000), 10000);
    m.HideLeaderBoard();
    EXPECT_FALSE(c.shown(m.leaderBoardPanel));
}

TEST(MenuLevelUp, thePanelShowsOnceAndItsCoinsAreCollected) {
    Client c;
    // Marks a level-up that has not been shown yet. The panel appears for it at the first refresh
    // and not in the opening frame, hence the time advanced below.
    c.prefs().setInt(prefkeys::LEVEL_UP, 1);
    c.prefs().setInt(prefkeys::LEVEL, 4);
    c.prefs().setInt(prefkeys::COINS, 5000);
    MenuManager* m = &c.open();
    advance(*c.ctx, 1.2);  // the level captions' first refresh
    ASSERT_TRUE(c.shown(m->levelUpPanel));
    EXPECT_TRUE(c.shown(m->levelUpBackground));
    EXPECT_EQ(m->levelNumber->text, "4");
    // The mark is cleared when the panel is shown, before the coins are collected. The default of
    // 9 tells a stored 0 from a missing value.
    EXPECT_EQ(c.prefs().getInt(prefkeys::LEVEL_UP, 9), 0);
    m->CollectLevelUpCoins();
    EXPECT_FALSE(c.shown(m->levelUpPanel));
    // Collecting adds 1000 coins to the stored balance and updates the label at once: 5000 + 1000
    // = 6000.
    EXPECT_EQ(c.prefs().getInt(prefkeys::COINS, 0), 6000);
    EXPECT_EQ(m->coinsText->text, "6000");

    m = &c.open();
    // As long a wait as before, so the panel is absent because the mark is 0 and not because the
    // refresh is still to come.
    advance(*c.ctx, 1.2);
    EXPECT_FALSE(c.shown(m->levelUpPanel));
}

TEST(MenuCanvas, aScreenTwiceAsTallAsWideSwitchesTheCanvasAnimatorOff) {
    struct Case {
        int width, height;
        bool animatorOn;
    };
    // The ratio decides, not the height: 1080 / 540 = 2 switches the animator off, while 960 / 540
    // and 1920 / 1080 are both about 1.78 and leave it on.
    for (const Case k : {Case{540, 960, true}, Case{540, 1080, false}, Case{1080, 1920, true}}) {
        Context ctx;
        ContextScope scope(ctx);
        // No frame is run here, so the canvas has to decide while it is being added. The screen
        // size and the animator must both be in place before that.
        ctx.device().setScreenSize(k.width, k.height);
        GameObject& canvas = ctx.createObject("Canvas");
        Animator& animator = canvas.addComponent<Animator>();
        canvas.addComponent<KPModel::KPCanvas>();
        EXPECT_EQ(animator.enabled, k.animatorOn) << k.width << "x" << k.height;
    }
}

}  // namespace
}  // namespace tablaro
