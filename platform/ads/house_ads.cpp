/*
 * Plays house ads with two threads sharing the work. The main loop shows panels, runs the video's
 * clock and places the banner strip, while loads and event handlers are queued on AdThread as
 * tasks owned by the ad that posted them. The loaded_ flags are atomic because that thread writes
 * them and the main loop reads them. Each ad keeps a reference to the network and cancels its
 * tasks on destruction, so the network must outlive the banners and interstitials it hands out.
 */
#include "platform/ads/house_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/overlay.h"

namespace tablaro::ads {

// ------------------------------------------------------------------ thread

AdThread::AdThread() : thread_([this] { loop(); }) {}

// Waiting tasks are dropped unrun, while one already running is finished, since join() waits for
// it. Setting stop_ under mutex_ keeps the loop from missing the wake-up between its test of the
// flag and its wait.
AdThread::~AdThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// A negative delay counts as zero. The wake-up is needed even when the loop is already sleeping
// towards a due time: with a load due in 0.5 s, a task posted with delay 0 goes to the front and
// the loop must work out its wait anew.
void AdThread::post(const void* owner, double delaySeconds, std::function<void()> task) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, delaySeconds)));
    {
        std::lock_guard lock(mutex_);
        // Kept in due order; equal times keep their posting order.
        auto at = std::upper_bound(tasks_.begin(), tasks_.end(), due,
                                   [](auto t, const Task& task) { return t < task.due; });
        tasks_.insert(at, Task{due, owner, std::move(task)});
    }
    wake_.notify_all();
}

// Once this returns, no earlier task of the owner runs or will run, so the owner may be destroyed.
// It must not be called from a task: the thread holds running_ during the call, and the mutex
// can't be locked twice by one thread.
void AdThread::cancel(const void* owner) {
    std::lock_guard exclusive(running_);  // waits for a running task to end
    std::lock_guard lock(mutex_);
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [owner](const Task& t) { return t.owner == owner; }),
                 tasks_.end());
    if (tasks_.empty()) idle_.notify_all();
}

void AdThread::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void AdThread::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (stop_) return;
        if (tasks_.empty()) {
            idle_.notify_all();
            wake_.wait(lock);
            continue;
        }
        const auto due = tasks_.front().due;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        // Set before the lock is released, so waitIdle() doesn't take the queue for finished while
        // a task has been popped but is still running.
        busy_ = true;
        lock.unlock();
        {
            // Locked before mutex_, in the same order as in cancel(); the opposite order could
            // deadlock the two.
            std::lock_guard exclusive(running_);
            std::function<void()> run;
            {
                std::lock_guard again(mutex_);
                // cancel() may have removed it meanwhile.
                if (!tasks_.empty() && tasks_.front().due <= std::chrono::steady_clock::now()) {
                    run = std::move(tasks_.front().run);
                    tasks_.pop_front();
                }
            }
            // Runs with mutex_ free, so a handler may post further tasks.
            if (run) run();
        }
        lock.lock();
        busy_ = false;
    }
}

// ------------------------------------------------------------------ ads

class HouseBanner : public BannerView {
  public:
    HouseBanner(HouseAdNetwork& network) : network_(network) {}
    // The load task writes loaded_ through this, so it is cancelled first. The strip is given up
    // only if a newer banner hasn't taken it over.
    ~HouseBanner() override {
        network_.thread_.cancel(this);
        if (network_.activeBanner_ == this) network_.activeBanner_ = nullptr;
    }
    void loadAd() override {
        // The banner that asked for a load last owns the one strip.
        if (network_.activeBanner_ != this) network_.activeBanner_ = this;
        // Read when the load is requested, so a later setFailLoads() leaves a load under way as it
        // was.
        const bool fail = network_.settings_.failLoads;
        network_.thread_.post(this, network_.settings_.loadSeconds, [this, fail] { loaded_ = !fail; });
    }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool visible() const override { return visible_; }
    bool loaded() const { return loaded_; }

  private:
    HouseAdNetwork& network_;
    std::atomic<bool> loaded_{false};
    bool visible_ = true;  // a loaded banner shows until hidden
};

