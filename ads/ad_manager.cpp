/*
 * Carries ad events from the network's thread into the game: the handlers only raise atomic flags
 * and counters, and update() takes them up once a frame to pay, log and load again. awake() has to
 * come first, as it claims the instance and offers this object to the context as a service;
 * start() then requests ads only for the instance that won. A rewarded video passes through
 * startVideo(), which arms one payment, and ends in payOut(). Without an ad network nothing is
 * requested, and asking for a video leads to the retry panel.
 */
#include "ads/ad_manager.h"

#include "core/photon_manager.h"
#include "menu/menu_manager.h"
#include "platform/engine/context.h"
#include "platform/engine/singleton.h"
#include "profile/coins.h"
#include "profile/leader_board_manager.h"

namespace tablaro {

namespace {

constexpr int DEFAULT_REWARDED_AD_XP = 300;  // the XP shown when LeaderBoardManager is absent

// The context keeps services as shared pointers; the instance lives as long
// as its object, and takes itself out when it goes.
template <class T>
std::shared_ptr<T> unowned(T* object) {
    // The deleter does nothing, so dropping the last shared pointer never deletes the component.
    // In return, onDestroy() must withdraw the pointer before the object's memory goes.
    return std::shared_ptr<T>(object, [](T*) {});
}

}  // namespace

AdManager* AdManager::getInstance() {
    // The result is null when no context is current, so callers have to check it.
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<AdManager>() : nullptr;
}

ads::AdNetwork* AdManager::network() const { return context().service<ads::AdNetwork>(); }

void AdManager::awake() {
    // A copy that fails the claim stops here, before it can touch the services the first instance
    // has set.
    if (!claimSingleton(this)) return;
    Context& ctx = context();
    if (const AdUnitSettings* units = ctx.service<AdUnitSettings>()) {
        Android_Banner_Ad_Unit = units->Android_Banner_Ad_Unit;
        Android_Rewarded_Ad_Unit = units->Android_Rewarded_Ad_Unit;
        Android_Interstitials_Ad_Unit = units->Android_Interstitials_Ad_Unit;
    }
    // A service the context already carries (another ad layer, a test's
    // stand-in) keeps its place.
    if (!ctx.service<AdService>()) ctx.setService<AdService>(unowned<AdService>(this));
    if (!ctx.service<RewardedVideoOffers>())
        ctx.setService<RewardedVideoOffers>(unowned<RewardedVideoOffers>(this));
}

void AdManager::onDestroy() {
    Context& ctx = context();
    // A surplus copy is destroyed too; without this test it would take the living instance's
    // services out of the context.
    if (ctx.instance<AdManager>() != this) return;
    // Each service is withdrawn only while it still points here, because awake() may have left
    // another object's service in place.
    if (ctx.service<AdService>() == static_cast<AdService*>(this)) ctx.setService<AdService>(nullptr);
    if (ctx.service<RewardedVideoOffers>() == static_cast<RewardedVideoOffers*>(this))
        ctx.setService<RewardedVideoOffers>(nullptr);
    ctx.setInstance<AdManager>(nullptr);
    // The ad objects go before the network stops calling their handlers.
    interstitial.reset();
    bannerView.reset();
    // The video object belongs to the network and is not deleted here, but its handlers capture
    // this, so they have to be taken off.
    if (rewardBasedVideo) {
        rewardBasedVideo->onAdRewarded = nullptr;
        rewardBasedVideo->onAdLoaded = nullptr;
        rewardBasedVideo->onAdFailedToLoad = nullptr;
        rewardBasedVideo->onAdClosed = nullptr;
    }
}

void AdManager::start() {
    if (context().instance<AdManager>() != this || started_) return;
    started_ = true;
    if (!network()) {
        context().log().info("ads: no ad network, so no ads");
        return;
    }
    requestBanner();
    // The handlers go on before the first request, so that a result reported during loadAd()
    // already finds them.
    registerVideoHandlers();
    RequestRewardedBasedVideo();
    RequestInterstitial();
}

void AdManager::requestBanner() {
    // There is no null check here: start() calls this only after it has found a network.
    bannerView = network()->createBanner(Android_Banner_Ad_Unit);
    bannerView->loadAd();
}

void AdManager::registerVideoHandlers() {
    rewardBasedVideo = &network()->rewardBasedVideo();
    // Called on the network's thread: flags only.
    rewardBasedVideo->onAdRewarded = [this](const std::string&, double) { isRewarded = true; };
    // A counter and not a flag, so that two loads between two frames are logged as "(2)".
    rewardBasedVideo->onAdLoaded = [this] { ++videoLoaded_; };
    // One failure sets two flags with different lives: failedToloadRewarded lasts until the next
    // request and steers startVideo(), while videoFailedNote_ is cleared as soon as update() has
    // logged it.
    rewardBasedVideo->onAdFailedToLoad = [this](const std::string&) {
        failedToloadRewarded = true;
        videoFailedNote_ = true;
    };
    rewardBasedVideo->onAdClosed = [this] { isClosedRewardedVideo = true; };
}

void AdManager::RequestRewardedBasedVideo() {
    if (!rewardBasedVideo) return;
    // Cleared before loadAd(), since clearing it afterwards could wipe out a failure reported
    // during the call.
    failedToloadRewarded = false;
    rewardBasedVideo->loadAd(Android_Rewarded_Ad_Unit);
    context().log().info("ads: rewarded video requested");
}

void AdManager::RequestInterstitial() {
    ads::AdNetwork* n = network();
    if (!n) return;
    // Without this reset the assignment below would destroy the old ad only after the new one had
    // been created.
    interstitial.reset();
    interstitial = n->createInterstitial(Android_Interstitials_Ad_Unit);
    interstitial->onAdLoaded = [this] { ++interstitialLoaded_; };
    interstitial->onAdFailedToLoad = [this](const std::string&) { ++interstitialFailed_; };
    interstitial->onAdOpening = [this] { ++interstitialOpened_; };
    interstitial->onAdClosed = [this] { interstitialClosed_ = true; };
    interstitial->loadAd();
}

void AdManager::showAd() {
    if (bannerView) bannerView->show();
}

void AdManager::hideAd() {
    if (bannerView) bannerView->hide();
}

void AdManager::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) {
        context().log().info("ads: interstitial shown");
        interstitial->show();
    } else {
        context().log().info("ads: no interstitial loaded, skipped");
    }
}

