// The minimal menu: its two buttons load their scenes in their modes, and
// stay inert while a scene is missing.
#include <gtest/gtest.h>

#include "menu/menu_scene.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"

namespace tablaro {
namespace {

// Drives the menu through its own buttons. Each test makes a fresh Context, registers and loads
// the menu scene, then finds a button by its object's name, and a null from that lookup ends the
// test before any click. One test clicks while no target scene is registered; the other registers
// a counting builder as the target and reads the active scene and the LevelManager mode after a
// tick.
Button* buttonNamed(Context& ctx, const char* name) {
    GameObject* o = ctx.find(name);
    return o ? o->getComponent<Button>() : nullptr;
}

TEST(MenuScene, buttonsOfMissingScenesAreInert) {
    Context ctx;
    ContextScope scope(ctx);
    registerMenuScene(ctx);
    ASSERT_TRUE(ctx.scenes().loadScene(menuscene::SCENE));
    Button* quick = buttonNamed(ctx, menuscene::QUICK_MATCH_BUTTON);
    ASSERT_NE(quick, nullptr);
    // Only the menu scene is registered here, so the click must report false.
    EXPECT_FALSE(quick->click());
    EXPECT_EQ(ctx.scenes().activeScene(), menuscene::SCENE);
}

struct Case {
    const char* button;
    const char* scene;
    GameMode mode;
};

TEST(MenuScene, eachButtonLoadsItsSceneInItsMode) {
    for (const Case& c : {Case{menuscene::QUICK_MATCH_BUTTON, menuscene::MULTIPLAYER_SCENE, GameMode::MULTIPLAYER},
                          Case{menuscene::OFFLINE_BUTTON, menuscene::OFFLINE_SCENE, GameMode::OFFLINE_MODE}}) {
        Context ctx;
        ContextScope scope(ctx);
        registerMenuScene(ctx);
        int built = 0;
        ctx.scenes().registerScene(c.scene, [&](Context&) { ++built; });
        ctx.scenes().loadScene(menuscene::SCENE);
        // Start from the other mode, so the button's own write shows.
        LevelManager::getInstance()->gameMode =
            c.mode == GameMode::MULTIPLAYER ? GameMode::OFFLINE_MODE : GameMode::MULTIPLAYER;
        Button* b = buttonNamed(ctx, c.button);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->click());
        // Scene and build count are read after one tick, so a load put off until the next frame
        // passes too.
        ctx.tick(0.016f);
        EXPECT_EQ(ctx.scenes().activeScene(), c.scene);
        EXPECT_EQ(built, 1);
        ASSERT_NE(LevelManager::getInstance(), nullptr);
        EXPECT_EQ(LevelManager::getInstance()->gameMode, c.mode);
    }
}

}  // namespace
}  // namespace tablaro
