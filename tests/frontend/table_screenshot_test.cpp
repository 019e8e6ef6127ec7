// A quick match against bots on the in-process room service, dealt and drawn
// offscreen, checked by pixels where it matters: the local hand face up at
// the bottom, face-down cards at the three other seats, the discard pile at
// the centre.
#include <SDL.h>
#include <gtest/gtest.h>

#include "core/card.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "frontend/card_art.h"
#include "frontend/game_window.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/rooms/embedded_service.h"
#include "rooms/room_setup.h"

namespace tablaro {
namespace {

bool near(Color a, Color b, int tolerance = 16) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class DealtTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        view = OffscreenView::create(540, 960, "", &error);
        ASSERT_TRUE(view) << error;
        view->renderer().setCardFaceResolver([](const std::string& s) -> std::optional<CardFace> {
            if (s.rfind("card/", 0) != 0) return std::nullopt;
            const auto card = vornCard(std::stoi(s.substr(5)));
            if (!card) return std::nullopt;
            return CardFace{static_cast<int>(card->cardColor), static_cast<int>(card->cardValue)};
        });
        view->attach(ctx);
        installRoomClient(ctx, rooms::makeEmbeddedClient(service));
        ContextScope scope(ctx);
        registerMultiplayerScene(ctx);
        ctx.scenes().loadScene("multiplayer");
        pm = ctx.findComponent<PhotonManager>();
        ASSERT_NE(pm, nullptr);
    }
    // The pixel under a point given in an object's own plane.
    Color pixelAt(const GameObject& o, Vec3 local) {
        const Vec3 w = o.transformPoint(local);
        const Vec2 s = ctx.camera().worldToScreenPoint(w);
        return view->pixel(static_cast<int>(s.x), view->height() - 1 - static_cast<int>(s.y));
    }
    // The drawn card views under an object, in drawing order.
    std::vector<GameObject*> cardViewsUnder(const GameObject& parent) {
        std::vector<GameObject*> out;
        for (const DrawItem& item : buildDrawList(ctx))
            if (item.image && item.object->isChildOf(parent) && isCardSprite(item.image->sprite))
                out.push_back(item.object);
        return out;
    }
    Context ctx;
    rooms::EmbeddedRoomService service{[this] { return ctx.time(); }};
    std::unique_ptr<OffscreenView> view;
    PhotonManager* pm = nullptr;
};

TEST_F(DealtTable, showsTheHandTheOtherSeatsAndTheDiscardPile) {
    // The bots arrive one by one after the waiting time; the master deals.
    bool dealt = false;
    for (int frame = 0; frame < 60 * 90 && !dealt; ++frame) {
        view->step(ctx, 1.0f / 60);
        dealt = pm->match.vornPlayers.size() == 4 && pm->instantiatedVornCards.size() == 7 &&
                !pm->match.vornDiscardPile.empty();
    }
    ASSERT_TRUE(dealt) << "no four-seat deal within 90 s";
    view->run(ctx, 1.5);  // the cards settle
    view->draw(ctx);

    // The hand: every card face up, its colour field showing at its left edge,
    // in the lower fifth of the screen.
    int faceUp = 0;
    for (auto& [id, card] : pm->instantiatedVornCards) {
        if (!card->activeInHierarchy()) continue;
        const Vec2 s = ctx.camera().worldToScreenPoint(card->position());
        EXPECT_LT(s.y, view->height() * 0.25f) << "card " << id << " is not at the bottom";
        const Color field = cardColor(static_cast<int>(vornCard(id)->cardColor));
        if (near(pixelAt(*card, {-0.33f, -0.5f, 0}), field)) ++faceUp;
    }
    EXPECT_GE(faceUp, 6);

    // The three other seats: face-down cards whose dark field shows, each
    // arc at its own side of the table (left, top, right).
    int seatsWithBacks = 0;
    for (int seat = 1; seat <= 3; ++seat) {
        GameObject* container = pm->playerViews[static_cast<size_t>(seat)].container;
        ASSERT_NE(container, nullptr);
        const auto backs = cardViewsUnder(*container);
        if (backs.empty()) continue;
        EXPECT_EQ(backs.size(), 7u) << "seat " << seat;
        const Color c = pixelAt(*backs.back(), {-0.33f, -0.5f, 0});
        if (near(c, cardColor(4))) ++seatsWithBacks;
        for (GameObject* back : backs) {
            const Vec2 s = ctx.camera().worldToScreenPoint(back->position());
            if (seat == 1) {
                EXPECT_LT(s.x, view->width() / 3.0f) << "left arc";
            }
            if (seat == 2) {
                EXPECT_GT(s.y, view->height() * 0.7f) << "top arc";
            }
            if (seat == 3) {
                EXPECT_GT(s.x, view->width() * 2 / 3.0f) << "right arc";
            }
            if (seat != 2) {
                EXPECT_GT(s.y, view->height() * 0.4f) << "side arcs lie above the pile's row";
            }
        }
    }
    EXPECT_EQ(seatsWithBacks, 3);

    // The hand is a fan: its middle card stands higher than its two ends.
    std::vector<GameObject*> hand;
    for (int i = 0; i < pm->vornCardContainer->childCount(); ++i) hand.push_back(pm->vornCardContainer->child(i));
    ASSERT_EQ(hand.size(), 7u);
    EXPECT_GT(hand[3]->position().y, hand[0]->position().y + 0.2f);
    EXPECT_GT(hand[3]->position().y, hand[6]->position().y + 0.2f);
    EXPECT_LT(hand[0]->position().x, hand[6]->position().x);

    // The discard pile covers the centre of the table.
    const Color centre = view->pixel(270, 480);
    EXPECT_FALSE(near(centre, view->renderer().tableColor));
}

}  // namespace
}  // namespace tablaro
