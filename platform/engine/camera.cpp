/*
 * Maps screen pixels to world points and back by scaling with pixelsPerUnit around the screen
 * centre: at the default 540 by 960, pixel (270, 480) lands on the eye's x and y. The camera's
 * rotation plays no part.
 */
#include "platform/engine/camera.h"

#include "platform/engine/game_object.h"

namespace tablaro {

Vec3 Camera::eye() const { return object ? object->position() : position; }

Vec3 Camera::screenToWorldPoint(Vec2 screen, float z) const {
    const Vec3 e = eye();
    const float ppu = pixelsPerUnit();
    return {e.x + (screen.x - width_ * 0.5f) / ppu, e.y + (screen.y - height_ * 0.5f) / ppu, z};
}

Vec2 Camera::worldToScreenPoint(Vec3 world) const {
    const Vec3 e = eye();
    const float ppu = pixelsPerUnit();
    return {(world.x - e.x) * ppu + width_ * 0.5f, (world.y - e.y) * ppu + height_ * 0.5f};
}

}  // namespace tablaro
