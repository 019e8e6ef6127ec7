/*
 * Follows a player's XP, level and coins from an award through the stored preferences to the
 * captions, the level-up panel and the saves sent to the score service. A client fixture builds a
 * menu scene and a match scene in one context, with a fake transport that records requests and
 * lets a test answer them. The first refresh, about a second in, has to pass before awards count,
 * so most tests call started() first. Calls that look up the current instance are made inside a
 * ContextScope. Preferences are often set before that, to begin close to a level threshold.
 */
#include <gtest/gtest.h>

#include <limits>

#include "game/persistent_controllers.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "platform/audio/recording_audio.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/scores/fake_score_transport.h"
#include "platform/scores/score_client.h"
#include "profile/leader_board_manager.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {
namespace {

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
// The separator between current XP and the next threshold carries colour markup, so the captions
// need rich text switched on.
const char* const SLASH = "<color=#ffff00ff>/</color>";

// Login state is a plain switch, so a test can decide whether changes are reported to the service.
class FixedLogin : public PlayerLogin {
public:
    bool loggedIn = false;
    bool isLoggedIn() const override { return loggedIn; }
    std::string userId() const override { return loggedIn ? "10203" : ""; }
};

// One client with a "menu" scene (level captions, level-up panel, coin
// caption) and a "multiplayer" scene that shows no level, both built the way
// the real builders do: persistent controllers first.
struct Client {
    Context ctx;
    std::shared_ptr<FixedLogin> login = std::make_shared<FixedLogin>();
    FakeScoreTransport* transport = nullptr;  // owned by the score client
    Label* levelNumber = nullptr;
    Label* levelCaption = nullptr;
    MenuManager* menu = nullptr;
    int menuBuilds = 0;

    // The order matters: services are set and both scenes registered before the menu is loaded.
    // The menu builder captures this, so a Client must stay where it was constructed.
    Client() {
        ContextScope scope(ctx);
        auto fake = std::make_unique<FakeScoreTransport>();
        // The raw pointer is taken before the transport is moved into the score client, and
        // remains usable for as long as that client lives.
        transport = fake.get();
        ScoreSettings settings{"http://127.0.0.1:9", std::string(32, 'a'), std::string(32, 'b')};
        ctx.setService(std::make_shared<ScoreClient>(settings, std::move(fake)));
        ctx.setService<PlayerLogin>(login);
        // Runs again on each load of the menu and points the fields at the new scene's objects, so
        // a Label pointer a test copied before a load must not be used after it.
        ctx.scenes().registerScene("menu", [this](Context& c) {
            ++menuBuilds;
            // This is the board belonging to the scene being built, which on a later load is not
            // the surviving instance. The captions are attached to it and it passes them on.
            LeaderBoardManager* board = addPersistentControllers(c).sceneLeaderBoard;
            levelNumber = &c.createObject("LevelNumber").addComponent<Label>();
            levelCaption = &c.createObject("Level").addComponent<Label>();
            board->levelNumber = levelNumber;
            board->level = levelCaption;
            menu = &c.createObject(menunames::MENU_MANAGER).addComponent<MenuManager>();
            GameObject& panel = c.createObject("LevelUpPanel");
            // Both level-up objects start hidden, so finding them active later proves that a
            // level-up showed them.
            panel.setActive(false);
            GameObject& background = c.createObject("LevelUpBackground");
            background.setActive(false);
            menu->levelUpPanel = &panel;
            menu->levelUpBackground = &background;
            menu->levelNumber = &c.createObject("LevelUpText", &panel).addComponent<Label>();
            menu->levelUpAnim = &c.createObject("LevelUpParticle").addComponent<ParticleEffect>();
            menu->coinsText = &c.createObject("Coins").addComponent<Label>();
        });
        ctx.scenes().registerScene("multiplayer", [](Context& c) { addPersistentControllers(c); });
        ctx.scenes().loadScene("menu");
    }

