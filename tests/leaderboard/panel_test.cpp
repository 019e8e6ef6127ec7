// The leaderboard panel's flows on a fake transport: what each opening and
// tab sends, what the answers show, and what is dropped.
#include <gtest/gtest.h>

#include "leaderboard_client.h"
#include "platform/engine/rich_text.h"
#include "profile/pref_keys.h"

namespace tablaro::testing {
namespace {

namespace names = leaderboardnames;

// Equal to the public key a LeaderboardClient gets by default; it must change together with that
// default.
const std::string KEY = std::string(32, 'a');

// The whole request as text, so the order of the keys is checked along with their values. Only the
// mode differs between the three tabs.
std::string listRequest(const std::string& mode) {
    return R"({"table":"highscores","page":1,"perpage":100,"mode":")" + mode +
           R"(","highest":true,"source":"tablaro","publickey":")" + KEY +
           R"(","section":"leaderboards","action":"list"})";
}

TEST(LeaderboardPanel, loggedOutShowsThePromptAndStillListsEveryMode) {
    LeaderboardClient c;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    EXPECT_TRUE(c.board().fb->activeSelf());
    EXPECT_FALSE(c.board().playerItem->activeSelf());
    ASSERT_EQ(c.sentCount(), 1u);  // no rank request
    EXPECT_EQ(c.request(0).dump(), listRequest("alltime"));
    EXPECT_TRUE(c.board().loader->activeSelf());
    // The first record has the id the test login holds. Since userId is empty while logged out, it
    // is not taken for the player's own.
    c.answer(0, listAnswer({record("10203", "Ana", 900, 1), record("7", "Bo", 500, 2)}));
    EXPECT_FALSE(c.board().loader->activeSelf());
    EXPECT_TRUE(c.board().dataLoaded);
    // Logged out, a record with any id is somebody else's: all are rows.
    ASSERT_EQ(c.rows().size(), 2u);
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_NAME), "Ana");

    // The second tab is opened before the first has its answer, so requests 1 and 2 are open
    // together and only the later one is answered below.
    c.act([](LeaderBoardManager& b) { b.GetTodaysLeaderBoard(); });
    c.act([](LeaderBoardManager& b) { b.GetWeeklyLeaderBoard(); });
    ASSERT_EQ(c.sentCount(), 3u);
    EXPECT_EQ(c.request(1).dump(), listRequest("today"));
    EXPECT_EQ(c.request(2).dump(), listRequest("last7days"));
    EXPECT_TRUE(c.rows().empty());  // cleared when the tab changed
    c.answer(2, listAnswer({record("8", "Cy", 40, 1)}));
    ASSERT_EQ(c.rows().size(), 1u);
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_POINTS), "40");
    EXPECT_TRUE(c.board().fb->activeSelf());
}

TEST(LeaderboardPanel, theOwnRecordIsLeftOutOfTheRowsButCountsForTheHeight) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    // With a login each opening sends two requests, the rank first and the list second. The
    // indexes used in these tests rest on that order.
    ASSERT_EQ(c.sentCount(), 2u);
    EXPECT_EQ(c.request(0)["action"], "rank");
    EXPECT_EQ(c.request(1).dump(), listRequest("alltime"));
    c.answer(1, listAnswer({record("7", "Bo", 900, 1), record("10203", "Me", 800, 2),
                            record("8", "Cy", 700, 3)}));
    // Three records came, and the one with id 10203 is the player's own, already shown in the
    // header.
    ASSERT_EQ(c.rows().size(), 2u);
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_RANK), "1");
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_NAME), "Bo");
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[1], names::ROW_RANK),
              "3");  // the service's rank, unchanged
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[1], names::ROW_NAME), "Cy");
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[1], names::ROW_POINTS), "700");
    // The height follows the records received, 3, and not the 2 rows built from them.
    EXPECT_FLOAT_EQ(c.container().rectSize().y, 3 * names::ROW_HEIGHT);
    // Rows stack downwards, one row height apart, and are shown.
    EXPECT_FLOAT_EQ(c.rows()[0]->localPosition().y - c.rows()[1]->localPosition().y,
                    names::ROW_HEIGHT);
    EXPECT_TRUE(c.rows()[1]->activeInHierarchy());
}

