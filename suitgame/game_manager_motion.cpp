// GameManager: the three card motions, the pick-ups and the face-down display.
#include <algorithm>

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"

namespace tablaro {

using namespace suitgame;

namespace {
// Cards on the table are drawn at four fifths of their size in the hand, so each flight blends the
// scale along with the place.
constexpr Vec3 TABLE_SCALE{0.8f, 0.8f, 1.0f};
constexpr Vec3 HAND_SCALE{1.0f, 1.0f, 1.0f};

// Blends from where the view is now, not from where it started, so the motion eases: t 0.25 and
// then t 0.5 cover a quarter of the way and then half of the rest, 0.625 in all. At t 1 the view
// lands on the target.
void blendWorld(GameObject* view, Vec3 target, Vec3 scaleTarget, float t) {
    if (!view) return;
    view->setPosition(Vec3::lerp(view->position(), target, t));
    view->setLocalScale(Vec3::lerp(view->localScale(), scaleTarget, t));
}

// Works in the parent's coordinates, because a card going to the user already hangs in its column
// while it moves.
void blendLocal(GameObject* view, Vec3 target, Vec3 scaleTarget, float t) {
    if (!view) return;
    view->setLocalPosition(Vec3::lerp(view->localPosition(), target, t));
    view->setLocalScale(Vec3::lerp(view->localScale(), scaleTarget, t));
}
}  // namespace

void GameManager::update(float deltaTime) {
    Context& ctx = context();
    if (ctx.input().backPressed()) OnBackKey();
    if (ctx.input().pointerDown()) {
        const Vec3 world = ctx.camera().screenToWorldPoint(ctx.input().pointerPosition());
        touchAt({world.x, world.y});
    }
    updateMotions(deltaTime);
}

// All motions share one clock: each frame first checks whether the running
// motions have ended, otherwise advances the clock and blends every view of
// a running motion towards its target.
void GameManager::updateMotions(float deltaTime) {
    if (!starAnimateUserCard && !starAnimateCompCard && !startHitDragging) return;
    // The test comes before the clock advances, so the frame that passes endDuration still blends
    // with t 1 and lands the views; the motion ends one frame later.
    if (duration > endDuration) {
        // The flags are copied before any call below: if processInput begins a pick-up, testing
        // startHitDragging afterwards would end it in the same pass, before it had moved.
        const bool comp = starAnimateCompCard, user = starAnimateUserCard, hit = startHitDragging;
        if (comp) {
            starAnimateCompCard = false;
            maybeShowHitHint();
        }
        if (user) {
            starAnimateUserCard = false;
            processInput();
        }
        if (hit) {
            startHitDragging = false;
            stopHitDrag();
        }
        return;
    }
    duration += deltaTime;
    // A length of zero gives t 1, which puts the views on their targets at once and avoids a
    // division by zero.
    const float t = clamp01(endDuration > 0 ? duration / endDuration : 1.0f);
    if (starAnimateCompCard && computerCardLocation)
        blendWorld(compMovedCardGO, computerCardLocation->position(), TABLE_SCALE, t);
    if (starAnimateUserCard && cardDesitnation)
        blendWorld(userMovedCardGO, cardDesitnation->position(), TABLE_SCALE, t);
    if (startHitDragging) {
        // Cards going to the user grow back to hand size; cards the computer picks up stay at
        // table size.
        const Vec3 s = hittingUser ? HAND_SCALE : TABLE_SCALE;
        blendLocal(compMovedCardGO, hitDesitnation, s, t);
        blendLocal(userMovedCardGO, hitUserDesitnation, s, t);
    }
}

// Plays no sound, as pushUserCard has already done so. Resetting the clock also restarts t for any
// other motion still running.
void GameManager::startUserCardFlight() {
    duration = 0;
    endDuration = CARD_DRAG_DURATION;
    starAnimateUserCard = true;
}

void GameManager::startCompCardFlight() {
    playSound(AudioManager::PLAY_PLACE_CARD);
    duration = 0;
    endDuration = CARD_DRAG_DURATION;
    starAnimateCompCard = true;
}

// Both destinations and hittingUser must be set by the time the next frame blends, since
// updateMotions reads them afresh each time.
void GameManager::startPickUp(float length) {
    playSound(AudioManager::PLAY_HIT_CARD);
    duration = 0;
    endDuration = length;
    startHitDragging = true;
}

void GameManager::stopHitDrag() {
    lastCard = nullptr;
    thrownCard = nullptr;
    // With either hand empty the deal button is not brought back and no hint opens.
    if (usercards.empty() || comcards.empty()) return;
    if (!hittingUser) {
        // After the computer's pick-up the round flow already brings the deal
        // button back (2.2 s after the hit); a second showing 50 ms later
        // would let the user lay a second card while his first one flies.
        return;
    }
    maybeShowOpponentHitHint();
    invoke(offline::TIMER_SHOW_PUSH_CONTROL, 0.25f, [this] { showPushControl(); });
}

// Moves the computer's card and the user's own card into the user's hand, both as ids and as
// views. It sets the two destinations but starts no clock; the views move once startPickUp has
// run.
void GameManager::sendCardsToUser(int compCardId, GameObject* userView) {
    GameObject* column = columnOf(suitOf(compCardId));
    GameObject* view = makeCardView(compCardId, nullptr);
    if (computerCardLocation) view->setPosition(computerCardLocation->position());
    view->setLocalScale(TABLE_SCALE);
    if (column) {
        // Keeping the world place on the change of parent lets the card set off from the table
        // instead of jumping into the column.
        view->setParent(column, true);
        hitDesitnation = reorderCards(view, column);
    }
    compMovedCardGO = view;
    usercards.push_back(compCardId);

    if (const auto mine = cardOfView(userView)) {
        const int userId = cardId(*mine);
        if (GameObject* own = columnOf(mine->suit)) {
            userView->setParent(own, true);
            hitUserDesitnation = reorderCards(userView, own);
        }
        usercards.push_back(userId);
        removeId(tableCards, userId);
    }
    std::sort(usercards.begin(), usercards.end());
    removeId(comcards, compCardId);
    removeId(tableCards, compCardId);
    updateCompCards();
}

// Keeps a column ordered from the highest value down: a 7 put among 10, 9 and 4 goes to index 2,
// before the 4. The other cards take their places at once, while the returned local place is left
// for the caller to animate.
Vec3 GameManager::reorderCards(GameObject* view, GameObject* column) {
    const auto card = cardOfView(view);
    if (view->parent() != column) view->setParent(column, true);
    int insertAt = -1;
    for (int i = 0; i < column->childCount(); ++i) {
        GameObject* other = column->child(i);
        if (other == view) continue;
        const auto c = cardOfView(other);
        if (card && c && c->value < card->value) {
            insertAt = i;
            break;
        }
    }
    // No lower card, an empty column or a view without a card all lead to the last place.
    if (insertAt >= 0)
        view->setSiblingIndex(insertAt);
    else
        view->setAsLastSibling();
    Vec3 target{};
    for (int k = 0; k < column->childCount(); ++k) {
        const Vec3 place{0, CARD_VERTICAL_OFFSET * static_cast<float>(k), static_cast<float>(k)};
        if (column->child(k) == view)
            target = place;
        else
            column->child(k)->setLocalPosition(place);
    }
    return target;
}

// cardIndex is the id of the user's card, not a position in a list. Without a computer card on
// record nothing changes.
void GameManager::hitComputer(int cardIndex) {
    if (!lastCompCard) return;
    const Card led = *lastCompCard;
    const int ledId = cardId(led);
    comcards.push_back(ledId);
    comcards.push_back(cardIndex);
    std::sort(comcards.begin(), comcards.end());
    removeId(tableCards, ledId);
    removeId(tableCards, cardIndex);
    // The user did not follow, so the computer notes that he is out of this suit; its choice of
    // lead and of hit card reads this table.
    userSuitAvailablity[led.suit] = false;
    thrownCard = nullptr;
    userTurn = true;
    // Cleared because computerMoveBasedOnUserCard falls back on lastUserCard when no thrown card
    // is found.
    lastUserCard.reset();
    lastCompCard.reset();
    updateCompCards();
    ++tricksPlayed;

    // The views are at the root of the scene, so local and world places agree.
    const Vec3 target = computerCardStartLocation ? computerCardStartLocation->position() : Vec3{};
    hitDesitnation = target;
    hitUserDesitnation = target;
    hittingUser = false;
    startPickUp(CARD_HIT_DRAG_DURATION);
    // The two views are captured by value, because the fields may point to the next cards by the
    // time the timer fires.
    GameObject* theirs = compMovedCardGO;
    GameObject* mine = userMovedCardGO;
    invoke(offline::TIMER_DESTROY_PICKED, 2.1f, [this, theirs, mine] {
        destroyView(theirs);
        destroyView(mine);
    });
}

// Shows the last views of the row, one per card held: with 26 views and 5 cards, those at 21 to
// 25. An empty hand shows none, and a hand larger than the row shows the whole row.
void GameManager::updateCompCards() {
    const size_t c = comcards.size();
    const size_t count = defaultCards.size();
    for (size_t i = 0; i < count; ++i)
        setShown(defaultCards[i], c >= count || i + c >= count);
}

}  // namespace tablaro
