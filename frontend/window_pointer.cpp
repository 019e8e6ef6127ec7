/*
 * Turns SDL mouse, touch and key events into the context's input queue and button taps. One
 * pointer is followed at a time: held_ lets motion and release through only after a press, and
 * finger_ names the finger that owns the touch.
 */
#include "frontend/window_pointer.h"

#include <algorithm>

#include "platform/engine/context.h"

namespace tablaro {

// Scales window units to output pixels before the viewport mapping: with a window 800 wide and an
// output of 1600, x 100 becomes 200. The max keeps a zero-sized window from dividing by zero.
Vec2 WindowPointer::fromWindow(const WindowGeometry& g, float x, float y) {
    const Viewport vp = fitViewport(g.outputWidth, g.outputHeight);
    const float sx = static_cast<float>(g.outputWidth) / std::max(g.windowWidth, 1);
    const float sy = static_cast<float>(g.outputHeight) / std::max(g.windowHeight, 1);
    return windowToScreen(vp, x * sx, y * sy);
}

Vec2 WindowPointer::fromFinger(const WindowGeometry& g, float nx, float ny) {
    const Viewport vp = fitViewport(g.outputWidth, g.outputHeight);
    return windowToScreen(vp, nx * g.outputWidth, ny * g.outputHeight);
}

bool WindowPointer::handle(const SDL_Event& e, Context& ctx, const WindowGeometry& g) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events; taking those would press twice for one
            // tap.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            press(ctx, fromWindow(g, static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !held_) return false;
            ctx.input().queueMove(fromWindow(g, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            // A release without a press taken here is ignored.
            if (!held_) return false;
            release(ctx, fromWindow(g, static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_FINGERDOWN:
            // Further fingers are ignored until the first one lifts.
            if (finger_ != NO_FINGER) return false;
            finger_ = e.tfinger.fingerId;
            press(ctx, fromFinger(g, e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_FINGERMOTION:
            if (e.tfinger.fingerId != finger_) return false;
            ctx.input().queueMove(fromFinger(g, e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (e.tfinger.fingerId != finger_) return false;
            finger_ = NO_FINGER;
            release(ctx, fromFinger(g, e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_KEYDOWN:
            // Holding the key queues one back press, not one per repeat.
            if (e.key.repeat || (e.key.keysym.sym != SDLK_ESCAPE && e.key.keysym.sym != SDLK_AC_BACK)) return false;
            ctx.input().queueBack();
            return true;
        default:
            return false;
    }
}

void WindowPointer::press(Context& ctx, Vec2 p) {
    held_ = true;
    ctx.input().queuePress(p);
    // Button taps are handled at once, so the context must be current while they run.
    ContextScope scope(ctx);
    taps_.press(ctx, p);
}

void WindowPointer::release(Context& ctx, Vec2 p) {
    held_ = false;
    ctx.input().queueRelease(p);
    ContextScope scope(ctx);
    taps_.release(ctx, p);
}

}  // namespace tablaro
