/*
 * Turns animator triggers into timed tweens and computes from them how things are drawn. update()
 * must run first in each frame: it rebuilds byObject_ and drops animators that are gone, and the
 * const queries apply(), camera(), screenFade() and sparks() read the state it leaves. Tweens of
 * one object live in tracked_, while camera tweens and fades are shared by the whole view.
 */
#include "frontend/view_effects.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int SPARKS_PER_BURST = 28;

// Fast at first, then slowing: 0.5 gives 0.75. Input outside 0 to 1 is clamped.
float easeOut(float t) {
    t = clamp01(t);
    return 1 - (1 - t) * (1 - t);
}

// A pop: grows in over `in` seconds, holds, shrinks away in the last `out` seconds.
float popScale(float time, float duration, float in, float out) {
    // With duration 3 and 0.2 at each end, time 0.1 gives 0.75, time 1 gives 1 and time 2.9 gives
    // 0.5.
    if (time < in) return easeOut(time / in);
    if (time > duration - out) return clamp01((duration - time) / out);
    return 1;
}

bool isCameraTrigger(const std::string& name) { return name == "shake" || name == "zoom"; }

// A small deterministic hash for the sparks of one burst.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

// The duration both ends a tween and shapes its curve. "move" spends 0.3 seconds on each end and
// the pops 0.2, so a duration shorter than both ends together would cut into the entry.
float ViewEffects::triggerDuration(const std::string& trigger) {
    if (trigger == "move") return 2.2f;
    if (trigger == "chat") return 3.0f;
    if (trigger == "show_challenge") return 2.0f;
    if (trigger == "skipped") return 1.2f;
    if (trigger == "shake") return 0.5f;
    if (trigger == "zoom") return 1.0f;
    if (trigger == "fade") return 0.35f;
    return 0.3f;  // any other trigger: a short pulse
}

void ViewEffects::update(Context& context, float deltaTime) {
    auto advance = [deltaTime](std::vector<Tween>& tweens) {
        for (Tween& t : tweens) t.time += deltaTime;
        std::erase_if(tweens, [](const Tween& t) { return t.time >= triggerDuration(t.name); });
    };
    // The shared lists advance once, outside the object loop; inside it they would run faster with
    // each animator.
    advance(cameraTweens_);
    advance(fades_);

    std::set<const Animator*> alive;
    byObject_.clear();
    for (GameObject* object : context.objects()) {
        if (object->destroyed()) continue;
        for (const auto& c : object->components()) {
            if (auto* particle = dynamic_cast<ParticleEffect*>(c.get()); particle && particle->isPlaying()) {
                particle->elapsed += deltaTime;
                if (particle->elapsed >= particle->duration) particle->stop();
            }
            auto* animator = dynamic_cast<const Animator*>(c.get());
            if (!animator) continue;
            alive.insert(animator);
            byObject_[object] = animator;
            Tracked& tr = tracked_[animator];
            tr.hideWhenIdle = animator->hideWhenIdle;
            tr.enabled = animator->enabled;
            // Running tweens advance before new triggers are read, so a new tween is first drawn
            // at time 0.
            advance(tr.tweens);
            const auto& history = animator->triggerHistory();
            if (history.size() < tr.seenTriggers) tr.seenTriggers = 0;  // a new animator at an old address
            // The history is read by position: with 3 seen and 5 entries, entries 3 and 4 are new.
            for (size_t i = tr.seenTriggers; i < history.size(); ++i) {
                const std::string& name = history[i];
                // Skipped entries still count as seen below, so they do not play late when the
                // animator is switched on again.
                if (!tr.enabled) continue;  // a switched-off animator plays nothing
                if (isCameraTrigger(name)) {
                    // Camera tweens are not deduplicated: two shakes add up.
                    cameraTweens_.push_back({name, 0});
                } else if (name == "fade") {
                    fades_.push_back({name, 0});
                } else {
                    // A trigger again restarts its tween rather than layering two.
                    std::erase_if(tr.tweens, [&](const Tween& t) { return t.name == name; });
                    tr.tweens.push_back({name, 0});
                }
            }
            tr.seenTriggers = history.size();
            tr.reverse = animator->getBool("reverse");
            const float target = animator->getBool("slide") ? 1.0f : 0.0f;
            const float step = deltaTime / 1.0f;
            // Moves out in one second and back in a quarter of that. With deltaTime 0.1, slide
            // goes from 0 to 0.1, or from 1 to 0.6; min and max stop it at the target.
            tr.slide = tr.slide < target ? std::min(target, tr.slide + step) : std::max(target, tr.slide - step * 4);
        }
    }
    std::erase_if(tracked_, [&](const auto& kv) { return !alive.count(kv.first); });
}

