/*
 * Drags a list inside a window given in world coordinates, keeping the scroll as an offset in the
 * container's own units. start() records the resting height; update() then follows the pointer,
 * clamps the offset, moves the container and switches rows on or off by their new place, in that
 * order.
 */
#include "menu/leaderboard_scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/context.h"
#include "profile/leader_board_manager.h"

namespace tablaro {

void LeaderboardScroll::start() {
    if (container) baseY_ = container->localPosition().y;
}

void LeaderboardScroll::update(float) {
    if (!container) return;
    Context& ctx = context();
    const float scale = std::max(1e-6f, std::fabs(container->lossyScale().y));
    const Input& input = ctx.input();
    const Vec3 at = ctx.camera().screenToWorldPoint(input.pointerPosition());
    if (input.pointerDown())
        dragging_ = at.x >= left && at.x <= right && at.y >= bottom && at.y <= top;
    if (!input.pointerHeld() && !input.pointerDown()) dragging_ = false;
    if (dragging_) {
        // World movement is divided by the scale, so 2 world units at scale 0.5 scroll by 4. The
        // press frame adds nothing because lastY_ still belongs to an earlier drag.
        if (!input.pointerDown()) offset_ += (at.y - lastY_) / scale;
        lastY_ = at.y;
    }
    // The list hangs down from the container's place at no scroll.
    const float visible = (container->position().y - offset_ * scale - bottom) / scale;
    // A list 900 high with 600 visible scrolls by at most 300; a shorter or empty one stays at 0.
    const float most = container->childCount() == 0 ? 0 : std::max(0.0f, container->rectSize().y - visible);
    offset_ = std::clamp(offset_, 0.0f, most);
    const bool end = most > 0 && offset_ >= most;
    if (end && !atEnd_)
        if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->onListScrolledToEnd();
    atEnd_ = end;
    Vec3 p = container->localPosition();
    p.y = baseY_ + offset_;
    container->setLocalPosition(p);
    // Only the rows inside the window are drawn.
    for (GameObject* row : container->children()) {
        const float y = row->position().y;
        const float half = row->rectSize().y * scale / 2;
        row->setActive(y + half <= top && y - half >= bottom);
    }
}

}  // namespace tablaro
