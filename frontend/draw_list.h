#pragma once
// What the frontend draws, in which order, and where: every active object
// with an Image or a Label, sorted by sorting order, then by distance from
// the viewer (farther first), then by hierarchy order. The button hit test
// walks the same list from the top, so what is seen on top is what is hit.
// No SDL here: tests use it headless.
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace tablaro {

class Context;
class GameObject;
class Image;
class Label;

struct DrawItem {
    GameObject* object = nullptr;
    const Image* image = nullptr;  // one of image and label is set
    const Label* label = nullptr;
    int sortingOrder = 0;
    float z = 0;         // world z; larger is farther from the viewer
    int hierarchy = 0;   // depth-first position in the hierarchy
};

// The drawables of the context's active objects in drawing order (bottom first).
std::vector<DrawItem> buildDrawList(const Context& context);

// Card sprites have a size of their own, as a sprite in a scene does; every
// other image fills its object's rectangle.
constexpr float CARD_WORLD_WIDTH = 0.9f;
constexpr float CARD_WORLD_HEIGHT = 1.3f;
bool isCardSprite(const std::string& sprite);

// An object's rectangle in the world: centre, size (the rect size, or a card
// sprite's own size, times the world scale, absolute), and the z angle in degrees.
struct WorldRect {
    Vec2 center;
    Vec2 size;
    float angleDeg = 0;
    bool flipX = false;  // drawn mirrored (a tween's negative scale)
};
WorldRect worldRectOf(const GameObject& object);
bool worldRectContains(const WorldRect& rect, Vec2 world);

}  // namespace tablaro