// Combines the running tweens: offsets add, scales and opacities multiply.
ViewEffects::Modifier ViewEffects::modifierOf(const Tracked& tr) const {
    Modifier m;
    // Returns before reverse and slide are applied, since nothing of the object is drawn.
    if (tr.hideWhenIdle && tr.tweens.empty()) {
        m.alpha = 0;
        return m;
    }
    for (const Tween& t : tr.tweens) {
        const float d = triggerDuration(t.name);
        // Offset 6 at time 0, 1.5 at 0.15, 0 from 0.3 to 1.9, then towards -6 at 2.2.
        if (t.name == "move") {
            // Slides in from the right, holds, slides out to the left.
            if (t.time < 0.3f)
                m.offset.x += 6.0f * (1 - easeOut(t.time / 0.3f));
            else if (t.time > d - 0.3f)
                m.offset.x -= 6.0f * easeOut((t.time - (d - 0.3f)) / 0.3f);
        } else if (t.name == "chat" || t.name == "show_challenge") {
            const float s = popScale(t.time, d, 0.2f, 0.2f);
            m.scaleX *= s;
            m.scaleY *= s;
        } else if (t.name == "skipped") {
            // Grows from 0.5 to 1.3 in 0.3 seconds and settles at 1 by 0.6; the fade covers the
            // last 0.4 seconds.
            const float s = t.time < 0.3f ? 0.5f + 0.8f * easeOut(t.time / 0.3f) : 1.3f - 0.3f * clamp01((t.time - 0.3f) / 0.3f);
            m.scaleX *= s;
            m.scaleY *= s;
            if (t.time > d - 0.4f) m.alpha *= clamp01((d - t.time) / 0.4f);
        } else {
            // Starts at 1.08 and shrinks evenly back to 1.
            const float s = 1 + 0.08f * (1 - t.time / d);
            m.scaleX *= s;
            m.scaleY *= s;
        }
    }
    // The mirror travels as a negative scaleX, which apply() turns into flipX and a positive
    // width.
    if (tr.reverse) m.scaleX = -m.scaleX;
    m.offset.x += 8.0f * easeOut(tr.slide);
    return m;
}

// Climbs from the object to its root, so each ancestor's modifier acts on the rectangle its
// descendants have already changed. An ancestor that is idle and hidden brings alpha to 0 and
// hides everything below it.
bool ViewEffects::apply(const GameObject& object, WorldRect& rect, float& alpha) const {
    for (const GameObject* a = &object; a; a = a->parent()) {
        auto it = byObject_.find(a);
        if (it == byObject_.end()) continue;
        auto tr = tracked_.find(it->second);
        if (tr == tracked_.end()) continue;
        const Modifier m = modifierOf(tr->second);
        const Vec3 pivot3 = a->position();
        const Vec2 pivot{pivot3.x, pivot3.y};
        // Scales about the animated object's own position, so children spread out from it. With
        // pivot x 2, centre x 3, scale 2 and offset 1 the centre moves to 5.
        rect.center = {pivot.x + (rect.center.x - pivot.x) * m.scaleX + m.offset.x,
                       pivot.y + (rect.center.y - pivot.y) * m.scaleY + m.offset.y};
        rect.size = {rect.size.x * std::fabs(m.scaleX), rect.size.y * std::fabs(m.scaleY)};
        if (m.scaleX < 0) {
            rect.angleDeg = -rect.angleDeg;  // a mirrored turn
            rect.flipX = !rect.flipX;
        }
        alpha *= m.alpha;
    }
    return alpha > 0.003f && rect.size.x > 0.0001f && rect.size.y > 0.0001f;
}

CameraModifier ViewEffects::camera() const {
    CameraModifier c;
    for (const Tween& t : cameraTweens_) {
        const float d = triggerDuration(t.name);
        if (t.name == "shake") {
            // The swing fades from 0.12 to 0; different frequencies on x and y keep the shake off
            // a straight line.
            const float amp = 0.12f * (1 - t.time / d);
            c.offset.x += amp * std::sin(t.time * 2 * PI * 23.0f);
            c.offset.y += amp * std::sin(t.time * 2 * PI * 17.0f + 1.3f);
        } else if (t.name == "zoom") {
            // Dips from 1 to 0.9 halfway through and returns to 1.
            c.zoom *= 1 - 0.1f * std::sin(PI * t.time / d);
        }
    }
    return c;
}

float ViewEffects::screenFade() const {
    float a = 0;
    // The strongest fade wins, so overlapping fades never exceed 0.6.
    for (const Tween& t : fades_) a = std::max(a, 0.6f * (1 - t.time / triggerDuration(t.name)));
    return a;
}

// Keeps no spark state: every position is recomputed from the elapsed time, which works only
// because the seed stays the same during a burst.
std::vector<Spark> ViewEffects::sparks(const Context& context) const {
    std::vector<Spark> out;
    for (GameObject* object : context.objects()) {
        if (object->destroyed() || !object->activeInHierarchy()) continue;
        auto* p = object->getComponent<ParticleEffect>();
        // A duration of 0 would divide by zero below.
        if (!p || !p->enabled || !p->isPlaying() || p->duration <= 0) continue;
        const float life = clamp01(p->elapsed / p->duration);
        const Vec3 c = object->position();
        // The play count gives a replay new directions, and the address sets apart effects with
        // equal counts.
        const uint32_t seed = mix(static_cast<uint32_t>(p->playCount()) * 2654435761u ^
                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
        for (int i = 0; i < SPARKS_PER_BURST; ++i) {
            const uint32_t h = mix(seed + static_cast<uint32_t>(i) * 0x9e3779b9u);
            // The low 16 bits choose the direction and the next 8 a speed from 1 to 3.
            const float angle = (h & 0xffff) / 65535.0f * 2 * PI;
            const float speed = 1.0f + ((h >> 16) & 0xff) / 255.0f * 2.0f;  // world units per burst
            const float t = life * p->duration;
            Spark s;
            // The last term pulls sparks down: 1.5 units after one second.
            s.position = {c.x + std::cos(angle) * speed * t, c.y + std::sin(angle) * speed * t - 1.5f * t * t};
            s.size = 0.12f * (1 - life) + 0.02f;
            s.color = p->color;
            s.color.a = static_cast<uint8_t>(p->color.a * (1 - life));
            out.push_back(s);
        }
    }
    return out;
}

int ViewEffects::runningTweens() const {
    int n = static_cast<int>(cameraTweens_.size() + fades_.size());
    for (const auto& [a, tr] : tracked_) n += static_cast<int>(tr.tweens.size());
    return n;
}

}  // namespace tablaro
