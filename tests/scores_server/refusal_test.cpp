// Requests the server refuses, and with which error code; and injection
// attempts, which are stored as plain text.
#include "score_server_fixture.h"

namespace tablaro::testing {
namespace {

using Refusals = ScoreServerTest;

struct RefusalCase {
    const char* name;
    std::string jsonText;  // signed correctly, so only the content is at fault
    int errorcode;
};

std::string withCall(const std::string& inner, const std::string& action = "save") {
    return "{" + inner + (inner.empty() ? "" : ",") + R"("publickey":")" + PUBLIC_KEY +
           R"(","section":"leaderboards","action":")" + action + "\"}";
}

TEST_P(Refusals, content_faults_get_their_error_codes) {
    const std::string name = R"("playername":"A","points":1,"table":"highscores")";
    const RefusalCase cases[] = {
        {"not JSON", "{\"table\":", 4},
        {"JSON array", "[1,2]", 4},
        {"JSON string", "\"save\"", 4},
        {"missing section", R"({"action":"save","table":"t","playername":"A","points":1})", 4},
        {"missing action", R"({"section":"leaderboards","table":"t","playername":"A","points":1})", 4},
        {"unknown section", R"({"section":"games","action":"save","table":"t","playername":"A","points":1})", 4},
        {"unknown action", withCall(name, "delete"), 4},
        {"action of the wrong kind", R"({"section":"leaderboards","action":1})", 4},
        {"points as text", withCall(R"("playername":"A","points":"1","table":"highscores")"), 4},
        {"points fractional", withCall(R"("playername":"A","points":1.5,"table":"highscores")"), 4},
        {"points missing", withCall(R"("playername":"A","table":"highscores")"), 4},
        {"field not a string", withCall(name + R"(,"fields":{"coins":10})"), 4},
        {"fields not an object", withCall(name + R"(,"fields":["1"])"), 4},
        {"name of the wrong kind", withCall(R"("playername":7,"points":1,"table":"highscores")"), 4},
        {"NUL in a name", withCall(R"("playername":"A\u0000B","points":1,"table":"highscores")"), 4},
        {"missing table on save", withCall(R"("playername":"A","points":1)"), 207},
        {"empty table on save", withCall(R"("playername":"A","points":1,"table":"")"), 207},
        {"missing name", withCall(R"("points":1,"table":"highscores")"), 201},
        {"empty name", withCall(R"("playername":"","points":1,"table":"highscores")"), 201},
        {"missing table on list", withCall(R"("page":1)", "list"), 207},
        {"missing table on rank", withCall(R"("playerid":"1")", "rank"), 207},
        {"rank without playerid", withCall(R"("table":"highscores")", "rank"), 4},
        {"unknown mode", withCall(R"("table":"highscores","mode":"yesterday")", "list"), 4},
        {"highest as text", withCall(R"("table":"highscores","highest":"true")", "list"), 4},
        {"page as text", withCall(R"("table":"highscores","page":"1")", "list"), 4},
        {"page zero", withCall(R"("table":"highscores","page":0)", "list"), 4},
        {"negative perpage", withCall(R"("table":"highscores","perpage":-5)", "list"), 4},
        {"signed for another game", R"({"publickey":")" + OTHER_PUBLIC_KEY +
                                        R"(","section":"leaderboards","action":"list","table":"t"})", 2},
    };
    for (const auto& c : cases) {
        HttpResult r = signedText(c.jsonText);
        OrderedJson answer = r.json();
        EXPECT_EQ(answer.value("success", true), false) << c.name << ": " << r.body;
        EXPECT_EQ(answer.value("errorcode", 0), c.errorcode) << c.name << ": " << r.body;
        EXPECT_GE(r.status, 400) << c.name;
    }
    // None of them stored anything.
    EXPECT_EQ(store_->list({PUBLIC_KEY, "highscores", "", {}, INT64_MIN, true, 0, 100}).total, 0);
}

struct FormCase {
    const char* name;
    std::string target;
    std::string body;
    int errorcode;
};

