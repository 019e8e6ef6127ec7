// The room service's contract, run against every transport alike.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "room_harness.h"

namespace tablaro::rooms::testing {
namespace {

// The fields are visible, open, seat limit and time to live in milliseconds. A zero time to live
// removes the room with its last member.
const RoomOptions PUBLIC4{true, true, 4, 0};
// Hidden but open, so it can be entered by name and not by random join. Seat limit 0 means no
// limit, and 120000 keeps the empty room for two minutes.
const RoomOptions PRIVATE{false, true, 0, 120000};

class RoomContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        t = makeTransport(GetParam());
        ASSERT_TRUE(t);
    }

    // Waits for the answer to a room operation: true when the probe entered a room.
    bool entered(Probe& p) {
        // Failures are compared with the number already seen for this probe, not with zero.
        // Otherwise a probe that had failed once would seem answered at once on its next try.
        EXPECT_TRUE(t->pumpUntil([&] {
            return p->inRoom() || p.count("joinFailed") + p.count("createFailed") +
                                          p.count("joinRandomFailed") > failuresSeen[&p];
        }));
        // Must be brought up to date after every wait: a probe whose first join failed has 1 here,
        // so its next wait ends on entering or on a second failure.
        failuresSeen[&p] = p.count("joinFailed") + p.count("createFailed") + p.count("joinRandomFailed");
        return p->inRoom();
    }
    Probe& create(const std::string& name, RoomOptions o, const std::string& version = "v1") {
        Probe& p = t->add(version);
        p->createRoom(name, o);
        EXPECT_TRUE(entered(p)) << "could not create " << name;
        return p;
    }
    Probe& join(const std::string& name, const std::string& version = "v1") {
        Probe& p = t->add(version);
        p->joinRoom(name);
        EXPECT_TRUE(entered(p)) << "could not join " << name;
        return p;
    }
    // Unlike `create` and `join` this does not expect success, because several tests want the
    // search to fail; the caller checks `inRoom`.
    Probe& joinRandom(int maxPlayers) {
        Probe& p = t->add();
        p->joinRandomRoom(maxPlayers);
        entered(p);
        return p;
    }
    // Waits for a "left" in the probe's log. A probe that leaves several times needs its log
    // cleared in between, or an old entry answers for the new leave.
    bool leave(Probe& p) {
        p->leaveRoom();
        return t->pumpUntil([&] { return p.saw("left"); });
    }

    std::unique_ptr<Transport> t;
    std::map<Probe*, int> failuresSeen;
};

TEST_P(RoomContract, aConnectedClientIsToldOnceAndIsInNoRoom) {
    Probe& p = t->add();
    EXPECT_EQ(p.count("connected"), 1);
    EXPECT_TRUE(p->isConnected());
    EXPECT_FALSE(p->inRoom());
    // Outside a room both ids are -1, so comparing the two ids alone would make a client look like
    // its own master; `inRoom` has to be asked as well.
    EXPECT_EQ(p->localPlayerId(), -1);
    EXPECT_EQ(p->masterClientId(), -1);
}

TEST_P(RoomContract, randomJoinFillsTheOldestVisibleOpenRoomFirst) {
    Probe& a = create("older", PUBLIC4);
    Probe& b = create("newer", PUBLIC4);
    // The creator and three joiners make four, the seat limit. The fifth person is the first who
    // has to go to the newer room.
    for (int i = 0; i < 3; ++i) {
        Probe& p = joinRandom(4);
        ASSERT_TRUE(p->inRoom());
        EXPECT_EQ(p->roomName(), "older") << "joiner " << i;
    }
    // Makes sure the room has counted all four before the next search.
    ASSERT_TRUE(t->pumpUntil([&] { return a->playerCount() == 4; }));
    Probe& fifth = joinRandom(4);
    ASSERT_TRUE(fifth->inRoom());
    EXPECT_EQ(fifth->roomName(), "newer");
    ASSERT_TRUE(t->pumpUntil([&] { return b->playerCount() == 2; }));
}

struct FilterCase {
    const char* what;
    RoomOptions options;
    // The seat limit asked for. Zero takes any limit, while 4 does not match a room that has no
    // limit at all.
    int requested;
    bool found;
};

