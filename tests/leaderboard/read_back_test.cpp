// The profile read back after a login (GetUserScore and its answer), and what
// the login controller of the scene is asked to do next.
#include <gtest/gtest.h>

#include "leaderboard_client.h"
#include "profile/pref_keys.h"

namespace tablaro::testing {
namespace {

// Each test puts values into the prefs, asks for the score while logged in or out, feeds an answer
// to request 0 and checks what was stored. The prefs take the player's own record; an empty,
// failed or foreign answer leaves them alone and leads to the social fallback instead. The login
// state counts twice, when the question is asked and when the answer comes in. The record built
// here carries the player id the request asks for, 10203, and that is what makes it count as the
// player's own.
OrderedJson ownRecord(int points, OrderedJson fields) {
    return {{"playername", "Ana"},
            {"playerid", "10203"},
            {"points", points},
            {"table", "highscores"},
            {"source", "tablaro"},
            {"fields", std::move(fields)},
            {"rank", 1}};
}

TEST(LeaderboardReadBack, loggedOutNothingIsAsked) {
    LeaderboardClient c(true);
    c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
    EXPECT_EQ(c.sentCount(), 0u);
    EXPECT_TRUE(c.social->calls.empty());
}

TEST(LeaderboardReadBack, aStoredRecordReplacesTheProfileThenTheHomeScreenShows) {
    LeaderboardClient c(true);
    c.run(1.1);  // the level table is filled
    c.login->loggedIn = true;
    // The starting values differ from the record's 4321 and 3, so the checks below can pass only
    // if both were overwritten.
    c.prefs().setInt(prefkeys::COINS, 5);
    c.prefs().setInt(prefkeys::AVATAR, -1);
    c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
    ASSERT_EQ(c.sentCount(), 1u);
    // The whole text is compared, so the order of the keys counts as much as their values.
    EXPECT_EQ(c.request(0).dump(),
              R"({"table":"highscores","playerid":"10203","perpage":1,"highest":true,)"
              R"("source":"tablaro","publickey":")" +
                  std::string(32, 'a') + R"(","section":"leaderboards","action":"list"})");
    c.answer(0,
             listAnswer({ownRecord(1000, {{"coins", "4321"}, {"avatar", "3"}, {"levels", "9"}})}));
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), "Ana");
    EXPECT_EQ(c.prefs().getInt(prefkeys::XP, 0), 1000);
    EXPECT_EQ(c.prefs().getInt(prefkeys::LEVEL, 0),
              3);  // 200 and 500 lie below 1000; "levels" is not read
    EXPECT_EQ(c.prefs().getInt(prefkeys::COINS, 0), 4321);
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 0), 3);
    // Comparing the whole list fixes the order, photo before home screen, and rules out a call to
    // the fallback.
    EXPECT_EQ(c.social->calls, (std::vector<std::string>{"loadProfilePhoto", "showHomeScreen"}));
    EXPECT_EQ(c.anim->triggerCount(leaderboardnames::FADE_TRIGGER), 1);
}

TEST(LeaderboardReadBack, missingFieldsKeepTheLocalValues) {
    LeaderboardClient c(true);
    c.run(1.1);
    c.login->loggedIn = true;
    c.prefs().setInt(prefkeys::COINS, 5);
    c.prefs().setInt(prefkeys::AVATAR, -1);
    c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
    // The points belong to the record itself and not to its fields, so XP still becomes 10 while
    // coins and avatar stay.
    c.answer(0, listAnswer({ownRecord(10, OrderedJson::object())}));
    EXPECT_EQ(c.prefs().getInt(prefkeys::COINS, 0), 5);
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 0), -1);
    EXPECT_EQ(c.prefs().getInt(prefkeys::XP, 0), 10);
}

TEST(LeaderboardReadBack, noRecordOrAFailureFallsBackToTheSocialProfile) {
    const std::vector<OrderedJson> answers = {
        listAnswer({}),
        FAILED,
        // Somebody else's record must not become this player's profile.
        listAnswer({{{"playername", "Eve"}, {"playerid", "999"}, {"points", 50000}}}),
    };
    for (const OrderedJson& answer : answers) {
        LeaderboardClient c(true);
        c.login->loggedIn = true;
        // A value that none of the answers contains, so any write to XP would show.
        c.prefs().setInt(prefkeys::XP, 77);
        c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
        c.answer(0, answer);
        // The fallback is the one call made: neither the photo nor the home screen is asked for.
        EXPECT_EQ(c.social->calls, (std::vector<std::string>{"getUserFacebookData"}))
            << answer.dump();
        EXPECT_EQ(c.prefs().getInt(prefkeys::XP, 0), 77) << answer.dump();
        EXPECT_EQ(c.anim->triggerCount(leaderboardnames::FADE_TRIGGER), 0);
    }
}

TEST(LeaderboardReadBack, withoutALoginControllerTheProfileIsStillRestored) {
    LeaderboardClient c(false);
    c.login->loggedIn = true;
    c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
    c.answer(0, listAnswer({ownRecord(300, {{"coins", "12"}})}));
    EXPECT_EQ(c.prefs().getInt(prefkeys::XP, 0), 300);
    EXPECT_EQ(c.prefs().getInt(prefkeys::COINS, 0), 12);
    // The values were written, yet the fade that accompanies a restored profile elsewhere is not
    // triggered.
    EXPECT_EQ(c.anim->triggerCount(leaderboardnames::FADE_TRIGGER), 0);
}

TEST(LeaderboardReadBack, anAnswerArrivingAfterALogoutChangesNothing) {
    LeaderboardClient c(true);
    c.login->loggedIn = true;
    c.prefs().setInt(prefkeys::XP, 77);
    c.act([](LeaderBoardManager& b) { b.GetUserScore(); });
    // The logout falls between question and answer, so a check made only when asking would let 300
    // replace 77.
    c.login->loggedIn = false;
    c.answer(0, listAnswer({ownRecord(300, {})}));
    EXPECT_EQ(c.prefs().getInt(prefkeys::XP, 0), 77);
    EXPECT_TRUE(c.social->calls.empty());
}

}  // namespace
}  // namespace tablaro::testing
