/*
 * Shows each seat's hand size on a small disc beside its picture. Each frame update() takes a
 * snapshot of seat ids, views and hand sizes and compares it with the last one applied; a
 * difference makes it walk the seats again and set visibility and text. badgeOf() builds a seat's
 * disc and label the first time and finds them by name afterwards.
 */
#include "table/seat_badges.h"

#include <string>

#include "core/photon_manager.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {
constexpr Vec3 BADGE_OFFSET{0.36f, -0.3f, -0.1f};  // lower right of the picture
constexpr Vec2 BADGE_SIZE{0.34f, 0.34f};
constexpr int BADGE_ORDER = 306;  // above the seat's picture, ring and skip mark, below the texts and dialogs
}  // namespace

GameObject& SeatCardCountBadges::badgeOf(GameObject& seatRoot) {
    if (GameObject* found = seatRoot.find(BADGE)) return *found;
    Context& ctx = seatRoot.context();
    GameObject& badge = ctx.createObject(BADGE, &seatRoot);
    badge.setLocalPosition(BADGE_OFFSET);
    badge.setRectSize(BADGE_SIZE);
    auto& disc = badge.addComponent<Image>();
    disc.sprite = "circle";
    disc.color = {200, 40, 40, 255};
    disc.sortingOrder = BADGE_ORDER;
    GameObject& text = ctx.createObject("Count", &badge);
    text.setRectSize(BADGE_SIZE);
    auto& count = text.addComponent<Label>();
    count.fontSize = 0.2f;
    count.color = Color::white();
    count.richText = false;
    count.sortingOrder = BADGE_ORDER + 1;
    // Starts hidden, so a seat without a hand shows no empty disc; update() turns it on.
    badge.setActive(false);
    return badge;
}

void SeatCardCountBadges::update(float) {
    if (!table) return;
    const MatchState& match = table->match;
    const bool playing = match.IsGameStarted && !match.IsGameOver;
    now_.clear();
    for (auto& [id, info] : table->gamePlayerInfos) {
        const auto hand = match.vornPlayersCard.find(id);
        now_.push_back({id, info.view, hand == match.vornPlayersCard.end() ? -1 : static_cast<int>(hand->second.size())});
    }
    // The view is compared too, so a seat given a new view gets its badge even when its count
    // stayed the same. A hand going from 7 to 6 cards differs in count and rewrites the label.
    if (playing == shownPlaying_ && now_ == shown_ && !shown_.empty()) return;
    shownPlaying_ = playing;
    shown_.swap(now_);
    for (auto& [id, info] : table->gamePlayerInfos) {
        if (!info.view) continue;
        GameObject& badge = badgeOf(*info.view);
        const auto hand = match.vornPlayersCard.find(id);
        const bool seated = hand != match.vornPlayersCard.end();
        badge.setActive(playing && seated);
        // A hidden badge keeps its old number, which is rewritten before it shows again.
        if (!playing || !seated) continue;
        if (GameObject* text = badge.find("Count"))
            if (auto* label = text->getComponent<Label>()) label->text = std::to_string(hand->second.size());
    }
}

}  // namespace tablaro