TEST(LeaderboardPanel, theHeaderShowsRankPlusOneAndThePoints) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    c.prefs().setString(prefkeys::NAME, "Me");
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    EXPECT_FALSE(c.board().fb->activeSelf());
    EXPECT_TRUE(c.board().playerItem->activeSelf());
    EXPECT_EQ(c.board().playerName->text, "Me");
    // A dash stands for the rank until the answer is in.
    EXPECT_EQ(c.board().playerRank->text, "-");
    EXPECT_EQ(c.request(0).dump(),
              R"({"table":"highscores","playerid":"10203","mode":"alltime","source":"tablaro",)"
              R"("publickey":")" +
                  KEY + R"(","section":"leaderboards","action":"rank"})");
    // The service counts ranks from zero, so 0 has to appear as "1".
    c.answer(0, rankAnswer(0, 1234));
    EXPECT_EQ(c.board().playerRank->text, "1");
    EXPECT_EQ(c.board().playerPoint->text, "1234");
    // The loader is off although the list, request 1, is still unanswered.
    EXPECT_FALSE(c.board().loader->activeSelf());
}

TEST(LeaderboardPanel, aFailedRankOrARankAnswerWithoutARankLeavesTheDash) {
    // A refused request, a success with no scores, and a success with points but no rank. The last
    // must not show its 5 points either: both fields change together or not at all.
    for (const OrderedJson& answer :
         {FAILED, OrderedJson{{"success", true}, {"errorcode", 0}},
          OrderedJson{{"success", true}, {"errorcode", 0}, {"scores", {{"points", 5}}}}}) {
        LeaderboardClient c;
        c.login->loggedIn = true;
        c.act([](LeaderBoardManager& b) { b.LoadData(); });
        c.answer(0, answer);
        EXPECT_EQ(c.board().playerRank->text, "-") << answer.dump();
        EXPECT_EQ(c.board().playerPoint->text, "-") << answer.dump();
    }
}

TEST(LeaderboardPanel, theSelectedTabSendsNothing) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    // Taken after the opening, so only the clicks of the tab presses are counted from here.
    const int clicks = c.clicks();
    ASSERT_EQ(c.sentCount(), 2u);
    // LoadData has already selected the all-time tab, so pressing it is neither a request nor a
    // click sound.
    c.act([](LeaderBoardManager& b) { b.GetAllTimeLeaderBoard(); });
    EXPECT_EQ(c.sentCount(), 2u);
    EXPECT_EQ(c.clicks(), clicks);
    // Through the panel's own button too.
    {
        // The button is pressed outside act, so the test has to make this client current itself.
        ContextScope scope(c.ctx);
        EXPECT_TRUE(c.panel.allTime->click());
    }
    EXPECT_EQ(c.sentCount(), 2u);
    {
        ContextScope scope(c.ctx);
        EXPECT_TRUE(c.panel.today->click());
    }
    // The change of tab adds one rank and one list request to the two there were; index 3 is the
    // new list.
    EXPECT_EQ(c.sentCount(), 4u);
    EXPECT_EQ(c.request(3)["mode"], "today");
    EXPECT_EQ(c.clicks(), clicks + 1);
    EXPECT_EQ(c.board().selectedText, c.board().titles[1]);
    // The colour at index 0 marks the selected title, the one at index 1 the others.
    EXPECT_EQ(c.board().titles[1]->color, c.board().states[0]);
    EXPECT_EQ(c.board().titles[0]->color, c.board().states[1]);
}

TEST(LeaderboardPanel, aLoadedListIsKeptUntilResetAndAFailedOneIsAskedAgain) {
    LeaderboardClient c;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    c.fail(0);
    // A failure leaves the list marked as not loaded, which is what allows the next opening to ask
    // again even with the same tab selected.
    EXPECT_FALSE(c.board().dataLoaded);
    EXPECT_TRUE(c.rows().empty());
    EXPECT_FALSE(c.board().loader->activeSelf());
    // The all-time tab is still the selected one; opening the panel asks again.
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    ASSERT_EQ(c.sentCount(), 2u);
    c.answer(1, listAnswer({record("7", "Bo", 1, 1)}));
    EXPECT_TRUE(c.board().dataLoaded);
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    // Now the list is loaded and its tab selected, so opening the panel again sends nothing and
    // keeps the row.
    EXPECT_EQ(c.sentCount(), 2u);
    EXPECT_EQ(c.rows().size(), 1u);

    c.act([](LeaderBoardManager& b) { b.ResetLoaderFlag(); });
    // With no tab selected, the next opening counts as a change of tab and asks afresh.
    EXPECT_EQ(c.board().selectedText, nullptr);
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    EXPECT_EQ(c.sentCount(), 3u);
    // The old row goes when the request is sent, not when its answer arrives.
    EXPECT_TRUE(c.rows().empty());
}

