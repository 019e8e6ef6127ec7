/*
 * Decides once, on waking, whether the object's animator stays enabled, from the screen's
 * proportions.
 */
#include "menu/kp_canvas.h"

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro::KPModel {

void KPCanvas::awake() {
    Animator* animator = gameObject().getComponent<Animator>();
    if (!animator) return;
    const Device& device = context().device();
    // A width of zero or less becomes 1, which keeps the division below defined.
    const int width = device.screenWidth() > 0 ? device.screenWidth() : 1;
    if (device.screenHeight() / width > 1) animator->enabled = false;
}

}  // namespace tablaro::KPModel
