// A whole quick match on the in-process room service with the local seat
// played by LocalSeatAutoplay: the local player's cards are laid by dragging
// them through the pointer, and the match reaches its result panel.
#include <gtest/gtest.h>

#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/rooms/embedded_service.h"
#include "rooms/room_setup.h"
#include "table/local_autoplay.h"

namespace tablaro {
namespace {

TEST(Autoplay, playsAWholeMatchThroughTheTouchScreen) {
    Context ctx;
    rooms::EmbeddedRoomService service{[&ctx] { return ctx.time(); }};
    installRoomClient(ctx, rooms::makeEmbeddedClient(service));
    ContextScope scope(ctx);
    PhotonManager& pm = buildMultiplayerScene(ctx);
    auto& player = ctx.createObject("LocalSeatAutoplay").addComponent<LocalSeatAutoplay>();
    player.table = &pm;
    int laidByTheLocalPlayer = 0;
    pm.onVornEventApplied = [&](uint8_t code, const EventContent& content, int32_t sender,
                                bool accepted) {
        const auto& a = intArray(content);
        const bool laid = code == vorn::PUSHED_VORN_CARD || code == vorn::PUSHED_WILD_CARD ||
                          code == vorn::PUSHED_WILD_FOUR_CARD;
        if (accepted && laid && sender == pm.localId() && !a.empty() && a[0] == pm.localId())
            ++laidByTheLocalPlayer;
    };
    // Bounded: bots arrive after 15 s and a four-seat match takes minutes of play.
    for (int second = 0; second < 1800 && !pm.vornGameOverPanel->activeSelf(); ++second)
        advance(ctx, 1.0);
    ASSERT_TRUE(pm.match.IsGameOver) << "no end within 30 minutes of play";
    EXPECT_TRUE(pm.vornGameOverPanel->activeSelf());
    EXPECT_EQ(pm.match.vornPlayersCard.size(), 4u);
    EXPECT_GT(player.dragsLaid(), 0);
    EXPECT_EQ(laidByTheLocalPlayer, player.dragsLaid()) << "every drag laid its card";
    ::testing::Test::RecordProperty("match_seconds", static_cast<int>(ctx.time()));
    ::testing::Test::RecordProperty("cards_laid_by_drag", player.dragsLaid());
}

}  // namespace
}  // namespace tablaro
