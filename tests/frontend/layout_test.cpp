// The SDL-free parts of the frontend: the letterboxed viewport, the drawing
// order, rectangles, and taps on buttons.
#include <gtest/gtest.h>

#include "frontend/draw_list.h"
#include "frontend/pointer.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {
namespace {

// Feeds window sizes and small hand-built scenes to the layout functions and compares the results
// with values worked out by hand. The draw list, the rectangles and the button hits are computed
// straight from the objects' state, with no tick in between. The tap tests share a fixture with
// one captioned button and a click counter: a world point becomes a screen point, goes through
// ButtonTaps and ends in the button's listener.
struct ViewportCase {
    int w, h;
    Viewport expected;
};

TEST(Viewport, keepsTheTableAspectWithBars) {
    // In the 1000x960 window the full height allows a width of 960 * 9 / 16 = 540, and the other
    // 460 pixels make two bars of 230. In 1080x2160 the width limits the height to 1920, which
    // leaves 120 above and below.
    const ViewportCase cases[] = {
        {540, 960, {0, 0, 540, 960}},       // exact
        {1080, 1920, {0, 0, 1080, 1920}},   // scaled up
        {1000, 960, {230, 0, 540, 960}},    // wider: bars left and right
        {540, 1200, {0, 120, 540, 960}},    // taller: bars above and below
        {1080, 2160, {0, 120, 1080, 1920}}, // a 2:1 phone
    };
    for (const auto& c : cases) EXPECT_EQ(fitViewport(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Viewport, windowPixelsBecomeScreenPixelsFromTheBottomLeft) {
    const Viewport vp = fitViewport(1000, 960);  // x offset 230
    // Window y runs down and screen y runs up, so 960 becomes 0 and 0 becomes 960, while x loses
    // the bar of 230: 770 becomes 540.
    EXPECT_EQ(windowToScreen(vp, 230, 960), (Vec2{0, 0}));
    EXPECT_EQ(windowToScreen(vp, 770, 0), (Vec2{540, 960}));
    EXPECT_EQ(windowToScreen(vp, 500, 480), (Vec2{270, 480}));
    // A point in the bar lies outside the screen.
    EXPECT_LT(windowToScreen(vp, 10, 480).x, 0);
}

GameObject& imageObject(Context& ctx, const char* name, int order, GameObject* parent = nullptr, float z = 0) {
    GameObject& o = ctx.createObject(name, parent);
    o.setPosition({0, 0, z});
    o.addComponent<Image>().sortingOrder = order;
    return o;
}

// An object with both an image and a label gives two draw items, and the suffix tells them apart.
std::vector<std::string> names(const std::vector<DrawItem>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.object->name() + (i.label ? ":label" : ""));
    return out;
}

TEST(DrawList, sortsByOrderThenDistanceThenHierarchy) {
    Context ctx;
    imageObject(ctx, "top", 5);
    GameObject& parent = imageObject(ctx, "parent", 0);
    imageObject(ctx, "child", 0, &parent);
    imageObject(ctx, "far", 0, nullptr, 3);
    imageObject(ctx, "near", 0, nullptr, -1);
    parent.addComponent<Label>().text = "x";
    // The sorting order decides first, so "top" comes last though it was created first. Within
    // order 0 the greater z is drawn earlier: 3, then 0, then -1. The parent's label ties with its
    // image and its child and goes between them.
    EXPECT_EQ(names(buildDrawList(ctx)),
              (std::vector<std::string>{"far", "parent", "parent:label", "child", "near", "top"}));
}

TEST(DrawList, leavesOutInactiveObjectsAndDisabledComponents) {
    Context ctx;
    GameObject& hidden = imageObject(ctx, "hidden", 0);
    imageObject(ctx, "underHidden", 0, &hidden);
    // The child stays active itself and drops out through its ancestor.
    hidden.setActive(false);
    GameObject& off = imageObject(ctx, "off", 0);
    off.getComponent<Image>()->enabled = false;
    imageObject(ctx, "shown", 0);
    EXPECT_EQ(names(buildDrawList(ctx)), (std::vector<std::string>{"shown"}));
}

TEST(WorldRect, followsRotationScaleAndCardSize) {
    Context ctx;
    GameObject& o = ctx.createObject("bar");
    o.setRectSize({4, 1});
    o.setLocalRotation(Quat::fromEulerZ(90));
    // After a quarter turn the 4 by 1 bar reaches 2 units up and half a unit sideways from its
    // centre.
    const WorldRect r = worldRectOf(o);
    EXPECT_TRUE(worldRectContains(r, {0, 1.9f}));   // turned upright
    EXPECT_FALSE(worldRectContains(r, {1.9f, 0}));
    GameObject& card = ctx.createObject("card");
    card.addComponent<Image>().sprite = "card/7";
    card.setLocalScale({2, 2, 1});
    const WorldRect c = worldRectOf(card);
    EXPECT_FLOAT_EQ(c.size.x, 2 * CARD_WORLD_WIDTH);
    EXPECT_FLOAT_EQ(c.size.y, 2 * CARD_WORLD_HEIGHT);
}

class ButtonTapTest : public ::testing::Test {
protected:
    ButtonTapTest() {
        button = &ctx.createObject("button");
        button->setRectSize({2, 1});
        button->addComponent<Image>();
        button->addComponent<Button>().addListener([this] { ++clicks; });
        ctx.createObject("caption", button).addComponent<Label>().text = "Press";
    }
    Vec2 screenOf(Vec3 world) { return ctx.camera().worldToScreenPoint(world); }
    Context ctx;
    GameObject* button = nullptr;
    int clicks = 0;
};

TEST_F(ButtonTapTest, aPressAndReleaseOnTheButtonClicksIt) {
    ButtonTaps taps;
    // Press and release may hit different points, as long as both lie within the button's half
    // extents of 1 and 0.5.
    taps.press(ctx, screenOf({0.5f, 0.2f, 0}));
    EXPECT_TRUE(taps.release(ctx, screenOf({-0.5f, -0.2f, 0})));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTapTest, aReleaseOutsideCancels) {
    ButtonTaps taps;
    taps.press(ctx, screenOf({0, 0, 0}));
    EXPECT_FALSE(taps.release(ctx, screenOf({0, 2, 0})));
    EXPECT_FALSE(taps.release(ctx, screenOf({0, 0, 0})));  // no press pending any more
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTapTest, aPanelDrawnAboveBlocksTheTap) {
    GameObject& panel = ctx.createObject("panel");
    panel.setRectSize({5, 5});
    panel.addComponent<Image>().sortingOrder = 3;
    // The panel has no Button, yet its higher sorting order puts it on top, and the lookup answers
    // null instead of looking through it.
    EXPECT_EQ(buttonAt(ctx, screenOf({0, 0, 0})), nullptr);
    panel.setActive(false);
    EXPECT_EQ(buttonAt(ctx, screenOf({0, 0, 0})), button);
}

TEST_F(ButtonTapTest, anInertButtonIsNotClicked) {
    button->getComponent<Button>()->interactable = false;
    ButtonTaps taps;
    taps.press(ctx, screenOf({0, 0, 0}));
    EXPECT_FALSE(taps.release(ctx, screenOf({0, 0, 0})));
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace tablaro
