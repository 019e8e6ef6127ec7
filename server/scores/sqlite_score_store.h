#pragma once
// The SQLite engine: one connection in WAL mode with synchronous FULL, so an
// answered save survives a kill -9 or a power cut. Calls are serialised.
#include <mutex>

#include "server/scores/score_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tablaro {

class SqliteScoreStore final : public ScoreStore {
public:
    // Opens or creates the file and its schema. Throws ScoreStoreError.
    explicit SqliteScoreStore(const std::string& path);
    ~SqliteScoreStore() override;

    void save(const StoredScore& score) override;
    ScorePage list(const ScoreQuery& query) override;
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) override;
    std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                            const std::string& text) override;
    int schemaVersion() override;
    std::string engineName() const override { return "sqlite"; }

private:
    void exec(const char* sql);
    [[noreturn]] void fail(const std::string& what);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace tablaro
