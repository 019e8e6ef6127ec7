#pragma once
// Small value types of the engine: vectors, rotations and colours in world units.
#include <cmath>
#include <cstdint>

namespace tablaro {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vec3, Vec3) = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Linear blend clamped to [0, 1], as every timed motion of the table uses it.
    static Vec3 lerp(Vec3 a, Vec3 b, float t);
    static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
};

// A rotation as a unit quaternion. The table only turns about z, but stored
// rotations keep all four parts because card targets name them.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(Quat, Quat) = default;
    static Quat identity() { return {}; }
    // Rotation about the z axis by the given angle in degrees (counter-clockwise).
    static Quat fromEulerZ(float degrees);
    // General Euler angles in degrees, applied z, then x, then y.
    static Quat fromEuler(float xDeg, float yDeg, float zDeg);
    // The z angle in degrees in [0, 360).
    float eulerZ() const;
    Quat normalized() const;
    friend Quat operator*(Quat a, Quat b);
    Vec3 rotate(Vec3 v) const;
    Quat inverse() const { return {-x, -y, -z, w}; }
    // Spherical blend clamped to [0, 1] along the shorter arc.
    static Quat slerp(Quat a, Quat b, float t);
};

struct Color {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(Color, Color) = default;
    static Color white() { return {255, 255, 255, 255}; }
    static Color black() { return {0, 0, 0, 255}; }
};

inline float clamp01(float t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

}  // namespace tablaro
