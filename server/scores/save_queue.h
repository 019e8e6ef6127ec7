#pragma once
// The saves waiting for an engine's writer. One thread takes whatever has
// queued up, at most a batch at a time, and hands it to the engine's commit,
// which answers every save of the batch (after its commit, or with the
// failure). Stopping answers what is still queued first.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/scores/score_store.h"

namespace tablaro {

struct PendingSave {
    StoredScore score;
    ScoreStore::SaveDone done;
};

class SaveQueue {
public:
    using Commit = std::function<void(std::vector<PendingSave>& batch)>;

    SaveQueue(size_t maxBatch, Commit commit);
    ~SaveQueue();  // stops
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    // Queues a save; throws ScoreStoreError once stopping.
    void push(const StoredScore& score, ScoreStore::SaveDone done);
    // Refuses new saves, commits the queued ones and joins the writer. Idempotent.
    void stop();

private:
    void run();

    const size_t maxBatch_;
    Commit commit_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<PendingSave> queue_;
    bool stopping_ = false;
    std::thread writer_;
};

// Answers every save of the batch with the failure being handled.
void failBatch(std::vector<PendingSave>& batch, std::exception_ptr error);

}  // namespace tablaro
