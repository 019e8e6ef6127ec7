/*
 * Exercises the engine layer without a window: the object tree, components, 2D point queries,
 * camera, input, rich text and random numbers. Most tests build a Context of their own, create
 * objects through it and query it, so no state passes from one test to the next. Input is the one
 * part here driven by time: events are queued first and take effect when the context ticks.
 */
#include <gtest/gtest.h>

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/engine/rich_text.h"

namespace tablaro {
namespace {

// Rotations go through floating point, so positions are compared within a tolerance and not for
// equality.
void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(GameObject, worldTransformFollowsParentPositionRotationAndScale) {
    Context ctx;
    GameObject& parent = ctx.createObject("parent");
    parent.setLocalPosition({1, 2, 0});
    parent.setLocalRotation(Quat::fromEulerZ(90));
    parent.setLocalScale({2, 2, 1});
    GameObject& child = ctx.createObject("child", &parent);
    child.setLocalPosition({1, 0, 0});
    // Scale comes first, then rotation, then position: (1, 0, 0) doubles to (2, 0, 0), turns by 90
    // degrees to (0, 2, 0) and moves by (1, 2, 0) to (1, 4, 0).
    expectNear(child.position(), {1, 4, 0});
    EXPECT_NEAR(child.rotation().eulerZ(), 90, 1e-3);

    // Re-parenting keeps the world place by default, the local one on request.
    GameObject& other = ctx.createObject("other");
    child.setParent(&other);
    expectNear(child.position(), {1, 4, 0});
    // With false the local numbers stay and the world place moves: (1, 4, 0) now passes through
    // the parent's scale and rotation again.
    child.setParent(&parent, false);
    expectNear(child.localPosition(), {1, 4, 0});
}

TEST(GameObject, hierarchyOrderFindAndActiveInHierarchy) {
    Context ctx;
    GameObject& root = ctx.createObject("root");
    GameObject& a = ctx.createObject("a", &root);
    GameObject& b = ctx.createObject("b", &root);
    ctx.createObject("deep", &b);
    b.setAsFirstSibling();
    EXPECT_EQ(root.child(0), &b);
    // b moved to the front, which pushed a from index 0 to 1.
    EXPECT_EQ(a.siblingIndex(), 1);
    EXPECT_NE(root.find("b/deep"), nullptr);
    root.setActive(false);
    EXPECT_FALSE(a.activeInHierarchy());
    // deep was never switched off itself; an inactive ancestor is enough to hide it from find.
    EXPECT_EQ(ctx.find("deep"), nullptr);
    EXPECT_NE(ctx.findIncludingInactive("deep"), nullptr);
}

TEST(GameObject, instantiateCopiesDataComponentsAndChildren) {
    Context ctx;
    GameObject& prefab = ctx.createObject("card");
    prefab.setTag("card");
    prefab.addComponent<Image>().sprite = "card_back";
    prefab.addComponent<BoxCollider2D>();
    ctx.createObject("shadow", &prefab);
    GameObject& copy = ctx.instantiate(prefab);
    EXPECT_EQ(copy.tag(), "card");
    ASSERT_NE(copy.getComponent<Image>(), nullptr);
    EXPECT_EQ(copy.getComponent<Image>()->sprite, "card_back");
    // The copy needs an Image of its own, or changing its sprite would change the prefab too.
    EXPECT_NE(copy.getComponent<Image>(), prefab.getComponent<Image>());
    EXPECT_NE(copy.find("shadow"), nullptr);
    // The prefab is an ordinary object in the context and carries the tag as well, so it counts
    // beside its copy.
    EXPECT_EQ(ctx.findAllWithTag("card").size(), 2u);
}

TEST(Physics2D, pointQueryAnswersTheColliderNearestToTheViewer) {
    Context ctx;
    auto box = [&](const char* name, Vec3 p) -> GameObject& {
        GameObject& o = ctx.createObject(name);
        o.setLocalPosition(p);
        o.addComponent<BoxCollider2D>().size = {2, 2};
        return o;
    };
    box("back", {0, 0, 1});
    GameObject& front = box("front", {0.5f, 0, -1});
    box("far", {10, 10, 0});
    // The boxes are centred on their objects: back spans x from -1 to 1 and front from -0.5 to
    // 1.5, so this point lies in both and the smaller z wins. At x = -0.8 only back is hit.
    EXPECT_EQ(ctx.physics().overlapPoint({0.2f, 0.2f}), &front);
    EXPECT_EQ(ctx.physics().overlapPoint({-0.8f, 0})->name(), "back");
    EXPECT_EQ(ctx.physics().overlapPoint({5, 5}), nullptr);
    front.setActive(false);
    EXPECT_EQ(ctx.physics().overlapPoint({0.2f, 0.2f})->name(), "back");
}

TEST(Camera, screenAndWorldPointsRoundTripThroughTheOrthographicCamera) {
    Context ctx;
    ctx.camera().setScreenSize(540, 960);
    // Half the visible height in world units: 960 pixels show 10 units, or 96 pixels each, so the
    // top edge is at y = 5 and world y -2 falls on pixel row 480 - 192 = 288.
    ctx.camera().orthographicSize = 5;
    const Vec3 centre = ctx.camera().screenToWorldPoint({270, 480});
    EXPECT_NEAR(centre.x, 0, 1e-5);
    EXPECT_NEAR(centre.y, 0, 1e-5);
    const Vec3 top = ctx.camera().screenToWorldPoint({270, 960});
    EXPECT_NEAR(top.y, 5, 1e-5);
    const Vec2 back = ctx.camera().worldToScreenPoint({1.5f, -2, 0});
    const Vec3 again = ctx.camera().screenToWorldPoint(back);
    EXPECT_NEAR(again.x, 1.5f, 1e-4);
    EXPECT_NEAR(again.y, -2, 1e-4);
}

TEST(Input, everyEdgeGetsAFrameOfItsOwn) {
    Context ctx;
    Input& in = ctx.input();
    in.queuePress({1, 1});
    in.queueMove({2, 2});
    in.queueRelease({3, 3});
    // Press and release were both queued before this tick. Handling them in one frame would hide a
    // quick tap from code that polls once a frame, so the release waits for the next tick.
    ctx.tick(0.016f);
    EXPECT_TRUE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_FALSE(in.pointerUp());
    ctx.tick(0.016f);
    EXPECT_FALSE(in.pointerDown());
    EXPECT_TRUE(in.pointerUp());
    EXPECT_EQ(in.pointerPosition(), (Vec2{3, 3}));
    ctx.tick(0.016f);
    EXPECT_FALSE(in.pointerUp());
    EXPECT_FALSE(in.pointerHeld());
}

TEST(Components, buttonClicksOnlyWhenInteractableAndActive) {
    Context ctx;
    GameObject& o = ctx.createObject("button");
    int clicks = 0;
    auto& button = o.addComponent<Button>();
    button.addListener([&] { ++clicks; });
    EXPECT_TRUE(button.click());
    button.interactable = false;
    EXPECT_FALSE(button.click());
    // Restored first, so that the next refusal can only come from the inactive object.
    button.interactable = true;
    o.setActive(false);
    EXPECT_FALSE(button.click());
    EXPECT_EQ(clicks, 1);
}

TEST(Components, animatorRecordsTriggersAndBools) {
    Context ctx;
    auto& anim = ctx.createObject("camera").addComponent<Animator>();
    anim.setTrigger("shake");
    anim.setTrigger("shake");
    anim.setBool("zoom", true);
    // The count records every setTrigger call, while a pending trigger is a single flag: one
    // consume clears it although it was set twice.
    EXPECT_EQ(anim.triggerCount("shake"), 2);
    EXPECT_TRUE(anim.consumeTrigger("shake"));
    EXPECT_FALSE(anim.hasPendingTrigger("shake"));
    EXPECT_TRUE(anim.getBool("zoom"));
    EXPECT_FALSE(anim.getBool("other"));
}

TEST(RichText, colourTagsSplitRunsAndMalformedTagsStayLiteral) {
    const auto spans = richtext::parse("<color=#FF0000FF>12</color>/100", Color::black());
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].text, "12");
    EXPECT_EQ(spans[0].color, (Color{255, 0, 0, 255}));
    EXPECT_EQ(spans[1].text, "/100");
    EXPECT_EQ(spans[1].color, Color::black());
    // zz is not a hex colour, so the tag and its closing partner both stay in the text.
    EXPECT_EQ(richtext::plain("<color=#zz>x</color>"), "<color=#zz>x</color>");
    // escape swaps the opening bracket for its fullwidth twin, U+FF1C, so the text cannot start a
    // tag. The expected literal is in two pieces because the c of color is a hex digit and would
    // be read as part of the \x9C escape.
    EXPECT_EQ(richtext::plain(richtext::escape("<color=#FF0000FF>hi")),
              "\xEF\xBC\x9C" "color=#FF0000FF>hi");
    EXPECT_EQ(richtext::colored("a", {1, 2, 3, 4}), "<color=#01020304>a</color>");
}

TEST(Random, rangeExcludesTheUpperBoundAndReplaysFromItsSeed) {
    Random a(7), b(7);
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 3000; ++i) {
        const int v = a.range(5, 8);
        // These two must stop the test on failure, since v - 5 indexes a vector of three below.
        ASSERT_GE(v, 5);
        ASSERT_LT(v, 8);
        ++seen[v - 5];
        // Both generators draw once per round; an extra draw from either would put them out of
        // step.
        EXPECT_EQ(v, b.range(5, 8));
    }
    // Three values share 3000 draws, about 1000 each, and the fixed seed makes the counts
    // repeatable.
    for (int n : seen) EXPECT_GT(n, 800);
    // An empty or reversed range has no value to draw and answers its lower bound.
    EXPECT_EQ(a.range(4, 4), 4);
    EXPECT_EQ(a.range(4, 2), 4);
}

}  // namespace
}  // namespace tablaro
