// The window's pointer lands on what is drawn under it at every window
// shape: the table is drawn letterboxed into a 9:16 viewport, and mouse
// positions (window units) and finger positions (normalised over the
// window) are mapped through that same viewport before the camera turns
// them into world points.
#include <SDL.h>
#include <gtest/gtest.h>

#include "frontend/game_window.h"
#include "frontend/window_pointer.h"
#include "platform/engine/components.h"
#include "tests/table/table_fixture.h"

namespace tablaro::tabletest {
namespace {

// Checks over several window shapes, with mouse and finger, that input lands on what is drawn. The
// fixture puts one playable card on a table; drawnAt works out where a world point appears, send
// wraps that place in an SDL event for the pointer, and the frame after it lets the scene react.
// drawnAt computes its mapping from the viewport and the camera without asking the pointer, so an
// error on either side shows as a mismatch. A last test covers the back keys, which need no
// geometry.
struct Shape {
    const char* what;
    int windowWidth, windowHeight;  // window units
    int outputWidth, outputHeight;  // renderer pixels (twice as many on a dense screen)
    bool finger;
};

// googletest finds this by argument type and prints the shape's text in its messages instead of
// raw bytes.
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.what;
}

class WindowShapes : public TableScene, public ::testing::WithParamInterface<Shape> {
  protected:
    void SetUp() override {
        TableScene::SetUp();
        const Shape& s = GetParam();
        geometry = {s.windowWidth, s.windowHeight, s.outputWidth, s.outputHeight};
        std::string error;
        view = OffscreenView::create(s.outputWidth, s.outputHeight, "", &error);
        ASSERT_TRUE(view) << error;
        view->attach(ctx);
        seat({ME, 11});
        card = handCard(40);
        ContextScope scope(ctx);
        card->setPosition({0.8f, -1.2f, -5.0f});
        // Turn and playable list are set by hand, so that a drag may lay the card without any
        // match being played. The frame below runs once with this state before the first event.
        pm->isVornPlayerTurn = true;
        pm->playableVornCards = {card};
        frame(1.0f / 60);
    }
    // Where the renderer draws a world point, in window units: the viewport
    // centred in the output, the camera's half height over its height.
    SDL_FPoint drawnAt(Vec3 world) const {
        const Viewport vp = fitViewport(geometry.outputWidth, geometry.outputHeight);
        const Vec3 eye = ctx.camera().eye();
        const float ppu = vp.height / (2.0f * ctx.camera().orthographicSize);
        // At 1400 x 1920 output the viewport is 1080 wide and starts at x = 160, so a point
        // straight under the eye lands at 160 + 540 = 700. In a window 700 units wide that becomes
        // 700 x 700 / 1400 = 350.
        const float ox = vp.x + vp.width * 0.5f + (world.x - eye.x) * ppu;
        // World y grows upwards and output y downwards, hence the minus.
        const float oy = vp.y + vp.height * 0.5f - (world.y - eye.y) * ppu;
        return {ox * geometry.windowWidth / geometry.outputWidth, oy * geometry.windowHeight / geometry.outputHeight};
    }
    void send(Uint32 type, SDL_FPoint at) {
        SDL_Event e{};
        e.type = type;
        if (GetParam().finger) {
            // Press, motion and release carry the same id, so they belong to one touch.
            e.tfinger.fingerId = 3;
            e.tfinger.x = at.x / geometry.windowWidth;
            e.tfinger.y = at.y / geometry.windowHeight;
        } else if (type == SDL_MOUSEMOTION) {
            // Mouse events hold whole window units; rounding keeps the error to half a unit, where
            // a cast would lose up to a whole one.
            e.motion.x = static_cast<Sint32>(std::lround(at.x));
            e.motion.y = static_cast<Sint32>(std::lround(at.y));
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<Sint32>(std::lround(at.x));
            e.button.y = static_cast<Sint32>(std::lround(at.y));
        }
        // Each event gets a frame of its own, so the scene sees press, motion and release one
        // after the other.
        EXPECT_TRUE(pointer.handle(e, ctx, geometry));
        frame(1.0f / 60);
    }
    Uint32 down() const { return GetParam().finger ? SDL_FINGERDOWN : SDL_MOUSEBUTTONDOWN; }
    Uint32 motion() const { return GetParam().finger ? SDL_FINGERMOTION : SDL_MOUSEMOTION; }
    Uint32 up() const { return GetParam().finger ? SDL_FINGERUP : SDL_MOUSEBUTTONUP; }