TEST_P(RoomContract, randomJoinHonoursSeatLimitVisibilityAndOpenness) {
    const FilterCase cases[] = {
        {"invisible room", {false, true, 4, 0}, 4, false},
        {"closed room", {true, false, 4, 0}, 4, false},
        {"other seat limit", {true, true, 3, 0}, 4, false},
        {"room without seat limit", {true, true, 0, 0}, 4, false},
        {"matching room", {true, true, 4, 0}, 4, true},
        {"any seat limit", {true, true, 3, 0}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = makeTransport(GetParam());
        // The helpers work on the member `t`, so each case's transport is swapped in. A room from
        // an earlier case could otherwise be found and spoil a case that expects none.
        std::swap(t, fresh);
        failuresSeen.clear();  // probes of the last transport are gone; addresses recur
        create(c.what, c.options);
        Probe& seeker = joinRandom(c.requested);
        EXPECT_EQ(seeker->inRoom(), c.found);
        if (c.found) {
            EXPECT_EQ(seeker->roomName(), c.what);
        } else {
            EXPECT_TRUE(seeker.saw("joinRandomFailed:no such room"));
        }
        // Puts the original back; the case's transport is destroyed when `fresh` goes out of
        // scope, and its probes with it.
        std::swap(t, fresh);
    }
}

TEST_P(RoomContract, aFullRoomIsSkippedByRandomJoin) {
    Probe& a = create("pair", {true, true, 2, 0});
    joinRandom(2);
    ASSERT_TRUE(t->pumpUntil([&] { return a->playerCount() == 2; }));
    Probe& third = joinRandom(2);
    EXPECT_FALSE(third->inRoom());
    EXPECT_TRUE(third.saw("joinRandomFailed:no such room"));
}

TEST_P(RoomContract, aPrivateRoomIsJoinedByItsCodeWithReasonsForEveryFailure) {
    Probe& host = create("1234", {false, true, 2, 120000});
    Probe& guest = join("1234");
    EXPECT_EQ(guest->roomName(), "1234");
    EXPECT_FALSE(guest->roomOptions().isVisible);
    EXPECT_EQ(guest->playerCount(), 2);

    // One probe makes all the failing attempts, which also shows that a refusal leaves it able to
    // try again.
    Probe& late = t->add();
    late->joinRoom("1234");
    EXPECT_FALSE(entered(late));
    EXPECT_TRUE(late.saw("joinFailed:room full"));

    late->joinRoom("9999");
    EXPECT_FALSE(entered(late));
    EXPECT_TRUE(late.saw("joinFailed:no such room"));

    // The guest has to go first: with both seats taken, the refusal could be for a full room and
    // would say nothing about the closed one.
    ASSERT_TRUE(leave(guest));
    host->setRoomOpen(false);
    // The change counts once the service has sent it back. Joining before that could still find
    // the room open.
    ASSERT_TRUE(t->pumpUntil([&] { return host.saw("options"); }));
    EXPECT_FALSE(host->roomOptions().isOpen);
    late->joinRoom("1234");
    EXPECT_FALSE(entered(late));
    EXPECT_TRUE(late.saw("joinFailed:room closed"));
}

TEST_P(RoomContract, creatingATakenNameFails) {
    create("5555", PRIVATE);
    Probe& second = t->add();
    // Creating is strict about the name and fails where `joinOrCreateRoom` would enter the
    // existing room.
    second->createRoom(std::string("5555"), PRIVATE);
    EXPECT_FALSE(entered(second));
    EXPECT_TRUE(second.saw("createFailed:creation failed"));
}

TEST_P(RoomContract, serviceChosenNamesAreDistinct) {
    Probe& a = t->add();
    // No name given: the service picks one, and the client learns it from `roomName` after
    // entering.
    a->createRoom(std::nullopt, PUBLIC4);
    ASSERT_TRUE(entered(a));
    Probe& b = t->add();
    b->createRoom(std::nullopt, PUBLIC4);
    ASSERT_TRUE(entered(b));
    EXPECT_FALSE(a->roomName().empty());
    EXPECT_NE(a->roomName(), b->roomName());
    EXPECT_TRUE(a.saw("created"));
}

TEST_P(RoomContract, anEmptyPrivateRoomLivesForItsTimeToLiveThenGoes) {
    Probe& host = t->add();
    host->joinOrCreateRoom("4242", PRIVATE);
    ASSERT_TRUE(entered(host));
    ASSERT_TRUE(leave(host));

    // 100 of the 120 seconds pass with nobody inside, so the name must still lead to the room.
    t->advance(100);  // within the two minutes
    Probe& back = join("4242");
    EXPECT_EQ(back->masterClientId(), back->localPlayerId()) << "the first of an empty room is master";
    ASSERT_TRUE(leave(back));

    // One second more than the time to live, counted after the second time the room emptied.
    t->advance(121);
    back->joinRoom("4242");
    EXPECT_FALSE(entered(back));
    EXPECT_TRUE(back.saw("joinFailed:no such room"));
}

TEST_P(RoomContract, aRoomWithoutTimeToLiveGoesWithItsLastMember) {
    Probe& host = create("room-a", PUBLIC4);
    ASSERT_TRUE(leave(host));
    // The same client asks again at once, with no time advanced, so the room must have gone with
    // the departure itself.
    host->joinRoom("room-a");
    EXPECT_FALSE(entered(host));
    EXPECT_TRUE(host.saw("joinFailed:no such room"));
}

TEST_P(RoomContract, twoCreatorsOfOneNameShareTheRoom) {
    Probe& first = t->add();
    first->joinOrCreateRoom("7777", PRIVATE);
    ASSERT_TRUE(entered(first));
    Probe& second = t->add();
    second->joinOrCreateRoom("7777", PRIVATE);
    ASSERT_TRUE(entered(second));
    // Exactly one of the two is told that it created the room. The other entered an existing one,
    // though both made the same call.
    EXPECT_TRUE(first.saw("created"));
    EXPECT_FALSE(second.saw("created"));
    ASSERT_TRUE(t->pumpUntil([&] { return first->playerCount() == 2; }));
    EXPECT_TRUE(first->isMasterClient());

    // The second host takes the master role, as a private host does.
    ASSERT_TRUE(second->setMasterClient(second->localPlayerId()));
    // Both must be told, the one who took the role and the one who lost it, since each client's
    // `isMasterClient` follows from what it has received.
    std::string line = "master:" + std::to_string(second->localPlayerId());
    ASSERT_TRUE(t->pumpUntil([&] { return first.saw(line) && second.saw(line); }));
    EXPECT_TRUE(second->isMasterClient());
    EXPECT_FALSE(first->isMasterClient());
}

TEST_P(RoomContract, onlyTheMasterHandsTheRoleToAnotherMember) {
    Probe& a = create("hand", PUBLIC4);
    Probe& b = join("hand");
    Probe& c = join("hand");
    // b must know c as a member first, or the refusal below could just mean that the id was
    // unknown to b.
    ASSERT_TRUE(t->pumpUntil([&] { return a->playerCount() == 3 && b->playerCount() == 3; }));
    // A member may take the role for itself, as the test before shows, but may not give it to a
    // third one. That is left to the master.
    EXPECT_FALSE(b->setMasterClient(c->localPlayerId()));
    ASSERT_TRUE(a->setMasterClient(c->localPlayerId()));
    std::string line = "master:" + std::to_string(c->localPlayerId());
    ASSERT_TRUE(t->pumpUntil([&] { return a.saw(line) && b.saw(line) && c.saw(line); }));
    EXPECT_TRUE(c->isMasterClient());
}

TEST_P(RoomContract, membersAreListedInJoinOrderWithNamesAndPictures) {
    Probe& a = t->add();
    // Name and picture are set before entering, so they have to travel with the entry and not as a
    // later change.
    a->setNickName("Ana");
    a->setCustomProperty("pic", "Empty:3");
    a->createRoom(std::string("order"), PUBLIC4);
    ASSERT_TRUE(entered(a));
    Probe& b = t->add();
    b->setNickName("Bo");
    b->setCustomProperty("pic", "Empty:-1");
    b->joinRoom("order");
    ASSERT_TRUE(entered(b));
    ASSERT_TRUE(t->pumpUntil([&] { return a->playerCount() == 2; }));
    // Compared on both sides: a learned of b by its arrival, while b received a as part of a room
    // that already existed.
    for (Probe* p : {&a, &b}) {
        const auto& ms = (*p)->members();
        ASSERT_EQ(ms.size(), 2u);
        EXPECT_EQ(ms[0].nickName, "Ana");
        EXPECT_EQ(ms[0].customProperties.at("pic"), "Empty:3");
        EXPECT_EQ(ms[1].nickName, "Bo");
        EXPECT_EQ(ms[1].customProperties.at("pic"), "Empty:-1");
    }
    // A change while in the room reaches everybody.
    b->setCustomProperty("pic", "1234567");
    ASSERT_TRUE(t->pumpUntil([&] { return a.count("props:") == 1; }));
    EXPECT_EQ(a->findMember(b->localPlayerId())->customProperties.at("pic"), "1234567");
}

TEST_P(RoomContract, theMasterSwitchIsReportedBeforeTheDepartureAndGoesToTheEarliest) {
    Probe& a = create("hand-over", PUBLIC4);
    Probe& b = join("hand-over");
    Probe& c = join("hand-over");
    Probe& d = join("hand-over");
    // Kept now because a client that has left no longer reports its old id, and the log lines
    // below are built from these.
    int ida = a->localPlayerId(), idb = b->localPlayerId(), idc = c->localPlayerId(), idd = d->localPlayerId();
    ASSERT_TRUE(t->settle(d));

    ASSERT_TRUE(leave(a));
    for (Probe* p : {&b, &c, &d}) {
        ASSERT_TRUE(t->settle(*p));
        auto& log = p->roomLog;
        // A missing line gives `end()`, which would upset the comparison of positions, so both are
        // checked before the order is.
        auto m = std::find(log.begin(), log.end(), "master:" + std::to_string(idb));
        auto l = std::find(log.begin(), log.end(), "playerLeft:" + std::to_string(ida));
        ASSERT_NE(m, log.end());
        ASSERT_NE(l, log.end());
        EXPECT_LT(m, l) << "master switch must come first";
        EXPECT_EQ((*p)->masterClientId(), idb);
    }
    // c takes the role, then leaves: it falls to b, who joined before d.
    ASSERT_TRUE(c->setMasterClient(idc));
    // d must have seen c as master before c leaves, so that the last two lines of its log belong
    // to the departure alone.
    ASSERT_TRUE(t->pumpUntil([&] { return d.saw("master:" + std::to_string(idc)); }));
    ASSERT_TRUE(leave(c));
    ASSERT_TRUE(t->settle(d));
    EXPECT_EQ(d->masterClientId(), idb);
    EXPECT_EQ(b->masterClientId(), idb);
    // The last two lines must be the switch and then the departure, with nothing between or after
    // them.
    std::vector<std::string> tail(d.roomLog.end() - 2, d.roomLog.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"master:" + std::to_string(idb), "playerLeft:" + std::to_string(idc)}));
    EXPECT_EQ(d->playerCount(), 2);
    (void)idd;
}

