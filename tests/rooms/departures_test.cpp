// Players who leave or drop, the master role moving on, and giving up, on
// whole clients on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "profile/pref_keys.h"
#include "sim/match_sim.h"
#include "sim/multi_client_table.h"
#include "sim/seat_driver.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedCount;
using testing::failuresOf;

// Seat drivers for every client that is present and not held back by the test.
struct Drivers {
    // The hook captures `this`, so a Drivers object must stay where it was built and outlive the
    // frames the table runs. Entry i of `list` drives client i; clients that have gone or are held
    // are skipped in each frame, so a test may change `held` while the match is running.
    explicit Drivers(MultiClientTable& table) : t(table) {
        t.afterFrame = [this] {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] && !t.departed(static_cast<int>(i)) && !held.count(static_cast<int>(i)))
                    list[i]->poll(t.now());
        };
    }
    // Starts at the current length of `list`, so a second call adds drivers just for clients that
    // joined since the first. The seed comes from the client's index (client 2 gets 102), which
    // keeps a run repeatable.
    void add() {
        for (int i = static_cast<int>(list.size()); i < t.size(); ++i) {
            DriverOptions d;
            d.seed = 100 + static_cast<uint64_t>(i);
            list.push_back(std::make_unique<SeatDriver>(t.table(i), d));
        }
    }
    MultiClientTable& t;
    std::vector<std::unique_ptr<SeatDriver>> list;
    // Client indexes, not player ids. A held client stays in its room and receives events, but
    // nobody plays for it, so its turn stays open until the test acts.
    std::set<int> held;
};

// Drawing counts as acting, because a bot without a fitting card draws instead of laying one. Turn
// announcements and highlights are not acts, so waiting on this shows that a player really moved.
bool isAct(uint8_t code) {
    return code == vorn::PUSHED_VORN_CARD || code == vorn::PUSHED_WILD_CARD || code == vorn::PUSHED_WILD_FOUR_CARD ||
           code == vorn::FROM_DECK_TO_PLAYER || code == vorn::FROM_DECK_TO_DISCARD_PILE;
}

// Accepted acts for `player` that client i applied from position `from` of its record.
int actsFor(MultiClientTable& t, int i, int32_t player, size_t from) {
    // The player is read from the first number of the content and not from the sender, since a
    // bot's events are sent by the master's client. The empty check has to come before that read.
    int n = 0;
    const auto& log = t.applied(i);
    // `from` is the length of the record noted earlier by the test, so the entry at that index is
    // the first one applied after the mark.
    for (size_t k = from; k < log.size(); ++k)
        if (log[k].accepted && isAct(log[k].code) && !intArray(log[k].content).empty() &&
            intArray(log[k].content)[0] == player)
            ++n;
    return n;
}

// An unknown player, a missing view, a missing "Name" child and a child without a label all give
// "". A comparison with the expected name then fails as an ordinary expectation, with no null
// pointer followed.
std::string seatName(PhotonManager& pm, int32_t player) {
    GamePlayerInfo* info = pm.seatInfo(player);
    if (!info || !info->view) return "";
    GameObject* name = info->view->find("Name");
    auto* label = name ? name->getComponent<Label>() : nullptr;
    return label ? label->text : "";
}

// The wait also ends as soon as the table records a failure, and the second `ok()` turns that
// early end into false. Without it a broken match would look finished. The limit is 4000 seconds
// of virtual time.
bool finishes(MultiClientTable& t) {
    return t.runUntil([&] { return t.allOver() || !t.ok(); }, 4000) && t.ok();
}

