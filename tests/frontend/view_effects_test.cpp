// Tweens from animator triggers and the particle clocks.
#include <gtest/gtest.h>

#include "frontend/view_effects.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {
namespace {

// Sets animator triggers and starts particle effects, advances ViewEffects by hand and reads the
// outcome through apply, camera, sparks and runningTweens. The tests with triggers update once
// first, then set the trigger, and look for its effect only after a further update. apply changes
// the caller's rectangle in place, so a test that calls it again refills the rectangle from
// worldRectOf first.
void run(ViewEffects& fx, Context& ctx, float seconds) {
    // Rounds up to whole steps: 0.12 s takes three updates, 0.15 s in all.
    for (float t = 0; t < seconds; t += 0.05f) fx.update(ctx, 0.05f);
}

bool drawn(const ViewEffects& fx, const GameObject& o) {
    WorldRect r = worldRectOf(o);
    float alpha = 1;
    // The result tells whether the object is drawn at all; the changed rectangle and alpha are
    // dropped.
    return fx.apply(o, r, alpha);
}

TEST(ViewEffects, aBubbleThatHidesWhenIdleShowsOnlyDuringItsChat) {
    Context ctx;
    GameObject& bubble = ctx.createObject("bubble");
    auto& anim = bubble.addComponent<Animator>();
    anim.hideWhenIdle = true;
    // The checks are made on this child, so hiding must reach from the animator's object to those
    // below it.
    GameObject& text = ctx.createObject("text", &bubble);
    ViewEffects fx;
    fx.update(ctx, 0.05f);
    EXPECT_FALSE(drawn(fx, text));
    anim.setTrigger("chat");
    run(fx, ctx, 1.0f);
    EXPECT_TRUE(drawn(fx, text));
    // One second has already played, so a full duration more runs past the end.
    run(fx, ctx, ViewEffects::triggerDuration("chat"));
    EXPECT_FALSE(drawn(fx, text));
    EXPECT_EQ(fx.runningTweens(), 0);
}

TEST(ViewEffects, theBannerSlidesInAndOut) {
    Context ctx;
    GameObject& banner = ctx.createObject("banner");
    auto& anim = banner.addComponent<Animator>();
    ViewEffects fx;
    fx.update(ctx, 0);
    anim.setTrigger("move");
    fx.update(ctx, 0.05f);
    WorldRect r = worldRectOf(banner);
    float a = 1;
    fx.apply(banner, r, a);
    EXPECT_GT(r.center.x, 3.0f);  // still coming in from the right
    run(fx, ctx, 1.0f);
    r = worldRectOf(banner);
    fx.apply(banner, r, a);
    EXPECT_FLOAT_EQ(r.center.x, 0);  // held in the middle
}

TEST(ViewEffects, theCameraShakesAndSettles) {
    Context ctx;
    auto& anim = ctx.createObject("camera").addComponent<Animator>();
    ViewEffects fx;
    fx.update(ctx, 0);
    anim.setTrigger("shake");
    run(fx, ctx, 0.1f);
    const CameraModifier during = fx.camera();
    // Adds both axes, since a shake may cross zero on one of them.
    EXPECT_GT(std::abs(during.offset.x) + std::abs(during.offset.y), 0.001f);
    run(fx, ctx, 0.6f);
    EXPECT_EQ(fx.camera().offset, (Vec2{0, 0}));
    anim.setTrigger("zoom");
    run(fx, ctx, 0.5f);
    EXPECT_LT(fx.camera().zoom, 1.0f);
}

TEST(ViewEffects, aSwitchedOffAnimatorPlaysNothing) {
    Context ctx;
    auto& anim = ctx.createObject("canvas").addComponent<Animator>();
    anim.enabled = false;
    ViewEffects fx;
    fx.update(ctx, 0);
    anim.setTrigger("shake");
    fx.update(ctx, 0.05f);
    EXPECT_EQ(fx.runningTweens(), 0);
}

TEST(ViewEffects, aBurstStopsWhenItsDurationEnds) {
    Context ctx;
    GameObject& o = ctx.createObject("sparkles");
    auto& p = o.addComponent<ParticleEffect>();
    p.duration = 0.5f;
    p.color = {10, 200, 30, 255};
    ViewEffects fx;
    p.play();
    fx.update(ctx, 0.1f);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_FALSE(fx.sparks(ctx).empty());
    // 0.1 s has passed already, so this brings the burst to about 0.6 s, past its 0.5.
    run(fx, ctx, 0.5f);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(fx.sparks(ctx).empty());
}

TEST(ViewEffects, theReverseBoolMirrorsTheArrow) {
    Context ctx;
    GameObject& arrow = ctx.createObject("arrow");
    arrow.setRectSize({1, 1});
    arrow.addComponent<Animator>().setBool("reverse", true);
    ViewEffects fx;
    fx.update(ctx, 0.05f);
    WorldRect r = worldRectOf(arrow);
    // Mirroring left to right reverses the sense of a turn, so 30 degrees must become -30 along
    // with the flip.
    r.angleDeg = 30;
    float a = 1;
    ASSERT_TRUE(fx.apply(arrow, r, a));
    EXPECT_FLOAT_EQ(r.angleDeg, -30);
    EXPECT_TRUE(r.flipX);
}

}  // namespace
}  // namespace tablaro