TEST_P(Refusals, credential_and_form_faults_get_their_error_codes) {
    const std::string json = withCall(R"("playername":"A","points":1,"table":"highscores")");
    const std::string data = percentEncode(base64Encode(json));
    const std::string hash = md5Hex(json + PRIVATE_KEY);
    const std::string target = "/v1?publickey=" + PUBLIC_KEY;
    const FormCase cases[] = {
        {"wrong hash", target, "data=" + data + "&hash=" + md5Hex(json + "x"), 2},
        {"hash with the other game's key", target, "data=" + data + "&hash=" + md5Hex(json + OTHER_PRIVATE_KEY), 2},
        {"unknown public key", "/v1?publickey=cccccccccccccccccccccccccccccccc", "data=" + data + "&hash=" + hash, 2},
        {"no public key", "/v1", "data=" + data + "&hash=" + hash, 2},
        {"bad Base64", target, "data=" + data.substr(1) + "&hash=" + hash, 4},
        {"Base64 with + turned into a space", target,
         "data=" + base64Encode("{\"a\":\"~~~\"}") + "&hash=" + md5Hex("{\"a\":\"~~~\"}" + PRIVATE_KEY), 4},
        {"no data", target, "hash=" + hash, 4},
        {"no hash", target, "data=" + data, 4},
        {"data twice", target, "data=" + data + "&data=" + data + "&hash=" + hash, 4},
        {"broken escape", target, "data=%zz&hash=" + hash, 4},
        {"empty body", target, "", 4},
    };
    for (const auto& c : cases) {
        HttpResult r = httpRequest(port_, "POST", c.target, c.body);
        EXPECT_EQ(r.json().value("success", true), false) << c.name << ": " << r.body;
        EXPECT_EQ(r.json().value("errorcode", 0), c.errorcode) << c.name << ": " << r.body;
    }
    // The same request, correctly formed, is accepted.
    EXPECT_EQ(httpRequest(port_, "POST", target, "data=" + data + "&hash=" + hash).json()["success"], true);
}

TEST_P(Refusals, a_body_over_64_kib_is_refused_without_being_read) {
    std::string big(70 * 1024, 'a');
    HttpResult r = httpRequest(port_, "POST", "/v1?publickey=" + PUBLIC_KEY, "data=" + big + "&hash=x");
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.json()["errorcode"], 4);
    // A body just under the limit is read (and refused for its content only).
    HttpResult fits = httpRequest(port_, "POST", "/v1?publickey=" + PUBLIC_KEY, "data=" + std::string(60 * 1024, 'a'));
    EXPECT_EQ(fits.json()["errorcode"], 4);
    EXPECT_EQ(fits.status, 400);
}

TEST_P(Refusals, unknown_addresses_and_methods_are_refused) {
    EXPECT_EQ(httpRequest(port_, "POST", "/v2?publickey=" + PUBLIC_KEY, "").status, 404);
    EXPECT_EQ(httpRequest(port_, "GET", "/v1?publickey=" + PUBLIC_KEY).status, 405);
}

TEST_P(Refusals, injection_attempts_in_every_string_field_are_stored_literally) {
    const std::string evil = "x'); DROP TABLE scores; --\"\\%_*";
    OrderedJson fields = {{evil, evil}, {"coins", "1' OR '1'='1"}};
    auto saved = call("save", {{"playername", evil}, {"playerid", evil}, {"points", 7}, {"table", evil},
                               {"source", evil}, {"fields", fields}});
    ASSERT_EQ(saved.json()["success"], true) << saved.body;
    call("save", {{"playername", "Plain"}, {"playerid", "plain"}, {"points", 8}, {"table", evil}, {"source", evil}});

    auto listed = call("list", {{"table", evil}, {"source", evil}, {"highest", true}}).json();
    ASSERT_EQ(listed["numscores"], 2) << listed.dump();
    const auto& r = listed["scores"][1];
    EXPECT_EQ(r["playername"], evil);
    EXPECT_EQ(r["playerid"], evil);
    EXPECT_EQ(r["table"], evil);
    EXPECT_EQ(r["source"], evil);
    EXPECT_EQ(r["fields"], fields);
    // Wildcards and quotes in a filter match only themselves.
    auto filtered = call("list", {{"table", evil}, {"source", evil}, {"playerid", "%"}}).json();
    EXPECT_EQ(filtered["numscores"], 0);
    auto one = call("list", {{"table", evil}, {"source", evil}, {"playerid", evil}}).json();
    EXPECT_EQ(one["numscores"], 1);
    auto rank = call("rank", {{"table", evil}, {"source", evil}, {"playerid", evil}}).json();
    EXPECT_EQ(rank["scores"]["rank"], 1);
    auto mode = call("list", {{"table", "highscores"}, {"mode", "alltime' OR 1=1 --"}}).json();
    EXPECT_EQ(mode["errorcode"], 4);
    // The table is still there and still answers.
    EXPECT_EQ(httpRequest(port_, "GET", "/health").status, 200);
    EXPECT_EQ(list("alltime")["numscores"], 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Refusals, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro::testing
