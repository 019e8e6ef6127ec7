#include "table/view_placer.h"

#include "platform/engine/context.h"

namespace tablaro {

void ViewPlacer::start() {
    if (!location) return;
    // The screen point of the location, back into the world on the table's plane.
    Camera& camera = context().camera();
    const Vec3 world = camera.screenToWorldPoint(camera.worldToScreenPoint(location->position()));
    gameObject().setPosition({world.x, world.y, 0});
}

}  // namespace tablaro
