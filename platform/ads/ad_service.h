#pragma once
// The ads as the scenes reach them: the bottom banner, the interstitial and
// the rewarded video. The advertising controller puts an implementation into
// the context (ctx.setService<AdService>(...)); without one the scenes log
// each request at debug level and carry on, and no video can be shown.
#include <cstdint>

namespace tablaro {

class AdService {
public:
    virtual ~AdService() = default;
    // Shows or hides the bottom banner (nothing when no banner was loaded).
    virtual void showAd() = 0;
    virtual void hideAd() = 0;
    // Shows the interstitial when one has finished loading; else nothing.
    virtual void ShowInterstitial() = 0;
    // Starts a rewarded video that pays coins. Answers false when no video can
    // be shown (the last request failed): the caller then offers its retry
    // panel. True while a video shows or is still loading.
    virtual bool showRewardedVideo() = 0;
    // Requests a new rewarded video after a failure.
    virtual void RetryRewardedVideo() = 0;
    // Coins a rewarded video pays.
    virtual int32_t watchAdCoins() const = 0;
};

}  // namespace tablaro
