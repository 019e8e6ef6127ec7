#pragma once
// The advertising controller: one instance for the whole run that owns the
// banner, the current interstitial and the network's rewarded video. Every
// scene carries one; a later scene's copy removes itself, and the instance
// always speaks to the current scene's main-menu or match controller.
//
// The network's event handlers run on the network's thread and only set the
// flags below; paying out, showing panels, awarding XP and asking for the
// next video or interstitial happen in the per-frame step on the main loop.
#include <atomic>
#include <memory>
#include <string>

#include "core/rewarded_video_offers.h"
#include "platform/ads/ad_network.h"
#include "platform/ads/ad_service.h"
#include "platform/engine/component.h"

namespace tablaro {

class MenuManager;
class PhotonManager;

// The ad units of the build; settings, not part of the controller.
struct AdUnitSettings {
    std::string Android_Banner_Ad_Unit = "house-banner";
    std::string Android_Rewarded_Ad_Unit = "house-rewarded";
    std::string Android_Interstitials_Ad_Unit = "house-interstitial";
};

class AdManager : public Behaviour, public AdService, public RewardedVideoOffers {
  public:
    int WATCH_AD_COINS = 500;
    std::string Android_Banner_Ad_Unit;
    std::string Android_Rewarded_Ad_Unit;
    std::string Android_Interstitials_Ad_Unit;

    std::unique_ptr<ads::BannerView> bannerView;
    std::unique_ptr<ads::InterstitialAd> interstitial;
    ads::RewardBasedVideoAd* rewardBasedVideo = nullptr;

    // Set by the network's thread, read and cleared by the per-frame step.
    std::atomic<bool> failedToloadRewarded{false};
    std::atomic<bool> isRewarded{false};
    std::atomic<bool> isClosedRewardedVideo{false};
    bool isDoubleCoins = false;

    // The current scene's controllers, looked up afresh whenever they are
    // needed (so never one of a scene that is gone); either may be absent.
    MenuManager* manager = nullptr;
    PhotonManager* photonManager = nullptr;

    static AdManager* getInstance();

    void awake() override;
    void start() override;
    void update(float deltaTime) override;
    void onDestroy() override;

    // --- AdService ---
    void showAd() override;
    void hideAd() override;
    void ShowInterstitial() override;
    bool showRewardedVideo() override;
    void RetryRewardedVideo() override;
    int32_t watchAdCoins() const override { return WATCH_AD_COINS; }
    // --- RewardedVideoOffers (the match's result panel) ---
    bool showRewardedVideoToDoubleCoins() override;

    // Whether a video was started and has not been paid or closed yet.
    bool videoShowing() const { return videoShown_; }

  private:
    ads::AdNetwork* network() const;
    void requestBanner();
    void registerVideoHandlers();
    void RequestRewardedBasedVideo();
    void RequestInterstitial();
    bool startVideo(bool doubleCoins);
    void payOut();
    void findSceneControllers();

    bool started_ = false;
    bool videoShown_ = false;  // a shown video may pay once
    // Interstitial and video events for the log and the next request, set on
    // the network's thread.
    std::atomic<bool> interstitialClosed_{false};
    std::atomic<int> interstitialLoaded_{0}, interstitialFailed_{0}, interstitialOpened_{0};
    std::atomic<int> videoLoaded_{0};
    std::atomic<bool> videoFailedNote_{false};
};

}  // namespace tablaro
