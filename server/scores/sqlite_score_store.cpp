/*
 * Keeps score records in one SQLite table, one row per game, table, source and player key, and
 * answers lists, ranks and name searches from it. Saves end in commitBatch, which writes a whole
 * batch in one transaction on writer_, reports the changes and then answers the callers. Queries
 * borrow a read-only connection from a pool for the length of one call. The constructor finishes
 * the schema before it opens the readers, and the destructor stops the save queue before it closes
 * the connections.
 */
#include "server/scores/sqlite_score_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace tablaro {

namespace {

// A prepared statement that finalises itself.
class Statement {
public:
    // If preparing fails, the destructor does not run, but SQLite has set stmt_ to null, so
    // nothing is left to finalise.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
            throw ScoreStoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before
        // step(). Binding works only on a fresh or reset statement.
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bind(int index, int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ScoreStoreError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }
    // Ready for another use with new values.
    void reset() {
        sqlite3_reset(stmt_);
        // sqlite3_reset keeps the old values, so they are cleared separately and an index left out
        // next time reads as NULL.
        sqlite3_clear_bindings(stmt_);
    }
    std::string text(int column) const {
        // The text is fetched before its byte count, because fetching may convert the value and
        // change its length. NULL comes back as an empty string.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw ScoreStoreError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// readRow reads these by position, 0 to 7, so the two must change together. Queries that add a
// column after them read it as column 8.
constexpr const char* COLUMNS = "game, tbl, source, playerid, playername, points, fields, date";

StoredScore readRow(const Statement& st) {
    StoredScore s;
    s.game = st.text(0);
    s.table = st.text(1);
    s.source = st.text(2);
    s.playerid = st.text(3);
    s.playername = st.text(4);
    s.points = st.integer(5);
    s.fieldsJson = st.text(6);
    s.dateMs = st.integer(7);
    return s;
}

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        throw ScoreStoreError("sqlite: " + why);
    }
}

// SQLITE_OPEN_NOMUTEX drops SQLite's own lock on the connection, so no two threads may use one
// connection at the same time. For the readers, the pool sees to that by lending each to one call.
sqlite3* openConnection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw ScoreStoreError("cannot open the score database " + path + ": " + why);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// A new file answers 0, which sends the constructor through the whole schema.
int userVersion(sqlite3* db) {
    Statement st(db, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

}  // namespace

// A read connection borrowed from the pool for one call.
class SqliteScoreStore::Reader {
public:
    // Waits until a connection is free. A call that holds one Reader must not make a second: with
    // all connections held that way, each call would wait for ever.
    explicit Reader(SqliteScoreStore& store) : store_(store), db_(store.acquireReader()) {}
    ~Reader() { store_.releaseReader(db_); }
    sqlite3* get() const { return db_; }

private:
    SqliteScoreStore& store_;
    sqlite3* db_;
};

SqliteScoreStore::SqliteScoreStore(const std::string& path, int readers) : path_(path) {
    writer_ = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The destructor does not run for a constructor that throws, so the catch below closes what
    // was opened; closing also rolls back an open transaction.
    try {
        exec(writer_, "PRAGMA journal_mode=WAL");
        exec(writer_, "PRAGMA synchronous=FULL");
        int version = userVersion(writer_);
        if (version > SCORE_SCHEMA_VERSION) {
            throw ScoreStoreError("the score database " + path + " has schema version " +
                                  std::to_string(version) + ", newer than this server's " +
                                  std::to_string(SCORE_SCHEMA_VERSION));
        }
        // Schema and version number are set in one transaction, so a crash leaves either the old
        // state or the finished one. IF NOT EXISTS lets it pass when another process made the
        // tables after the version was read.
        exec(writer_, "BEGIN IMMEDIATE");
        if (version < 1) {
            exec(writer_, "CREATE TABLE IF NOT EXISTS scores ("
                          " game TEXT NOT NULL, tbl TEXT NOT NULL, source TEXT NOT NULL,"
                          " playerkey TEXT NOT NULL, playerid TEXT NOT NULL, playername TEXT NOT NULL,"
                          " points INTEGER NOT NULL, fields TEXT NOT NULL, date INTEGER NOT NULL,"
                          " PRIMARY KEY (game, tbl, source, playerkey))");
            exec(writer_, "CREATE INDEX IF NOT EXISTS scores_by_points ON scores (game, tbl, source, points, date)");
            exec(writer_, "CREATE INDEX IF NOT EXISTS scores_by_player ON scores (game, tbl, source, playerid)");
            exec(writer_, "PRAGMA user_version=1");
        }
        // The windows by date count and find their oldest record by this one.
        exec(writer_, "CREATE INDEX IF NOT EXISTS scores_by_date ON scores (game, tbl, source, date)");
        exec(writer_, "COMMIT");
        // Read-only connections cannot create the file, so they open after the schema is
        // committed. A count of 0 or less still gives one reader, or every query would wait for
        // ever.
        for (int i = 0; i < std::max(1, readers); ++i) {
            readers_.push_back(openConnection(path, SQLITE_OPEN_READONLY));
        }
    } catch (...) {
        for (sqlite3* r : readers_) sqlite3_close(r);
        sqlite3_close(writer_);
        throw;
    }
    idleReaders_ = readers_;
    saves_ = std::make_unique<SaveQueue>(MAX_BATCH, [this](std::vector<PendingSave>& batch) { commitBatch(batch); });
}

SqliteScoreStore::~SqliteScoreStore() {
    // commitBatch works on writer_, so the queue has to stop before the connection closes.
    saves_->stop();
    for (sqlite3* r : readers_) sqlite3_close(r);
    sqlite3_close(writer_);
}

sqlite3* SqliteScoreStore::acquireReader() {
    std::unique_lock lock(readersMutex_);
    readerFree_.wait(lock, [&] { return !idleReaders_.empty(); });
    sqlite3* db = idleReaders_.back();
    idleReaders_.pop_back();
    return db;
}

void SqliteScoreStore::releaseReader(sqlite3* db) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(db);
    }
    readerFree_.notify_one();
}