// Client 0 is the master and plays the bots. It is taken away in the middle of a bot's turn, and
// what follows is read from client 1, the one person left.
TEST(Departures, theMasterLeavingWhileABotIsToPlayMakesTheNewMasterPlayThatBotAtOnce) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(2));
    Drivers drivers(t);
    drivers.add();
    // Two people wait about fifteen seconds before the first bot comes and some more for the
    // second, so 40 seconds leave room for the whole fill-in and the deal.
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).match.IsGameStarted; }, 40));
    ASSERT_TRUE(t.room(0).isMasterClient());
    // Wait for an announced bot turn.
    auto botToPlay = [&] {
        // The player to move, the highlight and the announced turn are separate pieces of state
        // and need not change together. Asking that all three name the same bot keeps the test
        // from stopping between two turns.
        const MatchState& s = t.table(1).match;
        return IsPlayerBot(s.movingPlayer()) && s.highlights.size() == 4 && s.highlights[0] == s.movingPlayer() &&
               s.turnPlayerId == s.movingPlayer();
    };
    ASSERT_TRUE(t.runUntil(botToPlay, 600));
    const int32_t bot = t.table(1).match.movingPlayer();
    // Taken from client 1's record before the leave, so that an act the bot made in an earlier
    // turn cannot satisfy the wait below.
    const size_t mark = t.applied(1).size();
    t.leave(0);
    // The old master's 1 to 9 s delay is gone with it; the new master plays at once.
    ASSERT_TRUE(t.runUntil([&] { return actsFor(t, 1, bot, mark) > 0; }, 0.3)) << failuresOf(t);
    EXPECT_TRUE(t.room(1).isMasterClient());
    // One departure of the master makes one hand-over. A second count would mean that the new
    // master had gone through the take-over twice for the same event.
    EXPECT_EQ(t.table(1).masterHandOvers, 1);
    EXPECT_FALSE(t.table(1).isNewMaster) << "cleared once the departure was handled";
    ASSERT_TRUE(finishes(t)) << failuresOf(t);
    EXPECT_TRUE(t.table(1).match.IsGameOver);
}

// The leaver is client 1, not the master, so the bot is played by client 0, which was master all
// along. No role moves here; just the seat changes hands.
TEST(Departures, aHumanLeavingInHisOwnTurnIsReplacedByABotThatPlaysAtOnceUnderHisName) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(3));
    Drivers drivers(t);
    drivers.add();
    // Without this the driver would play client 1's card as soon as its turn came, and the leave
    // might fall into somebody else's turn.
    drivers.held.insert(1);
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).isVornPlayerTurn; }, 600));
    const int32_t leaver = t.table(1).localId();
    // Seat, hand and name are read before the leave, because afterwards the player's id is no
    // longer at the table and the seat belongs to a bot.
    const int seat = t.table(0).match.seatOf(leaver);
    // A replacement bot's id follows from the seat it takes over: seat 1 gives 40 and seat 2 gives
    // 50.
    const int32_t bot = vorn::BOT_PLAYER_1_ID + 10 * seat;
    const std::vector<int32_t> hand = t.table(0).match.handOf(leaver);
    EXPECT_EQ(seatName(t.table(0), leaver), "Player 2");
    const size_t mark = t.applied(0).size();
    t.leave(1);
    t.advance(0.05);
    // Both remaining clients are checked, the master and an ordinary member, since each keeps its
    // own copy of the match and must replace the leaver by itself.
    for (int i : {0, 2}) {
        PhotonManager& pm = t.table(i);
        EXPECT_EQ(pm.match.vornPlayers[static_cast<size_t>(seat)], bot);
        // The bot may have laid one of them (or drawn one) already: it plays the leaver's cards.
        size_t kept = 0;
        // With a hand of seven, a bot that has laid one card still holds six of them, and 6 + 1 >=
        // 7 passes. A bot that drew one holds eight, which the next check allows as 7 + 1.
        for (int32_t c : hand) kept += pm.match.holds(bot, c) ? 1 : 0;
        EXPECT_GE(kept + 1, hand.size());
        EXPECT_LE(pm.match.handOf(bot).size(), hand.size() + 1);
        // `count` is used rather than indexing, since indexing a map would create the very entry
        // whose absence is being checked.
        EXPECT_EQ(pm.match.vornPlayersCard.count(leaver), 0u);
        EXPECT_EQ(pm.gamePlayerInfos.count(leaver), 0u);
        EXPECT_EQ(pm.getPlayerName(bot), "Player 2");
        EXPECT_EQ(seatName(pm, bot), "Player 2") << "the seat keeps showing the leaver's name";
    }
    ASSERT_TRUE(t.runUntil([&] { return actsFor(t, 0, bot, mark) > 0; }, 0.3)) << failuresOf(t);
    EXPECT_TRUE(t.room(0).isMasterClient());
    // Stays zero because the one who left was not the master: replacing a player must not run the
    // take-over.
    EXPECT_EQ(t.table(0).masterHandOvers, 0);
    ASSERT_TRUE(finishes(t)) << failuresOf(t);
}

