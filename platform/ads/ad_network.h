#pragma once
// The ad network as the game reaches it: a bottom banner, interstitials and
// the single rewarded-video object, each loaded for an ad unit. A real SDK or
// the house-ads stand-in (house_ads.h) implements it.
//
// Threading: the calls are made on the main loop. The event handlers
// (loaded, failed, opening, closed, rewarded) are called on the network's
// own thread, as a mobile SDK calls them: a handler must only record what
// happened (atomic flags) for the main loop to act on. Handlers are set
// before the first load and not changed afterwards.
#include <functional>
#include <memory>
#include <string>

namespace tablaro::ads {

class BannerView {
  public:
    virtual ~BannerView() = default;
    // Loads an ad (an empty ad request: no targeting).
    virtual void loadAd() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
};

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    std::function<void()> onAdLoaded;
    std::function<void(const std::string& message)> onAdFailedToLoad;
    std::function<void()> onAdOpening;
    std::function<void()> onAdClosed;
    virtual void loadAd() = 0;
    virtual bool isLoaded() const = 0;
    // Shows it full screen when loaded; otherwise nothing.
    virtual void show() = 0;
};

class RewardBasedVideoAd {
  public:
    virtual ~RewardBasedVideoAd() = default;
    std::function<void(const std::string& type, double amount)> onAdRewarded;
    std::function<void()> onAdLoaded;
    std::function<void(const std::string& message)> onAdFailedToLoad;
    std::function<void()> onAdClosed;
    virtual void loadAd(const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    // Shows the loaded video; otherwise nothing.
    virtual void show() = 0;
};

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    // A banner of the standard size anchored at the bottom of the screen.
    virtual std::unique_ptr<BannerView> createBanner(const std::string& adUnitId) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    // The network's single rewarded-video object.
    virtual RewardBasedVideoAd& rewardBasedVideo() = 0;
};

}  // namespace tablaro::ads
