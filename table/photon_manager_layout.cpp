// PhotonManager: the seat views (which screen seat shows which player) and the
// entry points of the hand layouts. The layouts here place the views plainly
// in a row; the fan and arc geometry belongs to the presentation.
#include <algorithm>

#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {
constexpr float CARD_SPACING = 0.45f;
constexpr float STACK_SPACING = 0.12f;

int screenSeat(int position, int localPosition, int seats) {
    return ((position - localPosition) % seats + seats) % seats;
}

Card cardOf(GameObject* view) {
    auto* r = view ? view->getComponent<VornCardView>() : nullptr;
    return r ? r->card : Card{};
}

// Targets of a plain row of n views, centred, each a little nearer the viewer.
VornCardTransform slot(int i, int n, float spacing, float y) {
    const float x = (static_cast<float>(i) - (n - 1) / 2.0f) * spacing;
    return VornCardTransform::of({x, y, -0.01f * static_cast<float>(i)}, 0);
}
}  // namespace

void PhotonManager::assignPlayerViews() {
    const int p = match.seatOf(localId());
    if (p < 0 || playerViews.empty()) return;
    gamePlayerInfos.clear();
    GamePlayerInfo local;
    local.playerName = getPlayerName(localId());
    local.playerLoader = bottomCenterLoader;
    local.playerPic = profilePic;
    local.chatMessageUI = chatMessageBottom;
    local.medalUI = bottomMedal;
    local.vornCardContainer = playerViews[0].container ? playerViews[0].container : vornCardContainer;
    local.highlighter = playerViews[0].highlighter;
    local.view = playerViews[0].view;
    local.skipAnim = playerViews[0].anim;
    if (playerViews[0].playerLocation) {
        Vec3 w = playerViews[0].playerLocation->position();
        local.playerLocation[0] = w.x, local.playerLocation[1] = w.y, local.playerLocation[2] = w.z;
    }
    gamePlayerInfos[localId()] = local;
    const int seats = std::max(1, maxPlayers);
    for (int i = 0; i < seats; ++i) {
        const int k = screenSeat(i, p, seats);
        if (k >= static_cast<int>(playerViews.size())) continue;
        GamePlayerView& v = playerViews[k];
        if (i >= static_cast<int>(match.vornPlayers.size())) {
            if (v.view) v.view->setActive(false);
            continue;
        }
        if (i == p) continue;
        const int32_t id = match.vornPlayers[i];
        GamePlayerInfo info;
        info.playerName = getPlayerName(id);
        info.playerLoader = v.loader;
        info.playerPic = v.pic;
        if (v.playerLocation) {
            Vec3 w = v.playerLocation->position();
            info.playerLocation[0] = w.x, info.playerLocation[1] = w.y, info.playerLocation[2] = w.z;
        }
        info.playerCardLocation = v.playerCardLocation;
        info.disconnectUI = v.disconnectUI;
        info.chatMessageUI = v.chatMessageUI;
        info.medalUI = v.medalUI;
        info.vornCardContainer = v.container;
        info.highlighter = v.highlighter;
        info.view = v.view;
        info.skipAnim = v.anim;
        gamePlayerInfos[id] = info;
        showSeatMember(k, id);
    }
}

void PhotonManager::showSeatMember(int viewIndex, int32_t playerId) {
    if (viewIndex < 0 || viewIndex >= static_cast<int>(playerViews.size())) return;
    GamePlayerView& v = playerViews[viewIndex];
    if (v.view) v.view->setActive(true);
    const std::string name = getPlayerName(playerId);
    if (v.name && !name.empty()) {
        v.name->richText = false;  // names are typed by people: shown literally
        v.name->text = name;
    }
    if (v.profileAnim) v.profileAnim->setBool("searching", false);
    if (v.pic) {
        v.pic->gameObject().setActive(true);
        auto bot = vornOfflinePlayers.find(playerId);
        if (bot != vornOfflinePlayers.end()) {
            v.pic->sprite = "avatar/" + std::to_string(bot->second.avatarId + 1);
        } else if (const rooms::Member* m = getLocalPlayer(playerId)) {
            auto pic = m->customProperties.find("pic");
            if (pic != m->customProperties.end() && pic->second.rfind("Empty:", 0) == 0)
                v.pic->sprite = "avatar/" + pic->second.substr(6);
        }
    }
}