TEST_P(RoomContract, everyMemberSeesEventsAndMembershipInOneOrder) {
    Probe& a = create("order-all", PUBLIC4);
    Probe& b = join("order-all");
    Probe& c = join("order-all");
    Probe& d = join("order-all");
    ASSERT_TRUE(t->settle(a));
    // Members who entered at different times have logged different arrivals. Clearing the logs
    // leaves just what all of them see from here on.
    for (Probe* p : {&a, &b, &c, &d}) p->roomLog.clear();

    std::vector<Probe*> senders{&a, &b, &c, &d};
    for (int round = 0; round < 30; ++round) {
        for (size_t k = 0; k < senders.size(); ++k) {
            // The first sender changes from round to round, so the order in the log cannot come
            // from a fixed order of sending.
            Probe& s = *senders[(round + k) % senders.size()];
            // b has sent for rounds 0 to 14 and is silent from 15 on, the round at whose end it
            // leaves.
            if (round >= 15 && &s == &b) continue;
            s->raiseEvent(33, std::vector<int32_t>{s->localPlayerId(), round});
        }
        if (round == 15) b->leaveRoom();   // b's departure falls among the events
        if (round % 3 == 0) t->serviceAll();  // deliveries interleave with sending
    }
    ASSERT_TRUE(t->pumpUntil([&] { return b.saw("left"); }));
    ASSERT_TRUE(t->settle(a));
    ASSERT_TRUE(t->settle(c));
    ASSERT_TRUE(t->settle(d));
    ASSERT_TRUE(t->settle(a));
    EXPECT_EQ(a.roomLog, c.roomLog);
    EXPECT_EQ(a.roomLog, d.roomLog);
    // 60 events while b takes part, 45 from the other three and one departure make 106. b was not
    // the master, so no switch is logged.
    EXPECT_EQ(a.roomLog.size(), 15u * 4 + 15u * 3 + 1u);  // events plus b's departure

    // Each sender's events arrive in its own order.
    for (Probe* s : {&a, &c, &d}) {
        int last = -1;
        std::string prefix = "event:33:" + std::to_string((*s)->localPlayerId()) + ":";
        for (const auto& l : a.roomLog) {
            if (l.rfind(prefix, 0) != 0) continue;
            // The round is the last number of the line. It must rise strictly, so a repeated event
            // would fail as well as one out of order.
            int round = std::stoi(l.substr(l.rfind(' ') + 1));
            EXPECT_GT(round, last);
            last = round;
        }
    }
}

