#pragma once
// The match scene in a context of its own, without a room service: a test
// seats the players and gives the local hand itself, then runs frames.
#include <gtest/gtest.h>

#include <vector>

#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro::tabletest {

inline constexpr int32_t ME = 7;

class TableScene : public ::testing::Test {
  protected:
    void SetUp() override {
        ContextScope scope(ctx);
        pm = &buildMultiplayerScene(ctx);
        pm->thisPlayerId = ME;
        ctx.tick(0.0f);  // the controller starts
    }
    // Seats the ids (ME among them) and assigns the seat views.
    void seat(const std::vector<int32_t>& ids) {
        ContextScope scope(ctx);
        pm->match.vornPlayers = ids;
        for (int32_t id : ids) pm->match.vornPlayersCard[id];
        pm->assignPlayerViews();
    }
    // A view of card id in the hand, laid into the fan at once.
    GameObject* handCard(int32_t id) {
        ContextScope scope(ctx);
        GameObject* view = pm->makeLocalCardView(id);
        pm->match.mutableHand(ME).push_back(id);
        pm->RePositionVornCards(view);
        for (auto& [v, target] : pm->drawnCards) {
            v->setLocalPosition(target.position());
            v->setLocalRotation(target.rotation());
        }
        pm->drawnCards.clear();
        return view;
    }
    void frame(float dt) {
        ContextScope scope(ctx);
        ctx.tick(dt);
    }
    Context ctx;
    PhotonManager* pm = nullptr;
};

}  // namespace tablaro::tabletest
