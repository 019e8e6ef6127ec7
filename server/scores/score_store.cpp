/*
 * Holds the engine-independent part of score storage and picks the engine from the connection
 * string. The default saveAsync() runs save() on the calling thread, while waitForSave() goes the
 * other way, calling saveAsync() and blocking on a future. An engine whose save() uses
 * waitForSave() must therefore override saveAsync(), or the two recurse without end.
 */
#include "server/scores/score_store.h"

#include <future>

#include "server/scores/postgres_score_store.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro {

std::string scorePlayerKey(const StoredScore& score) {
    // The prefixes keep playerid "ann" (id:ann) apart from a record without playerid named "ann"
    // (name:ann).
    return score.playerid.empty() ? "name:" + score.playername : "id:" + score.playerid;
}

void ScoreStore::saveAsync(const StoredScore& score, SaveDone done) {
    SaveOutcome outcome;
    try {
        outcome = save(score);
    } catch (...) {
        done(std::current_exception(), {});
        return;
    }
    // Outside the try, so an exception thrown by done cannot lead to a second call of it.
    done(nullptr, outcome);
}

SaveOutcome ScoreStore::waitForSave(const StoredScore& score) {
    // Shared because std::function needs a copyable callable, and a promise can only be moved.
    auto promise = std::make_shared<std::promise<SaveOutcome>>();
    std::future<SaveOutcome> outcome = promise->get_future();
    saveAsync(score, [promise](std::exception_ptr error, SaveOutcome o) {
        if (error)
            promise->set_exception(error);
        else
            promise->set_value(o);
    });
    // Rethrows here, on the waiting thread, the error given to the callback.
    return outcome.get();
}

void ScoreStore::reportCommit(const std::vector<PartitionOf>& partitions, ScoreChange::Kind kind) const {
    for (const auto& [game, table, source] : partitions) {
        ScoreChange change;
        change.kind = kind;
        change.game = game;
        change.table = table;
        change.source = source;
        reportChange(change);
    }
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
