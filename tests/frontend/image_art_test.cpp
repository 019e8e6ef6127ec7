// No image is drawn as a blank box: every picture a scene names has art,
// and a picture that cannot be made is left out rather than drawn as a
// white rectangle. An image without a picture name stays a plain rectangle
// of its colour (dimmers, bars).
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "frontend/card_art.h"
#include "frontend/game_window.h"
#include "game/persistent_controllers.h"
#include "menu/menu_scene.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/rooms/embedded_service.h"
#include "profile/level_manager.h"
#include "rooms/room_setup.h"
#include "suitgame/offline_scene.h"

namespace tablaro {
namespace {

class SceneArt : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        view = OffscreenView::create(540, 960, "", &error);
        ASSERT_TRUE(view) << error;
        ContextOptions options;
        options.seed = 4;
        ctx = std::make_unique<Context>(std::move(options));
        ctx->log().setSink({});
        scope = std::make_unique<ContextScope>(*ctx);
        view->attach(*ctx);
        installRoomClient(*ctx, rooms::makeEmbeddedClient(service));
        registerMultiplayerScene(*ctx);
        registerOfflineScene(*ctx);
        registerMenuScene(*ctx);
        addPersistentControllers(*ctx);
    }
    // Every picture named by an image of the scene, hidden ones included, that has no art.
    std::set<std::string> picturesWithoutArt() {
        std::set<std::string> missing;
        for (GameObject* o : ctx->objects()) {
            if (o->destroyed()) continue;
            const auto* image = o->getComponent<Image>();
            if (!image || image->sprite.empty()) continue;
            const std::string& s = image->sprite;
            if (s == "panel" || s == "button" || s == "loader") continue;  // drawn at their size
            if (SDL_Surface* art = makeSpriteArt(s, nullptr, view->renderer().fonts()))
                SDL_FreeSurface(art);
            else
                missing.insert(s + " (" + o->name() + ")");
        }
        return missing;
    }
    std::unique_ptr<OffscreenView> view;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<ContextScope> scope;
    rooms::EmbeddedRoomService service{[this] { return ctx ? ctx->time() : 0.0; }};
};

TEST_F(SceneArt, everyPictureOfEverySceneHasArt) {
    for (const char* scene : {"menu", "multiplayer", "offline"}) {
        if (std::string(scene) == "offline") LevelManager::getInstance()->gameMode = GameMode::HELP_MODE;
        ctx->scenes().loadScene(scene);
        view->run(*ctx, 3.0);
        EXPECT_EQ(picturesWithoutArt(), std::set<std::string>{}) << scene;
    }
}

TEST_F(SceneArt, aPictureWithoutArtIsNotDrawnAndAPlainImageIs) {
    GameObject& missing = ctx->createObject("missing");
    missing.setPosition({-1, 0, 0});
    missing.setRectSize({1, 1});
    missing.addComponent<Image>().sprite = "no_such_picture";
    GameObject& plain = ctx->createObject("plain");
    plain.setPosition({1, 0, 0});
    plain.setRectSize({1, 1});
    plain.addComponent<Image>().color = {200, 30, 30, 255};
    view->step(*ctx, 1.0f / 60);
    view->draw(*ctx);
    const Color table = view->renderer().tableColor;
    const Color atMissing = view->pixel(270 - 96, 480), atPlain = view->pixel(270 + 96, 480);
    EXPECT_TRUE(atMissing.r == table.r && atMissing.g == table.g && atMissing.b == table.b)
        << "drawn as " << int(atMissing.r) << "," << int(atMissing.g) << "," << int(atMissing.b);
    EXPECT_EQ(atPlain.r, 200);
    EXPECT_EQ(atPlain.g, 30);
}

}  // namespace
}  // namespace tablaro
