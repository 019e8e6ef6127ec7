#pragma once
// The window's pointer: the mouse, or the first finger of a touch screen,
// mapped through the letterboxed viewport the renderer draws into, so a
// press lands on what is drawn under it at every window shape. Presses and
// releases also go to the button taps. The back key (Escape, AC_BACK) is
// queued as the context's back press.
#include <SDL.h>

#include "frontend/pointer.h"

namespace tablaro {

class Context;

// The sizes that map an event: the window in window units (mouse events)
// and the renderer's output in pixels (the viewport); they differ on high
// density screens.
struct WindowGeometry {
    int windowWidth = DEFAULT_WINDOW_WIDTH, windowHeight = DEFAULT_WINDOW_HEIGHT;
    int outputWidth = DEFAULT_WINDOW_WIDTH, outputHeight = DEFAULT_WINDOW_HEIGHT;
};

class WindowPointer {
public:
    // Answers whether the event was the pointer's or the back key's.
    bool handle(const SDL_Event& e, Context& ctx, const WindowGeometry& geometry);
    // A mouse position in window units to a game screen point.
    static Vec2 fromWindow(const WindowGeometry& g, float x, float y);
    // A finger's normalised position (0..1 over the window) to a game screen point.
    static Vec2 fromFinger(const WindowGeometry& g, float nx, float ny);

private:
    static constexpr SDL_FingerID NO_FINGER = -1;
    void press(Context& ctx, Vec2 p);
    void release(Context& ctx, Vec2 p);
    bool held_ = false;
    SDL_FingerID finger_ = NO_FINGER;
    ButtonTaps taps_;
};

}  // namespace tablaro