// The room is still waiting, so the leaver's seat is removed and not given to a bot. What passes
// to the new master is the task of calling bots in, with a wait that begins anew.
TEST(Departures, theWaitingHostLeavingBeforeAnyBotRestartsTheBotWaitOnTheNewMaster) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(2));
    // Five seconds into the fifteen-second wait: late enough that an old timer carried on would
    // end clearly too early, and still before the first bot.
    t.advance(5);
    const double leftAt = t.now();
    t.leave(0);
    auto bots = [&] {
        int n = 0;
        for (int32_t id : t.table(1).match.vornPlayers) n += IsPlayerBot(id) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(t.runUntil([&] { return t.room(1).isMasterClient(); }, 1));
    EXPECT_TRUE(t.table(1).isNewMaster);
    // The old host's id is gone and no bot stands in for it, so the new master now holds seat 0.
    EXPECT_EQ(t.table(1).match.vornPlayers, (std::vector<int32_t>{t.table(1).localId()}));
    // Its own wait, begun when it entered, would have ended ten seconds after the leave.
    t.advance(14.5);
    // A wait that had not been restarted would have ended by now, either ten seconds after the
    // leave or close to it, and a bot would be sitting here.
    EXPECT_EQ(bots(), 0);
    ASSERT_TRUE(t.runUntil([&] { return bots() > 0; }, 1.5));
    // Measured from the leave and not from the last advance. The wait above ends about 16 seconds
    // after the leave, so together they place the first bot between 14.9 and roughly 16 seconds.
    EXPECT_GE(t.now() - leftAt, 14.9);
    // With the new master at seat 0 the first bot takes seat 1, which makes it the second bot id
    // and not the first.
    EXPECT_EQ(t.table(1).match.vornPlayers.back(), vorn::BOT_PLAYER_2_ID);
    // Two more bots have to join one after the other before the deal, hence the longer limit.
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).match.IsGameStarted; }, 20));
}

TEST(Departures, theLastOtherMemberLeavingAWaitingRoomLetsTheMasterSearchAgainInAFindableRoom) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(2));
    t.advance(2);
    PhotonManager& host = t.table(0);
    const GamePlayerView& view = host.playerViews[1];
    ASSERT_EQ(view.name->text, "Player 2");
    // Emptied first, so that the message expected below must have been written by the departure
    // and cannot be left over from the first search.
    host.searchingMessage->text = "";
    t.leave(1);
    t.advance(0.2);
    EXPECT_EQ(host.searchingMessage->text, "Searching For Players...");
    EXPECT_TRUE(host.searchingPanel->activeSelf());
    // Starts at 1 because the host is still at the table; the views from 1 on are the seats for
    // others, and those must lose both name and picture.
    for (size_t k = 1; k < host.playerViews.size(); ++k) {
        EXPECT_EQ(host.playerViews[k].name->text, "") << "seat view " << k;
        EXPECT_FALSE(host.playerViews[k].pic->gameObject().activeSelf());
    }
    EXPECT_EQ(host.match.vornPlayers, (std::vector<int32_t>{host.localId()}));
    EXPECT_TRUE(t.room(0).roomOptions().isOpen);
    EXPECT_TRUE(t.room(0).roomOptions().isVisible);
    // The room's flags alone do not prove that it can be found. A real newcomer who searches must
    // end up in this same room, and does so well before the bot wait could close it.
    const int newcomer = t.addClient(GameMode::MULTIPLAYER);
    ASSERT_TRUE(t.runUntil([&] { return t.room(newcomer).inRoom(); }, 2));
    EXPECT_EQ(t.room(newcomer).roomName(), t.room(0).roomName());
}

TEST(Departures, aPrivateHostWhoseConnectionDropsBeforeTheStartEntersItsRoomAgainByTheSameCode) {
    MultiClientTable t;
    t.addClient(GameMode::CREATE_ROOM);
    ASSERT_TRUE(t.runUntil([&] { return t.room(0).inRoom(); }, 5));
    const std::string code = t.room(0).roomName();
    t.addClient(GameMode::JOIN_ROOM, code);
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.vornPlayers.size() == 2; }, 5));
    // A session that enters a room gets a new player id, so the old one is kept to tell the new
    // session from the old.
    const int32_t before = t.room(0).localPlayerId();
    // Cut on the service's side. The test makes no call to reconnect, so entering the room again
    // has to come from the client's own handling of the loss.
    t.service().dropConnection(t.room(0));
    // A new session of the same client, in the same room.
    ASSERT_TRUE(t.runUntil(
        [&] {
            // Being in a room is not enough, since the client may not have noticed the loss yet. A
            // changed id proves the new session, and the guest's list of two proves that the guest
            // saw the return.
            return t.room(0).inRoom() && t.room(0).localPlayerId() != before &&
                   t.table(1).match.vornPlayers.size() == 2;
        },
        10));
    EXPECT_EQ(t.room(0).roomName(), code);
    t.advance(0.5);
    EXPECT_TRUE(t.room(0).isMasterClient()) << "the host takes its room back";
    EXPECT_FALSE(t.table(0).noInternetPanel->activeSelf());
    EXPECT_EQ(t.table(0).match.vornPlayers.size(), 2u);
    // Starting the match shows that the returned host can do more than sit in the room: its start
    // must still reach the guest.
    t.table(0).PlayWithFriends();
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).match.IsGameStarted; }, 5));
}