int SqliteScoreStore::schemaVersion() {
    Reader reader(*this);
    return userVersion(reader.get());
}

SaveOutcome SqliteScoreStore::save(const StoredScore& score) { return waitForSave(score); }

void SqliteScoreStore::saveAsync(const StoredScore& score, SaveDone done) { saves_->push(score, std::move(done)); }

// Writes the batch as a whole: on an error before or in the COMMIT, all its saves are rolled back
// and fail together. On success the outcome at index i belongs to batch[i], so the loop must push
// exactly one per save.
void SqliteScoreStore::commitBatch(std::vector<PendingSave>& batch) {
    std::vector<SaveOutcome> outcomes;
    std::vector<PartitionOf> partitions;
    for (const PendingSave& p : batch) {
        PartitionOf part{p.score.game, p.score.table, p.score.source};
        if (std::find(partitions.begin(), partitions.end(), part) == partitions.end()) partitions.push_back(part);
    }
    bool committing = false;
    try {
        exec(writer_, "BEGIN IMMEDIATE");
        try {
            Statement previous(writer_, "SELECT date FROM scores WHERE game = ?1 AND tbl = ?2 AND source = ?3"
                                        " AND playerkey = ?4");
            Statement write(writer_,
                            "INSERT INTO scores (game, tbl, source, playerkey, playerid, playername, points,"
                            " fields, date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                            " ON CONFLICT (game, tbl, source, playerkey) DO UPDATE SET"
                            " playerid = excluded.playerid, playername = excluded.playername,"
                            " points = excluded.points, fields = excluded.fields, date = excluded.date"
                            // As on PostgreSQL: an older save never replaces a newer record.
                            " WHERE scores.date <= excluded.date");
            // Later saves see the rows of earlier ones in the same transaction. For a new player
            // with dates 100 and then 90, the first is inserted, the second finds 100, 100 <= 90
            // fails, and applied is false.
            for (const PendingSave& p : batch) {
                const StoredScore& s = p.score;
                const std::string key = scorePlayerKey(s);
                SaveOutcome o;
                previous.bind(1, s.game);
                previous.bind(2, s.table);
                previous.bind(3, s.source);
                previous.bind(4, key);
                if (previous.step())
                    o.previousDateMs = previous.integer(0);
                else
                    o.inserted = true;
                previous.reset();
                // The same test as the WHERE of the upsert, worked out here because step() returns
                // the same whether or not the row changed; the two must agree. Equal dates replace
                // the record.
                o.applied = o.inserted || *o.previousDateMs <= s.dateMs;
                write.bind(1, s.game);
                write.bind(2, s.table);
                write.bind(3, s.source);
                write.bind(4, key);
                write.bind(5, s.playerid);
                write.bind(6, s.playername);
                write.bind(7, s.points);
                write.bind(8, s.fieldsJson);
                write.bind(9, s.dateMs);
                write.step();
                write.reset();
                outcomes.push_back(o);
            }
        } catch (...) {
            sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Readers may see the batch from the COMMIT on, before it is reported.
        reportCommit(partitions, ScoreChange::Kind::Committing);
        committing = true;
        // With synchronous FULL the commit is on disk when this returns.
        exec(writer_, "COMMIT");
    } catch (...) {
        // Autocommit is off only while a transaction is open. After the inner ROLLBACK or a failed
        // BEGIN it is on, and a second ROLLBACK is skipped.
        if (!sqlite3_get_autocommit(writer_)) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Partitions announced as Committing must also be reported as Settled, even when the
        // COMMIT fails.
        if (committing) reportCommit(partitions, ScoreChange::Kind::Settled);
        failBatch(batch, std::current_exception());
        return;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        const StoredScore& s = batch[i].score;
        if (!outcomes[i].applied) continue;  // nothing changed
        ScoreChange change;
        change.kind = ScoreChange::Kind::Saved;
        change.game = s.game;
        change.table = s.table;
        change.source = s.source;
        change.inserted = outcomes[i].inserted;
        change.previousDateMs = outcomes[i].previousDateMs;
        change.dateMs = s.dateMs;
        reportChange(change);
    }
    reportCommit(partitions, ScoreChange::Kind::Settled);
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done(nullptr, outcomes[i]);
}

ScorePage SqliteScoreStore::list(const ScoreQuery& q) {
    Reader reader(*this);
    sqlite3* db = reader.get();
    // Numbered parameters let the count, which stops at ?4 or ?5, and the rows, which add ?6 and
    // ?7, share one condition. Without a player id, ?5 is left out and the other numbers keep
    // their place.
    std::string where = " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4";
    if (q.playerid) where += " AND playerid = ?5";
    auto bindWhere = [&](Statement& st) {
        st.bind(1, q.game);
        st.bind(2, q.table);
        st.bind(3, q.source);
        st.bind(4, q.sinceMs);
        if (q.playerid) st.bind(5, *q.playerid);
    };
    ScorePage page;
    // One read transaction: the count and the rows see the same commits.
    exec(db, "BEGIN");
    try {
        if (q.count) {
            Statement count(db, "SELECT COUNT(*), MIN(date) FROM scores" + where);
            bindWhere(count);
            if (count.step()) {
                page.total = count.integer(0);
                // MIN over no rows is NULL, so an empty result leaves oldestMs as it was.
                if (!count.isNull(1)) page.oldestMs = count.integer(1);
            }
        }
        std::string order = q.highest ? " ORDER BY points DESC" : " ORDER BY points ASC";
        // Ties are settled by date, player id and player key, so equal points cannot change places
        // between pages. rank and findByName must use the same order.
        order += ", date ASC, playerid ASC, playerkey ASC LIMIT ?6 OFFSET ?7";
        Statement rows(db, std::string("SELECT ") + COLUMNS + " FROM scores" + where + order);
        bindWhere(rows);
        rows.bind(6, q.limit);
        rows.bind(7, q.offset);
        while (rows.step()) page.rows.push_back(readRow(rows));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, "COMMIT");
    return page;
}

std::optional<std::pair<StoredScore, int64_t>> SqliteScoreStore::rank(const ScoreQuery& q) {
    if (!q.playerid) return std::nullopt;
    Reader reader(*this);
    sqlite3* db = reader.get();
    exec(db, "BEGIN");
    try {
        // Should one player id have rows under several player keys, the smallest key is taken.
        Statement own(db, std::string("SELECT ") + COLUMNS + ", playerkey FROM scores"
                              " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4"
                              " AND playerid = ?5 ORDER BY playerkey LIMIT 1");
        own.bind(1, q.game);
        own.bind(2, q.table);
        own.bind(3, q.source);
        own.bind(4, q.sinceMs);
        own.bind(5, *q.playerid);
        if (!own.step()) {
            exec(db, "COMMIT");
            return std::nullopt;
        }
        StoredScore mine = readRow(own);
        std::string key = own.text(8);
        std::string better = q.highest ? "points > ?5" : "points < ?5";
        // The position is the number of records ahead, so the first is 0. With highest set, own 50
        // points at date 200, another 50 at date 100 and a 70, both others count and the position
        // is 2.
        Statement before(db, "SELECT COUNT(*) FROM scores"
                             " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4 AND (" +
                                 better +
                                 " OR (points = ?5 AND (date < ?6 OR (date = ?6 AND (playerid < ?7"
                                 " OR (playerid = ?7 AND playerkey < ?8))))))");
        before.bind(1, q.game);
        before.bind(2, q.table);
        before.bind(3, q.source);
        before.bind(4, q.sinceMs);
        before.bind(5, mine.points);
        before.bind(6, mine.dateMs);
        before.bind(7, mine.playerid);
        before.bind(8, key);
        int64_t position = before.step() ? before.integer(0) : 0;
        exec(db, "COMMIT");
        return std::make_pair(std::move(mine), position);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::pair<StoredScore, int64_t>> SqliteScoreStore::findByName(const ScoreQuery& q,
                                                                          const std::string& text) {
    Reader reader(*this);
    std::string order = q.highest ? "points DESC" : "points ASC";
    // Positions are numbered before the names are filtered, so a hit keeps its place in the full
    // list: a single match that is fourth overall gets 3. instr takes % and _ literally, unlike
    // LIKE, and SQLite's built-in lower folds ASCII letters only.
    Statement st(reader.get(), std::string("SELECT ") + COLUMNS + ", position FROM (SELECT " + COLUMNS +
                                   ", ROW_NUMBER() OVER (ORDER BY " + order +
                                   ", date ASC, playerid ASC, playerkey ASC) - 1 AS position FROM scores"
                                   " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4)"
                                   " WHERE instr(lower(playername), lower(?5)) > 0 ORDER BY position LIMIT ?6");
    st.bind(1, q.game);
    st.bind(2, q.table);
    st.bind(3, q.source);
    st.bind(4, q.sinceMs);
    st.bind(5, text);
    st.bind(6, q.limit);
    std::vector<std::pair<StoredScore, int64_t>> found;
    while (st.step()) found.emplace_back(readRow(st), st.integer(8));
    return found;
}

}  // namespace tablaro
