// The way home from a match: the interstitial shows unless a rewarded video
// was watched in that match, and the banner comes back.
#include <gtest/gtest.h>

#include "ads/ad_manager.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "game/persistent_controllers.h"
#include "platform/ads/house_ads.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/engine/overlay.h"
#include "platform/rooms/embedded_service.h"
#include "rooms/room_setup.h"

namespace tablaro {
namespace {

struct MatchWithAds {
    Context ctx;
    rooms::EmbeddedRoomService service{[this] { return ctx.time(); }};
    std::shared_ptr<ads::HouseAdNetwork> ads;
    PhotonManager* table = nullptr;

    MatchWithAds() {
        ContextScope scope(ctx);
        installRoomClient(ctx, rooms::makeEmbeddedClient(service));
        ads::HouseAdSettings settings;
        settings.loadSeconds = 0;
        ads = std::make_shared<ads::HouseAdNetwork>(ctx, settings);
        ctx.setService<ads::AdNetwork>(ads);
        ctx.scenes().registerScene("menu", [](Context& c) { addPersistentControllers(c); });
        ctx.scenes().registerScene("multiplayer", [this](Context& c) { table = &buildMultiplayerScene(c); });
        ctx.scenes().loadScene("multiplayer");
        advance(ctx, 0.1);
        for (int i = 0; i < 2; ++i) {
            ads->waitIdle();
            advance(ctx, 0.05);
        }
    }
    void goHome() {
        {
            ContextScope scope(ctx);
            table->GoBackToMenu();
        }
        advance(ctx, 0.1);
    }
};

TEST(MatchWayHome, showsTheInterstitialAfterAMatchWithoutAWatchedVideo) {
    MatchWithAds m;
    ASSERT_TRUE(m.ctx.instance<AdManager>()->interstitial->isLoaded());
    {
        ContextScope scope(m.ctx);
        AdManager::getInstance()->hideAd();  // as the menu does when the match starts
    }
    m.goHome();
    EXPECT_EQ(m.ctx.scenes().activeScene(), "menu");
    EXPECT_TRUE(m.ads->interstitialPanel().shown());
    EXPECT_TRUE(m.ctx.instance<AdManager>()->bannerView->visible());
}

TEST(MatchWayHome, showsNoInterstitialAfterAWatchedVideo) {
    MatchWithAds m;
    m.table->isRewarded = true;  // the reward panel of a watched video was confirmed
    m.goHome();
    EXPECT_EQ(m.ctx.scenes().activeScene(), "menu");
    EXPECT_FALSE(m.ads->interstitialPanel().shown());
}

}  // namespace
}  // namespace tablaro
