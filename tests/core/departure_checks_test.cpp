// The receiver's checks around departures and time-outs: a bot seated during
// the match plays through the master, and a time-out ends only the turn of the
// seat in turn, raised by that player's own client.
#include <gtest/gtest.h>

#include "core/vorn_events.h"

namespace tablaro {
namespace {

MatchState seated(const std::vector<int32_t>& seats, int moving) {
    MatchState s;
    s.vornPlayers = seats;
    s.vornGamePlayerIndex = moving;
    s.IsGameStarted = true;
    s.hasCurrentVornCard = true;
    for (int32_t id : seats) s.vornPlayersCard[id] = {10 + id};
    return s;
}

TEST(DepartureChecks, aTimeOutComesOnlyFromTheTimedOutSeatsOwnClientAndNeverForABot) {
    const int32_t master = 5;
    struct Case {
        const char* what;
        std::vector<int32_t> seats;
        int moving;
        int32_t sender, named;
        bool accepted;
    } cases[] = {
        {"the seat in turn, from itself", {5, 7, 40}, 1, 7, 7, true},
        {"the seat in turn, from the master", {5, 7, 40}, 1, master, 7, false},
        {"the seat in turn, from a third client", {5, 7, 9}, 1, 9, 7, false},
        {"a seat not in turn, from itself", {5, 7, 40}, 0, 7, 7, false},
        {"a bot in turn, from the master", {5, 7, 40}, 2, master, 40, false},
        {"a bot that took a seat, from the master", {5, 30, 9}, 1, master, 30, false},
        {"a player not seated", {5, 7}, 0, 11, 11, false},
    };
    for (const Case& c : cases) {
        const std::string why =
            checkVornEvent(vorn::PLAYER_TURN_ENDS, c.named, EventOrigin{c.sender, master}, seated(c.seats, c.moving));
        EXPECT_EQ(why.empty(), c.accepted) << c.what << ": " << why;
    }
}

TEST(DepartureChecks, aBotSeatedInALeaversPlaceActsOnlyThroughTheMaster) {
    const int32_t master = 5;
    // Seat 1 was player 7's; the bot of that position, 40, holds the cards now.
    MatchState s = seated({5, 40, 9}, 1);
    const std::vector<int32_t> play{40, 50};
    EXPECT_EQ(checkVornEvent(vorn::PUSHED_VORN_CARD, play, EventOrigin{master, master}, s), "");
    EXPECT_NE(checkVornEvent(vorn::PUSHED_VORN_CARD, play, EventOrigin{9, master}, s), "");
    EXPECT_NE(checkVornEvent(vorn::PUSHED_VORN_CARD, std::vector<int32_t>{7, 17}, EventOrigin{7, master}, s), "")
        << "the leaver is no longer seated";
    // A human's act still comes only from that human.
    EXPECT_NE(checkVornEvent(vorn::PUSHED_VORN_CARD, std::vector<int32_t>{9, 19}, EventOrigin{master, master}, s), "");
    // And no bot is seated by an event once the match runs.
    EXPECT_NE(checkVornEvent(vorn::OFFLINE_PLAYER_JOINED, std::vector<int32_t>{master, 60, 1},
                             EventOrigin{master, master}, s),
              "");
}

}  // namespace
}  // namespace tablaro
