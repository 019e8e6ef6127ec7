#pragma once
// What the game asks of the device and the application: vibration, the
// screen, the model name, opening an address, keeping the screen lit, the
// version, and quitting. The headless device records every request.
#include <string>
#include <vector>

namespace tablaro {

class Device {
public:
    virtual ~Device() = default;
    virtual void vibrate() { ++vibrations_; }
    virtual std::string model() const { return model_; }
    virtual int screenWidth() const { return width_; }
    virtual int screenHeight() const { return height_; }
    virtual void openURL(const std::string& url) { openedUrls_.push_back(url); }
    // Whether openURL can open an address of this form here: web addresses
    // everywhere; a store app's own form ("market://") only where a store app
    // exists, which neither the desktop nor the headless device has.
    virtual bool canOpenURL(const std::string& url) const {
        return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    }
    virtual void setKeepScreenOn(bool on) { keepScreenOn_ = on; }
    virtual void quit() { quitRequested_ = true; }
    virtual std::string appVersion() const { return version_; }

    // --- Headless settings and records ---
    void setScreenSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void setModel(std::string model) { model_ = std::move(model); }
    void setAppVersion(std::string version) { version_ = std::move(version); }
    int vibrations() const { return vibrations_; }
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    bool keepScreenOn() const { return keepScreenOn_; }
    bool quitRequested() const { return quitRequested_; }

private:
    int width_ = 540, height_ = 960;
    std::string model_ = "headless";
    std::string version_ = "0.1.0";
    int vibrations_ = 0;
    std::vector<std::string> openedUrls_;
    bool keepScreenOn_ = false;
    bool quitRequested_ = false;
};

}  // namespace tablaro
