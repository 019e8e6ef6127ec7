/*
 * Drives the local seat from update, which looks at what the table is showing, waits a random
 * think time through due, and then carries out one act. Card choices come from decideBotMove in
 * playTurn; a card is laid by startDrag and the deck tapped by tapDeck. Both only queue the press,
 * and gestureStep feeds the remaining input on later updates, during which nothing else is
 * decided. When touch cannot reach the card or the deck, playTurn calls the table's operation
 * directly.
 */
#include "table/local_autoplay.h"

#include <algorithm>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "rooms/bot_rules.h"

namespace tablaro {

namespace {
bool shown(const GameObject* o) {
    return o && o->activeInHierarchy();
}
}  // namespace

bool LocalSeatAutoplay::due(Pending what) {
    // The first call for a kind of act only sets its time; later calls compare the clock. At time
    // 10 with the default limits and a draw of 0.5, the act is due at 10 + 0.8 + 1.2 * 0.5 = 11.4.
    const double now = context().time();
    if (pending_ != what) {
        pending_ = what;
        dueAt_ = now + minThink + (maxThink - minThink) * random_.value();
        return false;
    }
    return now >= dueAt_;
}

void LocalSeatAutoplay::update(float) {
    // Reseeding waits for the first update, so a seed assigned after construction still counts.
    if (!seeded_) {
        random_.reseed(seed);
        seeded_ = true;
    }
    if (gesture_ > 0) {
        gestureStep();
        return;
    }
    PhotonManager* t = table;
    if (!t || t->match.IsGameOver) return;
    if (shown(t->colorPickerPanel)) {
        if (!due(Pending::Colour)) return;
        pending_ = Pending::None;
        ++acts_;
        // An opening wild card was not laid by playTurn, so its colour comes from the hand;
        // otherwise the colour playTurn stored with the card is used.
        const int32_t colour = t->match.isBeginWildCard
                                   ? botColourForHand(t->match.handOf(t->localId()))
                                   : wildColour_;
        switch (colour) {
            case YELLOW:
                t->OnYellowColorSelected();
                break;
            case GREEN:
                t->OnGreenColorSelected();
                break;
            case BLUE:
                t->OnBlueColorSelected();
                break;
            default:
                t->OnRedColorSelected();
                break;
        }
        return;
    }
    if (shown(t->challengePanel)) {
        if (!due(Pending::DrawFour)) return;
        pending_ = Pending::None;
        ++acts_;
        if (botChallengesDrawFour(t->match.handOf(t->match.draw4SentPlayerId).size(), random_))
            t->ChallengeYesClicked();
        else
            t->ChallengeNoClicked();
        return;
    }
    if (t->isVornPlayerTurn && shown(t->cardHighlights)) {
        // The lift and any switch of the layout have ended before a card is touched.
        if (!due(Pending::Turn) || t->animatePlayableVornCards || t->animateCircularToHorizontal)
            return;
        pending_ = Pending::None;
        playTurn();
        return;
    }
    if (shown(t->challengeButton)) {
        if (!due(Pending::Challenge)) return;
        pending_ = Pending::None;
        ++acts_;
        t->ChallengeVornPlayer();
        return;
    }
    // Nothing is waiting, so the timer is dropped; otherwise the next act of the same kind would
    // find an old dueAt_ and skip its delay.
    pending_ = Pending::None;
}

void LocalSeatAutoplay::playTurn() {
    PhotonManager& t = *table;
    if (t.match.highlights.size() != 4) return;
    ++acts_;
    BotMove move = decideBotMove(t.match.handOf(t.localId()), t.match.highlights[1],
                                 t.match.highlights[3], random_);
    if (!move.draw) {
        auto it = t.instantiatedVornCards.find(move.card);
        GameObject* card = it == t.instantiatedVornCards.end() ? nullptr : it->second;
        const bool playable =
            card && std::find(t.playableVornCards.begin(), t.playableVornCards.end(), card) !=
                        t.playableVornCards.end();
        // A chosen card that has no object or is not among the playable ones falls through to
        // drawing from the deck.
        if (playable) {
            if (move.sayVorn) t.SayVORNClicked();
            wildColour_ = move.colour;
            if (startDrag(card)) return;
            // No point of the card is on top: lay it as the drag would.
            t.handOverTouchedCard(card);
            return;
        }
    }
    if (!tapDeck()) {
        if (t.cardHighlights) t.cardHighlights->setActive(false);
        t.DrawCardFromDeck();
    }
}

bool LocalSeatAutoplay::startDrag(GameObject* card) {
    Context& ctx = context();
    // Points of the card's face from its upper left corner inwards: the fan
    // covers each card's right part with its neighbour.
    const Vec3 candidates[] = {
        {-0.3f, 0.45f, 0}, {-0.3f, 0.2f, 0}, {0, 0.45f, 0}, {-0.3f, -0.2f, 0}, {0, 0, 0}};
    for (const Vec3& local : candidates) {
        const Vec3 world = card->transformPoint(local);
        // A press goes to whatever lies on top, so a point covered by a neighbouring card is
        // passed over.
        if (ctx.physics().overlapPoint({world.x, world.y}) != card) continue;
        from_ = ctx.camera().worldToScreenPoint(world);
        to_ = ctx.camera().worldToScreenPoint(world + Vec3{0, 1.0f, 0});
        ctx.input().queuePress(from_);
        gesture_ = 2;  // the move, then the release
        ++drags_;
        return true;
    }
    return false;
}

void LocalSeatAutoplay::gestureStep() {
    if (gesture_ == 2)
        context().input().queueMove(to_);
    else
        context().input().queueRelease(to_);
    --gesture_;
}

bool LocalSeatAutoplay::tapDeck() {
    Context& ctx = context();
    GameObject* deck = table->deckPosition;
    if (!deck) return false;
    const Vec3 world = deck->position();
    // Fails before any input is queued, so the caller's direct draw cannot come on top of a tap.
    if (ctx.physics().overlapPoint({world.x, world.y}) != deck) return false;
    const Vec2 at = ctx.camera().worldToScreenPoint(world);
    ctx.input().queuePress(at);
    // With both points equal and gesture_ at 1, the move is skipped and the release lands where
    // the press did, making a tap.
    from_ = to_ = at;
    gesture_ = 1;  // the release
    return true;
}

}  // namespace tablaro
