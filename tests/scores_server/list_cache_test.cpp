// The kept list answers against the store itself: after every save, clear and
// move of the clock, a service that keeps its answers answers byte for byte
// what one that asks the store every time does; and a save is in every list
// asked for after it was answered, while saves (direct and over HTTP) and
// lists run at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "score_server_fixture.h"

namespace tablaro {
namespace {

using testing::PRIVATE_KEY;
using testing::PUBLIC_KEY;

class ListCache : public testing::ScoreServerTest {
protected:
    // A direct call of a service (no HTTP: the bytes are the service's own).
    static HttpReply direct(const ScoreService& service, const std::string& action, const OrderedJson& params) {
        ScoreRequest r = buildScoreRequest("http://127.0.0.1", PUBLIC_KEY, PRIVATE_KEY, "leaderboards", action, params);
        return service.handle("POST", "/v1?publickey=" + PUBLIC_KEY, r.formBody);
    }
    static OrderedJson listParams(const std::string& mode, bool highest, int page, int perpage) {
        return {{"table", "highscores"}, {"page", page}, {"perpage", perpage},
                {"mode", mode}, {"highest", highest}, {"source", "tablaro"}};
    }
    static OrderedJson saveParams(const std::string& id, const std::string& name, int64_t points,
                                  OrderedJson fields) {
        OrderedJson p = {{"playername", name}, {"playerid", id}, {"points", points},
                         {"table", "highscores"}, {"source", "tablaro"}, {"fields", std::move(fields)}};
        if (id.empty()) p.erase("playerid");
        return p;
    }
};

TEST_P(ListCache, answersAsTheStoreDoesAfterEverySaveClearAndMoveOfTheClock) {
    // The fixture's service keeps its answers; this one asks the store every time.
    GameKeys games;
    games.add(PUBLIC_KEY, PRIVATE_KEY);
    ScoreService uncached(*store_, games, log_, [this] { return now_.load(); }, false);
    std::mt19937_64 random(20261224);
    auto pick = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
    const char* modes[] = {"alltime", "today", "last7days"};
    int compared = 0;
    auto compareLists = [&](int queries) {
        for (int k = 0; k < queries; ++k) {
            const std::string mode = modes[pick(3)];
            const bool highest = pick(4) != 0;
            const int perpage = pick(3) == 0 ? 100 : static_cast<int>(1 + pick(7));
            const int page = static_cast<int>(1 + pick(4));
            const OrderedJson params = listParams(mode, highest, page, perpage);
            // The kept answer is asked twice: made, then served.
            const HttpReply first = direct(*service_, "list", params);
            const HttpReply second = direct(*service_, "list", params);
            const HttpReply truth = direct(uncached, "list", params);
            ASSERT_EQ(truth.status, 200) << truth.body;
            ASSERT_EQ(first.body, truth.body) << mode << " page " << page << " of " << perpage;
            ASSERT_EQ(second.body, truth.body) << mode << " page " << page << " of " << perpage;
            ++compared;
        }
    };
    for (int step = 0; step < 400; ++step) {
        const int64_t what = pick(10);
        if (what < 5) {
            // A save of one of 25 players (some known by name only), sometimes
            // an older save of a record that holds a newer one.
            const int64_t player = pick(25);
            const std::string id = player < 20 ? "p" + std::to_string(player) : "";
            const int64_t points = pick(5) == 0 ? 500 : pick(1000);  // ties too
            ASSERT_EQ(direct(*service_, "save",
                             saveParams(id, "Name " + std::to_string(player), points,
                                        {{"coins", std::to_string(pick(100000))}, {"avatar", "2"}, {"levels", "3"}}))
                          .status,
                      200);
        } else if (what < 6) {
            const int64_t player = pick(20);
            ASSERT_EQ(direct(*service_, "save",
                             saveParams("p" + std::to_string(player), "Name " + std::to_string(player), 0,
                                        {{"coins", "0"}, {"avatar", "0"}, {"levels", "1"}}))
                          .status,
                      200);
        } else if (what < 9) {
            // The clock: a moment, an hour, most of a day, a week; now and then
            // a little back, as a corrected clock does.
            const int64_t moves[] = {1, 997, HOUR, 20 * HOUR, DAY, 6 * DAY, 8 * DAY, -5000};
            now_ += moves[pick(8)];
        }
        compareLists(3);
    }
    EXPECT_GE(compared, 1200);
    const auto stats = service_->listCache()->stats();
    EXPECT_GT(stats.hits, 1000u) << "the kept answers were served";
    EXPECT_GT(stats.misses, 100u);
}

TEST_P(ListCache, aSaveIsInEveryListAskedForAfterItsAnswerWhileSavesAndListsRunTogether) {
    constexpr int SAVERS = 4, SAVES = 20, LISTERS = 3;
    std::atomic<int> answered[SAVERS] = {};
    std::atomic<bool> saving{true};
    std::atomic<int> lists{0};
    std::vector<std::string> faults;
    std::mutex faultsMutex;
    std::vector<std::thread> threads;
    for (int s = 0; s < SAVERS; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < SAVES; ++i) {
                const std::string id = "s" + std::to_string(s) + "-" + std::to_string(i);
                // Half the savers call the service, half save over HTTP, where a
                // save is answered from the store's writer after its commit.
                const OrderedJson params = saveParams(id, id, 100 * s + i, {{"coins", "1"}});
                const int status = s % 2 == 0 ? direct(*service_, "save", params).status : call("save", params).status;
                if (status != 200) {
                    std::lock_guard lock(faultsMutex);
                    faults.push_back("save " + id + " failed");
                }
                answered[s].store(i + 1);
            }
        });
    }
    for (int l = 0; l < LISTERS; ++l) {
        threads.emplace_back([&, l] {
            while (saving.load()) {
                int before[SAVERS];
                for (int s = 0; s < SAVERS; ++s) before[s] = answered[s].load();
                const char* mode = l == 0 ? "alltime" : l == 1 ? "today" : "last7days";
                const OrderedJson answer = OrderedJson::parse(direct(*service_, "list", listParams(mode, true, 1, 100)).body);
                ++lists;
                std::set<std::string> shown;
                for (const auto& r : answer["scores"]) shown.insert(r["playerid"].get<std::string>());
                int expected = 0;
                for (int s = 0; s < SAVERS; ++s) {
                    expected += before[s];
                    for (int i = 0; i < before[s]; ++i) {
                        const std::string id = "s" + std::to_string(s) + "-" + std::to_string(i);
                        if (!shown.count(id)) {
                            std::lock_guard lock(faultsMutex);
                            faults.push_back(std::string(mode) + " list without the answered save " + id);
                        }
                    }
                }
                if (answer["numscores"].get<int64_t>() < expected) {
                    std::lock_guard lock(faultsMutex);
                    faults.push_back(std::string(mode) + " count below the answered saves");
                }
            }
        });
    }
    for (int s = 0; s < SAVERS; ++s) threads[static_cast<size_t>(s)].join();
    saving = false;
    for (size_t t = SAVERS; t < threads.size(); ++t) threads[t].join();
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    EXPECT_GT(lists.load(), LISTERS);
    EXPECT_EQ(OrderedJson::parse(direct(*service_, "list", listParams("alltime", true, 1, 100)).body)["numscores"],
              SAVERS * SAVES);
}