class HouseInterstitial : public InterstitialAd {
  public:
    explicit HouseInterstitial(HouseAdNetwork& network) : network_(network) {}
    ~HouseInterstitial() override {
        network_.thread_.cancel(this);
        // The panel's Close button calls back into this object, so the panel can't stay up after
        // it.
        if (showing_) network_.interstitialPanel_->hide();
    }
    void loadAd() override {
        const bool fail = network_.settings_.failLoads;
        network_.thread_.post(this, network_.settings_.loadSeconds, [this, fail] {
            if (fail) {
                if (onAdFailedToLoad) onAdFailedToLoad("no fill");
                return;
            }
            // Set ahead of the handler, so isLoaded() is already true when onAdLoaded is called.
            loaded_ = true;
            if (onAdLoaded) onAdLoaded();
        });
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        if (!loaded_ || showing_) return;
        loaded_ = false;  // an interstitial is shown once
        showing_ = true;
        network_.interstitialPanel_->show("Tablaro", network_.nextPromotion(),
                                          {{"Close", [this] { close(); }}}, {5.0f, 7.6f}, 0.3f);
        // Posted with no delay rather than called here, which keeps the handler on the ad thread.
        network_.thread_.post(this, 0, [this] {
            if (onAdOpening) onAdOpening();
        });
    }

  private:
    void close() {
        showing_ = false;
        network_.interstitialPanel_->hide();
        network_.thread_.post(this, 0, [this] {
            if (onAdClosed) onAdClosed();
        });
    }
    HouseAdNetwork& network_;
    std::atomic<bool> loaded_{false};
    bool showing_ = false;
};

class HouseRewardedVideo : public RewardBasedVideoAd {
  public:
    explicit HouseRewardedVideo(HouseAdNetwork& network) : network_(network) {}
    ~HouseRewardedVideo() override { network_.thread_.cancel(this); }
    void loadAd(const std::string&) override {
        const bool fail = network_.settings_.failLoads;
        network_.thread_.post(this, network_.settings_.loadSeconds, [this, fail] {
            if (fail) {
                if (onAdFailedToLoad) onAdFailedToLoad("no fill");
                return;
            }
            loaded_ = true;
            if (onAdLoaded) onAdLoaded();
        });
    }
    bool isLoaded() const override { return loaded_; }
    void show() override {
        if (!loaded_ || playing_) return;
        // The loaded video is used up here; another show() needs a new loadAd().
        loaded_ = false;
        playing_ = true;
        rewarded_ = false;
        left_ = network_.settings_.videoSeconds;
        promotion_ = network_.nextPromotion();
        network_.videoPanel_->show("Rewarded video", body(), {{"Close", [this] { close(); }}}, {5.0f, 6.0f}, 0.3f);
    }
    // One frame of the video on the main loop.
    void tick(float dt) {
        // Once rewarded_ is set the clock stands still, so a video left open pays a single time.
        if (!playing_ || rewarded_) return;
        left_ -= dt;
        if (left_ > 0) {
            network_.videoPanel_->setBody(body());
            return;
        }
        rewarded_ = true;
        network_.videoPanel_->setBody(promotion_ + "\n\nReward earned! You may close the video.");
        const double amount = network_.settings_.rewardAmount;
        network_.thread_.post(this, 0, [this, amount] {
            if (onAdRewarded) onAdRewarded("coins", amount);
        });
    }
    bool playing() const { return playing_; }

  private:
    // Rounds up, so the count reaches 0 only when the time is over: 4.2 s left reads "5 s" and 0.3
    // s reads "1 s".
    std::string body() const {
        const int seconds = std::max(0, static_cast<int>(std::ceil(left_)));
        return promotion_ + "\n\nWatch to the end for your reward: " + std::to_string(seconds) + " s";
    }
    // Closing early reports only onAdClosed. After a full view the reward task was posted first,
    // and tasks keep their order, so onAdRewarded comes before onAdClosed.
    void close() {
        if (!playing_) return;
        playing_ = false;
        network_.videoPanel_->hide();
        network_.thread_.post(this, 0, [this] {
            if (onAdClosed) onAdClosed();
        });
    }
    HouseAdNetwork& network_;
    std::atomic<bool> loaded_{false};
    bool playing_ = false;
    bool rewarded_ = false;
    float left_ = 0;
    std::string promotion_;
};

// Keeps the banner at the bottom of the screen and runs the video's clock.
class HouseAdScreens : public Behaviour {
  public:
    HouseAdNetwork* network = nullptr;
    void update(float dt) override {
        if (!network) return;
        // The cast holds because the network's constructor puts a HouseRewardedVideo into video_.
        auto* video = static_cast<HouseRewardedVideo*>(network->video_.get());
        video->tick(dt);
        const HouseBanner* banner = network->activeBanner_;
        const bool shown = banner && banner->visible() && banner->loaded();
        GameObject* strip = network->banner_;
        const Camera& cam = context().camera();
        const Vec3 eye = cam.eye();
        // Worked out each frame, so the strip follows the camera. With a half height of 5 and an
        // aspect of 0.5, the strip is 5 wide and its centre lies 4.75 below the eye.
        const float halfHeight = cam.orthographicSize, halfWidth = halfHeight * cam.aspect();
        strip->setRectSize({halfWidth * 2, BANNER_HEIGHT});
        strip->setPosition({eye.x, eye.y - halfHeight + BANNER_HEIGHT / 2, 0});
        // A new text is taken only as the strip goes from hidden to shown, so this must come
        // before setActive().
        if (shown && !strip->activeSelf()) network->bannerText_->text = network->nextPromotion();
        strip->setActive(shown);
    }
    static constexpr float BANNER_HEIGHT = 0.5f;
};

HouseAdNetwork::HouseAdNetwork(Context& context, HouseAdSettings settings)
    : context_(context), settings_(settings) {
    GameObject& screens = context.createObject("HouseAdScreens");
    context.dontDestroyOnLoad(screens);
    screens.addComponent<HouseAdScreens>().network = this;

    GameObject& banner = context.createObject("HouseAdBanner");
    context.dontDestroyOnLoad(banner);
    auto& image = banner.addComponent<Image>();
    image.color = {28, 28, 36, 235};
    // The orders stack the strip under its text (801), and both under the interstitial (920) and
    // the video (940).
    image.sortingOrder = 800;
    GameObject& text = context.createObject("Text", &banner);
    text.setRectSize({5.4f, HouseAdScreens::BANNER_HEIGHT});
    auto& label = text.addComponent<Label>();
    label.richText = false;
    label.fontSize = 0.2f;
    label.color = {250, 210, 80, 255};
    label.sortingOrder = 801;
    banner.setActive(false);
    banner_ = &banner;
    bannerText_ = &label;

    interstitialPanel_ = &OverlayPanel::create(context, "HouseAdInterstitial", 920);
    videoPanel_ = &OverlayPanel::create(context, "HouseAdVideo", 940);
    video_ = std::make_unique<HouseRewardedVideo>(*this);
}

// The video's destructor cancels its tasks on thread_, so it has to go while the thread object
// still exists.
HouseAdNetwork::~HouseAdNetwork() { video_.reset(); }

std::unique_ptr<BannerView> HouseAdNetwork::createBanner(const std::string&) {
    return std::make_unique<HouseBanner>(*this);
}

std::unique_ptr<InterstitialAd> HouseAdNetwork::createInterstitial(const std::string&) {
    return std::make_unique<HouseInterstitial>(*this);
}

RewardBasedVideoAd& HouseAdNetwork::rewardBasedVideo() { return *video_; }

const std::vector<std::string>& HouseAdNetwork::promotions() {
    static const std::vector<std::string> texts = {
        "Quick match: four seats, bots fill the empty ones. Play now!",
        "Private match: make a room and share its code with friends.",
        "Offline suit game: play the computer, no network needed.",
        "New to the suit game? The tutorial shows every move.",
    };
    return texts;
}

// One counter serves banner, interstitial and video, so they take turns through the same list;
// with four texts the fifth call gives the first again.
std::string HouseAdNetwork::nextPromotion() {
    const auto& texts = promotions();
    return texts[promotion_++ % texts.size()];
}

}  // namespace tablaro::ads
