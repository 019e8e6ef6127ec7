// Offscreen drawing checked by pixels: colours, order, rotation, texts, the
// program's card art, letterbox bars and screenshots on disk.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/card_art.h"
#include "frontend/game_window.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {
namespace {

// Draws small scenes offscreen and judges them by single pixels or by counts of pixels. The
// fixture attaches a 540 x 960 view to a Context; its tests add objects, draw once and then read
// pixels, often through at(), which turns world points into image coordinates. Drawing has to come
// before reading. Colours are compared channel by channel within a tolerance, and alpha is
// ignored. Of the tests outside the fixture, one draws a wider view, one checks card symbols
// without drawing, and one loads a screenshot back from disk.
bool near(Color a, Color b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult colorNear(Color actual, Color expected) {
    if (near(actual, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
                                         << " not near " << int(expected.r) << "," << int(expected.g) << ","
                                         << int(expected.b);
}

class RenderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use view without a null
    // check.
    void SetUp() override {
        std::string error;
        view = OffscreenView::create(540, 960, "", &error);
        ASSERT_TRUE(view) << error;
        view->attach(ctx);
    }
    // Sets no sprite, so the image is drawn as a plain rectangle. The returned object can still be
    // changed before the draw, as the rotation test does.
    GameObject& rect(const char* name, Vec3 at, Vec2 size, Color color, int order = 0) {
        GameObject& o = ctx.createObject(name);
        o.setPosition(at);
        o.setRectSize(size);
        auto& img = o.addComponent<Image>();
        img.color = color;
        img.sortingOrder = order;
        return o;
    }
    // The pixel of a world point (camera at the origin, 96 pixels a unit).
    Color at(float wx, float wy) {
        const Vec2 s = ctx.camera().worldToScreenPoint({wx, wy, 0});
        // Screen y grows upwards but image rows count from the top, hence the flip: in a view 960
        // high, a screen y of 480 reads row 479.
        return view->pixel(static_cast<int>(s.x), view->height() - 1 - static_cast<int>(s.y));
    }
    Context ctx;
    std::unique_ptr<OffscreenView> view;
};

const Color RED{220, 20, 20, 255}, BLUE{20, 40, 220, 255};

TEST_F(RenderTest, anImageWithoutArtIsARectangleOfItsColour) {
    rect("box", {1, 2, 0}, {1, 1}, RED);
    view->draw(ctx);
    EXPECT_TRUE(colorNear(at(1, 2), RED));
    // The box spans 0.5 to 1.5 in x and 1.5 to 2.5 in y, so this point is just inside a corner and
    // x = 1.6 is just outside.
    EXPECT_TRUE(colorNear(at(1.4f, 2.4f), RED));
    EXPECT_TRUE(colorNear(at(1.6f, 2), view->renderer().tableColor));
}

TEST_F(RenderTest, higherSortingOrderIsDrawnOnTop) {
    // The object with the higher order is created first, so drawing in creation order would leave
    // red on top and fail.
    rect("over", {0, 0, 0}, {1, 1}, BLUE, 2);
    rect("under", {0, 0, 0}, {2, 2}, RED, 1);
    view->draw(ctx);
    EXPECT_TRUE(colorNear(at(0, 0), BLUE));
    // 0.8 is beyond the blue square's half width of 0.5 but within the red one's 1.
    EXPECT_TRUE(colorNear(at(0.8f, 0.8f), RED));
}

TEST_F(RenderTest, aTurnedObjectIsDrawnTurned) {
    GameObject& bar = rect("bar", {0, 0, 0}, {3, 0.4f}, RED);
    bar.setRotation(Quat::fromEulerZ(90));
    view->draw(ctx);
    // Turned by 90 degrees, the 3 x 0.4 bar reaches 1.5 up and only 0.2 sideways. This point is
    // covered only if the bar turned, the next one only if it did not.
    EXPECT_TRUE(colorNear(at(0, 1.3f), RED));
    EXPECT_FALSE(colorNear(at(1.3f, 0), RED));
}

TEST_F(RenderTest, labelsDrawTheirTextInTheTaggedColours) {
    GameObject& o = ctx.createObject("label");
    o.setRectSize({5, 1});
    auto& l = o.addComponent<Label>();
    l.text = "<color=#FF0000FF>WWWW</color><color=#0000FFFF>WWWW</color>";
    l.fontSize = 0.8f;
    view->draw(ctx);
    int reds = 0, blues = 0, redsRight = 0;
    for (int x = 0; x < 540; ++x)
        for (int y = 440; y < 520; ++y) {
            const Color c = view->pixel(x, y);
            // The comma keeps both counts under the one condition, so redsRight grows only for red
            // pixels right of column 270, the middle.
            if (c.r > 200 && c.g < 60 && c.b < 60) ++reds, redsRight += x > 270;
            if (c.b > 200 && c.r < 60 && c.g < 60) ++blues;
        }
    EXPECT_GT(reds, 200);
    EXPECT_GT(blues, 200);
    EXPECT_EQ(redsRight, 0);  // the red run comes first, on the left
}

TEST_F(RenderTest, plainLabelsShowTagsAsText) {
    GameObject& o = ctx.createObject("label");
    auto& l = o.addComponent<Label>();
    l.text = "<color=#FF0000FF>X</color>";
    l.richText = false;
    // White fails the green and blue limits below, so a red pixel can only come from the tag being
    // obeyed.
    l.color = Color::white();
    view->draw(ctx);
    int reds = 0;
    for (int x = 0; x < 540; ++x)
        for (int y = 440; y < 520; ++y) {
            const Color c = view->pixel(x, y);
            if (c.r > 200 && c.g < 60 && c.b < 60) ++reds;
        }
    EXPECT_EQ(reds, 0);
}

TEST_F(RenderTest, longTextsWrapInsideTheirRectangle) {
    GameObject& o = ctx.createObject("label");
    o.setRectSize({3, 3});
    auto& l = o.addComponent<Label>();
    l.text = "WWW WWW WWW WWW WWW";
    l.color = {255, 0, 0, 255};
    l.fontSize = 0.5f;
    view->draw(ctx);
    int outside = 0, rowsWithText = 0;
    for (int y = 0; y < 960; ++y) {
        bool any = false;
        for (int x = 0; x < 540; ++x) {
            const Color c = view->pixel(x, y);
            if (c.r > 200 && c.g < 60) {
                any = true;
                // Half of 3 units is 1.5 x 96 = 144 pixels; with 2 pixels of slack, text may cover
                // columns 124 to 416.
                if (std::abs(x - 270) > 1.5f * 96 + 2) ++outside;
            }
        }
        // Adds one for a row with text, however many pixels it holds. Half a unit is 48 pixels, so
        // the bound of 96 below equals two such lines.
        rowsWithText += any;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(rowsWithText, 96);  // more than one line of half a unit
}

TEST_F(RenderTest, cardFacesShowTheirColourAndBacksTheirOwnArt) {
    CardFace green{2, 7};
    // Only card/42 resolves to a face. The back and the wild card get nothing from here, so their
    // colours must come from their sprite names.
    view->renderer().setCardFaceResolver([&](const std::string& s) -> std::optional<CardFace> {
        if (s == "card/42") return green;
        return std::nullopt;
    });
    ctx.createObject("face").addComponent<Image>().sprite = "card/42";
    GameObject& back = ctx.createObject("back");
    back.setPosition({-2, 0, 0});
    back.addComponent<Image>().sprite = "card_back";
    GameObject& wild = ctx.createObject("wild");
    wild.setPosition({2, 0, 0});
    wild.addComponent<Image>().sprite = "wild4/3";
    view->draw(ctx);
    // Inside the white rim, outside the oval: the face's colour field.
    EXPECT_TRUE(colorNear(at(-0.3f, -0.55f), cardColor(2)));
    // Each of the three probes sits 0.3 left of and 0.55 below its card's centre: -2 - 0.3 = -2.3
    // here, 2 - 0.3 = 1.7 for the wild card.
    EXPECT_TRUE(colorNear(at(-2.3f, -0.55f), cardColor(4)));
    EXPECT_TRUE(colorNear(at(1.7f, -0.55f), cardColor(3)));
    // The card's own size, not the object's 1 x 1 rectangle.
    EXPECT_TRUE(colorNear(at(0, 0.6f), Color::white()) || colorNear(at(0, 0.6f), cardColor(2)));
    // With the probe before it, this puts the card's top edge between 0.6 and 0.7 above its
    // centre, where a 1 x 1 rectangle would end at 0.5.
    EXPECT_TRUE(colorNear(at(0, 0.7f), view->renderer().tableColor));
}

TEST(RenderBars, aWideWindowGetsBarsAtTheSides) {
    std::string error;
    auto view = OffscreenView::create(1000, 960, "", &error);
    ASSERT_TRUE(view) << error;
    Context ctx;
    view->attach(ctx);
    // A 9:16 viewport 960 high is 540 wide, and the camera must take that width, not the window's
    // 1000. Each bar is (1000 - 540) / 2 = 230 pixels wide, so columns 100 and 900 are bar and
    // column 500 is table.
    EXPECT_EQ(ctx.camera().pixelWidth(), 540);
    view->draw(ctx);
    EXPECT_TRUE(colorNear(view->pixel(100, 480), view->renderer().barColor));
    EXPECT_TRUE(colorNear(view->pixel(500, 480), view->renderer().tableColor));
    EXPECT_TRUE(colorNear(view->pixel(900, 480), view->renderer().barColor));
}

TEST(CardArt, symbolsOfEveryValue) {
    EXPECT_EQ(cardFaceSymbol({0, 0}), "0");
    EXPECT_EQ(cardFaceSymbol({1, 9}), "9");
    EXPECT_EQ(cardFaceSymbol({2, 10}), "+2");
    EXPECT_EQ(cardFaceSymbol({4, 14}), "+4");
    // A value without a symbol gives a question mark.
    EXPECT_EQ(cardFaceSymbol({4, 99}), "?");
}

TEST(Screenshot, writesAPngOfTheLastFrame) {
    Context ctx;
    ctx.scenes().registerScene("box", [](Context& c) {
        GameObject& o = c.createObject("box");
        o.setRectSize({20, 20});
        o.addComponent<Image>().color = {200, 30, 30, 255};
    });
    const auto path = (std::filesystem::temp_directory_path() / "tablaro_frontend_shot.png").string();
    // Removes a leftover from an earlier run, so the load below can only find a file written by
    // this call.
    std::filesystem::remove(path);
    WindowOptions options;
    options.width = 90;
    options.height = 160;
    options.scene = "box";
    std::string error;
    ASSERT_TRUE(renderScreenshot(ctx, options, 0.5, path, &error)) << error;
    // The scene must have run for the requested half second before the shot.
    EXPECT_GE(ctx.time(), 0.5);
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 90);
    EXPECT_EQ(png->h, 160);
    SDL_FreeSurface(png);
    std::filesystem::remove(path);
    options.scene = "nothing";
    EXPECT_FALSE(renderScreenshot(ctx, options, 0, path, &error));
    // The message must name the scene that could not be loaded.
    EXPECT_NE(error.find("nothing"), std::string::npos);
}

}  // namespace
}  // namespace tablaro