    LeaderBoardManager* board() { return ctx.instance<LeaderBoardManager>(); }
    Prefs& prefs() { return ctx.prefs(); }
    int storedInt(const char* key, int def) { return prefs().getInt(key, def); }
    void run(double seconds) { advance(ctx, seconds); }
    // Runs past the first refresh, which fills the level table.
    void started() { run(1.1); }
    // Returns the new XP total, or -1 while the level table has not been filled.
    int award(int xp) {
        ContextScope scope(ctx);
        return board()->UpdatePlayerXp(xp);
    }
    // The JSON text of each save sent, decoded from its form body.
    std::vector<OrderedJson> savesSent() const {
        // Undoes the layers of a request from the outside in: the data field is cut out of the
        // form body, its form escapes are decoded, then base64, and the result is parsed as JSON.
        // If data is the last field, find returns npos and substr simply takes the rest.
        std::vector<OrderedJson> out;
        for (const auto& s : transport->sent()) {
            const std::string body = s.formBody;
            const size_t from = body.find("data=") + 5;
            const std::string data = *formDecode(body.substr(from, body.find('&', from) - from));
            out.push_back(OrderedJson::parse(*base64Decode(data)));
        }
        return out;
    }
    // Answers -1 if the context's audio is not the recording kind, so that a wrong setup cannot
    // pass for a sound played zero times.
    int playCount(const std::string& sound) {
        auto* rec = dynamic_cast<RecordingAudioOutput*>(&ctx.audio());
        return rec ? rec->startCount(sound) : -1;
    }
};

TEST(LeaderBoardManager, xpIsNotCountedBeforeTheFirstRefresh) {
    Client c;
    EXPECT_EQ(c.award(500), -1);
    // Reading with the unlikely default -7 shows that the key is absent, not stored as 0.
    EXPECT_EQ(c.storedInt(prefkeys::XP, -7), -7);
    c.started();
    EXPECT_EQ(c.levelNumber->text, "LEVEL 1");
    EXPECT_EQ(c.levelCaption->text, std::string("0") + SLASH + "200");
    EXPECT_TRUE(c.levelCaption->richText);
}

// The stored level is deliberately stale. 650 XP lies in the third level, whose upper threshold is
// 1000, and the caption follows the XP.
TEST(LeaderBoardManager, captionsShowTheLevelOfTheStoredXpNotTheStoredLevel) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 650);
    c.prefs().setInt(prefkeys::LEVEL, 1);
    c.started();
    EXPECT_EQ(c.levelNumber->text, "LEVEL 3");
    EXPECT_EQ(c.levelCaption->text, std::string("650") + SLASH + "1000");
}

TEST(LeaderBoardManager, reachingAThresholdExactlyRaisesTheStoredLevel) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 150);
    c.started();
    // 150 + 50 lands exactly on 200, and that already counts as level 2 for an award.
    EXPECT_EQ(c.award(50), 200);
    EXPECT_EQ(c.storedInt(prefkeys::XP, 0), 200);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 2);
    EXPECT_EQ(c.levelNumber->text, "LEVEL 2");
}

// 600 XP crosses two thresholds at once. The caption shows level 3 straight away, but the stored
// level goes from 1 to 2; the next award of a single point brings it to 3, and the one after that
// finds nothing to catch up.
TEST(LeaderBoardManager, theStoredLevelRisesByOnePerAwardAndCatchesUpLater) {
    Client c;
    c.started();
    EXPECT_EQ(c.award(600), 600);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 2);
    EXPECT_EQ(c.levelNumber->text, "LEVEL 3");
    EXPECT_EQ(c.award(1), 601);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 3);
    EXPECT_EQ(c.award(1), 602);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 3);
}

TEST(LeaderBoardManager, levelTwentyOneIsTheLast) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 99990);
    c.prefs().setInt(prefkeys::LEVEL, 20);
    c.started();
    c.award(10);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 21);
    // Clears the flag left by reaching level 21, so that a 1 found later could come only from the
    // next award.
    c.prefs().setInt(prefkeys::LEVEL_UP, 0);
    c.award(500000);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 21);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL_UP, 0), 0);
    // Past the table the award refreshes no caption; the next refresh does.
    EXPECT_EQ(c.levelCaption->text, std::string("100000") + SLASH + "100000");
    {
        ContextScope scope(c.ctx);
        c.board()->setLevelAndXP();
    }
    // The caption stops at LEVEL 20 with 100000 as its threshold, although the stored level is 21
    // and the XP keeps growing.
    EXPECT_EQ(c.levelNumber->text, "LEVEL 20");
    EXPECT_EQ(c.levelCaption->text, std::string("600000") + SLASH + "100000");
}

TEST(LeaderBoardManager, xpSaturatesAtTheLargest32BitValue) {
    Client c;
    c.prefs().setInt(prefkeys::XP, MAX - 5);
    c.prefs().setInt(prefkeys::LEVEL, 21);
    c.started();
    // MAX - 5 + 300 would wrap to a negative number; the total stays at MAX and is stored that
    // way.
    EXPECT_EQ(c.award(300), MAX);
    EXPECT_EQ(c.storedInt(prefkeys::XP, 0), MAX);
}

