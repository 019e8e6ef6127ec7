#pragma once
// The ad network's stand-in: house ads that promote the game's own modes,
// drawn by the game over the scene. The banner is a strip at the bottom of
// the screen; the interstitial a full-screen panel with a close button; the
// rewarded video a panel with a countdown that can be watched to the end
// (then the reward is reported) or closed early. Loads finish after a short
// delay on the network's own thread, where every handler is called, as a
// mobile SDK does; `failLoads` makes every load fail instead, to exercise
// the game's retry panels.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/ad_network.h"

namespace tablaro {
class Context;
class OverlayPanel;
class GameObject;
class Label;
}  // namespace tablaro

namespace tablaro::ads {

struct HouseAdSettings {
    bool failLoads = false;
    double loadSeconds = 0.5;   // wall-clock time a load takes
    float videoSeconds = 5.0f;  // length of a rewarded video (frame time)
    double rewardAmount = 500;  // the amount the video's reward event carries
};

// The network's thread: tasks run in due order, one at a time.
class AdThread {
  public:
    AdThread();
    ~AdThread();
    void post(const void* owner, double delaySeconds, std::function<void()> task);
    // Drops the owner's waiting tasks and waits for its running one to end.
    void cancel(const void* owner);
    // Blocks until no task waits or runs (tests).
    void waitIdle();

  private:
    struct Task {
        std::chrono::steady_clock::time_point due;
        const void* owner;
        std::function<void()> run;
    };
    void loop();
    std::mutex mutex_;
    std::mutex running_;
    std::condition_variable wake_, idle_;
    std::deque<Task> tasks_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class HouseAdNetwork : public AdNetwork {
  public:
    // Builds its screens into the context (kept across scene loads).
    HouseAdNetwork(Context& context, HouseAdSettings settings);
    ~HouseAdNetwork() override;

    std::unique_ptr<BannerView> createBanner(const std::string& adUnitId) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;
    RewardBasedVideoAd& rewardBasedVideo() override;

    // Tests: waits until every handler due so far has been called.
    void waitIdle() { thread_.waitIdle(); }
    AdThread& thread() { return thread_; }
    const HouseAdSettings& settings() const { return settings_; }
    void setFailLoads(bool fail) { settings_.failLoads = fail; }

    // The screens now shown (tests and the window): the banner strip, the
    // interstitial panel and the video panel.
    GameObject* bannerObject() const { return banner_; }
    OverlayPanel& interstitialPanel() const { return *interstitialPanel_; }
    OverlayPanel& videoPanel() const { return *videoPanel_; }
    // The promotion texts, one per mode of the game, shown in turn.
    static const std::vector<std::string>& promotions();
    std::string nextPromotion();

  private:
    friend class HouseBanner;
    friend class HouseInterstitial;
    friend class HouseRewardedVideo;
    friend class HouseAdScreens;
    Context& context_;
    HouseAdSettings settings_;
    AdThread thread_;
    GameObject* banner_ = nullptr;
    Label* bannerText_ = nullptr;
    OverlayPanel* interstitialPanel_ = nullptr;
    OverlayPanel* videoPanel_ = nullptr;
    std::unique_ptr<RewardBasedVideoAd> video_;
    size_t promotion_ = 0;
    class HouseBanner* activeBanner_ = nullptr;
};

}  // namespace tablaro::ads
