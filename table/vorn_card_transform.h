#pragma once
// The target place of one card view in its container: a local position and a
// local rotation (a quaternion), built from a position and a z angle.
#include "platform/engine/math.h"

namespace tablaro {

struct VornCardTransform {
    float position_x = 0, position_y = 0, position_z = 0;
    float rotation_x = 0, rotation_y = 0, rotation_z = 0, rotation_w = 1;

    static VornCardTransform of(Vec3 position, float zDegrees) {
        Quat q = Quat::fromEulerZ(zDegrees);
        return {position.x, position.y, position.z, q.x, q.y, q.z, q.w};
    }
    Vec3 position() const { return {position_x, position_y, position_z}; }
    Quat rotation() const { return {rotation_x, rotation_y, rotation_z, rotation_w}; }
};

}  // namespace tablaro
