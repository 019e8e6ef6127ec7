/*
 * Opens fonts on demand and caches them by clamped pixel size and weight. The fonts stay owned by
 * this object, so a pointer from get is valid until its destructor closes them. SDL_ttf is started
 * by the first lookup that needs it.
 */
#include "frontend/fonts.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>

namespace tablaro {

namespace {

constexpr const char* DEBIAN_FONT_DIR = "/usr/share/fonts/truetype/dejavu";

bool ensureTtf(std::string& error) {
    if (TTF_WasInit() > 0) return true;
    if (TTF_Init() == 0) return true;
    error = std::string("TTF_Init failed: ") + TTF_GetError();
    return false;
}

}  // namespace

Fonts::Fonts(std::string directory) : directory_(std::move(directory)) {
    if (directory_.empty()) {
        const char* env = std::getenv("TABLARO_FONT_DIR");
        directory_ = env && *env ? env : DEBIAN_FONT_DIR;
    }
}

Fonts::~Fonts() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
}

TTF_Font* Fonts::get(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 4, 400);
    const auto key = std::make_pair(pixelSize, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* font = nullptr;
    if (ensureTtf(error_)) {
        const std::string path = directory_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
        font = TTF_OpenFont(path.c_str(), pixelSize);
        if (!font) error_ = "cannot open font " + path + ": " + TTF_GetError();
    }
    // A failure is cached as null too, so a missing file is tried once per size and weight instead
    // of at every text drawn.
    fonts_[key] = font;
    return font;
}

bool Fonts::available() { return get(16) != nullptr; }

}  // namespace tablaro