// An award sets the LEVEL_UP flag, and the menu uses it up by showing the panel, hiding the
// banner, and playing the effect and the sound. The second refresh at the end finds the flag
// cleared and must repeat none of this.
TEST(LeaderBoardManager, theLevelUpPanelAppearsOncePerLevelUp) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 150);
    c.started();
    EXPECT_FALSE(c.menu->levelUpPanel->activeSelf());
    c.award(50);
    EXPECT_TRUE(c.menu->levelUpPanel->activeSelf());
    EXPECT_TRUE(c.menu->levelUpBackground->activeSelf());
    EXPECT_EQ(c.menu->levelNumber->text, "2");
    EXPECT_EQ(c.menu->levelUpAnim->playCount(), 1);
    EXPECT_FALSE(c.menu->bannerShown());
    // The default of 9 tells a flag that was written back as 0 from one that is missing.
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL_UP, 9), 0);
    EXPECT_EQ(c.playCount(AudioManager::PLAY_WIN), 1);
    {
        ContextScope scope(c.ctx);
        c.board()->setLevelAndXP();
    }
    EXPECT_EQ(c.menu->levelUpAnim->playCount(), 1);
    EXPECT_EQ(c.playCount(AudioManager::PLAY_WIN), 1);
}

// The match scene has no panel to show, so the flag stays at 1 in the preferences. Loading the
// menu finds it there, opens the panel and resets it to 0.
TEST(LeaderBoardManager, aLevelUpDuringAMatchWaitsForTheMenu) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 150);
    c.started();
    c.ctx.scenes().loadScene("multiplayer");
    c.run(0.1);
    c.award(100);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL_UP, 0), 1);
    c.ctx.scenes().loadScene("menu");
    c.run(0.1);
    EXPECT_TRUE(c.menu->levelUpPanel->activeSelf());
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL_UP, 9), 0);
}

TEST(LeaderBoardManager, collectingTheRewardCreditsCoinsAndClosesThePanel) {
    Client c;
    c.prefs().setInt(prefkeys::XP, 150);
    c.started();
    c.award(50);
    {
        ContextScope scope(c.ctx);
        c.menu->CollectLevelUpCoins();
    }
    // The default balance of 10000 plus a reward of 1000, which the caption shortens to 11K.
    EXPECT_EQ(c.storedInt(prefkeys::COINS, 0), 11000);
    EXPECT_EQ(c.menu->coinsText->text, "11K");
    EXPECT_FALSE(c.menu->levelUpPanel->activeSelf());
    EXPECT_FALSE(c.menu->levelUpBackground->activeSelf());
    EXPECT_TRUE(c.menu->bannerShown());
    EXPECT_EQ(c.playCount(AudioManager::PLAY_COIN_COLLECT), 1);
    // Collecting is not reported; nobody is logged in anyway.
    EXPECT_TRUE(c.transport->sent().empty());

    // Collecting again close to the limit shows that the reward is added with saturation and does
    // not wrap.
    c.prefs().setInt(prefkeys::COINS, MAX - 10);
    {
        ContextScope scope(c.ctx);
        c.menu->CollectLevelUpCoins();
    }
    EXPECT_EQ(c.storedInt(prefkeys::COINS, 0), MAX);
}

// One board survives all loads. Each new scene brings its own copy, which gives its captions to
// the survivor and then disappears, so there is still a single board at the end.
TEST(LeaderBoardManager, aLaterSceneHandsItsCaptionsToTheInstanceAndRemovesItself) {
    Client c;
    c.started();
    LeaderBoardManager* instance = c.board();
    c.ctx.scenes().loadScene("multiplayer");
    c.run(0.1);
    EXPECT_EQ(c.board(), instance);
    // The match scene shows no level, so the handover has to clear the pointer; the old value
    // would refer to a Label destroyed with the menu.
    EXPECT_EQ(instance->level, nullptr);
    // Changing the XP while no caption exists means that the text checked below can come only from
    // a refresh after the new captions arrive.
    c.prefs().setInt(prefkeys::XP, 520);
    c.ctx.scenes().loadScene("menu");
    c.run(0.1);
    EXPECT_EQ(c.menuBuilds, 2);
    EXPECT_EQ(c.board(), instance);
    EXPECT_EQ(instance->level, c.levelCaption);
    EXPECT_EQ(c.levelCaption->text, std::string("520") + SLASH + "1000");
    int copies = 0;
    for (GameObject* o : c.ctx.objects())
        if (o->getComponent<LeaderBoardManager>()) ++copies;
    EXPECT_EQ(copies, 1);
}

// Goes through each kind of change that would be reported for a logged-in player and expects the
// transport to stay unused.
TEST(LeaderBoardManager, loggedOutNothingLeavesTheDevice) {
    Client c;
    c.started();
    ContextScope scope(c.ctx);
    c.board()->UpdatePlayerXp(200);
    c.board()->UpdatePlayerCoins(5);
    LeaderBoardManager::synchPlayerCoins(6);
    c.board()->UpdatePlayerDetail("Ana", 2);
    c.board()->Clear();
    EXPECT_TRUE(c.transport->sent().empty());
}