TEST_P(RoomContract, manyRoomsAtOnceEachKeepItsOneOrderAndTheSendersStamps) {
    // Rooms of four side by side (on a server of several threads they live on
    // different ones), every member sending while the others do.
    constexpr int ROOMS = 24;
    // The first member of each room is its creator; the pointers refer to probes kept by the
    // transport.
    std::vector<std::vector<Probe*>> rooms(ROOMS);
    for (int r = 0; r < ROOMS; ++r) {
        const std::string name = "many-" + std::to_string(r);
        rooms[r].push_back(&create(name, PUBLIC4));
        for (int k = 0; k < 3; ++k) rooms[r].push_back(&join(name));
    }
    for (auto& room : rooms) {
        ASSERT_TRUE(t->settle(*room[0]));
        for (Probe* p : room) p->roomLog.clear();
    }
    for (int round = 0; round < 12; ++round) {
        for (int r = 0; r < ROOMS; ++r) {
            for (size_t k = 0; k < 4; ++k) {
                // The turn to send first rotates here too, and the rooms take turns within a
                // round, so their events are mixed on the way.
                Probe& s = *rooms[r][(round + k) % 4];
                // The content carries the sender's own id and the room: the stamp must match it.
                s->raiseEvent(34, std::vector<int32_t>{s->localPlayerId(), r, round});
            }
        }
        // Deliveries run in between, while later rounds are still to be sent.
        if (round % 4 == 0) t->serviceAll();
    }
    for (auto& room : rooms) {
        for (Probe* p : room) ASSERT_TRUE(t->settle(*p));
    }
    for (int r = 0; r < ROOMS; ++r) {
        const auto& first = rooms[r][0]->roomLog;
        // The order may differ from room to room, but within one room all four logs must be equal.
        for (size_t k = 1; k < 4; ++k) EXPECT_EQ(rooms[r][k]->roomLog, first) << "room " << r << ", member " << k;
        std::map<std::string, int> lastRound;
        int events = 0;
        for (const auto& line : first) {
            if (line.rfind("event:34:", 0) != 0) continue;
            ++events;
            // "event:34:<stamp>:array <claimed id> <room> <round>"
            std::istringstream in(line.substr(9));
            std::string stamp, kind;
            // The stamp is the text up to the first colon after "event:34:", which is nine
            // characters long. It comes from the service, the claimed id from the content.
            std::getline(in, stamp, ':');
            int claimed = -1, room = -1, round = -1;
            in >> kind >> claimed >> room >> round;
            EXPECT_EQ(stamp, std::to_string(claimed)) << line;
            EXPECT_EQ(room, r) << "an event of another room: " << line;
            auto it = lastRound.find(stamp);
            if (it != lastRound.end()) {
                EXPECT_GT(round, it->second) << "out of its sender's order: " << line;
            }
            lastRound[stamp] = round;
        }
        // Twelve rounds of four senders make 48. The checks in the loop would pass on an empty
        // log, so the count shows that nothing was lost.
        EXPECT_EQ(events, 12 * 4) << "room " << r;
    }
}

