#pragma once
// The advertising controller as the result panel reaches it: the two
// rewarded-video offers and the retry. The advertising controller puts an
// implementation into the context (ctx.setService<RewardedVideoOffers>(...));
// without one no video can be shown and the panel says so through its retry
// dialog. When a video has been watched the advertising controller calls
// PhotonManager::showDoubledCoins or showCoinRewardPanel itself.
#include <cstdint>

namespace tablaro {

class RewardedVideoOffers {
public:
    virtual ~RewardedVideoOffers() = default;
    // Each answers false when no video can be shown now.
    virtual bool showRewardedVideoToDoubleCoins() = 0;
    virtual bool showRewardedVideo() = 0;
    virtual void RetryRewardedVideo() = 0;
    // Coins a plain rewarded video pays (WATCH_AD_COINS).
    virtual int32_t watchAdCoins() const = 0;
};

}  // namespace tablaro
