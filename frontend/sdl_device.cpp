/*
 * Runs the base Device's handling first, then logs the request if a log is set.
 */
#include "frontend/sdl_device.h"

#include <SDL.h>

#include "platform/engine/log.h"

namespace tablaro {

void SdlDevice::vibrate() {
    Device::vibrate();
    if (log_) log_->info("device: vibrate");
}

void SdlDevice::openURL(const std::string& url) {
    Device::openURL(url);
    if (log_) log_->info("device: open " + url);
    // Only web addresses leave the program.
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    // The log is tested last, so links open without one and only the warning needs it.
    if (openLinks_ && web && SDL_OpenURL(url.c_str()) != 0 && log_)
        log_->warn(std::string("device: cannot open the address: ") + SDL_GetError());
}

}  // namespace tablaro
