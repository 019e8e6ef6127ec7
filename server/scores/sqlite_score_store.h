#pragma once
// The SQLite engine in WAL mode with synchronous FULL, so an answered save
// survives a kill -9 or a power cut. Saves go to one writer thread that
// commits whatever has queued up as one transaction (group commit) and
// answers each save only after that commit; reads run on a small pool of
// their own connections, beside the writer and one another.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "server/scores/save_queue.h"
#include "server/scores/score_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tablaro {

class SqliteScoreStore final : public ScoreStore {
public:
    // Saves committed together at most.
    static constexpr size_t MAX_BATCH = 256;

    // Opens or creates the file and its schema. Throws ScoreStoreError.
    explicit SqliteScoreStore(const std::string& path, int readers = 4);
    ~SqliteScoreStore() override;

    SaveOutcome save(const StoredScore& score) override;
    void saveAsync(const StoredScore& score, SaveDone done) override;
    ScorePage list(const ScoreQuery& query) override;
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) override;
    std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                            const std::string& text) override;
    int schemaVersion() override;
    std::string engineName() const override { return "sqlite"; }

private:
    class Reader;
    void commitBatch(std::vector<PendingSave>& batch);
    sqlite3* acquireReader();
    void releaseReader(sqlite3* db);

    std::string path_;
    sqlite3* writer_ = nullptr;
    std::unique_ptr<SaveQueue> saves_;  // writes on writer_

    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<sqlite3*> readers_, idleReaders_;
};

}  // namespace tablaro
