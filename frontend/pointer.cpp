/*
 * Maps window pixels to game screen pixels and decides which button a tap reaches. The point
 * windowToScreen answers is the kind buttonAt expects, which searches the current draw list from
 * the top down. A press remembers the object found; the release repeats the search and clicks only
 * when it finds the same object, so a press must come before its release.
 */
#include "frontend/pointer.h"

#include <algorithm>
#include <cmath>

#include "frontend/draw_list.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

Viewport fitViewport(int windowWidth, int windowHeight, float aspect) {
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    Viewport v;
    // A window wider than the aspect takes the full height: 1000 x 960 at 9:16 gives a 540 x 960
    // viewport at x = 230.
    if (static_cast<float>(windowWidth) / windowHeight > aspect) {
        v.height = windowHeight;
        v.width = std::max(1, static_cast<int>(std::lround(windowHeight * aspect)));
    } else {
        v.width = windowWidth;
        v.height = std::max(1, static_cast<int>(std::lround(windowWidth / aspect)));
    }
    v.x = (windowWidth - v.width) / 2;
    v.y = (windowHeight - v.height) / 2;
    return v;
}

Vec2 windowToScreen(const Viewport& viewport, float windowX, float windowY) {
    return {windowX - viewport.x, static_cast<float>(viewport.height) - (windowY - viewport.y)};
}

namespace {

// The nearest Button decides alone: a disabled one answers nothing even when a button further up
// is interactable.
Button* interactableButtonOf(GameObject* object) {
    for (GameObject* o = object; o; o = o->parent())
        if (auto* b = o->getComponent<Button>()) return b->interactable && b->enabled ? b : nullptr;
    return nullptr;
}

}  // namespace

GameObject* buttonAt(const Context& context, Vec2 screen) {
    const Vec3 w = context.camera().screenToWorldPoint(screen);
    const Vec2 world{w.x, w.y};
    const auto list = buildDrawList(context);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Texts do not catch taps; images and buttons do.
        if (!it->image) continue;
        if (!worldRectContains(worldRectOf(*it->object), world)) continue;
        Button* b = interactableButtonOf(it->object);
        return b ? &b->gameObject() : nullptr;
    }
    return nullptr;
}

void ButtonTaps::press(const Context& context, Vec2 screen) {
    pressed_ = buttonAt(context, screen);
}

bool ButtonTaps::release(const Context& context, Vec2 screen) {
    GameObject* pressed = pressed_;
    // Cleared before the checks, so a cancelled release leaves no press behind for the next one.
    pressed_ = nullptr;
    if (!pressed) return false;
    // The pressed object may have been destroyed since: compare by what is under the point now.
    GameObject* now = buttonAt(context, screen);
    if (now != pressed || now->destroyed()) return false;
    auto* b = now->getComponent<Button>();
    return b && b->click();
}

}  // namespace tablaro
