// Three tablaro-roomd nodes sharing one room directory in Redis: players reach any
// node and still meet, no room takes more than its seats, and the directory follows
// nodes that die, drain or lose Redis.
#include <gtest/gtest.h>


#include <fstream>
#include <map>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "cluster_harness.h"
#include "platform/rooms/asio.h"
#include "platform/rooms/wire.h"

namespace tablaro::testing::cluster {
namespace {

using rooms::FailureReason;
using rooms::RoomOptions;

// Generous for a busy machine: a node whose heartbeat thread is starved past the
// time-to-live is taken for dead.
constexpr int TTL_MS = 3000;
// Each node gets this value as --reservation-ms, and the reservation test waits this long plus 300
// ms before it asks for the seat again. Both read the one constant, so changing it here keeps node
// and test in step.
constexpr int RESERVATION_MS = 3000;
// The third field is the number of seats, as the two-seat rooms below show by passing 2 there.
// With 0 the room has no such small limit: the tests put three players into one PRIVATE room.
const RoomOptions PRIVATE{false, true, 0, 120000};

// Fixture for one Redis, three node processes and the clients a test adds. A test gets its clients
// through player(), waits for them with connected(), and hands all() to pump so that clients it is
// not checking at that moment are served too. Each test starts with a fresh set, so room names may
// repeat between tests.
class Cluster : public ::testing::Test {
protected:
    // Both the skip and a failed ASSERT return from SetUp at once, and gtest then leaves out the
    // test body. TearDown still runs, possibly with no Redis or with fewer than three nodes, so it
    // can't assume a full cluster.
    void SetUp() override {
        auto binary = findProgram("redis-server");
        if (!binary) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh --test installs it)";
        redis = std::make_unique<RedisServer>(*binary, freePort());
        ASSERT_TRUE(redis->start()) << "redis-server did not start";
        for (int i = 0; i < 3; ++i) {
            nodes.push_back(std::make_unique<Node>(
                redis->url(), TTL_MS, std::vector<std::string>{"--reservation-ms", std::to_string(RESERVATION_MS)}));
            ASSERT_NE(nodes.back()->port(), 0) << "node " << i << " did not start";
        }
        // A node that has a port need not be in the directory yet. A test that began before all
        // three had registered could see joins across nodes refused for that reason alone.
        ASSERT_TRUE(eventually([&] { return allUp(); }, std::chrono::seconds(10))) << "nodes did not register";
    }
    // Clients go first, then nodes, then Redis, so that nothing loses the server it depends on
    // while it is still in use. Redis is null when SetUp skipped the test, hence the check.
    void TearDown() override {
        players.clear();
        nodes.clear();
        if (redis) redis->stop();
    }
    bool allUp() {
        for (auto& n : nodes) {
            if (n && !n->directoryUp()) return false;
        }
        return true;
    }
    // Only begins the connection: the caller must wait with connected() before it asks for a room.
    // The returned reference stays good when later calls grow the vector, because the vector holds
    // pointers and the Player itself doesn't move. Clients made with the default version share the
    // string the hand-written Hello sends below.
    Player& player(const Node& at, const std::string& nick, const std::string& version = "cluster") {
        players.push_back(std::make_unique<Player>(at.url()));
        Player& p = *players.back();
        p->setNickName(nick);
        p->connect(version);
        return p;
    }
    // A snapshot of the clients that exist now. Call it anew for each pump, as the tests do, or a
    // player added since would be left out.
    std::vector<Player*> all() {
        std::vector<Player*> out;
        for (auto& p : players) out.push_back(p.get());
        return out;
    }
    bool connected(std::initializer_list<Player*> ps) {
        return pump(all(), [&] {
            for (auto* p : ps) {
                if (!(*p)->isConnected()) return false;
            }
            return true;
        });
    }
    // p raises `value` and every player listed sees it from p.
    bool everyoneHears(Player& p, int32_t value, std::initializer_list<Player*> listeners) {
        // A refused raise fails at once instead of waiting for the pump to run out. The match is
        // on sender and value, so calls within one room need different values (42 then 43, 11 then
        // 12); with a repeated value an event already seen would satisfy the second check. Listing
        // p among the listeners also checks that the event comes back to its sender.
        if (!p->raiseEvent(7, value)) return false;
        int sender = p->localPlayerId();
        return pump(all(), [&] {
            for (auto* l : listeners) {
                if (!l->sawEvent(sender, value)) return false;
            }
            return true;
        });
    }

