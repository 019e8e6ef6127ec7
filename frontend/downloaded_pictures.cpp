/*
 * Fetches pictures over HTTP with one thread per accepted address, and decodes them on the thread
 * that calls poll. A worker only collects bytes and queues them under mutex_; poll takes the
 * queue, decodes each body, stores the pixels under a fresh name and passes that name to the
 * callback. The stored pictures and the name counter are shared by all downloaders in the process,
 * so picturesMutex guards them, separately from each downloader's queue.
 */
#include "frontend/downloaded_pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <curl/curl.h>

#include <map>

namespace tablaro {

namespace {

std::mutex picturesMutex;
std::map<std::string, SDL_Surface*>& pictures() {
    static std::map<std::string, SDL_Surface*> kept;
    return kept;
}
int nextPicture = 1;

constexpr int MAX_PICTURE_SIDE = 1024;  // pixels; larger pictures are refused

struct Transfer {
    std::string body;
    size_t maxBytes = 0;
    bool tooLarge = false;
};

// libcurl takes a return value other than the byte count as a write error and ends the transfer.
// The size is tested before appending, so body never exceeds maxBytes: with a limit of 1000 and
// 900 held, a chunk of 200 is refused whole.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->body.size() + bytes > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // stops the transfer
    }
    t->body.append(data, bytes);
    return bytes;
}

}  // namespace

SDL_Surface* copyDownloadedPicture(const std::string& sprite) {
    std::lock_guard lock(picturesMutex);
    const auto it = pictures().find(sprite);
    if (it == pictures().end()) return nullptr;
    return SDL_ConvertSurfaceFormat(it->second, SDL_PIXELFORMAT_RGBA32, 0);
}

SdlPictureDownloader::~SdlPictureDownloader() {
    // Workers write to mutex_ and finished_ through this, so they must end before the members go.
    // Results still queued are dropped without calling their callbacks.
    for (auto& w : workers_)
        if (w.joinable()) w.join();
}

void SdlPictureDownloader::download(const std::string& url, size_t maxBytes, Callback done) {
    if (!isPictureAddress(url)) {
        std::lock_guard lock(mutex_);
        finished_.push_back({false, {}, std::move(done)});
        return;
    }
    workers_.emplace_back([this, url, maxBytes, done = std::move(done)]() mutable {
        Transfer t;
        t.maxBytes = maxBytes;
        bool ok = false;
        if (CURL* curl = curl_easy_init()) {
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
            // Timeouts must not rely on signals here, because transfers run on several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
            long status = 0;
            ok = curl_easy_perform(curl) == CURLE_OK && !t.tooLarge;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            ok = ok && status == 200 && !t.body.empty();
            curl_easy_cleanup(curl);
        }
        std::lock_guard lock(mutex_);
        finished_.push_back({ok, std::move(t.body), std::move(done)});
    });
}

void SdlPictureDownloader::poll() {
    std::vector<Finished> ready;
    {
        // The lock covers only the swap, so a callback may call download, which can lock mutex_
        // itself.
        std::lock_guard lock(mutex_);
        ready.swap(finished_);
    }
    for (auto& f : ready) {
        std::optional<DownloadedPicture> picture;
        if (f.ok) {
            // The stream reads f.body in place, so the body must outlive the decoding; the 1
            // passed to IMG_Load_RW closes the stream even on failure.
            SDL_RWops* rw = SDL_RWFromConstMem(f.body.data(), static_cast<int>(f.body.size()));
            SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
            if (decoded && decoded->w > 0 && decoded->h > 0 && decoded->w <= MAX_PICTURE_SIDE &&
                decoded->h <= MAX_PICTURE_SIDE) {
                SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
                if (rgba) {
                    std::lock_guard lock(picturesMutex);
                    const std::string name = "picture/" + std::to_string(nextPicture++);
                    pictures()[name] = rgba;
                    picture = DownloadedPicture{name, rgba->w, rgba->h};
                }
            }
            if (decoded) SDL_FreeSurface(decoded);
        }
        if (f.done) f.done(picture);
    }
}

}  // namespace tablaro
