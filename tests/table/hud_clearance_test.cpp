// The call button stands where a player can press it without covering the
// deck he may still want to draw from.
#include <gtest/gtest.h>

#include <cmath>

#include "core/multiplayer_names.h"
#include "platform/engine/components.h"
#include "tests/table/table_fixture.h"

namespace tablaro::tabletest {
namespace {

struct Box {
    float left, bottom, right, top;
};

// The axis-aligned box round an object's rectangle of the given size, turned as the object is.
Box boxOf(const GameObject& o, Vec2 size) {
    const float turn = o.rotation().eulerZ() * 3.14159265f / 180.0f;
    const float halfW = 0.5f * (size.x * std::fabs(std::cos(turn)) + size.y * std::fabs(std::sin(turn)));
    const float halfH = 0.5f * (size.x * std::fabs(std::sin(turn)) + size.y * std::fabs(std::cos(turn)));
    const Vec3 at = o.position();
    return {at.x - halfW, at.y - halfH, at.x + halfW, at.y + halfH};
}

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

namespace n = multiplayer;

using HudClearance = TableScene;

TEST_F(HudClearance, theCallButtonLeavesTheDeckUncovered) {
    ContextScope scope(ctx);
    GameObject* deck = ctx.findIncludingInactive(n::DECK);
    GameObject* call = ctx.findIncludingInactive(n::VORN_BUTTON);
    ASSERT_TRUE(deck && call);
    const auto* collider = deck->getComponent<BoxCollider2D>();
    ASSERT_TRUE(collider);
    const Box deckBox = boxOf(*deck, collider->size);
    const Box callBox = boxOf(*call, call->rectSize());
    EXPECT_FALSE(overlap(deckBox, callBox))
        << "deck " << deckBox.left << ".." << deckBox.right << " x " << deckBox.bottom << ".." << deckBox.top
        << ", call " << callBox.left << ".." << callBox.right << " x " << callBox.bottom << ".." << callBox.top;
}

}  // namespace
}  // namespace tablaro::tabletest