    // Members are destroyed in reverse order of declaration, so players, nodes and Redis would go
    // in the same order as in TearDown. Keep the three in this order.
    std::unique_ptr<RedisServer> redis;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(Cluster, fourHundredQuickMatchPlayersOnRandomNodesFillRoomsOfFourOnEveryNode) {
    constexpr int PLAYERS = 400;
    // The fixed seed gives the same choice of entry nodes on each run, so a failure can be tried
    // again with the same spread of players. What still varies is the timing between the
    // processes.
    std::mt19937 pick(20);
    for (int i = 0; i < PLAYERS; ++i) {
        players.push_back(std::make_unique<Player>(nodes[pick() % nodes.size()]->url()));
        players.back()->quickMatch = true;
    }
    // They arrive in waves, as players do, each wave connecting at once.
    for (int i = 0; i < PLAYERS; ++i) {
        (*players[i])->connect("quick");
        // The condition is never true, so this pump simply runs for its full 60 ms. It fires after
        // players 19, 39 and so on: 20 waves of 20 players, about 1.2 s in all.
        if (i % 20 == 19) pump(all(), [] { return false; }, std::chrono::milliseconds(60));
    }
    // The result is kept and asserted only after the loop over the players, so that a timeout also
    // reports which clients were disconnected and whether a room was overfilled.
    bool seated = pump(
        all(),
        [&] {
            for (auto& p : players) {
                if (!(*p)->inRoom()) return false;
            }
            return true;
        },
        std::chrono::seconds(90));
    std::map<std::string, std::vector<Player*>> rooms;
    for (auto& p : players) {
        EXPECT_TRUE(p->disconnected.empty()) << p->disconnected;
        EXPECT_LE(p->mostMembers, 4u) << "a room held more than its four seats";
        if ((*p)->inRoom()) rooms[(*p)->roomName()].push_back(p.get());
    }
    ASSERT_TRUE(seated) << "not every player found a seat";
    for (auto& [name, members] : rooms) {
        EXPECT_LE(members.size(), 4u) << name;
        // Compares what each client believes with the grouping by name. If one name stood for two
        // separate rooms of two players on different nodes, the group would have four members
        // while each client counted two.
        for (auto* m : members) EXPECT_EQ((*m)->playerCount(), static_cast<int>(members.size())) << name;
    }
    int full = 0, mixed = 0;
    for (auto& [name, members] : rooms) {
        // Each comparison adds 1 or 0. A room counts as mixed when its members' entries differ,
        // for example two who came in through node 0 and two through node 1.
        full += members.size() == 4;
        std::set<std::string> entries;
        for (auto* m : members) entries.insert(m->entry);
        mixed += entries.size() > 1;
    }
    EXPECT_GT(mixed, 0) << "no room holds players who came in through different nodes";
    // 400 players need at least 100 rooms of four; the test asks for 400 / 4 / 2 = 50 full ones.
    // The slack is there because joins that race each other can leave some rooms partly filled.
    EXPECT_GE(full, PLAYERS / 4 / 2) << "random joins should fill most rooms; " << rooms.size() << " rooms";
    int roomsOnNodes = 0;
    for (auto& n : nodes) {
        EXPECT_GT(n->rooms(), 0) << "no room on node " << n->url();
        roomsOnNodes += n->rooms();
    }
    // Summing over the nodes finds duplicates that the names hide: a room held by two nodes adds 2
    // to the sum but 1 to the map. A room left behind without players would also make the sum too
    // large.
    EXPECT_EQ(roomsOnNodes, static_cast<int>(rooms.size())) << "every room lives on exactly one node";
}

TEST_F(Cluster, aCodeMadeOnOneNodeIsJoinedFromTheOthers) {
    Player& host = player(*nodes[0], "Host");
    Player& b = player(*nodes[1], "B");
    Player& c = player(*nodes[2], "C");
    ASSERT_TRUE(connected({&host, &b, &c}));
    host->joinOrCreateRoom("4821", PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return host->inRoom(); }));
    EXPECT_EQ(host.created, 1);
    b->joinRoom("4821");
    c->joinRoom("4821");
    ASSERT_TRUE(pump(all(), [&] { return b->inRoom() && c->inRoom() && host->playerCount() == 3; }))
        << (b.failures.empty() ? "" : b.failures[0].second);
    for (Player* p : {&host, &b, &c}) {
        EXPECT_EQ((*p)->roomName(), "4821");
        EXPECT_EQ((*p)->masterClientId(), host->localPlayerId());
        EXPECT_EQ((*p)->playerCount(), 3);
    }
    // The joiners entered through nodes 1 and 2, yet those nodes hold no room. They were brought
    // to the host's room on node 0, and no copy was opened where they came in.
    EXPECT_EQ(nodes[0]->rooms(), 1);
    EXPECT_EQ(nodes[1]->rooms(), 0);
    EXPECT_EQ(nodes[2]->rooms(), 0);
    EXPECT_TRUE(everyoneHears(c, 42, {&host, &b, &c}));
    EXPECT_TRUE(everyoneHears(host, 43, {&host, &b, &c}));

