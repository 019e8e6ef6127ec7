// The advertising controller on the house ads: the banner across screens,
// rewarded videos paid once, the retry after a failed load, interstitials.
#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/overlay.h"
#include "../social/social_client.h"

namespace tablaro::testing {
namespace {

namespace n = loginscene;

SocialClientOptions withAds(bool fail = false) {
    SocialClientOptions o;
    o.ads = true;
    o.failAds = fail;
    return o;
}

// Dereferences the instance unchecked, so the client's context must already hold an AdManager.
AdManager& adsOf(SocialClient& c) { return *c.ctx.instance<AdManager>(); }

// Matches by substring and counts an entry once however often it contains the text. Tests that
// follow new requests take a count beforehand and compare the difference.
size_t logCount(Context& ctx, const std::string& line) {
    size_t count = 0;
    for (const auto& l : ctx.log().recent()) count += l.find(line) != std::string::npos;
    return count;
}

// Plays the shown video to its end and closes it.
void watchToTheEnd(SocialClient& c) {
    // Runs 0.2 seconds past the configured length, because a video closed before its end pays
    // nothing.
    c.run(c.ads->settings().videoSeconds + 0.2);
    c.waitForAds();
    // A failed ASSERT leaves just this lambda, so the calling test goes on with the failure
    // recorded.
    c.act([&] { ASSERT_TRUE(c.ads->videoPanel().press("Close")); });
    c.waitForAds();
}

TEST(RewardedVideo, watchedFromTheMenuPays500CoinsAnd300XpWithTheRewardMessage) {
    SocialClient c(withAds());
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    // Balances are read after the login, so the later checks measure what the video adds and not
    // what the account started with.
    const int32_t coins = c.coins(), xp = c.xp();
    bool shown = false;
    c.act([&] { shown = adsOf(c).showRewardedVideo(); });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(c.ads->videoPanel().shown());
    EXPECT_EQ(c.coins(), coins);  // nothing before the end
    watchToTheEnd(c);
    EXPECT_EQ(c.coins(), coins + 500);
    EXPECT_EQ(c.xp(), xp + 300);
    ASSERT_TRUE(c.rewardPanel->activeSelf());
    EXPECT_EQ(c.text(c.rewardPanel, "message"), "You have received 500 coins.");
    EXPECT_EQ(c.text(c.rewardPanel, "xp"), "300 XP");
    EXPECT_FALSE(c.ads->videoPanel().shown());
}

TEST(RewardedVideo, closedBeforeTheEndPaysNothingAndANewVideoIsRequested) {
    SocialClient c(withAds());
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    const int32_t coins = c.coins();
    // The login and first load have already logged requests, so the baseline lets the test demand
    // exactly one more after the early close.
    const size_t requested = logCount(c.ctx, "rewarded video requested");
    c.act([&] { adsOf(c).showRewardedVideo(); });
    c.act([&] { c.ads->videoPanel().press("Close"); });
    c.waitForAds();
    EXPECT_EQ(c.coins(), coins);
    EXPECT_FALSE(c.rewardPanel->activeSelf());
    EXPECT_EQ(logCount(c.ctx, "rewarded video requested"), requested + 1);
    // The replacement has finished loading by now, so the next press could show a video at once.
    EXPECT_TRUE(c.ads->rewardBasedVideo().isLoaded());
}

TEST(RewardedVideo, aRewardAndACloseInOneFrameFromTheNetworksThreadPayOnceAndRequestOneVideo) {
    SocialClient c(withAds());
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    const int32_t coins = c.coins(), xp = c.xp();
    c.act([&] { adsOf(c).showRewardedVideo(); });
    // Taken after the video is shown, so the single extra request counted below belongs to the
    // close.
    const size_t requested = logCount(c.ctx, "rewarded video requested");
    // The network reports twice the reward and the close between two frames.
    auto& video = c.ads->rewardBasedVideo();
    // The callbacks are called from a second thread, outside any frame, to prove that payment does
    // not depend on the caller being the game's thread.
    std::thread network([&] {
        video.onAdRewarded("coins", 500);
        video.onAdRewarded("coins", 500);
        video.onAdClosed();
    });
    // Joining before time advances puts both rewards and the close ahead of the next frame, which
    // must pay 500 once and not 1000.
    network.join();
    advance(c.ctx, 0.02);
    EXPECT_EQ(c.coins(), coins + 500);
    EXPECT_EQ(c.xp(), xp + 300);
    EXPECT_EQ(logCount(c.ctx, "rewarded video requested"), requested + 1);
    // A late repeat of the reward pays nothing more.
    std::thread late([&] { video.onAdRewarded("coins", 500); });
    // This repeat comes after the close was handled, so the guard against double payment has to
    // outlast the video it belonged to.
    late.join();
    c.run(0.1);
    EXPECT_EQ(c.coins(), coins + 500);
}

TEST(RewardedVideo, theDoublingVideoPaysNoCoinsOfItsOwnButStillAwardsXp) {
    SocialClient c(withAds());
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    const int32_t coins = c.coins(), xp = c.xp();
    c.act([&] { EXPECT_TRUE(adsOf(c).showRewardedVideoToDoubleCoins()); });
    // The flag must still be set while the video plays, since the reward arrives only at its end.
    EXPECT_TRUE(adsOf(c).isDoubleCoins);
    watchToTheEnd(c);
    // No match here whose prize could be doubled.
    EXPECT_EQ(c.coins(), coins);
    // Coins and XP are separate: the coin balance moves by 0 while the XP still rises by 300.
    EXPECT_EQ(c.xp(), xp + 300);
}

TEST(RewardedVideo, aFailedLoadAnswersFalseWithTheRetryPanelAndTheRetryLoadsAVideo) {
    // Loads fail from the start here, so the failure is already known before the first press.
    SocialClient c(withAds(true));
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    EXPECT_TRUE(adsOf(c).failedToloadRewarded);
    // Starts as true so that the false expected below can only come from the call.
    bool shown = true;
    c.act([&] { shown = adsOf(c).showRewardedVideo(); });
    EXPECT_FALSE(shown);
    EXPECT_TRUE(c.retryPanel->activeSelf());
    EXPECT_FALSE(c.ads->videoPanel().shown());
    // The network recovers; the retry button asks again.
    c.ads->setFailLoads(false);
    // Recovery of the network alone does not bring a video; the retry has to request one, and
    // waitForAds() lets that load finish.
    c.act([&] { adsOf(c).RetryRewardedVideo(); });
    c.waitForAds();
    EXPECT_FALSE(adsOf(c).failedToloadRewarded);
    c.act([&] { shown = adsOf(c).showRewardedVideo(); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(c.ads->videoPanel().shown());
}

TEST(RewardedVideo, aVideoStillLoadingAnswersTrueAndShowsNothing) {
    SocialClientOptions o = withAds();
    SocialClient c(o);
    c.waitForAds();
    c.ads->setFailLoads(false);
    // Take the loaded video away by showing and closing it; the next is asked for.
    c.act([&] { adsOf(c).showRewardedVideo(); });
    c.act([&] { c.ads->videoPanel().press("Close"); });
    // Between the close and the new load's end a press shows nothing yet.
    {
        // The calls below are made directly and not through act(), so the scope has to make this
        // client's context current.
        ContextScope scope(c.ctx);
        // The new load may already have ended at this point. Checking only while it is pending
        // keeps the test independent of timing.
        if (!c.ads->rewardBasedVideo().isLoaded()) {
            // True means the press was accepted although nothing is shown yet; false is the answer
            // for a failed load, which brings up the retry panel.
            EXPECT_TRUE(adsOf(c).showRewardedVideo());
            EXPECT_FALSE(c.ads->videoPanel().shown());
        }
    }
    EXPECT_FALSE(c.retryPanel->activeSelf());
}

TEST(RewardedVideo, aRewardArrivingInAnotherSceneIsPaidWithoutAPanel) {
    SocialClient c(withAds());
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    c.act([&] { adsOf(c).showRewardedVideo(); });
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    // Read after the scene change, so the difference below is the reward alone.
    const int32_t coins = c.coins();
    watchToTheEnd(c);  // the video's panel is kept across the load
    EXPECT_EQ(c.coins(), coins + 500);
    // Confirms the premise of the test: the reward was paid with no menu in the scene to show a
    // panel.
    EXPECT_EQ(c.ctx.findComponent<MenuManager>(), nullptr);
}

// --- The banner ---

TEST(Banner, hiddenOnTheLoginPanelAndInTheEditorShownOnTheHomeScreenAndInOtherScenes) {
    SocialClient c(withAds());
    c.waitForAds();
    // The same pointer is used across the scene loads below, which holds because the banner's
    // object outlives a scene.
    GameObject* strip = c.ads->bannerObject();
    EXPECT_FALSE(strip->activeSelf());  // the login panel
    c.click(n::GUEST_BUTTON);
    EXPECT_TRUE(strip->activeSelf());
    c.click(n::EDIT_PROFILE_BUTTON);
    EXPECT_FALSE(strip->activeSelf());
    c.click(n::CLOSE_EDIT_BUTTON);
    EXPECT_TRUE(strip->activeSelf());
    c.act([&] { adsOf(c).hideAd(); });
    EXPECT_FALSE(strip->activeSelf());
    c.act([&] { adsOf(c).showAd(); });
    EXPECT_TRUE(strip->activeSelf());
    // A later run starts on the home screen with the banner shown.
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    c.act([&] { c.ctx.scenes().loadScene("menu"); });
    EXPECT_TRUE(strip->activeSelf());
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
}

TEST(Banner, aBannerThatFailedToLoadShowsNothingButShowAndHideStillAct) {
    SocialClient c(withAds(true));
    c.click(n::GUEST_BUTTON);
    c.waitForAds();
    EXPECT_FALSE(c.ads->bannerObject()->activeSelf());
    c.act([&] { adsOf(c).hideAd(); });
    // visible() follows the show and hide calls even with nothing loaded, while the object's
    // active state tells whether a strip is really on screen.
    EXPECT_FALSE(adsOf(c).bannerView->visible());
    c.act([&] { adsOf(c).showAd(); });
    EXPECT_TRUE(adsOf(c).bannerView->visible());
}

// --- Interstitials ---

TEST(Interstitial, shownWhenLoadedAndANewOneIsRequestedAfterItCloses) {
    SocialClient c(withAds());
    c.waitForAds();
    ASSERT_TRUE(adsOf(c).interstitial->isLoaded());
    c.act([&] { adsOf(c).ShowInterstitial(); });
    EXPECT_TRUE(c.ads->interstitialPanel().shown());
    // Showing uses up the loaded ad, so the second call below has nothing to show.
    EXPECT_FALSE(adsOf(c).interstitial->isLoaded());
    c.act([&] { adsOf(c).ShowInterstitial(); });  // one showing at a time
    c.act([&] { c.ads->interstitialPanel().press("Close"); });
    c.waitForAds();
    EXPECT_FALSE(c.ads->interstitialPanel().shown());
    EXPECT_TRUE(adsOf(c).interstitial->isLoaded());
    // One close in the log proves that the second ShowInterstitial() did not queue another
    // showing.
    EXPECT_EQ(logCount(c.ctx, "interstitial closed"), 1u);
}

TEST(Interstitial, notLoadedIsSkippedSilently) {
    SocialClient c(withAds(true));
    c.waitForAds();
    c.act([&] { adsOf(c).ShowInterstitial(); });
    EXPECT_FALSE(c.ads->interstitialPanel().shown());
}

TEST(AdManager, oneInstanceForTheRunAndALaterScenesCopyRemovesItself) {
    SocialClient c(withAds());
    AdManager* first = c.ctx.instance<AdManager>();
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    // Pointer equality shows that the first manager survived the load and was not replaced by the
    // new scene's.
    EXPECT_EQ(c.ctx.instance<AdManager>(), first);
    size_t managers = 0;
    // Counts over all objects, because a second manager could exist without being the registered
    // instance.
    for (GameObject* o : c.ctx.objects()) managers += o->getComponent<AdManager>() != nullptr;
    EXPECT_EQ(managers, 1u);
    // The cast gives the AdService part of the same object, so the service lookup and the instance
    // lookup must lead to one manager.
    EXPECT_EQ(c.ctx.service<AdService>(), static_cast<AdService*>(first));
}

}  // namespace
}  // namespace tablaro::testing