TEST(LeaderboardPanel, answersForATabLeftBehindAreDropped) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });              // 0 rank, 1 list: all time
    c.act([](LeaderBoardManager& b) { b.GetTodaysLeaderBoard(); });  // 2 rank, 3 list: today
    // Both answers belong to the all-time tab that was left. If they were let through, there would
    // be a row for "Old" and a rank of 5.
    c.answer(1, listAnswer({record("7", "Old", 1, 1)}));
    c.answer(0, rankAnswer(4, 99));
    EXPECT_TRUE(c.rows().empty());
    EXPECT_EQ(c.board().playerRank->text, "-");
    c.answer(3, listAnswer({record("8", "New", 2, 1)}));
    // Rank 1 for the current tab is shown as 2, so the dash above was not simply a header that had
    // stopped updating.
    c.answer(2, rankAnswer(1, 2));
    ASSERT_EQ(c.rows().size(), 1u);
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_NAME), "New");
    EXPECT_EQ(c.board().playerRank->text, "2");
}

TEST(LeaderboardPanel, namesFromTheServiceAreShownEscaped) {
    LeaderboardClient c;
    // A name that would be drawn in red without its tags if the label read it as markup.
    const std::string typed = "<color=#ff0000ff>Boss</color>";
    c.prefs().setString(prefkeys::NAME, typed);
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    c.answer(0, listAnswer({record("7", typed, 1, 1)}));
    const std::string shown = LeaderboardClient::text(*c.rows()[0], names::ROW_NAME);
    EXPECT_EQ(shown, richtext::escape(typed));
    // Without this check an escape that changed nothing would pass the line above.
    EXPECT_NE(shown, typed);
    // Whatever the label does with markup, the typed tags are plain text.
    EXPECT_EQ(richtext::plain(shown), shown);
    // The header takes the player's own stored name through the same escaping as names from the
    // service.
    EXPECT_EQ(c.board().playerName->text, shown);
}

TEST(LeaderboardPanel, oddListAnswersShowWhatIsThereAndNeverCrash) {
    struct Case {
        const char* what;
        OrderedJson answer;
        size_t rows;
    };
    // All four answers report success, so each counts as loaded. A record without rank or fields
    // still gets a row, while an entry that is no object is skipped: two entries give one row in
    // the last case.
    const std::vector<Case> cases = {
        {"no scores", {{"success", true}, {"errorcode", 0}}, 0},
        {"scores not an array", {{"success", true}, {"errorcode", 0}, {"scores", "x"}}, 0},
        {"a record without rank or fields", listAnswer({{{"playername", "Q"}, {"points", 3}}}), 1},
        {"a record that is not an object", listAnswer({OrderedJson(7), record("7", "B", 1, 1)}), 1},
    };
    for (const Case& k : cases) {
        LeaderboardClient c;
        c.act([](LeaderBoardManager& b) { b.LoadData(); });
        c.answer(0, k.answer);
        EXPECT_EQ(c.rows().size(), k.rows) << k.what;
        EXPECT_TRUE(c.board().dataLoaded) << k.what;
    }
}

TEST(LeaderboardPanel, aLaterMenuHandsItsPanelToTheInstanceAndItLoadsAfresh) {
    LeaderboardClient c;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    c.answer(0, listAnswer({record("7", "Bo", 1, 1)}));
    // Both pointers are kept for comparison only; the old container belongs to a scene that is
    // about to go.
    LeaderBoardManager* instance = &c.board();
    GameObject* oldContainer = &c.container();
    c.ctx.scenes().loadScene("offline");
    c.run(0.05);
    c.ctx.scenes().loadScene("menu");
    c.run(0.05);
    // The manager outlives the change of scene, while its references move to the new panel.
    EXPECT_EQ(&c.board(), instance);
    EXPECT_NE(&c.container(), oldContainer);
    // The rows of the first panel are gone with it, so the loaded mark must not survive; otherwise
    // LoadData would send nothing and the new panel would stay empty.
    EXPECT_FALSE(c.board().dataLoaded);
    {
        ContextScope scope(c.ctx);
        c.board().LoadData();
    }
    c.run(0.02);
    ASSERT_EQ(c.sentCount(), 2u);
    c.answer(1, listAnswer({record("9", "Di", 1, 1)}));
    ASSERT_EQ(c.rows().size(), 1u);
    EXPECT_EQ(LeaderboardClient::text(*c.rows()[0], names::ROW_NAME), "Di");
}

TEST(LeaderboardPanel, aListArrivingAfterTheSceneWentIsDropped) {
    LeaderboardClient c;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    // The scene goes while request 0 is still open, so its answer arrives when there is no
    // container to put rows in.
    c.ctx.scenes().loadScene("offline");
    c.run(0.05);
    c.answer(0, listAnswer({record("7", "Bo", 1, 1)}));
    EXPECT_EQ(c.board().parentContainer, nullptr);
    // A dropped answer doesn't count as loaded, so a later menu still asks for its list.
    EXPECT_FALSE(c.board().dataLoaded);
    EXPECT_TRUE(c.ctx.log().contains("dropped"));
}

}  // namespace
}  // namespace tablaro::testing