    // A code nobody made fails as it does on one server.
    Player& lost = player(*nodes[2], "Lost");
    ASSERT_TRUE(connected({&lost}));
    lost->joinRoom("9999");
    ASSERT_TRUE(pump(all(), [&] { return !lost.failures.empty(); }));
    EXPECT_EQ(lost.failures[0].first, FailureReason::NoSuchRoom);
}

// A client of protocol version 1 on a node: what lives on its node it joins as
// before; a room on another node, which it could not follow, fails plainly.
TEST_F(Cluster, aFirstVersionClientJoinsRoomsOfItsNodeAndIsToldWhenARoomIsElsewhere) {
    namespace beast = boost::beast;
    namespace net = boost::asio;
    Player& here = player(*nodes[1], "Here");
    Player& there = player(*nodes[0], "There");
    ASSERT_TRUE(connected({&here, &there}));
    here->createRoom(std::string("1111"), PRIVATE);
    there->createRoom(std::string("2222"), PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return here->inRoom() && there->inRoom(); }));

    // A bare websocket stands in for the old client, because the test needs to send protocol
    // version 1 itself. Its reads and writes block, and the players are not pumped meanwhile; the
    // node answers all the same since it runs in its own process.
    net::io_context ioc;
    beast::websocket::stream<net::ip::tcp::socket> ws(ioc);
    ws.next_layer().connect({net::ip::make_address("127.0.0.1"), nodes[1]->port()});
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    auto send = [&](const rooms::wire::ClientMessage& m) { ws.write(net::buffer(rooms::wire::encode(m))); };
    // Reads one message and returns an empty optional if it can't be decoded, so callers test the
    // result before std::get. The check inside is an EXPECT because ASSERT can't be used in a
    // lambda that returns a value.
    auto next = [&] {
        beast::flat_buffer b;
        ws.read(b);
        auto d = rooms::wire::decodeServer(beast::buffers_to_string(b.data()));
        EXPECT_TRUE(d.message) << d.error;
        return d.message;
    };
    send(rooms::wire::Hello{1, "cluster", 10000});
    auto welcome = next();
    ASSERT_TRUE(welcome && std::holds_alternative<rooms::wire::Welcome>(*welcome));
    EXPECT_EQ(std::get<rooms::wire::Welcome>(*welcome).protocolVersion, 1);
    send(rooms::wire::JoinRoom{"2222", {"Old", {}}});
    // The reason is the one for an unknown code, and only the text tells the two cases apart. The
    // connection outlives the refusal: the next join goes over the same socket.
    auto refused = next();
    ASSERT_TRUE(refused && std::holds_alternative<rooms::wire::OperationFailed>(*refused));
    EXPECT_EQ(std::get<rooms::wire::OperationFailed>(*refused).reason, FailureReason::NoSuchRoom);
    EXPECT_NE(std::get<rooms::wire::OperationFailed>(*refused).message.find("another node"), std::string::npos);
    send(rooms::wire::JoinRoom{"1111", {"Old", {}}});
    std::optional<rooms::wire::ServerMessage> joined;
    // Other messages may come before the answer to the join, so they are read and dropped. An
    // undecodable message ends the loop with an empty optional, which the ASSERT below catches.
    while ((joined = next()) && !std::holds_alternative<rooms::wire::JoinedRoom>(*joined)) {
    }
    ASSERT_TRUE(joined);
    EXPECT_EQ(std::get<rooms::wire::JoinedRoom>(*joined).members.size(), 2u);
    EXPECT_TRUE(pump(all(), [&] { return here->playerCount() == 2; }));
    EXPECT_EQ(there->playerCount(), 1);
}

