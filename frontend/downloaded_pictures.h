#pragma once
// Pictures downloaded from the web for the window: each address is fetched
// on a worker thread with libcurl (http and https only, at most maxBytes,
// redirects not followed), decoded as an image on the main loop, and kept
// under a sprite name "picture/<n>" that the renderer draws. A transfer that
// fails, grows too large or does not decode answers nothing.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "profile/profile_pictures.h"

struct SDL_Surface;

namespace tablaro {

class SdlPictureDownloader : public PictureDownloader {
  public:
    SdlPictureDownloader() = default;
    ~SdlPictureDownloader() override;
    void download(const std::string& url, size_t maxBytes, Callback done) override;
    // Hands finished downloads to their callbacks; called on the main loop once per frame.
    void poll();

  private:
    struct Finished {
        bool ok = false;
        std::string body;
        Callback done;
    };
    std::mutex mutex_;
    std::vector<Finished> finished_;
    std::vector<std::thread> workers_;
};

// A copy of a downloaded picture's surface (the caller owns it), or nothing
// when the sprite names no picture.
SDL_Surface* copyDownloadedPicture(const std::string& sprite);

}  // namespace tablaro
