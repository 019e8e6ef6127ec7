#pragma once
// From window pixels to the game's screen pixels, and taps on buttons.
// The table keeps its 9:16 aspect: the viewport is the largest rectangle of
// that aspect centred in the window (bars left and right, or above and
// below); game screen pixels have their origin at the viewport's bottom left.
// No SDL here.
#include <optional>

#include "platform/engine/math.h"

namespace tablaro {

class Context;
class GameObject;

constexpr float TABLE_ASPECT = 9.0f / 16.0f;  // width / height
constexpr int DEFAULT_WINDOW_WIDTH = 540;
constexpr int DEFAULT_WINDOW_HEIGHT = 960;

struct Viewport {
    int x = 0, y = 0;  // top left in window pixels
    int width = 1, height = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

Viewport fitViewport(int windowWidth, int windowHeight, float aspect = TABLE_ASPECT);
// A window pixel (origin top left, y down) to a game screen pixel (origin
// bottom left of the viewport, y up). Points in the bars lie outside
// [0, width) x [0, height) and are passed on as they are.
Vec2 windowToScreen(const Viewport& viewport, float windowX, float windowY);

// The button under a screen point: the topmost drawn image or button whose
// rectangle holds the point decides; when it belongs to an interactable
// button (itself or an ancestor) that button is answered, otherwise the tap
// is blocked and nothing is.
GameObject* buttonAt(const Context& context, Vec2 screen);

// A press and a release over the same button click it, as a touch screen
// does; a release elsewhere cancels.
class ButtonTaps {
public:
    void press(const Context& context, Vec2 screen);
    // Answers whether a button was clicked.
    bool release(const Context& context, Vec2 screen);

private:
    GameObject* pressed_ = nullptr;
};

}  // namespace tablaro