TEST_F(Cluster, twoCreatorsOfOneNameOnTwoNodesEndInOneRoom) {
    // The pairs of nodes rotate: 0 and 1, 1 and 2, 2 and 0, then 0 and 1, 1 and 2. Each round has
    // its own code, 5150 to 5154, and two new players, since those of earlier rounds stay in their
    // rooms until TearDown.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::string code = std::to_string(5150 + round);
        Player& a = player(*nodes[round % 3], "A");
        Player& b = player(*nodes[(round + 1) % 3], "B");
        ASSERT_TRUE(connected({&a, &b}));
        // Both requests go out before anything is pumped, so neither player has heard about the
        // other's room when it asks. A pump between the two lines would turn the race into a plain
        // create and join.
        a->joinOrCreateRoom(code, PRIVATE);
        b->joinOrCreateRoom(code, PRIVATE);
        ASSERT_TRUE(pump(all(), [&] { return a->playerCount() == 2 && b->playerCount() == 2; }));
        EXPECT_EQ(a.created + b.created, 1) << "exactly one of them made the room";
        EXPECT_EQ(a->roomName(), b->roomName());
        EXPECT_TRUE(everyoneHears(b, round, {&a, &b}));
    }
}

TEST_F(Cluster, aRoomsLastSeatGoesToOneOfTwoNodesJoiningAtOnce) {
    Player& host = player(*nodes[0], "Host");
    ASSERT_TRUE(connected({&host}));
    host->createRoom(std::string("duel"), {true, true, 2, 0});
    ASSERT_TRUE(pump(all(), [&] { return host->inRoom(); }));
    Player& b = player(*nodes[1], "B");
    Player& c = player(*nodes[2], "C");
    ASSERT_TRUE(connected({&b, &c}));
    b->joinRoom("duel");
    c->joinRoom("duel");
    // Waits until both have an answer of either kind, so the sum reaches 2 for one join and one
    // refusal. The room has two seats and the host holds one, so a sum made of two joins would
    // mean an overfilled room, which the next check rejects.
    ASSERT_TRUE(pump(all(), [&] { return b.joined + c.joined + b.failures.size() + c.failures.size() == 2; }));
    EXPECT_EQ(b.joined + c.joined, 1);
    auto& refused = b.failures.empty() ? c.failures : b.failures;
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].first, FailureReason::RoomFull) << refused[0].second;
    EXPECT_EQ(host->playerCount(), 2);
}

TEST_F(Cluster, aSeatReservedForAClientThatNeverClaimsItIsFreeAgainAfterTheReservation) {
    Player& host = player(*nodes[0], "Host");
    Player& fickle = player(*nodes[1], "Fickle");
    Player& c = player(*nodes[2], "C");
    ASSERT_TRUE(connected({&host, &fickle, &c}));
    host->createRoom(std::string("pair"), {true, true, 2, 0});
    ASSERT_TRUE(pump(all(), [&] { return host->inRoom(); }));
    // Asks, is sent to node 0 with a reserved seat, and walks away before claiming it.
    fickle->joinRoom("pair");
    fickle->leaveRoom();
    pump(all(), [] { return false; }, std::chrono::milliseconds(200));
    // A reserved seat is not a member: the host still counts 1. Even so the next join is refused
    // as full, because one member and one reservation take up both seats.
    EXPECT_EQ(host->playerCount(), 1);
    c->joinRoom("pair");
    ASSERT_TRUE(pump(all(), [&] { return !c.failures.empty() || c->inRoom(); }));
    ASSERT_FALSE(c.failures.empty()) << "the reserved seat was given away";
    EXPECT_EQ(c.failures[0].first, FailureReason::RoomFull);
    // Lets 3300 ms go by, the reservation and a margin of 300 ms. The join after it waits on being
    // in the room and not on failures, since the earlier RoomFull is still in the list.
    pump(all(), [] { return false; }, std::chrono::milliseconds(RESERVATION_MS + 300));
    c->joinRoom("pair");
    EXPECT_TRUE(pump(all(), [&] { return c->inRoom() && host->playerCount() == 2; }));
}

