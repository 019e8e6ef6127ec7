/*
 * Passes saves from many callers to one writer thread through a locked deque, and on stopping
 * drains the deque before the thread ends.
 */
#include "server/scores/save_queue.h"

namespace tablaro {

// The thread starts inside the initializer list, so writer_ has to stay the last member: run()
// uses all the others at once.
SaveQueue::SaveQueue(size_t maxBatch, Commit commit)
    : maxBatch_(maxBatch < 1 ? 1 : maxBatch), commit_(std::move(commit)), writer_([this] { run(); }) {}

SaveQueue::~SaveQueue() { stop(); }

void SaveQueue::push(const StoredScore& score, ScoreStore::SaveDone done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw ScoreStoreError("the score store is closing");
        queue_.push_back(PendingSave{score, std::move(done)});
    }
    queued_.notify_one();
}

void SaveQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void SaveQueue::run() {
    for (;;) {
        std::vector<PendingSave> batch;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and every save answered
            while (!queue_.empty() && batch.size() < maxBatch_) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        // Runs without the lock, so callers can keep queueing while a batch is committed; those
        // saves form the next batch.
        commit_(batch);
    }
}

void failBatch(std::vector<PendingSave>& batch, std::exception_ptr error) {
    for (PendingSave& p : batch) p.done(error, SaveOutcome{});
}

}  // namespace tablaro
