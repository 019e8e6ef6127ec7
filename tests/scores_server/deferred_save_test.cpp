// Saves waiting for their commit hold no worker thread: a server of one thread
// answers lists while saves wait, answers each save once it is committed (or
// with the failure), and stopping waits for the saves still in the store.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "score_server_fixture.h"

namespace tablaro {
namespace {

using namespace std::chrono_literals;

// A store that keeps the saves it is given until released, then hands them
// to the store under it (or fails them). Everything else goes straight through.
class HeldSaves final : public ScoreStore {
public:
    explicit HeldSaves(ScoreStore& inner) : inner_(inner) {}

    SaveOutcome save(const StoredScore& score) override { return waitForSave(score); }
    void saveAsync(const StoredScore& score, SaveDone done) override {
        std::lock_guard lock(mutex_);
        held_.push_back({score, std::move(done)});
        changed_.notify_all();
    }
    ScorePage list(const ScoreQuery& q) override { return inner_.list(q); }
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& q) override { return inner_.rank(q); }
    int schemaVersion() override { return inner_.schemaVersion(); }
    std::string engineName() const override { return inner_.engineName(); }
    void setChangeListener(ScoreChangeListener listener) override { inner_.setChangeListener(std::move(listener)); }

    bool waitHeld(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return held_.size() >= n; });
    }
    // Gives the held saves to the store under it, or fails them.
    void release(bool fail = false) {
        std::vector<std::pair<StoredScore, SaveDone>> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& [score, done] : held) {
            if (fail)
                done(std::make_exception_ptr(ScoreStoreError("the disk is full")), {});
            else
                inner_.saveAsync(score, std::move(done));
        }
    }

private:
    ScoreStore& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<StoredScore, SaveDone>> held_;
};

class DeferredSave : public testing::ScoreServerTest {
protected:
    void SetUp() override {
        ScoreServerTest::SetUp();
        if (IsSkipped()) return;
        server_.reset();
        service_.reset();
        held_ = std::make_unique<HeldSaves>(*store_);
        GameKeys games;
        games.add(testing::PUBLIC_KEY, testing::PRIVATE_KEY);
        service_ = std::make_unique<ScoreService>(*held_, games, log_, [this] { return now_.load(); });
        ScoreServerOptions options;
        options.threads = 1;
        server_ = std::make_unique<ScoreHttpServer>(*service_, log_, options);
        port_ = server_->start();
    }
    void TearDown() override {
        if (held_) held_->release();
        server_.reset();
        service_.reset();
        ScoreServerTest::TearDown();
    }
    std::future<testing::HttpResult> saveLater(const std::string& id, int64_t points) {
        return std::async(std::launch::async, [this, id, points] { return save(id, "Name " + id, points); });
    }
    std::unique_ptr<HeldSaves> held_;
};

TEST_P(DeferredSave, aServerOfOneThreadListsWhileSavesWaitAndAnswersEachSaveAfterItsCommit) {
    store_->save(StoredScore{testing::PUBLIC_KEY, "highscores", "tablaro", "early", "Early", 5, "{}", T0});
    constexpr int SAVES = 6;
    std::vector<std::future<testing::HttpResult>> saves;
    for (int i = 0; i < SAVES; ++i) saves.push_back(saveLater("p" + std::to_string(i), 100 + i));
    ASSERT_TRUE(held_->waitHeld(SAVES));
    // The one worker thread is free: a list is answered, without the waiting saves.
    auto listed = std::async(std::launch::async, [this] { return list("alltime"); });
    ASSERT_EQ(listed.wait_for(10s), std::future_status::ready) << "a waiting save holds the only thread";
    const OrderedJson before = listed.get();
    EXPECT_EQ(before["numscores"], 1) << before.dump();
    for (auto& s : saves) EXPECT_EQ(s.wait_for(50ms), std::future_status::timeout) << "answered before its commit";

    held_->release();
    for (auto& s : saves) {
        ASSERT_EQ(s.wait_for(10s), std::future_status::ready);
        const testing::HttpResult r = s.get();
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json()["success"], true) << r.body;
    }
    const OrderedJson after = list("alltime");
    EXPECT_EQ(after["numscores"], SAVES + 1) << after.dump();
    EXPECT_EQ(ids(after).front(), "p5");
}

TEST_P(DeferredSave, aFailedCommitIsAnsweredAsAStorageFailure) {
    auto saving = saveLater("p1", 10);
    ASSERT_TRUE(held_->waitHeld(1));
    held_->release(true);
    ASSERT_EQ(saving.wait_for(10s), std::future_status::ready);
    const testing::HttpResult r = saving.get();
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(r.json()["success"], false);
    EXPECT_EQ(r.json()["errorcode"], score_error::GENERAL);
    EXPECT_EQ(list("alltime")["numscores"], 0);
}

TEST_P(DeferredSave, stoppingWaitsForTheSavesStillInTheStore) {
    auto saving = saveLater("p1", 10);
    ASSERT_TRUE(held_->waitHeld(1));
    auto stopped = std::async(std::launch::async, [this] { server_->stop(); });
    EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout) << "stopped with a save unanswered";
    held_->release();
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    stopped.get();
    // The save was committed; its connection closes (the answer may not have gone out).
    server_.reset();
    saving.wait();
    ScoreQuery q;
    q.game = testing::PUBLIC_KEY;
    q.table = "highscores";
    q.source = "tablaro";
    EXPECT_EQ(store_->list(q).total, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DeferredSave, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro
