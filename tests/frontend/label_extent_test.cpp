// Every text of every scene stays inside its panel and inside the screen,
// and every panel that carries a text stays inside the screen,
// at the phone's 540x960 and at 720x1280, measured where the renderer puts
// it (wrapped, shrunk or moved in). Each label of a scene is walked, hidden
// ones too: its panel and the panel's ancestors are shown for the
// measurement and hidden again. The table's banners are checked with each
// text the game shows in them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/card.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "frontend/game_window.h"
#include "game/persistent_controllers.h"
#include "menu/menu_scene.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/rooms/embedded_service.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "rooms/room_setup.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_scene.h"

namespace tablaro {
namespace {

struct Size {
    int width, height;
};

std::string pathOf(const GameObject& o) {
    std::string p = o.name();
    for (const GameObject* a = o.parent(); a; a = a->parent()) p = a->name() + "/" + p;
    return p;
}

// The panel a text belongs to: its nearest ancestor drawn as a panel or a button.
const GameObject* panelOf(const GameObject& label) {
    for (const GameObject* o = label.parent(); o; o = o->parent())
        if (const auto* image = o->getComponent<Image>())
            if (image->sprite == "panel" || image->sprite == "button") return o;
    return nullptr;
}

class LabelExtents : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        std::string error;
        view = OffscreenView::create(GetParam().width, GetParam().height, "", &error);
        ASSERT_TRUE(view) << error;
        if (!view->renderer().fonts().available()) GTEST_SKIP() << "no font to measure texts with";
        ContextOptions options;
        options.seed = 3;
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
    void load(const char* scene) {
        ctx->scenes().loadScene(scene);
        view->step(*ctx, 1.0f / 60);
    }
    void run(double seconds) { view->run(*ctx, seconds); }

    // Answers a description of every text of the scene out of its place, or "".
    std::string misplacedTexts() {
        std::ostringstream out;
        const Viewport vp = fitViewport(view->width(), view->height());
        const float ppu = vp.height / (2.0f * ctx->camera().orthographicSize);
        const Vec3 eye = ctx->camera().eye();
        auto pixelRect = [&](const GameObject& o) {
            const WorldRect r = worldRectOf(o);
            const float cx = (r.center.x - eye.x) * ppu + vp.width * 0.5f;
            const float cy = vp.height * 0.5f - (r.center.y - eye.y) * ppu;
            return std::array<float, 4>{cx - r.size.x * ppu / 2, cy - r.size.y * ppu / 2, cx + r.size.x * ppu / 2,
                                        cy + r.size.y * ppu / 2};
        };
        std::vector<GameObject*> labels;
        for (GameObject* o : ctx->objects())
            if (!o->destroyed() && o->getComponent<Label>() && !o->getComponent<Label>()->text.empty())
                labels.push_back(o);
        for (GameObject* o : labels) {
            // Shown for the measurement with every hidden ancestor.
            std::vector<GameObject*> shown;
            for (GameObject* a = o; a; a = a->parent())
                if (!a->activeSelf()) {
                    a->setActive(true);
                    shown.push_back(a);
                }
            const auto extents = view->renderer().labelExtents(*ctx, view->width(), view->height());
            for (const auto& e : extents) {
                if (e.object != o) continue;
                const float tolerance = 1.5f;
                const std::string text = o->getComponent<Label>()->text;
                if (e.x < -tolerance || e.y < -tolerance || e.x + e.width > vp.width + tolerance ||
                    e.y + e.height > vp.height + tolerance)
                    out << "  \"" << text << "\" (" << pathOf(*o) << ") leaves the screen: x " << e.x << ".."
                        << e.x + e.width << ", y " << e.y << ".." << e.y + e.height << "\n";
                if (const GameObject* panel = panelOf(*o)) {
                    const auto p = pixelRect(*panel);
                    if (p[0] < -tolerance || p[1] < -tolerance || p[2] > vp.width + tolerance ||
                        p[3] > vp.height + tolerance)
                        out << "  the panel " << pathOf(*panel) << " of \"" << text << "\" leaves the screen: x "
                            << p[0] << ".." << p[2] << ", y " << p[1] << ".." << p[3] << "\n";
                    if (e.x < p[0] - tolerance || e.y < p[1] - tolerance || e.x + e.width > p[2] + tolerance ||
                        e.y + e.height > p[3] + tolerance)
                        out << "  \"" << text << "\" (" << pathOf(*o) << ") leaves its panel " << panel->name()
                            << ": x " << e.x << ".." << e.x + e.width << " in " << p[0] << ".." << p[2] << ", y "
                            << e.y << ".." << e.y + e.height << " in " << p[1] << ".." << p[3] << "\n";
                }
            }
            for (GameObject* a : shown) a->setActive(false);
        }
        return out.str();
    }

    std::unique_ptr<OffscreenView> view;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<ContextScope> scope;
    rooms::EmbeddedRoomService service{[this] { return ctx ? ctx->time() : 0.0; }};
};

TEST_P(LabelExtents, theMenusTextsFit) {
    load("menu");
    run(2.0);
    EXPECT_EQ(misplacedTexts(), "");
}

TEST_P(LabelExtents, theTablesTextsFitWhileDealtAndOnTheResultPanel) {
    load("multiplayer");
    auto* pm = ctx->findComponent<PhotonManager>();
    ASSERT_NE(pm, nullptr);
    // The bots take their seats one by one; the master deals.
    for (int frame = 0; frame < 60 * 90 && pm->instantiatedVornCards.size() < 7; ++frame) view->step(*ctx, 1.0f / 60);
    ASSERT_EQ(pm->instantiatedVornCards.size(), 7u) << "no deal within 90 s";
    run(1.0);
    // Every seat's chat bubble with a call in it.
    for (GameObject* o : ctx->objects())
        if (!o->destroyed() && o->name() == "ChatText") o->getComponent<Label>()->text = "VORN";
    EXPECT_EQ(misplacedTexts(), "") << "dealt";
    // Every text the banner shows.
    for (const char* text :
         {"DRAW 2 CARDS", "DRAW 4 CARDS", "DRAW 6 CARDS", "REVERSE", "SKIP", "TIME OUT! SKIPPED", "VORN"}) {
        pm->ShowVornMessage(text);
        EXPECT_EQ(misplacedTexts(), "") << "banner " << text;
    }
    pm->GameOver(pm->match.vornPlayers.front());
    run(6.0);
    EXPECT_EQ(misplacedTexts(), "") << "result panel";
}

TEST_P(LabelExtents, theOfflineTablesTextsFitInTheTutorialAndTheGame) {
    for (auto mode : {GameMode::HELP_MODE, GameMode::OFFLINE_MODE}) {
        LevelManager::getInstance()->gameMode = mode;
        load("offline");
        run(4.0);
        EXPECT_EQ(misplacedTexts(), "") << (mode == GameMode::HELP_MODE ? "tutorial" : "game");
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, LabelExtents, ::testing::Values(Size{540, 960}, Size{720, 1280}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace tablaro
