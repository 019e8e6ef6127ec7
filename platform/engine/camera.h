#pragma once
// The main camera: orthographic, looking down +z from its object's position.
// orthographicSize is half the visible height in world units; the visible
// width follows from the screen's aspect.
#include "platform/engine/math.h"

namespace tablaro {

class GameObject;

class Camera {
public:
    float orthographicSize = 5.0f;
    // The object whose position (and z angle) the camera follows; shakes and
    // zooms move it. Without one the camera sits at `position`.
    GameObject* object = nullptr;
    Vec3 position{0, 0, -10};

    // Follows the device's screen: the context sets it every frame.
    void setScreenSize(int widthPx, int heightPx) {
        if (viewport_) return;
        resize(widthPx, heightPx);
    }
    // A frontend that draws into a part of its window (bars beside a table of
    // fixed aspect) gives the camera that part; from then on the device's
    // screen no longer changes it, so screen points are viewport pixels.
    void setViewport(int widthPx, int heightPx) {
        viewport_ = true;
        resize(widthPx, heightPx);
    }
    bool hasViewport() const { return viewport_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    float aspect() const { return static_cast<float>(width_) / static_cast<float>(height_); }
    Vec3 eye() const;
    // Screen pixel (origin bottom left) to world point on the camera's z plane + z.
    Vec3 screenToWorldPoint(Vec2 screen, float z = 0) const;
    Vec2 worldToScreenPoint(Vec3 world) const;
    float pixelsPerUnit() const { return height_ / (2.0f * orthographicSize); }

private:
    void resize(int widthPx, int heightPx) {
        width_ = widthPx > 0 ? widthPx : 1;
        height_ = heightPx > 0 ? heightPx : 1;
    }
    int width_ = 540, height_ = 960;
    bool viewport_ = false;
};

}  // namespace tablaro
