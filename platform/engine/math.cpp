/*
 * Implements the blends and quaternion arithmetic behind the engine's transforms. Angles come in
 * and go out as degrees and are converted to radians inside.
 */
#include "platform/engine/math.h"

namespace tablaro {

namespace {
constexpr float DEG_TO_RAD = 3.14159265358979323846f / 180.0f;
}

Vec3 Vec3::lerp(Vec3 a, Vec3 b, float t) {
    t = clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Quat Quat::fromEulerZ(float degrees) {
    // A quaternion holds half the angle: 90 degrees gives a z and w of about 0.707 each.
    const float h = degrees * DEG_TO_RAD * 0.5f;
    return {0, 0, std::sin(h), std::cos(h)};
}

Quat Quat::fromEuler(float xDeg, float yDeg, float zDeg) {
    const float hx = xDeg * DEG_TO_RAD * 0.5f, hy = yDeg * DEG_TO_RAD * 0.5f,
                hz = zDeg * DEG_TO_RAD * 0.5f;
    const Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    const Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    const Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    // The rightmost factor acts first, so swapping factors changes the resulting rotation.
    return (qy * qx * qz).normalized();
}

float Quat::eulerZ() const {
    const float siny = 2.0f * (w * z + x * y);
    const float cosy = 1.0f - 2.0f * (y * y + z * z);
    float deg = std::atan2(siny, cosy) / DEG_TO_RAD;
    // atan2 answers from -180 to 180, so -90 becomes 270. A tiny negative angle can round up to
    // exactly 360 here, which the next line turns into 0.
    if (deg < 0) deg += 360.0f;
    if (deg >= 360.0f) deg -= 360.0f;
    return deg;
}

Quat Quat::normalized() const {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= 0) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 Quat::rotate(Vec3 v) const {
    const Quat p{v.x, v.y, v.z, 0};
    // inverse() only negates x, y and z, which is a true inverse for unit quaternions alone.
    const Quat r = (*this) * p * inverse();
    return {r.x, r.y, r.z};
}

Quat Quat::slerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping one picks the shorter arc.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // For nearly equal rotations sin(theta) approaches 0 and the division below loses precision,
    // so a normalized linear blend is used.
    if (dot > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .normalized();
    }
    const float theta = std::acos(dot);
    const float s = std::sin(theta);
    const float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

}  // namespace tablaro