TEST_P(RoomContract, everyContentKindArrivesIntactWithTheSenderStamped) {
    Probe& a = create("kinds", PUBLIC4);
    Probe& b = join("kinds");
    const std::vector<EventContent> contents{std::monostate{}, int32_t{-999},
                                             std::vector<int32_t>{30, 1, 2, 107}, std::vector<int32_t>{},
                                             std::string("VORN:7"), std::string("")};
    // All go out under one code, one after the other, so the comparison below checks their order
    // as well as their contents.
    for (const auto& c : contents) ASSERT_TRUE(b->raiseEvent(49, c));
    ASSERT_TRUE(t->settle(b));
    ASSERT_TRUE(t->settle(a));
    std::vector<std::string> expected;
    for (const auto& c : contents) {
        expected.push_back("event:49:" + std::to_string(b->localPlayerId()) + ":" + describe(c));
    }
    EXPECT_EQ(a.eventsOnly(), expected);
    // The sender gets its own events back through the room, in the same form as everybody else.
    EXPECT_EQ(b.eventsOnly(), expected);
}

TEST_P(RoomContract, theSenderIdIsTheServicesNotTheClaimants) {
    Probe& a = create("stamp", PUBLIC4);
    Probe& b = join("stamp");
    // b claims in the content to be a, and a bot; the stamp still says b.
    b->raiseEvent(33, std::vector<int32_t>{a->localPlayerId(), 5});
    b->raiseEvent(44, std::vector<int32_t>{a->localPlayerId(), 40, 0});
    ASSERT_TRUE(t->settle(b));
    for (const auto& l : a.eventsOnly()) {
        // Skips the nine characters of "event:33:" and takes the id with its colon. The colon
        // matters: without it id 1 would also match the start of 12.
        EXPECT_EQ(l.substr(0, 9 + std::to_string(b->localPlayerId()).size() + 1).substr(9),
                  std::to_string(b->localPlayerId()) + ":")
            << l;
    }
    // Without the count the loop above would pass if no event had arrived.
    EXPECT_EQ(a.eventsOnly().size(), 2u);
}

