// The answer checks of the request layer: which answers count as failures and
// with which error code, and what the list and rank readers take from them.
#include <gtest/gtest.h>

#include "platform/scores/score_codec.h"

namespace tablaro {
namespace {

// Builds TransportOutcome values by hand, runs them through parseScoreAnswer and hands the parsed
// answer to readScoreList or readRankRecord, so no client or network takes part. http() makes an
// outcome whose transfer worked, with status 200 unless a case gives another. The last test goes
// the other way and checks the JSON text written from a ScoreRecord.
TransportOutcome http(std::string body, long status = 200) {
    TransportOutcome o;
    o.transportOk = true;
    o.httpStatus = status;
    o.body = std::move(body);
    return o;
}

struct AnswerCase {
    const char* name;
    TransportOutcome outcome;
    bool success;
    int errorcode;
};

TEST(ScoreAnswerChecks, map_each_kind_of_answer_to_its_error_code) {
    // transportOk is not set, so this case also relies on a default TransportOutcome counting as a
    // failed transfer.
    TransportOutcome refused;
    refused.transportError = "Failed to connect to 127.0.0.1 port 9: Connection refused";
    // Code 1 means there was no body to read, whatever the HTTP status; -1 means a body that is
    // not a JSON object with a boolean success and a numeric errorcode. Otherwise the body's own
    // code passes through: status 400 with errorcode 207 gives 207.
    const AnswerCase cases[] = {
        {"transport failure", refused, false, 1},
        {"empty body", http(""), false, 1},
        {"empty body with an error status", http("", 502), false, 1},
        {"not JSON", http("<html>oops</html>"), false, -1},
        {"JSON array", http("[true,0]"), false, -1},
        {"no errorcode", http(R"({"success":true})"), false, -1},
        {"no success", http(R"({"errorcode":0})"), false, -1},
        {"success of the wrong kind", http(R"({"success":"true","errorcode":0})"), false, -1},
        {"errorcode of the wrong kind", http(R"({"success":true,"errorcode":"0"})"), false, -1},
        {"truncated", http(R"({"success":true,"errorcode":0)"), false, -1},
        {"service failure", http(R"({"success":false,"errorcode":207})", 400), false, 207},
        {"credentials", http(R"({"success":false,"errorcode":2})", 403), false, 2},
        {"success", http(R"({"success":true,"errorcode":0})"), true, 0},
    };
    for (const auto& c : cases) {
        ScoreAnswer a = parseScoreAnswer(c.outcome);
        EXPECT_EQ(a.success, c.success) << c.name;
        EXPECT_EQ(a.errorcode, c.errorcode) << c.name;
    }
    // Code 1 also covers an empty body, so the transport's own text has to survive as the message.
    EXPECT_EQ(parseScoreAnswer(refused).message, refused.transportError);
}

TEST(ScoreAnswerChecks, list_answers_take_numscores_as_number_or_numeric_string) {
    // The third entry, the bare number 5, is not an object and is skipped, so two records remain
    // although numscores still says 12.
    auto list = readScoreList(parseScoreAnswer(http(
        R"({"success":true,"errorcode":0,"numscores":"12","scores":[)"
        R"({"playername":"Ana","playerid":"7","points":300,"rank":1,"fields":{"avatar":"2","coins":"10"}},)"
        R"({"playername":"Bo","points":"200","rank":2},5]})")));
    EXPECT_EQ(list.numscores, 12);
    // Stops the test on a wrong size, because the indexing below would read past the end.
    ASSERT_EQ(list.scores.size(), 2u);
    EXPECT_EQ(list.scores[0].playername, "Ana");
    EXPECT_EQ(list.scores[0].points, 300);
    EXPECT_EQ(list.scores[0].rank, 1);
    EXPECT_EQ(list.scores[0].field("avatar"), "2");
    EXPECT_EQ(list.scores[0].field("levels"), std::nullopt);
    EXPECT_EQ(list.scores[1].points, 200);
    EXPECT_EQ(readScoreList(parseScoreAnswer(http(R"({"success":true,"errorcode":0,"numscores":7})"))).numscores, 7);
    // A failed answer yields no records, even though its scores array has an entry.
    EXPECT_TRUE(readScoreList(parseScoreAnswer(http(R"({"success":false,"errorcode":1,"scores":[{}]})"))).scores.empty());
}

TEST(ScoreAnswerChecks, a_rank_answer_without_scores_gives_an_empty_record) {
    ScoreRecord missing = readRankRecord(parseScoreAnswer(http(R"({"success":true,"errorcode":0})")));
    EXPECT_EQ(missing.playerid, "");
    EXPECT_EQ(missing.points, 0);
    EXPECT_FALSE(missing.rank);
    ScoreRecord found = readRankRecord(parseScoreAnswer(
        http(R"({"success":true,"errorcode":0,"scores":{"playerid":"9","points":40,"rank":0}})")));
    EXPECT_EQ(found.playerid, "9");
    // Rank 0 is a value that was sent; it must not be confused with the unset rank of the empty
    // record above.
    EXPECT_EQ(found.rank, 0);
}

TEST(ScoreAnswerChecks, a_record_goes_out_with_its_keys_in_order) {
    ScoreRecord r;
    r.playername = "Guest";
    r.playerid = "5";
    r.points = 0;
    r.table = "highscores";
    r.source = "tablaro";
    // This order is not alphabetical, so a container that sorts its keys would fail the
    // comparison. The unset rank is left out of the text, while points 0 is written.
    r.fields = {{"coins", "0"}, {"avatar", "0"}, {"levels", "1"}};
    EXPECT_EQ(r.toJson().dump(),
              R"({"playername":"Guest","playerid":"5","points":0,"table":"highscores","source":"tablaro",)"
              R"("fields":{"coins":"0","avatar":"0","levels":"1"}})");
}

}  // namespace
}  // namespace tablaro
