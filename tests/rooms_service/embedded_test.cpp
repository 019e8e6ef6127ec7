// What only the in-process service can show: keep-alive and time-outs on virtual
// time, injected connection loss, and exact replay.
#include <gtest/gtest.h>

#include "platform/rooms/embedded_service.h"
#include "room_harness.h"

namespace tablaro::rooms::testing {
namespace {

// Members are destroyed in reverse order, so the probes and their clients go before the service
// they talk to.
struct Table {
    EmbeddedRoomService service;
    std::vector<std::unique_ptr<Probe>> probes;

    // Each Probe sits behind its own unique_ptr, so the listener pointer given to the client and
    // the returned reference stay valid when the vector grows.
    Probe& add() {
        auto p = std::make_unique<Probe>();
        p->client = makeEmbeddedClient(service);
        p->client->setListener(p.get());
        probes.push_back(std::move(p));
        return *probes.back();
    }
    // Runs `seconds` of virtual time in 0.1 s frames; `paused` does not call service().
    void run(double seconds, const Probe* paused = nullptr) {
        // Adding 0.5 before the cast rounds to the nearest frame, so a product just under a whole
        // number loses none: 9.5 gives 95 frames and 0.1 gives one.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            service.advance(0.1);
            for (auto& p : probes) {
                if (p.get() != paused) p->client->service();
            }
        }
    }
    // Connecting and joining each get one frame, because the join needs the connection and its
    // result only reaches the client in service().
    Probe& seated(const std::string& room) {
        Probe& p = add();
        p->connect("v1");
        run(0.1);
        p->joinOrCreateRoom(room, {true, true, 4, 0});
        run(0.1);
        EXPECT_TRUE(p->inRoom());
        return p;
    }
};

TEST(EmbeddedRoomService, aPausedClientWithoutBackgroundKeepAliveIsDroppedAfterTheKeepAliveTime) {
    Table table;
    Probe& a = table.seated("r");
    Probe& b = table.add();
    b->setBackgroundKeepAlive(false);
    b->connect("v1");
    table.run(0.1);
    b->joinRoom("r");
    table.run(0.1);
    ASSERT_TRUE(b->inRoom());
    // The id is read while b is still seated, since the later checks need it after b has been
    // dropped.
    std::string gone = "playerLeft:" + std::to_string(b->localPlayerId());

    // Silence adds up over both runs: 9.5 s stays under the 10 s limit, and another 1.0 s makes
    // 10.5 s and crosses it.
    table.run(9.5, &b);
    EXPECT_FALSE(a.saw(gone)) << "still within the 10 s keep-alive";
    table.run(1.0, &b);
    EXPECT_TRUE(a.saw(gone));
    // b hears of its own drop only here, in its first service() call after the pause.
    b->service();
    EXPECT_EQ(b.count("disconnected:"), 1);
    EXPECT_FALSE(b->isConnected());
    EXPECT_FALSE(b->inRoom());
}

TEST(EmbeddedRoomService, theBackgroundKeepAliveCarriesAPausedClientForItsTimeOut) {
    Table table;
    Probe& a = table.seated("r");
    Probe& b = table.seated("r");
    b->setBackgroundTimeout(60);
    std::string gone = "playerLeft:" + std::to_string(b->localPlayerId());
    // The two allowances add up to 70 s, so b is still seated at 65 s and gone at 71 s.
    table.run(65, &b);
    EXPECT_FALSE(a.saw(gone)) << "60 s of background plus 10 s of keep-alive";
    table.run(6, &b);
    EXPECT_TRUE(a.saw(gone));
}

TEST(EmbeddedRoomService, aClientThatKeepsServicingStaysForever) {
    Table table;
    Probe& a = table.seated("r");
    Probe& b = table.seated("r");
    // That is 6000 frames with 0.1 s between service() calls, so the total far exceeds the
    // keep-alive while no single gap comes near it.
    table.run(600);
    EXPECT_TRUE(b->inRoom());
    EXPECT_EQ(a->playerCount(), 2);
}

TEST(EmbeddedRoomService, anInjectedLossIsReportedToTheVictimAndSeenAsADepartureByTheRest) {
    Table table;
    Probe& a = table.seated("r");
    Probe& b = table.seated("r");
    Probe& c = table.seated("r");
    int ida = a->localPlayerId();
    table.service.dropConnection(*a.client);
    table.run(0.1);
    EXPECT_EQ(a.log.back(), "disconnected:connection lost");
    for (Probe* p : {&b, &c}) {
        // The last two room lines fix the order as well: the switch to b, the next to have joined,
        // comes before the departure of a.
        std::vector<std::string> tail(p->roomLog.end() - 2, p->roomLog.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"master:" + std::to_string(b->localPlayerId()),
                                                  "playerLeft:" + std::to_string(ida)}));
    }
}