TEST_F(Cluster, aKilledNodesRoomsLeaveTheDirectoryWithinTheTimeToLiveAndTheOthersPlayOn) {
    Player& doomed = player(*nodes[2], "Doomed");
    Player& a = player(*nodes[0], "A");
    Player& b = player(*nodes[1], "B");
    ASSERT_TRUE(connected({&doomed, &a, &b}));
    doomed->createRoom(std::string("7001"), PRIVATE);
    a->createRoom(std::string("7002"), PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return doomed->inRoom() && a->inRoom(); }));
    b->joinRoom("7002");
    ASSERT_TRUE(pump(all(), [&] { return b->inRoom(); }));
    // The id must be fetched while the node is still registered. After the kill its address leads
    // to nothing, and the test could no longer ask which rooms the directory holds for it.
    const std::string id = redis->nodeAt(nodes[2]->url());
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(redis->roomsHeldBy(id).size(), 1u);

    // SIGKILL can't be handled, so the node gets no chance to sign off. Its entries can go only
    // because its heartbeat stops being renewed.
    nodes[2]->process().signal(SIGKILL);
    auto killed = Clock::now();
    ASSERT_TRUE(nodes[2]->process().wait());
    EXPECT_TRUE(eventually([&] { return redis->roomsHeldBy(id).empty() && redis->nodeAt(nodes[2]->url()).empty(); },
                           std::chrono::milliseconds(TTL_MS + 3000)))
        << "the dead node's rooms stayed in the directory";
    auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    // The limit is 3000 + 1000 + 1000 = 5000 ms: the time-to-live, a third of it, and a second for
    // a slow machine. The wait above allows 6000 ms, so a late removal is reported with its
    // measured time.
    EXPECT_LE(gone, TTL_MS + TTL_MS / 3 + 1000) << "left the directory only after " << gone << " ms";
    EXPECT_TRUE(pump(all(), [&] { return !doomed.disconnected.empty(); })) << "its client saw no lost connection";

    // Nothing is sent to it any more; the room on a live node plays on.
    Player& late = player(*nodes[1], "Late");
    ASSERT_TRUE(connected({&late}));
    late->joinRoom("7001");
    ASSERT_TRUE(pump(all(), [&] { return !late.failures.empty() || late->inRoom(); }));
    ASSERT_FALSE(late.failures.empty());
    EXPECT_EQ(late.failures[0].first, FailureReason::NoSuchRoom);
    EXPECT_TRUE(everyoneHears(a, 5, {&a, &b}));
    late.failures.clear();
    late->joinRoom("7002");
    EXPECT_TRUE(pump(all(), [&] { return late->inRoom() && a->playerCount() == 3; }));
}

