#pragma once
// The PostgreSQL engine: a small pool of libpq connections; every save is one
// statement committed before save() returns. A broken connection is reset once.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/scores/score_store.h"

struct pg_conn;

namespace tablaro {

class PostgresScoreStore final : public ScoreStore {
public:
    // Connects (conninfo is a libpq connection string or URI) and creates or
    // checks the schema. Throws ScoreStoreError.
    PostgresScoreStore(const std::string& conninfo, int connections);
    ~PostgresScoreStore() override;

    void save(const StoredScore& score) override;
    ScorePage list(const ScoreQuery& query) override;
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) override;
    std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                            const std::string& text) override;
    std::optional<PoolUse> poolUse() override;
    int schemaVersion() override;
    std::string engineName() const override { return "postgresql"; }

private:
    class Lease;
    pg_conn* acquire();
    void release(pg_conn* conn);

    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<pg_conn*> all_;
    std::vector<pg_conn*> idle_;
};

}  // namespace tablaro