TEST_P(RoomContract, clientsOfDifferentVersionsNeverMeet) {
    create("shared-name", PUBLIC4, "v1");
    Probe& other = t->add("v2");
    other->joinRandomRoom(4);
    EXPECT_FALSE(entered(other));
    EXPECT_TRUE(other.saw("joinRandomFailed:no such room"));
    other->joinRoom("shared-name");
    EXPECT_FALSE(entered(other));
    EXPECT_TRUE(other.saw("joinFailed:no such room"));
    // The name is taken under v1 and still free under v2: names are kept apart by version, and the
    // new room has one member.
    other->createRoom(std::string("shared-name"), PUBLIC4);
    EXPECT_TRUE(entered(other));
    EXPECT_EQ(other->playerCount(), 1);
}

TEST_P(RoomContract, humanIdsNeverTakeBotIdsNorRepeat) {
    // No seat limit, and the host stays inside, so the room lives on while the guest comes and
    // goes.
    Probe& host = create("ids", {true, true, 0, 0});
    std::set<int> seen{host->localPlayerId()};
    Probe& guest = t->add();
    // Ids that simply counted upwards would pass the bots' 30 to 60 within this many entries.
    for (int i = 0; i < 65; ++i) {
        guest->joinRoom("ids");
        ASSERT_TRUE(entered(guest));
        int id = guest->localPlayerId();
        EXPECT_FALSE(isReservedPlayerId(id)) << id;
        EXPECT_TRUE(seen.insert(id).second) << "id " << id << " handed out twice";
        ASSERT_TRUE(leave(guest));
        // Removes the old "left", so that the next round's leave waits for its own notice.
        guest.log.clear();
        if (i % 20 == 19) t->advance(2);  // stay within the request rate
    }
}

TEST_P(RoomContract, operationsOutsideTheirStateFailWithAReason) {
    Probe& p = t->add();
    // These are refused on the spot by their return value, whereas room operations report failure
    // later through a notification.
    EXPECT_FALSE(p->raiseEvent(1, 1));
    EXPECT_FALSE(p->leaveRoom());
    EXPECT_FALSE(p->setMasterClient(1));
    p->createRoom(std::string("busy"), PUBLIC4);
    ASSERT_TRUE(entered(p));
    p->joinRoom("other");
    EXPECT_TRUE(t->pumpUntil([&] { return p.saw("joinFailed:invalid request"); }));
    // The refused join must not cost the client the room it is in.
    EXPECT_EQ(p->roomName(), "busy");

    p->disconnect();
    ASSERT_TRUE(t->pumpUntil([&] { return p.count("disconnected") == 1; }));
    EXPECT_FALSE(p->inRoom());
    p->joinRandomRoom(4);
    ASSERT_TRUE(t->pumpUntil([&] { return p.saw("joinRandomFailed:not connected"); }));
}

