#pragma once
// The window's own motion: short tweens started by animator triggers and
// bools (the banner's "move", chat bubbles' "chat", "show_challenge",
// "skipped", the camera's "shake" and "zoom", the screen "fade", the arrows'
// "reverse", the trick slide "slide"), and bursts of the particle effects.
// They change only how objects are drawn, never the objects themselves, so
// the game runs the same with or without a window. No SDL here.
#include <map>
#include <string>
#include <vector>

#include "frontend/draw_list.h"
#include "platform/engine/math.h"

namespace tablaro {

class Animator;
class Context;
class ParticleEffect;

struct CameraModifier {
    Vec2 offset{};    // world units
    float zoom = 1;   // visible height factor; below 1 zooms in
};

struct Spark {
    Vec2 position;  // world
    float size = 0; // world units
    Color color;
};

class ViewEffects {
public:
    // Seconds each trigger's tween lasts.
    static float triggerDuration(const std::string& trigger);

    // Takes the animators' new triggers and bools, advances running tweens
    // and the particle effects' clocks (a burst stops when its duration ends).
    void update(Context& context, float deltaTime);

    // Applies the tweens of the object and its ancestors to its drawn
    // rectangle and opacity; answers false when the object is not drawn now
    // (an idle animator that hides its object, or a tween at scale 0).
    bool apply(const GameObject& object, WorldRect& rect, float& alpha) const;
    CameraModifier camera() const;
    // Opacity of the dark overlay of a screen fade, 0 when none.
    float screenFade() const;
    // The sparks of every playing particle effect.
    std::vector<Spark> sparks(const Context& context) const;
    // How many tweens run now (tests).
    int runningTweens() const;

private:
    struct Tween {
        std::string name;
        float time = 0;
    };
    struct Tracked {
        size_t seenTriggers = 0;
        std::vector<Tween> tweens;
        bool reverse = false;
        float slide = 0;  // 0 to 1, eased towards the "slide" bool
        bool hideWhenIdle = false;
        bool enabled = true;
    };
    struct Modifier {
        Vec2 offset{};
        float scaleX = 1, scaleY = 1;
        float alpha = 1;
    };
    Modifier modifierOf(const Tracked& tracked) const;
    std::map<const Animator*, Tracked> tracked_;
    std::map<const GameObject*, const Animator*> byObject_;
    std::vector<Tween> cameraTweens_;
    std::vector<Tween> fades_;
};

}  // namespace tablaro
