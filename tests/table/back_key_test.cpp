// A way back at every screen of a match by key (Escape, the system back
// key): one step per press, from the dialog on top to the quit question and
// from the result screen home.
#include <gtest/gtest.h>

#include "core/multiplayer_names.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/rooms/embedded_service.h"
#include "rooms/room_setup.h"

namespace tablaro {
namespace {

class TableBackKey : public ::testing::Test {
protected:
    void SetUp() override {
        ContextOptions options;
        options.seed = 11;
        ctx = std::make_unique<Context>(std::move(options));
        ctx->log().setSink({});
        scope = std::make_unique<ContextScope>(*ctx);
        installRoomClient(*ctx, rooms::makeEmbeddedClient(service));
        registerMultiplayerScene(*ctx);
        ctx->scenes().registerScene("menu", [](Context& c) { c.createObject("MenuStandIn"); });
        ctx->scenes().loadScene(multiplayer::SCENE);
        // A load may be left pending, and it has to run before the PhotonManager can be looked up.
        if (ctx->scenes().hasPendingLoad()) ctx->scenes().runPendingLoad();
        pm = ctx->findComponent<PhotonManager>();
        ASSERT_NE(pm, nullptr);
        advance(*ctx, 0.5);
    }
    // The press is only queued; the short advance lets the scene handle it before the test looks.
    void back() {
        ctx->input().queueBack();
        advance(*ctx, 0.05);
    }
    static bool open(const GameObject* o) { return o && o->activeInHierarchy(); }
    // The context is declared before its scope, so the scope is destroyed first.
    std::unique_ptr<Context> ctx;
    std::unique_ptr<ContextScope> scope;
    // The service is constructed before SetUp creates the context, so its clock reads 0 until
    // then.
    rooms::EmbeddedRoomService service{[this] { return ctx ? ctx->time() : 0.0; }};
    PhotonManager* pm = nullptr;
};

TEST_F(TableBackKey, backAsksWhetherToLeaveAndBackAgainStays) {
    back();
    EXPECT_TRUE(open(pm->quitPanel));
    back();
    EXPECT_FALSE(open(pm->quitPanel));
    EXPECT_EQ(ctx->scenes().activeScene(), multiplayer::SCENE);
}

// The press that closes the menu panel must be used up by it and not open the quit question as
// well.
TEST_F(TableBackKey, backClosesTheTopPanelFirst) {
    pm->OnMenuClick();
    ASSERT_TRUE(open(pm->quitMenuPanel));
    back();
    EXPECT_FALSE(open(pm->quitMenuPanel));
    EXPECT_FALSE(open(pm->quitPanel));
    pm->showRewardedReTryPanel();
    back();
    EXPECT_FALSE(open(pm->adRewardedRetryPanel));
}

TEST_F(TableBackKey, onTheResultScreenBackGoesHome) {
    // The match has to be running before GameOver is called, so the test first waits for the
    // start, up to a limit of 90 s.
    ASSERT_TRUE(advanceUntil({ctx.get()}, [&] { return pm->match.IsGameStarted; }, 90.0));
    pm->GameOver(pm->localId());
    // The result panel is not expected at once; the test gives it 6 s before checking.
    advance(*ctx, 6.0);
    ASSERT_TRUE(open(pm->vornGameOverPanel));
    back();
    advance(*ctx, 0.1);
    EXPECT_EQ(ctx->scenes().activeScene(), "menu");
}

}  // namespace
}  // namespace tablaro
