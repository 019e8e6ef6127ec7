#include "server/scores/score_store.h"

#include "server/scores/postgres_score_store.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro {

std::string scorePlayerKey(const StoredScore& score) {
    return score.playerid.empty() ? "name:" + score.playername : "id:" + score.playerid;
}

std::vector<std::pair<StoredScore, int64_t>> ScoreStore::findByName(const ScoreQuery&, const std::string&) {
    throw ScoreStoreError("the " + engineName() + " store cannot search by name");
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& db, int connections) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresScoreStore>(db, connections);
    }
    return std::make_unique<SqliteScoreStore>(db);
}

}  // namespace tablaro
