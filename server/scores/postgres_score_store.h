#pragma once
// The PostgreSQL engine. Reads run on a small pool of libpq connections;
// saves go to one writer connection that writes whatever has queued up with
// one statement in one transaction (group commit) and answers each save only
// after that commit. Every committed change is announced on the channel
// "tablaro_scores" (NOTIFY, in the same transaction), and a connection of its
// own listens there, so that the processes sharing the database hear of each
// other's saves. A broken connection is reset once.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/scores/save_queue.h"
#include "server/scores/score_store.h"

struct pg_conn;

namespace tablaro {

class PostgresScoreStore final : public ScoreStore {
public:
    // Connects (conninfo is a libpq connection string or URI) and creates or
    // checks the schema. Throws ScoreStoreError.
    PostgresScoreStore(const std::string& conninfo, int connections);
    ~PostgresScoreStore() override;

    static constexpr size_t MAX_BATCH = 256;
    static constexpr const char* CHANNEL = "tablaro_scores";

    SaveOutcome save(const StoredScore& score) override;
    void saveAsync(const StoredScore& score, SaveDone done) override;
    ScorePage list(const ScoreQuery& query) override;
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) override;
    std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                            const std::string& text) override;
    std::optional<PoolUse> poolUse() override;
    int schemaVersion() override;
    std::string engineName() const override { return "postgresql"; }
    // Listening for other processes' changes starts with the listener.
    void setChangeListener(ScoreChangeListener listener) override;

private:
    class Lease;
    pg_conn* acquire();
    void release(pg_conn* conn);

    void commitBatch(std::vector<PendingSave>& batch);
    void prepareWriter();
    void listenLoop();
    bool startListening();

    std::string conninfo_;
    std::string token_;  // this process's mark on its own announcements

    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<pg_conn*> all_;
    std::vector<pg_conn*> idle_;

    pg_conn* writer_ = nullptr;
    bool writerPrepared_ = false;  // the save statement is prepared on writer_
    // Records in the table when the writer last had it analysed, and records
    // its saves added since.
    static constexpr int64_t ANALYSE_AFTER = 1000;
    int64_t analysedRows_ = 0;
    int64_t insertedSinceAnalysis_ = 0;
    std::unique_ptr<SaveQueue> saves_;  // writes on writer_

    pg_conn* listener_ = nullptr;
    int wakeFds_[2] = {-1, -1};  // wakes the listening thread to stop
    std::thread listenThread_;
};

}  // namespace tablaro
