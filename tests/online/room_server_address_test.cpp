/*
 * Checks how the address of the room server is validated, looked up and chosen.
 * isRoomServerAddress judges one address; roomServerAddress takes the first setting found among
 * flag, environment and file and reports a bad one through its error text. A setting may also be a
 * comma-separated list, which roomServerList splits and from which pickRoomServer takes one node
 * by seed. The fixture supplies a temporary settings file and a fake environment, so the process's
 * own environment is not consulted through it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "rooms/room_setup.h"

namespace tablaro {
namespace {

struct AddressCase {
    const char* address;
    bool valid;
};

class RoomServerAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(RoomServerAddresses, onlyWebSocketAddressesWithAHostAndAPortCount) {
    EXPECT_EQ(isRoomServerAddress(GetParam().address), GetParam().valid) << GetParam().address;
}

// The port cases sit on the limits: 1 and 65535 pass, 0 and 65536 do not. A closing slash is
// accepted but a path after it is not, and an IPv6 host needs both brackets, because its own
// colons would otherwise blur where the port starts.
INSTANTIATE_TEST_SUITE_P(Cases, RoomServerAddresses,
                         ::testing::Values(AddressCase{"ws://127.0.0.1:7350", true},
                                           AddressCase{"ws://rooms.example:1", true},
                                           AddressCase{"ws://[::1]:65535/", true},
                                           AddressCase{"ws://127.0.0.1:0", false},
                                           AddressCase{"ws://127.0.0.1:65536", false},
                                           AddressCase{"ws://127.0.0.1", false},
                                           AddressCase{"ws://:7350", false},
                                           AddressCase{"ws://127.0.0.1:73x0", false},
                                           AddressCase{"ws://127.0.0.1:7350/rooms", false},
                                           AddressCase{"wss://127.0.0.1:7350", false},
                                           AddressCase{"http://127.0.0.1:7350", false},
                                           AddressCase{"ws://[::1:7350", false},
                                           AddressCase{"ws://ho st:7350", false},
                                           AddressCase{"", false}));

// A settings file of this test, removed at the end.
class RoomServerSetting : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so the file does not outlive the test. A test that
    // never called file() has no path to remove.
    void TearDown() override {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // The process id keeps test runs side by side from sharing a file. A second call in the same
    // process writes over the first file, so a test can hold one settings text at a time.
    std::string file(const std::string& text) {
        path_ = ::testing::TempDir() + "rooms_setting_" + std::to_string(::getpid()) + ".conf";
        // The stream is a temporary that ends with this statement, so the text is flushed and
        // closed before the path is handed out.
        std::ofstream(path_) << text;
        return path_;
    }
    // Stands in for getenv, with nullptr for a name that is not set. The map moves into the
    // returned function, and the pointers it gives out are valid only as long as that function
    // object lives.
    static std::function<const char*(const char*)> env(std::map<std::string, std::string> values) {
        return [values = std::move(values)](const char* name) -> const char* {
            auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
    std::string path_;
};

TEST_F(RoomServerSetting, theFlagComesBeforeTheEnvironmentAndTheEnvironmentBeforeTheFile) {
    // Each source names another port, 1 for the flag, 2 for the environment and 3 for the file, so
    // the port in the answer tells which source won. The file line also carries a trailing comment
    // and an unrelated key, neither of which may reach the address.
    const std::string conf = file("scores = http://127.0.0.1:8080\nrooms = ws://127.0.0.1:3 # the file's\n");
    std::string error;
    EXPECT_EQ(roomServerAddress("ws://127.0.0.1:1", env({{"TABLARO_ROOMS", "ws://127.0.0.1:2"}}), conf, &error),
              "ws://127.0.0.1:1");
    EXPECT_EQ(roomServerAddress("", env({{"TABLARO_ROOMS", "ws://127.0.0.1:2"}}), conf, &error), "ws://127.0.0.1:2");
    EXPECT_EQ(roomServerAddress("", env({{"TABLARO_ROOMS", ""}}), conf, &error), "ws://127.0.0.1:3");
}

TEST_F(RoomServerSetting, noSettingAnywhereMeansTheServiceInsideTheGame) {
    std::string error;
    EXPECT_EQ(roomServerAddress("", env({}), "", &error), "");
    EXPECT_EQ(roomServerAddress("", env({}), file("# no rooms here\nscores = http://127.0.0.1:8080\n"), &error), "");
}

// Each bad value fails for its own reason: no scheme, no port, a wrong scheme, and a file in a
// folder that does not exist. The text searched for tells the user which setting to correct.
TEST_F(RoomServerSetting, aBadAddressOrAnUnreadableFileIsAnErrorNamingItsSource) {
    std::string error;
    EXPECT_FALSE(roomServerAddress("127.0.0.1:7350", env({}), "", &error));
    EXPECT_NE(error.find("--rooms"), std::string::npos) << error;
    EXPECT_FALSE(roomServerAddress("", env({{"TABLARO_ROOMS", "ws://nowhere"}}), "", &error));
    EXPECT_NE(error.find("TABLARO_ROOMS"), std::string::npos) << error;
    EXPECT_FALSE(roomServerAddress("", env({}), file("rooms = tcp://127.0.0.1:1\n"), &error));
    EXPECT_NE(error.find("(rooms)"), std::string::npos) << error;
    EXPECT_FALSE(roomServerAddress("", env({}), ::testing::TempDir() + "no/such/file.conf", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(RoomServerSetting, aListOfClusterNodesCountsWhenEveryEntryIsAnAddress) {
    std::string error;
    // The list comes back exactly as written, blanks included; splitting it is left to
    // roomServerList.
    EXPECT_EQ(roomServerAddress("ws://a:1, ws://b:2,ws://c:3", {}, "", &error), "ws://a:1, ws://b:2,ws://c:3");
    EXPECT_FALSE(roomServerAddress("ws://a:1,http://b:2", {}, "", &error));
    // The message names the bad entry, not the whole list's first address.
    EXPECT_NE(error.find("http://b:2"), std::string::npos) << error;
    // A lone comma holds no entry at all, which is an error and not an empty list.
    EXPECT_FALSE(roomServerAddress(",", {}, "", &error));
    // Blanks around an entry are trimmed and the empty entry between two commas is skipped, so two
    // nodes remain.
    EXPECT_EQ(roomServerList(" ws://a:1 ,,ws://b:2 "), (std::vector<std::string>{"ws://a:1", "ws://b:2"}));
}

TEST(RoomServerPick, eachSeedPicksOneNodeOfTheListAndTheSeedsSpreadOverThemAll) {
    const std::string list = "ws://a:1,ws://b:2,ws://c:3";
    std::map<std::string, int> picks;
    // The seeds are fixed, so the counts repeat on every run. An even spread would give 100 picks
    // to each node; the bound of 50 below leaves room for chance.
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const std::string node = pickRoomServer(list, seed);
        EXPECT_EQ(node, pickRoomServer(list, seed)) << "the same seed picks the same node";
        ++picks[node];
    }
    // The loop below sees only nodes that were picked, so a node left out altogether shows up here
    // alone.
    ASSERT_EQ(picks.size(), 3u);
    for (const auto& [node, n] : picks) EXPECT_GT(n, 50) << node;
    EXPECT_EQ(pickRoomServer("ws://only:1", 7), "ws://only:1");
}

}  // namespace
}  // namespace tablaro