TEST(Departures, aPrivateHostWhoseConnectionDropsAfterTheStartSeesNoInternetAndABotFinishesForIt) {
    MultiClientTable t;
    ASSERT_TRUE(t.startPrivateMatch(2));
    Drivers drivers(t);
    drivers.add();
    // Lets the running match get under way, so that the connection is lost during play and not
    // around the deal.
    t.advance(3);
    const int32_t host = t.table(0).localId();
    const int seat = t.table(1).match.seatOf(host);
    t.drop(0);
    t.advance(0.2);
    EXPECT_TRUE(t.table(0).noInternetPanel->activeSelf());
    // Once a match has started the seat is kept and a bot takes it, in contrast to a waiting room,
    // where the list of players shrinks.
    EXPECT_EQ(t.table(1).match.vornPlayers[static_cast<size_t>(seat)], vorn::BOT_PLAYER_1_ID + 10 * seat);
    EXPECT_TRUE(t.room(1).isMasterClient());
    ASSERT_TRUE(finishes(t)) << failuresOf(t);
    EXPECT_TRUE(t.table(1).match.IsGameOver);
}

TEST(GiveUp, theDialogNamesTheStakeOf500AndLeavingHandsTheSeatToABot) {
    TableOptions o;
    // Set while the client is being built, before any match starts, so that the stake taken at the
    // start and the amount named in the dialog are both 500.
    o.onClientBuilt = [](int, PhotonManager& pm) {
        if (auto* lm = pm.context().instance<LevelManager>()) lm->gameBet = 500;
    };
    MultiClientTable t(o);
    ASSERT_TRUE(t.startQuickMatch(2));
    ASSERT_TRUE(t.runUntil([&] { return t.table(1).match.IsGameStarted; }, 40));
    t.advance(1);
    Context& ctx = t.context(1);
    bool menuLoaded = false;
    // Registering the scene under this name is how the test notices that giving up goes to the
    // menu; the handler does nothing but set the flag.
    ctx.scenes().registerScene("menu", [&menuLoaded](Context&) { menuLoaded = true; });
    // The fallback is the default balance, so if no stake had been written the value would be the
    // full default and the next check would fail.
    const int32_t coins = ctx.prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT);
    EXPECT_EQ(coins, prefkeys::COINS_DEFAULT - 500) << "the stake went at the start";
    PhotonManager& pm = t.table(1);
    const int32_t leaver = pm.localId();
    const int seat = t.table(0).match.seatOf(leaver);
    {
        // These handlers are called by the test and not from client 1's own frame, so its context
        // is made current for the length of the block.
        ContextScope scope(ctx);
        pm.OnMenuClick();
        EXPECT_TRUE(pm.quitMenuPanel->activeSelf());
        EXPECT_EQ(pm.quitMenuText->text, "Give Up");
        pm.OnMenuQuitClick();
        EXPECT_FALSE(pm.quitMenuPanel->activeSelf());
        ASSERT_TRUE(pm.quitPanel->activeSelf());
        EXPECT_EQ(pm.quitMessage->text, "Do you want to Give Up?");
        EXPECT_EQ(pm.quitSubMessage->text, "You will lose 500 bet coins");
        EXPECT_EQ(pm.quitButton->text, "Give Up");
        // Cancelling comes first, to show that it closes the dialog and leaves the match alone;
        // the dialog is then opened again for the real departure.
        pm.QuitCancelClicked();
        EXPECT_FALSE(pm.quitPanel->activeSelf());
        pm.QuitGame();
        // `QuitOkClicked` takes the client out of its room by itself, not through `t.leave`. The
        // table is therefore told beforehand that this client is going on purpose.
        t.markDeparted(1);
        pm.QuitOkClicked();
        EXPECT_FALSE(t.room(1).inRoom());
    }
    t.advance(0.2);
    EXPECT_TRUE(menuLoaded);
    // Compared with the balance after the stake, not with the default: the 500 must be neither
    // refunded nor taken a second time.
    EXPECT_EQ(ctx.prefs().getInt(prefkeys::COINS, 0), coins) << "giving up returns nothing";
    const int32_t bot = vorn::BOT_PLAYER_1_ID + 10 * seat;
    EXPECT_EQ(t.table(0).match.vornPlayers[static_cast<size_t>(seat)], bot);
    EXPECT_EQ(t.table(0).getPlayerName(bot), "Player 2");
}