TEST_F(Cluster, nodesKeepTheirRoomsWithoutRedisAndRegisterAgainWhenItReturns) {
    Player& a = player(*nodes[0], "A");
    Player& b = player(*nodes[1], "B");
    ASSERT_TRUE(connected({&a, &b}));
    a->createRoom(std::string("8080"), PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return a->inRoom(); }));
    b->joinRoom("8080");
    ASSERT_TRUE(pump(all(), [&] { return b->inRoom(); }));

    redis->stop();
    // All three nodes must have noticed before the joins below. Otherwise the refusal could depend
    // on which node the client asks and how soon.
    ASSERT_TRUE(eventually(
        [&] {
            for (auto& n : nodes) {
                if (n->directoryUp()) return false;
            }
            return true;
        },
        std::chrono::milliseconds(TTL_MS * 3)))
        << "the nodes did not notice Redis went away";
    // The room plays on, and a join that needs the directory is refused clearly.
    EXPECT_TRUE(everyoneHears(b, 11, {&a, &b}));
    Player& c = player(*nodes[2], "C");
    ASSERT_TRUE(connected({&c}));
    c->joinRoom("8080");
    ASSERT_TRUE(pump(all(), [&] { return !c.failures.empty(); }));
    // The refusal differs from NoSuchRoom on purpose of the check: without the directory, node 2
    // can't tell whether 8080 exists. The room does exist on node 0 and is joined once Redis is
    // back.
    EXPECT_EQ(c.failures[0].first, FailureReason::NotConnected);
    EXPECT_NE(c.failures[0].second.find("directory"), std::string::npos) << c.failures[0].second;
    c->joinRandomRoom(4);
    ASSERT_TRUE(pump(all(), [&] { return c.failures.size() == 2; }));
    EXPECT_EQ(c.failures[1].first, FailureReason::NotConnected);

    ASSERT_TRUE(redis->start()) << "redis-server did not start again";
    ASSERT_TRUE(eventually([&] { return allUp(); }, std::chrono::seconds(10))) << "the nodes did not register again";
    // The restarted Redis knew nothing; the room on A was published again.
    c.failures.clear();
    // The node's id is looked up again at each poll, so the check doesn't rest on an id from
    // before the restart.
    ASSERT_TRUE(eventually([&] { return !redis->roomsHeldBy(redis->nodeAt(nodes[0]->url())).empty(); },
                           std::chrono::seconds(5)));
    c->joinRoom("8080");
    // This wait also ends on a failure, which is why the two refusals from the time without Redis
    // were cleared first. Left in the list, they would end it before the join was answered.
    ASSERT_TRUE(pump(all(), [&] { return c->inRoom() || !c.failures.empty(); }));
    EXPECT_TRUE(c->inRoom()) << (c.failures.empty() ? "" : c.failures[0].second);
    // The join reaches the room's other members a little after the joiner hears it.
    EXPECT_TRUE(pump(all(), [&] { return a->playerCount() == 3; })) << a->playerCount();
    EXPECT_TRUE(everyoneHears(c, 12, {&a, &b, &c}));
}

TEST_F(Cluster, aStoppedNodeTellsItsClientsWhyAndLeavesTheDirectoryAtOnce) {
    Player& a = player(*nodes[1], "A");
    ASSERT_TRUE(connected({&a}));
    a->createRoom(std::string("6060"), PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return a->inRoom(); }));
    const std::string id = redis->nodeAt(nodes[1]->url());
    ASSERT_FALSE(id.empty());
    nodes[1]->process().signal(SIGTERM);
    ASSERT_TRUE(pump(all(), [&] { return !a.disconnected.empty(); }));
    EXPECT_NE(a.disconnected.find("stops"), std::string::npos) << a.disconnected;
    // Gone before its heartbeat could have lapsed.
    EXPECT_TRUE(redis->nodeAt(nodes[1]->url()).empty());
    // Neither directory check polls. They hold only if the node has removed itself and its rooms
    // by the time its client hears of the stop, so a node that closed its clients first and signed
    // off later could fail here.
    EXPECT_TRUE(redis->roomsHeldBy(id).empty());
    EXPECT_TRUE(nodes[1]->process().wait());

    Player& b = player(*nodes[0], "B");
    ASSERT_TRUE(connected({&b}));
    b->joinRoom("6060");
    ASSERT_TRUE(pump(all(), [&] { return !b.failures.empty(); }));
    EXPECT_EQ(b.failures[0].first, FailureReason::NoSuchRoom);
}