TEST_P(RoomContract, aLeaverIsSeenByTheOthersAndCanComeBack) {
    Probe& a = create("again", PUBLIC4);
    Probe& b = join("again");
    int first = b->localPlayerId();
    ASSERT_TRUE(leave(b));
    ASSERT_TRUE(t->pumpUntil([&] { return a.saw("playerLeft:" + std::to_string(first)); }));
    EXPECT_FALSE(b->inRoom());
    // The member list is emptied on leaving, so nothing of the old room is carried into the next.
    EXPECT_TRUE(b->members().empty());
    b->joinRoom("again");
    ASSERT_TRUE(entered(b));
    // Coming back makes a new member with a new id; anything kept under the old id no longer
    // refers to this client.
    EXPECT_NE(b->localPlayerId(), first);
    EXPECT_EQ(b->playerCount(), 2);
}

TEST_P(RoomContract, aDisconnectedClientLeavesItsRoomAndMayReconnect) {
    Probe& a = create("drop", PUBLIC4);
    Probe& b = join("drop");
    int idb = b->localPlayerId();
    b->disconnect();
    ASSERT_TRUE(t->pumpUntil([&] { return a.saw("playerLeft:" + std::to_string(idb)); }));
    EXPECT_EQ(b.count("disconnected:"), 1);
    EXPECT_FALSE(b.saw("left")) << "a disconnect is no leave notification";
    ASSERT_TRUE(b->connect("v1"));
    // The second "connected" belongs to the new connection. Joining has to wait for it, as a
    // client that is not connected is refused.
    ASSERT_TRUE(t->pumpUntil([&] { return b.count("connected") == 2; }));
    b->joinRoom("drop");
    EXPECT_TRUE(entered(b));
}

TEST_P(RoomContract, oversizedContentIsRefusedAndTheConnectionStays) {
    Probe& a = create("big", PUBLIC4);
    Probe& b = join("big");
    // The call itself returns true: the refusal arrives afterwards as an error, so the return
    // value does not mean that the room received the event.
    ASSERT_TRUE(b->raiseEvent(111, std::string(9000, 'x')));
    ASSERT_TRUE(t->pumpUntil([&] { return b.saw("error:limit exceeded"); }));
    b->raiseEvent(111, std::string("fits"));
    ASSERT_TRUE(t->settle(b));
    // Just the small event may be there, which shows that the large one was dropped whole and not
    // cut short.
    EXPECT_EQ(a.eventsOnly(), (std::vector<std::string>{"event:111:" + std::to_string(b->localPlayerId()) + ":text fits"}));
    EXPECT_TRUE(b->isConnected());
}

TEST_P(RoomContract, aFloodIsRefusedThenDroppedWhileTheRoomGoesOn) {
    Probe& a = create("flood", PUBLIC4);
    Probe& c = join("flood");
    Probe& b = join("flood");
    int idb = b->localPlayerId();
    // The loop also ends when the client learns that it was dropped, which it can do just when
    // deliveries run, hence the service call every 50 events.
    for (int i = 0; i < 400 && b->isConnected(); ++i) {
        b->raiseEvent(111, i);
        if (i % 50 == 0) t->serviceAll();
    }
    ASSERT_TRUE(t->pumpUntil([&] { return b.count("disconnected") == 1; }));
    EXPECT_GT(b.count("error:limit exceeded"), 0) << "refusals come before the drop";
    EXPECT_TRUE(b.saw("error:event flood"));
    ASSERT_TRUE(t->pumpUntil([&] { return a.saw("playerLeft:" + std::to_string(idb)); }));
    // Fewer events than were sent reached the room, and the others still talk.
    EXPECT_LT(a.count("event:111:" + std::to_string(idb)), 400);
    // The event goes from c to a, neither of whom sent too much, so the limits must count per
    // client and not per room.
    c->raiseEvent(111, std::string("still here"));
    ASSERT_TRUE(t->settle(c));
    EXPECT_TRUE(a.saw("event:111:" + std::to_string(c->localPlayerId()) + ":text still here"));
}

INSTANTIATE_TEST_SUITE_P(Transports, RoomContract, ::testing::Values("embedded", "websocket"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro::rooms::testing
