/*
 * Hands text to SDL's clipboard, refusing while the video subsystem is down.
 */
#include "frontend/sdl_clipboard.h"

#include <SDL.h>

namespace tablaro {

bool copyToClipboard(const std::string& text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace tablaro
