// The fingerprint the window compares to skip drawing a frame: equal while
// nothing drawn changes, different as soon as anything drawn does.
#include <gtest/gtest.h>

#include "frontend/frame_signature.h"
#include "frontend/view_effects.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {
namespace {

// Builds a small scene with a panel image, an animated label and a half-filled ring, then compares
// the fingerprints of successive frames. The fixture keeps pointers to the components, so a test
// can alter one property between two frames. Each frame ticks the context and updates the view
// effects before the fingerprint is taken, so a change that reaches the picture through a tick,
// such as a tween, is seen as well.
class Signature : public ::testing::Test {
protected:
    void SetUp() override {
        ContextScope scope(ctx);
        GameObject& o = ctx.createObject("panel");
        o.setRectSize({2, 1});
        image = &o.addComponent<Image>();
        image->sprite = "panel";
        GameObject& t = ctx.createObject("text");
        label = &t.addComponent<Label>();
        label->text = "DRAW 2 CARDS";
        animator = &t.addComponent<Animator>();
        GameObject& r = ctx.createObject("ring");
        ring = &r.addComponent<Image>();
        ring->sprite = "loader";
        ring->fillAmount = 0.5f;
        frame();
    }
    // Game time moves on with each call, so two equal results also show that passing time alone
    // does not enter the fingerprint.
    uint64_t frame() {
        ContextScope scope(ctx);
        ctx.tick(1.0f / 60);
        effects.update(ctx, 1.0f / 60);
        return frameSignature(ctx, effects, 540, 960);
    }
    Context ctx;
    ViewEffects effects;
    Image* image = nullptr;
    Label* label = nullptr;
    Animator* animator = nullptr;
    Image* ring = nullptr;
};

TEST_F(Signature, aStillFrameKeepsItsFingerprint) {
    const uint64_t a = frame();
    EXPECT_EQ(frame(), a);
    EXPECT_EQ(frame(), a);
}

TEST_F(Signature, anyChangeOfWhatIsDrawnChangesIt) {
    // Nothing is undone between the changes, so their order matters: the label's text, colour and
    // tween are altered before its object is hidden.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"moved", [&] { image->gameObject().setPosition({0.01f, 0, 0}); }},
        {"turned", [&] { image->gameObject().setLocalRotation(Quat::fromEulerZ(3)); }},
        {"coloured", [&] { image->color = {200, 10, 10, 255}; }},
        {"other picture", [&] { image->sprite = "button"; }},
        {"text", [&] { label->text = "DRAW 4 CARDS"; }},
        {"text colour", [&] { label->color = Color::white(); }},
        {"a banner's tween", [&] { animator->setTrigger("move"); }},
        {"hidden", [&] { label->gameObject().setActive(false); }},
        {"a new object", [&] { ctx.createObject("new").addComponent<Image>(); }},
        {"ring a step further", [&] { ring->fillAmount = 0.5f + 1.0f / 96; }},
        {"camera", [&] { ctx.camera().position.x += 0.1f; }},
    };
    for (const auto& [what, change] : changes) {
        const uint64_t before = frame();
        {
            ContextScope scope(ctx);
            change();
        }
        EXPECT_NE(frame(), before) << what;
    }
}

TEST_F(Signature, theRingRedrawsOnlyAtTheStepsItIsDrawnAt) {
    const uint64_t a = frame();
    // 0.5 is step 48 of 96 and the addition makes it 48.2, which is still drawn as step 48; the
    // whole 1/96 added in the test above gives step 49.
    ring->fillAmount = 0.5f + 0.2f / 96;  // the same drawn step
    EXPECT_EQ(frame(), a);
}

}  // namespace
}  // namespace tablaro
