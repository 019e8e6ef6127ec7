// Saves, lists, windows, ordering, paging and ranks, over HTTP, for both engines.
#include "score_server_fixture.h"

namespace tablaro::testing {
namespace {

using Ids = std::vector<std::string>;

TEST_P(ScoreServerTest, lists_every_mode_by_the_records_date) {
    now_ = T0 - 8 * DAY;
    ASSERT_EQ(save("old", "Old", 900).status, 200);
    now_ = T0 - 3 * DAY;
    save("week", "Week", 500);
    now_ = T0 - 1 * HOUR;
    save("hour", "Hour", 100);
    now_ = T0;
    EXPECT_EQ(ids(list("alltime")), (Ids{"old", "week", "hour"}));
    EXPECT_EQ(ids(list("last7days")), (Ids{"week", "hour"}));
    EXPECT_EQ(ids(list("today")), (Ids{"hour"}));
    EXPECT_EQ(list("today")["numscores"], 1);
    EXPECT_EQ(list("last7days")["numscores"], 2);
}

TEST_P(ScoreServerTest, a_window_includes_its_first_millisecond_and_nothing_before) {
    now_ = T0 - DAY;
    save("edge", "Edge", 10);
    now_ = T0 - DAY - 1;
    save("before", "Before", 20);
    now_ = T0 - 7 * DAY;
    save("weekedge", "WeekEdge", 30);
    now_ = T0;
    EXPECT_EQ(ids(list("today")), (Ids{"edge"}));
    EXPECT_EQ(ids(list("last7days")), (Ids{"weekedge", "before", "edge"}));
}

TEST_P(ScoreServerTest, orders_by_points_then_earlier_date_then_playerid) {
    now_ = T0 + 2;
    save("b", "B", 50);
    now_ = T0 + 1;
    save("c", "C", 50);
    save("a", "A", 50);  // same time as c: playerid decides
    save("z", "Z", 70);
    save("y", "Y", 10);
    now_ = T0 + 10;
    EXPECT_EQ(ids(list("alltime", true)), (Ids{"z", "a", "c", "b", "y"}));
    EXPECT_EQ(ids(list("alltime", false)), (Ids{"y", "a", "c", "b", "z"}));
    auto answer = list("alltime", true);
    for (size_t i = 0; i < answer["scores"].size(); ++i) EXPECT_EQ(answer["scores"][i]["rank"], i + 1);
}

TEST_P(ScoreServerTest, pages_count_all_matches_and_carry_their_ranks) {
    for (int i = 0; i < 7; ++i) {
        now_ = T0 + i;
        save("p" + std::to_string(i), "P" + std::to_string(i), 100 - i);
    }
    auto third = list("alltime", true, 3, 3);
    EXPECT_EQ(third["numscores"], 7);
    EXPECT_EQ(ids(third), (Ids{"p6"}));
    EXPECT_EQ(third["scores"][0]["rank"], 7);
    auto second = list("alltime", true, 2, 3);
    EXPECT_EQ(ids(second), (Ids{"p3", "p4", "p5"}));
    EXPECT_EQ(second["scores"][0]["rank"], 4);
    auto beyond = list("alltime", true, 9, 3);
    EXPECT_EQ(beyond["numscores"], 7);
    EXPECT_TRUE(beyond["scores"].empty());
}

TEST_P(ScoreServerTest, perpage_is_capped_at_100) {
    for (int i = 0; i < 105; ++i) {
        StoredScore s{PUBLIC_KEY, "highscores", "tablaro", "id" + std::to_string(i), "N", i, "{}", T0};
        store_->save(s);
    }
    auto answer = list("alltime", true, 1, 1000);
    EXPECT_EQ(answer["numscores"], 105);
    EXPECT_EQ(answer["scores"].size(), 100u);
    EXPECT_EQ(answer["scores"][99]["rank"], 100);
    auto next = list("alltime", true, 2, 1000);
    EXPECT_EQ(next["scores"].size(), 5u);
    EXPECT_EQ(next["scores"][0]["rank"], 101);
}

TEST_P(ScoreServerTest, rank_is_the_0_based_position_of_the_list_order) {
    now_ = T0 - 2 * DAY;
    save("top", "Top", 1000);
    now_ = T0;
    save("me", "Me", 300);
    save("mid", "Mid", 500);
    save("low", "Low", 100);
    auto rank = [&](const std::string& mode) {
        return call("rank", {{"table", "highscores"}, {"playerid", "me"}, {"mode", mode}, {"source", "tablaro"}}).json();
    };
    auto all = rank("alltime");
    ASSERT_EQ(all["success"], true) << all.dump();
    EXPECT_EQ(all["scores"]["rank"], 2);
    EXPECT_EQ(all["scores"]["points"], 300);
    EXPECT_EQ(all["scores"]["playername"], "Me");
    EXPECT_EQ(rank("today")["scores"]["rank"], 1);
    // The header shows rank + 1; the list shows the same number for the row.
    auto listed = list("alltime");
    EXPECT_EQ(listed["scores"][2]["playerid"], "me");
    EXPECT_EQ(listed["scores"][2]["rank"], all["scores"]["rank"].get<int>() + 1);

    auto none = call("rank", {{"table", "highscores"}, {"playerid", "nobody"}, {"source", "tablaro"}}).json();
    EXPECT_EQ(none["success"], false);
    EXPECT_FALSE(none.contains("scores"));
}

TEST_P(ScoreServerTest, rank_breaks_ties_like_the_list) {
    now_ = T0;
    save("b", "B", 50);
    save("a", "A", 50);
    save("c", "C", 50);
    now_ = T0 - 1;
    save("late", "Late", 50);  // earlier date wins the tie
    now_ = T0 + 5;
    auto listed = ids(list("alltime"));
    ASSERT_EQ(listed, (Ids{"late", "a", "b", "c"}));
    for (size_t i = 0; i < listed.size(); ++i) {
        auto r = call("rank", {{"table", "highscores"}, {"playerid", listed[i]}, {"source", "tablaro"}}).json();
        EXPECT_EQ(r["scores"]["rank"], i) << listed[i];
    }
}

TEST_P(ScoreServerTest, a_save_replaces_the_record_even_when_lowering_the_points) {
    save("me", "Me", 5000, {{"coins", "250"}, {"avatar", "3"}, {"levels", "9"}});
    now_ = T0 + 1000;
    save("me", "Renamed", 0, {{"coins", "0"}, {"avatar", "0"}, {"levels", "1"}});
    auto answer = call("list", {{"table", "highscores"}, {"playerid", "me"}, {"perpage", 1}, {"highest", true},
                                {"source", "tablaro"}})
                      .json();
    EXPECT_EQ(answer["numscores"], 1);
    ASSERT_EQ(answer["scores"].size(), 1u);
    const auto& r = answer["scores"][0];
    EXPECT_EQ(r["points"], 0);
    EXPECT_EQ(r["playername"], "Renamed");
    EXPECT_EQ(r["fields"], (OrderedJson{{"coins", "0"}, {"avatar", "0"}, {"levels", "1"}}));
}

TEST_P(ScoreServerTest, a_save_without_playerid_is_keyed_by_name) {
    save("", "Guest", 10);
    save("", "Guest", 20);
    save("", "Other", 30);
    auto answer = list("alltime");
    EXPECT_EQ(answer["numscores"], 2);
    EXPECT_EQ(answer["scores"][1]["playername"], "Guest");
    EXPECT_EQ(answer["scores"][1]["points"], 20);
}

TEST_P(ScoreServerTest, games_tables_and_sources_are_kept_apart) {
    save("me", "Me", 10);
    call("save", {{"playername", "X"}, {"playerid", "me"}, {"points", 99}, {"table", "highscores"}, {"source", "tablaro"}},
         OTHER_PUBLIC_KEY, OTHER_PRIVATE_KEY);
    call("save", {{"playername", "Y"}, {"playerid", "me"}, {"points", 98}, {"table", "weekly"}, {"source", "tablaro"}});
    call("save", {{"playername", "Z"}, {"playerid", "me"}, {"points", 97}, {"table", "highscores"}, {"source", "other"}});
    auto answer = list("alltime");
    EXPECT_EQ(answer["numscores"], 1);
    EXPECT_EQ(answer["scores"][0]["points"], 10);
}

TEST_P(ScoreServerTest, health_reports_the_engine_and_schema) {
    auto h = httpRequest(port_, "GET", "/health");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.json()["status"], "ok");
    EXPECT_EQ(h.json()["engine"], GetParam());
    EXPECT_EQ(h.json()["schema"], SCORE_SCHEMA_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScoreServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro::testing
