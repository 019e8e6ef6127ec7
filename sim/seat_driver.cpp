/*
 * Answers what the local player's table puts in front of the seat by calling the controller's own
 * button and card methods. A poll after a frame finds the question now showing; its first sight
 * settles whether the seat departs, sits it out or acts, and a later poll acts once the drawn
 * pause has run. quietUntil() tells the caller how long polling can be left out. The chances come
 * from one seeded generator, so adding or reordering a draw shifts the choices after it.
 */
#include "sim/seat_driver.h"

#include <limits>

#include "core/photon_manager.h"
#include "platform/engine/game_object.h"
#include "rooms/bot_rules.h"

namespace tablaro {

SeatDriver::SeatDriver(PhotonManager& table, DriverOptions options)
    : table_(table), options_(options), random_(options.seed) {}

bool SeatDriver::decideOn(Pending what) {
    const bool mayGo = options_.leaveRate + options_.dropRate > 0 && depart;
    if (what == Pending::Turn && mayGo && (!mayDepart || mayDepart())) {
        // One roll covers both departures: with leaveRate 0.1 and dropRate 0.2, 0.05 leaves, 0.25
        // drops and 0.3 or more stays. Nothing is drawn when departing is off or not allowed now.
        const double roll = random_.value();
        if (roll < options_.leaveRate + options_.dropRate) {
            const bool leaving = roll < options_.leaveRate;
            ++(leaving ? leaves_ : drops_);
            gone_ = true;
            depart(leaving ? SeatDeparture::Leave : SeatDeparture::Drop);
            return false;
        }
    }
    if (what != Pending::Challenge && options_.idleRate > 0 && random_.value() < options_.idleRate) {
        ++idles_;
        return false;
    }
    return true;
}

bool SeatDriver::due(Pending what, double now) {
    if (pending_ != what) {
        pending_ = what;
        idle_ = !decideOn(what);
        if (gone_) return false;
        // Drawn once per question: with 0.5 to 2.5 seconds, a value of 0.25 gives a pause of one
        // second. poll() clears pending_ on acting, so a question still showing afterwards gets a
        // new pause.
        dueAt_ = now + options_.minThink + (options_.maxThink - options_.minThink) * random_.value();
        return false;
    }
    return !idle_ && now >= dueAt_;
}

// The order of the tests must match poll(), or quietUntil() would compare the running pause with a
// different question than the one poll() answers.
SeatDriver::Pending SeatDriver::wanted() const {
    const PhotonManager& t = table_;
    auto shown = [](const GameObject* o) { return o && o->activeSelf(); };
    if (shown(t.colorPickerPanel)) return Pending::Colour;
    if (shown(t.challengePanel)) return Pending::DrawFour;
    if (t.isVornPlayerTurn && shown(t.cardHighlights)) return Pending::Turn;
    if (shown(t.challengeButton)) return Pending::Challenge;
    return Pending::None;
}

double SeatDriver::quietUntil() const {
    constexpr double never = std::numeric_limits<double>::infinity();
    if (gone_ || table_.match.IsGameOver) return never;
    const Pending want = wanted();
    // Only a pause already running for what the table shows lets frames go by
    // unlooked at; anything else (a new pause to draw, a challenge button it
    // chose not to press, a pause to forget) is looked at in the next frame.
    if (want == Pending::None && pending_ == Pending::None) return never;
    if (want != pending_) return -never;
    return idle_ ? never : dueAt_;  // an idle seat lets the question wait
}

void SeatDriver::poll(double now) {
    PhotonManager& t = table_;
    if (gone_ || t.match.IsGameOver) return;
    auto shown = [](GameObject* o) { return o && o->activeSelf(); };
    if (shown(t.colorPickerPanel)) {
        if (!due(Pending::Colour, now)) return;
        pending_ = Pending::None;
        ++acts_;
        // Normally the colour play() stored with the laid card; under isBeginWildCard it is worked
        // out from the hand now.
        const int32_t colour = t.match.isBeginWildCard ? botColourForHand(t.match.handOf(t.localId()))
                                                       : wildColour_;
        switch (colour) {
            case YELLOW: t.OnYellowColorSelected(); break;
            case GREEN: t.OnGreenColorSelected(); break;
            case BLUE: t.OnBlueColorSelected(); break;
            default: t.OnRedColorSelected(); break;
        }
        return;
    }
    if (shown(t.challengePanel)) {
        if (!due(Pending::DrawFour, now)) return;
        pending_ = Pending::None;
        ++acts_;
        const int32_t sender = t.match.draw4SentPlayerId;
        if (botChallengesDrawFour(t.match.handOf(sender).size(), random_))
            t.ChallengeYesClicked();
        else
            t.ChallengeNoClicked();
        return;
    }
    if (t.isVornPlayerTurn && shown(t.cardHighlights)) {
        if (!due(Pending::Turn, now)) return;
        pending_ = Pending::None;
        play();
        return;
    }
    if (shown(t.challengeButton)) {
        // Rolled at each poll while the button shows and no pause for it runs, which is why
        // quietUntil() cannot let these frames go by. Once the pause runs, no further roll is
        // made.
        if (pending_ != Pending::Challenge && random_.value() >= options_.challengeChance) return;
        if (!due(Pending::Challenge, now)) return;
        pending_ = Pending::None;
        ++acts_;
        t.ChallengeVornPlayer();
        return;
    }
    pending_ = Pending::None;
}

void SeatDriver::play() {
    PhotonManager& t = table_;
    // Entries 1 and 3 are read below, so any other size means no move; with pending_ cleared by
    // poll(), a turn still showing is asked again after a new pause.
    if (t.match.highlights.size() != 4) return;
    ++acts_;
    const auto& hand = t.match.handOf(t.localId());
    // After a successful draw-four challenge the table marks the cards for the
    // coloured face; otherwise the highlight record says what fits.
    BotMove move = decideBotMove(hand, t.match.highlights[1], t.match.highlights[3], random_);
    if (move.draw) {
        if (t.cardHighlights) t.cardHighlights->setActive(false);
        t.DrawCardFromDeck();
        return;
    }
    if (move.sayVorn) {
        if (random_.value() < options_.forgetCall)
            ++forgotten_;
        else
            t.SayVORNClicked();
    }
    // Stored before laying because the colour picker is answered in a later poll.
    wildColour_ = move.colour;
    if (!t.layLocalCard(move.card)) {
        // The bots' choice is always among the playable cards; draw if not.
        if (t.cardHighlights) t.cardHighlights->setActive(false);
        t.DrawCardFromDeck();
    }
}

}  // namespace tablaro
