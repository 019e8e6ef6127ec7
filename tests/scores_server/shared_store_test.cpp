// Several score servers on one database: saves of one player that reach the store
// out of date order, from separate connection pools as separate processes have,
// keep the newest record whole.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "score_server_fixture.h"
#include "server/scores/postgres_score_store.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro {
namespace {

struct Newest {
    std::atomic<int64_t> date{0};
    void offer(int64_t d) {
        int64_t seen = date.load();
        while (d > seen && !date.compare_exchange_weak(seen, d)) {
        }
    }
};

StoredScore saveOf(int player, int64_t date) {
    StoredScore s;
    s.game = "g";
    s.table = "highscores";
    s.source = "tablaro";
    s.playerid = "p" + std::to_string(player);
    s.playername = "name-" + std::to_string(date);
    s.points = date % 1000;
    s.fieldsJson = "{\"date\":\"" + std::to_string(date) + "\"}";
    s.dateMs = date;
    return s;
}

// Four writers over two stores save five players with dates drawn at random, so
// saves commit out of date order; each player's record must end as its newest
// save, every field from that one save.
void hammer(ScoreStore& one, ScoreStore& other) {
    constexpr int PLAYERS = 5;
    std::vector<Newest> newest(PLAYERS);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            ScoreStore& store = w % 2 ? other : one;
            std::mt19937_64 random(static_cast<uint64_t>(w) + 1);
            for (int i = 0; i < 150; ++i) {
                int player = static_cast<int>(random() % PLAYERS);
                int64_t date = 1'700'000'000'000 + static_cast<int64_t>(random() % 1'000'000);
                store.save(saveOf(player, date));
                newest[player].offer(date);
            }
        });
    }
    for (auto& t : writers) t.join();
    for (int p = 0; p < PLAYERS; ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        for (ScoreStore* store : {&one, &other}) {
            ScoreQuery q{"g", "highscores", "tablaro", "p" + std::to_string(p)};
            ScorePage page = store->list(q);
            ASSERT_EQ(page.rows.size(), 1u);
            const StoredScore& row = page.rows[0];
            const StoredScore want = saveOf(p, newest[p].date.load());
            EXPECT_EQ(row.dateMs, want.dateMs) << "an older save replaced the newest record";
            EXPECT_EQ(row.points, want.points);
            EXPECT_EQ(row.playername, want.playername);
            EXPECT_EQ(row.fieldsJson, want.fieldsJson);
        }
    }
}

TEST(SharedScoreStore, twoPoolsOnOnePostgresKeepEachPlayersNewestSaveWhole) {
    auto db = testing::TemporaryPostgresDatabase::create();
    if (!db) GTEST_SKIP() << "TABLARO_TEST_PG is not set; PostgreSQL cases skipped";
    PostgresScoreStore one(db->conninfo(), 2);
    PostgresScoreStore other(db->conninfo(), 2);
    hammer(one, other);
}

TEST(SharedScoreStore, sqliteKeepsTheNewestSaveToo) {
    auto path = std::filesystem::temp_directory_path() / ("tablaro-shared-" + std::to_string(::getpid()) + ".db");
    {
        SqliteScoreStore store(path.string());
        hammer(store, store);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tablaro