// About 30 s. Play is checked to be identical on every client, which holds while a
// round trip through the nodes stays shorter than a frame: at time scale 10 a frame
// is 5 ms of wall time, twice the default's margin, for a busy machine.
TEST_F(Cluster, simulatedMatchesOfFourHumanProcessesMeetAcrossEntryNodesWithoutAFailure) {
    // The process id in the name keeps test runs side by side on one machine from overwriting each
    // other's report.
    const std::string json = (std::filesystem::temp_directory_path() /
                              ("tablaro-cluster-sim-" + std::to_string(::getpid()) + ".json"))
                                 .string();
    const std::string list = nodes[0]->url() + "," + nodes[1]->url() + "," + nodes[2]->url();
    Process sim({builtProgram("tablaro-sim"), "--rooms", list, "--processes", "3", "--matches", "60", "--seats", "4",
                 "--humans", "4", "--threads", "30", "--time-scale", "10", "--json", json},
                true);
    std::string summary = sim.readLine(std::chrono::seconds(240));
    ASSERT_TRUE(sim.wait(std::chrono::seconds(60)));
    EXPECT_NE(summary.find("failures 0"), std::string::npos) << summary;
    std::ifstream in(json);
    ASSERT_TRUE(in) << "no report written";
    // With exceptions turned off, a broken report gives a discarded value instead of throwing.
    // That lets the file be removed first and the result asserted afterwards, so no temporary file
    // stays behind.
    auto report = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(json);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["summary"]["matches"], 60);
    EXPECT_EQ(report["summary"]["failures"], 0);
    const std::set<std::string> known{nodes[0]->url(), nodes[1]->url(), nodes[2]->url()};
    int across = 0;
    for (const auto& m : report["matches"]) {
        std::set<std::string> entries;
        for (const auto& c : m["clients"]) {
            ASSERT_TRUE(c.contains("entry"));
            EXPECT_TRUE(known.count(c["entry"].get<std::string>())) << c["entry"];
            entries.insert(c["entry"].get<std::string>());
        }
        EXPECT_EQ(m["clients"].size(), 4u);
        // Counted afresh from the clients' entries and later compared with the simulator's own
        // total, so a mistake in either count shows.
        across += entries.size() > 1;
        if (m.contains("failure")) ADD_FAILURE() << "seed " << m["seed"] << ": " << m["failure"];
    }
    EXPECT_GT(across, 0) << "no match had clients entering through different nodes";
    EXPECT_EQ(report["summary"]["matchesAcrossEntryNodes"], across);
}

TEST_F(Cluster, aDrainingNodeLetsItsRoomsPlayOnButTakesNoNewOnes) {
    // A fourth node, since the fixture's three are started without a drain time. It is local to
    // the test and is destroyed before TearDown clears the players that connected to it.
    Node draining(redis->url(), TTL_MS, {"--drain-seconds", "20"});
    ASSERT_NE(draining.port(), 0);
    ASSERT_TRUE(eventually([&] { return draining.directoryUp(); }, std::chrono::seconds(10)));
    Player& a = player(draining, "A");
    Player& b = player(draining, "B");
    ASSERT_TRUE(connected({&a, &b}));
    a->createRoom(std::string("3030"), {false, true, 0, 0});
    ASSERT_TRUE(pump(all(), [&] { return a->inRoom(); }));
    b->joinRoom("3030");
    ASSERT_TRUE(pump(all(), [&] { return b->inRoom(); }));
    const std::string id = redis->nodeAt(draining.url());
    ASSERT_FALSE(id.empty());

    draining.process().signal(SIGTERM);
    ASSERT_TRUE(eventually([&] { return redis->nodeAt(draining.url()).empty(); }, std::chrono::seconds(3)))
        << "the draining node stayed in the directory";
    EXPECT_TRUE(redis->roomsHeldBy(id).empty());
    // The room plays on; a new room operation is refused with the reason.
    EXPECT_TRUE(everyoneHears(a, 21, {&a, &b}));
    // A draining node still accepts the connection; what it turns down is the room operation. The
    // client can therefore be told the reason instead of just failing to connect.
    Player& late = player(draining, "Late");
    ASSERT_TRUE(connected({&late}));
    late->createRoom(std::string("3031"), PRIVATE);
    ASSERT_TRUE(pump(all(), [&] { return !late.failures.empty() || late->inRoom(); }));
    ASSERT_FALSE(late.failures.empty());
    EXPECT_NE(late.failures[0].second.find("shutting down"), std::string::npos) << late.failures[0].second;
    // Once its last room is over the node stops, long before the drain time.
    a->leaveRoom();
    b->leaveRoom();
    auto left = Clock::now();
    // The 10 s limit is half of the 20 s drain time, so that a stop within it points to the last
    // room ending and not to the drain time running out.
    ASSERT_TRUE(pump(all(), [&] { return !a.disconnected.empty() && !b.disconnected.empty(); },
                     std::chrono::seconds(10)));
    EXPECT_NE(a.disconnected.find("stops"), std::string::npos) << a.disconnected;
    EXPECT_LT(Clock::now() - left, std::chrono::seconds(10));
    EXPECT_TRUE(draining.process().wait());
}

}  // namespace
}  // namespace tablaro::testing::cluster
