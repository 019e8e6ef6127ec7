/*
 * Feeds the inputs of a frame into one running 64-bit hash: output size, camera, visible items
 * after the view effects, sparks and fade. The order of the calls is part of the result, so the
 * same values in another order give another number. Whatever changes the drawing must be added
 * here, or the window loop would keep showing the old frame.
 */
#include "frontend/frame_signature.h"

#include <cmath>
#include <cstring>
#include <string>

#include "frontend/draw_list.h"
#include "frontend/view_effects.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

// FNV-1a over the bytes of each value, in order.
class Hasher {
public:
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h_ ^= p[i];
            h_ *= 1099511628211ull;
        }
    }
    void add(float v) {
        if (v == 0) v = 0;  // -0 and 0 draw alike
        bytes(&v, sizeof v);
    }
    void add(int v) { bytes(&v, sizeof v); }
    void add(uint64_t v) { bytes(&v, sizeof v); }
    void add(Color c) {
        const unsigned char rgba[4] = {c.r, c.g, c.b, c.a};
        bytes(rgba, 4);
    }
    // The length goes first so that neighbouring strings cannot run together: "ab" then "c" hashes
    // differently from "a" then "bc".
    void add(const std::string& s) {
        add(static_cast<int>(s.size()));
        bytes(s.data(), s.size());
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037ull;
};

}  // namespace

uint64_t frameSignature(const Context& context, const ViewEffects& effects, int outputWidth, int outputHeight) {
    Hasher h;
    h.add(outputWidth);
    h.add(outputHeight);
    const Camera& cam = context.camera();
    const Vec3 eye = cam.eye();
    const CameraModifier mod = effects.camera();
    for (float v : {eye.x, eye.y, mod.offset.x, mod.offset.y, mod.zoom, cam.orthographicSize}) h.add(v);
    for (const DrawItem& item : buildDrawList(context)) {
        WorldRect rect = worldRectOf(*item.object);
        const WorldRect base = rect;
        float alpha = 1;
        // An item the effects reject adds nothing, so changes to it while hidden cause no redraw.
        if (!effects.apply(*item.object, rect, alpha)) continue;
        h.add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item.object)));
        for (float v : {rect.center.x, rect.center.y, rect.size.x, rect.size.y, rect.angleDeg, alpha, base.size.x,
                        base.size.y})
            h.add(v);
        h.add(rect.flipX ? 1 : 0);
        // A ring's fill is rounded to its step before hashing: 0.5 gives step 48, and 0.503 gives
        // 48.288, also step 48, so the signature stays the same between steps.
        if (item.image) {
            h.add(item.image->sprite);
            h.add(item.image->color);
            // The timer ring is drawn in RING_FILL_STEPS steps of its fill.
            if (item.image->sprite == "loader")
                h.add(static_cast<int>(std::lround(clamp01(item.image->fillAmount) * RING_FILL_STEPS)));
            else
                h.add(item.image->fillAmount);
        } else if (item.label) {
            h.add(item.label->text);
            h.add(item.label->color);
            h.add(item.label->fontSize);
            h.add(static_cast<int>(item.label->alignment));
            h.add(item.label->richText ? 1 : 0);
            h.add(item.object->lossyScale().y);
        }
    }
    for (const Spark& s : effects.sparks(context)) {
        h.add(s.position.x);
        h.add(s.position.y);
        h.add(s.size);
        h.add(s.color);
    }
    h.add(effects.screenFade());
    return h.value();
}

}  // namespace tablaro
