#include "server/scores/list_cache.h"

#include <limits>

namespace tablaro {

namespace {
constexpr int64_t FOREVER = std::numeric_limits<int64_t>::max();

void addPart(std::string& out, const std::string& part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}
}  // namespace

std::string ScoreListCache::partitionKey(const std::string& game, const std::string& table,
                                         const std::string& source) {
    std::string out;
    addPart(out, game);
    addPart(out, table);
    addPart(out, source);
    return out;
}

std::string ScoreListCache::answerKey(const Key& k) {
    std::string out = partitionKey(k.game, k.table, k.source);
    out += std::to_string(k.windowMs) + (k.highest ? "h" : "l") + std::to_string(k.offset) + "+" +
           std::to_string(k.limit);
    return out;
}

int64_t ScoreListCache::validUntil(const Count& count, int64_t windowMs) {
    // A record of date d is in the window at t while t - windowMs <= d.
    if (windowMs == 0 || !count.oldestMs) return FOREVER;
    if (*count.oldestMs > FOREVER - windowMs) return FOREVER;
    return *count.oldestMs + windowMs;
}

uint64_t ScoreListCache::generationLocked(const std::string& partition) const {
    auto it = partitions_.find(partition);
    const uint64_t own = it == partitions_.end() ? 0 : it->second.generation;
    return std::max(own, epoch_);
}

uint64_t ScoreListCache::generation(const Key& key) const {
    std::shared_lock lock(mutex_);
    return enabled_ ? generationLocked(partitionKey(key.game, key.table, key.source)) : 0;
}

std::shared_ptr<const std::string> ScoreListCache::find(const Key& key, int64_t nowMs) const {
    std::shared_ptr<const std::string> found;
    {
        std::shared_lock lock(mutex_);
        if (enabled_) {
            auto it = answers_.find(answerKey(key));
            if (it != answers_.end() &&
                it->second.generation == generationLocked(partitionKey(key.game, key.table, key.source)) &&
                nowMs >= it->second.madeAtMs && nowMs <= it->second.validUntilMs)
                found = it->second.body;
        }
    }
    std::lock_guard stats(statsMutex_);
    ++(found ? hits_ : misses_);
    return found;
}

std::optional<ScoreListCache::Count> ScoreListCache::count(const Key& key, uint64_t generation, int64_t nowMs) const {
    std::shared_lock lock(mutex_);
    if (!enabled_ || generation == 0) return std::nullopt;
    auto part = counts_.find(partitionKey(key.game, key.table, key.source));
    if (part == counts_.end()) return std::nullopt;
    auto it = part->second.find(key.windowMs);
    if (it == part->second.end() || it->second.generation != generation) return std::nullopt;
    if (nowMs < it->second.madeAtMs || nowMs > validUntil(it->second.count, key.windowMs)) return std::nullopt;
    return it->second.count;
}

void ScoreListCache::keepCount(const Key& key, uint64_t generation, Count count, int64_t madeAtMs) {
    std::unique_lock lock(mutex_);
    const std::string partition = partitionKey(key.game, key.table, key.source);
    if (!enabled_ || generation == 0 || generation != generationLocked(partition)) return;
    if (auto p = partitions_.find(partition); p != partitions_.end() && p->second.committing > 0) return;
    trimLocked();
    counts_[partition][key.windowMs] = Counted{generation, madeAtMs, count};
}

void ScoreListCache::keep(const Key& key, uint64_t generation, std::shared_ptr<const std::string> answer,
                          Count count, int64_t madeAtMs) {
    std::unique_lock lock(mutex_);
    const std::string partition = partitionKey(key.game, key.table, key.source);
    // A change since the store was asked: what it answered may be older.
    if (!enabled_ || generation == 0 || generation != generationLocked(partition)) return;
    trimLocked();
    answers_[answerKey(key)] = Answer{generation, madeAtMs, validUntil(count, key.windowMs), std::move(answer)};
}

void ScoreListCache::trimLocked() {
    if (answers_.size() + counts_.size() < MAX_ENTRIES) return;
    answers_.clear();
    counts_.clear();
}

void ScoreListCache::apply(const ScoreChange& change) {
    std::unique_lock lock(mutex_);
    const uint64_t next = ++counter_;
    if (change.kind == ScoreChange::Kind::ChannelLost || change.kind == ScoreChange::Kind::Everything) {
        // Nothing kept can be trusted; while the channel is down nothing is kept.
        enabled_ = change.kind == ScoreChange::Kind::Everything;
        epoch_ = next;
        answers_.clear();
        counts_.clear();
        return;
    }
    const std::string partition = partitionKey(change.game, change.table, change.source);
    Partition& p = partitions_[partition];
    if (change.kind == ScoreChange::Kind::Committing || change.kind == ScoreChange::Kind::Settled) {
        // Nothing kept changes. Until the commit settles, no count the store
        // makes is kept; one made after it settled either holds no save of
        // the batch or finds the generation moved on by the batch's reports.
        p.committing += change.kind == ScoreChange::Kind::Committing ? 1 : -1;
        if (p.committing < 0) p.committing = 0;
        return;
    }
    const uint64_t before = std::max(p.generation, epoch_);
    p.generation = next;
    auto part = counts_.find(partition);
    if (part == counts_.end()) return;
    if (change.kind != ScoreChange::Kind::Saved) {
        counts_.erase(part);
        return;
    }
    // This process's own save, reported in commit order: bring the counts along.
    for (auto it = part->second.begin(); it != part->second.end();) {
        Counted& c = it->second;
        const int64_t windowMs = it->first;
        const bool current = c.generation == before && change.dateMs >= c.madeAtMs &&
                             change.dateMs <= validUntil(c.count, windowMs);
        const bool accountable = change.inserted || change.previousDateMs.has_value();
        if (!current || !accountable) {
            it = part->second.erase(it);
            continue;
        }
        const bool wasOutside = !change.inserted && windowMs != 0 && *change.previousDateMs < change.dateMs - windowMs;
        if (change.inserted || wasOutside) ++c.count.total;
        // The replaced record may have been the oldest: the old date stays as
        // a bound that is never later than the true oldest, so the count is
        // only given up early.
        if (!c.count.oldestMs || change.dateMs < *c.count.oldestMs) c.count.oldestMs = change.dateMs;
        c.generation = next;
        ++it;
    }
}

ScoreListCache::Stats ScoreListCache::stats() const {
    Stats s;
    {
        std::shared_lock lock(mutex_);
        s.answers = answers_.size();
        for (const auto& [k, w] : counts_) s.counts += w.size();
        s.enabled = enabled_;
    }
    std::lock_guard stats(statsMutex_);
    s.hits = hits_;
    s.misses = misses_;
    return s;
}

}  // namespace tablaro
