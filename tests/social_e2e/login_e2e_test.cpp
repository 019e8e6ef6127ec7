// A configured identity logs in against a running tablaro-scored: its name
// creates the record, a whole match's saves reach the service, and a second
// device with a fresh data folder reads the same profile back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "game/persistent_controllers.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/prefs/sqlite_prefs.h"
#include "platform/rooms/embedded_service.h"
#include "platform/scores/curl_score_transport.h"
#include "platform/scores/score_client.h"
#include "platform/social/local_social_network.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "rooms/room_setup.h"
#include "scored_process.h"
#include "social/facebook_login.h"
#include "social/login_scene.h"
#include "social/social_services.h"
#include "table/local_autoplay.h"

namespace tablaro::testing {
namespace {

const std::string PUB = "00112233445566778899aabbccddeeff";
const std::string PRIV = "ffeeddccbbaa99887766554433221100";

// One installation of the game: its own data folder, the local identity,
// the score service over HTTP and a room service inside the game.
struct Device {
    std::unique_ptr<rooms::EmbeddedRoomService> roomsService;
    std::unique_ptr<Context> ctx;
    std::shared_ptr<social::LocalSocialNetwork> network;

    Device(const std::filesystem::path& dataDir, const ScoreSettings& scores) {
        std::filesystem::create_directories(dataDir);
        ContextOptions options;
        options.prefs = SqlitePrefs::open((dataDir / "prefs.db").string());
        options.seed = 11;
        Context* clock = nullptr;
        roomsService = std::make_unique<rooms::EmbeddedRoomService>([&clock, this] { return ctx ? ctx->time() : 0.0; });
        (void)clock;
        ctx = std::make_unique<Context>(std::move(options));
        installRoomClient(*ctx, rooms::makeEmbeddedClient(*roomsService));
        ctx->setService(std::make_shared<ScoreClient>(scores, std::make_unique<CurlScoreTransport>()));
        ScoreClient* client = ctx->service<ScoreClient>();
        ctx->addFramePoller([client] { client->poll(); });
        social::LocalSocialSettings s;
        social::LocalIdentity id;
        id.firstName = "Ana";
        id.id = "7700112233";
        s.identity = id;
        s.tokenFile = (dataDir / "social_login").string();
        network = std::make_shared<social::LocalSocialNetwork>(s);
        installSocialNetwork(*ctx, network);
        ctx->scenes().registerScene("menu", [](Context& c) {
            addPersistentControllers(c);
            buildSocialPanels(c, {});
        });
        ctx->scenes().registerScene("multiplayer", [](Context& c) {
            PhotonManager& table = buildMultiplayerScene(c);
            auto& autoplay = c.createObject("LocalSeatAutoplay").addComponent<LocalSeatAutoplay>();
            autoplay.table = &table;
            autoplay.seed = 5;
        });
        ctx->scenes().loadScene("menu");
        advance(*ctx, 1.2);
    }
    ~Device() {
        ctx.reset();  // before the room service it talks to
    }
    Prefs& prefs() { return ctx->prefs(); }
    // Frames with a little real time until no score call is in flight.
    void settle() {
        ScoreClient* client = ctx->service<ScoreClient>();
        for (int frame = 0; frame < 5000; ++frame) {
            advance(*ctx, 0.02);
            if (client->inFlight() == 0 && frame > 10) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(client->inFlight(), 0u) << "score calls did not end";
    }
    void click(const char* name) {
        ContextScope scope(*ctx);
        ctx->findIncludingInactive(name)->getComponent<Button>()->click();
    }
};

class SocialEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tablaro-social-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(std::filesystem::exists(scoredBinary())) << "tablaro-scored is not built";
        server_ = std::make_unique<ScoredProcess>(
            std::vector<std::string>{"--port", "0", "--db", (dir_ / "scores.db").string(), "--log-level", "warn"},
            std::vector<std::string>{"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
        auto port = server_->port();
        ASSERT_TRUE(port) << server_->errors();
        settings_ = {"http://127.0.0.1:" + std::to_string(*port), PUB, PRIV};
    }
    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    ScoreRecord serviceRecord(const std::string& userId) {
        ScoreClient client(settings_, std::make_unique<CurlScoreTransport>());
        ScoreList list;
        bool done = false;
        client.leaderboards("list",
                            {{"table", "highscores"}, {"playerid", userId}, {"perpage", 1}, {"source", "tablaro"}},
                            [&](const ScoreAnswer& a) {
                                list = readScoreList(a);
                                done = true;
                            });
        for (int i = 0; i < 5000 && !done; ++i) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(done);
        return list.scores.empty() ? ScoreRecord{} : list.scores.front();
    }
    std::filesystem::path dir_;
    std::unique_ptr<ScoredProcess> server_;
    ScoreSettings settings_;
};

TEST_F(SocialEndToEnd, anIdentityLogsInPlaysAMatchAndASecondDeviceReadsTheProfileBack) {
    {
        Device first(dir_ / "first", settings_);
        first.click(loginscene::LOGIN_BUTTON);
        first.settle();  // the read-back finds nothing; the first name creates the record
        first.settle();
        ASSERT_TRUE(first.network->isLoggedIn());
        EXPECT_EQ(first.prefs().getString(prefkeys::NAME, ""), "Ana");
        ScoreRecord created = serviceRecord("7700112233");
        EXPECT_EQ(created.playername, "Ana");
        EXPECT_EQ(created.field("avatar"), "-1");

        // A whole quick match, its seat played by the bot logic; its stake, its
        // prize and its XP are saved as they happen.
        {
            ContextScope scope(*first.ctx);
            LevelManager::getInstance()->gameMode = GameMode::MULTIPLAYER;
            LevelManager::getInstance()->gameBet = 500;
            first.ctx->scenes().loadScene("multiplayer");
        }
        PhotonManager* table = nullptr;
        for (int second = 0; second < 1800; ++second) {
            advance(*first.ctx, 1.0);
            table = first.ctx->findComponent<PhotonManager>();
            if (table && table->match.IsGameOver) break;
        }
        ASSERT_TRUE(table && table->match.IsGameOver) << "no end within 30 minutes of play";
        advance(*first.ctx, 8.0);  // the result panel and its credits
        first.settle();
        const int32_t xp = first.prefs().getInt(prefkeys::XP, 0);
        const int32_t coins = first.prefs().getInt(prefkeys::COINS, 0);
        EXPECT_GT(xp, 0);
        EXPECT_NE(coins, 10000);
        ScoreRecord saved = serviceRecord("7700112233");
        EXPECT_EQ(saved.points, xp);
        EXPECT_EQ(saved.field("coins"), std::to_string(coins));
        EXPECT_EQ(saved.playername, "Ana");

        // A second device: a fresh data folder, the same identity.
        Device second(dir_ / "second", settings_);
        EXPECT_EQ(second.prefs().getInt(prefkeys::COINS, 10000), 10000);
        second.click(loginscene::LOGIN_BUTTON);
        second.settle();
        second.settle();
        EXPECT_EQ(second.prefs().getString(prefkeys::NAME, ""), "Ana");
        EXPECT_EQ(second.prefs().getInt(prefkeys::XP, -1), xp);
        EXPECT_EQ(second.prefs().getInt(prefkeys::COINS, -1), coins);
        EXPECT_EQ(second.prefs().getInt(prefkeys::AVATAR, 0), -1);
        // The level is recomputed from the points on the way back (a threshold
        // reached exactly counts only on the device that reached it).
        EXPECT_GE(second.prefs().getInt(prefkeys::LEVEL, 0), 1);
    }
    // The first device's login was kept in its data folder.
    Device again(dir_ / "first", settings_);
    EXPECT_TRUE(again.network->isLoggedIn());
    EXPECT_EQ(again.prefs().getString(prefkeys::NAME, ""), "Ana");
}

}  // namespace
}  // namespace tablaro::testing