TEST(GiveUp, beforeTheStartTheDialogKeepsTheScenesTexts) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(1));
    PhotonManager& pm = t.table(0);
    // The texts are remembered before any dialog opens, so the comparison holds whatever wording
    // the scene brings.
    const std::string message = pm.quitMessage->text, sub = pm.quitSubMessage->text;
    {
        ContextScope scope(t.context(0));
        pm.OnMenuClick();
        EXPECT_NE(pm.quitMenuText->text, "Give Up");
        pm.OnMenuOutsideClick();
        EXPECT_FALSE(pm.quitMenuPanel->activeSelf());
        pm.QuitGame();
    }
    EXPECT_TRUE(pm.quitPanel->activeSelf());
    EXPECT_EQ(pm.quitMessage->text, message);
    EXPECT_EQ(pm.quitSubMessage->text, sub);
    EXPECT_NE(pm.quitSubMessage->text.find("bet coins"), 0u);
}

}  // namespace
}  // namespace tablaro

namespace tablaro {
namespace {

// The parameter is the number of seats, and people fill them all. Bots therefore come into these
// matches just as replacements.
class DepartureRuns : public ::testing::TestWithParam<int> {};

// Every seat count with people leaving, dropping and letting their time run out.
TEST_P(DepartureRuns, seededMatchesWithLeavesDropsAndTimeOutsEndWithAWinnerAndEqualCopies) {
    MatchSimOptions o;
    o.seats = GetParam();
    o.humans = o.seats;
    o.matches = 150;
    // The seat count goes into the seed, so the three suites start from 502, 503 and 504 and a
    // failing one can be repeated alone.
    o.seed = 500 + GetParam();
    o.threads = 2;
    o.leaveRate = 0.05;
    o.dropRate = 0.05;
    o.idleRate = 0.05;
    MatchSimReport report = runMatches(o);
    EXPECT_EQ(report.failures(), 0) << matchSummaryLine(report);
    const DepartureCounts d = departureCounts(report);
    // These four guard the test itself. With low rates a run could pass without one departure, and
    // zero here would mean that the case was not exercised.
    EXPECT_GT(d.leaves, 0);
    EXPECT_GT(d.drops, 0);
    EXPECT_GT(d.timeOuts, 0);
    EXPECT_GT(d.handOvers, 0);
    for (const auto& r : report.records) {
        EXPECT_GE(r.winner, 0) << "seed " << r.seed << ": " << r.failure;
        // With two seats at most one person may go. Time-outs are not counted, because a person
        // who lets the time run out is still at the table.
        EXPECT_LE(r.leaves + r.drops, o.humans - 1) << "one person stays to the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Seats, DepartureRuns, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace tablaro

namespace tablaro {
namespace {

using testing::midMatchState;
using testing::MidMatch;

// A colour takes 25 ids: one zero, then two of each other value. The result is the first of the
// pair, so value 5 of colour c gives 25 * c + 9 and its twin would be 25 * c + 10. Black gives 100
// for the plain wild card and 104 for any other value.
int32_t card(VornCardColor c, VornCardValue v) {
    if (c == BLACK) return v == WILD_CARD ? 100 : 104;
    return 25 * c + (v == ZERO ? 0 : 2 * v - 1);
}

// All green, a colour that no hand dealt in this block holds, so a drawn card can neither double a
// card in a hand nor be mistaken for one.
const std::vector<int32_t> PILE = {card(GREEN, ONE), card(GREEN, TWO), card(GREEN, THREE), card(GREEN, FOUR),
                                   card(GREEN, FIVE), card(GREEN, SIX), card(GREEN, SEVEN), card(GREEN, EIGHT)};

// Whether client i applied, from position `from`, an accepted event of `code` sent by `sender`.
bool appliedFrom(MultiClientTable& t, int i, uint8_t code, int32_t sender, size_t from) {
    // Unlike `actsFor` this looks at the sender, since the tests that use it ask which client
    // raised the event, and so who did the master's work.
    const auto& log = t.applied(i);
    for (size_t k = from; k < log.size(); ++k)
        if (log[k].accepted && log[k].code == code && log[k].sender == sender) return true;
    return false;
}

struct Pending : ::testing::Test {
    MidMatch mid{3};
    int32_t a = 0, b = 0, c = 0;
    void SetUp() override {
        ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
        // Client i sits at seat i, so a, b and c are the ids of clients 0, 1 and 2, with client 0
        // as master.
        a = mid.id(0), b = mid.id(1), c = mid.id(2);
        setMoving(0);
    }
    // Replaces the whole state, not just the turn: a second call deals the same hands again with
    // another seat to move. The red five on top takes the five of b or c, and a holds a 104.
    void setMoving(int seat) {
        mid.set(midMatchState({a, b, c},
                              {{104, card(BLUE, ONE), card(YELLOW, TWO)},
                               {card(YELLOW, FIVE), card(YELLOW, SIX)},
                               {card(BLUE, FIVE), card(BLUE, SIX)}},
                              PILE, card(RED, FIVE), seat));
    }
    // Runs after every test of the fixture, so a failure recorded by any client counts even where
    // the test did not look for it.
    void TearDown() override { EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table()); }
    // Calls made from the test belong to no client's frame. The scope makes client i current while
    // `fn` runs, so what `fn` raises is done as that client.
    void asClient(int i, const std::function<void(PhotonManager&)>& fn) {
        ContextScope scope(mid.table().context(i));
        fn(mid.pm(i));
    }
};

TEST_F(Pending, theChooserOfAWildBeginCardLeavingLetsTheBotChooseAtOnce) {
    setMoving(1);
    // The master asks b for a colour, which opens the picker on client 1. b leaves without
    // answering, so the question is still open when the bot takes the seat.
    asClient(0, [&](PhotonManager& pm) { pm.raise(vorn::CHOOSE_COLOR, b); });
    mid.settle(0.1);
    ASSERT_TRUE(mid.pm(1).colorPickerPanel->activeSelf());
    const size_t mark = mid.table().applied(0).size();
    mid.table().leave(1);
    // The sender must be a: the bot names the colour, but the master's client speaks for it.
    ASSERT_TRUE(mid.table().runUntil([&] { return appliedFrom(mid.table(), 2, vorn::COLOR_CHOOSEN, a, mark); }, 0.3));
    const auto chosen = testing::appliedContents(mid.table(), 2, vorn::COLOR_CHOOSEN);
    const auto& v = std::get<std::vector<int32_t>>(chosen.back());
    EXPECT_EQ(v[0], vorn::BOT_PLAYER_2_ID) << "the bot of the leaver's position";
    EXPECT_GE(v[1], RED);
    EXPECT_LE(v[1], BLUE);
    EXPECT_FALSE(mid.pm(2).match.isBeginWildCard);
}

TEST_F(Pending, aNewMasterAnswersTheDrawFourThatTheOldMasterLeftPendingForABot) {
    // b leaves first: the bot of seat 1 (40) is the draw four's target.
    mid.table().leave(1);
    mid.settle(0.1);
    // Sets by hand what laying this card needs, the draw-four flag and the chosen colour, and
    // sends the card afterwards, since the sending may rely on both.
    asClient(0, [&](PhotonManager& pm) {
        pm.isDrawFourWildCard = true;
        pm.match.vornPlayerSelectedColor = BLUE;
        pm.sendWildCards(104);
    });
    mid.settle(0.5);
    ASSERT_EQ(mid.pm(2).match.movingPlayer(), vorn::BOT_PLAYER_2_ID);
    // The master leaves while its bot is still thinking (5 to 9 s).
    const size_t mark = mid.table().applied(2).size();
    mid.table().leave(0);
    // Any of the three answers will do, as the bot decides for itself whether to challenge. What
    // matters is that c sent it, the only person left.
    auto answered = [&] {
        for (uint8_t code : {vorn::DRAW_FOUR_CARDS, vorn::DRAW_SIX_CARDS, vorn::NO_CHALLENGE})
            if (appliedFrom(mid.table(), 2, code, c, mark)) return true;
        return false;
    };
    // Ten seconds are more than the longest thinking time of nine, so the new master may begin a
    // full delay of its own and still pass.
    ASSERT_TRUE(mid.table().runUntil(answered, 10)) << failuresOf(mid.table());
    EXPECT_TRUE(mid.table().room(2).isMasterClient());
    // One and not two: b's earlier departure left the role where it was.
    EXPECT_EQ(mid.pm(2).masterHandOvers, 1);
}

TEST_F(Pending, aNewMasterAnnouncesTheTurnTheOldMasterLeftBeforeAnnouncing) {
    // b lays, and the master leaves in the same instant, before it could receive b's card.
    setMoving(1);
    // Announces b's turn by hand, as the master would. The highlight holds the player, the colour,
    // a 1 and the value.
    asClient(0, [&](PhotonManager& pm) {
        pm.raise(vorn::PLAYER_TURN, b);
        pm.raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{b, YELLOW, 1, FIVE});
    });
    mid.settle(0.1);
    const size_t mark = mid.table().applied(2).size();
    // No frame runs between this and the leave below, so the old master cannot answer the card
    // with the next turn.
    asClient(1, [&](PhotonManager& pm) { pm.sendVornCard(card(YELLOW, FIVE), nullptr); });
    mid.table().leave(0);
    ASSERT_TRUE(mid.table().runUntil(
        [&] {
            // Either remaining client may be the one to announce; the test asks that the turn
            // comes, not who holds the role.
            for (int32_t master : {b, c})
                if (appliedFrom(mid.table(), 2, vorn::PLAYER_TURN, master, mark)) return true;
            return false;
        },
        0.3))
        << failuresOf(mid.table());
    PhotonManager& pm = mid.pm(2);
    EXPECT_EQ(pm.match.movingPlayer(), c);
    EXPECT_EQ(pm.match.turnPlayerId, c);
    EXPECT_EQ(pm.match.highlights, (std::vector<int32_t>{c, YELLOW, 1, FIVE}))
        << "the card on top asks for its colour or value";
    // Checked on client 2, whose own player is c: the announcement must also open the turn for the
    // person sitting there.
    EXPECT_TRUE(pm.isVornPlayerTurn);
}


// Clients of one match lost in the same instant, the master among them (as
// when one process holding several of them dies), or a turn announced for a
// player whose loss the service has already passed on. `lays`: the seat in
// turn lays its card in that instant, so the next turn is still to be
// announced; otherwise the turn of `moving` was announced before. The bot of
// `botSeat` must be announced `announced` times from then on and must play,
// with no event refused on any client still there.
struct LostAtOnce {
    const char* name;
    // Seat numbers and client numbers are the same in these cases, so this also names the client
    // that lays the card.
    int moving;
    bool lays;
    // The order matters: losing the master first moves the role to a client that is lost right
    // after it, while the other order moves it once.
    std::vector<int> lost;  // clients lost, in this order
    int botSeat;
    // Zero when the lost player's turn had already been announced: the bot takes that turn over,
    // and a second announcement would be a mistake.
    int announced;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const LostAtOnce& c, std::ostream* os) { *os << c.name; }

struct ClientsLostAtOnce : ::testing::TestWithParam<LostAtOnce> {};

TEST_P(ClientsLostAtOnce, theBotInTheSeatToMoveIsAnnouncedOnceAndPlays) {
    const LostAtOnce& c = GetParam();
    MidMatch mid{3};
    ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
    MultiClientTable& t = mid.table();
    const std::vector<int32_t> seats = {mid.id(0), mid.id(1), mid.id(2)};
    // Every seat holds a card for the red five on top and for what the others lay.
    mid.set(midMatchState(seats,
                          {{card(RED, ONE), card(BLUE, ONE), card(YELLOW, TWO)},
                           {card(YELLOW, FIVE), card(RED, SIX), card(BLUE, SIX)},
                           {card(BLUE, FIVE), card(RED, TWO), card(YELLOW, SIX)}},
                          PILE, card(RED, FIVE), c.moving));
    const int32_t mover = seats[static_cast<size_t>(c.moving)];
    {
        // The turn is announced through client 0 in every case, since it is still the master here
        // and nobody has been lost yet.
        ContextScope scope(t.context(0));
        mid.pm(0).raise(vorn::PLAYER_TURN, mover);
        mid.pm(0).raise(vorn::HIGHLIGHT_CARD, std::vector<int32_t>{mover, RED, 1, FIVE});
    }
    mid.settle(0.1);
    ASSERT_EQ(mid.pm(2).match.turnPlayerId, mover);
    // The checks below run on these clients alone. The first serves as the watcher, because a lost
    // client's record stops growing.
    std::vector<int> present;
    for (int i = 0; i < 3; ++i)
        if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end()) present.push_back(i);
    std::vector<size_t> mark;
    std::vector<int> refused;
    for (int i = 0; i < 3; ++i) {
        mark.push_back(t.applied(i).size());
        // Refusals are compared with this earlier count and not with zero, so just those caused by
        // the loss matter.
        refused.push_back(testing::refusedCount(t, i));
    }
    if (c.lays) {
        // The first card of each hand fits the red five: red one by colour, yellow five and blue
        // five by value. The next seat can answer it in turn, as blue one does on blue five.
        const int32_t laid = mid.pm(c.moving).match.handOf(mover).front();
        ContextScope scope(t.context(c.moving));
        mid.pm(c.moving).sendVornCard(laid, nullptr);
    }
    // Dropped with no frame between the losses, nor between them and the card above. That is the
    // instant the case is about.
    for (int i : c.lost) t.drop(i);
    const int32_t bot = vorn::BOT_PLAYER_1_ID + 10 * c.botSeat;
    const int watcher = present.front();
    ASSERT_TRUE(t.runUntil([&] { return actsFor(t, watcher, bot, mark[static_cast<size_t>(watcher)]) > 0; }, 12))
        << "the table waits for bot " << bot << "; " << failuresOf(t);
    for (int i : present) {
        EXPECT_EQ(testing::refusedCount(t, i), refused[static_cast<size_t>(i)]) << "client " << i;
        // The announcements of the bot's turn before its act.
        int announced = 0;
        const auto& log = t.applied(i);
        for (size_t k = mark[static_cast<size_t>(i)]; k < log.size(); ++k) {
            // Counting ends at the bot's first act. The same bot is announced again in later
            // rounds, and those would spoil the count.
            if (log[k].accepted && isAct(log[k].code) && intArray(log[k].content)[0] == bot) break;
            if (log[k].accepted && log[k].code == vorn::PLAYER_TURN && intValue(log[k].content) == bot) ++announced;
        }
        EXPECT_EQ(announced, c.announced) << "client " << i;
        EXPECT_EQ(mid.pm(i).match.vornPlayers[static_cast<size_t>(c.botSeat)], bot);
    }
    // Each client judges the role for itself, so two could both believe they hold it, or none. The
    // sum over those present must be exactly one.
    int masters = 0;
    for (int i : present) masters += t.room(i).isMasterClient() ? 1 : 0;
    EXPECT_EQ(masters, 1);
    EXPECT_TRUE(t.ok()) << failuresOf(t);
}

// Seats 0, 1, 2 are clients 0 (the master), 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Departures, ClientsLostAtOnce,
    ::testing::Values(
        // The card before the master's own turn, and the master lost before its receipt.
        LostAtOnce{"masterAloneBeforeItsTurn", 2, true, {0}, 0, 1},
        LostAtOnce{"masterFirstBeforeTheMastersTurn", 2, true, {0, 1}, 0, 1},
        LostAtOnce{"masterSecondBeforeTheMastersTurn", 2, true, {1, 0}, 0, 1},
        // The master lays, and is lost with the next seat before it could announce that turn.
        LostAtOnce{"masterFirstBeforeTheOthersTurn", 0, true, {0, 1}, 1, 1},
        LostAtOnce{"masterSecondBeforeTheOthersTurn", 0, true, {1, 0}, 1, 1},
        // During an announced turn.
        LostAtOnce{"masterFirstDuringTheMastersTurn", 0, false, {0, 1}, 0, 0},
        LostAtOnce{"masterSecondDuringTheMastersTurn", 0, false, {1, 0}, 0, 0},
        LostAtOnce{"masterFirstDuringTheOthersTurn", 1, false, {0, 1}, 1, 0},
        LostAtOnce{"masterSecondDuringTheOthersTurn", 1, false, {1, 0}, 1, 0},
        // The master announces the next turn after the service passed on that player's loss.
        LostAtOnce{"theNextPlayerJustBeforeTheMasterAnnouncesHim", 1, true, {2}, 2, 1}),
    [](const ::testing::TestParamInfo<LostAtOnce>& i) { return std::string(i.param.name); });
}  // namespace
}  // namespace tablaro
