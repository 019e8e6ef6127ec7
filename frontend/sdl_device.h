#pragma once
// The desktop as the game's device: vibration is written to the log, links
// are logged and, in a window, handed to the desktop's browser.
#include "platform/engine/device.h"

namespace tablaro {

class Log;

class SdlDevice : public Device {
public:
    explicit SdlDevice(bool openLinks) : openLinks_(openLinks) {}
    // The log lines go to (set once the context exists).
    void setLog(Log* log) { log_ = log; }
    void vibrate() override;
    void openURL(const std::string& url) override;
    std::string model() const override { return "desktop"; }

private:
    Log* log_ = nullptr;
    bool openLinks_;
};

}  // namespace tablaro
