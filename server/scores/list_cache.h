#pragma once
// The list answers of the score service, kept ready: the answer bytes of each
// (game, table, source, window, order, page) and the number of records of
// each (game, table, source, window), both exact at every moment.
//
// Every change to a partition (game, table, source) moves its generation on,
// and an answer or a count is used only at the generation it was made at.
// A save this process made brings the counts of its partition along (a new
// record adds one to every window, a replaced one only to the windows it was
// outside of); a change it cannot account for (another process's) drops them.
// An answer of a window by date is used only while none of the records it
// counted can have left the window, that is until the oldest such record's
// date plus the window's length, and never when the clock went back. While
// the store cannot promise to report every change (a lost notification
// channel), nothing is kept.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "server/scores/score_store.h"

namespace tablaro {

class ScoreListCache {
public:
    // A window of `windowMs` before now; 0 is all time.
    struct Key {
        std::string game, table, source;
        int64_t windowMs = 0;
        bool highest = true;
        int64_t offset = 0, limit = 0;
    };
    struct Count {
        int64_t total = 0;
        std::optional<int64_t> oldestMs;  // the oldest date among the counted records
    };
    // Entries kept at most; past it the cache starts afresh.
    static constexpr size_t MAX_ENTRIES = 20000;

    // The answer, when one made at the partition's current generation is still
    // exact at nowMs.
    std::shared_ptr<const std::string> find(const Key& key, int64_t nowMs) const;
    // The partition's generation: read it before asking the store, and give it
    // back with what was made of the store's answer.
    uint64_t generation(const Key& key) const;
    std::optional<Count> count(const Key& key, uint64_t generation, int64_t nowMs) const;
    void keepCount(const Key& key, uint64_t generation, Count count, int64_t madeAtMs);
    void keep(const Key& key, uint64_t generation, std::shared_ptr<const std::string> answer, Count count,
              int64_t madeAtMs);

    // What the store reports (its change listener).
    void apply(const ScoreChange& change);

    struct Stats {
        uint64_t hits = 0, misses = 0;
        size_t answers = 0, counts = 0;
        bool enabled = true;
    };
    Stats stats() const;

private:
    struct Partition {
        uint64_t generation = 1;
        // Commits of this process that readers may see and that are not yet
        // reported: a count the store makes meanwhile may already hold a save
        // that its report would then add again, so none is kept.
        int committing = 0;
    };
    struct Answer {
        uint64_t generation;
        int64_t madeAtMs, validUntilMs;
        std::shared_ptr<const std::string> body;
    };
    struct Counted {
        uint64_t generation;
        int64_t madeAtMs;
        Count count;
    };
    static std::string partitionKey(const std::string& game, const std::string& table, const std::string& source);
    static std::string answerKey(const Key& key);
    static std::string countKey(const Key& key);
    static int64_t validUntil(const Count& count, int64_t windowMs);
    uint64_t generationLocked(const std::string& partition) const;
    void trimLocked();

    mutable std::shared_mutex mutex_;
    bool enabled_ = true;
    uint64_t counter_ = 1;  // every generation comes from it, so none repeats
    uint64_t epoch_ = 1;    // moves on when everything may have changed
    std::unordered_map<std::string, Partition> partitions_;
    std::unordered_map<std::string, Answer> answers_;
    // By partition key, then window.
    std::unordered_map<std::string, std::unordered_map<int64_t, Counted>> counts_;
    mutable uint64_t hits_ = 0, misses_ = 0;
    mutable std::mutex statsMutex_;
};

}  // namespace tablaro