    WindowGeometry geometry;
    std::unique_ptr<OffscreenView> view;
    WindowPointer pointer;
    GameObject* card = nullptr;
};

TEST_P(WindowShapes, aPressReadsTheWorldPointDrawnUnderIt) {
    for (Vec3 world : {Vec3{0, 0, 0}, Vec3{-2.0f, 3.5f, 0}, Vec3{2.1f, -4.2f, 0}}) {
        send(down(), drawnAt(world));
        const Vec3 read = ctx.camera().screenToWorldPoint(ctx.input().pointerPosition());
        // The tolerance leaves room for the rounding of mouse positions.
        EXPECT_NEAR(read.x, world.x, 0.03f) << "at " << world.x << "," << world.y;
        EXPECT_NEAR(read.y, world.y, 0.03f) << "at " << world.x << "," << world.y;
        // Releases the pointer so that the next point starts with a new press.
        send(up(), drawnAt(world));
    }
}

TEST_P(WindowShapes, aDragFromTheDrawnCardLaysIt) {
    // The card is really drawn where the press goes: not the table's colour there.
    view->draw(ctx);
    const SDL_FPoint at = drawnAt(card->position());
    // Goes from window units back to output pixels, in which the view is read; on the dense shape
    // this doubles the value.
    const int px = static_cast<int>(at.x * geometry.outputWidth / geometry.windowWidth);
    const int py = static_cast<int>(at.y * geometry.outputHeight / geometry.windowHeight);
    const Color under = view->pixel(px, py);
    const Color table = view->renderer().tableColor;
    EXPECT_FALSE(under.r == table.r && under.g == table.g && under.b == table.b) << "nothing drawn at the card";

    send(down(), at);
    // Checked before any motion, so a press that missed is told apart from a drag that failed.
    EXPECT_EQ(pm->userTouchedCard, card) << "the press missed the card";
    // The target is worked out afresh from the card at each step, so if the card follows the
    // pointer, the drag climbs on by up to 0.3 each time.
    for (int step = 1; step <= 4; ++step) send(motion(), drawnAt(card->position() + Vec3{0, 0.3f, 0}));
    send(up(), drawnAt(card->position()));
    EXPECT_EQ(card->parent(), pm->discardContainer) << "the drag did not lay the card";
}

TEST_P(WindowShapes, aTapOnTheDrawnDeckDrawsOnTheLocalTurn) {
    // Switched on by hand, because the test takes their going off as the sign that the tap drew.
    pm->cardHighlights->setActive(true);
    const SDL_FPoint at = drawnAt(pm->deckPosition->position());
    send(down(), at);
    send(up(), at);
    EXPECT_FALSE(pm->cardHighlights->activeSelf()) << "the tap on the deck did not draw";
}

// Test names may hold only letters, digits and underscores, so the cases are named by index; the
// shape texts contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    MouseAndFinger, WindowShapes,
    ::testing::Values(Shape{"portrait 540x960, mouse", 540, 960, 540, 960, false},
                      Shape{"portrait 540x960, finger", 540, 960, 540, 960, true},
                      Shape{"wider 700x960, mouse", 700, 960, 700, 960, false},
                      Shape{"wider 700x960, finger", 700, 960, 700, 960, true},
                      Shape{"landscape 1000x560, mouse", 1000, 560, 1000, 560, false},
                      Shape{"landscape 1000x560, finger", 1000, 560, 1000, 560, true},
                      Shape{"dense 700x960 at twice the pixels, mouse", 700, 960, 1400, 1920, false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(WindowPointerKeys, escapeAndTheBackKeyQueueABackPress) {
    Context ctx;
    WindowPointer pointer;
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        EXPECT_TRUE(pointer.handle(e, ctx, {}));
        // The key press is only queued, and the tick makes it readable as backPressed.
        ctx.tick(0.01f);
        EXPECT_TRUE(ctx.input().backPressed());
        e.key.repeat = 1;  // a held key is one press
        EXPECT_FALSE(pointer.handle(e, ctx, {}));
        ctx.tick(0.01f);
        // The repeat added nothing, and the first press must not outlast its own tick.
        EXPECT_FALSE(ctx.input().backPressed());
    }
}

}  // namespace
}  // namespace tablaro::tabletest