TEST(EmbeddedRoomService, anOutsideClockDrivesTimeToLive) {
    double now = 0;
    // The lambda holds `now` by reference, so `now` is declared first and outlives the service.
    EmbeddedRoomService service([&] { return now; });
    Probe p;
    p.client = makeEmbeddedClient(service);
    p->setListener(&p);
    p->connect("v1");
    p->service();
    p->createRoom(std::string("1000"), {false, true, 0, 120000});
    p->service();
    ASSERT_TRUE(p->leaveRoom());
    p->service();
    // Changing `now` does nothing until update() runs. The room was left at time 0 with 120000 ms
    // to live, so it stands at 119.9 s and is gone at exactly 120 s.
    now = 119.9;
    service.update();
    EXPECT_TRUE(service.core().hasRoom("v1", "1000"));
    now = 120.0;
    service.update();
    EXPECT_FALSE(service.core().hasRoom("v1", "1000"));
}

TEST(EmbeddedRoomService, theSessionLimitRefusesTheNextClient) {
    RoomLimits limits;
    limits.maxSessions = 2;
    EmbeddedRoomService service(limits);
    Probe a, b, c;
    // Clients connect strictly in turn, so a and b take the two sessions and c is the one refused.
    for (Probe* p : {&a, &b, &c}) {
        p->client = makeEmbeddedClient(service);
        (*p)->setListener(p);
        (*p)->connect("v1");
        (*p)->service();
    }
    EXPECT_TRUE(a->isConnected());
    EXPECT_TRUE(b->isConnected());
    EXPECT_FALSE(c->isConnected());
    EXPECT_EQ(c.count("disconnected:"), 1);
}

TEST(EmbeddedRoomService, theSameScriptReplaysToTheSameLogs) {
    // Every call builds its own Table, so no player ids, rooms or clock readings carry over from
    // the first run to the second.
    auto script = [] {
        Table table;
        Probe& a = table.seated("replay");
        Probe& b = table.seated("replay");
        Probe& c = table.seated("replay");
        for (int i = 0; i < 20; ++i) {
            (i % 3 == 0 ? a : i % 3 == 1 ? b : c)->raiseEvent(33, i);
            // b has just sent event 10 when it leaves; its later turns, 13, 16 and 19, call
            // raiseEvent after leaving, and replay must cover that too.
            if (i == 10) b->leaveRoom();
            table.run(0.1);
        }
        return a.log;
    };
    EXPECT_EQ(script(), script());
}

TEST(EmbeddedRoomService, clientsOutliveAStoppedService) {
    Probe p;
    {
        // The inner scope destroys the service while p still holds its client.
        EmbeddedRoomService service;
        p.client = makeEmbeddedClient(service);
        p->setListener(&p);
        p->connect("v1");
        p->service();
    }
    p->service();
    EXPECT_FALSE(p->isConnected());
    EXPECT_EQ(p.log.back(), "disconnected:the room service stopped");
    p->joinRandomRoom(4);  // must not touch the gone service
    p->service();
    EXPECT_TRUE(p.saw("joinRandomFailed:not connected"));
}

}  // namespace
}  // namespace tablaro::rooms::testing
