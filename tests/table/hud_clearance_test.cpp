// The table's buttons stand where a player can press them without covering the
// deck he may still want to draw from or another button shown at the same time.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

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

// The box a player presses or draws from: the collider's where it has one, else the rectangle.
Box pressBoxOf(const GameObject& o) {
    if (const auto* collider = o.getComponent<BoxCollider2D>()) return boxOf(o, collider->size);
    return boxOf(o, o.rectSize());
}

using HudClearance = TableScene;

// Each pair can be on screen at the same moment: the call button with the deck on the caller's
// turn; the challenge button while the deck, the caller's own call button, the draw-four
// question (a draw four laid as the second-last card) or the menu button are there too.
TEST_F(HudClearance, buttonsShownTogetherDoNotCoverEachOther) {
    ContextScope scope(ctx);
    const std::pair<const char*, const char*> pairs[] = {
        {n::VORN_BUTTON, n::DECK},           {n::CHALLENGE_BUTTON, n::DECK},
        {n::CHALLENGE_BUTTON, n::VORN_BUTTON}, {n::CHALLENGE_BUTTON, n::CHALLENGE_PANEL},
        {n::CHALLENGE_BUTTON, n::MENU_BUTTON},
    };
    for (const auto& [first, second] : pairs) {
        GameObject* a = ctx.findIncludingInactive(first);
        GameObject* b = ctx.findIncludingInactive(second);
        ASSERT_TRUE(a && b) << first << " / " << second;
        const Box boxA = pressBoxOf(*a);
        const Box boxB = pressBoxOf(*b);
        EXPECT_FALSE(overlap(boxA, boxB))
            << first << " " << boxA.left << ".." << boxA.right << " x " << boxA.bottom << ".." << boxA.top << ", "
            << second << " " << boxB.left << ".." << boxB.right << " x " << boxB.bottom << ".." << boxB.top;
    }
}

}  // namespace
}  // namespace tablaro::tabletest