TEST(LeaderBoardManager, loggedInEveryChangeSavesTheWholeProfile) {
    Client c;
    c.login->loggedIn = true;
    c.prefs().setString(prefkeys::NAME, "Ana");
    c.prefs().setInt(prefkeys::COINS, 9000);
    c.prefs().setInt(prefkeys::AVATAR, 3);
    c.started();
    {
        // Four changes in a row ask for four saves. They differ in what they override, so the
        // checks below can tell which call produced which save.
        ContextScope scope(c.ctx);
        c.board()->UpdatePlayerXp(200);
        LeaderBoardManager::synchPlayerCoins(12345);
        c.board()->UpdatePlayerDetail("Bea", -1);
        c.board()->Clear();
    }
    // One save at a time, in order: the next leaves when the last is answered
    // (a failed one only logged).
    ASSERT_EQ(c.savesSent().size(), 1u);
    // The first save is answered with a failure to show that an error is logged and does not hold
    // up the saves waiting behind it.
    ASSERT_TRUE(c.transport->answer(c.transport->sent()[0].id, R"({"success":false,"errorcode":204})"));
    c.run(0.05);
    EXPECT_TRUE(c.ctx.log().contains("score save failed: error 204"));
    // Before each answer exactly i + 1 saves have left, which proves that the queue advances by
    // one per answer and never sends ahead.
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_EQ(c.savesSent().size(), i + 1);
        ASSERT_TRUE(c.transport->answer(c.transport->sent()[i].id, R"({"success":true,"errorcode":0})"));
        c.run(0.05);
    }
    auto saves = c.savesSent();
    ASSERT_EQ(saves.size(), 4u);
    // Comparing the whole text also fixes the order of the fields and their types: points is a
    // number, while the entries under fields are strings. The level is already "2" because the 200
    // XP award was stored before the save was built.
    EXPECT_EQ(saves[0].dump(),
              R"({"playername":"Ana","playerid":"10203","points":200,"table":"highscores","source":"tablaro",)"
              R"("fields":{"coins":"9000","avatar":"3","levels":"2"},"publickey":")" + std::string(32, 'a') +
                  R"(","section":"leaderboards","action":"save"})");
    EXPECT_EQ(saves[1]["points"], 200);
    // The amount passed in is what gets sent, but it is not stored: the next save reports 9000
    // again, the balance on the device.
    EXPECT_EQ(saves[1]["fields"]["coins"], "12345");
    EXPECT_EQ(saves[2]["playername"], "Bea");
    EXPECT_EQ(saves[2]["fields"].dump(), R"({"avatar":"-1","coins":"9000","levels":"2"})");
    // Clear sends a profile reset to zero points, zero coins and level 1.
    EXPECT_EQ(saves[3]["points"], 0);
    EXPECT_EQ(saves[3]["fields"].dump(), R"({"coins":"0","avatar":"0","levels":"1"})");
    // Clear changes nothing on the device.
    EXPECT_EQ(c.storedInt(prefkeys::XP, 0), 200);

}

// The record carries no level, so it is worked out from the points. The threshold must be passed
// here, not just reached: 201 gives level 2 while 200 gives level 1, unlike an award, where 200 is
// enough.
TEST(LeaderBoardManager, aProfileReadBackTakesTheLevelFromThePoints) {
    Client c;
    c.started();
    ScoreRecord r;
    r.playername = "Cai";
    r.points = 201;
    r.fields = {{"coins", "777"}, {"avatar", "x"}};
    {
        ContextScope scope(c.ctx);
        c.board()->applyServiceProfile(r);
    }
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), "Cai");
    EXPECT_EQ(c.storedInt(prefkeys::XP, 0), 201);
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 2);
    EXPECT_EQ(c.storedInt(prefkeys::COINS, 0), 777);
    EXPECT_EQ(c.storedInt(prefkeys::AVATAR, 5), 5);  // not a number: kept
    r.points = 200;
    {
        ContextScope scope(c.ctx);
        c.board()->applyServiceProfile(r);
    }
    EXPECT_EQ(c.storedInt(prefkeys::LEVEL, 0), 1);
}

// The context has no board at all, so the static call must return quietly instead of going through
// a null instance.
TEST(LeaderBoardManager, withoutAnInstanceCoinReportsDoNothing) {
    Context ctx;
    ContextScope scope(ctx);
    LeaderBoardManager::synchPlayerCoins(100);
    EXPECT_EQ(LeaderBoardManager::getInstance(), nullptr);
}

}  // namespace
}  // namespace tablaro