void AdManager::findSceneControllers() {
    manager = context().findComponent<MenuManager>();
    photonManager = context().findComponent<PhotonManager>();
}

// True means that the video is on screen or still loading. False means that there is no video
// object or the last load failed; the menu's retry panel then opens if the scene has a menu.
bool AdManager::startVideo(bool doubleCoins) {
    isDoubleCoins = doubleCoins;
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        // Arms a single payment; update() disarms it when it takes up the reward.
        videoShown_ = true;
        rewardBasedVideo->show();
        context().log().info(doubleCoins ? "ads: video to double the prize shown" : "ads: rewarded video shown");
        return true;
    }
    if (!rewardBasedVideo || failedToloadRewarded) {
        findSceneControllers();
        if (manager) manager->showRewardedReTryPanel();
        return false;
    }
    context().log().info("ads: rewarded video still loading");
    return true;
}

bool AdManager::showRewardedVideo() { return startVideo(false); }

bool AdManager::showRewardedVideoToDoubleCoins() { return startVideo(true); }

void AdManager::RetryRewardedVideo() { RequestRewardedBasedVideo(); }

void AdManager::payOut() {
    Context& ctx = context();
    findSceneControllers();
    LeaderBoardManager* board = LeaderBoardManager::getInstance();
    // Only the plain video credits coins here. For a doubled prize the amount is left to the match
    // controller, which may be gone by now.
    if (!isDoubleCoins) {
        const int32_t balance = creditStoredCoins(ctx.prefs(), WATCH_AD_COINS);
        if (board) board->UpdatePlayerCoins(balance);
        ctx.log().info(cat("ads: rewarded video paid ", WATCH_AD_COINS, " coins, balance ", balance));
    }
    const int xp = board ? board->REWARDED_AD_XP : DEFAULT_REWARDED_AD_XP;
    if (manager) manager->showCoinRewardPanel(WATCH_AD_COINS, xp);
    if (photonManager) {
        if (isDoubleCoins)
            photonManager->showDoubledCoins(xp);
        else
            photonManager->showCoinRewardPanel(WATCH_AD_COINS, xp);
    } else if (isDoubleCoins) {
        ctx.log().info("ads: the match is gone, so no prize to double");
    }
    if (board) board->UpdatePlayerXp(board->REWARDED_AD_XP);
}

void AdManager::update(float) {
    // Most frames nothing was reported: leave before the instance lookup.
    if (!isRewarded.load() && !isClosedRewardedVideo.load() && !videoFailedNote_.load() && !videoLoaded_.load() &&
        !interstitialLoaded_.load() && !interstitialFailed_.load() && !interstitialOpened_.load() &&
        !interstitialClosed_.load()) {
        return;
    }
    if (context().instance<AdManager>() != this) return;
    Context& ctx = context();
    // exchange() reads and clears in one step, so an event that arrives in between is not lost.
    // The reward is handled before the close, so when both arrive in one frame the payment comes
    // before the next request.
    if (isRewarded.exchange(false)) {
        // A video pays once, however often its network reports the reward.
        if (videoShown_) {
            videoShown_ = false;
            payOut();
        } else {
            ctx.log().warn("ads: a reward without a video shown: ignored");
        }
    }
    if (isClosedRewardedVideo.exchange(false)) {
        // A reward reported after the close is still paid (once).
        RequestRewardedBasedVideo();
    }
    if (videoFailedNote_.exchange(false)) ctx.log().info("ads: rewarded video failed to load");
    if (const int n = videoLoaded_.exchange(0)) ctx.log().info(cat("ads: rewarded video loaded (", n, ")"));
    if (interstitialLoaded_.exchange(0)) ctx.log().info("ads: interstitial loaded");
    if (interstitialFailed_.exchange(0)) ctx.log().info("ads: interstitial failed to load");
    if (interstitialOpened_.exchange(0)) ctx.log().info("ads: interstitial opening");
    if (interstitialClosed_.exchange(false)) {
        ctx.log().info("ads: interstitial closed");
        // Closing is what brings the next interstitial; the closed one is destroyed inside this
        // call.
        RequestInterstitial();
    }
}

}  // namespace tablaro
