#pragma once
// The 2-D point query of touches: which collider lies under a world point.
#include <vector>

#include "platform/engine/math.h"

namespace tablaro {

class Context;
class GameObject;

class Physics2D {
public:
    explicit Physics2D(Context& context) : context_(context) {}
    // The object of the enabled collider under the point that is nearest to
    // the viewer (smallest world z; then higher image sorting order; then the
    // later created), or nothing.
    GameObject* overlapPoint(Vec2 world) const;
    std::vector<GameObject*> overlapPointAll(Vec2 world) const;

private:
    Context& context_;
};

}  // namespace tablaro