void PhotonManager::clearSeatView(int viewIndex) {
    if (viewIndex < 0 || viewIndex >= static_cast<int>(playerViews.size())) return;
    GamePlayerView& v = playerViews[viewIndex];
    if (v.name) v.name->text.clear();
    if (v.pic) v.pic->gameObject().setActive(false);
    if (v.profileAnim) v.profileAnim->setBool("searching", true);
}

void PhotonManager::redrawSeatViews() {
    const int local = getPlayerIndex(localId());
    if (local < 0) return;
    const int seats = std::max(1, maxPlayers);
    for (int i = 0; i < static_cast<int>(gamePlayers.size()); ++i) {
        if (i == local) continue;
        const int k = screenSeat(i, local, seats);
        if (gamePlayers[i].ID >= 0)
            showSeatMember(k, gamePlayers[i].ID);
        else
            clearSeatView(k);
    }
}

void PhotonManager::AssignOtherPlayerCards() {
    for (int32_t id : match.vornPlayers) {
        if (isLocal(id)) continue;
        GamePlayerInfo* info = seatInfo(id);
        if (!info || !info->vornCardContainer) continue;
        info->vornCardContainer->setPosition(
            {info->playerLocation[0], info->playerLocation[1], info->playerLocation[2]});
        const int count = static_cast<int>(match.handOf(id).size());
        for (int i = 0; i < count; ++i) {
            GameObject* view = makeCardView(backView, info->vornCardContainer);
            if (!view) break;
            view->setRotation(Quat::fromEulerZ(-54.596f));
            RePositionOtherPlayerCards(id, view);
        }
    }
}

void PhotonManager::RePositionVornCards(GameObject* drawnCardObject) {
    if (!vornCardContainer || !drawnCardObject) return;
    horizontalCards.clear();
    const Card fresh = cardOf(drawnCardObject);
    int place = -1;
    const auto& children = vornCardContainer->children();
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        GameObject* other = children[i];
        if (other == drawnCardObject) continue;
        const Card c = cardOf(other);
        if (c.cardColor > fresh.cardColor ||
            (c.cardColor == fresh.cardColor && c.cardValue >= fresh.cardValue)) {
            place = other->siblingIndex();
            break;
        }
    }
    if (place >= 0) drawnCardObject->setSiblingIndex(place);
    const int n = vornCardContainer->childCount();
    for (int i = 0; i < n; ++i) {
        GameObject* view = vornCardContainer->child(i);
        const VornCardTransform target = slot(i, n, CARD_SPACING, 0);
        if (view == drawnCardObject || drawnCards.count(view)) {
            drawnCards[view] = target;
        } else {
            view->setLocalPosition(target.position());
            view->setLocalRotation(target.rotation());
        }
    }
}

void PhotonManager::RePositionOtherPlayerCards(int32_t playerId, GameObject* newCard) {
    GamePlayerInfo* info = seatInfo(playerId);
    if (!info || !info->vornCardContainer) return;
    GameObject* stack = info->vornCardContainer;
    const int n = stack->childCount();
    for (int i = 0; i < n; ++i) {
        GameObject* view = stack->child(i);
        const VornCardTransform target = slot(i, n, STACK_SPACING, 0);
        if (view == newCard || drawnCards.count(view)) {
            drawnCards[view] = target;
        } else {
            view->setLocalPosition(target.position());
            view->setLocalRotation(target.rotation());
        }
    }
}

void PhotonManager::MoveUserCardsDownAndCircular() {
    horizontalCards.clear();
    if (!vornCardContainer) return;
    const int n = vornCardContainer->childCount();
    for (int i = 0; i < n; ++i)
        horizontalCards[vornCardContainer->child(i)] = slot(i, n, CARD_SPACING, 0);
}

void PhotonManager::MoveUserCardsUpAndHorizontal() {
    horizontalCards.clear();
    if (!vornCardContainer) return;
    const int n = vornCardContainer->childCount();
    float x = static_cast<float>(n / 2) * -0.6f;
    for (int i = 0; i < n; ++i, x += 0.6f) {
        GameObject* view = vornCardContainer->child(i);
        horizontalCards[view] = VornCardTransform::of({x, 0.6f, view->localPosition().z}, 0);
    }
    startCircularToHorizontalAnimation();
}

}  // namespace tablaro
