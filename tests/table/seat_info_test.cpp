// What the table tells about its seats and the end of a match: the local
// seat's name, a card-count badge by every seat, the level and XP under the
// local seat, the result panel's place title, and dialogs that say what
// they are about.
#include <gtest/gtest.h>

#include "core/multiplayer_names.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "core/results_scene.h"
#include "game/persistent_controllers.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/rooms/embedded_service.h"
#include "profile/leader_board_manager.h"
#include "profile/pref_keys.h"
#include "rooms/room_setup.h"
#include "table/seat_badges.h"

namespace tablaro {
namespace {

// Plays the multiplayer scene without a screen against an embedded room service and reads the
// texts and panels the player would see. SetUp prepares the context, the room client and the
// scene's registration; open() then loads the scene and sets pm, and deal() lets simulated time
// run until a match of four is under way. Both deal() and badgeText() use pm, so a test has to
// call open() first. Stored preferences are set before open(), so that the loaded scene finds
// them.
class SeatInfo : public ::testing::Test {
protected:
    void SetUp() override {
        ContextOptions options;
        options.seed = 9;
        ctx = std::make_unique<Context>(std::move(options));
        ctx->log().setSink({});
        scope = std::make_unique<ContextScope>(*ctx);
        installRoomClient(*ctx, rooms::makeEmbeddedClient(service));
        registerMultiplayerScene(*ctx);
    }
    PhotonManager& open() {
        ctx->scenes().loadScene(multiplayer::SCENE);
        // The load may only have been queued; running it here lets the next line find the new
        // scene's PhotonManager.
        if (ctx->scenes().hasPendingLoad()) ctx->scenes().runPendingLoad();
        pm = ctx->findComponent<PhotonManager>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a reference.
        EXPECT_NE(pm, nullptr);
        return *pm;
    }
    void deal() {
        // A started match is not enough: the tests look seats up by id, so all four must have
        // their entry. The limit of 90 is in simulated seconds.
        ASSERT_TRUE(advanceUntil({ctx.get()}, [&] { return pm->match.IsGameStarted && pm->gamePlayerInfos.size() == 4; },
                                 90.0));
        advance(*ctx, 1.5);
    }
    // Gives "(none)" alike for a seat without a view, a view without a badge and a badge hidden by
    // itself or by a parent. The id must belong to a seated player, since at() throws otherwise.
    std::string badgeText(int32_t id) {
        GameObject* root = pm->gamePlayerInfos.at(id).view;
        GameObject* badge = root ? root->find(SeatCardCountBadges::BADGE) : nullptr;
        if (!badge || !badge->activeInHierarchy()) return "(none)";
        return badge->find("Count")->getComponent<Label>()->text;
    }
    std::unique_ptr<Context> ctx;
    // Declared after ctx so that it is destroyed before the context it was made from.
    std::unique_ptr<ContextScope> scope;
    // The service is built before SetUp creates the context, so its clock looks ctx up at each
    // call and reads 0 until then. Afterwards the rooms run on the context's simulated time.
    rooms::EmbeddedRoomService service{[this] { return ctx ? ctx->time() : 0.0; }};
    PhotonManager* pm = nullptr;
};

TEST_F(SeatInfo, theLocalSeatShowsTheStoredNameOrYou) {
    ctx->prefs().setString(prefkeys::NAME, "Ada");
    EXPECT_EQ(open().playerViews[0].name->text, "Ada");
    // An empty stored name counts as no name. The second open() loads the scene again to show it.
    ctx->prefs().setString(prefkeys::NAME, "");
    EXPECT_EQ(open().playerViews[0].name->text, "You");
}

TEST_F(SeatInfo, everySeatHasABadgeWithItsCardCountWhileTheMatchRuns) {
    open();
    advance(*ctx, 1.0);
    for (auto& [id, info] : pm->gamePlayerInfos) EXPECT_EQ(badgeText(id), "(none)") << "before the deal";
    deal();
    ASSERT_EQ(pm->match.vornPlayers.size(), 4u);
    for (int32_t id : pm->match.vornPlayers)
        EXPECT_EQ(badgeText(id), std::to_string(pm->match.vornPlayersCard.at(id).size())) << "seat of " << id;
    // The counts follow the hands as the bots play.
    advance(*ctx, 30.0);
    // Compared with the hands in the match state rather than fixed numbers, since the bots' play
    // decides the counts.
    for (int32_t id : pm->match.vornPlayers)
        EXPECT_EQ(badgeText(id), std::to_string(pm->match.vornPlayersCard.at(id).size())) << "seat of " << id;
    // Ends the match directly instead of playing it out; the badges must be gone a tenth of a
    // second later.
    pm->GameOver(pm->match.vornPlayers.front());
    advance(*ctx, 0.1);
    for (auto& [id, info] : pm->gamePlayerInfos) EXPECT_EQ(badgeText(id), "(none)") << "after the end";
}

TEST_F(SeatInfo, theLevelAndXpShowUnderTheLocalSeat) {
    ctx->prefs().setInt(prefkeys::XP, 650);
    open();
    advance(*ctx, 1.5);  // the level captions follow a second after start-up
    GameObject* level = pm->playerViews[0].view->find("LevelNumber");
    GameObject* xp = pm->playerViews[0].view->find("LevelXp");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(xp, nullptr);
    EXPECT_EQ(level->getComponent<Label>()->text, "LEVEL 3");
    // Looks for the number alone, so the wording around it may change.
    EXPECT_NE(xp->getComponent<Label>()->text.find("650"), std::string::npos);
}

TEST_F(SeatInfo, theResultPanelSaysThePlaceAndShowsOnlyButtonsThatCanAct) {
    open();
    deal();
    pm->GameOver(pm->localId());
    advance(*ctx, 6.0);
    ASSERT_TRUE(pm->vornGameOverPanel->activeInHierarchy());
    EXPECT_EQ(pm->vornGameOverPanel->find(multiplayer::RESULT_PLACE)->getComponent<Label>()->text, "You won");
    // Asks for the button's own switch, because the panel above it is active at this moment.
    EXPECT_FALSE(pm->vornGameOverPanel->find(multiplayer::SHARE_SCORE_BUTTON)->activeSelf())
        << "no share sheet: nothing to share with";
    EXPECT_TRUE(pm->vornGameOverPanel->find(multiplayer::RESULT_HOME_BUTTON)->activeSelf());
    // The other places are checked on the text function itself, which spares playing a match to
    // each of them.
    EXPECT_EQ(resultPlaceText(2), "2nd place");
    EXPECT_EQ(resultPlaceText(3), "3rd place");
    EXPECT_EQ(resultPlaceText(4), "4th place");
}

TEST_F(SeatInfo, theRewardDialogsHaveTheirCaptionAndMessage) {
    open();
    pm->showRewardedReTryPanel();
    GameObject* retry = pm->adRewardedRetryPanel;
    ASSERT_TRUE(retry->activeInHierarchy());
    EXPECT_EQ(retry->find(multiplayer::DIALOG_CAPTION)->getComponent<Label>()->text, "No video");
    EXPECT_FALSE(retry->find(multiplayer::DIALOG_MESSAGE)->getComponent<Label>()->text.empty());
    // The reward panel is not opened here; its caption is read from the panel as it stands in the
    // scene.
    EXPECT_EQ(pm->adRewardedPanel->find(multiplayer::DIALOG_CAPTION)->getComponent<Label>()->text, "Reward");
}

}  // namespace
}  // namespace tablaro