// Between a commit and its report a list may read the committed save from the
// store; the count it made must not be kept, or the report adds the save again.
TEST(ListCacheCounts, aCountMadeWhileACommitIsUnreportedIsNotCountedTwice) {
    ScoreListCache cache;
    const ScoreListCache::Key key{"g", "highscores", "tablaro", 0, true, 0, 100};
    const int64_t now = 1'700'000'000'000;
    ScoreChange change;
    change.game = key.game;
    change.table = key.table;
    change.source = key.source;
    change.kind = ScoreChange::Kind::Committing;
    cache.apply(change);
    // A list: the generation, then the store's count, which already holds the new record.
    const uint64_t generation = cache.generation(key);
    cache.keepCount(key, generation, ScoreListCache::Count{11, now - 5}, now);
    change.kind = ScoreChange::Kind::Saved;
    change.inserted = true;
    change.dateMs = now;
    cache.apply(change);
    change.kind = ScoreChange::Kind::Settled;
    cache.apply(change);
    const auto counted = cache.count(key, cache.generation(key), now);
    if (counted) {
        EXPECT_EQ(counted->total, 11);
    }
    // After the commit settled, a count is kept again and brought along.
    cache.keepCount(key, cache.generation(key), ScoreListCache::Count{11, now - 5}, now);
    change.kind = ScoreChange::Kind::Committing;
    cache.apply(change);
    change.kind = ScoreChange::Kind::Saved;
    cache.apply(change);
    change.kind = ScoreChange::Kind::Settled;
    cache.apply(change);
    ASSERT_TRUE(cache.count(key, cache.generation(key), now + 1));
    EXPECT_EQ(cache.count(key, cache.generation(key), now + 1)->total, 12);
}

INSTANTIATE_TEST_SUITE_P(Engines, ListCache, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro
